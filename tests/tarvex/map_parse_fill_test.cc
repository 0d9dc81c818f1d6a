// A parse into an empty map field leaves its entries unplaced until the
// map is first read: whatever that read is (a lookup, a size, a write, the
// entries view, a cursor, a copy, a swap, a merge, a clear, a second parse,
// the message's destruction), it finds one entry per key with the last
// value read, in generated and dynamic messages, on the heap and on an
// arena. References into a map that was read stay put through a later
// parse, and readers on several threads place the entries once.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tarvex/map_tvx2_messages.tvx.h"
#include "tests/tarvex/map_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::maps {
namespace {

namespace tx = veltra::tarvex;

// What the maps hold after a parse: the last value read for each key.
struct Contents {
  std::map<int32_t, std::string> names;
  std::map<std::string, int32_t> points;  // the value's x
  std::map<uint32_t, double> weights;
  std::map<std::string, std::string> labels;
};

// Entries one at a time, keys repeating: entry i of each map, written as
// a message of its own, so that the bytes read them in this order.
std::string EntryBytes(int first, int count, Contents* contents) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) {
    Maps one;
    const int32_t name_key = i % 37 - 5;
    *one.mutable_names(name_key) = "name" + std::to_string(i);
    contents->names[name_key] = "name" + std::to_string(i);
    const std::string point_key = "p" + std::to_string(i % 23);
    one.mutable_points(point_key)->set_x(i);
    contents->points[point_key] = i;
    *one.mutable_weights(static_cast<uint32_t>(i % 11)) = i * 0.5;
    contents->weights[static_cast<uint32_t>(i % 11)] = i * 0.5;
    // Long values: a value dropped for a later one must be freed.
    const std::string label_key = std::string(20, 'k') + std::to_string(i % 13);
    *one.mutable_labels(label_key) = std::string(30, 'v') + std::to_string(i);
    contents->labels[label_key] = std::string(30, 'v') + std::to_string(i);
    std::string entry;
    EXPECT_TRUE(one.SerializeToString(&entry));
    bytes += entry;
  }
  return bytes;
}

const tx::FieldDescriptor* Field(const tx::Message& message, const char* name) {
  return message.GetDescriptor()->FindFieldByName(name);
}

// `message` holds exactly `expected`, read through reflection.
void ExpectContents(const tx::Message& message, const Contents& expected) {
  const tx::Reflection* r = message.GetReflection();
  const tx::FieldDescriptor* names = Field(message, "names");
  const tx::FieldDescriptor* points = Field(message, "points");
  const tx::FieldDescriptor* weights = Field(message, "weights");
  const tx::FieldDescriptor* labels = Field(message, "labels");
  EXPECT_EQ(r->MapSize(message, names), static_cast<int>(expected.names.size()));
  EXPECT_EQ(r->MapSize(message, points), static_cast<int>(expected.points.size()));
  EXPECT_EQ(r->MapSize(message, weights), static_cast<int>(expected.weights.size()));
  EXPECT_EQ(r->MapSize(message, labels), static_cast<int>(expected.labels.size()));
  tx::MapValueConstRef value;
  for (const auto& [key, text] : expected.names) {
    tx::MapKey k;
    k.SetInt32Value(key);
    ASSERT_TRUE(r->LookupMapValue(message, names, k, &value)) << key;
    EXPECT_EQ(value.GetStringValue(), text);
  }
  for (const auto& [key, x] : expected.points) {
    tx::MapKey k;
    k.SetStringValue(key);
    ASSERT_TRUE(r->LookupMapValue(message, points, k, &value)) << key;
    const tx::Message& point = value.GetMessageValue();
    EXPECT_EQ(point.GetReflection()->GetInt32(point, Field(point, "x")), x);
  }
  for (const auto& [key, weight] : expected.weights) {
    tx::MapKey k;
    k.SetUInt32Value(key);
    ASSERT_TRUE(r->LookupMapValue(message, weights, k, &value)) << key;
    EXPECT_EQ(value.GetDoubleValue(), weight);
  }
  for (const auto& [key, text] : expected.labels) {
    tx::MapKey k;
    k.SetStringValue(key);
    ASSERT_TRUE(r->LookupMapValue(message, labels, k, &value)) << key;
    EXPECT_EQ(value.GetStringValue(), text);
  }
}

// The first thing done with a freshly parsed message, and the message
// whose contents are then checked (the parsed one, or `other`, which
// starts empty).
struct FirstRead {
  const char* name;
  std::function<const tx::Message*(tx::Message* parsed, tx::Message* other, Contents* expected)>
      read;
};

const FirstRead kFirstReads[] = {
    {"lookup",
     [](tx::Message* parsed, tx::Message*, Contents*) {
       tx::MapKey key;
       key.SetInt32Value(-5);
       EXPECT_TRUE(parsed->GetReflection()->MapHasKey(*parsed, Field(*parsed, "names"), key));
       return parsed;
     }},
    {"size",
     [](tx::Message* parsed, tx::Message*, Contents* expected) {
       EXPECT_EQ(parsed->GetReflection()->MapSize(*parsed, Field(*parsed, "labels")),
                 static_cast<int>(expected->labels.size()));
       return parsed;
     }},
    {"write",
     [](tx::Message* parsed, tx::Message* other, Contents*) {
       std::string bytes;
       EXPECT_TRUE(parsed->SerializeToString(&bytes));
       EXPECT_EQ(bytes.size(), parsed->ByteSize());
       EXPECT_TRUE(other->ParseFromString(bytes));
       return other;
     }},
    {"text",
     [](tx::Message* parsed, tx::Message* other, Contents*) {
       std::string text;
       EXPECT_TRUE(tx::TextFormat::Printer().WriteToString(*parsed, &text));
       EXPECT_TRUE(tx::TextFormat::ParseText(text, other));
       return other;
     }},
    {"entries view",
     [](tx::Message* parsed, tx::Message*, Contents* expected) {
       const tx::Reflection* r = parsed->GetReflection();
       const tx::FieldDescriptor* names = Field(*parsed, "names");
       EXPECT_EQ(r->FieldSize(*parsed, names), static_cast<int>(expected->names.size()));
       // A write through the view: the map is rebuilt from it.
       tx::Message* entry = r->AddMessage(parsed, names);
       entry->GetReflection()->SetInt32(entry, entry->GetDescriptor()->field(0), 1000);
       entry->GetReflection()->SetString(entry, entry->GetDescriptor()->field(1), "added");
       expected->names[1000] = "added";
       return parsed;
     }},
    {"cursor",
     [](tx::Message* parsed, tx::Message*, Contents* expected) {
       const tx::Reflection* r = parsed->GetReflection();
       const tx::FieldDescriptor* weights = Field(*parsed, "weights");
       int walked = 0;
       for (tx::MapEntryCursor it = r->MapBegin(parsed, weights);
            it != r->MapEnd(parsed, weights); ++it) {
         EXPECT_EQ(it.GetValueRef().GetDoubleValue(),
                   expected->weights.at(it.GetKey().GetUInt32Value()));
         ++walked;
       }
       EXPECT_EQ(walked, static_cast<int>(expected->weights.size()));
       return parsed;
     }},
    {"copy",
     [](tx::Message* parsed, tx::Message* other, Contents*) {
       other->CopyFrom(*parsed);
       return other;
     }},
    {"merge into another",
     [](tx::Message* parsed, tx::Message* other, Contents*) {
       other->MergeFromMessage(*parsed);
       return other;
     }},
    {"swap",
     [](tx::Message* parsed, tx::Message* other, Contents*) {
       parsed->GetReflection()->Swap(parsed, other);
       return other;
     }},
    {"space used",
     [](tx::Message* parsed, tx::Message*, Contents*) {
       EXPECT_GT(parsed->SpaceUsedBytes(), 0u);
       return parsed;
     }},
    {"second parse",
     [](tx::Message* parsed, tx::Message*, Contents* expected) {
       EXPECT_TRUE(parsed->MergeFromString(EntryBytes(1000, 60, expected)));
       return parsed;
     }},
    {"clear, parse again",
     [](tx::Message* parsed, tx::Message*, Contents* expected) {
       parsed->Clear();
       EXPECT_EQ(parsed->GetReflection()->MapSize(*parsed, Field(*parsed, "points")), 0);
       *expected = Contents();
       EXPECT_TRUE(parsed->MergeFromString(EntryBytes(50, 80, expected)));
       return parsed;
     }},
    {"destroyed unread", [](tx::Message*, tx::Message*, Contents*) { return nullptr; }},
};

TEST(MapParseFillTest, EveryFirstReadFindsTheLastValueOfEachKey) {
  tx::DynamicMessageFactory factory;
  const tx::Message* dynamic = factory.GetPrototype(Maps::default_instance().GetDescriptor());
  for (const tx::Message* prototype : {static_cast<const tx::Message*>(&Maps::default_instance()),
                                       dynamic}) {
    for (bool on_arena : {false, true}) {
      for (const FirstRead& first : kFirstReads) {
        SCOPED_TRACE(std::string(first.name) + (prototype == dynamic ? " dynamic" : " generated") +
                     (on_arena ? " arena" : " heap"));
        tx::Arena arena;
        Contents expected;
        const std::string bytes = EntryBytes(0, 300, &expected);
        tx::Message* parsed = prototype->NewInstanceOnArena(on_arena ? &arena : nullptr);
        std::unique_ptr<tx::Message> owned(on_arena ? nullptr : parsed);
        // `other` on the heap, so that a swap crosses arenas.
        std::unique_ptr<tx::Message> other(prototype->NewInstance());
        ASSERT_TRUE(parsed->ParseFromString(bytes));
        const tx::Message* result = first.read(parsed, other.get(), &expected);
        if (result != nullptr) ExpectContents(*result, expected);
      }
    }
  }
}

// A parse that fails part way leaves what it read unplaced: the message is
// still read, cleared, parsed again and destroyed cleanly.
TEST(MapParseFillTest, AFailedParseLeavesAReadableMap) {
  tx::DynamicMessageFactory factory;
  const tx::Message* dynamic = factory.GetPrototype(Maps::default_instance().GetDescriptor());
  Contents expected;
  const std::string bytes = EntryBytes(0, 200, &expected);
  for (const tx::Message* prototype : {static_cast<const tx::Message*>(&Maps::default_instance()),
                                       dynamic}) {
    for (bool on_arena : {false, true}) {
      for (bool read : {false, true}) {
        tx::Arena arena;
        tx::Message* parsed = prototype->NewInstanceOnArena(on_arena ? &arena : nullptr);
        std::unique_ptr<tx::Message> owned(on_arena ? nullptr : parsed);
        EXPECT_FALSE(parsed->ParseFromString(bytes.substr(0, bytes.size() - 3)));
        if (!read) continue;
        EXPECT_GT(parsed->GetReflection()->MapSize(*parsed, Field(*parsed, "labels")), 0);
        parsed->Clear();
        ASSERT_TRUE(parsed->ParseFromString(bytes));
        ExpectContents(*parsed, expected);
      }
    }
  }
}

// A value reference taken from a map that was read stays the value of its
// key through later parses, which reach it in place; a message value is
// replaced by a later entry's, as a parse of its key always did.
TEST(MapParseFillTest, KeptReferencesSeeLaterParsesOfTheirKey) {
  tx::Arena arena;
  for (tx::Arena* on : {static_cast<tx::Arena*>(nullptr), &arena}) {
    Maps* maps = tx::Arena::CreateMaybeMessage<Maps>(on);
    Contents expected;
    ASSERT_TRUE(maps->ParseFromString(EntryBytes(0, 100, &expected)));
    std::string* name = maps->mutable_names(-5);
    double* weight = maps->mutable_weights(3);
    ASSERT_TRUE(maps->MergeFromString(EntryBytes(100, 40, &expected)));
    EXPECT_EQ(maps->mutable_names(-5), name);
    EXPECT_EQ(maps->mutable_weights(3), weight);
    EXPECT_EQ(*name, expected.names.at(-5));
    EXPECT_EQ(*weight, expected.weights.at(3));
    ExpectContents(*maps, expected);
    if (on == nullptr) delete maps;
  }
}

// Readers of one parsed message on several threads: the first read of
// each places the entries, once, and every reader finds them all.
TEST(MapParseFillTest, ConcurrentFirstReadsFindEveryEntry) {
  Contents expected;
  const std::string bytes = EntryBytes(0, 2000, &expected);
  for (int round = 0; round < 4; ++round) {
    Maps maps;
    ASSERT_TRUE(maps.ParseFromString(bytes));
    const Maps& shared = maps;
    std::vector<int> found(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        for (const auto& [key, text] : expected.names) {
          const std::string* value = shared.find_names(key);
          if (value != nullptr && *value == text) ++found[static_cast<size_t>(t)];
        }
        if (shared.labels_size() == static_cast<int>(expected.labels.size())) {
          ++found[static_cast<size_t>(t)];
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (int count : found) EXPECT_EQ(count, static_cast<int>(expected.names.size()) + 1);
  }
}

namespace {

void PutVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

void PutEntry(int field, const std::string& entry, std::string* out) {
  PutVarint(static_cast<uint64_t>(field) << 3 | 2, out);
  PutVarint(entry.size(), out);
  *out += entry;
}

}  // namespace

// Many more entries than keys, in one parse and across two with no read
// between: the parse compacts what it holds as it goes, and every key
// still ends with its last value: a scalar, a string and a message value,
// the keys of a few repeating among some 70,000 new ones (a compaction's
// walk of that many placed entries must not grow with their square).
TEST(MapParseFillTest, EntriesFarOutnumberingTheirKeysKeepTheLastValues) {
  constexpr int kEntries = (1 << 18) + 20000;
  std::map<int64_t, int64_t> totals;
  std::map<std::string, std::string> labels;
  std::map<std::string, int32_t> points;
  std::string bytes;
  size_t half = 0;
  for (int i = 0; i < kEntries; ++i) {
    const int64_t key = i % 4 == 0 ? 1000 + i : i % 5;
    std::string entry;
    entry.push_back(0x08);
    PutVarint(static_cast<uint64_t>(key << 1), &entry);  // zigzag of a key >= 0
    entry.push_back(0x10);
    PutVarint(static_cast<uint64_t>(i), &entry);
    PutEntry(8, entry, &bytes);
    totals[key] = i;

    const std::string text_key = "k" + std::to_string(key);
    const std::string label = std::string(24, 'v') + std::to_string(i);
    entry.clear();
    entry.push_back(0x0a);
    PutVarint(text_key.size(), &entry);
    entry += text_key;
    entry.push_back(0x12);
    PutVarint(label.size(), &entry);
    entry += label;
    PutEntry(14, entry, &bytes);
    labels[text_key] = label;

    std::string point;
    point.push_back(0x08);
    PutVarint(static_cast<uint64_t>(i), &point);
    entry.clear();
    entry.push_back(0x0a);
    PutVarint(text_key.size(), &entry);
    entry += text_key;
    entry.push_back(0x12);
    PutVarint(point.size(), &entry);
    entry += point;
    PutEntry(2, entry, &bytes);
    points[text_key] = i;
    if (i == kEntries / 2) half = bytes.size();
  }

  tx::DynamicMessageFactory factory;
  const tx::Message* dynamic = factory.GetPrototype(Maps::default_instance().GetDescriptor());
  // Generated on the heap, dynamic on an arena: both walks of a
  // compaction (heap nodes in memory order, an arena's through the buckets).
  for (const tx::Message* prototype : {static_cast<const tx::Message*>(&Maps::default_instance()),
                                       dynamic}) {
    for (bool on_arena : {prototype == dynamic}) {
      for (bool in_two_parses : {false, true}) {
        SCOPED_TRACE(std::string(prototype == dynamic ? "dynamic" : "generated") +
                     (on_arena ? " arena" : " heap") + (in_two_parses ? " two parses" : ""));
        tx::Arena arena;
        tx::Message* parsed = prototype->NewInstanceOnArena(on_arena ? &arena : nullptr);
        std::unique_ptr<tx::Message> owned(on_arena ? nullptr : parsed);
        if (in_two_parses) {
          ASSERT_TRUE(parsed->ParseFromString(bytes.substr(0, half)));
          ASSERT_TRUE(parsed->MergeFromString(bytes.substr(half)));
        } else {
          ASSERT_TRUE(parsed->ParseFromString(bytes));
        }
        const tx::Reflection* r = parsed->GetReflection();
        EXPECT_EQ(r->MapSize(*parsed, Field(*parsed, "totals")), static_cast<int>(totals.size()));
        EXPECT_EQ(r->MapSize(*parsed, Field(*parsed, "labels")), static_cast<int>(labels.size()));
        EXPECT_EQ(r->MapSize(*parsed, Field(*parsed, "points")), static_cast<int>(points.size()));
        tx::MapValueConstRef value;
        for (const auto& [key, total] : totals) {
          tx::MapKey k;
          k.SetInt64Value(key);
          ASSERT_TRUE(r->LookupMapValue(*parsed, Field(*parsed, "totals"), k, &value)) << key;
          EXPECT_EQ(value.GetInt64Value(), total);
        }
        for (const auto& [key, label] : labels) {
          tx::MapKey k;
          k.SetStringValue(key);
          ASSERT_TRUE(r->LookupMapValue(*parsed, Field(*parsed, "labels"), k, &value)) << key;
          EXPECT_EQ(value.GetStringValue(), label);
        }
        for (const auto& [key, x] : points) {
          tx::MapKey k;
          k.SetStringValue(key);
          ASSERT_TRUE(r->LookupMapValue(*parsed, Field(*parsed, "points"), k, &value)) << key;
          const tx::Message& point = value.GetMessageValue();
          EXPECT_EQ(point.GetReflection()->GetInt32(point, Field(point, "x")), x);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tvxtest::maps
