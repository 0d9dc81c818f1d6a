// Presence in a tvx3 file, the same on every path: an `optional` field set
// to its zero is present (has_, the wire, reflection, text, merge), and a
// float or double without `optional` holding -0.0 is absent. Each row runs
// through the generated class, the class that parses through the shared
// table loop, and a dynamic message of the same descriptor.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/presence_tvx3_messages.tvx.h"
#include "tests/tarvex/table_parse/table_parse_presence_tvx3_messages.tvx.h"
#include "tests/tarvex/test_text_util.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex::testing {
namespace {

template <typename T>
std::string Bytes(const T& message) {
  const uint64_t size = message.ByteSize();
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

const FieldDescriptor* FieldNamed(const Message& message, const std::string& name) {
  const FieldDescriptor* field = message.GetDescriptor()->FindFieldByName(name);
  EXPECT_NE(field, nullptr) << name;
  return field;
}

// One field set to a zero (or, for the fields without `optional`, -0.0 or
// NaN): through its setter, and as the wire bytes `input`. The field is
// present exactly when it writes something back (`output`).
template <typename T>
struct Row {
  const char* field;
  std::function<void(T*)> set;
  std::function<bool(const T&)> has;
  const char* input;
  const char* output;
};

template <typename T>
std::vector<Row<T>> Rows() {
  using Shade = decltype(T().o_enum());
  const float nan_f = std::numeric_limits<float>::quiet_NaN();
  return {
      {"o_i32", [](T* m) { m->set_o_i32(0); }, [](const T& m) { return m.has_o_i32(); }, "08 00",
       "08 00"},
      {"o_i64", [](T* m) { m->set_o_i64(0); }, [](const T& m) { return m.has_o_i64(); }, "10 00",
       "10 00"},
      {"o_u32", [](T* m) { m->set_o_u32(0); }, [](const T& m) { return m.has_o_u32(); }, "18 00",
       "18 00"},
      {"o_u64", [](T* m) { m->set_o_u64(0); }, [](const T& m) { return m.has_o_u64(); }, "20 00",
       "20 00"},
      {"o_s32", [](T* m) { m->set_o_s32(0); }, [](const T& m) { return m.has_o_s32(); }, "28 00",
       "28 00"},
      {"o_s64", [](T* m) { m->set_o_s64(0); }, [](const T& m) { return m.has_o_s64(); }, "30 00",
       "30 00"},
      {"o_fx32", [](T* m) { m->set_o_fx32(0); }, [](const T& m) { return m.has_o_fx32(); },
       "3d 00 00 00 00", "3d 00 00 00 00"},
      {"o_fx64", [](T* m) { m->set_o_fx64(0); }, [](const T& m) { return m.has_o_fx64(); },
       "41 00 00 00 00 00 00 00 00", "41 00 00 00 00 00 00 00 00"},
      {"o_sfx32", [](T* m) { m->set_o_sfx32(0); }, [](const T& m) { return m.has_o_sfx32(); },
       "4d 00 00 00 00", "4d 00 00 00 00"},
      {"o_sfx64", [](T* m) { m->set_o_sfx64(0); }, [](const T& m) { return m.has_o_sfx64(); },
       "51 00 00 00 00 00 00 00 00", "51 00 00 00 00 00 00 00 00"},
      {"o_float", [](T* m) { m->set_o_float(0); }, [](const T& m) { return m.has_o_float(); },
       "5d 00 00 00 00", "5d 00 00 00 00"},
      // With a has-bit, -0.0 is a value like any other.
      {"o_float", [](T* m) { m->set_o_float(-0.0f); }, [](const T& m) { return m.has_o_float(); },
       "5d 00 00 00 80", "5d 00 00 00 80"},
      {"o_double", [](T* m) { m->set_o_double(-0.0); },
       [](const T& m) { return m.has_o_double(); }, "61 00 00 00 00 00 00 00 80",
       "61 00 00 00 00 00 00 00 80"},
      {"o_bool", [](T* m) { m->set_o_bool(false); }, [](const T& m) { return m.has_o_bool(); },
       "68 00", "68 00"},
      {"o_string", [](T* m) { m->set_o_string(""); }, [](const T& m) { return m.has_o_string(); },
       "72 00", "72 00"},
      {"o_bytes", [](T* m) { m->set_o_bytes(""); }, [](const T& m) { return m.has_o_bytes(); },
       "7a 00", "7a 00"},
      {"o_enum", [](T* m) { m->set_o_enum(static_cast<Shade>(0)); },
       [](const T& m) { return m.has_o_enum(); }, "80 01 00", "80 01 00"},
      {"o_leaf", [](T* m) { m->mutable_o_leaf(); }, [](const T& m) { return m.has_o_leaf(); },
       "8a 01 00", "8a 01 00"},
      // Without `optional`: a float or double compares unequal to 0.0 to be
      // present, so -0.0 is absent and NaN present.
      {"f", [](T* m) { m->set_f(-0.0f); }, [](const T& m) { return m.has_f(); }, "95 01 00 00 00 80",
       ""},
      {"d", [](T* m) { m->set_d(-0.0); }, [](const T& m) { return m.has_d(); },
       "99 01 00 00 00 00 00 00 00 80", ""},
      {"f", [nan_f](T* m) { m->set_f(nan_f); }, [](const T& m) { return m.has_f(); },
       "95 01 00 00 c0 7f", "95 01 00 00 c0 7f"},
      {"i32", [](T* m) { m->set_i32(0); }, [](const T& m) { return m.has_i32(); }, "a0 01 00", ""},
      {"s", [](T* m) { m->set_s(""); }, [](const T& m) { return m.has_s(); }, "aa 01 00", ""},
  };
}

// Every field holds something other than its zero.
template <typename T>
void Fill(T* m) {
  using Shade = decltype(m->o_enum());
  m->set_o_i32(5);
  m->set_o_i64(-5);
  m->set_o_u32(5);
  m->set_o_u64(5);
  m->set_o_s32(-5);
  m->set_o_s64(5);
  m->set_o_fx32(5);
  m->set_o_fx64(5);
  m->set_o_sfx32(-5);
  m->set_o_sfx64(5);
  m->set_o_float(2.5f);
  m->set_o_double(-2.5);
  m->set_o_bool(true);
  m->set_o_string("string");
  m->set_o_bytes("bytes");
  m->set_o_enum(static_cast<Shade>(1));
  m->mutable_o_leaf()->set_a(7);
  m->set_f(-2.25f);
  m->set_d(-2.25);
  m->set_i32(9);
  m->set_s("text");
}

template <typename T>
class PresenceTvx3Test : public ::testing::Test {
 protected:
  std::unique_ptr<Message> NewDynamic() {
    return std::unique_ptr<Message>(
        factory_.GetPrototype(T::default_instance().GetDescriptor())->NewInstance());
  }

 private:
  DynamicMessageFactory factory_;
};

using GeneratedAndTableParsed =
    ::testing::Types<::presence3::Optionals, ::tarvex_table_parse_presence3::Optionals>;
TYPED_TEST_SUITE(PresenceTvx3Test, GeneratedAndTableParsed);

TYPED_TEST(PresenceTvx3Test, SetParsedAndReflectedPresenceAgree) {
  using T = TypeParam;
  for (const Row<T>& row : Rows<T>()) {
    SCOPED_TRACE(std::string(row.field) + " from " + row.input);
    const std::string input = FromHex(row.input);
    const bool present = !std::string(row.output).empty();

    T set;
    row.set(&set);
    EXPECT_EQ(row.has(set), present);
    EXPECT_EQ(ToHex(Bytes(set)), row.output);

    T parsed;
    ASSERT_TRUE(parsed.ParseFromString(input));
    EXPECT_EQ(row.has(parsed), present);
    EXPECT_EQ(ToHex(Bytes(parsed)), row.output);
    Arena arena;
    T* on_arena = Arena::CreateMaybeMessage<T>(&arena);
    io::ArrayInputStream bytewise(input.data(), static_cast<int>(input.size()), 1);
    ASSERT_TRUE(on_arena->ParseFromZeroCopyStream(&bytewise));
    EXPECT_EQ(ToHex(Bytes(*on_arena)), row.output);

    const Reflection* r = parsed.GetReflection();
    const FieldDescriptor* field = FieldNamed(parsed, row.field);
    EXPECT_EQ(r->HasField(parsed, field), present);
    std::vector<const FieldDescriptor*> listed;
    r->ListSetFields(parsed, &listed);
    EXPECT_EQ(listed.size(), present ? 1u : 0u);
    EXPECT_EQ(parsed.ToShortDebugText().empty(), !present) << parsed.ToShortDebugText();

    std::unique_ptr<Message> dynamic = this->NewDynamic();
    ASSERT_TRUE(dynamic->ParseFromString(input));
    EXPECT_EQ(dynamic->GetReflection()->HasField(*dynamic, FieldNamed(*dynamic, row.field)),
              present);
    EXPECT_EQ(ToHex(Bytes(*dynamic)), row.output);
    EXPECT_EQ(dynamic->ToShortDebugText(), parsed.ToShortDebugText());

    // Cleared either way, the field is gone and nothing is written.
    T copy(parsed);
    EXPECT_EQ(ToHex(Bytes(copy)), row.output);
    r->ClearField(&copy, field);
    EXPECT_FALSE(row.has(copy));
    EXPECT_EQ(Bytes(copy), "");
    parsed.Clear();
    EXPECT_FALSE(row.has(parsed));
    EXPECT_EQ(Bytes(parsed), "");
  }
}

// A source holding the row's value merged over a message whose every field
// is set: a present zero overwrites, an absent -0.0 leaves the value. The
// generated merge, the dynamic one and the reflective merges across the two
// give the same message; so do the copies.
TYPED_TEST(PresenceTvx3Test, MergeAndCopyAgreeWithDynamicMessages) {
  using T = TypeParam;
  T filled;
  Fill(&filled);
  const std::string filled_bytes = Bytes(filled);
  for (const Row<T>& row : Rows<T>()) {
    SCOPED_TRACE(std::string(row.field) + " from " + row.input);
    T source;
    ASSERT_TRUE(source.ParseFromString(FromHex(row.input)));
    std::unique_ptr<Message> dynamic_source = this->NewDynamic();
    ASSERT_TRUE(dynamic_source->ParseFromString(FromHex(row.input)));

    std::unique_ptr<Message> dynamic = this->NewDynamic();
    ASSERT_TRUE(dynamic->ParseFromString(filled_bytes));
    dynamic->MergeFromMessage(*dynamic_source);
    const std::string expected = Bytes(*dynamic);
    // An empty sub-message merges into the one there and changes nothing;
    // every other value present in the source overwrites.
    if (std::string(row.field) != "o_leaf") {
      EXPECT_EQ(expected == filled_bytes, std::string(row.output).empty());
    }

    T generated(filled);
    generated.MergeFromSame(source);
    EXPECT_EQ(Bytes(generated), expected);
    T crossed(filled);
    crossed.MergeFromMessage(*dynamic_source);
    EXPECT_EQ(Bytes(crossed), expected);
    std::unique_ptr<Message> dynamic_crossed = this->NewDynamic();
    ASSERT_TRUE(dynamic_crossed->ParseFromString(filled_bytes));
    dynamic_crossed->MergeFromMessage(source);
    EXPECT_EQ(Bytes(*dynamic_crossed), expected);

    T copied(filled);
    copied.CopyFrom(source);
    EXPECT_EQ(ToHex(Bytes(copied)), row.output);
    T copied_across(filled);
    copied_across.CopyFrom(*dynamic_source);
    EXPECT_EQ(ToHex(Bytes(copied_across)), row.output);
  }

  // The two faults as first seen: a zero merged over 5 is kept, and -0.0
  // merged over -2.25 leaves -2.25.
  T zero;
  zero.set_o_i32(0);
  zero.set_f(-0.0f);
  T merged(filled);
  merged.MergeFromSame(zero);
  EXPECT_TRUE(merged.has_o_i32());
  EXPECT_EQ(merged.o_i32(), 0);
  EXPECT_EQ(merged.f(), -2.25f);
}

TYPED_TEST(PresenceTvx3Test, ClearAccessorsDropPresence) {
  using T = TypeParam;
  T message;
  Fill(&message);
  for (const Row<T>& row : Rows<T>()) {
    if (std::string(row.output).empty()) continue;
    const FieldDescriptor* field = FieldNamed(message, row.field);
    EXPECT_TRUE(message.GetReflection()->HasField(message, field)) << row.field;
  }
  message.clear_o_i32();
  message.clear_o_string();
  message.clear_o_leaf();
  EXPECT_FALSE(message.has_o_i32());
  EXPECT_FALSE(message.has_o_string());
  EXPECT_FALSE(message.has_o_leaf());
  EXPECT_EQ(message.o_leaf().a(), 0);
  // A cleared sub-message stays allocated for the next set, like a tvx2 one.
  message.mutable_o_leaf()->set_s("again");
  EXPECT_EQ(message.o_leaf().s(), "again");
  EXPECT_FALSE(message.o_leaf().has_a());
}

TEST(PresenceTvx3TableTest, TheTableParsedTypesUseTheirTables) {
  EXPECT_EQ(::tarvex_table_parse_presence3::Optionals_parse_table_.parse_fields, nullptr);
  EXPECT_EQ(::tarvex_table_parse_presence3::Leaf_parse_table_.parse_fields, nullptr);
}

// The option value { on: false } sets a field with presence: it stays in
// the generated pool's descriptor, and in the options written back.
TEST(PresenceTvx3OptionTest, FalseOptionalBoolOptionIsKept) {
  const MessageOptions& options =
      ::presence3::Optionals::default_instance().GetDescriptor()->options();
  ASSERT_TRUE(options.HasExtension(::presence3::switch_option));
  const ::presence3::Switch& value = options.GetExtension(::presence3::switch_option);
  EXPECT_TRUE(value.has_on());
  EXPECT_FALSE(value.on());
  std::string bytes;
  ASSERT_TRUE(options.SerializeToString(&bytes));
  EXPECT_EQ(ToHex(bytes), ToHex(Delimited(50210, FromHex("08 00"))));
}

}  // namespace
}  // namespace veltra::tarvex::testing
