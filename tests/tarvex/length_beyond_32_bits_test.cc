// A length varint that says 2^32 bytes or more follow is refused on every
// parse path, flat, chunked and coded, generated and reflective, into
// unknown-field sets and in message-set items: it names bytes that are not
// there, and cutting it to its low 32 bits would read it as an empty field
// and go on with the bytes after it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/tarvex/extension_test_util.h"
#include "tests/tarvex/unknown_field_parse_test_messages.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {
namespace {

using internal::WireFormatLite;
using test::Bytes;
using test::Hex;
using test::TestMessageSet;
using ::tarvex_test_unknown::KeepsUnknown;

using Parse = std::function<bool(const std::string& bytes)>;

struct Path {
  const char* name;
  Parse parse;
};

// A coded input over `bytes` in blocks of 3, so lengths straddle blocks.
struct CodedOver {
  explicit CodedOver(const std::string& bytes)
      : stream(bytes.data(), static_cast<int>(bytes.size()), 3), input(&stream) {}
  io::ArrayInputStream stream;
  io::CodedInputStream input;
};

std::unique_ptr<Message> NewDynamic(const Message& generated) {
  static DynamicMessageFactory* const factory =
      new DynamicMessageFactory(DescriptorPool::GeneratedPool());
  return std::unique_ptr<Message>(
      factory->GetPrototype(generated.GetDescriptor())->NewInstance());
}

// The paths every message type takes: generated and dynamic, flat, chunked
// and coded.
template <typename Generated>
void AddMessagePaths(std::vector<Path>* paths) {
  paths->push_back({"generated, flat", [](const std::string& bytes) {
                      Generated message;
                      return message.ParseFromString(bytes);
                    }});
  paths->push_back({"generated, chunked", [](const std::string& bytes) {
                      io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
                      Generated message;
                      return message.ParseFromZeroCopyStream(&stream);
                    }});
  paths->push_back({"generated, coded", [](const std::string& bytes) {
                      CodedOver coded(bytes);
                      Generated message;
                      return message.ParseFromCodedStream(&coded.input);
                    }});
  paths->push_back({"dynamic, flat", [](const std::string& bytes) {
                      return NewDynamic(Generated::default_instance())->ParseFromString(bytes);
                    }});
  paths->push_back({"ReflectiveWireFormat::ParseFromCodedStream", [](const std::string& bytes) {
                      CodedOver coded(bytes);
                      auto message = NewDynamic(Generated::default_instance());
                      return ReflectiveWireFormat::ParseFromCodedStream(&coded.input,
                                                                        message.get()) &&
                             coded.input.ConsumedEntireMessage();
                    }});
}

// Each path's verdict on `shape` with the length bytes put in for "%":
// a length of 0 parses, so each path reaches the length; the others are
// refused.
void ExpectLengthsJudged(const std::vector<Path>& paths, const std::string& shape) {
  struct Length {
    const char* hex;
    bool ok;
  } const lengths[] = {
      {"00", true},
      {"80 80 80 80 10", false},                 // 2^32
      {"80 80 80 80 20", false},                 // 2^33
      {"80 80 80 80 80 80 80 80 80 01", false},  // 2^63
  };
  for (const Length& length : lengths) {
    std::string hex = shape;
    hex.replace(hex.find('%'), 1, length.hex);
    const std::string bytes = Bytes(hex.c_str());
    for (const Path& path : paths) {
      EXPECT_EQ(path.parse(bytes), length.ok) << path.name << " on " << Hex(bytes);
    }
  }
}

TEST(LengthBeyond32BitsTest, FieldLengthsOnEveryPath) {
  std::vector<Path> paths;
  AddMessagePaths<KeepsUnknown>(&paths);
  paths.push_back({"UnknownFieldSet::ParseFromCodedStream", [](const std::string& bytes) {
                     CodedOver coded(bytes);
                     UnknownFieldSet set;
                     return set.ParseFromCodedStream(&coded.input);
                   }});
  paths.push_back({"UnknownFieldSet::ParseFromArray", [](const std::string& bytes) {
                     UnknownFieldSet set;
                     return set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
                   }});
  // The skippers of the coded extension parse, dropping and copying.
  paths.push_back({"WireFormatLite::SkipMessage", [](const std::string& bytes) {
                     CodedOver coded(bytes);
                     return WireFormatLite::SkipMessage(&coded.input) &&
                            coded.input.ConsumedEntireMessage();
                   }});
  paths.push_back({"WireFormatLite::SkipMessage, copying", [](const std::string& bytes) {
                     CodedOver coded(bytes);
                     std::string copy;
                     io::StringOutputStream stream(&copy);
                     io::CodedOutputStream output(&stream);
                     return WireFormatLite::SkipMessage(&coded.input, &output) &&
                            coded.input.ConsumedEntireMessage();
                   }});
  // The fuzz input that found it: field 1 = 0, then field 2 with the length.
  ExpectLengthsJudged(paths, "08 00 12 %");
}

TEST(LengthBeyond32BitsTest, MessageSetPayloadsOnEveryPath) {
  test::RegisterTestExtensions();
  std::vector<Path> paths;
  AddMessagePaths<TestMessageSet>(&paths);
  paths.push_back({"ExtensionSet::ParseMessageSetFromCodedStream", [](const std::string& bytes) {
                     CodedOver coded(bytes);
                     internal::ExtensionSet set;
                     UnknownFieldSet unknown;
                     return set.ParseMessageSetFromCodedStream(
                                &coded.input, &TestMessageSet::default_instance(), &unknown) &&
                            coded.input.ConsumedEntireMessage();
                   }});
  paths.push_back({"ExtensionSet::ParseMessageSet", [](const std::string& bytes) {
                     CodedOver coded(bytes);
                     internal::ExtensionSet set;
                     std::string unknown;
                     return set.ParseMessageSet(&coded.input, &TestMessageSet::default_instance(),
                                                &unknown);
                   }});
  paths.push_back({"ExtensionSet::ParseLiteMessageSetItem", [](const std::string& bytes) {
                     test::LiteFields lite(&TestMessageSet::default_instance(), true);
                     return lite.Parse(bytes);
                   }});
  // Type id 1234 names no extension; 100 names a message extension. The
  // message comes after the type id, or before it and is kept until it
  // comes.
  for (const char* shape : {"0b 10 d2 09 1a % 0c", "0b 1a % 10 d2 09 0c", "0b 10 64 1a % 0c",
                            "0b 1a % 10 64 0c"}) {
    SCOPED_TRACE(shape);
    ExpectLengthsJudged(paths, shape);
  }
}

}  // namespace
}  // namespace veltra::tarvex
