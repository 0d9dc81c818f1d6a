// Repeated fields through Reflection: typed element access, reuse of
// cleared elements, message elements across arenas, closed enums, raw
// containers and repeated extensions.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/tarvex/reflection_test_messages.tvx.h"
#include "tests/tarvex/reflection_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Checks that reflective calls on repeated fields work on the very storage that the generated
// accessors expose, by writing through Reflection and comparing values and element addresses.
// Steps within a test build on each other: capacity, cleared elements and unknown fields left by
// one call are what the next expectation relies on. Messages on the heap and on two arenas show
// when an element is taken over as it is and when it is copied. FatalText turns a failed check
// into its message and returns a marker if nothing was thrown, so an operation that wrongly
// succeeds shows up as a text mismatch.
std::string FatalText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "<no fatal record>";
}

template <typename T>
const FieldDescriptor* FieldOf(const char* name) {
  return T::default_instance().GetDescriptor()->FindFieldByName(name);
}

// Elements of "r_m" are refl::TestMessage themselves, so r and F() serve for the outer message and
// its elements alike.
class ReflectionRepeatedTest : public ::testing::Test {
 protected:
  const Reflection* r = refl::TestMessage::default_instance().GetReflection();
  const FieldDescriptor* F(const char* name) { return FieldOf<refl::TestMessage>(name); }
  const FieldDescriptor* Extension(const char* name) {
    return refl::TestMessage::default_instance().GetDescriptor()->file()->FindExtensionByName(name);
  }
};

TEST_F(ReflectionRepeatedTest, ScalarsAddSetSwapAndRemoveLast) {
  refl::TestMessage m;
  // Each type gets its own series, so a mix-up between fields would show: at index 4 they read 4,
  // -4, 14, 24, 2.0 and 1.0, and the bool is false because 4 is even. The steps 0.5 and 0.25 are
  // exact in binary, which permits exact comparison.
  for (int i = 0; i < 5; ++i) {
    r->AddInt32(&m, F("r_i32"), i);
    r->AddInt64(&m, F("r_i64"), -i);
    r->AddUInt32(&m, F("r_u32"), 10u + i);
    r->AddUInt64(&m, F("r_u64"), 20u + i);
    r->AddFloat(&m, F("r_f"), 0.5f * i);
    r->AddDouble(&m, F("r_d"), 0.25 * i);
    r->AddBool(&m, F("r_b"), i % 2 == 1);
  }
  EXPECT_EQ(m.r_i32().Capacity(), 8);  // 4, then doubled
  EXPECT_EQ(r->GetRepeatedInt32(m, F("r_i32"), 4), 4);
  EXPECT_EQ(r->GetRepeatedInt64(m, F("r_i64"), 4), -4);
  EXPECT_EQ(r->GetRepeatedUInt32(m, F("r_u32"), 4), 14u);
  EXPECT_EQ(r->GetRepeatedUInt64(m, F("r_u64"), 4), 24u);
  EXPECT_EQ(r->GetRepeatedFloat(m, F("r_f"), 4), 2.0f);
  EXPECT_EQ(r->GetRepeatedDouble(m, F("r_d"), 4), 1.0);
  EXPECT_FALSE(r->GetRepeatedBool(m, F("r_b"), 4));

  // r_i32 goes from 0,1,2,3,4 to 0,100,2,3,4, and swapping the first two gives 100,0,2,3,4.
  // Swapping index 2 with itself changes nothing.
  r->SetRepeatedInt32(&m, F("r_i32"), 1, 100);
  r->SetRepeatedDouble(&m, F("r_d"), 1, 9.5);
  r->SwapRepeatedElements(&m, F("r_i32"), 0, 1);
  r->SwapRepeatedElements(&m, F("r_i32"), 2, 2);
  EXPECT_EQ(r->GetRepeatedInt32(m, F("r_i32"), 0), 100);
  EXPECT_EQ(r->GetRepeatedInt32(m, F("r_i32"), 1), 0);
  EXPECT_EQ(r->GetRepeatedInt32(m, F("r_i32"), 2), 2);
  EXPECT_EQ(r->GetRepeatedDouble(m, F("r_d"), 1), 9.5);

  // RemoveLast takes each field from five elements to four, then ClearField empties it.
  for (const char* name : {"r_i32", "r_i64", "r_u32", "r_u64", "r_f", "r_d", "r_b"}) {
    SCOPED_TRACE(name);
    r->RemoveLast(&m, F(name));
    EXPECT_EQ(r->FieldSize(m, F(name)), 4);
    r->ClearField(&m, F(name));
    EXPECT_EQ(r->FieldSize(m, F(name)), 0);
  }
  EXPECT_EQ(m.r_i32().Capacity(), 8);  // storage kept
  std::vector<const FieldDescriptor*> set;
  r->ListSetFields(m, &set);
  EXPECT_TRUE(set.empty());
}

TEST_F(ReflectionRepeatedTest, StringsReuseClearedElements) {
  refl::TestMessage m;
  r->AddString(&m, F("r_s"), "a");
  r->AddString(&m, F("r_s"), std::string(50, 'b'));
  // Keeps the address of the string object; the checks below follow this object through the swap,
  // the clear and the reuse.
  const std::string* second = &m.r_s().Get(1);
  r->SetRepeatedString(&m, F("r_s"), 0, "z");
  std::string scratch;
  EXPECT_EQ(r->GetRepeatedString(m, F("r_s"), 0), "z");
  EXPECT_EQ(&r->GetRepeatedStringReference(m, F("r_s"), 1, &scratch), second);
  // The swap exchanges the string objects and does not copy characters, so the address from index
  // 1 turns up at index 0.
  r->SwapRepeatedElements(&m, F("r_s"), 0, 1);
  EXPECT_EQ(&m.r_s().Get(0), second);
  r->ClearField(&m, F("r_s"));
  // The field is empty now, but both string objects remain allocated for later adds.
  EXPECT_EQ(m.r_s().allocated_count(), 2);
  r->AddString(&m, F("r_s"), "again");
  EXPECT_EQ(&m.r_s().Get(0), second);  // reused, not allocated
  EXPECT_EQ(m.r_s().Get(0), "again");
  r->RemoveLast(&m, F("r_s"));
  EXPECT_EQ(r->FieldSize(m, F("r_s")), 0);
  // Reading through the old pointer is still valid, because RemoveLast empties the string object
  // but does not delete it.
  EXPECT_TRUE(second->empty());
}

TEST_F(ReflectionRepeatedTest, MessageElementsAreReusedAndMadeFromThePrototype) {
  refl::TestMessage m;
  Message* first = r->AddMessage(&m, F("r_m"));  // from the factory's prototype
  r->SetInt32(first, F("i32"), 1);
  Message* second = r->AddMessage(&m, F("r_m"));  // like the first element
  EXPECT_EQ(second->GetReflection(), r);
  r->SetInt32(second, F("i32"), 2);
  r->RemoveLast(&m, F("r_m"));
  EXPECT_EQ(r->AddMessage(&m, F("r_m")), second);  // the same object, cleared
  EXPECT_EQ(r->GetInt32(*second, F("i32")), 0);
  EXPECT_EQ(r->MutableRepeatedMessage(&m, F("r_m"), 0), first);
  EXPECT_EQ(&r->GetRepeatedMessage(m, F("r_m"), 1), second);

  // The unique_ptr takes over deletion, so the released element must no longer be reachable from
  // the field, whose size drops to 1.
  std::unique_ptr<Message> released(r->ReleaseLast(&m, F("r_m")));
  EXPECT_EQ(released.get(), second);  // heap field: the element itself
  EXPECT_EQ(r->FieldSize(m, F("r_m")), 1);
  // On a heap message the unsafe variant behaves the same way and hands out the stored element.
  std::unique_ptr<Message> unsafe(r->UnsafeArenaReleaseLast(&m, F("r_m")));
  EXPECT_EQ(unsafe.get(), first);
}

TEST_F(ReflectionRepeatedTest, AllocatedElementsKeepEachArenaOwningItsOwn) {
  Arena arena;
  Arena other;
  auto* on_arena = refl::TestMessage::default_instance().NewInstanceOnArena(&arena);
  // A heap element joins the arena: the arena's reset deletes it (ASan
  // reports a leak otherwise).
  auto* heap_element = new refl::TestMessage();
  // The long string needs a heap block of its own, so it is not enough for the arena to drop the
  // element: its destructor has to run.
  r->SetString(heap_element, F("s"), std::string(40, 'h'));
  r->AddAllocatedMessage(on_arena, F("r_m"), heap_element);
  EXPECT_EQ(&r->GetRepeatedMessage(*on_arena, F("r_m"), 0), heap_element);

  // An element of another arena is copied; the copy lives on ours.
  Message* foreign = refl::TestMessage::default_instance().NewInstanceOnArena(&other);
  r->SetInt32(foreign, F("i32"), 8);
  r->AddAllocatedMessage(on_arena, F("r_m"), foreign);
  const Message& copy = r->GetRepeatedMessage(*on_arena, F("r_m"), 1);
  EXPECT_NE(&copy, foreign);
  EXPECT_EQ(copy.GetArena(), &arena);
  EXPECT_EQ(r->GetInt32(copy, F("i32")), 8);

  // ReleaseLast from an arena field gives the caller a heap copy.
  std::unique_ptr<Message> released(r->ReleaseLast(on_arena, F("r_m")));
  EXPECT_EQ(released->GetArena(), nullptr);
  EXPECT_EQ(r->GetInt32(*released, F("i32")), 8);
  EXPECT_EQ(r->FieldSize(*on_arena, F("r_m")), 1);

  // An arena element added to a heap message is stored as a heap copy.
  refl::TestMessage heap;
  // The foreign element can be used a second time because the earlier call only copied it and its
  // own arena has not been reset.
  r->AddAllocatedMessage(&heap, F("r_m"), foreign);
  EXPECT_NE(&r->GetRepeatedMessage(heap, F("r_m"), 0), foreign);
  EXPECT_EQ(r->GetRepeatedMessage(heap, F("r_m"), 0).GetArena(), nullptr);
  arena.Reset();
}

TEST_F(ReflectionRepeatedTest, EnumsOfClosedAndOpenFiles) {
  refl::TestMessage two;
  r->AddEnumValue(&two, F("r_e"), 1);
  // The 7 does not enter the field, so after three adds the size is 2 and BLUE sits at index 1.
  r->AddEnumValue(&two, F("r_e"), 7);  // undeclared: kept as unknown
  r->AddEnum(&two, F("r_e"), refl::Color_Descriptor()->value(2));
  EXPECT_EQ(r->FieldSize(two, F("r_e")), 2);
  EXPECT_EQ(r->GetRepeatedEnum(two, F("r_e"), 1)->name(), "BLUE");
  // A rejected set leaves the old element alone: index 0 still reads 1, while the 9 joins the 7
  // among the unknown fields in the order of the calls.
  r->SetRepeatedEnumValue(&two, F("r_e"), 0, 9);  // undeclared again
  EXPECT_EQ(r->GetRepeatedEnumValue(two, F("r_e"), 0), 1);
  const UnknownFieldSet& unknown = r->UnknownFieldsOrEmpty(two);
  ASSERT_EQ(unknown.field_count(), 2);
  EXPECT_EQ(unknown.field(0).number, 20u);
  EXPECT_EQ(unknown.field(0).value.varint, 7u);
  EXPECT_EQ(unknown.field(1).value.varint, 9u);

  const Reflection* r3 = refl3::TestMessage::default_instance().GetReflection();
  refl3::TestMessage three;
  r3->AddEnumValue(&three, FieldOf<refl3::TestMessage>("r_e"), 7);
  // The open enum keeps the 7 in the field itself, and GetRepeatedEnum still returns a descriptor
  // with that number.
  EXPECT_EQ(r3->GetRepeatedEnum(three, FieldOf<refl3::TestMessage>("r_e"), 0)->number(), 7);
}

TEST_F(ReflectionRepeatedTest, RawContainers) {
  refl::TestMessage m;
  r->AddEnumValue(&m, F("r_e"), 2);
  // The write form accepts an enum field under CPPTYPE_INT32. With -1 and nullptr the caller
  // states no ctype and no message type to compare.
  void* raw = r->MutableRawRepeatedField(&m, F("r_e"), FieldDescriptor::CPPTYPE_INT32, -1, nullptr);
  EXPECT_EQ(raw, m.mutable_r_e());
  EXPECT_EQ(&r->GetRepeatedContainer<int32_t>(m, F("r_i32")), &m.r_i32());
  EXPECT_EQ(r->MutableRepeatedContainer<double>(&m, F("r_d")), m.mutable_r_d());
  EXPECT_EQ(r->GetRawRepeatedField(m, F("r_m"), FieldDescriptor::CPPTYPE_MESSAGE, -1,
                                   refl::TestMessage::default_instance().GetDescriptor()),
            &m.r_m());
  // RepeatedFieldStorage lets an enum field pass as int32 too; the fatal case at the end shows
  // that a string field does not.
  EXPECT_EQ(r->RepeatedFieldStorage(&m, F("r_e"), FieldDescriptor::CPPTYPE_INT32, nullptr),
            m.mutable_r_e());

  const std::string enum_text = FatalText([&] {
    // The read form is stricter than the write form above: the same enum field requested as
    // CPPTYPE_INT32 is fatal here.
    r->GetRawRepeatedField(m, F("r_e"), FieldDescriptor::CPPTYPE_INT32, -1, nullptr);
  });
  EXPECT_NE(enum_text.find("Reflection::GetRawRepeatedField\n"), std::string::npos) << enum_text;
  EXPECT_NE(enum_text.find("Expected  : CPPTYPE_INT32\n    Field type: CPPTYPE_ENUM"),
            std::string::npos);
  EXPECT_EQ(FatalText([&] {
              // Being some message type does not suffice: the descriptor passed must be the one of
              // the field's element type, and the refl3 type is a different one.
              r->GetRawRepeatedField(m, F("r_m"), FieldDescriptor::CPPTYPE_MESSAGE, -1,
                                     refl3::TestMessage::default_instance().GetDescriptor());
            }),
            "CHECK failed: (field->message_type()) == (desc): wrong submessage type");
  EXPECT_EQ(FatalText([&] {
              r->GetRawRepeatedField(m, F("r_s"), FieldDescriptor::CPPTYPE_STRING, 1, nullptr);
            }),
            "CHECK failed: (field->options().ctype()) == (ctype): subtype mismatch");
  // rfind with position 0 returns 0 only if the text starts with the given string, so whatever
  // follows it is left open.
  EXPECT_EQ(FatalText([&] {
              r->RepeatedFieldStorage(&m, F("r_s"), FieldDescriptor::CPPTYPE_INT32, nullptr);
            }).rfind("CHECK failed: field->cpp_type() == cpp_type || (field->cpp_type() == "
                     "FieldDescriptor::CPPTYPE_ENUM && cpp_type == "
                     "FieldDescriptor::CPPTYPE_INT32): The type parameter T in "
                     "RepeatedFieldRef<T> API doesn't match the actual field type",
                     0),
            0u);
}

TEST_F(ReflectionRepeatedTest, RepeatedExtensions) {
  refl::TestMessage m;
  const FieldDescriptor* ext = Extension("ext_r_i32");
  EXPECT_EQ(r->FieldSize(m, ext), 0);
  r->AddInt32(&m, ext, 4);
  r->AddInt32(&m, ext, 5);
  // The elements go from 4,5 to 5,4, and setting index 1 then gives 5,6.
  r->SwapRepeatedElements(&m, ext, 0, 1);
  EXPECT_EQ(r->GetRepeatedInt32(m, ext, 0), 5);
  r->SetRepeatedInt32(&m, ext, 1, 6);
  EXPECT_EQ(r->GetRepeatedInt32(m, ext, 1), 6);
  std::vector<const FieldDescriptor*> set;
  r->ListSetFields(m, &set);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], ext);
  r->RemoveLast(&m, ext);
  r->RemoveLast(&m, ext);
  // The vector still holds ext from the first call, so the empty result also shows that
  // ListSetFields discards earlier content.
  r->ListSetFields(m, &set);
  EXPECT_TRUE(set.empty());  // an empty repeated extension is not listed
}

TEST_F(ReflectionRepeatedTest, ReadingAnAbsentRepeatedExtensionCreatesNothing) {
  // A const message may be read by several threads at once, so the read
  // form answers with a shared empty container and leaves the message as
  // it was: the default instance included.
  const FieldDescriptor* ext = Extension("ext_r_i32");
  refl::TestMessage m;
  const refl::TestMessage& shared = refl::TestMessage::default_instance();
  const RepeatedField<int32_t>& read = r->GetRepeatedContainer<int32_t>(m, ext);
  EXPECT_EQ(read.Size(), 0);
  // The same address for two different messages proves that the container is shared and belongs to
  // neither.
  EXPECT_EQ(&r->GetRepeatedContainer<int32_t>(shared, ext), &read);
  // Equal size with a fresh message shows that the read allocated nothing in m.
  EXPECT_EQ(r->SpaceUsedBytes(m), r->SpaceUsedBytes(refl::TestMessage()));
  // Asking for write access is what gives m a container of its own. Reads of m then return that
  // one, and the shared container stays empty after the Add.
  RepeatedField<int32_t>* own = r->MutableRepeatedContainer<int32_t>(&m, ext);
  EXPECT_NE(own, &read);
  own->Add(3);
  EXPECT_EQ(&r->GetRepeatedContainer<int32_t>(m, ext), own);
  EXPECT_EQ(read.Size(), 0);
}

}  // namespace
}  // namespace veltra::tarvex
