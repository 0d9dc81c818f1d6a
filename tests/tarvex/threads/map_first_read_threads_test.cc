// A parse leaves a map's entries unplaced, and whatever reads the map
// first places them: eight threads make that first read of one const
// message at once, each another kind of read (typed lookups, size and
// writing, reflection, text), on generated and dynamic messages. The
// placement is made once, under the map's lock, and every thread sees
// every entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/threads_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::threads {
namespace {

namespace tx = veltra::tarvex;

// 3,000 label entries over 1,000 keys and 300 part entries over 100 keys,
// each key's last entry the one that counts.
std::string MapBytes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    threads3::Tally one;
    for (int key = 0; key < 1000; ++key) {
      *one.mutable_labels(key) = "label" + std::to_string(key * 10 + round);
    }
    for (int key = 0; key < 100; ++key) {
      one.mutable_parts("part" + std::to_string(key))->set_total(key * 10 + round);
    }
    bytes += one.SerializeToNewString();
  }
  return bytes;
}

// Reads of each kind, through reflection so that generated and dynamic
// messages take the same work; each returns what it found.
std::string ReadOnce(const tx::Message& message, int kind) {
  const tx::Reflection* r = message.GetReflection();
  const tx::FieldDescriptor* labels = message.GetDescriptor()->FindFieldByName("labels");
  const tx::FieldDescriptor* parts = message.GetDescriptor()->FindFieldByName("parts");
  switch (kind % 5) {
    case 0: {
      std::string out = std::to_string(r->MapSize(message, labels));
      tx::MapValueConstRef value;
      for (int key = 0; key < 1000; key += 37) {
        tx::MapKey k;
        k.SetInt32Value(key);
        out += r->LookupMapValue(message, labels, k, &value) ? value.GetStringValue() : "-";
      }
      return out;
    }
    case 1: {
      tx::MapValueConstRef value;
      std::string out = std::to_string(r->MapSize(message, parts));
      for (int key = 0; key < 100; key += 7) {
        tx::MapKey k;
        k.SetStringValue("part" + std::to_string(key));
        if (!r->LookupMapValue(message, parts, k, &value)) return "missing part";
        out += " " + value.GetMessageValue().ToShortDebugText();
      }
      return out;
    }
    case 2:
      // The size alone: the bytes' order is the map's, which the first
      // read fixes.
      return std::to_string(message.ByteSize());
    case 3:
      // The entries view, built from the map.
      return std::to_string(r->FieldSize(message, labels)) + " " +
             std::to_string(r->FieldSize(message, parts));
    default:
      // Text prints each map's entries in key order.
      return message.ToShortDebugText();
  }
}

TEST(MapFirstReadThreadsTest, GeneratedMessage) {
  const std::string bytes = MapBytes();
  threads3::Tally parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  const threads3::Tally& shared = parsed;
  ExpectSameAsAlone([&shared](int index) {
    if (index == 5) {
      const std::string* label = shared.find_labels(999);
      return std::to_string(shared.labels_size()) + (label != nullptr ? *label : "-");
    }
    return ReadOnce(shared, index);
  });
  EXPECT_EQ(parsed.labels_size(), 1000);
  EXPECT_EQ(*parsed.find_labels(999), "label9992");
}

TEST(MapFirstReadThreadsTest, DynamicMessage) {
  const std::string bytes = MapBytes();
  tx::DynamicMessageFactory factory;
  std::unique_ptr<tx::Message> parsed(
      factory.GetPrototype(threads3::Tally::default_instance().GetDescriptor())->NewInstance());
  ASSERT_TRUE(parsed->ParseFromString(bytes));
  const tx::Message& shared = *parsed;
  ExpectSameAsAlone([&shared](int index) { return ReadOnce(shared, index); });
}

}  // namespace
}  // namespace tvxtest::threads
