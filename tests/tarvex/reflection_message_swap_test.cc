// Singular message fields, swapping and the reflective operations through
// Reflection, on the heap and on arenas.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/tarvex/reflection_test_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflective_ops.h"

namespace veltra::tarvex::reflection_test {
namespace {

std::string FatalText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "<no fatal record>";
}

class ReflectionMessageTest : public ::testing::Test {
 protected:
  Env& env = Env::Get();
  const Reflection* r = env.reflection(kTvx2);
  const FieldDescriptor* F(const char* name) { return env.field(kTvx2, name); }
  TestMessage* OnArena(Arena* arena, int variant = kTvx2) {
    return static_cast<TestMessage*>(env.prototypes[variant]->NewInstanceOnArena(arena));
  }
};

TEST_F(ReflectionMessageTest, GetAndMutable) {
  TestMessage m(nullptr, false, kTvx2);
  EXPECT_EQ(&r->GetMessage(m, F("sub")), env.prototypes[kTvx2]);
  EXPECT_FALSE(r->HasField(m, F("sub")));
  Message* sub = r->MutableMessage(&m, F("sub"));
  EXPECT_EQ(r->MutableMessage(&m, F("sub")), sub);
  EXPECT_TRUE(r->HasField(m, F("sub")));  // present although empty
  EXPECT_EQ(&r->GetMessage(m, F("sub")), sub);

  // With has-bits clearing keeps and clears the sub-message.
  r->SetInt32(sub, F("i32"), 3);
  r->ClearField(&m, F("sub"));
  EXPECT_FALSE(r->HasField(m, F("sub")));
  EXPECT_EQ(m.sub, sub);
  EXPECT_EQ(r->GetInt32(*sub, F("i32")), 0);

  // Without has-bits the sub-message is deleted.
  const Reflection* r3 = env.reflection(kTvx3);
  TestMessage three(nullptr, false, kTvx3);
  r3->MutableMessage(&three, env.field(kTvx3, "sub"));
  EXPECT_TRUE(r3->HasField(three, env.field(kTvx3, "sub")));
  r3->ClearField(&three, env.field(kTvx3, "sub"));
  EXPECT_EQ(three.sub, nullptr);
}

TEST_F(ReflectionMessageTest, OneofMessageMembers) {
  TestMessage m(nullptr, false, kTvx2);
  r->SetString(&m, F("o_str"), std::string(30, 's'));
  Message* member = r->MutableMessage(&m, F("o_msg"));  // frees the string
  EXPECT_EQ(m.oneof_case[0], 32u);
  EXPECT_EQ(r->MutableMessage(&m, F("o_msg")), member);
  EXPECT_EQ(r->UnsafeArenaReleaseMessage(&m, F("sub")), nullptr);
  r->SetInt32(&m, F("o_int"), 1);  // deletes the message member
  EXPECT_EQ(r->UnsafeArenaReleaseMessage(&m, F("o_msg")), nullptr);
  EXPECT_EQ(m.oneof_case[0], 30u);
  r->SetAllocatedMessage(&m, new TestMessage(nullptr, false, kTvx2), F("o_msg"));
  EXPECT_EQ(m.oneof_case[0], 32u);
  r->SetAllocatedMessage(&m, nullptr, F("o_msg"));
  EXPECT_EQ(m.oneof_case[0], 0u);
}

TEST_F(ReflectionMessageTest, SetAllocatedAndReleaseRespectArenas) {
  Arena arena;
  Arena other;
  TestMessage* on_arena = OnArena(&arena);
  auto* heap_sub = new TestMessage(nullptr, false, kTvx2);
  r->SetAllocatedMessage(on_arena, heap_sub, F("sub"));
  EXPECT_EQ(on_arena->sub, heap_sub);  // the arena deletes it on reset

  TestMessage* foreign = OnArena(&other);
  r->SetInt32(foreign, F("i32"), 4);
  TestMessage heap(nullptr, false, kTvx2);
  r->SetAllocatedMessage(&heap, foreign, F("sub"));
  ASSERT_NE(heap.sub, nullptr);
  EXPECT_NE(heap.sub, foreign);
  EXPECT_EQ(heap.sub->i32, 4);
  EXPECT_EQ(foreign->i32, 4);

  r->SetAllocatedMessage(&heap, nullptr, F("sub"));
  EXPECT_FALSE(r->HasField(heap, F("sub")));
  EXPECT_EQ(heap.sub, nullptr);

  r->MutableMessage(on_arena, F("o_msg"))->GetReflection()->SetInt32(
      r->MutableMessage(on_arena, F("o_msg")), F("i32"), 6);
  std::unique_ptr<Message> released(r->ReleaseMessage(on_arena, F("o_msg")));
  EXPECT_EQ(released->GetArena(), nullptr);
  EXPECT_EQ(r->GetInt32(*released, F("i32")), 6);
  EXPECT_EQ(on_arena->oneof_case[0], 0u);
  std::unique_ptr<Message> from_heap(
      r->ReleaseMessage(&heap, F("sub")));  // nothing there
  EXPECT_EQ(from_heap, nullptr);
  arena.Reset();
}

TEST_F(ReflectionMessageTest, MessageExtensions) {
  TestMessage m(nullptr, false, kTvx2);
  const FieldDescriptor* ext = env.extension("ext_msg");
  EXPECT_EQ(&r->GetMessage(m, ext), env.prototypes[kTvx2]);
  r->SetInt32(r->MutableMessage(&m, ext), F("i32"), 12);
  EXPECT_EQ(r->GetInt32(r->GetMessage(m, ext), F("i32")), 12);
  std::unique_ptr<Message> released(r->UnsafeArenaReleaseMessage(&m, ext));
  EXPECT_EQ(r->GetInt32(*released, F("i32")), 12);
  EXPECT_FALSE(r->HasField(m, ext));
}

// --- Swapping ----------------------------------------------------------------------

void Fill(const Reflection* r, Message* m, const Env& env, int seed) {
  auto f = [&env](const char* name) { return env.field(kTvx2, name); };
  r->SetInt32(m, f("i32"), seed);
  r->SetString(m, f("s"), std::string(32, static_cast<char>('a' + seed)));
  r->SetInt32(r->MutableMessage(m, f("sub")), f("i32"), 10 * seed);
  r->AddString(m, f("r_s"), std::string(20, static_cast<char>('A' + seed)));
  r->SetInt32(r->AddMessage(m, f("r_m")), f("i32"), 100 * seed);
  r->AddInt32(m, f("r_i32"), seed);
  r->SetInt32(m, env.extension("ext_i32"), 1000 * seed);
  r->UnknownFieldsForWrite(m)->AppendVarint(999, static_cast<uint64_t>(seed));
}

void ExpectFilled(const Reflection* r, const Message& m, const Env& env, int seed) {
  auto f = [&env](const char* name) { return env.field(kTvx2, name); };
  EXPECT_EQ(r->GetInt32(m, f("i32")), seed);
  EXPECT_EQ(r->GetString(m, f("s")), std::string(32, static_cast<char>('a' + seed)));
  EXPECT_EQ(r->GetInt32(r->GetMessage(m, f("sub")), f("i32")), 10 * seed);
  EXPECT_EQ(r->GetRepeatedString(m, f("r_s"), 0), std::string(20, static_cast<char>('A' + seed)));
  EXPECT_EQ(r->GetInt32(r->GetRepeatedMessage(m, f("r_m"), 0), f("i32")), 100 * seed);
  EXPECT_EQ(r->GetRepeatedInt32(m, f("r_i32"), 0), seed);
  EXPECT_EQ(r->GetInt32(m, env.extension("ext_i32")), 1000 * seed);
  ASSERT_EQ(r->UnknownFieldsOrEmpty(m).field_count(), 1);
  EXPECT_EQ(r->UnknownFieldsOrEmpty(m).field(0).value.varint, static_cast<uint64_t>(seed));
}

TEST_F(ReflectionMessageTest, SwapOnTheHeapMovesPointers) {
  TestMessage a(nullptr, false, kTvx2);
  TestMessage b(nullptr, false, kTvx2);
  Fill(r, &a, env, 1);
  Fill(r, &b, env, 2);
  TestMessage* a_sub = a.sub;
  r->Swap(&a, &a);
  ExpectFilled(r, a, env, 1);
  r->Swap(&a, &b);
  ExpectFilled(r, a, env, 2);
  ExpectFilled(r, b, env, 1);
  EXPECT_EQ(b.sub, a_sub);
}

TEST_F(ReflectionMessageTest, SwapBetweenHeapAndArenaCopiesIntoEachOwner) {
  for (bool arena_first : {true, false}) {
    SCOPED_TRACE(arena_first);
    Arena arena;
    TestMessage heap(nullptr, false, kTvx2);
    TestMessage* on_arena = OnArena(&arena);
    Fill(r, &heap, env, 1);
    Fill(r, on_arena, env, 2);
    r->SetString(on_arena, F("o_str"), "oneof on arena");
    if (arena_first) {
      r->Swap(on_arena, &heap);
    } else {
      r->Swap(&heap, on_arena);
    }
    ExpectFilled(r, heap, env, 2);
    ExpectFilled(r, *on_arena, env, 1);
    EXPECT_EQ(r->GetString(heap, F("o_str")), "oneof on arena");
    EXPECT_EQ(on_arena->oneof_case[0], 0u);
    EXPECT_EQ(heap.sub->GetArena(), nullptr);
    EXPECT_EQ(heap.r_m.Get(0).GetArena(), nullptr);
    EXPECT_EQ(on_arena->sub->GetArena(), &arena);
    EXPECT_EQ(on_arena->r_m.Get(0).GetArena(), &arena);
    arena.Reset();  // nothing of the heap message may point into the arena now
    ExpectFilled(r, heap, env, 2);
  }
}

TEST_F(ReflectionMessageTest, SwapLeavesBothWithUnknownFieldContainers) {
  TestMessage a(nullptr, false, kTvx2);
  TestMessage b(nullptr, false, kTvx2);
  r->Swap(&a, &b);
  EXPECT_TRUE(a.GetReflection() == r);
  EXPECT_NE(&r->UnknownFieldsOrEmpty(a), &UnknownFieldSet::EmptyInstance());
  EXPECT_NE(&r->UnknownFieldsOrEmpty(b), &UnknownFieldSet::EmptyInstance());
}

TEST_F(ReflectionMessageTest, SwapFieldsAcrossArenasAndOneofs) {
  Arena arena;
  TestMessage heap(nullptr, false, kTvx2);
  TestMessage* on_arena = OnArena(&arena);
  r->SetString(&heap, F("s"), std::string(40, 'x'));  // set on one side only
  r->MutableMessage(on_arena, F("sub"))->GetReflection()->SetInt32(on_arena->sub, F("i32"), 3);
  r->SetInt32(&heap, F("o_int"), 7);
  r->SetString(on_arena, F("o_str"), "str");
  r->SwapFields(&heap, on_arena, {F("s"), F("sub"), F("o_int"), F("o_str")});
  EXPECT_FALSE(r->HasField(heap, F("s")));
  EXPECT_TRUE(heap.s.IsDefault(internal::EmptyStringAddress()));  // heap string freed
  EXPECT_EQ(r->GetString(*on_arena, F("s")), std::string(40, 'x'));
  EXPECT_TRUE(r->HasField(heap, F("sub")));
  EXPECT_EQ(heap.sub->GetArena(), nullptr);
  EXPECT_EQ(heap.sub->i32, 3);
  EXPECT_FALSE(r->HasField(*on_arena, F("sub")));
  EXPECT_NE(on_arena->sub, nullptr);  // cleared and kept
  // Both members of the oneof were listed; it was swapped once.
  EXPECT_EQ(r->GetString(heap, F("o_str")), "str");
  EXPECT_EQ(r->GetInt32(*on_arena, F("o_int")), 7);

  r->SwapFields(&heap, &heap, {F("s")});
  r->SwapFields(&heap, on_arena, {F("o_int")});  // one side set in each
  EXPECT_EQ(r->GetInt32(heap, F("o_int")), 7);
  EXPECT_EQ(r->GetString(*on_arena, F("o_str")), "str");
}

TEST_F(ReflectionMessageTest, SwapOfAnotherClassIsFatalNamingBothTypes) {
  TestMessage two(nullptr, false, kTvx2);
  TestMessage three(nullptr, false, kTvx3);
  EXPECT_EQ(FatalText([&] { r->Swap(&two, &three); }),
            "CHECK failed: (message2->GetReflection()) == (this): Second argument to Swap() (of "
            "type \"refl3.TestMessage\") is not compatible with this reflection object (which is "
            "for type \"refl.TestMessage\").  Note that the exact same class is required; not "
            "just the same descriptor.");
  EXPECT_NE(FatalText([&] { r->SwapFields(&three, &two, {}); })
                .find("CHECK failed: (message1->GetReflection()) == (this): First argument to "
                      "SwapFields() (of type \"refl3.TestMessage\")"),
            std::string::npos);
}

// --- Reflective operations -------------------------------------------------------------

TEST_F(ReflectionMessageTest, CopyMergeClearThroughReflection) {
  TestMessage from(nullptr, false, kTvx2);
  Fill(r, &from, env, 3);
  TestMessage to(nullptr, false, kTvx2);
  to.CopyFrom(from);
  ExpectFilled(r, to, env, 3);
  to.CopyFrom(to);
  ExpectFilled(r, to, env, 3);
  EXPECT_EQ(FatalText([&] { ReflectiveOps::Merge(to, &to); }),
            "CHECK failed: (&from) != (to): ");
  TestMessage other(nullptr, false, kTvx3);
  EXPECT_EQ(FatalText([&] { ReflectiveOps::Merge(other, &to); }),
            "CHECK failed: (to->GetDescriptor()) == (descriptor): Tried to merge messages of "
            "different types (merge refl3.TestMessage to refl.TestMessage)");

  to.MergeFromMessage(from);
  EXPECT_EQ(r->FieldSize(to, F("r_m")), 2);
  EXPECT_EQ(r->UnknownFieldsOrEmpty(to).field_count(), 2);
  Message* kept = &to.r_m[0];
  to.Clear();
  std::vector<const FieldDescriptor*> set;
  r->ListSetFields(to, &set);
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(to).empty());
  EXPECT_EQ(r->AddMessage(&to, F("r_m")), kept);  // storage kept for reuse

  TestMessage deep(nullptr, false, kTvx2);
  Fill(r, &deep, env, 1);
  r->MutableMessage(&deep, F("sub"))->GetReflection()->UnknownFieldsForWrite(deep.sub)->AppendVarint(5, 5);
  deep.DropUnknownFields();
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(deep).empty());
  EXPECT_TRUE(r->UnknownFieldsOrEmpty(*deep.sub).empty());
  EXPECT_TRUE(deep.IsInitialized());
  EXPECT_GT(deep.SpaceUsedBytes(), sizeof(TestMessage));
  TestMessage empty(nullptr, false, kTvx3);
  EXPECT_EQ(empty.SpaceUsedBytes(), sizeof(TestMessage));
}

TEST(ReflectiveOpsTest, SubMessagePaths) {
  Env& env = Env::Get();
  EXPECT_EQ(ReflectiveOps::SubMessagePath("a.", env.field(kTvx2, "r_m"), 2), "a.r_m[2].");
  EXPECT_EQ(ReflectiveOps::SubMessagePath("", env.extension("ext_msg"), -1), "(refl.ext_msg).");
}

}  // namespace
}  // namespace veltra::tarvex::reflection_test
