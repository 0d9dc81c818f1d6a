// The typed wire path of map fields (map_entry_wire.h) in generated classes
// (generated loop and table loop around it) and dynamic messages: closed
// enum values the enum does not name, entry shapes, stream input, bytes
// that reads do not change, and writes through references kept across a
// sync of the map and its entries view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/map_entry_wire_messages.tvx.h"
#include "tests/tarvex/table_parse/map_entry_wire_table_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::mapwire {
namespace {

namespace tx = veltra::tarvex;
using tx::FieldDescriptor;

std::string Bytes(const tx::Message& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializePartialToString(&bytes));
  return bytes;
}

std::string DeterministicBytes(const tx::Message& message) {
  std::string bytes;
  {
    tx::io::StringOutputStream stream(&bytes);
    tx::io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(true);
    EXPECT_TRUE(message.SerializeToCodedStream(&output));
  }
  return bytes;
}

std::string Text(const tx::Message& message) {
  std::string text;
  EXPECT_TRUE(tx::TextFormat::Printer().WriteToString(message, &text));
  return text;
}

// An empty message of each kind with the maps of G: the generated class,
// the same type compiled for the table loop, and dynamic messages of both.
struct Kinds {
  tx::DynamicMessageFactory factory;
  std::vector<std::unique_ptr<tx::Message>> Fresh() {
    std::vector<std::unique_ptr<tx::Message>> all;
    all.emplace_back(G::default_instance().NewInstance());
    all.emplace_back(mapwire_table::G::default_instance().NewInstance());
    all.emplace_back(factory.GetPrototype(G::default_instance().GetDescriptor())->NewInstance());
    all.emplace_back(
        factory.GetPrototype(mapwire_table::G::default_instance().GetDescriptor())->NewInstance());
    return all;
  }
};

const FieldDescriptor* Field(const tx::Message& message, const char* name) {
  return message.GetDescriptor()->FindFieldByName(name);
}

// Every kind of read of the map fields: by key, their size, a walk, and
// reflection's entries view.
void ReadEveryWay(const tx::Message& message) {
  const tx::Reflection* r = message.GetReflection();
  for (const char* name : {"cmap", "subs"}) {
    const FieldDescriptor* field = Field(message, name);
    r->MapSize(message, field);
    tx::MapKey key;
    if (field->message_type()->field(0)->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      key.SetStringValue("a");
    } else {
      key.SetInt32Value(1);
    }
    tx::MapValueConstRef value;
    r->LookupMapValue(message, field, key, &value);
    r->MapHasKey(message, field, key);
    for (int i = 0; i < r->FieldSize(message, field); ++i) r->GetRepeatedMessage(message, field, i);
  }
  Text(message);
}

// The value of key 1 in cmap, or -1 without one.
int ColorOfOne(const tx::Message& message) {
  tx::MapKey key;
  key.SetInt32Value(1);
  tx::MapValueConstRef value;
  if (!message.GetReflection()->LookupMapValue(message, Field(message, "cmap"), key, &value)) {
    return -1;
  }
  return value.GetEnumValue();
}

TEST(MapEntryWireTest, UnnamedClosedEnumValueStaysWholeInUnknownFields) {
  struct Case {
    const char* what;
    std::string input;
    int color_of_one;  // -1: no entry
    std::string written;
  };
  // cmap = 8: entries 42 04 08 <key> 10 <value>.
  const std::string nine("\x42\x04\x08\x01\x10\x09", 6);
  const std::string green("\x42\x04\x08\x01\x10\x02", 6);
  const std::string minus_one =
      std::string("\x42\x0d\x08\x01\x10", 5) + std::string(9, '\xff') + std::string("\x01", 1);
  const Case cases[] = {
      {"unnamed value alone", nine, -1, nine},
      {"a valid GREEN first", green + nine, GREEN, green + nine},
      {"the unnamed value first", nine + green, GREEN, green + nine},
      // -1 read as ten bytes: written back with all ten.
      {"a 64-bit unnamed value", minus_one, -1, minus_one},
  };
  Kinds kinds;
  for (const Case& c : cases) {
    for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
      SCOPED_TRACE(std::string(c.what) + " in " + message->GetDescriptor()->full_name() + " " +
                   (message->GetReflection() ==
                            G::default_instance().GetReflection() ||
                            message->GetReflection() ==
                                mapwire_table::G::default_instance().GetReflection()
                        ? "generated"
                        : "dynamic"));
      ASSERT_TRUE(message->ParseFromString(c.input));
      EXPECT_EQ(Bytes(*message), c.written);
      ReadEveryWay(*message);
      EXPECT_EQ(ColorOfOne(*message), c.color_of_one);
      EXPECT_EQ(Bytes(*message), c.written);
      // Copied, merged and written again.
      std::unique_ptr<tx::Message> copy(message->NewInstance());
      copy->CopyFrom(*message);
      EXPECT_EQ(Bytes(*copy), c.written);
      std::unique_ptr<tx::Message> merged(message->NewInstance());
      merged->MergeFromMessage(*message);
      ReadEveryWay(*merged);
      EXPECT_EQ(Bytes(*merged), c.written);
      std::unique_ptr<tx::Message> reread(message->NewInstance());
      ASSERT_TRUE(reread->ParseFromString(Bytes(*copy)));
      EXPECT_EQ(ColorOfOne(*reread), c.color_of_one);
      EXPECT_EQ(Bytes(*reread), c.written);
    }
  }
  // The typed accessors see the map without the unnamed value.
  G g;
  ASSERT_TRUE(g.ParseFromString(green + nine));
  EXPECT_EQ(g.cmap_size(), 1);
  ASSERT_NE(g.find_cmap(1), nullptr);
  EXPECT_EQ(*g.find_cmap(1), GREEN);
  EXPECT_EQ(Bytes(g), green + nine);
}

TEST(MapEntryWireTest, EntryShapesParseAlikeInEveryKind) {
  struct Case {
    const char* what;
    bool string_keys;   // an entry of subs (9, key "a"), else of by_id (11)
    std::string entry;  // the entry's body
    bool parses;
    int64_t by_id_key;  // of the one by_id entry
    int id;             // of the one entry's value, when it parses
    const char* name;
  };
  const Case cases[] = {
      {"key then value", true, std::string("\x0a\x01" "a" "\x12\x02\x08\x05", 7), true, 0, 5, ""},
      {"value then key", true, std::string("\x12\x02\x08\x05\x0a\x01" "a", 7), true, 0, 5, ""},
      {"unknown fields inside skipped", true,
       std::string("\x18\x07\x0a\x01" "a" "\x25\x01\x02\x03\x04\x12\x02\x08\x05", 14), true, 0, 5,
       ""},
      {"a value twice merges", true,
       std::string("\x0a\x01" "a" "\x12\x02\x08\x05\x12\x03\x12\x01" "x", 12), true, 0, 5, "x"},
      {"a key twice, the last counts", true,
       std::string("\x0a\x01" "b" "\x0a\x01" "a" "\x12\x02\x08\x06", 10), true, 0, 6, ""},
      {"no value", true, std::string("\x0a\x01" "a", 3), true, 0, 0, ""},
      {"a value of another wire type skipped", true, std::string("\x0a\x01" "a" "\x10\x05", 5), true,
       0, 0, ""},
      {"truncated value", true, std::string("\x0a\x01" "a" "\x12\x05\x08\x05", 7), false, 0, 0, ""},
      {"bad varint in value", true, std::string("\x0a\x01" "a" "\x12\x02\x08\xff", 7), false, 0, 0, ""},
      {"end-group tag inside", true, std::string("\x0a\x01" "a" "\x0c", 4), false, 0, 0, ""},
      // sint64 keys: 1 is 02 on the wire, -1 is 01, 2 is 04.
      {"int key then value", false, std::string("\x08\x02\x12\x02\x08\x05", 6), true, 1, 5, ""},
      {"value then int key", false, std::string("\x12\x02\x08\x05\x08\x01", 6), true, -1, 5, ""},
      {"an int key twice, the last counts", false,
       std::string("\x08\x04\x12\x02\x08\x06\x08\x02", 8), true, 1, 6, ""},
      {"no int key", false, std::string("\x12\x02\x08\x05", 4), true, 0, 5, ""},
      {"a key of another wire type skipped", false,
       std::string("\x0d\x01\x02\x03\x04\x08\x02\x12\x02\x08\x05", 11), true, 1, 5, ""},
      {"a value twice merges, int key", false,
       std::string("\x12\x02\x08\x05\x08\x02\x12\x03\x12\x01" "x", 11), true, 1, 5, "x"},
      {"truncated int key", false, std::string("\x12\x02\x08\x05\x08\x82", 6), false, 0, 0, ""},
  };
  Kinds kinds;
  for (const Case& c : cases) {
    const std::string input = std::string(c.string_keys ? "\x4a" : "\x5a", 1) +
                              static_cast<char>(c.entry.size()) + c.entry;
    std::string first_text;
    for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
      SCOPED_TRACE(std::string(c.what) + " in " + message->GetDescriptor()->full_name());
      ASSERT_EQ(message->ParseFromString(input), c.parses);
      if (!c.parses) continue;
      const std::string text = Text(*message);
      if (first_text.empty()) first_text = text;
      EXPECT_EQ(text, first_text);
    }
    if (!c.parses) continue;
    G g;
    ASSERT_TRUE(g.ParseFromString(input)) << c.what;
    ASSERT_EQ(g.subs_size() + g.by_id_size(), 1) << c.what;
    const Sub* value = c.string_keys ? g.find_subs("a") : g.find_by_id(c.by_id_key);
    ASSERT_NE(value, nullptr) << c.what;
    EXPECT_EQ(value->id(), c.id) << c.what;
    EXPECT_EQ(value->name(), c.name) << c.what;
  }
}

TEST(MapEntryWireTest, StreamsInSmallBlocksAndDeterministicOutput) {
  G g;
  for (int i = 0; i < 3000; ++i) {
    *g.mutable_cmap(i * 7 - 9000) = static_cast<Color>(i % 4);
    Sub* sub = g.mutable_subs("key" + std::to_string(i % 1000));
    sub->set_id(i);
    sub->set_name(std::string(static_cast<size_t>(i % 40), 'n'));
  }
  g.set_tail(4);
  const std::string bytes = Bytes(g);
  const std::string sorted = DeterministicBytes(g);
  EXPECT_EQ(sorted.size(), bytes.size());
  Kinds kinds;
  for (int block : {1, 7, 64, -1}) {
    for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
      SCOPED_TRACE(message->GetDescriptor()->full_name() + " in blocks of " +
                   std::to_string(block));
      tx::io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block);
      ASSERT_TRUE(message->ParseFromZeroCopyStream(&stream));
      EXPECT_EQ(DeterministicBytes(*message), sorted);
      EXPECT_EQ(Bytes(*message).size(), bytes.size());
    }
  }
  // Bytes cut anywhere parse or fail, never crash; cut inside an entry or
  // the last field, they fail.
  for (size_t cut = 1; cut < 400; cut += 13) {
    for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
      (void)message->ParseFromString(bytes.substr(0, cut));
    }
  }
  for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, bytes.size() - 1}) {
    for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
      EXPECT_FALSE(message->ParseFromString(bytes.substr(0, cut))) << cut;
    }
  }
}

TEST(MapEntryWireTest, ReadsLeaveTheBytesAsTheyAre) {
  // Key 1 three times, key 2 once, and subs "a" twice: one entry per key is
  // kept and written, before and after any read.
  const std::string input(
      "\x42\x04\x08\x01\x10\x01" "\x42\x04\x08\x02\x10\x02" "\x42\x04\x08\x01\x10\x03"
      "\x42\x04\x08\x01\x10\x02" "\x4a\x07\x0a\x01" "a" "\x12\x02\x08\x01"
      "\x4a\x07\x0a\x01" "a" "\x12\x02\x08\x02",
      42);
  Kinds kinds;
  for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
    SCOPED_TRACE(message->GetDescriptor()->full_name());
    ASSERT_TRUE(message->ParseFromString(input));
    const std::string as_parsed = Bytes(*message);
    EXPECT_EQ(as_parsed.size(), 12u + 9u);
    ReadEveryWay(*message);
    EXPECT_EQ(Bytes(*message), as_parsed);
    EXPECT_EQ(ColorOfOne(*message), GREEN);
    EXPECT_EQ(Bytes(*message), as_parsed);
  }
  G g;
  ASSERT_TRUE(g.ParseFromString(input));
  const std::string as_parsed = Bytes(g);
  EXPECT_EQ(g.cmap_size(), 2);
  EXPECT_TRUE(g.cmap_contains(2));
  EXPECT_EQ(g.find_subs("a")->id(), 2);
  EXPECT_EQ(Bytes(g), as_parsed);
}

TEST(MapEntryWireTest, WritesThroughKeptReferencesSurviveASync) {
  Kinds kinds;
  for (std::unique_ptr<tx::Message>& message : kinds.Fresh()) {
    SCOPED_TRACE(message->GetDescriptor()->full_name());
    const tx::Reflection* r = message->GetReflection();
    const FieldDescriptor* cmap = Field(*message, "cmap");
    tx::MapKey one;
    one.SetInt32Value(1);
    tx::MapValueRef kept;
    r->InsertOrLookupMapValue(message.get(), cmap, one, &kept);
    kept.SetEnumValue(RED);
    // A reflective read builds the entries view; the kept reference is
    // written after it, and then the view is written.
    EXPECT_EQ(r->GetRepeatedMessage(*message, cmap, 0).GetReflection()->GetEnumValue(
                  r->GetRepeatedMessage(*message, cmap, 0), cmap->message_type()->field(1)),
              RED);
    kept.SetEnumValue(BLUE);
    tx::Message* entry = r->MutableRepeatedMessage(message.get(), cmap, 0);
    EXPECT_EQ(entry->GetReflection()->GetEnumValue(*entry, cmap->message_type()->field(1)), BLUE);
    // The entry got for writing counts until the map is next used by key.
    entry->GetReflection()->SetEnumValue(entry, cmap->message_type()->field(1), GREEN);
    EXPECT_EQ(ColorOfOne(*message), GREEN);
    EXPECT_EQ(Bytes(*message), std::string("\x42\x04\x08\x01\x10\x02", 6));
  }
  // The same with a pointer from the typed accessor.
  G g;
  Sub* sub = g.mutable_subs("a");
  sub->set_id(1);
  const tx::Reflection* r = g.GetReflection();
  const FieldDescriptor* subs = Field(g, "subs");
  EXPECT_EQ(Text(g), "subs {\n  key: \"a\"\n  value {\n    id: 1\n  }\n}\n");
  sub->set_id(2);
  EXPECT_EQ(g.find_subs("a")->id(), 2);
  r->MutableRepeatedMessage(&g, subs, 0);
  EXPECT_EQ(g.find_subs("a")->id(), 2);
  EXPECT_EQ(Text(g), "subs {\n  key: \"a\"\n  value {\n    id: 2\n  }\n}\n");
}

}  // namespace
}  // namespace tvxtest::mapwire
