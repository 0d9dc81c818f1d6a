// Map fields of generated classes: the typed accessors, their agreement with
// reflection's entries view of the same field, parsing that keeps the last
// of equal keys, and the generated classes against dynamic messages of the
// same types on random fills, in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tests/fuzz/reflective_fill.h"
#include "tests/tarvex/map_tvx2_messages.tvx.h"
#include "tests/tarvex/map_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::maps {
namespace {

namespace tx = veltra::tarvex;
using tx::FieldDescriptor;

std::string Text(const tx::Message& message) {
  std::string text;
  EXPECT_TRUE(tx::TextFormat::Printer().WriteToString(message, &text));
  return text;
}

std::string Bytes(const tx::Message& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializePartialToString(&bytes));
  return bytes;
}

// The same fills on every machine.
using Random = tarvex_fuzz::SeedRandom;

// Sets the singular field `field` to a value from a small set, so that map
// keys repeat.
void SetSmall(tx::Message* message, const FieldDescriptor* field, Random* random) {
  const tx::Reflection* r = message->GetReflection();
  const int64_t small = static_cast<int64_t>(random->Below(5)) - 2;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(message, field, static_cast<int32_t>(small)); break;
    case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(message, field, small * 1000000000000); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(message, field, static_cast<uint32_t>(small + 2)); break;
    case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(message, field, static_cast<uint64_t>(small + 2) << 40); break;
    case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(message, field, static_cast<float>(small) / 4); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(message, field, static_cast<double>(small) / 8); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(message, field, small > 0); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(message, field, static_cast<int>(small + 2) % 2); break;
    case FieldDescriptor::CPPTYPE_STRING:
      r->SetString(message, field, std::string(static_cast<size_t>(small + 2), 'k'));
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      tx::Message* sub = r->MutableMessage(message, field);
      for (int i = 0; i < sub->GetDescriptor()->field_count(); ++i) {
        const FieldDescriptor* member = sub->GetDescriptor()->field(i);
        if (!member->is_repeated() && random->Below(3) != 0) SetSmall(sub, member, random);
      }
      break;
    }
  }
}

// Fills every map field through reflection's entries view (0 to 4 entries,
// keys often equal), the singular fields at random, and a child or two.
void FillThroughEntries(tx::Message* message, Random* random, int depth) {
  const tx::Descriptor* type = message->GetDescriptor();
  const tx::Reflection* r = message->GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_map()) {
      for (uint64_t n = random->Below(5); n > 0; --n) {
        tx::Message* entry = r->AddMessage(message, field);
        if (random->Below(4) != 0) SetSmall(entry, field->message_type()->field(0), random);
        if (random->Below(4) != 0) SetSmall(entry, field->message_type()->field(1), random);
      }
    } else if (field->is_repeated()) {
      if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth > 0 &&
          random->Below(2) == 0) {
        FillThroughEntries(r->AddMessage(message, field), random, depth - 1);
      }
    } else if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE && random->Below(2) == 0) {
      SetSmall(message, field, random);
    }
  }
}

TEST(GeneratedMapFieldTest, TypedAccessorsFindInsertEraseAndIterate) {
  Maps maps;
  EXPECT_EQ(maps.points_size(), 0);
  EXPECT_EQ(maps.find_points("a"), nullptr);
  maps.mutable_points("a")->set_x(1);
  maps.mutable_points("b")->set_y(2);
  maps.mutable_points("a")->set_label("first");  // the same value again
  ASSERT_EQ(maps.points_size(), 2);
  ASSERT_NE(maps.find_points("a"), nullptr);
  EXPECT_EQ(maps.find_points("a")->x(), 1);
  EXPECT_EQ(maps.find_points("a")->label(), "first");
  EXPECT_TRUE(maps.points_contains("b"));
  EXPECT_FALSE(maps.points_contains("c"));

  *maps.mutable_names(-7) = "minus seven";
  *maps.mutable_shades(int64_t{1} << 40) = SHADE_LIGHT;
  *maps.mutable_weights(3) = 0.5;
  *maps.mutable_blobs(~uint64_t{0}) = std::string("\0\xff", 2);
  *maps.mutable_flags(true) = -1;
  *maps.mutable_switches(-1) = true;
  EXPECT_EQ(*maps.find_names(-7), "minus seven");
  EXPECT_EQ(*maps.find_shades(int64_t{1} << 40), SHADE_LIGHT);
  EXPECT_EQ(*maps.find_weights(3), 0.5);
  EXPECT_EQ(*maps.find_blobs(~uint64_t{0}), std::string("\0\xff", 2));
  EXPECT_EQ(*maps.find_flags(true), -1);
  EXPECT_EQ(maps.find_flags(false), nullptr);
  EXPECT_TRUE(*maps.find_switches(-1));

  std::map<std::string, int32_t> seen;
  for (const auto& entry : maps.points()) seen[entry.key] = entry.value.x() + entry.value.y();
  EXPECT_EQ(seen, (std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}));

  EXPECT_TRUE(maps.erase_points("a"));
  EXPECT_FALSE(maps.erase_points("a"));
  EXPECT_EQ(maps.points_size(), 1);
  maps.clear_points();
  EXPECT_EQ(maps.points_size(), 0);
  EXPECT_TRUE(maps.points().empty());
  EXPECT_EQ(Maps::default_instance().points_size(), 0);
  EXPECT_EQ(Maps::default_instance().GetReflection()->FieldSize(
                Maps::default_instance(), Maps::default_instance().GetDescriptor()->FindFieldByName("points")),
            0);
}

TEST(GeneratedMapFieldTest, TypedAccessAndReflectionEntriesStayInStep) {
  Maps maps;
  const tx::Reflection* r = maps.GetReflection();
  const FieldDescriptor* names = Maps::default_instance().GetDescriptor()->FindFieldByName("names");
  *maps.mutable_names(1) = "one";
  *maps.mutable_names(2) = "two";
  // The entries view is built from the map.
  ASSERT_EQ(r->FieldSize(maps, names), 2);
  std::map<int32_t, std::string> from_entries;
  for (int i = 0; i < 2; ++i) {
    const tx::Message& entry = r->GetRepeatedMessage(maps, names, i);
    const tx::Reflection* er = entry.GetReflection();
    from_entries[er->GetInt32(entry, entry.GetDescriptor()->field(0))] =
        er->GetString(entry, entry.GetDescriptor()->field(1));
  }
  EXPECT_EQ(from_entries, (std::map<int32_t, std::string>{{1, "one"}, {2, "two"}}));
  // Written through the view, the map is rebuilt from it, last key kept.
  tx::Message* added = r->AddMessage(&maps, names);
  added->GetReflection()->SetInt32(added, added->GetDescriptor()->field(0), 1);
  added->GetReflection()->SetString(added, added->GetDescriptor()->field(1), "uno");
  EXPECT_EQ(maps.names_size(), 2);
  EXPECT_EQ(*maps.find_names(1), "uno");
  // And written by key again, the view follows.
  EXPECT_TRUE(maps.erase_names(2));
  EXPECT_EQ(r->FieldSize(maps, names), 1);
  EXPECT_EQ(Text(maps), "names {\n  key: 1\n  value: \"uno\"\n}\n");
  // Reflection's map operations reach the same map.
  tx::MapKey key;
  key.SetInt32Value(3);
  tx::MapValueRef value;
  EXPECT_TRUE(r->InsertOrLookupMapValue(&maps, names, key, &value));
  value.SetStringValue("tres");
  EXPECT_EQ(*maps.find_names(3), "tres");
  EXPECT_EQ(r->MapSize(maps, names), 2);
  *maps.mutable_names(3) = "three";
  tx::MapValueConstRef read;
  ASSERT_TRUE(r->LookupMapValue(maps, names, key, &read));
  EXPECT_EQ(read.GetStringValue(), "three");
  int walked = 0;
  for (tx::MapEntryCursor it = r->MapBegin(&maps, names), end = r->MapEnd(&maps, names);
       it != end; ++it) {
    ++walked;
  }
  EXPECT_EQ(walked, 2);
}

TEST(GeneratedMapFieldTest, ParseKeepsTheLastOfEqualKeys) {
  // names (3) twice with key 5: {1: 5, 2: "a"} then {1: 5, 2: "b"}, then an
  // entry with neither key nor value (key 0, value "").
  const std::string bytes("\x1a\x05\x08\x05\x12\x01" "a" "\x1a\x05\x08\x05\x12\x01" "b" "\x1a\x00", 16);
  Maps maps;
  ASSERT_TRUE(maps.ParseFromString(bytes));
  tx::DynamicMessageFactory factory;
  std::unique_ptr<tx::Message> dynamic(
      factory.GetPrototype(Maps::default_instance().GetDescriptor())->NewInstance());
  ASSERT_TRUE(dynamic->ParseFromString(bytes));
  // Both keep one entry per key from the parse on, and write the same two
  // entries, 1a 05 08 05 12 01 'b' and 1a 04 08 00 12 00, each in its own
  // map's order, before and after the map is read by key.
  EXPECT_EQ(Text(maps), Text(*dynamic));
  const std::string as_parsed = Bytes(maps);
  EXPECT_EQ(as_parsed.size(), 13u);
  EXPECT_EQ(Bytes(*dynamic).size(), 13u);
  EXPECT_EQ(maps.names_size(), 2);
  EXPECT_EQ(*maps.find_names(5), "b");
  EXPECT_EQ(*maps.find_names(0), "");
  EXPECT_EQ(Bytes(maps), as_parsed);
  // A malformed entry fails the parse.
  EXPECT_FALSE(maps.ParseFromString(std::string("\x1a\x05\x08\x05\x12\x09" "a", 7)));
}

// `message` written and parsed again: one entry per key, as a map holds
// them (an entries view written through reflection may hold a key twice).
std::unique_ptr<tx::Message> Reparsed(const tx::Message& message) {
  std::unique_ptr<tx::Message> copy(message.NewInstance());
  EXPECT_TRUE(copy->ParsePartialFromString(Bytes(message)));
  return copy;
}

// Bytes of either kind parse into the other to the same contents; the
// generated class sizes and writes what the dynamic message does.
void ExpectAgreement(const tx::Message& prototype, uint64_t seed) {
  SCOPED_TRACE(prototype.GetDescriptor()->full_name() + " seed " + std::to_string(seed));
  tx::DynamicMessageFactory factory;
  const tx::Message* dynamic_prototype = factory.GetPrototype(prototype.GetDescriptor());
  Random random(seed);
  std::unique_ptr<tx::Message> dynamic(dynamic_prototype->NewInstance());
  FillThroughEntries(dynamic.get(), &random, 1);
  std::unique_ptr<tx::Message> generated(prototype.NewInstance());
  ASSERT_TRUE(generated->ParsePartialFromString(Bytes(*dynamic)));
  EXPECT_EQ(Text(*generated), Text(*Reparsed(*dynamic)));
  EXPECT_EQ(generated->ByteSize(), dynamic->ByteSize());
  EXPECT_EQ(generated->IsInitialized(), dynamic->IsInitialized());

  // The generated one filled through its own entries view, read back.
  Random again(seed);
  std::unique_ptr<tx::Message> filled(prototype.NewInstance());
  FillThroughEntries(filled.get(), &again, 1);
  std::unique_ptr<tx::Message> back(dynamic_prototype->NewInstance());
  ASSERT_TRUE(back->ParsePartialFromString(Bytes(*filled)));
  EXPECT_EQ(Text(*back), Text(*Reparsed(*filled)));
  EXPECT_EQ(Text(*filled), Text(*dynamic));
  // The same entries, each in its own map's order.
  EXPECT_EQ(Bytes(*filled).size(), Bytes(*dynamic).size());
  EXPECT_EQ(Text(*Reparsed(*filled)), Text(*Reparsed(*dynamic)));

  // Copy, merge into a filled message, clear.
  std::unique_ptr<tx::Message> merged(prototype.NewInstance());
  merged->CopyFrom(*generated);
  merged->MergeFromMessage(*filled);
  std::unique_ptr<tx::Message> dynamic_merged(dynamic_prototype->NewInstance());
  dynamic_merged->CopyFrom(*dynamic);
  dynamic_merged->MergeFromMessage(*back);
  EXPECT_EQ(Text(*Reparsed(*merged)), Text(*Reparsed(*dynamic_merged)));
  merged->Clear();
  EXPECT_EQ(Text(*merged), "");
}

// A map of message values prints from its map while the map is current and
// from its entries view once reflection wrote that: the same text, nested
// maps included, and with a printer of the caller's for the map field.
TEST(GeneratedMapFieldTest, MessageValuesPrintAlikeFromTheMapAndFromItsView) {
  maps2::Holder holder;
  holder.mutable_needed("b")->set_id(2);
  maps2::Needed* a = holder.mutable_needed("a");
  a->set_id(1);
  a->set_note("first");
  holder.mutable_next()->mutable_needed("z")->set_id(3);
  const FieldDescriptor* needed = holder.GetDescriptor()->FindFieldByName("needed");
  const std::string from_map = Text(holder);
  EXPECT_NE(from_map.find("key: \"a\""), std::string::npos) << from_map;
  EXPECT_LT(from_map.find("key: \"a\""), from_map.find("key: \"b\""));
  EXPECT_NE(from_map.find("key: \"z\""), std::string::npos) << from_map;

  tx::TextFormat::Printer with_field_printer;
  ASSERT_TRUE(with_field_printer.AddFieldPrinter(
      needed, new tx::TextFormat::FastFieldValuePrinter));
  std::string custom_from_map;
  ASSERT_TRUE(with_field_printer.WriteToString(holder, &custom_from_map));

  const tx::Reflection* r = holder.GetReflection();
  r->MutableRepeatedMessage(&holder, needed, 0);
  r->MutableRepeatedMessage(holder.mutable_next(), needed, 0);
  EXPECT_EQ(Text(holder), from_map);
  std::string custom_from_view;
  ASSERT_TRUE(with_field_printer.WriteToString(holder, &custom_from_view));
  EXPECT_EQ(custom_from_view, custom_from_map);
}

TEST(GeneratedMapFieldTest, AgreesWithDynamicMessagesOnRandomFills) {
  for (uint64_t seed = 0; seed < 40; ++seed) {
    ExpectAgreement(Maps::default_instance(), seed);
    ExpectAgreement(maps2::Holder::default_instance(), seed);
  }
}

TEST(GeneratedMapFieldTest, TypedFillsReadBackAsDynamicMessages) {
  tx::DynamicMessageFactory factory;
  for (uint64_t seed = 0; seed < 20; ++seed) {
    Random random(seed);
    Maps maps;
    for (uint64_t n = random.Below(6); n > 0; --n) {
      const int32_t key = static_cast<int32_t>(random.Below(4));
      maps.mutable_points(std::string(static_cast<size_t>(key), 'p'))->set_x(key);
      *maps.mutable_totals(key - 2) = static_cast<int64_t>(random.Next());
      *maps.mutable_ratios(-key) = static_cast<float>(key) / 3;
      *maps.mutable_labels(std::to_string(key)) = std::string(static_cast<size_t>(key), 'v');
      if (random.Below(3) == 0) maps.erase_totals(0);
    }
    maps.set_plain(static_cast<int32_t>(seed));
    std::unique_ptr<tx::Message> dynamic(
        factory.GetPrototype(Maps::default_instance().GetDescriptor())->NewInstance());
    ASSERT_TRUE(dynamic->ParseFromString(Bytes(maps)));
    EXPECT_EQ(Text(*dynamic), Text(maps)) << seed;
    Maps again;
    ASSERT_TRUE(again.ParseFromString(Bytes(*dynamic)));
    EXPECT_EQ(Text(again), Text(maps)) << seed;
  }
}

TEST(GeneratedMapFieldTest, CopySwapAndArena) {
  tx::Arena arena;
  auto* on_arena = tx::Arena::CreateMaybeMessage<Maps>(&arena);
  on_arena->mutable_points("x")->set_x(3);
  *on_arena->mutable_labels("k") = std::string(100, 'v');
  Maps copy(*on_arena);
  EXPECT_EQ(copy.find_points("x")->x(), 3);
  Maps other;
  *other.mutable_names(9) = "nine";
  copy.SwapContents(&other);
  EXPECT_EQ(*copy.find_names(9), "nine");
  EXPECT_EQ(copy.points_size(), 0);
  EXPECT_EQ(other.find_points("x")->x(), 3);
  // Across arenas the contents are copied.
  on_arena->SwapContents(&copy);
  EXPECT_EQ(*on_arena->find_names(9), "nine");
  EXPECT_EQ(copy.find_points("x")->x(), 3);
  EXPECT_EQ(*copy.find_labels("k"), std::string(100, 'v'));
}

TEST(GeneratedMapFieldTest, MessageValuesCountForIsInitialized) {
  maps2::Holder holder;
  holder.mutable_needed("a")->set_note("no id");
  EXPECT_FALSE(holder.IsInitialized());
  holder.mutable_needed("a")->set_id(1);
  EXPECT_TRUE(holder.IsInitialized());
  holder.SetExtension(maps2::extra, 5);
  *holder.mutable_far(-300) = "far";
  *holder.mutable_closed(1) = maps2::CLOSED_ONE;
  maps2::Holder back;
  ASSERT_TRUE(back.ParseFromString(Bytes(holder)));
  EXPECT_EQ(back.GetExtension(maps2::extra), 5);
  EXPECT_EQ(*back.find_far(-300), "far");
  EXPECT_EQ(Text(back), Text(holder));
}

}  // namespace
}  // namespace tvxtest::maps
