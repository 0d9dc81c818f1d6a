// Singular scalar, string and enum fields through Reflection: presence,
// clearing, oneofs, extensions, closed enums and the listing of set fields.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "tests/tarvex/descriptor_only_pool.h"
#include "tests/tarvex/reflection_test_messages.tvx.h"
#include "tests/tarvex/reflection_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Runs an operation that should fail fatally and returns the message carried by the FatalException
// it throws. If nothing is thrown, the caller gets the placeholder below, so a later search for
// the expected wording fails and prints the placeholder instead of an empty text.
std::string FatalText(const std::function<void()>& operation) {
  QuietLogScope quiet;
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "<no fatal record>";
}

// Reduces the result of ListSetFields to field numbers in the order it gave them. Callers compare
// the whole vector, so a missing field, an extra one or a wrong order all fail the same check.
std::vector<int> SetNumbers(const Reflection* reflection, const Message& message) {
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFields(message, &fields);
  std::vector<int> numbers;
  for (const FieldDescriptor* field : fields) numbers.push_back(field->number());
  return numbers;
}

// Looks the field up through the default instance of T, so the tests can name a field before they
// have a message. The descriptor belongs to T's own schema type: a field of refl::TestMessage does
// not fit refl3::TestMessage, even under the same name, which the usage test relies on.
template <typename T>
const FieldDescriptor* FieldOf(const char* name) {
  return T::default_instance().GetDescriptor()->FindFieldByName(name);
}

// Extensions are declared at file level, so the lookup goes from the message's descriptor to its
// file. FindFieldByName on the message is not the path for them.
const FieldDescriptor* Extension(const char* name) {
  return refl::TestMessage::default_instance().GetDescriptor()->file()->FindExtensionByName(name);
}

// Runs on the TestMessage of the tvx2 file and of the tvx3 file.
template <typename T>
class ReflectionSingularTest : public ::testing::Test {
 protected:
  // Picks the expected value where the two syntaxes differ, such as the default of o_int: 5 in
  // tvx2 and 0 in tvx3.
  static constexpr bool kTvx2 = std::is_same_v<T, refl::TestMessage>;
  const Reflection* r = T::default_instance().GetReflection();
  const FieldDescriptor* F(const char* name) { return FieldOf<T>(name); }
};
using BothSyntaxes = ::testing::Types<refl::TestMessage, refl3::TestMessage>;
// Each TYPED_TEST below is built once per listed type. The fixture is then a dependent base class,
// which is why the test bodies reach its members through this-> and set up local r and F.
TYPED_TEST_SUITE(ReflectionSingularTest, BothSyntaxes);

// Every value set here is non-zero. That matters for the tvx3 run, where a plain field counts as
// present only while it differs from zero, so a zero would fail the HasField checks in the loop.
TYPED_TEST(ReflectionSingularTest, ScalarsRoundTripAndClearBackToDefault) {
  const Reflection* r = this->r;
  auto F = [this](const char* name) { return this->F(name); };
  TypeParam m;
  r->SetInt32(&m, F("i32"), -3);
  // Bit 40 lies outside a 32-bit word, so storing or reading the field at the wrong width would
  // give 0.
  r->SetInt64(&m, F("i64"), int64_t{1} << 40);
  // Above 2147483647, the largest int32, so a detour through a signed 32-bit value would show up.
  r->SetUInt32(&m, F("u32"), 4000000000u);
  r->SetUInt64(&m, F("u64"), ~uint64_t{0});
  // 1.5 and -2.25 have exact binary forms, so plain equality is a fair check for both
  // floating-point types.
  r->SetFloat(&m, F("f"), 1.5f);
  r->SetDouble(&m, F("d"), -2.25);
  r->SetBool(&m, F("b"), true);
  EXPECT_EQ(r->GetInt32(m, F("i32")), -3);
  EXPECT_EQ(r->GetInt64(m, F("i64")), int64_t{1} << 40);
  EXPECT_EQ(r->GetUInt32(m, F("u32")), 4000000000u);
  EXPECT_EQ(r->GetUInt64(m, F("u64")), ~uint64_t{0});
  EXPECT_EQ(r->GetFloat(m, F("f")), 1.5f);
  EXPECT_EQ(r->GetDouble(m, F("d")), -2.25);
  EXPECT_TRUE(r->GetBool(m, F("b")));
  EXPECT_EQ(SetNumbers(r, m), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  for (const char* name : {"i32", "i64", "u32", "u64", "f", "d", "b"}) {
    // Names the field in the failure output, since all seven go through the same lines.
    SCOPED_TRACE(name);
    EXPECT_TRUE(r->HasField(m, F(name)));
    r->ClearField(&m, F(name));
    EXPECT_FALSE(r->HasField(m, F(name)));
  }
  EXPECT_EQ(r->GetInt32(m, F("i32")), 0);
  EXPECT_EQ(r->GetDouble(m, F("d")), 0.0);
  EXPECT_TRUE(SetNumbers(r, m).empty());
}

// Runs the same steps on a heap message and on an arena message, because the two differ in who
// releases the string. The closing address check shows that clearing goes back to the shared
// default in both cases.
TYPED_TEST(ReflectionSingularTest, StringsOnHeapAndArena) {
  const Reflection* r = this->r;
  auto F = [this](const char* name) { return this->F(name); };
  Arena arena;
  TypeParam heap;
  // The arena owns this message, so it is never deleted here. The arena is declared before both
  // messages and therefore outlives them.
  TypeParam* on_arena = heap.NewInstanceOnArena(&arena);
  for (Message* m : {static_cast<Message*>(&heap), static_cast<Message*>(on_arena)}) {
    // A hundred characters do not fit the inline buffer of common std::string implementations, so
    // the string holds a heap block of its own that replacing and clearing must deal with.
    r->SetString(m, F("s"), std::string(100, 'x'));
    EXPECT_EQ(r->GetString(*m, F("s")), std::string(100, 'x'));
    std::string scratch;
    // Compares addresses, not contents: the reference has to be the string inside the message. A
    // copy placed in scratch would hold equal text and still fail.
    EXPECT_EQ(&r->GetStringReference(*m, F("s"), &scratch), &static_cast<TypeParam*>(m)->s());
    r->SetString(m, F("s"), "second");
    EXPECT_EQ(r->GetString(*m, F("s")), "second");
    r->ClearField(m, F("s"));
    EXPECT_FALSE(r->HasField(*m, F("s")));
    EXPECT_EQ(r->GetString(*m, F("s")), "");
    // The field is back at the shared empty string, not an owned copy.
    EXPECT_EQ(&static_cast<TypeParam*>(m)->s(), internal::EmptyStringAddress());
  }
}

TYPED_TEST(ReflectionSingularTest, OneofMembersShareStorage) {
  // Types with a oneof have no generated class: the oneof lives on a dynamic
  // message of the OneofMessage of the same package and syntax, from the
  // descriptor-only pool.
  const Descriptor* type = testing::DescriptorOnlyType(
      TypeParam::default_instance().GetDescriptor()->file()->package() + ".OneofMessage");
  // The factory owns the prototype and is declared before the message made from it, so it is
  // destroyed after that message.
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(type);
  // NewInstance hands ownership to the caller, unlike GetPrototype above, whose result stays with
  // the factory.
  std::unique_ptr<Message> owned(prototype->NewInstance());
  Message& m = *owned;
  const Reflection* r = m.GetReflection();
  auto F = [type](const char* name) { return type->FindFieldByName(name); };
  const int o_int_default = this->kTvx2 ? 5 : 0;
  r->SetString(&m, F("o_str"), std::string(64, 'q'));  // a heap string to release
  EXPECT_EQ(r->GetInt32(m, F("o_int")), o_int_default);  // not the string's bytes
  EXPECT_FALSE(r->HasField(m, F("o_int")));
  r->ClearField(&m, F("o_int"));  // not the set member: nothing happens
  EXPECT_EQ(r->GetString(m, F("o_str")), std::string(64, 'q'));

  r->SetInt32(&m, F("o_int"), 9);  // releases the string (ASan checks the leak)
  EXPECT_TRUE(r->HasField(m, F("o_int")));
  // Reading a member that is not set yields its default. The storage now holds the integer 9,
  // which must not be taken for a string pointer.
  EXPECT_EQ(r->GetString(m, F("o_str")), "");
  EXPECT_EQ(r->ActiveOneofField(m, F("o_int")->containing_oneof()), F("o_int"));
  // Setting the member that is already active changes only its value; the oneof still names o_int,
  // and the listing below holds its number 30 once.
  r->SetInt32(&m, F("o_int"), 10);
  EXPECT_EQ(r->ActiveOneofField(m, F("o_int")->containing_oneof()), F("o_int"));
  EXPECT_EQ(SetNumbers(r, m), std::vector<int>{30});

  // Works from the oneof and not from a member, so it has to find the active one itself before
  // resetting it.
  r->ClearOneof(&m, F("o_int")->containing_oneof());
  EXPECT_FALSE(r->HasField(m, F("o_int")));
  EXPECT_EQ(r->ActiveOneofField(m, F("o_int")->containing_oneof()), nullptr);
  EXPECT_FALSE(r->OneofIsSet(m, F("o_int")->containing_oneof()));
  r->ClearOneof(&m, F("o_int")->containing_oneof());  // nothing set: nothing to do

  Arena arena;
  // Repeats the switch from string to integer on an arena message. The string belongs to the arena
  // there, so the change of member must not delete it as it would on the heap.
  Message* on_arena = m.NewInstanceOnArena(&arena);
  r->SetString(on_arena, F("o_str"), "on arena");
  r->SetString(on_arena, F("o_str"), "replaced in place");
  r->SetInt32(on_arena, F("o_int"), 1);
  EXPECT_EQ(r->GetInt32(*on_arena, F("o_int")), 1);
}

// The default instance stands for a message with nothing set. Listing must therefore treat it as
// empty whatever its storage holds, instead of testing the fields one by one.
TYPED_TEST(ReflectionSingularTest, DefaultInstanceListsNothing) {
  auto& prototype = const_cast<TypeParam&>(TypeParam::default_instance());
  prototype.set_i32(7);  // a value left in the default instance's storage
  EXPECT_TRUE(SetNumbers(this->r, prototype).empty());
  // The default instance is shared by the whole process, so a 7 left behind would leak into every
  // later test that reads the default.
  prototype.clear_i32();
}

// Without `optional`, a tvx3 field has no presence mark of its own: it is present when its value
// counts as non-zero or non-empty. The second half covers `opt`, whose synthetic oneof does record
// presence.
TEST(ReflectionPresenceTest, Tvx3FieldsArePresentWhenNotZero) {
  const Reflection* r = refl3::TestMessage::default_instance().GetReflection();
  refl3::TestMessage m;
  // -0.0 compares equal to 0.0, so the field counts as absent although its sign bit is set.
  m.set_d(-0.0);
  EXPECT_FALSE(r->HasField(m, FieldOf<refl3::TestMessage>("d")));
  // NaN compares unequal to everything, zero included, so it counts as present.
  m.set_d(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(r->HasField(m, FieldOf<refl3::TestMessage>("d")));
  r->SetString(&m, FieldOf<refl3::TestMessage>("s"), "");
  EXPECT_FALSE(r->HasField(m, FieldOf<refl3::TestMessage>("s")));
  r->SetInt32(&m, FieldOf<refl3::TestMessage>("i32"), 0);
  EXPECT_EQ(SetNumbers(r, m), std::vector<int>{6});  // only the NaN double
  // i32 is set after d but is listed first: the order follows the field numbers, not the order of
  // the calls.
  r->SetInt32(&m, FieldOf<refl3::TestMessage>("i32"), 7);
  EXPECT_EQ(SetNumbers(r, m), (std::vector<int>{1, 6}));

  // A synthetic oneof's member behaves as an ordinary field.
  const FieldDescriptor* opt = FieldOf<refl3::TestMessage>("opt");
  EXPECT_EQ(r->ActiveOneofField(m, opt->containing_oneof()), nullptr);
  r->SetInt32(&m, opt, 4);
  EXPECT_EQ(r->ActiveOneofField(m, opt->containing_oneof()), opt);
  // Clearing through the oneof resets the value as well as the presence: the 4 is gone and opt()
  // reads 0.
  r->ClearOneof(&m, opt->containing_oneof());
  EXPECT_EQ(m.opt(), 0);
  EXPECT_FALSE(r->OneofIsSet(m, opt->containing_oneof()));

  // Its zero is present, in the generated class as through reflection.
  m.set_opt(0);
  EXPECT_TRUE(m.has_opt());
  EXPECT_TRUE(r->HasField(m, opt));
  EXPECT_EQ(r->ActiveOneofField(m, opt->containing_oneof()), opt);
  // The value was already 0, so the presence mark is the only thing this call can change.
  m.clear_opt();
  EXPECT_FALSE(r->HasField(m, opt));
}

// A float without `optional` holding -0.0, read from the wire: absent to
// the generated class's writer, to its reflection and text, and to a merge
// or copy, generated or dynamic.
TEST(ReflectionPresenceTest, Tvx3NegativeZeroFloatIsAbsentOnEveryPath) {
  const FieldDescriptor* f = FieldOf<refl3::TestMessage>("f");
  refl3::TestMessage negative_zero;
  // The length is passed explicitly because the data contains zero bytes; built from the bare
  // literal, the string would end at the first of them.
  ASSERT_TRUE(negative_zero.ParseFromString(std::string("\x2d\x00\x00\x00\x80", 5)));
  // Checks the sign bit because -0.0 == 0.0 is true. It proves that parsing kept the negative
  // zero, without which the checks below would run on an ordinary zero.
  EXPECT_TRUE(std::signbit(negative_zero.f()));
  std::string bytes;
  ASSERT_TRUE(negative_zero.SerializeToString(&bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(negative_zero.has_f());
  EXPECT_FALSE(negative_zero.GetReflection()->HasField(negative_zero, f));
  EXPECT_EQ(negative_zero.ToShortDebugText(), "");

  refl3::TestMessage merged;
  merged.set_f(-2.25f);
  // An absent source field must leave the target alone. Were -0.0 taken as present, it would
  // overwrite -2.25 here.
  merged.MergeFromSame(negative_zero);
  EXPECT_EQ(merged.f(), -2.25f);

  DynamicMessageFactory factory;
  // The dynamic message is built from the same descriptor as the generated class, so the two can
  // be merged and copied into each other, and f serves as the field for both.
  std::unique_ptr<Message> dynamic(factory.GetPrototype(f->containing_type())->NewInstance());
  dynamic->GetReflection()->SetFloat(dynamic.get(), f, -2.25f);
  dynamic->MergeFromMessage(negative_zero);
  EXPECT_EQ(dynamic->GetReflection()->GetFloat(*dynamic, f), -2.25f);
  merged.Clear();
  merged.set_f(-2.25f);
  merged.MergeFromMessage(*dynamic);
  EXPECT_EQ(merged.f(), -2.25f);
  // Copying, unlike merging, drops what the target held: the -2.25 goes, and the absent source
  // field puts nothing in its place.
  dynamic->CopyFrom(negative_zero);
  EXPECT_FALSE(dynamic->GetReflection()->HasField(*dynamic, f));
  ASSERT_TRUE(dynamic->SerializeToString(&bytes));
  EXPECT_EQ(bytes, "");

  // Clearing leaves +0.0 on every kind, though the -0.0 it replaces reads
  // as absent: Clear and ClearField, generated and dynamic, float f and
  // double d. A copy from a message of the other kind clears its target
  // reflectively first, which must do the same.
  const FieldDescriptor* d = FieldOf<refl3::TestMessage>("d");
  // The five bytes used above followed by nine for d, 14 in all; the explicit length again keeps
  // the zero bytes.
  const std::string both_negative(
      "\x2d\x00\x00\x00\x80" "\x31\x00\x00\x00\x00\x00\x00\x00\x80", 14);
  enum class Clearing { kClear, kClearField, kCopyFromOtherKind };
  for (const Clearing clearing :
       {Clearing::kClear, Clearing::kClearField, Clearing::kCopyFromOtherKind}) {
    // A fresh pair for each way of clearing: index 0 is generated, index 1 is dynamic. No state
    // carries over from the previous way.
    std::unique_ptr<Message> kinds[] = {std::unique_ptr<Message>(negative_zero.NewInstance()),
                                         std::unique_ptr<Message>(dynamic->NewInstance())};
    for (int k = 0; k < 2; ++k) {
      Message* message = kinds[k].get();
      ASSERT_TRUE(message->ParseFromString(both_negative));
      switch (clearing) {
        case Clearing::kClear:
          message->Clear();
          break;
        case Clearing::kClearField:
          // HasField is false for both fields at this point, yet ClearField must still write the
          // storage. Returning early for an absent field would leave the sign bit behind.
          message->GetReflection()->ClearField(message, f);
          message->GetReflection()->ClearField(message, d);
          break;
        case Clearing::kCopyFromOtherKind: {
          // 1 - k selects the opposite kind: a generated target (k = 0) copies from an empty
          // dynamic message, and a dynamic target from an empty generated one.
          std::unique_ptr<Message> empty_other(kinds[1 - k]->NewInstance());
          message->CopyFrom(*empty_other);
          break;
        }
      }
      SCOPED_TRACE(std::string("clearing ") + std::to_string(static_cast<int>(clearing)) +
                   (k == 0 ? " of a generated message" : " of a dynamic message"));
      // An equality check against 0.0 would pass for -0.0 too, so only the sign bit can tell
      // whether the storage was really reset.
      EXPECT_FALSE(std::signbit(message->GetReflection()->GetFloat(*message, f)));
      EXPECT_FALSE(std::signbit(message->GetReflection()->GetDouble(*message, d)));
    }
  }
}

// In tvx2, presence is recorded apart from the value, so an empty string can be set on purpose and
// hides the declared default "abc". Clearing drops the mark and brings the default back.
TEST(ReflectionPresenceTest, Tvx2HasBitMakesEmptyStringPresentAndDefaultsComeBack) {
  const Reflection* r = refl::TestMessage::default_instance().GetReflection();
  refl::TestMessage m;
  const FieldDescriptor* ds = FieldOf<refl::TestMessage>("ds");
  EXPECT_EQ(r->GetString(m, ds), "abc");
  EXPECT_FALSE(r->HasField(m, ds));
  r->SetString(&m, ds, "");
  EXPECT_TRUE(r->HasField(m, ds));
  EXPECT_EQ(r->GetString(m, ds), "");
  r->ClearField(&m, ds);
  EXPECT_FALSE(r->HasField(m, ds));
  EXPECT_EQ(r->GetString(m, ds), "abc");
  // Equal addresses show that the cleared field refers to the same string as the default instance
  // and does not own a copy of "abc".
  EXPECT_EQ(&m.ds(), &refl::TestMessage::default_instance().ds());  // the declared default
}

// A tvx2 enum is closed: a number it does not declare is kept out of the field and stored among
// the unknown fields. A tvx3 enum is open, and the field keeps any number.
TEST(ReflectionEnumTest, ClosedEnumsDivertUndeclaredNumbersOpenEnumsKeepThem) {
  refl::TestMessage two;
  const Reflection* r2 = refl::TestMessage::default_instance().GetReflection();
  r2->SetEnumValue(&two, FieldOf<refl::TestMessage>("e"), 2);
  EXPECT_EQ(r2->GetEnum(two, FieldOf<refl::TestMessage>("e"))->name(), "BLUE");
  r2->SetEnumValue(&two, FieldOf<refl::TestMessage>("e"), -1);
  EXPECT_EQ(r2->GetEnumValue(two, FieldOf<refl::TestMessage>("e")), 2);  // unchanged
  const UnknownFieldSet& unknown = r2->UnknownFieldsOrEmpty(two);
  ASSERT_EQ(unknown.field_count(), 1);
  EXPECT_EQ(unknown.field(0).number, 10u);
  // The rejected -1 is widened with its sign to 64 bits before it is stored as a varint, which
  // gives 2^64 - 1, and not 4294967295 as a 32-bit widening would.
  EXPECT_EQ(unknown.field(0).value.varint, 18446744073709551615u);

  refl3::TestMessage three;
  const Reflection* r3 = refl3::TestMessage::default_instance().GetReflection();
  r3->SetEnumValue(&three, FieldOf<refl3::TestMessage>("e"), 42);
  EXPECT_EQ(r3->GetEnumValue(three, FieldOf<refl3::TestMessage>("e")), 42);
  // 42 has no declared value, yet GetEnum must return a usable descriptor carrying that number,
  // not null, so callers can go on to read number().
  const EnumValueDescriptor* created = r3->GetEnum(three, FieldOf<refl3::TestMessage>("e"));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->number(), 42);
  EXPECT_TRUE(r3->UnknownFieldsOrEmpty(three).empty());
  // An identical address, beyond mere emptiness, shows that reading the unknown fields gave the
  // shared empty set.
  EXPECT_EQ(&r3->UnknownFieldsOrEmpty(three), &UnknownFieldSet::EmptyInstance());

  // SetEnum takes a value of the field's own enum only.
  const EnumValueDescriptor* foreign = refl3::Color_Descriptor()->value(1);
  const std::string text = FatalText([&] { r2->SetEnum(&two, FieldOf<refl::TestMessage>("e"), foreign); });
  EXPECT_NE(text.find("Method      : veltra::tarvex::Reflection::SetEnum\n"), std::string::npos);
  EXPECT_NE(text.find("Enum value did not match field type:\n    Expected  : refl.Color\n"
                      "    Actual    : refl3.GREEN"),
            std::string::npos)
      << text;
  r2->SetEnum(&two, FieldOf<refl::TestMessage>("e"), refl::Color_Descriptor()->value(1));
  EXPECT_EQ(two.e(), refl::GREEN);
}

// The fields are set in the order 3, 100, 1 and listed as 1, 3, 100, so extensions are sorted in
// with ordinary fields by number. A cleared extension keeps its entry in the set, and every reader
// must treat that entry as absent.
TEST(ReflectionExtensionTest, SingularExtensionsListAmongFieldsAndKeepTheirEntry) {
  const Reflection* r = refl::TestMessage::default_instance().GetReflection();
  refl::TestMessage m;
  const FieldDescriptor* ext = Extension("ext_i32");
  r->SetUInt32(&m, FieldOf<refl::TestMessage>("u32"), 1);
  r->SetInt32(&m, ext, 77);
  r->SetInt32(&m, FieldOf<refl::TestMessage>("i32"), 1);
  EXPECT_EQ(SetNumbers(r, m), (std::vector<int>{1, 3, 100}));
  EXPECT_EQ(r->GetInt32(m, ext), 77);
  EXPECT_TRUE(r->HasField(m, ext));
  r->ClearField(&m, ext);
  EXPECT_FALSE(r->HasField(m, ext));
  EXPECT_EQ(r->GetInt32(m, ext), 0);
  EXPECT_NE(m.extension_set().FindOrNull(100), nullptr);  // the entry stays, marked cleared
  EXPECT_EQ(SetNumbers(r, m), (std::vector<int>{1, 3}));
}

// One misuse of Reflection and the report it must produce. `call` receives the tvx2 reflection and
// a fresh message.
struct UsageCase {
  const char* what;
  std::function<void(const Reflection*, refl::TestMessage*)> call;
  // The text expected right after "Reflection::" in the report. This is the reported name, not
  // always the one called: AddEnumValue reports AddEnum, SwapRepeatedElements reports Swap, and
  // some names appear in quotes.
  const char* method;
  // Searched for as a substring, so a case may give only the part of the report that sets it
  // apart.
  const char* problem;
};

// Each case makes one wrong call and checks the start of the report, the method and message type,
// the failed check, and that the message was left unchanged.
TEST(ReflectionUsageTest, ReportsNameMethodTypeFieldAndTheFirstFailedCheck) {
  const Reflection* r = refl::TestMessage::default_instance().GetReflection();
  auto f = [](const char* name) { return FieldOf<refl::TestMessage>(name); };
  // Breaks two rules at once when passed to GetInt32. Its case expects the type mismatch, which
  // fixes the order of the checks: message type first, then singular or repeated.
  const FieldDescriptor* foreign = FieldOf<refl3::TestMessage>("r_i32");  // wrong type and repeated
  const UsageCase cases[] = {
      {"field of another type", [&](auto* r, auto* m) { r->GetInt32(*m, foreign); }, "GetInt32",
       "Field does not match message type."},
      {"repeated for singular", [&](auto* r, auto* m) { r->GetInt32(*m, f("r_i32")); },
       "GetInt32", "Field is repeated; the method requires a singular field."},
      {"singular for repeated", [&](auto* r, auto* m) { r->AddInt32(m, f("i32"), 1); },
       "AddInt32", "Field is singular; the method requires a repeated field."},
      {"string for int32",
       [&](auto* r, auto* m) { r->GetInt32(*m, f("s")); }, "GetInt32",
       "Field is not the right type for this message:\n    Expected  : CPPTYPE_INT32\n"
       "    Field type: CPPTYPE_STRING"},
      {"enum for int32", [&](auto* r, auto* m) { r->GetInt32(*m, f("e")); }, "GetInt32",
       "Expected  : CPPTYPE_INT32\n    Field type: CPPTYPE_ENUM"},
      {"SetEnumValue of another type",
       [&](auto* r, auto* m) { r->SetEnumValue(m, FieldOf<refl3::TestMessage>("e"), 1); }, "SetEnumValue",
       "Field does not match message type."},
      {"AddEnumValue on a singular field", [&](auto* r, auto* m) { r->AddEnumValue(m, f("e"), 1); },
       "AddEnum", "Field is singular; the method requires a repeated field."},
      {"map operation on a non-map field", [&](auto* r, auto* m) { r->MapSize(*m, f("r_m")); },
       "\"MapSize\"", "Field is not a map field."},
      {"raw container of a singular field",
       [&](auto* r, auto* m) {
         // The C++ type asked for is the field's own, so the label is what the report must
         // complain about.
         r->MutableRawRepeatedField(m, f("i32"), FieldDescriptor::CPPTYPE_INT32, -1, nullptr);
       },
       "\"MutableRawRepeatedField\"", "Field is singular; the method requires a repeated field."},
      {"HasField of a repeated field", [&](auto* r, auto* m) { r->HasField(*m, f("r_s")); },
       "HasField", "Field is repeated; the method requires a singular field."},
      {"swap of singular elements",
       [&](auto* r, auto* m) { r->SwapRepeatedElements(m, f("i32"), 0, 0); }, "Swap",
       "Field is singular; the method requires a repeated field."},
      {"set-allocated of a scalar",
       [&](auto* r, auto* m) { r->SetAllocatedMessage(m, nullptr, f("i32")); },
       "SetAllocatedMessage", "Expected  : CPPTYPE_MESSAGE"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.what);
    refl::TestMessage m;
    // A known value to compare with afterwards. Several cases aim at i32 itself, so a write that
    // slipped past the check would replace the 3.
    m.set_i32(3);
    const std::string text = FatalText([&] { c.call(r, &m); });
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("Tarvex reflection usage error:\n  Method      : "
                         "veltra::tarvex::Reflection::",
                         0),
              0u)
        << text;
    // The line break after the method name makes the match exact; a longer name with the same
    // start would not pass. The message type is that of the reflection used, also when the field
    // comes from refl3.
    EXPECT_NE(text.find(std::string("Reflection::") + c.method + "\n  Message type: refl.TestMessage\n"
                        "  Field       : "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    EXPECT_EQ(m.i32(), 3);  // untouched
    // Guards the enum cases above all: a refused call must not park its number among the unknown
    // fields either.
    EXPECT_TRUE(r->UnknownFieldsOrEmpty(m).empty());
  }
}

}  // namespace
}  // namespace veltra::tarvex
