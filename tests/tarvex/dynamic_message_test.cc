// Dynamic messages: computed layouts, every field kind through reflection
// on the heap and on an arena, nested and repeated messages, oneofs,
// prototypes that refer to themselves, and the factory's ownership.
#include "veltra/tarvex/dynamic_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tarvex/descriptor_only_pool.h"
#include "tests/tarvex/dynamic_test_messages.tvx.h"
#include "tests/tarvex/dynamic_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

// The factory's prototype for the type a generated class stands for.
template <typename T>
const Message* DynamicPrototype(DynamicMessageFactory* factory) {
  // Only the descriptor comes from the generated class. The message returned is the factory's own,
  // and LayoutOf relies on that when it casts.
  return factory->GetPrototype(T::default_instance().GetDescriptor());
}

// dyn.Node has a oneof, so it has no generated class: its type comes from
// the pool of the descriptor-only schemas.
const Descriptor* NodeType() { return testing::DescriptorOnlyType("dyn.Node"); }

// The static_cast is unchecked, so pass only prototypes obtained from a DynamicMessageFactory; a
// generated message has no such layout to read. The tests keep the factory alive for as long as
// they use the reference.
const DynamicTypeLayout& LayoutOf(const Message* prototype) {
  return *static_cast<const DynamicMessage*>(prototype)->layout();
}

TEST(DynamicLayoutTest, HeaderOnlyAndSmallTypes) {
  DynamicMessageFactory factory;

  const DynamicTypeLayout& empty = LayoutOf(DynamicPrototype<dyn::Empty>(&factory));
  // With no fields the object is just the DynamicMessage header, and an offset of -1 marks a part
  // the type does not have.
  EXPECT_EQ(empty.object_size, static_cast<int32_t>(sizeof(DynamicMessage)));
  EXPECT_EQ(empty.has_bits_offset, -1);
  EXPECT_EQ(empty.extensions_offset, -1);

  // tvx3 without `optional`: no has-bits; a lone bool adds one byte, unpadded.
  const DynamicTypeLayout& flag = LayoutOf(DynamicPrototype<dyn3::Flag>(&factory));
  EXPECT_EQ(flag.has_bits_offset, -1);
  EXPECT_EQ(flag.object_size, static_cast<int32_t>(sizeof(DynamicMessage)) + 1);

  // One `optional` field: one has-bit word, and its synthetic oneof takes no
  // slot and no case word.
  const DynamicTypeLayout& opt = LayoutOf(DynamicPrototype<dyn3::Opt>(&factory));
  EXPECT_EQ(opt.has_bits_offset, static_cast<int32_t>(sizeof(DynamicMessage)));
  // has_bit_indices is indexed by field position, not field number: the plain field has no
  // presence and gets -1, while the optional one takes bit 0.
  EXPECT_EQ(opt.has_bit_indices[0], -1);
  EXPECT_EQ(opt.has_bit_indices[1], 0);
  EXPECT_EQ(opt.oneof_case_offset, -1);
  // Sixteen bytes follow the header: 8 for the has-bit area, of which the single 32-bit word fills
  // half, then 4 for each of the two int32 fields.
  EXPECT_EQ(opt.object_size, static_cast<int32_t>(sizeof(DynamicMessage)) + 8 + 4 + 4);
}

TEST(DynamicLayoutTest, HasBitsOneofsAndExtensions) {
  DynamicMessageFactory factory;

  const DynamicTypeLayout& wide = LayoutOf(DynamicPrototype<dyn::Wide>(&factory));
  // ASSERT rather than EXPECT, because the loop below indexes this array and must not run on null.
  ASSERT_NE(wide.has_bit_indices, nullptr);
  // 33 fields with presence are one more than a 32-bit word holds, so index 32 falls in a second
  // word. That makes the has-bits 8 bytes long, as the offset check below expects.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(wide.has_bit_indices[i], i);
  EXPECT_EQ(wide.has_bit_indices[33], -1);  // the repeated field
  // Two has-bit words, then the first field.
  EXPECT_EQ(wide.offsets[0], static_cast<uint32_t>(wide.has_bits_offset + 8));

  const Descriptor* node_type = NodeType();
  const DynamicTypeLayout& node = LayoutOf(factory.GetPrototype(node_type));
  EXPECT_NE(node.extensions_offset, -1);
  EXPECT_NE(node.oneof_case_offset, -1);
  for (const char* member : {"o_int", "o_str", "o_msg"}) {
    // Members of the oneof have no offset of their own; all three hold the same value here. The
    // slot they share is recorded after the per-field entries, at offsets[field_count()] for the
    // first oneof.
    EXPECT_EQ(node.offsets[node_type->FindFieldByName(member)->index()], 0x40000000u) << member;
  }
  const uint32_t slot = node.offsets[node_type->field_count()];
  EXPECT_EQ(slot % 8, 0u);
  // The shared slot is 8 bytes wide, aligned to 8, and comes last, so the object ends exactly
  // where the slot does, with no tail padding.
  EXPECT_EQ(static_cast<int32_t>(slot + 8), node.object_size);
}

TEST(DynamicFactoryTest, PrototypesAreSharedPerFactoryAndLinked) {
  const Descriptor* node_type = NodeType();
  DynamicMessageFactory factory;
  DynamicMessageFactory other;
  const Message* prototype = factory.GetPrototype(node_type);
  EXPECT_EQ(factory.GetPrototype(node_type), prototype);
  EXPECT_NE(other.GetPrototype(node_type), prototype);
  EXPECT_EQ(prototype->GetDescriptor(), node_type);

  // A type that contains itself: the prototype's field is the prototype, and
  // an unset field of an instance reads it too.
  const Reflection* reflection = prototype->GetReflection();
  const FieldDescriptor* child = node_type->FindFieldByName("child");
  // The default for child has to be the prototype itself: a separate default Node would need one
  // for its own child, and so on without end.
  EXPECT_EQ(&reflection->GetMessage(*prototype, child), prototype);
  std::unique_ptr<Message> message(prototype->NewInstance());
  EXPECT_EQ(&reflection->GetMessage(*message, child), prototype);
  // Reading the unset child above returned the default without creating a child or marking the
  // field as set.
  EXPECT_FALSE(reflection->HasField(*message, child));
}

// Sets one value of every singular kind, reads it back, and clears it.
void ExerciseSingularFields(Message* message) {
  // All access goes through reflection with fields looked up by name, so the message's type must
  // have these field names. Every field set here except s is still set on return, which the copy
  // test uses.
  const Reflection* r = message->GetReflection();
  const Descriptor* type = message->GetDescriptor();
  auto field = [type](const char* name) { return type->FindFieldByName(name); };

  r->SetInt32(message, field("i32"), -7);
  // This is -2^40, or -1099511627776. Its low 32 bits are all zero, so a store or load cut to 32
  // bits would read back as 0.
  r->SetInt64(message, field("i64"), int64_t{-1} << 40);
  r->SetUInt32(message, field("u32"), 0xFFFFFFFFu);
  r->SetUInt64(message, field("u64"), ~uint64_t{0});
  // 1.5 and -2.25 are exact in binary, so the reads below can compare for equality without a
  // tolerance.
  r->SetFloat(message, field("f"), 1.5f);
  r->SetDouble(message, field("d"), -2.25);
  r->SetBool(message, field("b"), true);
  r->SetString(message, field("s"), "a string longer than the small-string buffer");
  // The explicit length keeps the leading NUL; building the string from the pointer alone would
  // stop there and give an empty value.
  r->SetString(message, field("by"), std::string("\0\xff", 2));
  r->SetEnumValue(message, field("e"), 2);
  // MutableMessage runs twice in this statement and must yield the same child both times. The
  // parent's i32 descriptor also fits the child because both are of the same type.
  r->MutableMessage(message, field("child"))->GetReflection()->SetInt32(
      r->MutableMessage(message, field("child")), field("i32"), 99);

  EXPECT_EQ(r->GetInt32(*message, field("i32")), -7);
  EXPECT_EQ(r->GetInt64(*message, field("i64")), int64_t{-1} << 40);
  EXPECT_EQ(r->GetUInt32(*message, field("u32")), 0xFFFFFFFFu);
  EXPECT_EQ(r->GetUInt64(*message, field("u64")), ~uint64_t{0});
  EXPECT_EQ(r->GetFloat(*message, field("f")), 1.5f);
  EXPECT_EQ(r->GetDouble(*message, field("d")), -2.25);
  EXPECT_TRUE(r->GetBool(*message, field("b")));
  EXPECT_EQ(r->GetString(*message, field("s")), "a string longer than the small-string buffer");
  EXPECT_EQ(r->GetString(*message, field("by")), std::string("\0\xff", 2));
  EXPECT_EQ(r->GetEnumValue(*message, field("e")), 2);
  const Message& child = r->GetMessage(*message, field("child"));
  EXPECT_EQ(child.GetReflection()->GetInt32(child, field("i32")), 99);
  for (const char* name : {"i32", "i64", "u32", "u64", "f", "d", "b", "s", "by", "e", "child"}) {
    EXPECT_TRUE(r->HasField(*message, field(name))) << name;
  }

  r->ClearField(message, field("s"));
  EXPECT_FALSE(r->HasField(*message, field("s")));
  EXPECT_EQ(r->GetString(*message, field("s")), "");
}

// Expects a message whose repeated fields are still empty, since the sizes checked are exact; a
// second run on the same message would count 10 and 4. It leaves o_str active and two r_m
// elements, which the copy test reads.
void ExerciseRepeatedFieldsAndOneof(Message* message) {
  const Reflection* r = message->GetReflection();
  const Descriptor* type = message->GetDescriptor();
  auto field = [type](const char* name) { return type->FindFieldByName(name); };

  for (int i = 0; i < 5; ++i) r->AddInt32(message, field("r_i32"), i * 10);
  r->AddString(message, field("r_s"), "x");
  r->AddString(message, field("r_s"), std::string(40, 'y'));
  r->AddEnumValue(message, field("r_e"), 1);
  r->AddBool(message, field("r_b"), true);
  Message* element = r->AddMessage(message, field("r_m"));
  element->GetReflection()->AddString(element, field("r_s"), "nested");
  // The second element stays empty and is added after the first was filled, so the read of index 0
  // below also shows that growth keeps earlier elements intact.
  r->AddMessage(message, field("r_m"));

  EXPECT_EQ(r->FieldSize(*message, field("r_i32")), 5);
  EXPECT_EQ(r->GetRepeatedInt32(*message, field("r_i32"), 4), 40);
  EXPECT_EQ(r->GetRepeatedString(*message, field("r_s"), 1), std::string(40, 'y'));
  EXPECT_EQ(r->GetRepeatedEnumValue(*message, field("r_e"), 0), 1);
  EXPECT_TRUE(r->GetRepeatedBool(*message, field("r_b"), 0));
  ASSERT_EQ(r->FieldSize(*message, field("r_m")), 2);
  const Message& first = r->GetRepeatedMessage(*message, field("r_m"), 0);
  EXPECT_EQ(first.GetReflection()->GetRepeatedString(first, field("r_s"), 0), "nested");

  // Each oneof member replaces the previous one, freeing what it held.
  r->SetString(message, field("o_str"), std::string(50, 'o'));
  // The active member goes from string to message, then to int, then back to string, so both kinds
  // that own storage get replaced by another kind.
  r->MutableMessage(message, field("o_msg"));
  EXPECT_FALSE(r->HasField(*message, field("o_str")));
  EXPECT_TRUE(r->HasField(*message, field("o_msg")));
  r->SetInt32(message, field("o_int"), 3);
  r->SetString(message, field("o_str"), std::string(50, 'p'));
  EXPECT_EQ(r->GetString(*message, field("o_str")), std::string(50, 'p'));
  // o_int held 3 before o_str took over the slot. Reading an inactive member must give its
  // default, neither the old 3 nor the bits of the string now stored there.
  EXPECT_EQ(r->GetInt32(*message, field("o_int")), 0);
}

TEST(DynamicMessageTest, EveryFieldKindOnTheHeapAndOnAnArena) {
  // Locals are destroyed in reverse order, so declaring the factory first lets it outlive the
  // messages built from its prototype.
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(NodeType());
  {
    std::unique_ptr<Message> message(prototype->NewInstance());
    ExerciseSingularFields(message.get());
    ExerciseRepeatedFieldsAndOneof(message.get());
  }
  {
    Arena arena;
    // The arena owns this message, so it is held by a raw pointer and must not be deleted; it goes
    // away with the arena at the end of the block.
    Message* message = prototype->NewInstanceOnArena(&arena);
    EXPECT_EQ(message->GetArena(), &arena);
    ExerciseSingularFields(message);
    ExerciseRepeatedFieldsAndOneof(message);
  }
  // The prototype itself is untouched.
  EXPECT_EQ(prototype->GetReflection()->FieldSize(
                *prototype, prototype->GetDescriptor()->FindFieldByName("r_i32")),
            0);
}

TEST(DynamicMessageTest, ExtensionsLiveInTheMessagesExtensionSet) {
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(NodeType());
  std::unique_ptr<Message> message(prototype->NewInstance());
  internal::ExtensionSet* extensions =
      static_cast<DynamicMessage*>(message.get())->MutableExtensionSet();
  ASSERT_NE(extensions, nullptr);
  // The value is written straight into the set and read back through reflection. Getting 4, not
  // the 0 passed to GetInt32, shows that both reach the same set.
  extensions->SetInt32(150, FieldDescriptor::TYPE_INT32, 4, nullptr);
  EXPECT_EQ(message->GetReflection()->ExtensionSetOf(*message).GetInt32(
                150, FieldDescriptor::TYPE_INT32, 0),
            4);
}

TEST(DynamicMessageTest, CopyAndClearThroughTheMessageDefaults) {
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(NodeType());
  std::unique_ptr<Message> source(prototype->NewInstance());
  ExerciseSingularFields(source.get());
  ExerciseRepeatedFieldsAndOneof(source.get());

  Arena arena;
  Message* copy = prototype->NewInstanceOnArena(&arena);
  // The source is on the heap and the copy on an arena, so strings and nested messages need
  // storage of their own in the copy; each side is destroyed separately.
  copy->CopyFrom(*source);
  const Reflection* r = copy->GetReflection();
  const Descriptor* type = copy->GetDescriptor();
  EXPECT_EQ(r->GetInt64(*copy, type->FindFieldByName("i64")), int64_t{-1} << 40);
  EXPECT_EQ(r->FieldSize(*copy, type->FindFieldByName("r_m")), 2);
  EXPECT_EQ(r->GetString(*copy, type->FindFieldByName("o_str")), std::string(50, 'p'));

  source->Clear();
  std::vector<const FieldDescriptor*> set;
  // An empty list covers singular fields, repeated fields and the oneof together, as the two
  // helpers had filled all three.
  r->ListSetFields(*source, &set);
  EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace veltra::tarvex
