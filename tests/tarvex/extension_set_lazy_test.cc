// The lazy-message branches of the extension set, through a test-only lazy
// extension that simply holds a parsed TestPayload.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/extension_set.h"

namespace veltra::tarvex::internal {
namespace {

using test::Hex;
using test::TestExtendee;
using test::TestPayload;
using WFL = WireFormatLite;

// Holds its message directly; heap only.
class TestLazy : public ExtensionSet::LazyMessageExtension {
 public:
  TestLazy() = default;
  // The holder owns its message; deleting null does nothing, so an empty or released holder needs
  // no special case.
  ~TestLazy() override { delete message_; }

  LazyMessageExtension* New(Arena*) const override { return new TestLazy(); }
  // Returns the prototype itself while nothing is held, so a caller comparing addresses can tell a
  // stored message from the default.
  const MessageLite& GetMessage(const MessageLite& prototype) const override {
    return message_ != nullptr ? *message_ : prototype;
  }
  MessageLite* MutableMessage(const MessageLite& prototype) override {
    // The first call creates the message from the prototype; later calls ignore the prototype and
    // return the same pointer, which the tests compare.
    if (message_ == nullptr) message_ = prototype.NewInstance();
    return message_;
  }
  void SetAllocatedMessage(MessageLite* message) override {
    delete message_;
    message_ = message;
  }
  void UnsafeArenaSetAllocatedMessage(MessageLite* message) override {
    SetAllocatedMessage(message);
  }
  // Going through MutableMessage means an empty holder hands out a fresh instance instead of null.
  // Resetting message_ passes ownership to the caller, since the destructor would otherwise delete
  // the returned object too.
  MessageLite* ReleaseMessage(const MessageLite& prototype) override {
    MessageLite* result = MutableMessage(prototype);
    message_ = nullptr;
    return result;
  }
  MessageLite* UnsafeArenaReleaseMessage(const MessageLite& prototype) override {
    return ReleaseMessage(prototype);
  }
  bool IsInitialized() const override {
    return message_ == nullptr || message_->IsInitialized();
  }
  // Size of the message body alone, without the tag and length that WriteMessage puts before it.
  uint64_t EncodedSize() const override {
    return message_ == nullptr ? 0 : message_->ByteSize();
  }
  uint64_t SpaceUsedBytes() const override { return sizeof(*this); }
  void MergeFrom(const LazyMessageExtension& other) override {
    const auto& from = static_cast<const TestLazy&>(other);
    if (from.message_ != nullptr) {
      // The other side's message serves as the prototype, so an empty holder gets the same
      // concrete type before the merge.
      MutableMessage(*from.message_)->MergeCheckedType(*from.message_);
    }
  }
  // Keeps the message object and empties it, so pointers handed out earlier stay usable.
  void Clear() override {
    if (message_ != nullptr) message_->Clear();
  }
  // The tests fill holders directly, so reading from a stream just reports failure; ParseMessage
  // does the same with a null pointer.
  bool ReadMessage(const MessageLite&, io::CodedInputStream*) override {
    return false;
  }
  const char* ParseMessage(const MessageLite&, Arena*, const char*,
                           ChunkedParseInput*) override {
    return nullptr;
  }
  uint8_t* WriteMessage(const MessageLite* prototype, int number,
                        uint8_t* target,
                        ChunkedSerializeOutput* output) const override {
    // Only noted for the test to look at; the bytes come from the held message. A const method can
    // assign this because the member is static.
    last_prototype = prototype;
    const MessageLite& message = GetMessage(TestPayload::default_instance());
    target = output->MakeRoom(target);
    // Wire type 2 marks a length-delimited field: number 9 gives 9 << 3 | 2 = 74, the byte 4A.
    target = WriteVarint32ToArray(static_cast<uint32_t>(number) << 3 | 2, target);
    target = WriteVarint32ToArray(static_cast<uint32_t>(message.ByteSize()),
                                  target);
    return message.WriteFields(target, output);
  }

  static inline const MessageLite* last_prototype = nullptr;

 private:
  MessageLite* message_ = nullptr;
};

// Puts a lazy record holding a Payload (or another type with a field
// `value`) with `value` under `number`.
template <typename Payload = TestPayload>
TestLazy* AddLazy(ExtensionSet* set, int number, int value) {
  auto* lazy = new TestLazy();
  static_cast<Payload*>(lazy->MutableMessage(Payload::default_instance()))->set_value(value);
  ExtensionSet::Extension* extension = set->Insert(number).first;
  extension->type = WFL::TYPE_MESSAGE;
  // The flag and the pointer go together: with is_lazy set, the set reaches the message through
  // lazymessage_value.
  extension->is_lazy = 1;
  extension->lazymessage_value = lazy;
  return lazy;
}

template <typename Payload = TestPayload>
int ValueOf(const ExtensionSet& set, int number) {
  return static_cast<const Payload&>(set.GetMessage(number, Payload::default_instance())).value();
}

class LazyExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::RegisterTestExtensions(); }
};

TEST_F(LazyExtensionTest, AccessorsGoThroughTheLazyObject) {
  // The payload's field 1 is required, so that clearing it shows.
  using test::TestRequiredPayload;
  ExtensionSet set;
  TestLazy* lazy = AddLazy<TestRequiredPayload>(&set, 9, 4);
  EXPECT_EQ(ValueOf<TestRequiredPayload>(set, 9), 4);
  MessageLite* mutable_message =
      set.MutableMessage(9, WFL::TYPE_MESSAGE, TestRequiredPayload::default_instance(), nullptr);
  EXPECT_EQ(mutable_message, &lazy->GetMessage(TestRequiredPayload::default_instance()));
  EXPECT_TRUE(set.IsInitialized());

  set.ClearExtension(9);
  EXPECT_FALSE(set.Has(9));
  EXPECT_TRUE(set.IsInitialized());  // cleared entries pass
  // Reviving the cleared entry yields the same object with its required field unset, so the check
  // fails now.
  set.MutableMessage(9, WFL::TYPE_MESSAGE, TestRequiredPayload::default_instance(), nullptr);
  EXPECT_FALSE(set.IsInitialized());

  std::unique_ptr<MessageLite> released(
      set.ReleaseMessage(9, TestRequiredPayload::default_instance()));
  EXPECT_EQ(released.get(), mutable_message);
  EXPECT_EQ(set.FindOrNull(9), nullptr);
}

TEST_F(LazyExtensionTest, WritesThroughTheLazyObjectWithTheRegisteredPrototype) {
  TestExtendee message;
  AddLazy(message.mutable_extension_set(), 9, 3);
  // One tag byte, one length byte and the two payload bytes 08 03.
  EXPECT_EQ(message.ByteSize(), 4u);
  EXPECT_EQ(Hex(test::SerializeFlat(message)), "4A 02 08 03");
  EXPECT_EQ(TestLazy::last_prototype, &TestPayload::default_instance());

  test::TestMessageSet message_set;
  AddLazy(message_set.mutable_extension_set(), 100, 1);
  // Start tag 0B, type id 10 64 (100), payload 1A 02 08 01 and end tag 0C: 1 + 2 + 4 + 1 = 8
  // bytes.
  EXPECT_EQ(message_set.ByteSize(), 8u);
  EXPECT_EQ(Hex(test::SerializeFlat(message_set)), "0B 10 64 1A 02 08 01 0C");
}

TEST_F(LazyExtensionTest, MergeCoversEveryPairing) {
  // other lazy -> new entry, lazy entry, plain entry; plain -> lazy entry.
  ExtensionSet source;
  AddLazy(&source, 1, 10);
  AddLazy(&source, 2, 20);
  AddLazy(&source, 3, 30);
  static_cast<TestPayload*>(
      source.MutableMessage(4, WFL::TYPE_MESSAGE, TestPayload::default_instance(), nullptr))
      ->set_value(40);

  ExtensionSet target;
  TestLazy* lazy2 = AddLazy(&target, 2, 0);
  target.MutableMessage(3, WFL::TYPE_MESSAGE, TestPayload::default_instance(), nullptr);
  TestLazy* lazy4 = AddLazy(&target, 4, 0);
  target.MergeFrom(source);

  // A number the target lacked takes over the lazy form of the source.
  EXPECT_TRUE(target.FindOrNull(1)->is_lazy);
  EXPECT_EQ(ValueOf(target, 1), 10);
  EXPECT_EQ(&target.GetMessage(2, TestPayload::default_instance()),
            &lazy2->GetMessage(TestPayload::default_instance()));
  EXPECT_EQ(ValueOf(target, 2), 20);
  // An existing plain entry keeps its form; the content of the lazy source is merged into it.
  EXPECT_FALSE(target.FindOrNull(3)->is_lazy);
  EXPECT_EQ(ValueOf(target, 3), 30);
  EXPECT_EQ(&target.GetMessage(4, TestPayload::default_instance()),
            &lazy4->GetMessage(TestPayload::default_instance()));
  EXPECT_EQ(ValueOf(target, 4), 40);
}

}  // namespace
}  // namespace veltra::tarvex::internal
