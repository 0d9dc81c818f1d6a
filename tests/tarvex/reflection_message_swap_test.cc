// Singular message fields, swapping and the reflective operations through
// Reflection, on the heap and on arenas.
#include <functional>
#include <memory>
#include <string>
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
#include "veltra/tarvex/reflective_ops.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Exercises Reflection on generated messages and, for oneofs, on dynamic ones, checking which
// object owns a sub-message or string after each call, largely by comparing addresses and
// GetArena(). The fixtures supply the Reflection pointer and a lookup of fields by name. Fill
// writes values derived from a seed and ExpectFilled reads the same values back, so swap and copy
// tests can tell whose content ended up where. Swap tests between heap and arena reset the arena
// and then read the heap message again, which would expose a pointer left into arena memory.
// Failed checks are compared as text: FatalText returns the message of the FatalException, or a
// marker when nothing was thrown.
std::string FatalText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "<no fatal record>";
}

// The type argument chooses the descriptor that is searched. Fields of refl3::TestMessage have to
// be fetched through it, because F() in the fixture below searches refl::TestMessage.
template <typename T>
const FieldDescriptor* FieldOf(const char* name) {
  return T::default_instance().GetDescriptor()->FindFieldByName(name);
}

// Extensions are searched for in the file descriptor, not among the fields of the message. The
// descriptor found goes into the same Reflection calls as an ordinary field.
const FieldDescriptor* Extension(const char* name) {
  return refl::TestMessage::default_instance().GetDescriptor()->file()->FindExtensionByName(name);
}

// The sub-messages in "sub" and "r_m" are refl::TestMessage again, so the same r and F() work on
// the outer message and on the messages inside it.
class ReflectionMessageTest : public ::testing::Test {
 protected:
  const Reflection* r = refl::TestMessage::default_instance().GetReflection();
  const FieldDescriptor* F(const char* name) { return FieldOf<refl::TestMessage>(name); }
  // The arena owns the result: a test must not delete it, nor use it after the arena is reset.
  refl::TestMessage* OnArena(Arena* arena) {
    return refl::TestMessage::default_instance().NewInstanceOnArena(arena);
  }
};

// Types with a oneof have no generated class: oneofs run on dynamic
// messages of refl.OneofMessage, from the descriptor-only pool.
class ReflectionOneofMessageTest : public ::testing::Test {
 protected:
  // The declaration order of these members matters, since members are initialized in that order:
  // the prototype needs both the type and the factory, and r needs the prototype.
  const Descriptor* type = testing::DescriptorOnlyType("refl.OneofMessage");
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(type);
  const Reflection* r = prototype->GetReflection();
  const FieldDescriptor* F(const char* name) { return type->FindFieldByName(name); }
  std::unique_ptr<Message> OnHeap() { return std::unique_ptr<Message>(prototype->NewInstance()); }
  // A null name asks whether no member of the oneof is set. "o_int" serves only to reach the oneof
  // descriptor; any other member would lead to the same one.
  bool Active(const Message& m, const char* name) {
    return r->ActiveOneofField(m, F("o_int")->containing_oneof()) == (name ? F(name) : nullptr);
  }
};

TEST_F(ReflectionMessageTest, GetAndMutable) {
  refl::TestMessage m;
  // Reading an unset sub-message gives the default instance, so the address tells "unset" apart
  // from "set but empty".
  EXPECT_EQ(&r->GetMessage(m, F("sub")), &refl::TestMessage::default_instance());
  EXPECT_FALSE(r->HasField(m, F("sub")));
  Message* sub = r->MutableMessage(&m, F("sub"));
  EXPECT_EQ(r->MutableMessage(&m, F("sub")), sub);
  EXPECT_TRUE(r->HasField(m, F("sub")));  // present although empty
  EXPECT_EQ(&r->GetMessage(m, F("sub")), sub);

  // With has-bits clearing keeps and clears the sub-message.
  r->SetInt32(sub, F("i32"), 3);
  r->ClearField(&m, F("sub"));
  EXPECT_FALSE(r->HasField(m, F("sub")));
  // The pointer taken before the clear stays valid: the accessor still returns the same object
  // although HasField is now false, and the 3 written into it reads as 0.
  EXPECT_EQ(&m.sub(), sub);
  EXPECT_EQ(r->GetInt32(*sub, F("i32")), 0);

  // Without has-bits the sub-message is deleted.
  const Reflection* r3 = refl3::TestMessage::default_instance().GetReflection();
  refl3::TestMessage three;
  // Merely creating the sub-message makes the field present here, with nothing written into it.
  r3->MutableMessage(&three, FieldOf<refl3::TestMessage>("sub"));
  EXPECT_TRUE(r3->HasField(three, FieldOf<refl3::TestMessage>("sub")));
  r3->ClearField(&three, FieldOf<refl3::TestMessage>("sub"));
  EXPECT_EQ(&three.sub(), &refl3::TestMessage::default_instance());  // none held
}

TEST_F(ReflectionOneofMessageTest, OneofMessageMembers) {
  std::unique_ptr<Message> owned = OnHeap();
  Message& m = *owned;
  // Thirty characters exceed the inline buffer of the common std::string implementations, so the
  // string owns a heap block whose loss a leak checker would report.
  r->SetString(&m, F("o_str"), std::string(30, 's'));
  Message* member = r->MutableMessage(&m, F("o_msg"));  // frees the string
  EXPECT_TRUE(Active(m, "o_msg"));
  EXPECT_EQ(r->MutableMessage(&m, F("o_msg")), member);
  // Releasing an unset field gives null, unlike GetMessage, which never returns null for one in
  // these tests.
  EXPECT_EQ(r->UnsafeArenaReleaseMessage(&m, F("sub")), nullptr);
  r->SetInt32(&m, F("o_int"), 1);  // deletes the message member
  // The oneof now holds o_int, so asking for the message member yields null and must leave o_int
  // in place, as the next check confirms.
  EXPECT_EQ(r->UnsafeArenaReleaseMessage(&m, F("o_msg")), nullptr);
  EXPECT_TRUE(Active(m, "o_int"));
  // The message takes over the new instance and o_int gives way to it. Passing null afterwards
  // empties the whole oneof.
  r->SetAllocatedMessage(&m, prototype->NewInstance(), F("o_msg"));
  EXPECT_TRUE(Active(m, "o_msg"));
  r->SetAllocatedMessage(&m, nullptr, F("o_msg"));
  EXPECT_TRUE(Active(m, nullptr));
}

TEST_F(ReflectionMessageTest, SetAllocatedAndReleaseRespectArenas) {
  Arena arena;
  Arena other;
  refl::TestMessage* on_arena = OnArena(&arena);
  auto* heap_sub = new refl::TestMessage();
  r->SetAllocatedMessage(on_arena, heap_sub, F("sub"));
  EXPECT_EQ(&on_arena->sub(), heap_sub);  // the arena deletes it on reset

  refl::TestMessage* foreign = OnArena(&other);
  r->SetInt32(foreign, F("i32"), 4);
  refl::TestMessage heap;
  // The foreign message belongs to the other arena, so a heap message cannot take it over and
  // delete it later. It stores a copy instead: both objects read 4 and the original stays usable.
  r->SetAllocatedMessage(&heap, foreign, F("sub"));
  ASSERT_TRUE(heap.has_sub());
  EXPECT_NE(&heap.sub(), foreign);
  EXPECT_EQ(heap.sub().i32(), 4);
  EXPECT_EQ(foreign->i32(), 4);

  // Null acts as a clear: the copy goes away and reading falls back to the default instance.
  r->SetAllocatedMessage(&heap, nullptr, F("sub"));
  EXPECT_FALSE(r->HasField(heap, F("sub")));
  EXPECT_EQ(&heap.sub(), &refl::TestMessage::default_instance());

  std::unique_ptr<Message> from_heap(
      r->ReleaseMessage(&heap, F("sub")));  // nothing there
  EXPECT_EQ(from_heap, nullptr);
  arena.Reset();
}

TEST_F(ReflectionOneofMessageTest, ReleaseOfAnArenaMemberGivesAHeapCopy) {
  Arena arena;
  Message* on_arena = prototype->NewInstanceOnArena(&arena);
  // Both MutableMessage calls return the same member. The outer one only supplies the Reflection,
  // the inner one is the object written to.
  r->MutableMessage(on_arena, F("o_msg"))->GetReflection()->SetInt32(
      r->MutableMessage(on_arena, F("o_msg")), F("i32"), 6);
  // The caller deletes what ReleaseMessage returns, which would be wrong for arena memory. Hence
  // the result has no arena, carries the 6 over and leaves the oneof empty.
  std::unique_ptr<Message> released(r->ReleaseMessage(on_arena, F("o_msg")));
  EXPECT_EQ(released->GetArena(), nullptr);
  EXPECT_EQ(r->GetInt32(*released, F("i32")), 6);
  EXPECT_TRUE(Active(*on_arena, nullptr));
  arena.Reset();
}

TEST_F(ReflectionMessageTest, MessageExtensions) {
  refl::TestMessage m;
  const FieldDescriptor* ext = Extension("ext_msg");
  EXPECT_EQ(&r->GetMessage(m, ext), &refl::TestMessage::default_instance());
  r->SetInt32(r->MutableMessage(&m, ext), F("i32"), 12);
  EXPECT_EQ(r->GetInt32(r->GetMessage(m, ext), F("i32")), 12);
  // The unique_ptr may own the result because m lives on the heap.
  std::unique_ptr<Message> released(r->UnsafeArenaReleaseMessage(&m, ext));
  EXPECT_EQ(r->GetInt32(*released, F("i32")), 12);
  EXPECT_FALSE(r->HasField(m, ext));
}

// --- Swapping ----------------------------------------------------------------------

void Fill(const Reflection* r, Message* m, int seed) {
  // Each value is derived from the seed: with seed 2, i32 is 2, s is 32 times 'c', sub.i32 is 20,
  // r_s holds 20 times 'C', r_m[0].i32 is 200, ext_i32 is 2000 and the unknown field holds 2. Call
  // it on an empty message only: it appends to the repeated and unknown fields, while ExpectFilled
  // reads index 0 and wants exactly one unknown field.
  auto f = [](const char* name) { return FieldOf<refl::TestMessage>(name); };
  r->SetInt32(m, f("i32"), seed);
  r->SetString(m, f("s"), std::string(32, static_cast<char>('a' + seed)));
  r->SetInt32(r->MutableMessage(m, f("sub")), f("i32"), 10 * seed);
  r->AddString(m, f("r_s"), std::string(20, static_cast<char>('A' + seed)));
  r->SetInt32(r->AddMessage(m, f("r_m")), f("i32"), 100 * seed);
  r->AddInt32(m, f("r_i32"), seed);
  r->SetInt32(m, Extension("ext_i32"), 1000 * seed);
  r->UnknownFieldsForWrite(m)->AppendVarint(999, static_cast<uint64_t>(seed));
}

void ExpectFilled(const Reflection* r, const Message& m, int seed) {
  auto f = [](const char* name) { return FieldOf<refl::TestMessage>(name); };
  EXPECT_EQ(r->GetInt32(m, f("i32")), seed);
  EXPECT_EQ(r->GetString(m, f("s")), std::string(32, static_cast<char>('a' + seed)));
  EXPECT_EQ(r->GetInt32(r->GetMessage(m, f("sub")), f("i32")), 10 * seed);
  EXPECT_EQ(r->GetRepeatedString(m, f("r_s"), 0), std::string(20, static_cast<char>('A' + seed)));
  EXPECT_EQ(r->GetInt32(r->GetRepeatedMessage(m, f("r_m"), 0), f("i32")), 100 * seed);
  EXPECT_EQ(r->GetRepeatedInt32(m, f("r_i32"), 0), seed);
  EXPECT_EQ(r->GetInt32(m, Extension("ext_i32")), 1000 * seed);
  // ASSERT guards the access to field(0) below. It leaves only this function; the calling test
  // goes on.
  ASSERT_EQ(r->UnknownFieldsOrEmpty(m).field_count(), 1);
  EXPECT_EQ(r->UnknownFieldsOrEmpty(m).field(0).value.varint, static_cast<uint64_t>(seed));
}

TEST_F(ReflectionMessageTest, SwapOnTheHeapMovesPointers) {
  refl::TestMessage a;
  refl::TestMessage b;
  Fill(r, &a, 1);
  Fill(r, &b, 2);
  // Remembers the object rather than its content, to show after the swap that b holds the very
  // same sub-message and not a copy.
  const refl::TestMessage* a_sub = &a.sub();
  // Swapping a message with itself has to leave it unchanged.
  r->Swap(&a, &a);
  ExpectFilled(r, a, 1);
  r->Swap(&a, &b);
  ExpectFilled(r, a, 2);
  ExpectFilled(r, b, 1);
  EXPECT_EQ(&b.sub(), a_sub);
}

TEST_F(ReflectionMessageTest, SwapBetweenHeapAndArenaCopiesIntoEachOwner) {
  // Both argument orders are run, because either side may be the one on the arena.
  for (bool arena_first : {true, false}) {
    SCOPED_TRACE(arena_first);
    Arena arena;
    refl::TestMessage heap;
    refl::TestMessage* on_arena = OnArena(&arena);
    Fill(r, &heap, 1);
    Fill(r, on_arena, 2);
    if (arena_first) {
      r->Swap(on_arena, &heap);
    } else {
      r->Swap(&heap, on_arena);
    }
    ExpectFilled(r, heap, 2);
    ExpectFilled(r, *on_arena, 1);
    // Equal values are not enough: each sub-message and element must also live where its new
    // parent lives, with no arena for the heap message and this arena for the other.
    EXPECT_EQ(heap.sub().GetArena(), nullptr);
    EXPECT_EQ(heap.r_m(0).GetArena(), nullptr);
    EXPECT_EQ(on_arena->sub().GetArena(), &arena);
    EXPECT_EQ(on_arena->r_m(0).GetArena(), &arena);
    arena.Reset();  // nothing of the heap message may point into the arena now
    ExpectFilled(r, heap, 2);
  }
}

TEST_F(ReflectionMessageTest, SwapLeavesBothWithUnknownFieldContainers) {
  refl::TestMessage a;
  refl::TestMessage b;
  // Neither message has been given unknown fields, yet after the swap each reports a container
  // other than the shared empty instance.
  r->Swap(&a, &b);
  EXPECT_TRUE(a.GetReflection() == r);
  EXPECT_NE(&r->UnknownFieldsOrEmpty(a), &UnknownFieldSet::EmptyInstance());
  EXPECT_NE(&r->UnknownFieldsOrEmpty(b), &UnknownFieldSet::EmptyInstance());
}

TEST_F(ReflectionOneofMessageTest, SwapBetweenHeapAndArenaMovesTheOneof) {
  for (bool arena_first : {true, false}) {
    SCOPED_TRACE(arena_first);
    Arena arena;
    std::unique_ptr<Message> heap = OnHeap();
    Message* on_arena = prototype->NewInstanceOnArena(&arena);
    // Only the arena side has a member set, so the swap must fill the heap side and leave the
    // arena side with no active member.
    r->SetString(on_arena, F("o_str"), "oneof on arena");
    if (arena_first) {
      r->Swap(on_arena, heap.get());
    } else {
      r->Swap(heap.get(), on_arena);
    }
    EXPECT_EQ(r->GetString(*heap, F("o_str")), "oneof on arena");
    EXPECT_TRUE(Active(*on_arena, nullptr));
    arena.Reset();  // nothing of the heap message may point into the arena now
    EXPECT_EQ(r->GetString(*heap, F("o_str")), "oneof on arena");
  }
}

TEST_F(ReflectionOneofMessageTest, SwapFieldsAcrossArenasAndOneofs) {
  Arena arena;
  std::unique_ptr<Message> owned = OnHeap();
  Message& heap = *owned;
  Message* on_arena = prototype->NewInstanceOnArena(&arena);
  // The setup covers three cases at once: s is set only on the heap, sub only on the arena, and
  // the oneof on both sides but with different members.
  r->SetString(&heap, F("s"), std::string(40, 'x'));  // set on one side only
  r->MutableMessage(on_arena, F("sub"))->GetReflection()->SetInt32(
      r->MutableMessage(on_arena, F("sub")), F("i32"), 3);
  r->SetInt32(&heap, F("o_int"), 7);
  r->SetString(on_arena, F("o_str"), "str");
  // o_int and o_str share one oneof. Swapping it once per listed field would swap it twice and put
  // both sides back where they began.
  r->SwapFields(&heap, on_arena, {F("s"), F("sub"), F("o_int"), F("o_str")});
  EXPECT_FALSE(r->HasField(heap, F("s")));
  std::string scratch;
  EXPECT_EQ(&r->GetStringReference(heap, F("s"), &scratch),
            internal::EmptyStringAddress());  // heap string freed
  EXPECT_EQ(r->GetString(*on_arena, F("s")), std::string(40, 'x'));
  EXPECT_TRUE(r->HasField(heap, F("sub")));
  EXPECT_EQ(r->GetMessage(heap, F("sub")).GetArena(), nullptr);
  EXPECT_EQ(r->GetInt32(r->GetMessage(heap, F("sub")), F("i32")), 3);
  EXPECT_FALSE(r->HasField(*on_arena, F("sub")));
  // Cleared and kept: not the default instance's sub-message.
  EXPECT_NE(&r->GetMessage(*on_arena, F("sub")), &r->GetMessage(*prototype, F("sub")));
  // Both members of the oneof were listed; it was swapped once.
  EXPECT_EQ(r->GetString(heap, F("o_str")), "str");
  EXPECT_EQ(r->GetInt32(*on_arena, F("o_int")), 7);

  r->SwapFields(&heap, &heap, {F("s")});
  // Naming just one member is enough to swap the oneof: heap gives up "str" and takes back 7,
  // while the arena message gets "str" again.
  r->SwapFields(&heap, on_arena, {F("o_int")});  // one side set in each
  EXPECT_EQ(r->GetInt32(heap, F("o_int")), 7);
  EXPECT_EQ(r->GetString(*on_arena, F("o_str")), "str");
}

TEST_F(ReflectionMessageTest, SwapOfAnotherClassIsFatalNamingBothTypes) {
  refl::TestMessage two;
  refl3::TestMessage three;
  // The comparison covers the whole text, so rewording the check message means changing this
  // expectation too.
  EXPECT_EQ(FatalText([&] { r->Swap(&two, &three); }),
            "CHECK failed: (message2->GetReflection()) == (this): Second argument to Swap() (of "
            "type \"refl3.TestMessage\") is not compatible with this reflection object (which is "
            "for type \"refl.TestMessage\").  Note that the exact same class is required; not "
            "just the same descriptor.");
  // The field list is empty, so the failure comes from the class check alone.
  EXPECT_NE(FatalText([&] { r->SwapFields(&three, &two, {}); })
                .find("CHECK failed: (message1->GetReflection()) == (this): First argument to "
                      "SwapFields() (of type \"refl3.TestMessage\")"),
            std::string::npos);
}

// --- Reflective operations -------------------------------------------------------------

TEST_F(ReflectionMessageTest, CopyMergeClearThroughReflection) {
  refl::TestMessage from;
  Fill(r, &from, 3);
  refl::TestMessage to;
  to.CopyFrom(from);
  ExpectFilled(r, to, 3);
  // Copying onto itself must do nothing; clearing the target first would destroy the source as
  // well.
  to.CopyFrom(to);
  ExpectFilled(r, to, 3);
  // Unlike CopyFrom, Merge treats the same object on both sides as a fatal error.
  EXPECT_EQ(FatalText([&] { ReflectiveOps::Merge(to, &to); }),
            "CHECK failed: (&from) != (to): ");
  refl3::TestMessage other;
  EXPECT_EQ(FatalText([&] { ReflectiveOps::Merge(other, &to); }),
            "CHECK failed: (to->GetDescriptor()) == (descriptor): Tried to merge messages of "
            "different types (merge refl3.TestMessage to refl.TestMessage)");

  // The target already holds the same content, so merging appends: one r_m element plus one gives
  // 2, and likewise for the unknown fields.
  to.MergeFromMessage(from);
  EXPECT_EQ(r->FieldSize(to, F("r_m")), 2);
  EXPECT_EQ(r->UnknownFieldsOrEmpty(to).field_count(), 2);
  Message* kept = to.mutable_r_m(0);
  to.Clear();
  std::vector<const FieldDescriptor*> set;
  r->ListSetFields(to, &set);
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(to).empty());
  EXPECT_EQ(r->AddMessage(&to, F("r_m")), kept);  // storage kept for reuse

  refl::TestMessage deep;
  Fill(r, &deep, 1);
  // An unknown field is placed one level down as well, so that DropUnknownFields has to descend
  // into sub-messages to pass.
  r->MutableMessage(&deep, F("sub"))->GetReflection()->UnknownFieldsForWrite(deep.mutable_sub())->AppendVarint(5, 5);
  deep.DropUnknownFields();
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(deep).empty());
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(deep.sub()).empty());
  EXPECT_TRUE(deep.IsInitialized());
  EXPECT_GT(deep.SpaceUsedBytes(), sizeof(refl::TestMessage));
  refl3::TestMessage empty;
  // A fresh message owns nothing outside itself, so its size is exactly that of the class; the
  // filled one above must exceed it.
  EXPECT_EQ(empty.SpaceUsedBytes(), sizeof(refl3::TestMessage));
}

TEST(ReflectiveOpsTest, SubMessagePaths) {
  // The result ends in a dot so that it can serve as the prefix for the next level. An index of -1
  // adds no brackets, and an extension appears by its full name in parentheses.
  EXPECT_EQ(ReflectiveOps::SubMessagePath("a.", FieldOf<refl::TestMessage>("r_m"), 2), "a.r_m[2].");
  EXPECT_EQ(ReflectiveOps::SubMessagePath("", Extension("ext_msg"), -1), "(refl.ext_msg).");
}

}  // namespace
}  // namespace veltra::tarvex
