// The reflective wire format through messages without typed wire code
// (dynamic messages of generated schemas):
// exact encodings, size against bytes written, agreement with a typed class,
// packed and unpacked forms, enums, UTF-8, unknown fields, message-set
// items, malformed input and a mutation run.
#include "veltra/tarvex/reflective_wire_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_test_peer.h"
#include "tests/tarvex/filled_wire_messages.h"
#include "tests/tarvex/reflective_wire_test_messages.tvx.h"
#include "tests/tarvex/reflective_wire_test_tvx3_messages.tvx.h"
#include "tests/tarvex/test_text_util.h"
#include "tests/tarvex/wire_test_messages.tvx.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/simple_descriptor_database.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::rwire_test {
namespace {

using internal::ChunkedParseInput;
using internal::ChunkedSerializeOutput;

// The schemas' types as dynamic messages, which size, parse and write
// through the reflective defaults; tarvex_test.WireTestMessage also has its
// generated class to compare with.
class Env {
 public:
  static Env& Get() {
    static Env* const env = new Env;
    return *env;
  }

  const Descriptor* Type(const std::string& full_name) const {
    return DescriptorPool::GeneratedPool()->FindMessageTypeByName(full_name);
  }
  // A new, empty message of the type; null when the type is not known.
  std::unique_ptr<Message> New(const std::string& full_name) {
    const Descriptor* type = Type(full_name);
    if (type == nullptr) return nullptr;
    return std::unique_ptr<Message>(factory_.GetPrototype(type)->NewInstance());
  }
  const FieldDescriptor* Extension(const std::string& full_name) const {
    return DescriptorPool::GeneratedPool()->FindExtensionByName(full_name);
  }

 private:
  Env() {
    // A schema's generated source registers the file at start-up only when
    // the program links it, and the linker takes it from the library only
    // for a symbol the program calls. Naming a default instance is not
    // enough: that is an inline read, and an optimised build drops it
    // unused. Asking each file's generated class for its descriptor calls
    // into the source.
    for (const Message* generated :
         {static_cast<const Message*>(&::rw::All::default_instance()),
          static_cast<const Message*>(&::rw3::Packed::default_instance()),
          static_cast<const Message*>(&::tarvex_test::WireTestMessage::default_instance())}) {
      (void)generated->GetDescriptor();
    }
  }

  DynamicMessageFactory factory_{DescriptorPool::GeneratedPool()};
};

using ::veltra::tarvex::testing::FromHex;
using ::veltra::tarvex::testing::ToHex;

// Serializes and checks that the size computed first is what was written.
std::string Serialize(const Message& message) {
  const uint64_t size = message.ByteSize();
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

// The same through a stream of 5-byte blocks, so values straddle blocks.
std::string SerializeInSmallBlocks(const Message& message) {
  std::string bytes(message.ByteSize(), '\0');
  io::ArrayOutputStream stream(bytes.data(), static_cast<int>(bytes.size()), 5);
  EXPECT_TRUE(message.SerializeToZeroCopyStream(&stream));
  EXPECT_EQ(stream.ByteCount(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

bool ParseInChunks(Message* message, const std::string& bytes, int chunk) {
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), chunk);
  return message->ParseFromZeroCopyStream(&stream);
}

// Counts ERROR records while alive.
class ErrorCounter {
 public:
  ErrorCounter() : previous_(SetLogHandler(&Count)) { count_ = 0; }
  ~ErrorCounter() { SetLogHandler(previous_); }
  int count() const { return count_; }

 private:
  static void Count(LogLevel level, const char*, int32_t, const std::string&) {
    if (level == LOGLEVEL_ERROR) ++count_;
  }
  static inline int count_ = 0;
  LogHandler previous_;
};

class ReflectiveWireFormatTest : public ::testing::Test {
 protected:
  // Every type and extension the cases look up by name: a missing one fails
  // here instead of crashing a case.
  void SetUp() override {
    for (const char* type : {"rw.All", "rw.MSet", "rw3.Packed", "tarvex_test.WireTestMessage"}) {
      ASSERT_NE(env.Type(type), nullptr) << type;
    }
    for (const char* extension :
         {"rw.ms_all", "rw.x_e", "rw.x_i32", "rw.x_r_i32", "rw.x_sub"}) {
      ASSERT_NE(env.Extension(extension), nullptr) << extension;
    }
  }

  Env& env = Env::Get();

  static const FieldDescriptor* F(const Message& m, const char* name) {
    const FieldDescriptor* field = m.GetDescriptor()->FindFieldByName(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
  }
  const FieldDescriptor* X(const char* name) { return env.Extension(name); }

  // One value of every field kind of rw.All, extensions included.
  void FillAll(Message* m, int depth = 1) {
    const Reflection* r = m->GetReflection();
    r->SetInt32(m, F(*m, "i32"), -1);
    r->SetInt64(m, F(*m, "i64"), -50000000000);
    r->SetUInt32(m, F(*m, "u32"), 4000000000u);
    r->SetUInt64(m, F(*m, "u64"), uint64_t{1} << 63);
    r->SetInt32(m, F(*m, "s32"), -3);
    r->SetInt64(m, F(*m, "s64"), -300);
    r->SetUInt32(m, F(*m, "fx32"), 0xdeadbeef);
    r->SetUInt64(m, F(*m, "fx64"), 0x0123456789abcdefULL);
    r->SetInt32(m, F(*m, "sf32"), -7);
    r->SetInt64(m, F(*m, "sf64"), -9);
    r->SetFloat(m, F(*m, "f"), 1.5f);
    r->SetDouble(m, F(*m, "d"), -2.25);
    r->SetBool(m, F(*m, "b"), true);
    r->SetString(m, F(*m, "s"), "hello");
    r->SetString(m, F(*m, "by"), std::string("\0\xff", 2));
    r->SetEnumValue(m, F(*m, "e"), 2);
    Message* grp = r->MutableMessage(m, F(*m, "grp"));
    grp->GetReflection()->SetInt32(grp, F(*grp, "a"), 9);
    for (int i = 0; i < 2; ++i) {
      r->AddInt32(m, F(*m, "r_i32"), i - 1);
      r->AddInt64(m, F(*m, "r_i64"), int64_t{i} << 40);
      r->AddUInt32(m, F(*m, "r_u32"), 300u * i);
      r->AddUInt64(m, F(*m, "r_u64"), ~uint64_t{0} - i);
      r->AddInt32(m, F(*m, "r_s32"), -i);
      r->AddInt64(m, F(*m, "r_s64"), i * 1000);
      r->AddUInt32(m, F(*m, "r_fx32"), i + 1);
      r->AddUInt64(m, F(*m, "r_fx64"), i + 2);
      r->AddInt32(m, F(*m, "r_sf32"), -i);
      r->AddInt64(m, F(*m, "r_sf64"), -i);
      r->AddFloat(m, F(*m, "r_f"), 0.5f * i);
      r->AddDouble(m, F(*m, "r_d"), 0.25 * i);
      r->AddBool(m, F(*m, "r_b"), i == 0);
      r->AddString(m, F(*m, "r_s"), i == 0 ? "a" : std::string(300, 'q'));
      r->AddString(m, F(*m, "r_by"), std::string(i + 1, '\0'));
      r->AddEnumValue(m, F(*m, "r_e"), i + 1);
      Message* rgrp = r->AddMessage(m, F(*m, "rgrp"));
      rgrp->GetReflection()->SetInt32(rgrp, F(*rgrp, "a"), i);
    }
    r->SetInt32(m, X("rw.x_i32"), 42);
    r->AddInt32(m, X("rw.x_r_i32"), 1);
    r->AddInt32(m, X("rw.x_r_i32"), -2);
    r->SetEnumValue(m, X("rw.x_e"), 1);
    if (depth > 0) {
      FillAll(r->MutableMessage(m, F(*m, "sub")), depth - 1);
      FillAll(r->AddMessage(m, F(*m, "r_sub")), depth - 1);
      r->AddMessage(m, F(*m, "r_sub"));  // an empty element
      FillAll(r->MutableMessage(m, X("rw.x_sub")), depth - 1);
    }
  }
};

TEST_F(ReflectiveWireFormatTest, EveryFieldKindRoundTripsFlatAndChunked) {
  auto message = env.New("rw.All");
  ASSERT_EQ(dynamic_cast<::rw::All*>(message.get()), nullptr);  // no typed wire code
  FillAll(message.get());
  const std::string bytes = Serialize(*message);
  EXPECT_EQ(SerializeInSmallBlocks(*message), bytes);

  auto flat = env.New("rw.All");
  ASSERT_TRUE(flat->ParseFromString(bytes));
  EXPECT_EQ(Serialize(*flat), bytes);
  EXPECT_TRUE(flat->GetReflection()->UnknownFieldsOrEmpty(*flat).empty());
  for (int chunk : {1, 3, 17}) {
    auto chunked = env.New("rw.All");
    ASSERT_TRUE(ParseInChunks(chunked.get(), bytes, chunk)) << chunk;
    EXPECT_EQ(Serialize(*chunked), bytes) << chunk;
  }

  const Reflection* r = flat->GetReflection();
  EXPECT_EQ(r->GetInt32(*flat, F(*flat, "i32")), -1);
  EXPECT_EQ(r->GetRepeatedString(*flat, F(*flat, "r_s"), 1), std::string(300, 'q'));
  const Message& ext_sub = r->GetMessage(*flat, X("rw.x_sub"));
  EXPECT_EQ(ext_sub.GetReflection()->GetInt64(ext_sub, F(ext_sub, "s64")), -300);
  EXPECT_EQ(r->FieldSize(*flat, F(*flat, "r_sub")), 2);
  EXPECT_EQ(r->FieldSize(*flat, X("rw.x_r_i32")), 2);
}

// Exact bytes of one field, and the same bytes parsed back.
TEST_F(ReflectiveWireFormatTest, EncodingsOfSingleFields) {
  struct Case {
    const char* type;
    std::function<void(Message*)> set;
    const char* hex;
  };
  auto set = [this](const char* name, auto value) {
    return [this, name, value](Message* m) {
      const Reflection* r = m->GetReflection();
      const FieldDescriptor* f = F(*m, name);
      using T = decltype(value);
      if constexpr (std::is_same_v<T, int32_t>) r->SetInt32(m, f, value);
      if constexpr (std::is_same_v<T, int64_t>) r->SetInt64(m, f, value);
      if constexpr (std::is_same_v<T, uint32_t>) r->SetUInt32(m, f, value);
      if constexpr (std::is_same_v<T, float>) r->SetFloat(m, f, value);
      if constexpr (std::is_same_v<T, double>) r->SetDouble(m, f, value);
      if constexpr (std::is_same_v<T, bool>) r->SetBool(m, f, value);
      if constexpr (std::is_same_v<T, const char*>) r->SetString(m, f, value);
    };
  };
  auto add = [this](const char* name, std::vector<int64_t> values) {
    return [this, name, values](Message* m) {
      const Reflection* r = m->GetReflection();
      const FieldDescriptor* f = F(*m, name);
      for (int64_t v : values) {
        switch (f->cpp_type()) {
          case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(m, f, static_cast<int32_t>(v)); break;
          case FieldDescriptor::CPPTYPE_INT64: r->AddInt64(m, f, v); break;
          case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(m, f, static_cast<uint32_t>(v)); break;
          case FieldDescriptor::CPPTYPE_DOUBLE: r->AddDouble(m, f, static_cast<double>(v)); break;
          case FieldDescriptor::CPPTYPE_BOOL: r->AddBool(m, f, v != 0); break;
          case FieldDescriptor::CPPTYPE_ENUM: r->AddEnumValue(m, f, static_cast<int>(v)); break;
          default: FAIL() << name;
        }
      }
    };
  };
  const Case cases[] = {
      {"rw.All", set("i32", int32_t{-1}), "08 ff ff ff ff ff ff ff ff ff 01"},
      {"rw.All", set("u32", uint32_t{0xffffffff}), "18 ff ff ff ff 0f"},
      {"rw.All", set("s32", int32_t{-1}), "28 01"},
      {"rw.All", set("s64", int64_t{-300}), "30 d7 04"},
      {"rw.All", set("fx32", uint32_t{0x01020304}), "3d 04 03 02 01"},
      {"rw.All", set("sf64", int64_t{-2}), "51 fe ff ff ff ff ff ff ff"},
      {"rw.All", set("f", 1.0f), "5d 00 00 80 3f"},
      {"rw.All", set("d", 1.0), "61 00 00 00 00 00 00 f0 3f"},
      {"rw.All", set("b", true), "68 01"},
      {"rw.All", set("by", "a"), "7a 01 61"},
      {"rw.All", [this](Message* m) { m->GetReflection()->SetEnumValue(m, F(*m, "e"), 2); },
       "80 01 02"},
      {"rw.All",
       [this](Message* m) {
         Message* sub = m->GetReflection()->MutableMessage(m, F(*m, "sub"));
         sub->GetReflection()->SetInt32(sub, F(*sub, "i32"), 1);
       },
       "8a 01 02 08 01"},
      {"rw.All",
       [this](Message* m) {
         Message* grp = m->GetReflection()->MutableMessage(m, F(*m, "grp"));
         grp->GetReflection()->SetInt32(grp, F(*grp, "a"), 1);
       },
       "93 01 08 01 94 01"},
      // Set but empty: the tag and a zero length, or the two group tags.
      {"rw.All", [this](Message* m) { m->GetReflection()->MutableMessage(m, F(*m, "sub")); },
       "8a 01 00"},
      {"rw.All", add("r_i32", {1, -1}), "a8 01 01 a8 01 ff ff ff ff ff ff ff ff ff 01"},
      {"rw3.Packed", add("p_i32", {1, -1}), "0a 0b 01 ff ff ff ff ff ff ff ff ff 01"},
      {"rw3.Packed", add("p_s64", {-1, 1}), "12 02 01 02"},
      {"rw3.Packed", add("p_fx32", {1, 2}), "1a 08 01 00 00 00 02 00 00 00"},
      {"rw3.Packed", add("p_d", {1}), "22 08 00 00 00 00 00 00 f0 3f"},
      {"rw3.Packed", add("p_b", {1, 0, 1}), "2a 03 01 00 01"},
      {"rw3.Packed", add("p_e", {1, 7}), "32 02 01 07"},
      {"rw3.Packed", add("p_i32", {}), ""},
      {"rw3.Packed", set("s", "x"), "3a 01 78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    auto message = env.New(c.type);
    c.set(message.get());
    EXPECT_EQ(ToHex(Serialize(*message)), c.hex);
    EXPECT_EQ(ToHex(SerializeInSmallBlocks(*message)), c.hex);
    auto parsed = env.New(c.type);
    ASSERT_TRUE(parsed->ParseFromString(FromHex(c.hex)));
    EXPECT_EQ(ToHex(Serialize(*parsed)), c.hex);
  }
}

TEST_F(ReflectiveWireFormatTest, FieldSizesAddUpToTheMessageSize) {
  auto message = env.New("rw.All");
  FillAll(message.get());
  std::vector<const FieldDescriptor*> fields;
  message->GetReflection()->ListSetFields(*message, &fields);
  uint64_t sum = 0;
  for (const FieldDescriptor* field : fields) {
    sum += ReflectiveWireFormat::FieldSizeWithTags(field, *message);
  }
  EXPECT_EQ(sum, ReflectiveWireFormat::ByteSize(*message));
  // The values alone: 4 fixed32 bytes of two elements, no tags.
  EXPECT_EQ(ReflectiveWireFormat::FieldValuesSize(F(*message, "r_fx32"), *message), 8u);
  EXPECT_EQ(ReflectiveWireFormat::FieldSizeWithTags(F(*message, "grp"), *message), 2u + 2u + 2u);
}

// A typed class and the reflective format agree byte for byte both ways.
TEST_F(ReflectiveWireFormatTest, AgreesWithTypedClass) {
  auto typed = testing::MakeFullWireTestMessage();
  std::string typed_bytes;
  ASSERT_TRUE(typed->SerializeToString(&typed_bytes));

  auto reflective = env.New("tarvex_test.WireTestMessage");
  ASSERT_TRUE(reflective->ParseFromString(typed_bytes));
  EXPECT_TRUE(reflective->GetReflection()->UnknownFieldsOrEmpty(*reflective).empty());
  const std::string reflective_bytes = Serialize(*reflective);
  EXPECT_EQ(ToHex(reflective_bytes), ToHex(typed_bytes));

  testing::WireTestMessage typed_again;
  ASSERT_TRUE(typed_again.ParseFromString(reflective_bytes));
  std::string typed_again_bytes;
  ASSERT_TRUE(typed_again.SerializeToString(&typed_again_bytes));
  EXPECT_EQ(typed_again_bytes, typed_bytes);
  EXPECT_TRUE(typed_again.GetReflection()->UnknownFieldsOrEmpty(typed_again).empty());
}

TEST_F(ReflectiveWireFormatTest, RepeatedScalarsAcceptPackedAndUnpackedForms) {
  struct Case {
    const char* type;
    const char* unpacked;
    const char* packed;
  };
  const Case cases[] = {
      {"rw.All", "a8 01 01 a8 01 02", "aa 01 02 01 02"},                // int32
      {"rw.All", "dd 01 01 00 00 00 dd 01 02 00 00 00",                 // fixed32
       "da 01 08 01 00 00 00 02 00 00 00"},
      {"rw.All", "88 02 01 88 02 00", "8a 02 02 01 00"},                // bool
      {"rw.All", "a8 06 01 a8 06 02", "aa 06 02 01 02"},                // extension
      {"rw3.Packed", "08 01 08 02", "0a 02 01 02"},                     // int32
      {"rw3.Packed", "21 00 00 00 00 00 00 f0 3f 21 00 00 00 00 00 00 00 40",
       "22 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"},       // double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unpacked);
    auto from_unpacked = env.New(c.type);
    auto from_packed = env.New(c.type);
    ASSERT_TRUE(from_unpacked->ParseFromString(FromHex(c.unpacked)));
    ASSERT_TRUE(from_packed->ParseFromString(FromHex(c.packed)));
    const std::string written = Serialize(*from_unpacked);
    EXPECT_EQ(Serialize(*from_packed), written);
    // Each message writes its own form, whatever form it read.
    EXPECT_EQ(ToHex(written), std::string(c.type) == "rw.All" ? c.unpacked : c.packed);
    // Mixed forms append in input order.
    auto mixed = env.New(c.type);
    ASSERT_TRUE(mixed->ParseFromString(FromHex(c.packed) + FromHex(c.unpacked)));
    std::vector<const FieldDescriptor*> fields;
    mixed->GetReflection()->ListSetFields(*mixed, &fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(mixed->GetReflection()->FieldSize(*mixed, fields[0]), 4);
  }
}

TEST_F(ReflectiveWireFormatTest, ClosedEnumsKeepUndeclaredNumbersAsUnknown) {
  struct Case {
    const char* type;
    const char* input;
    const char* field;
    std::vector<int> values;     // the field's values after the parse
    uint64_t unknown_value;      // the one unknown varint entry, or 0 for none
  };
  const Case cases[] = {
      {"rw.All", "80 01 63", "e", {}, 99},
      {"rw.All", "80 01 e3 80 80 80 10", "e", {}, (uint64_t{1} << 32) + 99},  // all 64 bits
      {"rw.All", "80 01 01", "e", {1}, 0},
      {"rw.All", "a2 02 03 01 63 02", "r_e", {1, 2}, 99},  // packed
      {"rw.All", "a0 02 63 a0 02 02", "r_e", {2}, 99},     // unpacked
      {"rw.All", "b8 06 63", "", {}, 99},                  // extension x_e
      {"rw3.Packed", "40 63", "e", {99}, 0},               // open enum
      {"rw3.Packed", "32 02 63 01", "p_e", {99, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto m = env.New(c.type);
    ASSERT_TRUE(m->ParseFromString(FromHex(c.input)));
    const Reflection* r = m->GetReflection();
    const UnknownFieldSet& unknown = r->UnknownFieldsOrEmpty(*m);
    if (c.unknown_value == 0) {
      EXPECT_TRUE(unknown.empty());
    } else {
      ASSERT_EQ(unknown.field_count(), 1);
      EXPECT_EQ(unknown.field(0).kind, UnknownFieldEntry::KIND_VARINT);
      EXPECT_EQ(unknown.field(0).value.varint, c.unknown_value);
    }
    if (*c.field == '\0') continue;
    const FieldDescriptor* f = F(*m, c.field);
    std::vector<int> values;
    if (f->is_repeated()) {
      for (int i = 0; i < r->FieldSize(*m, f); ++i) values.push_back(r->GetRepeatedEnumValue(*m, f, i));
    } else if (r->HasField(*m, f)) {
      values.push_back(r->GetEnumValue(*m, f));
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(ReflectiveWireFormatTest, Tvx3StringsMustBeUtf8) {
  const std::string invalid = "c3 28";
  {
    ErrorCounter errors;
    auto tvx3 = env.New("rw3.Packed");
    EXPECT_FALSE(tvx3->ParseFromString(FromHex("3a 02 " + invalid)));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(tvx3->GetReflection()->HasField(*tvx3, F(*tvx3, "s")));
  }
  for (const char* tag : {"72", "7a"}) {  // tvx2 string, bytes
    ErrorCounter errors;
    auto tvx2 = env.New("rw.All");
    EXPECT_TRUE(tvx2->ParseFromString(FromHex(std::string(tag) + " 02 " + invalid))) << tag;
    EXPECT_EQ(errors.count(), 0);
  }
  // Writing reports invalid data once and writes it unchanged.
  ErrorCounter errors;
  auto tvx3 = env.New("rw3.Packed");
  tvx3->GetReflection()->SetString(tvx3.get(), F(*tvx3, "s"), FromHex(invalid));
  EXPECT_EQ(ToHex(Serialize(*tvx3)), "3a 02 " + invalid);
  EXPECT_EQ(errors.count(), 1);
}

TEST_F(ReflectiveWireFormatTest, UnknownFieldsAreKeptAndWrittenLast) {
  // Field 63 (no such field), 150 (an extension range, no extension) and
  // the int32 field 1 with the wrong wire type.
  const std::string unknown = FromHex("f8 03 05 b0 09 07 0a 01 05");
  auto m = env.New("rw.All");
  ASSERT_TRUE(m->ParseFromString(unknown + FromHex("08 01")));
  const Reflection* r = m->GetReflection();
  EXPECT_EQ(r->UnknownFieldsOrEmpty(*m).field_count(), 3);
  EXPECT_EQ(r->GetInt32(*m, F(*m, "i32")), 1);
  EXPECT_EQ(Serialize(*m), FromHex("08 01") + unknown);

  // A wire-type mismatch leaves the field unset.
  auto mismatch = env.New("rw.All");
  ASSERT_TRUE(mismatch->ParseFromString(FromHex("0a 01 05")));
  EXPECT_FALSE(mismatch->GetReflection()->HasField(*mismatch, F(*mismatch, "i32")));
}

TEST_F(ReflectiveWireFormatTest, FieldLoopStopsOnZeroAndEndGroupTags) {
  for (const char* hex : {"08 01 00", "08 01 0c"}) {
    SCOPED_TRACE(hex);
    const std::string bytes = FromHex(hex);
    auto m = env.New("rw.All");
    ChunkedParseInput input(100);
    const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
    const char* end = ReflectiveWireFormat::Parse(m.get(), ptr, &input);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(input.LastTag(), static_cast<uint32_t>(bytes.back()));
    EXPECT_EQ(m->GetReflection()->GetInt32(*m, F(*m, "i32")), 1);
    // A whole-message parse does not accept them.
    EXPECT_FALSE(env.New("rw.All")->ParseFromString(bytes));
  }
}

TEST_F(ReflectiveWireFormatTest, MalformedInputFails) {
  const char* const cases[] = {
      "08",                                    // varint missing
      "08 ff",                                 // varint cut short
      "08 ff ff ff ff ff ff ff ff ff ff 01",   // 11-byte varint
      "41 01 02 03",                           // fixed64 cut short
      "3d 01",                                 // fixed32 cut short
      "80 80 80 80 80 01",                     // 6-byte tag
      "0e", "0f",                              // wire types 6 and 7
      "72 05 61 62",                           // string past the end
      "72 ff ff ff ff 0f 61",                  // string longer than any input
      "72 ff ff ff ff ff 01",                  // length varint too long
      "8a 01 05 08 01",                        // sub-message past the end
      "8a 01 01 08 01",                        // sub-message field past its length
      "8a 01 02 08 ff",                        // bad varint inside a sub-message
      "8a 01 02 0c 00",                        // sub-message ends on an end tag
      "aa 01 05 01 02",                        // packed run past the end
      "aa 01 01 ff",                           // packed varint past its run
      "da 01 03 01 02 03",                     // packed fixed32 run of 3 bytes
      "a2 02 02 01 ff",                        // packed closed enum, bad varint
      "93 01 08 01",                           // group never closed
      "93 01 08 01 9c 01",                     // group closed by field 19's end tag
      "93 01 08 01 0c",                        // group closed by field 1's end tag
      "fb 03 08 01",                           // unknown group never closed
      "b2 06 05 08",                           // message extension past the end
      "b2 06 02 08 ff",                        // bad varint in a message extension
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    const std::string bytes = FromHex(hex);
    EXPECT_FALSE(env.New("rw.All")->ParseFromString(bytes));
    EXPECT_FALSE(ParseInChunks(env.New("rw.All").get(), bytes, 1));
  }
}

TEST_F(ReflectiveWireFormatTest, NestingBeyondTheRecursionBudgetFails) {
  auto nested_messages = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) {
      std::string length;
      for (uint32_t n = static_cast<uint32_t>(bytes.size()); ; n >>= 7) {
        length.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
        if (n < 0x80) break;
      }
      bytes = FromHex("8a 01") + length + bytes;
    }
    return bytes;
  };
  auto nested_groups = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) bytes = FromHex("93 01") + bytes + FromHex("94 01");
    return bytes;
  };
  // Groups of rw.All.Grp hold no group, and no group type holds a group of
  // its own type: nest WireTestMessage's group 9 and its child 7 in turn.
  auto nested_wire_groups = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) {
      if ((depth - 1 - i) % 2 == 0) {
        bytes = FromHex("4b") + bytes + FromHex("4c");
        continue;
      }
      std::string length;
      for (uint32_t n = static_cast<uint32_t>(bytes.size()); ; n >>= 7) {
        length.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
        if (n < 0x80) break;
      }
      bytes = FromHex("3a") + length + bytes;
    }
    return bytes;
  };
  EXPECT_TRUE(env.New("rw.All")->ParseFromString(nested_messages(100)));
  EXPECT_FALSE(env.New("rw.All")->ParseFromString(nested_messages(101)));
  EXPECT_TRUE(env.New("rw.All")->ParseFromString(nested_groups(1)));
  EXPECT_TRUE(env.New("tarvex_test.WireTestMessage")->ParseFromString(nested_wire_groups(100)));
  EXPECT_FALSE(env.New("tarvex_test.WireTestMessage")->ParseFromString(nested_wire_groups(101)));
  EXPECT_FALSE(
      ParseInChunks(env.New("tarvex_test.WireTestMessage").get(), nested_wire_groups(5000), 7));
}

// The item parser on its own, driven through ParseMessageSetBody; the coded
// item parser (ParseFromCodedStream over 3-byte blocks) must read each case
// alike.
TEST_F(ReflectiveWireFormatTest, MessageSetItems) {
  struct Case {
    const char* input;
    bool ok;
    const char* ms_all;  // ms_all's bytes, or null when absent
    std::vector<std::pair<uint32_t, std::string>> unknown;
  };
  const std::string payload = FromHex("08 01");
  const Case cases[] = {
      {"0b 10 e8 07 1a 02 08 01 0c", true, "08 01", {}},
      {"0b 1a 02 08 01 10 e8 07 0c", true, "08 01", {}},
      {"0b 10 d2 09 1a 02 08 01 0c", true, nullptr, {{1234, payload}}},
      {"0b 1a 02 08 01 10 d2 09 0c", true, nullptr, {{1234, payload}}},
      {"0b 1a 02 08 01 0c", true, nullptr, {}},             // no type id: dropped
      {"0b 1a 02 08 01 10 00 0c", true, nullptr, {{0, payload}}},
      {"0b 10 e8 07 1a 02 08 01 0c 0b 10 e8 07 1a 02 10 05 0c", true, "08 01 10 05", {}},
      {"0b 1a 02 08 01 10 e8 07 10 d2 09 0c", true, "08 01", {{1234, payload}}},
      {"0b 10 e8 07 20 05 1a 02 08 01 23 24 0c", true, "08 01", {}},  // others skipped
      {"0b 10 ff ff ff ff 0f 1a 02 08 01 0c", true, nullptr, {{0xffffffffu, payload}}},
      {"0b 10 e9 07 1a 01 07 0c", true, nullptr, {{1001, FromHex("07")}}},  // no such extension
      {"0b 10 e8 07 1a 02 08 01", false, nullptr, {}},       // no end tag
      {"0b 10 e8 07 1a 02 08 01 14", false, nullptr, {}},    // another end tag
      {"0b 10 ff ff ff ff ff ff ff ff ff ff 01 0c", false, nullptr, {}},  // 11-byte id
      {"0b 10 e8 07 1a 02 08 ff 0c", false, nullptr, {}},    // bad payload, id first
      {"0b 1a 02 08 ff 10 e8 07 0c", false, nullptr, {}},    // bad payload, id after
      {"0b 1a 05 08 01 0c", false, nullptr, {}},             // payload past the end
      {"0b 10 e8 07 1a 02 08 01 23 0c", false, nullptr, {}},  // open group in an item
  };
  const Descriptor* type = env.Type("rw.MSet");
  const FieldDescriptor* ms_all = X("rw.ms_all");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string bytes = FromHex(c.input);
    auto m = env.New("rw.MSet");
    ChunkedParseInput input(100);
    const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
    ptr = ReflectiveWireFormat::ParseMessageSetBody({m.get(), type, m->GetReflection()}, ptr,
                                                    &input);
    ASSERT_EQ(ptr != nullptr && input.EndedAtLimit(), c.ok);
    auto coded = env.New("rw.MSet");
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 3);
    io::CodedInputStream coded_input(&stream);
    ASSERT_EQ(ReflectiveWireFormat::ParseFromCodedStream(&coded_input, coded.get()) &&
                  coded_input.ConsumedEntireMessage(),
              c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(ToHex(Serialize(*coded)), ToHex(Serialize(*m)));
    const Reflection* r = m->GetReflection();
    if (c.ms_all == nullptr) {
      EXPECT_FALSE(r->HasField(*m, ms_all));
    } else {
      ASSERT_TRUE(r->HasField(*m, ms_all));
      EXPECT_EQ(ToHex(Serialize(r->GetMessage(*m, ms_all))), c.ms_all);
    }
    std::vector<std::pair<uint32_t, std::string>> unknown;
    for (const UnknownFieldEntry& entry : r->UnknownFieldsOrEmpty(*m)) {
      ASSERT_EQ(entry.kind, UnknownFieldEntry::KIND_LENGTH_DELIMITED);
      unknown.emplace_back(entry.number, *entry.value.length_delimited);
    }
    EXPECT_EQ(unknown, c.unknown);
  }

  // An extension written as an ordinary field in the body is parsed as that
  // extension.
  const std::string body = FromHex("c2 3e 02 08 01");
  auto m = env.New("rw.MSet");
  ChunkedParseInput input(100);
  const char* ptr = input.InitFromFlat(body.data(), static_cast<int>(body.size()));
  ASSERT_NE(ReflectiveWireFormat::ParseMessageSetBody({m.get(), type, m->GetReflection()}, ptr,
                                                      &input),
            nullptr);
  ASSERT_TRUE(m->GetReflection()->HasField(*m, ms_all));
  EXPECT_EQ(ToHex(Serialize(m->GetReflection()->GetMessage(*m, ms_all))), "08 01");
}

// A pool that builds lazily from a database, as the generated pool does,
// skips the builder's whole-file checks and so may hold what no schema may
// declare: an extension of a message set that is not a message. An item
// naming it keeps its bytes as an unknown entry, through the chunked and
// the coded item parsers alike, in either field order.
TEST_F(ReflectiveWireFormatTest, MessageSetItemsOfANonMessageExtensionStayUnknown) {
  FileDescriptorTvx file;
  file.set_name("lazy_message_set.tvx");
  file.set_package("lazyms");
  DescriptorTvx* set = file.add_message_type();
  set->set_name("Set");
  set->mutable_options()->set_message_set_wire_format(true);
  DescriptorTvx::ExtensionRange* range = set->add_extension_range();
  range->set_start(4);
  range->set_end(2147483647);
  FieldDescriptorTvx* count = file.add_extension();
  count->set_name("count");
  count->set_number(1001);
  count->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  count->set_type(FieldDescriptorTvx::TYPE_INT32);
  count->set_extendee(".lazyms.Set");
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(file));
  DescriptorPool pool(&database, nullptr);
  internal::DescriptorTestPeer::MakeLazy(&pool);
  const Descriptor* type = pool.FindMessageTypeByName("lazyms.Set");
  ASSERT_NE(type, nullptr);
  const FieldDescriptor* extension = pool.FindExtensionByNumber(type, 1001);
  ASSERT_NE(extension, nullptr);
  DynamicMessageFactory factory(&pool);

  for (const char* input : {"0b 10 e9 07 1a 01 07 0c", "0b 1a 01 07 10 e9 07 0c"}) {
    SCOPED_TRACE(input);
    const std::string bytes = FromHex(input);
    std::unique_ptr<Message> chunked(factory.GetPrototype(type)->NewInstance());
    ChunkedParseInput chunked_input(100);
    const char* ptr = chunked_input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
    ptr = ReflectiveWireFormat::ParseMessageSetBody(
        {chunked.get(), type, chunked->GetReflection()}, ptr, &chunked_input);
    ASSERT_TRUE(ptr != nullptr && chunked_input.EndedAtLimit());
    std::unique_ptr<Message> coded(factory.GetPrototype(type)->NewInstance());
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 3);
    io::CodedInputStream coded_input(&stream);
    ASSERT_TRUE(ReflectiveWireFormat::ParseFromCodedStream(&coded_input, coded.get()) &&
                coded_input.ConsumedEntireMessage());
    for (const Message* m : {chunked.get(), coded.get()}) {
      const Reflection* r = m->GetReflection();
      EXPECT_FALSE(r->HasField(*m, extension));
      const UnknownFieldSet& unknown = r->UnknownFieldsOrEmpty(*m);
      ASSERT_EQ(unknown.field_count(), 1);
      EXPECT_EQ(unknown.field(0).number, 1001u);
      ASSERT_EQ(unknown.field(0).kind, UnknownFieldEntry::KIND_LENGTH_DELIMITED);
      EXPECT_EQ(*unknown.field(0).value.length_delimited, FromHex("07"));
    }
  }
}

TEST_F(ReflectiveWireFormatTest, MessageSetItemsNestBeyondTheBudgetFail) {
  // Items inside ms_all's payload cannot recurse: rw.All is no message set,
  // so nest the items themselves through unknown groups of the item.
  std::string bytes = FromHex("0b 10 e8 07");
  for (int i = 0; i < 120; ++i) bytes += FromHex("23");
  for (int i = 0; i < 120; ++i) bytes += FromHex("24");
  bytes += FromHex("0c");
  auto m = env.New("rw.MSet");
  ChunkedParseInput input(100);
  const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(ReflectiveWireFormat::ParseMessageSetBody(
                {m.get(), env.Type("rw.MSet"), m->GetReflection()}, ptr, &input),
            nullptr);
}

TEST_F(ReflectiveWireFormatTest, MessageSetItemWriter) {
  auto m = env.New("rw.MSet");
  const FieldDescriptor* ms_all = X("rw.ms_all");
  Message* sub = m->GetReflection()->MutableMessage(m.get(), ms_all);
  sub->GetReflection()->SetInt32(sub, F(*sub, "i32"), 1);
  const uint64_t size = ReflectiveWireFormat::MessageSetItemSize(ms_all, *m);
  std::string bytes(size, '\0');
  ChunkedSerializeOutput output;
  uint8_t* begin = output.InitFlat(bytes.data(), static_cast<int>(size));
  uint8_t* end = ReflectiveWireFormat::WriteMessageSetItem(ms_all, *m, begin, &output);
  EXPECT_EQ(static_cast<uint64_t>(end - begin), size);
  EXPECT_EQ(ToHex(bytes), "0b 10 e8 07 1a 02 08 01 0c");
}

// A message-set type parses items through its ordinary parse, and writes
// its extensions and its length-delimited unknown entries as items.
TEST_F(ReflectiveWireFormatTest, MessageSetTypeReadsAndWritesItems) {
  const std::string known_payload_first = FromHex("0b 1a 02 08 01 10 e8 07 0c");
  const std::string unknown_item = FromHex("0b 10 d2 09 1a 02 08 01 0c");
  auto m = env.New("rw.MSet");
  ASSERT_TRUE(m->ParseFromString(known_payload_first + unknown_item));
  const Reflection* r = m->GetReflection();
  // Other kinds of unknown entries have no item form and are not written.
  r->UnknownFieldsForWrite(m.get())->AppendVarint(5, 1);
  EXPECT_EQ(ToHex(Serialize(*m)), "0b 10 e8 07 1a 02 08 01 0c " + ToHex(unknown_item));
  EXPECT_EQ(ToHex(SerializeInSmallBlocks(*m)), "0b 10 e8 07 1a 02 08 01 0c " + ToHex(unknown_item));
  EXPECT_EQ(ReflectiveWireFormat::FieldSizeWithTags(X("rw.ms_all"), *m),
            ReflectiveWireFormat::MessageSetItemSize(X("rw.ms_all"), *m));

  // A type id above the largest field number stays a type id.
  auto big = env.New("rw.MSet");
  const std::string big_item = FromHex("0b 10 ff ff ff ff 0f 1a 00 0c");
  ASSERT_TRUE(big->ParseFromString(big_item));
  EXPECT_EQ(Serialize(*big), big_item);

  EXPECT_FALSE(env.New("rw.MSet")->ParseFromString(FromHex("0b 10 e8 07 1a 02 08 01")));
}

// Random damage to a valid message: every parse either fails or yields a
// message that writes consistently, and flat and chunked parses agree.
TEST_F(ReflectiveWireFormatTest, MutationRun) {
  auto seed_message = env.New("rw.All");
  FillAll(seed_message.get());
  const std::string seed = Serialize(*seed_message);
  std::mt19937 rng(20240611);
  int parsed = 0;
  for (int iteration = 0; iteration < 1500; ++iteration) {
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.erase(at, 1 + rng() % 8); break;
        case 2: bytes.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng()))); break;
        default: bytes.resize(at); break;
      }
    }
    auto flat = env.New("rw.All");
    auto chunked = env.New("rw.All");
    const bool flat_ok = flat->ParseFromString(bytes);
    const int chunk = 1 + static_cast<int>(rng() % 7);
    ASSERT_EQ(ParseInChunks(chunked.get(), bytes, chunk), flat_ok) << iteration;
    if (!flat_ok) continue;
    ++parsed;
    const std::string written = Serialize(*flat);
    ASSERT_EQ(Serialize(*chunked), written) << iteration;
    auto again = env.New("rw.All");
    ASSERT_TRUE(again->ParseFromString(written)) << iteration;
    ASSERT_EQ(Serialize(*again), written) << iteration;
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace veltra::tarvex::rwire_test
