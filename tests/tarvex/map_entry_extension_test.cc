// An extension whose type is a map-entry type is not a map field: it is an
// ordinary repeated message extension, kept in the extension set, on every
// path (size, writing, parsing, merging, copying, swapping, the initialized
// test, the text format), and reflection's map calls refuse it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "tests/tarvex/map_schema_util.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/repeated_field_accessor.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FatalText;
using ::veltra::tarvex::testing::FromHex;
using ::veltra::tarvex::testing::ToHex;

using ::veltra::tarvex::testing::AddField;
using ::veltra::tarvex::testing::AddMapEntryType;
using ::veltra::tarvex::testing::Serialized;

// A tvx2 file of package mx:
//   message Req { required int32 a = 1; }
//   message Holder {
//     optional int32 plain = 1;
//     extensions 100 to 199;
//     message BarsEntry { map_entry; optional int32 key = 1; optional string value = 2; }
//     message ReqsEntry { map_entry; optional int32 key = 1; optional Req value = 2; }
//   }
//   extend Holder {
//     repeated Holder.BarsEntry bars = 100;
//     repeated Holder.ReqsEntry reqs = 101;
//   }
FileDescriptorTvx HolderFile() {
  FileDescriptorTvx file;
  file.set_name("mx/holder.tvx");
  file.set_package("mx");
  DescriptorTvx* req = file.add_message_type();
  req->set_name("Req");
  AddField(req, "a", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* holder = file.add_message_type();
  holder->set_name("Holder");
  AddField(holder, "plain", 1, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx::ExtensionRange* range = holder->add_extension_range();
  range->set_start(100);
  range->set_end(200);
  AddMapEntryType(holder, "BarsEntry", FieldDescriptorTvx::TYPE_INT32, FieldDescriptorTvx::TYPE_STRING);
  AddMapEntryType(holder, "ReqsEntry", FieldDescriptorTvx::TYPE_INT32, FieldDescriptorTvx::TYPE_MESSAGE,
                  ".mx.Req");
  for (auto [name, number, entry] : {std::tuple{"bars", 100, ".mx.Holder.BarsEntry"},
                                     std::tuple{"reqs", 101, ".mx.Holder.ReqsEntry"}}) {
    FieldDescriptorTvx* extension = file.add_extension();
    extension->set_name(name);
    extension->set_number(number);
    extension->set_label(FieldDescriptorTvx::LABEL_REPEATED);
    extension->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
    extension->set_type_name(entry);
    extension->set_extendee(".mx.Holder");
  }
  return file;
}

// plain = 7, then two bars entries out of key order, each
// A2 06 <length 5> 08 <key> 12 01 <value>: {2, "b"} and {1, "a"}.
const char kHolderHex[] = "08 07 a2 06 05 08 02 12 01 62 a2 06 05 08 01 12 01 61";

class MapEntryExtensionTest : public ::testing::Test {
 public:
  MapEntryExtensionTest() {
    EXPECT_NE(pool_.BuildFile(HolderFile()), nullptr);
    holder_type_ = pool_.FindMessageTypeByName("mx.Holder");
    bars_ = pool_.FindExtensionByName("mx.bars");
    reqs_ = pool_.FindExtensionByName("mx.reqs");
  }

  std::unique_ptr<Message> NewHolder() {
    return std::unique_ptr<Message>(factory_.GetPrototype(holder_type_)->NewInstance());
  }

  std::unique_ptr<Message> ParsedHolder() {
    std::unique_ptr<Message> holder = NewHolder();
    EXPECT_TRUE(holder->ParseFromString(FromHex(kHolderHex)));
    return holder;
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* holder_type_ = nullptr;
  const FieldDescriptor* bars_ = nullptr;
  const FieldDescriptor* reqs_ = nullptr;
};

TEST_F(MapEntryExtensionTest, IsNoMapField) {
  ASSERT_NE(bars_, nullptr);
  EXPECT_TRUE(bars_->has_map_entry_type());
  EXPECT_FALSE(bars_->is_map());
}

// Each path leaves a holder whose bytes are the parsed ones, entries in
// the order they came (an extension's elements are not sorted by key).
TEST_F(MapEntryExtensionTest, EveryPathKeepsTheEntriesAsRepeatedMessages) {
  struct PathCase {
    const char* name;
    std::function<std::unique_ptr<Message>(MapEntryExtensionTest*)> result;
  };
  const PathCase cases[] = {
      {"parse", [](MapEntryExtensionTest* t) { return t->ParsedHolder(); }},
      {"merge",
       [](MapEntryExtensionTest* t) {
         std::unique_ptr<Message> to = t->NewHolder();
         to->MergeFromMessage(*t->ParsedHolder());
         return to;
       }},
      {"copy",
       [](MapEntryExtensionTest* t) {
         std::unique_ptr<Message> to = t->NewHolder();
         to->CopyFrom(*t->ParsedHolder());
         return to;
       }},
      {"swap",
       [](MapEntryExtensionTest* t) {
         std::unique_ptr<Message> from = t->ParsedHolder();
         std::unique_ptr<Message> to = t->NewHolder();
         to->GetReflection()->Swap(from.get(), to.get());
         EXPECT_EQ(from->ByteSize(), 0u);
         return to;
       }},
      {"swap of the extension alone",
       [](MapEntryExtensionTest* t) {
         std::unique_ptr<Message> from = t->ParsedHolder();
         std::unique_ptr<Message> to = t->NewHolder();
         to->GetReflection()->SetInt32(to.get(), t->holder_type_->FindFieldByName("plain"), 7);
         to->GetReflection()->SwapFields(from.get(), to.get(), {t->bars_});
         EXPECT_EQ(ToHex(from->SerializeToNewString()), "08 07");
         return to;
       }},
      {"text print and parse",
       [](MapEntryExtensionTest* t) {
         std::string text;
         EXPECT_TRUE(TextFormat::WriteToString(*t->ParsedHolder(), &text));
         EXPECT_EQ(text,
                   "plain: 7\n"
                   "[mx.bars] {\n  key: 2\n  value: \"b\"\n}\n"
                   "[mx.bars] {\n  key: 1\n  value: \"a\"\n}\n");
         std::unique_ptr<Message> to = t->NewHolder();
         EXPECT_TRUE(TextFormat::ParseText(text, to.get()));
         return to;
       }},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> holder = c.result(this);
    const Reflection* reflection = holder->GetReflection();
    ASSERT_EQ(reflection->FieldSize(*holder, bars_), 2);
    EXPECT_EQ(reflection->GetRepeatedMessage(*holder, bars_, 0).GetReflection()->GetInt32(
                  reflection->GetRepeatedMessage(*holder, bars_, 0),
                  bars_->message_type()->map_key()),
              2);
    EXPECT_EQ(holder->ByteSize(), FromHex(kHolderHex).size());
    EXPECT_EQ(ToHex(holder->SerializeToNewString()), kHolderHex);
    EXPECT_EQ(ToHex(Serialized(*holder, true)), kHolderHex);
    EXPECT_TRUE(holder->IsInitialized());
  }
}

TEST_F(MapEntryExtensionTest, InitializedTestWalksTheElements) {
  // reqs: one entry {key 1, value Req {}}: A2 06 ... is field 100; field
  // 101 is AA 06. The value lacks its required a.
  std::unique_ptr<Message> holder = NewHolder();
  const std::string bytes = FromHex("aa 06 04 08 01 12 00");
  ASSERT_TRUE(holder->ParsePartialFromString(bytes));
  EXPECT_FALSE(holder->IsInitialized());
  EXPECT_EQ(holder->MissingFieldsText(), "(mx.reqs)[0].value.a");
  EXPECT_EQ(ToHex(holder->SerializePartialToNewString()), ToHex(bytes));

  // An element without its value is judged, and written, with the value's
  // default instance, as every entry of that type is.
  ASSERT_TRUE(holder->ParsePartialFromString(FromHex("aa 06 02 08 01")));
  EXPECT_FALSE(holder->IsInitialized());
  EXPECT_EQ(holder->MissingFieldsText(), "(mx.reqs)[0].value.a");
  EXPECT_EQ(ToHex(holder->SerializePartialToNewString()), ToHex(bytes));

  // With a = 3 it is initialized, and copies judge alike.
  ASSERT_TRUE(holder->ParseFromString(FromHex("aa 06 06 08 01 12 02 08 03")));
  EXPECT_TRUE(holder->IsInitialized());
  std::unique_ptr<Message> copy = NewHolder();
  copy->CopyFrom(*holder);
  EXPECT_TRUE(copy->IsInitialized());
  EXPECT_EQ(ToHex(copy->SerializeToNewString()), "aa 06 06 08 01 12 02 08 03");
}

TEST_F(MapEntryExtensionTest, MapCallsRefuseIt) {
  std::unique_ptr<Message> holder = ParsedHolder();
  const Reflection* reflection = holder->GetReflection();
  MapKey key;
  key.SetInt32Value(1);
  MapValueRef value;
  MapValueConstRef const_value;
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"\"MapSize\"", [&] { reflection->MapSize(*holder, bars_); }},
      {"\"GetMapData\"", [&] { reflection->GetMapData(*holder, bars_); }},
      {"\"GetMapData\"", [&] { reflection->MapDataForWrite(holder.get(), bars_); }},
      {"\"LookupMapValue\"", [&] { reflection->MapHasKey(*holder, bars_, key); }},
      {"\"LookupMapValue\"", [&] { reflection->LookupMapValue(*holder, bars_, key, &const_value); }},
      {"\"InsertOrLookupMapValue\"",
       [&] { reflection->InsertOrLookupMapValue(holder.get(), bars_, key, &value); }},
      {"\"DeleteMapValue\"", [&] { reflection->DeleteMapValue(holder.get(), bars_, key); }},
      {"\"MapBegin\"", [&] { reflection->MapBegin(holder.get(), bars_); }},
      {"\"MapEnd\"", [&] { reflection->MapEnd(holder.get(), bars_); }},
  };
  for (const auto& [method, call] : calls) {
    SCOPED_TRACE(method);
    const std::string text = FatalText(call);
    EXPECT_NE(text.find(method), std::string::npos) << text;
    EXPECT_NE(text.find("Problem     : Field is not a map field."), std::string::npos) << text;
  }
  // The repeated-field accessors see its two entry messages in the
  // extension set.
  const internal::RepeatedFieldAccessor* accessor = reflection->RepeatedAccessorFor(bars_);
  EXPECT_EQ(accessor, internal::MessageAccessor());
  EXPECT_EQ(accessor->Size(reflection->RepeatedFieldStorage(
                holder.get(), bars_, FieldDescriptor::CPPTYPE_MESSAGE, nullptr)),
            2);
  // The extension is untouched.
  EXPECT_EQ(ToHex(holder->SerializeToNewString()), kHolderHex);
}

}  // namespace
}  // namespace veltra::tarvex
