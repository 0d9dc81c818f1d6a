// Repeated-field accessors over the containers of a dynamic message and over
// a map field, and the choice of accessor per field.
#include "veltra/tarvex/repeated_field_accessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/tarvex/descriptor_only_pool.h"
#include "tests/tarvex/dynamic_test_messages.tvx.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FatalText;

// Two empty messages of one type, so that a test can swap the same field between them through a
// single reflection.
class AccessorTest : public ::testing::Test {
 protected:
  AccessorTest()
      : type_(testing::DescriptorOnlyType("dyn.Node")),  // has a oneof: no class
        message_(factory_.GetPrototype(type_)->NewInstance()),
        other_(message_->NewInstance()),
        reflection_(message_->GetReflection()) {}

  const FieldDescriptor* F(const char* name) const { return type_->FindFieldByName(name); }
  // Gives the untyped container address that accessor methods take as their data argument. Enum
  // fields are requested as INT32, because their container is a RepeatedField<int32_t>.
  void* Storage(Message* message, const char* name) const {
    const FieldDescriptor* field = F(name);
    return reflection_->RepeatedFieldStorage(
        message, field, field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM
                            ? FieldDescriptor::CPPTYPE_INT32
                            : field->cpp_type(),
        nullptr);
  }

  // Members are initialized in this order, and each initializer uses earlier ones. Destruction
  // runs backwards, so both messages are gone before the factory whose prototype made them.
  DynamicMessageFactory factory_;
  const Descriptor* type_;
  std::unique_ptr<Message> message_;
  std::unique_ptr<Message> other_;
  const Reflection* reflection_;
};

// Accessors hold no per-field state, so fields with the same container type share one object: r_e
// gets the int32 accessor of r_i32. Asking for a field that is not repeated is fatal.
TEST_F(AccessorTest, OneSharedAccessorPerKind) {
  const internal::RepeatedFieldAccessor* ints = reflection_->RepeatedAccessorFor(F("r_i32"));
  EXPECT_EQ(reflection_->RepeatedAccessorFor(F("r_e")), ints);
  EXPECT_EQ(ints, internal::PrimitiveAccessor<int32_t>());
  EXPECT_EQ(reflection_->RepeatedAccessorFor(F("r_s")), internal::StringAccessor());
  EXPECT_EQ(reflection_->RepeatedAccessorFor(F("r_m")), internal::MessageAccessor());
  EXPECT_EQ(FatalText([&] { reflection_->RepeatedAccessorFor(F("i32")); }),
            "CHECK failed: field->is_repeated(): ");
}

TEST_F(AccessorTest, PrimitiveElementsAreReachedInPlace) {
  const internal::RepeatedFieldAccessor* accessor = reflection_->RepeatedAccessorFor(F("r_i32"));
  void* data = Storage(message_.get(), "r_i32");
  auto* container = static_cast<RepeatedField<int32_t>*>(data);
  // Values are passed by address, as the accessor interface has no element type.
  for (int32_t v = 0; v < 4; ++v) accessor->Add(data, &v);
  // Makes sure that the next Add really has to grow the block; otherwise the test would not reach
  // that path.
  ASSERT_EQ(container->Size(), container->Capacity());
  const int32_t five = 5;
  accessor->Add(data, &five);  // at capacity: grows, then appends
  EXPECT_EQ(accessor->Size(data), 5);
  // The address is that of the element inside the container, so no scratch space is needed and
  // null is passed for it.
  EXPECT_EQ(accessor->Get(data, 4, nullptr), container->Mutable(4));

  const int32_t seven = 7;
  accessor->Set(data, 1, &seven);
  EXPECT_EQ(accessor->GetByValue<int32_t>(data, 1), 7);
  // Drops the 5 that was added last, which leaves 0, 7, 2, 3 and a total of 12 for the loop below.
  accessor->RemoveLast(data);
  int total = 0;
  void* end = accessor->EndIterator(data);
  for (void* it = accessor->BeginIterator(data); !accessor->EqualsIterator(data, it, end);
       it = accessor->AdvanceIterator(data, it)) {
    total += *static_cast<const int32_t*>(accessor->GetIteratorValue(data, it, nullptr));
  }
  EXPECT_EQ(total, 0 + 7 + 2 + 3);

  // A bool is handed over as a raw byte. Any nonzero value, here 3, has to read back as true.
  const uint8_t odd_bool = 3;
  const internal::RepeatedFieldAccessor* bools = reflection_->RepeatedAccessorFor(F("r_b"));
  bools->Add(Storage(message_.get(), "r_b"), &odd_bool);
  EXPECT_TRUE(reflection_->GetRepeatedBool(*message_, F("r_b"), 0));
}

TEST_F(AccessorTest, StringsKeepRemovedElementsAndSwapThroughAnyAccessor) {
  const internal::RepeatedFieldAccessor* accessor = reflection_->RepeatedAccessorFor(F("r_s"));
  void* mine = Storage(message_.get(), "r_s");
  void* theirs = Storage(other_.get(), "r_s");
  for (const char* text : {"a", "b", "c"}) accessor->AddByValue<std::string>(mine, text);
  // The string object of "c" is emptied and kept for reuse: the size falls to 2, one cleared
  // element remains, and raw position 2 still holds a string.
  accessor->RemoveLast(mine);
  auto* container = static_cast<RepeatedPtrField<std::string>*>(mine);
  EXPECT_EQ(accessor->Size(mine), 2);
  EXPECT_EQ(container->ClearedCount(), 1);
  EXPECT_EQ(*static_cast<std::string*>(container->RawData()[2]), "");

  accessor->AddByValue<std::string>(theirs, "x");
  // With the same accessor on both sides the contents change places: message_ now has "x", and
  // other_ has "a" and "b".
  accessor->Swap(mine, accessor, theirs);
  EXPECT_EQ(reflection_->GetRepeatedString(*message_, F("r_s"), 0), "x");
  EXPECT_EQ(reflection_->FieldSize(*other_, F("r_s")), 2);

  // Another accessor object of the same kind copies both ways.
  internal::RepeatedPtrFieldStringAccessor stranger;
  // Swaps back, so message_ holds "a" and "b" again and other_ holds "x". Accessor identity is
  // compared by address, so a second object of the same class counts as a different one.
  accessor->Swap(mine, &stranger, theirs);
  EXPECT_EQ(reflection_->FieldSize(*message_, F("r_s")), 2);
  EXPECT_EQ(reflection_->GetRepeatedString(*message_, F("r_s"), 1), "b");
  ASSERT_EQ(reflection_->FieldSize(*other_, F("r_s")), 1);
  EXPECT_EQ(reflection_->GetRepeatedString(*other_, F("r_s"), 0), "x");
}

TEST_F(AccessorTest, MessagesClearInPlaceAndSwapOnlyWithTheSameAccessor) {
  const internal::RepeatedFieldAccessor* accessor = reflection_->RepeatedAccessorFor(F("r_m"));
  void* mine = Storage(message_.get(), "r_m");
  std::unique_ptr<Message> value(message_->NewInstance());
  reflection_->SetInt32(value.get(), F("i32"), 21);
  // The message is added twice while value keeps its ownership, so each Add has to store a copy.
  accessor->Add(mine, value.get());
  accessor->Add(mine, value.get());
  const Message* first = static_cast<const Message*>(accessor->Get(mine, 0, nullptr));
  EXPECT_EQ(reflection_->GetInt32(*first, F("i32")), 21);

  accessor->Clear(mine);
  EXPECT_EQ(accessor->Size(mine), 0);
  // Both message objects outlive Clear and wait as cleared elements for the next Add.
  EXPECT_EQ(static_cast<RepeatedPtrFieldBase*>(mine)->ClearedCount(), 2);

  // Unlike strings, messages have no copying fallback: a different accessor object is fatal even
  // if its class is the same.
  internal::RepeatedPtrFieldMessageAccessor stranger;
  EXPECT_EQ(FatalText([&] { accessor->Swap(mine, &stranger, Storage(other_.get(), "r_m")); }),
            "CHECK failed: this == other_mutator: ");
}

TEST(MapAccessorTest, IteratesEntriesAfterMapWrites) {
  DynamicMessageFactory factory;
  // The map uses a prototype from the factory, so the factory is declared first and destroyed
  // last.
  DynamicMapField map(factory.GetPrototype(dyn::IntStr::default_instance().GetDescriptor()));
  for (int key : {4, 8, 15}) {
    MapKey k;
    k.SetInt32Value(key);
    MapValueRef value;
    // Creates the entry if the key is new and points value at its storage; the string is then
    // written through that reference.
    map.InsertOrLookupMapValue(k, &value);
    value.SetStringValue("v" + std::to_string(key));
  }
  const internal::RepeatedFieldAccessor* accessor = internal::MapAccessor();
  EXPECT_EQ(accessor->Size(&map), 3);
  int key_sum = 0;
  void* end = accessor->EndIterator(&map);
  // The writes above went to the map side, so iteration must first bring the entry list up to
  // date. Field 0 of an entry is its key, and the keys add up to 4 + 8 + 15 = 27.
  for (void* it = accessor->BeginIterator(&map); !accessor->EqualsIterator(&map, it, end);
       it = accessor->AdvanceIterator(&map, it)) {
    const auto* entry = static_cast<const Message*>(accessor->GetIteratorValue(&map, it, nullptr));
    key_sum += entry->GetReflection()->GetInt32(*entry, entry->GetDescriptor()->field(0));
  }
  EXPECT_EQ(key_sum, 27);

  // A write through the accessor makes the entries the newer side.
  accessor->RemoveLast(&map);
  EXPECT_EQ(map.state(), MapFieldBase::STATE_ENTRIES_MODIFIED);
  // Asking for the map size brings the map side up to date from the entries. Which key was dropped
  // depends on entry order, so only the count is checked.
  EXPECT_EQ(map.MapSize(), 2);
}

}  // namespace
}  // namespace veltra::tarvex
