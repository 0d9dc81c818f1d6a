// A message-set number that is a generated extension (ItemA.ext_a, 1001)
// and, in an overlay pool over the generated one, an extension of another
// type (Other): a record of the other type never stands for the generated
// one, on the heap and on an arena, cleared or not.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "tests/tarvex/extension_test_util.h"
#include "tests/tarvex/message_set_record_type_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::tvxmsrec::ItemA;
using ::tvxmsrec::ItemSet;
using test::Bytes;
using test::Hex;
using test::Item;
using test::Payload;
using test::TypeId;

// The overlay: `message Other { required int32 r = 5; }` and
// `extend ItemSet { optional Other other_1001 = 1001; }`, which the pool
// builds with a warning (1001 is ItemA.ext_a's number too).
struct Overlay {
  DescriptorPool pool{DescriptorPool::GeneratedPool()};
  DynamicMessageFactory factory{&pool};
  const FieldDescriptor* other_1001 = nullptr;

  Overlay() {
    FileDescriptorTvx file;
    file.set_name("other_1001.tvx");
    file.set_package("ov");
    file.add_dependency(ItemSet::default_instance().GetDescriptor()->file()->name());
    DescriptorTvx* other = file.add_message_type();
    other->set_name("Other");
    FieldDescriptorTvx* r = other->add_field();
    r->set_name("r");
    r->set_number(5);
    r->set_label(FieldDescriptorTvx::LABEL_REQUIRED);
    r->set_type(FieldDescriptorTvx::TYPE_INT32);
    FieldDescriptorTvx* extension = file.add_extension();
    extension->set_name("other_1001");
    extension->set_number(1001);
    extension->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    extension->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
    extension->set_type_name(".ov.Other");
    extension->set_extendee(".tvxmsrec.ItemSet");
    const FileDescriptor* built = pool.BuildFile(file);
    if (built != nullptr) other_1001 = built->extension(0);
  }
};

Overlay& TheOverlay() {
  static Overlay* overlay = new Overlay();
  return *overlay;
}

// Gives `m` a record of Other under 1001 with its required field set.
void MakeOtherRecord(ItemSet* m) {
  Overlay& overlay = TheOverlay();
  ASSERT_NE(overlay.other_1001, nullptr);
  Message* other = m->GetReflection()->MutableMessage(m, overlay.other_1001, &overlay.factory);
  ASSERT_NE(typeid(*other), typeid(ItemA));
  other->GetReflection()->SetInt32(other, other->GetDescriptor()->FindFieldByNumber(5), 9);
}

struct Shape {
  const char* name;
  bool on_arena;
  bool clear;
};
constexpr Shape kShapes[] = {
    {"heap", false, false},
    {"heap, cleared", false, true},
    {"arena", true, false},
    {"arena, cleared", true, true},
};

// Runs `check` on a message of each shape that holds a record of Other.
template <typename Check>
void ForEachShape(Check check) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    Arena arena;
    ItemSet heap;
    ItemSet* m = shape.on_arena ? Arena::CreateMaybeMessage<ItemSet>(&arena) : &heap;
    MakeOtherRecord(m);
    if (shape.clear) m->Clear();
    check(m);
  }
}

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// The generated accessors: the const one gives the default instance, the
// mutable one a new ItemA in the record, which serializes as a new message's.
TEST(MessageSetRecordTypeTest, GeneratedAccessorsNeverHandOutARecordOfAnotherType) {
  ForEachShape([](ItemSet* m) {
    const ItemA& read = m->GetExtension(ItemA::ext_a);
    EXPECT_EQ(typeid(read), typeid(ItemA));
    EXPECT_EQ(&read, &ItemA::default_instance());
    ItemA* item = m->MutableExtension(ItemA::ext_a);
    ASSERT_EQ(typeid(*item), typeid(ItemA));
    item->set_a(3);
    EXPECT_EQ(m->GetExtension(ItemA::ext_a).a(), 3);
    ItemSet fresh;
    fresh.MutableExtension(ItemA::ext_a)->set_a(3);
    EXPECT_EQ(Hex(Serialize(*m)), Hex(Serialize(fresh)));
    EXPECT_TRUE(m->IsInitialized());
  });
}

// An item of 1001 read into a message holding a record of Other is an ItemA,
// as in a new message: parsed, merged without a Clear, in one-byte chunks,
// and merged from a message that holds an ItemA.
TEST(MessageSetRecordTypeTest, ItemParseAndMergeReadTheRegisteredType) {
  const std::string bytes =
      Item(TypeId(1001) + Payload(Bytes("08 07 12 01") + "x"));
  ItemSet fresh;
  ASSERT_TRUE(fresh.ParseFromString(bytes));
  ASSERT_EQ(fresh.GetExtension(ItemA::ext_a).a(), 7);
  const std::string expected = Hex(Serialize(fresh));
  const auto expect_item_a = [&](ItemSet* m) {
    const ItemA& item = m->GetExtension(ItemA::ext_a);
    ASSERT_EQ(typeid(item), typeid(ItemA));
    EXPECT_EQ(item.a(), 7);
    EXPECT_EQ(item.name(), "x");
    EXPECT_EQ(Hex(Serialize(*m)), expected);
    EXPECT_TRUE(m->IsInitialized());
  };
  ForEachShape([&](ItemSet* m) {
    EXPECT_TRUE(m->ParseFromString(bytes));
    expect_item_a(m);
  });
  ForEachShape([&](ItemSet* m) {
    EXPECT_TRUE(m->MergeFromString(bytes));
    expect_item_a(m);
  });
  ForEachShape([&](ItemSet* m) {
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
    EXPECT_TRUE(m->ParseFromZeroCopyStream(&stream));
    expect_item_a(m);
  });
  ForEachShape([&](ItemSet* m) {
    m->MergeFromMessage(fresh);
    expect_item_a(m);
  });
  // Each read again into the same message: the record now is an ItemA.
  ForEachShape([&](ItemSet* m) {
    for (int round = 0; round < 3; ++round) {
      EXPECT_TRUE(m->ParseFromString(bytes));
      expect_item_a(m);
    }
  });
}

}  // namespace
}  // namespace veltra::tarvex
