// The lazy-message branches of the extension set, through a test-only lazy
// extension that simply holds a parsed TestPayload.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tarvex/extension_test_messages.h"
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
  ~TestLazy() override { delete message_; }

  LazyMessageExtension* New(Arena*) const override { return new TestLazy(); }
  const MessageLite& GetMessage(const MessageLite& prototype) const override {
    return message_ != nullptr ? *message_ : prototype;
  }
  MessageLite* MutableMessage(const MessageLite& prototype) override {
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
  uint64_t EncodedSize() const override {
    return message_ == nullptr ? 0 : message_->ByteSize();
  }
  uint64_t SpaceUsedBytes() const override { return sizeof(*this); }
  void MergeFrom(const LazyMessageExtension& other) override {
    const auto& from = static_cast<const TestLazy&>(other);
    if (from.message_ != nullptr) {
      MutableMessage(*from.message_)->MergeCheckedType(*from.message_);
    }
  }
  void Clear() override {
    if (message_ != nullptr) message_->Clear();
  }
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
    last_prototype = prototype;
    const MessageLite& message = GetMessage(TestPayload::Default());
    target = output->MakeRoom(target);
    target = WriteVarint32ToArray(static_cast<uint32_t>(number) << 3 | 2, target);
    target = WriteVarint32ToArray(static_cast<uint32_t>(message.ByteSize()),
                                  target);
    return message.WriteFields(target, output);
  }

  static inline const MessageLite* last_prototype = nullptr;

 private:
  MessageLite* message_ = nullptr;
};

// Puts a lazy record holding a payload with `value` under `number`.
TestLazy* AddLazy(ExtensionSet* set, int number, int value) {
  auto* lazy = new TestLazy();
  static_cast<TestPayload*>(lazy->MutableMessage(TestPayload::Default()))
      ->set_value(value);
  ExtensionSet::Extension* extension = set->Insert(number).first;
  extension->type = WFL::TYPE_MESSAGE;
  extension->is_lazy = 1;
  extension->lazymessage_value = lazy;
  return lazy;
}

int ValueOf(const ExtensionSet& set, int number) {
  return static_cast<const TestPayload&>(
             set.GetMessage(number, TestPayload::Default()))
      .value();
}

class LazyExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::RegisterTestExtensions(); }
};

TEST_F(LazyExtensionTest, AccessorsGoThroughTheLazyObject) {
  ExtensionSet set;
  TestLazy* lazy = AddLazy(&set, 9, 4);
  EXPECT_EQ(ValueOf(set, 9), 4);
  MessageLite* mutable_message =
      set.MutableMessage(9, WFL::TYPE_MESSAGE, TestPayload::Default(), nullptr);
  EXPECT_EQ(mutable_message, &lazy->GetMessage(TestPayload::Default()));

  static_cast<TestPayload*>(mutable_message)->set_require_value(true);
  set.ClearExtension(9);
  EXPECT_FALSE(set.Has(9));
  EXPECT_TRUE(set.IsInitialized());  // cleared entries pass
  set.MutableMessage(9, WFL::TYPE_MESSAGE, TestPayload::Default(), nullptr);
  EXPECT_FALSE(set.IsInitialized());

  std::unique_ptr<MessageLite> released(
      set.ReleaseMessage(9, TestPayload::Default()));
  EXPECT_EQ(released.get(), mutable_message);
  EXPECT_EQ(set.FindOrNull(9), nullptr);
}

TEST_F(LazyExtensionTest, WritesThroughTheLazyObjectWithTheRegisteredPrototype) {
  TestExtendee message;
  AddLazy(&message.extensions(), 9, 3);
  EXPECT_EQ(message.ByteSize(), 4u);
  EXPECT_EQ(Hex(test::SerializeFlat(message)), "4A 02 08 03");
  EXPECT_EQ(TestLazy::last_prototype, &TestPayload::Default());

  test::TestMessageSet message_set;
  AddLazy(&message_set.extensions(), 100, 1);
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
      source.MutableMessage(4, WFL::TYPE_MESSAGE, TestPayload::Default(), nullptr))
      ->set_value(40);

  ExtensionSet target;
  TestLazy* lazy2 = AddLazy(&target, 2, 0);
  target.MutableMessage(3, WFL::TYPE_MESSAGE, TestPayload::Default(), nullptr);
  TestLazy* lazy4 = AddLazy(&target, 4, 0);
  target.MergeFrom(source);

  EXPECT_TRUE(target.FindOrNull(1)->is_lazy);
  EXPECT_EQ(ValueOf(target, 1), 10);
  EXPECT_EQ(&target.GetMessage(2, TestPayload::Default()),
            &lazy2->GetMessage(TestPayload::Default()));
  EXPECT_EQ(ValueOf(target, 2), 20);
  EXPECT_FALSE(target.FindOrNull(3)->is_lazy);
  EXPECT_EQ(ValueOf(target, 3), 30);
  EXPECT_EQ(&target.GetMessage(4, TestPayload::Default()),
            &lazy4->GetMessage(TestPayload::Default()));
  EXPECT_EQ(ValueOf(target, 4), 40);
}

}  // namespace
}  // namespace veltra::tarvex::internal
