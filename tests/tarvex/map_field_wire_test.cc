// Map fields on the wire: a dynamic message whose map was written through the
// map (so only the map is current) writes the bytes of its entries, sorted by
// key when the output is deterministic, each entry with both its fields.
// While the map is current it is what gets sized, written and merged, even
// when the entries view was built too: values edited in place reach only the
// map, and the view may hold a key twice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/map_schema_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::AddField;
using ::veltra::tarvex::testing::AddMapField;
using ::veltra::tarvex::testing::Serialized;

// message Holder { map<int32, string> m = 1; } in package mw, with its
// map-entry type Holder.MEntry { int32 key = 1; string value = 2; }.
FileDescriptorTvx HolderFile() {
  FileDescriptorTvx file;
  file.set_name("mw/holder.tvx");
  file.set_package("mw");
  DescriptorTvx* holder = file.add_message_type();
  holder->set_name("Holder");
  AddMapField(holder, ".mw.Holder", "m", 1, "MEntry", FieldDescriptorTvx::TYPE_INT32,
              FieldDescriptorTvx::TYPE_STRING);
  return file;
}

class MapFieldWireTest : public ::testing::Test {
 protected:
  MapFieldWireTest() {
    const FileDescriptor* file = pool_.BuildFile(HolderFile());
    EXPECT_NE(file, nullptr);
    holder_type_ = pool_.FindMessageTypeByName("mw.Holder");
    map_field_ = holder_type_->FindFieldByName("m");
  }

  void Insert(Message* message, int32_t key, const std::string& value) {
    MapKey map_key;
    map_key.SetInt32Value(key);
    MapValueRef ref;
    message->GetReflection()->InsertOrLookupMapValue(message, map_field_, map_key, &ref);
    ref.SetStringValue(value);
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* holder_type_ = nullptr;
  const FieldDescriptor* map_field_ = nullptr;
};

TEST_F(MapFieldWireTest, DeterministicOutputWritesKeysInOrder) {
  std::unique_ptr<Message> holder(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(holder.get(), 3, "c");
  Insert(holder.get(), 1, "a");
  Insert(holder.get(), 2, "b");
  // Each entry: tag 0A, length 5, key 08 k, value 12 01 v.
  EXPECT_EQ(Serialized(*holder, true), std::string("\x0a\x05\x08\x01\x12\x01" "a"
                                                   "\x0a\x05\x08\x02\x12\x01" "b"
                                                   "\x0a\x05\x08\x03\x12\x01" "c",
                                                   21));
  EXPECT_EQ(holder->ByteSize(), 21u);

  // Without the flag the entries come in the map's own order; the bytes
  // parse back to the same map.
  std::unique_ptr<Message> back(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  ASSERT_TRUE(back->ParseFromString(Serialized(*holder, false)));
  EXPECT_EQ(Serialized(*back, true), Serialized(*holder, true));
}

TEST_F(MapFieldWireTest, EntryWritesBothFieldsEvenAtTheirDefaults) {
  std::unique_ptr<Message> holder(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(holder.get(), -1, "a");
  EXPECT_EQ(Serialized(*holder, true),
            std::string("\x0a\x0e\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x12\x01" "a", 16));

  std::unique_ptr<Message> zero(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(zero.get(), 0, "");
  EXPECT_EQ(Serialized(*zero, true), std::string("\x0a\x04\x08\x00\x12\x00", 6));
}

// A tvx3 file of package mw3:
//   message Dict {
//     map<string, int32> counts = 1;   // entry CountsEntry
//     map<string, Item> items = 2;     // entry ItemsEntry
//   }
//   message Item { int32 n = 1; }
FileDescriptorTvx DictFile() {
  FileDescriptorTvx file;
  file.set_name("mw3/dict.tvx");
  file.set_package("mw3");
  file.set_syntax("tvx3");
  DescriptorTvx* item = file.add_message_type();
  item->set_name("Item");
  AddField(item, "n", 1, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* dict = file.add_message_type();
  dict->set_name("Dict");
  AddMapField(dict, ".mw3.Dict", "counts", 1, "CountsEntry", FieldDescriptorTvx::TYPE_STRING,
              FieldDescriptorTvx::TYPE_INT32);
  AddMapField(dict, ".mw3.Dict", "items", 2, "ItemsEntry", FieldDescriptorTvx::TYPE_STRING,
              FieldDescriptorTvx::TYPE_MESSAGE, ".mw3.Item");
  return file;
}

class MapCurrentSideTest : public ::testing::Test {
 protected:
  MapCurrentSideTest() {
    EXPECT_NE(pool_.BuildFile(DictFile()), nullptr);
    dict_type_ = pool_.FindMessageTypeByName("mw3.Dict");
    counts_ = dict_type_->FindFieldByName("counts");
    items_ = dict_type_->FindFieldByName("items");
  }

  std::unique_ptr<Message> NewDict() {
    return std::unique_ptr<Message>(factory_.GetPrototype(dict_type_)->NewInstance());
  }

  static MapKey Key(const std::string& text) {
    MapKey key;
    key.SetStringValue(text);
    return key;
  }

  int32_t Count(Message* dict, const std::string& key) {
    MapValueConstRef value;
    EXPECT_TRUE(dict->GetReflection()->LookupMapValue(*dict, counts_, Key(key), &value));
    return value.GetInt32Value();
  }

  // Adds `delta` to every count through the map's iteration cursor.
  void AddThroughCursor(Message* dict, int32_t delta) {
    const Reflection* reflection = dict->GetReflection();
    for (MapEntryCursor it = reflection->MapBegin(dict, counts_),
                        end = reflection->MapEnd(dict, counts_);
         it != end; ++it) {
      MapValueRef* value = it.MutableValueRef();
      value->SetInt32Value(value->GetInt32Value() + delta);
    }
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* dict_type_ = nullptr;
  const FieldDescriptor* counts_ = nullptr;
  const FieldDescriptor* items_ = nullptr;
};

// counts entries as bytes: 0A 05 0A 01 <key> 10 <value>.
std::string CountEntry(char key, char value) {
  return std::string("\x0a\x05\x0a\x01", 4) + key + '\x10' + value;
}

TEST_F(MapCurrentSideTest, EditsThroughTheMapReachTheWire) {
  const std::string a1 = CountEntry('a', 1);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Message>()> make;
    std::string expected;  // deterministic bytes
  };
  const std::vector<Case> cases = {
      {"cursor edit after a parse",
       [this, &a1] {
         std::unique_ptr<Message> dict = NewDict();
         EXPECT_TRUE(dict->ParseFromString(a1));
         AddThroughCursor(dict.get(), 100);
         EXPECT_EQ(Count(dict.get(), "a"), 101);
         return dict;
       },
       CountEntry('a', 101)},
      {"cursor edit after the map was read",
       [this, &a1] {
         std::unique_ptr<Message> dict = NewDict();
         EXPECT_TRUE(dict->ParseFromString(a1));
         EXPECT_EQ(Count(dict.get(), "a"), 1);
         AddThroughCursor(dict.get(), 100);
         return dict;
       },
       CountEntry('a', 101)},
      {"cursor edit after a serialization",
       [this, &a1] {
         std::unique_ptr<Message> dict = NewDict();
         EXPECT_TRUE(dict->ParseFromString(a1));
         EXPECT_EQ(Serialized(*dict, false), a1);
         AddThroughCursor(dict.get(), 100);
         return dict;
       },
       CountEntry('a', 101)},
      {"value reference kept across serializations",
       [this] {
         std::unique_ptr<Message> dict = NewDict();
         MapValueRef value;
         EXPECT_TRUE(dict->GetReflection()->InsertOrLookupMapValue(dict.get(), counts_,
                                                                Key("z"), &value));
         value.SetInt32Value(1);
         EXPECT_EQ(Serialized(*dict, false), CountEntry('z', 1));
         value.SetInt32Value(2);
         return dict;
       },
       CountEntry('z', 2)},
      {"text with a repeated key, then MapSize",
       [this] {
         std::unique_ptr<Message> dict = NewDict();
         EXPECT_TRUE(TextFormat::ParseText(
             "counts {key:\"b\" value:2} counts {key:\"a\" value:1} "
             "counts {key:\"b\" value:3}",
             dict.get()));
         EXPECT_EQ(dict->GetReflection()->MapSize(*dict, counts_), 2);
         return dict;
       },
       CountEntry('a', 1) + CountEntry('b', 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> dict = c.make();
    EXPECT_EQ(dict->ByteSize(), c.expected.size());
    EXPECT_EQ(Serialized(*dict, true), c.expected);
    // The map's own order holds the same entries.
    std::unique_ptr<Message> back = NewDict();
    ASSERT_TRUE(back->ParseFromString(Serialized(*dict, false)));
    EXPECT_EQ(back->GetReflection()->FieldSize(*back, counts_),
              dict->GetReflection()->MapSize(*dict, counts_));
    EXPECT_EQ(Serialized(*back, true), c.expected);
  }
}

// Every other reader of a map field sees a value edited in place through the
// map: the text printer, the repeated-field view, swap, a copy into a message
// of another factory, a merge of more bytes.
TEST_F(MapCurrentSideTest, OtherReadersSeeAnEditThroughTheMap) {
  const std::string a101 = CountEntry('a', 101);
  struct Case {
    const char* name;
    std::function<void(Message* edited)> check;
  };
  const std::vector<Case> cases = {
      {"text",
       [](Message* edited) {
         EXPECT_EQ(edited->ToShortDebugText(), "counts { key: \"a\" value: 101 }");
       }},
      {"repeated-field view",
       [this](Message* edited) {
         const Reflection* reflection = edited->GetReflection();
         ASSERT_EQ(reflection->FieldSize(*edited, counts_), 1);
         const Message& entry = reflection->GetRepeatedMessage(*edited, counts_, 0);
         EXPECT_EQ(entry.ToShortDebugText(), "key: \"a\" value: 101");
       }},
      {"swap",
       [this, &a101](Message* edited) {
         std::unique_ptr<Message> other = NewDict();
         edited->GetReflection()->Swap(edited, other.get());
         EXPECT_EQ(Serialized(*other, true), a101);
         EXPECT_EQ(Serialized(*edited, true), "");
       }},
      {"copy into another factory's message",
       [this, &a101](Message* edited) {
         DynamicMessageFactory other_factory;
         std::unique_ptr<Message> copy(other_factory.GetPrototype(dict_type_)->NewInstance());
         copy->CopyFrom(*edited);
         EXPECT_EQ(Serialized(*copy, true), a101);
       }},
      {"merge of more bytes",
       [this, &a101](Message* edited) {
         ASSERT_TRUE(edited->MergeFromString(CountEntry('b', 2)));
         EXPECT_EQ(Count(edited, "a"), 101);
         EXPECT_EQ(Serialized(*edited, true), a101 + CountEntry('b', 2));
       }},
      {"edit through the repeated-field view afterwards",
       [this](Message* edited) {
         const Reflection* reflection = edited->GetReflection();
         Message* entry = reflection->MutableRepeatedMessage(edited, counts_, 0);
         entry->GetReflection()->SetInt32(entry, entry->GetDescriptor()->FindFieldByName("value"),
                                          5);
         EXPECT_EQ(Count(edited, "a"), 5);
         EXPECT_EQ(Serialized(*edited, true), CountEntry('a', 5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> dict = NewDict();
    ASSERT_TRUE(dict->ParseFromString(CountEntry('a', 1)));
    AddThroughCursor(dict.get(), 100);
    c.check(dict.get());
  }
}

// A merge reads the source's map while it is current, also into a target
// whose entries view is the newer side.
TEST_F(MapCurrentSideTest, MergeReadsTheSourceMap) {
  std::unique_ptr<Message> from = NewDict();
  ASSERT_TRUE(from->ParseFromString(CountEntry('a', 1)));
  AddThroughCursor(from.get(), 100);
  std::unique_ptr<Message> to = NewDict();
  ASSERT_TRUE(to->ParseFromString(CountEntry('b', 5)));
  to->MergeFromMessage(*from);
  EXPECT_EQ(Serialized(*to, true), CountEntry('a', 101) + CountEntry('b', 5));
  std::unique_ptr<Message> copy = NewDict();
  copy->CopyFrom(*from);
  EXPECT_EQ(Serialized(*copy, true), CountEntry('a', 101));
}

// DropUnknownFields cleans message values on whichever side is current:
// the map once it was read, the entries view straight after a parse.
TEST_F(MapCurrentSideTest, DropUnknownFieldsCleansMapValuesOnEitherSide) {
  // items {key:"a" value {n:7, unknown field 3 = 5}}.
  const std::string with_unknown("\x12\x09\x0a\x01" "a" "\x12\x04\x08\x07\x18\x05", 11);
  const std::string clean("\x12\x07\x0a\x01" "a" "\x12\x02\x08\x07", 9);
  for (const bool read_map_first : {false, true}) {
    SCOPED_TRACE(read_map_first ? "map current" : "entries view current");
    std::unique_ptr<Message> dict = NewDict();
    ASSERT_TRUE(dict->ParseFromString(with_unknown));
    if (read_map_first) {
      EXPECT_EQ(dict->GetReflection()->MapSize(*dict, items_), 1);
    }
    dict->DropUnknownFields();
    EXPECT_EQ(Serialized(*dict, true), clean);
  }
}

// Written from a current map, a tvx3 string key with invalid UTF-8 is
// reported once and written unchanged, as any tvx3 string field is; a tvx2
// string value is not checked.
TEST_F(MapCurrentSideTest, InvalidUtf8InAMapIsReportedAndWritten) {
  static int errors;
  errors = 0;
  const LogHandler previous = SetLogHandler(
      [](LogLevel level, const char*, int32_t, const std::string&) {
        if (level == LOGLEVEL_ERROR) ++errors;
      });
  const std::string invalid("\xc3\x28", 2);
  std::unique_ptr<Message> dict = NewDict();
  MapValueRef value;
  dict->GetReflection()->InsertOrLookupMapValue(dict.get(), counts_, Key(invalid), &value);
  value.SetInt32Value(1);
  // 0A 06, key 0A 02 C3 28, value 10 01.
  EXPECT_EQ(Serialized(*dict, true), std::string("\x0a\x06\x0a\x02\xc3\x28\x10\x01", 8));
  EXPECT_EQ(errors, 1);

  DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(HolderFile()), nullptr);
  const Descriptor* holder_type = pool.FindMessageTypeByName("mw.Holder");
  DynamicMessageFactory factory;  // goes before the pool its types live in
  std::unique_ptr<Message> holder(factory.GetPrototype(holder_type)->NewInstance());
  MapKey key;
  key.SetInt32Value(1);
  holder->GetReflection()->InsertOrLookupMapValue(holder.get(), holder_type->FindFieldByName("m"),
                                                  key, &value);
  value.SetStringValue(invalid);
  EXPECT_EQ(Serialized(*holder, true), std::string("\x0a\x06\x08\x01\x12\x02\xc3\x28", 8));
  EXPECT_EQ(errors, 1);
  SetLogHandler(previous);
}

// A description may give a map entry a group value (tvx2); written from a
// current map it takes the group's start and end tags, as its entry message
// would.
TEST(MapGroupValueTest, AGroupValueIsWrittenFromTheMapAsFromItsEntry) {
  FileDescriptorTvx file;
  file.set_name("mw2/group_map.tvx");
  file.set_package("mw2");
  DescriptorTvx* item = file.add_message_type();
  item->set_name("Item");
  AddField(item, "n", 1, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* holder = file.add_message_type();
  holder->set_name("Holder");
  AddMapField(holder, ".mw2.Holder", "groups", 1, "GroupsEntry", FieldDescriptorTvx::TYPE_INT32,
              FieldDescriptorTvx::TYPE_GROUP, ".mw2.Item");
  DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(file), nullptr);
  DynamicMessageFactory factory;
  const Descriptor* type = pool.FindMessageTypeByName("mw2.Holder");
  std::unique_ptr<Message> message(factory.GetPrototype(type)->NewInstance());
  const FieldDescriptor* field = type->FindFieldByName("groups");
  MapKey map_key;
  map_key.SetInt32Value(5);
  MapValueRef ref;
  message->GetReflection()->InsertOrLookupMapValue(message.get(), field, map_key, &ref);
  Message* group = ref.MutableMessageValue();
  group->GetReflection()->SetInt32(group, group->GetDescriptor()->FindFieldByName("n"), 7);
  // groups { key: 5 value (group) { n: 7 } }: entry 0a 06, key 08 05,
  // value 13 08 07 14.
  const std::string expected("\x0a\x06\x08\x05\x13\x08\x07\x14", 8);
  EXPECT_EQ(message->ByteSize(), expected.size());
  EXPECT_EQ(Serialized(*message, true), expected);
}

}  // namespace
}  // namespace veltra::tarvex
