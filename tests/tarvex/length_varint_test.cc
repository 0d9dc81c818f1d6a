// A length varint gets one verdict on every parse path: flat, chunked and
// coded, generated and reflective, on an arena, into unknown-field sets and
// in message-set items.
//  - A length that says 2^32 bytes or more follow is refused: it names
//    bytes that are not there, and cutting it to its low 32 bits would read
//    it as an empty field and go on with the bytes after it.
//  - A length takes at most 5 bytes: no writer spends more on a value below
//    2^31, and the flat parse refuses more, so every other path does too,
//    whatever field the length belongs to.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/tarvex/extension_test_util.h"
#include "tests/tarvex/map_schema_util.h"
#include "tests/tarvex/unknown_field_parse_test_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "tests/tarvex/wire_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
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
using ::tarvex_test::AllKinds;
using ::tarvex_test_unknown::KeepsUnknown;

using Parse = std::function<bool(const std::string& bytes)>;

struct Path {
  const char* name;
  Parse parse;
};

// A coded input over `bytes` in blocks of `block` bytes (3 by default, so
// lengths straddle blocks; -1 for one block, where a length is decoded in
// place).
struct CodedOver {
  explicit CodedOver(const std::string& bytes, int block = 3)
      : stream(bytes.data(), static_cast<int>(bytes.size()), block), input(&stream) {}
  io::ArrayInputStream stream;
  io::CodedInputStream input;
};

// The dynamic message type of a generated class's type.
const Message* DynamicPrototype(const Message& generated) {
  static DynamicMessageFactory* const factory =
      new DynamicMessageFactory(DescriptorPool::GeneratedPool());
  return factory->GetPrototype(generated.GetDescriptor());
}

// The paths a dynamic message of `prototype`'s type takes: the entry points
// over flat bytes, chunks, a coded stream and on an arena, and the
// reflective coded parse over one block and over blocks of 1.
void AddDynamicPaths(const Message* prototype, std::vector<Path>* paths) {
  paths->push_back({"dynamic, flat", [prototype](const std::string& bytes) {
                      return std::unique_ptr<Message>(prototype->NewInstance())
                          ->ParseFromString(bytes);
                    }});
  paths->push_back({"dynamic, chunked", [prototype](const std::string& bytes) {
                      io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
                      return std::unique_ptr<Message>(prototype->NewInstance())
                          ->ParseFromZeroCopyStream(&stream);
                    }});
  paths->push_back({"dynamic, coded", [prototype](const std::string& bytes) {
                      CodedOver coded(bytes);
                      return std::unique_ptr<Message>(prototype->NewInstance())
                          ->ParseFromCodedStream(&coded.input);
                    }});
  paths->push_back({"dynamic, arena", [prototype](const std::string& bytes) {
                      Arena arena;
                      return prototype->NewInstanceOnArena(&arena)->ParseFromString(bytes);
                    }});
  for (const int block : {-1, 1}) {
    paths->push_back({block == 1 ? "ReflectiveWireFormat::ParseFromCodedStream, 1-byte blocks"
                                 : "ReflectiveWireFormat::ParseFromCodedStream",
                      [prototype, block](const std::string& bytes) {
                        CodedOver coded(bytes, block);
                        std::unique_ptr<Message> message(prototype->NewInstance());
                        return ReflectiveWireFormat::ParseFromCodedStream(&coded.input,
                                                                          message.get()) &&
                               coded.input.ConsumedEntireMessage() && message->IsInitialized();
                      }});
  }
}

// The paths every generated message type takes, and those of a dynamic
// message of its type.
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
  paths->push_back({"generated, arena", [](const std::string& bytes) {
                      Arena arena;
                      return Arena::CreateMaybeMessage<Generated>(&arena)->ParseFromString(bytes);
                    }});
  AddDynamicPaths(DynamicPrototype(Generated::default_instance()), paths);
}

// The bytes of an input with the given length bytes put in.
using Shape = std::function<std::string(const std::string& length)>;

// A shape written in hex, with the length bytes put in for "%".
Shape HexShape(const char* hex) {
  return [hex](const std::string& length) {
    const std::string text = hex;
    const size_t at = text.find('%');
    return Bytes(text.substr(0, at).c_str()) + length + Bytes(text.substr(at + 1).c_str());
  };
}

// Each path's verdict on `shape` with each length put in: a length of 0
// in at most 5 bytes parses, so each path reaches the length; the others
// are refused.
void ExpectLengthsJudged(const std::vector<Path>& paths, const Shape& shape) {
  struct Length {
    const char* hex;
    bool ok;
  } const lengths[] = {
      {"00", true},
      {"80 00", true},
      {"80 80 00", true},
      {"80 80 80 00", true},
      {"80 80 80 80 00", true},
      {"80 80 80 80 80 00", false},
      {"80 80 80 80 80 80 00", false},
      {"80 80 80 80 80 80 80 00", false},
      {"80 80 80 80 80 80 80 80 00", false},
      {"80 80 80 80 80 80 80 80 80 00", false},     // 10 bytes, as a varint may take
      {"80 80 80 80 80 80 80 80 80 80 00", false},  // 11 bytes, no varint at all
      {"80 80 80 80 10", false},                    // 2^32
      {"80 80 80 80 20", false},                    // 2^33
      {"80 80 80 80 80 80 80 80 80 01", false},     // 2^63
  };
  for (const Length& length : lengths) {
    const std::string bytes = shape(Bytes(length.hex));
    for (const Path& path : paths) {
      EXPECT_EQ(path.parse(bytes), length.ok) << path.name << " on " << Hex(bytes);
    }
  }
}

void ExpectLengthsJudged(const std::vector<Path>& paths, const char* hex) {
  ExpectLengthsJudged(paths, HexShape(hex));
}

struct NamedShape {
  const char* name;
  Shape shape;
};

template <size_t kCount>
void ExpectLengthsJudged(const std::vector<Path>& paths, const NamedShape (&shapes)[kCount]) {
  for (const NamedShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ExpectLengthsJudged(paths, shape.shape);
  }
}

// `inner` as the value of the length-delimited field `number`.
std::string Delimited(int number, const std::string& inner) {
  return testing::Delimited(static_cast<uint32_t>(number), inner);
}

TEST(LengthVarintTest, FieldLengthsOnEveryPath) {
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

TEST(LengthVarintTest, MessageSetPayloadsOnEveryPath) {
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

TEST(LengthVarintTest, LengthsOfEveryFieldKindOnEveryPath) {
  std::vector<Path> paths;
  AddMessagePaths<AllKinds>(&paths);
  const NamedShape shapes[] = {
      // The fuzz input that found it: field 127, unknown, of length 0.
      {"unknown field", HexShape("fa 07 %")},
      {"unknown field in a group", HexShape("93 01 fa 07 % 94 01")},
      {"a group sent length-delimited, kept as unknown", HexShape("92 01 %")},
      {"string", HexShape("72 %")},
      {"repeated bytes", HexShape("ea 02 %")},
      {"sub-message", HexShape("8a 01 %")},
      {"repeated sub-message", HexShape("fa 02 %")},
      {"string in a sub-message",
       [](const std::string& length) { return Delimited(17, Bytes("72") + length); }},
      {"unknown field in a group in a sub-message",
       [](const std::string& length) {
         return Delimited(17, Bytes("93 01 fa 07") + length + Bytes("94 01"));
       }},
      {"packed varints", HexShape("9a 03 %")},
      {"packed fixed64", HexShape("d2 03 %")},
      {"int32 sent length-delimited, read as packed", HexShape("0a %")},
      {"string extension", HexShape("ca 3e %")},
      {"message extension", HexShape("d2 3e %")},
      {"packed extension", HexShape("da 3e %")},
      {"unknown field in a message extension",
       [](const std::string& length) { return Delimited(1002, Bytes("fa 07") + length); }},
  };
  ExpectLengthsJudged(paths, shapes);
}

// A tvx2 file of package lv:
//   message V { required int32 x = 1; optional string s = 2; }
//   message M { map<string, V> m = 1; map<int32, string> n = 2; }
FileDescriptorTvx MapFile() {
  FileDescriptorTvx file;
  file.set_name("lv/maps.tvx");
  file.set_package("lv");
  DescriptorTvx* v = file.add_message_type();
  v->set_name("V");
  testing::AddField(v, "x", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  testing::AddField(v, "s", 2, FieldDescriptorTvx::LABEL_OPTIONAL,
                    FieldDescriptorTvx::TYPE_STRING);
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  testing::AddMapField(m, ".lv.M", "m", 1, "MEntry", FieldDescriptorTvx::TYPE_STRING,
                       FieldDescriptorTvx::TYPE_MESSAGE, ".lv.V");
  testing::AddMapField(m, ".lv.M", "n", 2, "NEntry", FieldDescriptorTvx::TYPE_INT32,
                       FieldDescriptorTvx::TYPE_STRING);
  return file;
}

TEST(LengthVarintTest, MapEntryLengthsOnEveryDynamicPath) {
  DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(MapFile()), nullptr);
  DynamicMessageFactory factory(&pool);
  std::vector<Path> paths;
  AddDynamicPaths(factory.GetPrototype(pool.FindMessageTypeByName("lv.M")), &paths);
  // The value {x: 1} of the entries below.
  const std::string value = Delimited(2, Bytes("08 01"));
  const NamedShape shapes[] = {
      {"an entry of a map of strings", HexShape("12 %")},
      {"the key of an entry", [&](const std::string& length) {
         return Delimited(1, Bytes("0a") + length + value);
       }},
      {"the message value of an entry", [&](const std::string& length) {
         return Delimited(1, Bytes("0a 01 6b 12") + length + value);
       }},
      {"a string in the value of an entry", [&](const std::string& length) {
         return Delimited(1, Bytes("0a 01 6b") + Delimited(2, Bytes("08 01 12") + length));
       }},
      {"the string value of an entry", [&](const std::string& length) {
         return Delimited(2, Bytes("08 05 12") + length);
       }},
      {"an unknown field in an entry", [&](const std::string& length) {
         return Delimited(1, Bytes("0a 01 6b") + value + Bytes("1a") + length);
       }},
  };
  ExpectLengthsJudged(paths, shapes);
}

}  // namespace
}  // namespace veltra::tarvex
