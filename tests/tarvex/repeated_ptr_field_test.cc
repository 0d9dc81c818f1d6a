/*
 * Exercises RepeatedPtrField through its public calls, mostly with strings and then with messages.
 * Much of it rests on one rule: removing an element by Clear or RemoveLast keeps the object in the
 * array as a cleared element, and a later add hands the same object out again, emptied. The tests
 * compare pointers to tell reuse, adoption and copying apart, and compare serialized bytes to show
 * that no old value survives. Heap and arena fields are set side by side where ownership differs,
 * since a caller may delete only what the field gives up as a heap object.
 */
#include "veltra/tarvex/repeated_ptr_field.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tarvex/reflection_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/implicit_weak_message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

std::vector<std::string> Values(const RepeatedPtrField<std::string>& field) {
  return std::vector<std::string>(field.begin(), field.end());
}
// Appends without clearing first, and goes through Add, so cleared elements in the field are used
// up before new strings are made.
void Fill(RepeatedPtrField<std::string>* field,
          std::initializer_list<const char*> values) {
  for (const char* v : values) field->Add()->assign(v);
}

TEST(RepeatedPtrFieldTest, GrowthAndClampInSixtyFourBits) {
  RepeatedPtrField<std::string> field;
  field.Add();
  EXPECT_EQ(field.Capacity(), 4);
  // Four more adds make five elements, one past the capacity of 4, so the array doubles to 8.
  for (int i = 0; i < 4; ++i) field.Add();
  EXPECT_EQ(field.Capacity(), 8);

  RepeatedPtrField<std::string> reserved;
  Fill(&reserved, {"a", "b", "c"});
  reserved.EnsureCapacity(10);  // a total, not extra slots
  EXPECT_EQ(reserved.Capacity(), 10);

  // The arguments are the present capacity and the total needed. From 0 the minimum of 4 applies;
  // from 4 doubling gives only 8, so the request for 10 wins; twice 0x3fffffff is 0x7ffffffe,
  // which still fits in an int32.
  EXPECT_EQ(internal::RepeatedPtrCapacityFor(0, 1), 4);
  EXPECT_EQ(internal::RepeatedPtrCapacityFor(4, 10), 10);
  EXPECT_EQ(internal::RepeatedPtrCapacityFor(0x3fffffff, 0x40000000),
            0x7ffffffe);
  // Doubling past INT32_MAX clamps rather than wrapping negative.
  EXPECT_EQ(internal::RepeatedPtrCapacityFor(0x40000000, 0x40000001), INT32_MAX);
  EXPECT_EQ(internal::RepeatedPtrCapacityFor(INT32_MAX - 1, INT32_MAX), INT32_MAX);
}

TEST(RepeatedPtrFieldTest, ClearedElementsAreReusedEmpty) {
  RepeatedPtrField<std::string> field;
  Fill(&field, {"a", "b", "c"});
  // The addresses are taken before Clear, because they are the only way to show later that Add
  // returns the same objects, in their old order.
  std::vector<std::string*> objects(field.pointer_begin(), field.pointer_end());
  field.Clear();
  EXPECT_EQ(field.Size(), 0);
  EXPECT_EQ(field.ClearedCount(), 3);
  for (int i = 0; i < 3; ++i) {
    std::string* reused = field.Add();
    EXPECT_EQ(reused, objects[i]);
    EXPECT_TRUE(reused->empty());
  }

  RepeatedPtrField<std::string> last;
  Fill(&last, {"a", "b"});
  // The pointer stays valid across RemoveLast, which keeps the string as a cleared element instead
  // of deleting it.
  std::string* b = last.Mutable(1);
  last.RemoveLast();
  EXPECT_EQ(Values(last), (std::vector<std::string>{"a"}));
  EXPECT_EQ(last.ClearedCount(), 1);
  EXPECT_EQ(last.Add(), b);
  EXPECT_TRUE(b->empty());

  std::string text(40, 't');
  // Two elements are live here, so the moved string lands at index 2. The source must end up
  // empty, which a plain copy would not give.
  last.AddMoved(std::move(text));
  EXPECT_EQ(last.Get(2), std::string(40, 't'));
  EXPECT_TRUE(text.empty());
}

TEST(RepeatedPtrFieldTest, MergeReusesClearedElementsAndCopies) {
  RepeatedPtrField<std::string> source;
  Fill(&source, {"x", "y", "z"});
  RepeatedPtrField<std::string> target;
  Fill(&target, {"old1", "old2"});
  target.Clear();
  // The first merge puts "x" and "y" into the two cleared strings and needs a new one for "z"; the
  // second finds no cleared element left and only appends.
  target.MergeFrom(source);
  target.MergeFrom(source);
  EXPECT_EQ(Values(target),
            (std::vector<std::string>{"x", "y", "z", "x", "y", "z"}));
  EXPECT_EQ(target.ClearedCount(), 0);
  target.MergeFrom(target);  // the source array moves while growing
  EXPECT_EQ(target.Size(), 12);
  EXPECT_EQ(target.Get(11), "z");
}

TEST(RepeatedPtrFieldTest, AddAllocatedOwnership) {
  // A full array whose free slots are cleared elements drops one of them
  // instead of growing.
  RepeatedPtrField<std::string> heap;
  Fill(&heap, {"a", "b", "c", "d"});
  heap.Clear();
  // Leaves one live and three cleared elements in four slots. Adding "given" drops one cleared
  // string, so two live and two cleared remain and the capacity stays 4.
  heap.Add()->assign("kept");
  heap.UnsafeArenaAddAllocated(new std::string("given"));
  EXPECT_EQ(heap.Capacity(), 4);
  EXPECT_EQ(Values(heap), (std::vector<std::string>{"kept", "given"}));
  EXPECT_EQ(heap.ClearedCount(), 2);

  // The field stores this very pointer and takes ownership, so the test must not delete it.
  auto* direct = new std::string("direct");
  heap.AddAllocated(direct);
  EXPECT_EQ(heap.Mutable(2), direct);

  Arena arena;
  RepeatedPtrField<std::string> on_arena(&arena);
  auto* adopted = new std::string(50, 'h');
  on_arena.AddAllocated(adopted);  // the arena deletes it later
  // Even on an arena the heap string is adopted as it is, not copied, so the address is unchanged.
  EXPECT_EQ(on_arena.Mutable(0), adopted);
}

TEST(RepeatedPtrFieldTest, ReleaseAndExtractGiveTheCallerHeapStrings) {
  RepeatedPtrField<std::string> heap;
  Fill(&heap, {"a", "b", "c", "d"});
  heap.RemoveLast();  // "d" becomes a cleared element
  std::string* c = heap.Mutable(2);
  // Releasing index 2 leaves a hole before the cleared "d" in slot 3. The cleared element has to
  // close that hole, or the field would lose track of it.
  std::unique_ptr<std::string> released(heap.ReleaseLast());
  EXPECT_EQ(released.get(), c);
  EXPECT_EQ(heap.ClearedCount(), 1);  // moved into the freed slot

  Arena arena;
  RepeatedPtrField<std::string> on_arena(&arena);
  Fill(&on_arena, {"a", "b", "c", "d"});
  std::string* arena_d = on_arena.Mutable(3);
  // The unique_ptr will delete what it gets, and an arena string must not be deleted that way, so
  // an arena field gives out a heap copy with a different address.
  std::unique_ptr<std::string> copy(on_arena.ReleaseLast());
  EXPECT_NE(copy.get(), arena_d);
  EXPECT_EQ(*copy, "d");

  for (RepeatedPtrField<std::string>* field : {&heap, &on_arena}) {
    // Brings both fields, left in different states above, to the same four live strings.
    field->Clear();
    Fill(field, {"a", "b", "c", "d"});
    std::string* b = field->Mutable(1);
    std::string* out[2];
    // Takes a start index and a count: from index 1, two elements, "b" and "c". The gap closes,
    // and the caller owns both results, hence the deletes below.
    field->ExtractRange(1, 2, out);
    EXPECT_EQ(Values(*field), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(*out[0], "b");
    EXPECT_EQ(*out[1], "c");
    // The original object comes out only when the field has no arena; otherwise the caller gets a
    // copy.
    EXPECT_EQ(out[0] == b, field->OwningArena() == nullptr);
    delete out[0];
    delete out[1];
    field->DeleteRange(0, 1);  // on the arena only the pointer goes
    EXPECT_EQ(Values(*field), (std::vector<std::string>{"d"}));
  }
}

TEST(RepeatedPtrFieldTest, SwapAcrossArenasKeepsEachArena) {
  Arena arena;
  RepeatedPtrField<std::string> on_arena(&arena);
  Fill(&on_arena, {"arena1", "arena2"});
  RepeatedPtrField<std::string> on_heap;
  Fill(&on_heap, {"heap1", "heap2", "heap3"});
  // The two fields have different owners for their strings, so the contents change sides while
  // each field keeps its own arena or lack of one.
  on_heap.Swap(&on_arena);
  EXPECT_EQ(Values(on_heap), (std::vector<std::string>{"arena1", "arena2"}));
  EXPECT_EQ(Values(on_arena),
            (std::vector<std::string>{"heap1", "heap2", "heap3"}));
  EXPECT_EQ(on_heap.OwningArena(), nullptr);
  EXPECT_EQ(on_arena.OwningArena(), &arena);
  // The sanitizer build checks that no arena string is freed by a field and
  // no heap string is left behind.
}

TEST(RepeatedPtrFieldTest, SpaceUsedCountsBlockAndElements) {
  RepeatedPtrField<std::string> field;
  EXPECT_EQ(field.SpaceUsedByElements(), 0u);
  field.EnsureCapacity(4);
  // With 8-byte pointers four slots take 32 bytes; the other 8 belong to the block itself. No
  // element exists yet, so nothing else counts.
  EXPECT_EQ(field.SpaceUsedByElements(), 40u);
  // Long enough to lie outside the string object, so its buffer counts on top of sizeof. The
  // expected value asks for capacity() because the library may reserve more than 100.
  field.Add()->assign(100, 'x');
  EXPECT_EQ(field.SpaceUsedByElements(),
            40u + sizeof(std::string) + field.Get(0).capacity());
}

TEST(RepeatedPtrFieldTest, AddFromPrototypeWithoutOneMakesWeakMessages) {
  for (bool use_arena : {false, true}) {
    // Declared before the field so that it is destroyed after it.
    Arena arena;
    RepeatedPtrField<MessageLite> field(use_arena ? &arena : nullptr);
    MessageLite* first = field.AddFromPrototype(nullptr);
    auto* weak = dynamic_cast<internal::ImplicitWeakMessage*>(first);
    ASSERT_NE(weak, nullptr);
    EXPECT_TRUE(weak->data().empty());
    EXPECT_EQ(weak->GetArena(), use_arena ? &arena : nullptr);
    // A prototype makes more of its own kind; cleared elements come first.
    field.AddFromPrototype(first);
    // Two elements become cleared. The next call takes the first even though its prototype is
    // null, leaving one live and one cleared.
    field.Clear();
    EXPECT_EQ(field.AddFromPrototype(nullptr), first);
    EXPECT_EQ(field.Size(), 1);
    EXPECT_EQ(field.ClearedCount(), 1);
  }
}

std::string Bytes(const MessageLite& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  return bytes;
}

// A message with something in every kind of field, nested two deep, so that
// an element that is reused without being emptied shows it.
refl::TestMessage Rich(int seed) {
  refl::TestMessage message;
  message.set_i32(seed);
  // The seed picks the letter, 0 giving 'a' and 2 giving 'c', so seeds must stay small.
  message.set_s(std::string(40, static_cast<char>('a' + seed)));
  message.mutable_sub()->set_i64(seed);
  message.add_r_s("element");
  message.add_r_i32(seed);
  refl::TestMessage* child = message.add_r_m();
  child->set_opt(seed);
  child->add_r_m()->set_s("grandchild");
  return message;
}

// Sets a single field that Rich leaves unset at the top level, so anything left over from a rich
// element shows in the bytes.
refl::TestMessage Sparse(int seed) {
  refl::TestMessage message;
  message.set_opt(seed);
  return message;
}

// Clear leaves the old values in the cleared elements; every way of handing
// one out again must empty it first.
TEST(RepeatedPtrFieldTest, ReusedMessageElementsCarryNothingOver) {
  const MessageLite& prototype = refl::TestMessage::default_instance();
  struct Case {
    const char* name;
    // Fills a container with rich elements, clears it, and hands one out.
    std::function<const MessageLite*()> reuse;
  };
  // These containers live outside the lambdas because each case returns a pointer into one of
  // them, which is read after the lambda has ended.
  RepeatedPtrField<refl::TestMessage> typed;
  RepeatedPtrField<MessageLite> erased;
  internal::ExtensionSet extensions;
  refl::TestMessage holder;
  const Reflection* reflection = holder.GetReflection();
  const FieldDescriptor* r_m = holder.GetDescriptor()->FindFieldByName("r_m");
  std::unique_ptr<refl::TestMessage> released;
  const Case cases[] = {
      {"Add", [&] {
         for (int i = 0; i < 3; ++i) typed.Add()->CopyFrom(Rich(i));
         typed.Clear();
         return typed.Add();
       }},
      {"ReleaseCleared", [&] {
         // The Add case left one live element in this container, so four are live before the
         // Clear; one is then released and three stay cleared.
         for (int i = 0; i < 3; ++i) typed.Add()->CopyFrom(Rich(i));
         typed.Clear();
         // ReleaseCleared passes ownership to the caller, so the message is held here until the
         // loop below has checked it.
         released.reset(typed.ReleaseCleared());
         return released.get();
       }},
      {"AddFromPrototype", [&] {
         for (int i = 0; i < 3; ++i) {
           // The downcast holds because the elements are made from a TestMessage prototype.
           static_cast<refl::TestMessage*>(erased.AddFromPrototype(&prototype))
               ->CopyFrom(Rich(i));
         }
         erased.Clear();
         return erased.AddFromPrototype(&prototype);
       }},
      {"ExtensionSet::AddMessage", [&] {
         for (int i = 0; i < 3; ++i) {
           static_cast<refl::TestMessage*>(
               extensions.AddMessage(150, internal::WireFormatLite::TYPE_MESSAGE,
                                     prototype, nullptr))
               ->CopyFrom(Rich(i));
         }
         extensions.ClearExtension(150);
         return extensions.AddMessage(150, internal::WireFormatLite::TYPE_MESSAGE,
                                      prototype, nullptr);
       }},
      {"Reflection::AddMessage", [&] {
         for (int i = 0; i < 3; ++i) holder.add_r_m()->CopyFrom(Rich(i));
         // The elements were added through generated code, but are cleared and handed out through
         // reflection, which works on the same field.
         reflection->ClearField(&holder, r_m);
         return reflection->AddMessage(&holder, r_m);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageLite* reused = c.reuse();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->ByteSize(), 0u);
    EXPECT_EQ(Bytes(*reused), "");
  }

  // Merging into cleared elements gives exact copies, not unions.
  RepeatedPtrField<refl::TestMessage> sparse;
  for (int i = 0; i < 2; ++i) sparse.Add()->CopyFrom(Sparse(i));
  for (int i = 0; i < 3; ++i) typed.Add()->CopyFrom(Rich(i));
  // All elements are cleared now, so both sparse messages are merged into objects that held rich
  // values. A merge without emptying would keep i32, s and the nested messages beside opt.
  typed.Clear();
  typed.MergeFrom(sparse);
  ASSERT_EQ(typed.Size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Bytes(typed.Get(i)), Bytes(sparse.Get(i)));
  }
}

// Parsing a small payload into a message that held a larger one, through
// generated code and through a dynamic message's reflective parser.
TEST(RepeatedPtrFieldTest, ReparsedMessagesHoldOnlyTheNewPayload) {
  refl::TestMessage large;
  for (int i = 0; i < 4; ++i) large.add_r_m()->CopyFrom(Rich(i));
  refl::TestMessage small;
  small.add_r_m()->CopyFrom(Sparse(1));
  small.add_r_m()->add_r_m();  // an element with nothing set
  const std::string large_bytes = Bytes(large);
  const std::string small_bytes = Bytes(small);

  // Outlives the dynamic message made from its prototype, as locals are destroyed in reverse
  // order.
  DynamicMessageFactory factory;
  std::unique_ptr<Message> dynamic(
      factory.GetPrototype(refl::TestMessage::default_instance().GetDescriptor())->NewInstance());
  refl::TestMessage generated;
  for (Message* message : {static_cast<Message*>(&generated), dynamic.get()}) {
    SCOPED_TRACE(message == &generated ? "generated" : "dynamic");
    // The second round parses the large payload into a message that last held the small one, so
    // reuse is checked in both directions.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(message->ParseFromString(large_bytes));
      EXPECT_EQ(Bytes(*message), large_bytes);
      ASSERT_TRUE(message->ParseFromString(small_bytes));
      EXPECT_EQ(Bytes(*message), small_bytes);
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
