// A map whose values are messages with required fields: an entry whose
// value is absent stands for the value type's default instance, which is
// what the map holds once it is built from the entries. Whichever side of
// the field is newer, IsInitialized gives one verdict, the missing-fields
// text names the same path, and the verdict agrees with a parse of the
// bytes the message writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/tarvex/map_schema_util.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FromHex;
using ::veltra::tarvex::testing::ToHex;

using ::veltra::tarvex::testing::AddField;
using ::veltra::tarvex::testing::AddMapField;

// A tvx2 file of package mv:
//   message Req { required int32 a = 1; }
//   message M { map<int32, Req> v = 1; }   // entry M.VEntry
FileDescriptorTvx MapOfRequiredFile() {
  FileDescriptorTvx file;
  file.set_name("mv/map_of_required.tvx");
  file.set_package("mv");
  DescriptorTvx* req = file.add_message_type();
  req->set_name("Req");
  AddField(req, "a", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  AddMapField(m, ".mv.M", "v", 1, "VEntry", FieldDescriptorTvx::TYPE_INT32,
              FieldDescriptorTvx::TYPE_MESSAGE, ".mv.Req");
  return file;
}

class MapMessageValueTest : public ::testing::Test {
 protected:
  MapMessageValueTest() {
    EXPECT_NE(pool_.BuildFile(MapOfRequiredFile()), nullptr);
    type_ = pool_.FindMessageTypeByName("mv.M");
    field_ = type_->FindFieldByName("v");
  }

  std::unique_ptr<Message> NewM() {
    return std::unique_ptr<Message>(factory_.GetPrototype(type_)->NewInstance());
  }

  // The verdict a parse of the message's own bytes gives.
  bool ParsedBytesInitialized(const Message& message) {
    std::string bytes;
    EXPECT_TRUE(message.SerializePartialToString(&bytes));
    std::unique_ptr<Message> parsed = NewM();
    EXPECT_TRUE(parsed->ParsePartialFromString(bytes));
    return parsed->IsInitialized();
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* type_ = nullptr;
  const FieldDescriptor* field_ = nullptr;
};

// The ways an entry gets into the field, each with the verdict it must
// get: an absent value is the default Req, which lacks `a`.
struct EntryCase {
  const char* name;
  std::function<void(Message*, const FieldDescriptor*)> add;
  bool initialized;
  const char* missing;
};

TEST_F(MapMessageValueTest, OneVerdictWhicheverSideIsNewer) {
  const FieldDescriptor* value_field = field_->message_type()->map_value();
  const FieldDescriptor* a = pool_.FindMessageTypeByName("mv.Req")->FindFieldByName("a");
  const EntryCase cases[] = {
      {"entry with nothing set",
       [](Message* m, const FieldDescriptor* f) { m->GetReflection()->AddMessage(m, f); }, false,
       "v[0].value.a"},
      {"entry with only a key",
       [](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         entry->GetReflection()->SetInt32(entry, f->message_type()->map_key(), 4);
       },
       false, "v[0].value.a"},
      {"entry whose value lacks a",
       [value_field](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         entry->GetReflection()->MutableMessage(entry, value_field);
       },
       false, "v[0].value.a"},
      {"entry whose value has a",
       [value_field, a](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         Message* value = entry->GetReflection()->MutableMessage(entry, value_field);
         value->GetReflection()->SetInt32(value, a, 1);
       },
       true, ""},
      {"map value inserted by key",
       [](Message* m, const FieldDescriptor* f) {
         MapKey key;
         key.SetInt32Value(3);
         MapValueRef value;
         m->GetReflection()->InsertOrLookupMapValue(m, f, key, &value);
       },
       false, "v[0].value.a"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> m = NewM();
    c.add(m.get(), field_);
    const Reflection* reflection = m->GetReflection();
    // As written: one side newer than the other.
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    EXPECT_EQ(ParsedBytesInitialized(*m), c.initialized);
    // The map side read (built from the entries when they were newer).
    EXPECT_EQ(reflection->MapSize(*m, field_), 1);
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    // The entries view read (built from the map when it was newer).
    EXPECT_EQ(reflection->FieldSize(*m, field_), 1);
    reflection->GetRepeatedMessage(*m, field_, 0);
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    EXPECT_EQ(ParsedBytesInitialized(*m), c.initialized);

    // A copy judges as the original does.
    std::unique_ptr<Message> copy = NewM();
    copy->CopyFrom(*m);
    EXPECT_EQ(copy->IsInitialized(), c.initialized);
  }
}

TEST_F(MapMessageValueTest, BytesOfAnEntryWithoutValueParseAsItsDefault) {
  // 0A 00: one entry, neither key nor value written.
  std::unique_ptr<Message> m = NewM();
  {
    QuietLogScope quiet;
    EXPECT_FALSE(m->ParseFromString(FromHex("0a 00")));
  }
  ASSERT_TRUE(m->ParsePartialFromString(FromHex("0a 00")));
  EXPECT_FALSE(m->IsInitialized());
  EXPECT_EQ(m->MissingFieldsText(), "v[0].value.a");
  // 0A 04 12 02 08 05: an entry whose value has a = 5.
  ASSERT_TRUE(m->ParseFromString(FromHex("0a 04 12 02 08 05")));
  EXPECT_TRUE(m->IsInitialized());
  std::string bytes;
  ASSERT_TRUE(m->SerializeToString(&bytes));
  EXPECT_EQ(ToHex(bytes), "0a 06 08 00 12 02 08 05");
}

}  // namespace
}  // namespace veltra::tarvex
