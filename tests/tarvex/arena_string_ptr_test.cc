#include "veltra/tarvex/arena_string_ptr.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "veltra/tarvex/arena.h"

namespace veltra::tarvex::internal {
namespace {

const std::string* Empty() { return EmptyStringAddress(); }
constexpr ArenaStringPtr::EmptyDefault kEmpty{};

// Runs every case once on the heap and once on an arena; the sanitizer
// build reports any string that neither the field nor the arena frees.
class StringFieldTest : public testing::TestWithParam<bool> {
 protected:
  Arena* arena() { return GetParam() ? &arena_ : nullptr; }
  // What a message destructor does with the field.
  void Destroy(ArenaStringPtr& field) { field.Destroy(kEmpty, arena()); }

  Arena arena_;
};

TEST_P(StringFieldTest, UnsetFieldSharesTheGlobalEmptyString) {
  ArenaStringPtr field(Empty());
  EXPECT_TRUE(field.IsDefault(Empty()));
  EXPECT_EQ(&field.Get(), &GetEmptyString());

  // Clearing an unset field writes nothing, also not to the global string.
  field.ClearToEmpty();
  EXPECT_TRUE(field.IsDefault(Empty()));

  // Setting the empty value still gives the field a string of its own.
  field.Set(kEmpty, std::string(), arena());
  EXPECT_FALSE(field.IsDefault(Empty()));
  EXPECT_TRUE(GetEmptyString().empty());
  Destroy(field);
}

TEST_P(StringFieldTest, SetMutableAndClearReuseTheFieldsString) {
  ArenaStringPtr field(Empty());
  std::string* mutable_string = field.Mutable(kEmpty, arena());
  EXPECT_NE(mutable_string, Empty());
  mutable_string->assign(100, 'x');
  const char* buffer = mutable_string->data();

  field.Set(kEmpty, std::string(50, 'y'), arena());
  field.ClearToEmpty();
  EXPECT_EQ(field.Get(), "");
  field.Set(kEmpty, std::string(60, 'z'), arena());
  // Same object, same buffer: no reallocation across clear and reparse.
  EXPECT_EQ(field.UnsafeGetPointer(), mutable_string);
  EXPECT_EQ(field.Get().data(), buffer);

  std::string moved(80, 'm');
  field.SetByMove(kEmpty, std::move(moved), arena());
  EXPECT_EQ(field.Get(), std::string(80, 'm'));
  EXPECT_TRUE(moved.empty());
  field.SetFromCString(kEmpty, "text", arena());
  EXPECT_EQ(field.Get(), "text");
  Destroy(field);
}

// The branch-free clear of generated code: a present field is emptied in
// place (keeping its buffer), an absent or unset one is left alone and the
// stores land in the scratch string; the global empty string is never
// written, and the scratch's own storage is untouched by a present field.
TEST_P(StringFieldTest, ClearToEmptyIfTouchesOnlyAPresentFieldOrTheScratch) {
  ArenaStringPtr field(Empty());
  std::string scratch = "scratch";
  field.ClearToEmptyIf(true, &scratch);  // present but unset: the scratch
  EXPECT_TRUE(field.IsDefault(Empty()));
  EXPECT_TRUE(GetEmptyString().empty());
  EXPECT_EQ(scratch, "");

  field.Set(kEmpty, std::string(40, 'k'), arena());
  const char* buffer = field.Get().data();
  scratch = "scratch";
  field.ClearToEmptyIf(false, &scratch);  // absent: the field keeps its text
  EXPECT_EQ(field.Get(), std::string(40, 'k'));
  EXPECT_EQ(scratch, "");

  scratch = "scratch";
  field.ClearToEmptyIf(true, &scratch);
  EXPECT_EQ(field.Get(), "");
  EXPECT_EQ(field.Get().data(), buffer);
  EXPECT_EQ(scratch, "scratch");
  Destroy(field);
}

TEST_P(StringFieldTest, ReleaseHandsOverAHeapString) {
  ArenaStringPtr field(Empty());
  EXPECT_EQ(field.Release(Empty(), arena()), nullptr);  // at default
  EXPECT_TRUE(field.IsDefault(Empty()));

  field.Set(kEmpty, std::string(40, 'r'), arena());
  std::string* own = field.UnsafeMutablePointer();
  std::unique_ptr<std::string> released(field.Release(Empty(), arena()));
  EXPECT_EQ(*released, std::string(40, 'r'));
  EXPECT_TRUE(field.IsDefault(Empty()));
  if (arena() != nullptr) {
    EXPECT_NE(released.get(), own);  // a copy; the arena's string is emptied
    EXPECT_TRUE(own->empty());
  } else {
    EXPECT_EQ(released.get(), own);
  }
}

TEST_P(StringFieldTest, SetAllocatedTakesOwnershipOrResets) {
  ArenaStringPtr field(Empty());
  field.Set(kEmpty, std::string(40, 'a'), arena());
  auto* given = new std::string(40, 'b');
  field.SetAllocated(Empty(), given, arena());
  EXPECT_EQ(field.UnsafeGetPointer(), given);
  field.SetAllocated(Empty(), nullptr, arena());
  EXPECT_TRUE(field.IsDefault(Empty()));
  // On the heap the two strings were deleted by the field; on an arena the
  // arena deletes them. Either way nothing leaks.
}

TEST_P(StringFieldTest, LazyDefaultIsCopiedOnFirstWrite) {
  static constinit LazyDefaultString kDefault("abc", 3);
  ArenaStringPtr field;  // null: at the non-empty default
  EXPECT_EQ(field.Get(kDefault), "abc");
  field.ClearToLazyDefault(kDefault, arena());
  EXPECT_TRUE(field.IsDefault(nullptr));

  std::string* first = field.MutableLazyDefault(kDefault, arena());
  EXPECT_EQ(*first, "abc");
  EXPECT_NE(first, &kDefault.Get());
  EXPECT_EQ(field.MutableLazyDefault(kDefault, arena()), first);

  first->assign(40, 'q');
  field.ClearToLazyDefault(kDefault, arena());
  EXPECT_EQ(field.Get(kDefault), "abc");
  EXPECT_EQ(field.UnsafeGetPointer(), first);

  field.SetLazyDefault("xyz", arena());
  EXPECT_EQ(field.Get(kDefault), "xyz");
  field.DestroyLazyDefault(arena());
}

INSTANTIATE_TEST_SUITE_P(HeapAndArena, StringFieldTest, testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Arena" : "Heap";
                         });

TEST(LazyDefaultStringTest, ConcurrentFirstUseBuildsOneString) {
  static constinit LazyDefaultString text("built once", 10);
  std::vector<const std::string*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &text.Get(); });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string* s : seen) {
    EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(*s, "built once");
  }
}

TEST(HeapBytesOfStringTest, ShortFormHoldsNoHeapBytes) {
  EXPECT_EQ(HeapBytesOfString(std::string(10, 's')), 0u);
  std::string long_text(100, 'l');
  EXPECT_EQ(HeapBytesOfString(long_text), long_text.capacity());
  EXPECT_GE(HeapBytesOfString(long_text), 100u);
}

// Parsed bytes replace a string's contents exactly as assign does, down to
// the capacity it grows to, which the memory estimates report.
TEST(AssignStringBytesTest, MatchesAssignInContentsAndCapacity) {
  const std::string before_cases[] = {"", "short", std::string(20, 'p'),
                                      std::string(100, 'q')};
  const std::string byte_cases[] = {"", "x", std::string(15, 'a'),
                                    std::string("with\0nul", 8),
                                    std::string(16, 'b'), std::string(29, 'c'),
                                    std::string(31, 'd'), std::string(250, 'e')};
  for (const std::string& before : before_cases) {
    for (const std::string& bytes : byte_cases) {
      std::string expected = before;
      expected.assign(bytes.data(), bytes.size());
      std::string actual = before;
      AssignStringBytes(&actual, bytes.data(), bytes.size());
      EXPECT_EQ(actual, bytes) << before.size() << " <- " << bytes.size();
      EXPECT_EQ(actual.capacity(), expected.capacity())
          << before.size() << " <- " << bytes.size();
    }
  }
}

// Short parsed strings move as one 16-byte block read from a buffer with
// room after them: each length up to the block gives exactly its bytes,
// whatever the string held before (short form, long form, or growing into
// the long form at 16 bytes).
TEST(AssignStringBytesTest, ShortBlockCopyKeepsExactlyTheBytes) {
  const std::string source = "0123456789abcdefXYZ";  // 16 readable bytes at any start below 4
  const std::string before_cases[] = {"", "short", std::string(15, 'p'),
                                      std::string(40, 'q')};
  for (const std::string& before : before_cases) {
    for (size_t size = 0; size <= kShortStringBlock; ++size) {
      std::string actual = before;
      AssignShortStringBytes(&actual, source.data() + 1, size);
      EXPECT_EQ(actual, source.substr(1, size)) << before.size() << " <- " << size;
      EXPECT_EQ(actual.c_str()[size], '\0');
      std::string expected = before;
      expected.assign(source.data() + 1, size);
      EXPECT_EQ(actual.capacity(), expected.capacity()) << before.size() << " <- " << size;
    }
  }
}

TEST(GlobalEmptyStringTest, ReadyAfterStartUp) {
  EXPECT_EQ(global_empty_string_ready.load(), 1);
  EXPECT_TRUE(GetEmptyStringAlreadyInited().empty());
  // A constant-initialised field already holds the address.
  static constinit ArenaStringPtr default_instance_field(EmptyStringAddress());
  EXPECT_TRUE(default_instance_field.IsDefault(&GetEmptyString()));
}

}  // namespace
}  // namespace veltra::tarvex::internal
