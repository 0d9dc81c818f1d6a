// The required-field verdict of the Parse entry points. A parse into a
// cleared message skips the walk of IsInitialized when every field loop
// found its type's required fields; the verdict must stay that of the walk
// (a partial parse, then IsInitialized) for every input, whichever loop
// parses a message: generated, table-driven, reflective, an extension's or
// a message-set item's (also one buffered before its type id).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "tests/tarvex/required_parse_test_messages.tvx.h"
#include "tests/tarvex/table_parse/table_parse_test_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_required_test::Holder;
using ::tarvex_required_test::Item;
using ::tarvex_required_test::Leaf;
using ::tarvex_required_test::Root;
using ::tarvex_table_parse_test::All;
using testing::Delimited;
using testing::Tag;
using testing::Varint;

std::string LeafBytes(bool with_id) {
  Leaf leaf;
  if (with_id) leaf.set_id(7);
  leaf.set_name("leaf");
  return leaf.SerializePartialToNewString();
}

// A message-set item: type id, then the message, or the message first (the
// parser buffers it until the type id comes).
std::string ItemBytes(const std::string& message, bool message_first) {
  const std::string type_id = Tag(2, 0) + Varint(1000);
  const std::string body = Delimited(3, message);
  return Tag(1, 3) + (message_first ? body + type_id : type_id + body) + Tag(1, 4);
}

std::string ItemMessage(bool with_key) {
  Item item;
  if (with_key) item.set_key("k");
  return item.SerializePartialToNewString();
}

// A holder with every kind of place for a required field, each complete
// unless the field is named in `missing`.
std::string HolderBytes(const std::string& missing) {
  Holder holder;
  holder.mutable_leaf()->set_id(1);
  holder.add_leaves()->set_id(2);
  Leaf* second = holder.add_leaves();
  if (missing != "leaves") second->set_id(3);
  if (missing == "leaf") holder.mutable_leaf()->clear_id();
  holder.mutable_box()->set_size(4);
  if (missing == "box") holder.mutable_box()->clear_size();
  holder.mutable_child()->mutable_leaf()->set_id(5);
  if (missing == "child") holder.mutable_child()->mutable_leaf()->clear_id();
  std::string bytes = holder.SerializePartialToNewString();
  bytes += Delimited(100, LeafBytes(missing != "ext_leaf"));
  bytes += Delimited(101, LeafBytes(true)) + Delimited(101, LeafBytes(missing != "ext_leaves"));
  const bool message_first = missing == "buffered_item" || missing == "buffered_complete";
  bytes += Delimited(6, ItemBytes(ItemMessage(missing != "item" && missing != "buffered_item"),
                                  message_first));
  return bytes;
}

// ParseFromString's verdict on `bytes` against the walk's, in a fresh
// message, in one that held a complete tree before, on an arena and from
// one-byte chunks.
template <typename T>
void ExpectWalkVerdict(const std::string& bytes, const std::string& complete,
                       const std::string& what) {
  SCOPED_TRACE(what);
  T partial;
  const bool expected = partial.ParsePartialFromString(bytes) && partial.IsInitialized();
  T fresh;
  EXPECT_EQ(fresh.ParseFromString(bytes), expected);
  T reused;
  ASSERT_TRUE(reused.ParseFromString(complete));
  EXPECT_EQ(reused.ParseFromString(bytes), expected);
  Arena arena;
  EXPECT_EQ(Arena::CreateMaybeMessage<T>(&arena)->ParseFromString(bytes), expected);
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
  T chunked;
  EXPECT_EQ(chunked.ParseFromZeroCopyStream(&stream), expected);
}

TEST(RequiredFieldsParseTest, GeneratedLoopsGetTheWalksVerdict) {
  QuietLogScope quiet;  // missing required fields are logged
  const std::string complete = HolderBytes("");
  Holder holder;
  ASSERT_TRUE(holder.ParseFromString(complete));
  const struct {
    const char* missing;
    bool ok;
  } cases[] = {
      {"", true},          {"leaf", false},          {"leaves", false},
      {"box", false},      {"child", false},         {"ext_leaf", false},
      {"ext_leaves", false}, {"item", false},        {"buffered_item", false},
      {"buffered_complete", true},
  };
  for (const auto& c : cases) {
    const std::string bytes = HolderBytes(c.missing);
    ExpectWalkVerdict<Holder>(bytes, complete, c.missing);
    EXPECT_EQ(Holder().ParseFromString(bytes), c.ok) << c.missing;
  }
}

TEST(RequiredFieldsParseTest, TableLoopsGetTheWalksVerdict) {
  QuietLogScope quiet;  // missing required fields are logged
  All complete_message;
  complete_message.set_needed(1);
  complete_message.mutable_child()->set_needed(2);
  complete_message.add_r_child()->set_needed(3);
  complete_message.mutable_far_child()->set_needed(4);
  const std::string complete = complete_message.SerializeToNewString();
  const std::string child_without_needed = Delimited(17, Tag(1, 0) + Varint(5));
  const std::string ext_child = Delimited(4000, Tag(32, 0) + Varint(1));
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"complete", complete, true},
      {"top level", Tag(1, 0) + Varint(1), false},
      {"child", complete + child_without_needed, true},  // merged into a complete child
      {"new child", Tag(32, 0) + Varint(1) + child_without_needed, false},
      {"repeated child", complete + Delimited(29, ""), false},
      {"far child", Tag(32, 0) + Varint(1) + Delimited(3001, ""), false},
      {"extension", complete + Delimited(4000, ""), false},
      {"extension complete", complete + ext_child, true},
      // Sub-messages whose type keeps a generated loop.
      {"generated child", complete + Delimited(35, Tag(2, 0) + Varint(1)), true},
      {"empty generated child", complete + Delimited(35, ""), false},
      {"empty repeated generated child", complete + Delimited(36, ""), false},
      // The required field of the child comes in its second occurrence.
      {"merged later", Tag(32, 0) + Varint(1) + child_without_needed +
                           Delimited(17, Tag(32, 0) + Varint(9)), true},
  };
  for (const auto& c : cases) {
    ExpectWalkVerdict<All>(c.bytes, complete, c.what);
    EXPECT_EQ(All().ParseFromString(c.bytes), c.ok) << c.what;
  }
}

TEST(RequiredFieldsParseTest, OwnRequiredFieldsAndReflectiveParse) {
  QuietLogScope quiet;  // missing required fields are logged
  Root root;
  root.set_first(1);
  root.set_second("two");
  root.mutable_holder()->mutable_leaf()->set_id(3);
  const std::string complete = root.SerializeToNewString();
  root.mutable_holder()->mutable_leaf()->clear_id();
  const std::string nested_missing = root.SerializePartialToNewString();
  root.mutable_holder()->mutable_leaf()->set_id(3);
  root.clear_second();
  const std::string own_missing = root.SerializePartialToNewString();
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(Root::default_instance().GetDescriptor());
  for (const auto& [bytes, ok] : {std::pair{complete, true}, std::pair{nested_missing, false},
                                  std::pair{own_missing, false}, std::pair{std::string(), false}}) {
    ExpectWalkVerdict<Root>(bytes, complete, "root");
    EXPECT_EQ(Root().ParseFromString(bytes), ok);
    std::unique_ptr<Message> dynamic(prototype->NewInstance());
    EXPECT_EQ(dynamic->ParseFromString(bytes), ok);
  }
}

TEST(RequiredFieldsParseTest, MergeKeepsTheWalk) {
  QuietLogScope quiet;  // missing required fields are logged
  // The parse of a complete payload finds nothing missing, but the message
  // it merges into held an incomplete leaf before.
  Holder holder;
  holder.mutable_leaf()->set_name("no id");
  Holder complete_without_leaf;
  complete_without_leaf.add_leaves()->set_id(1);
  EXPECT_FALSE(holder.MergeFromString(complete_without_leaf.SerializeToNewString()));
  Holder cleared;
  cleared.mutable_leaf()->set_name("no id");
  EXPECT_TRUE(cleared.ParseFromString(complete_without_leaf.SerializeToNewString()));
}

TEST(RequiredFieldsParseTest, DamagedPayloadsGetTheWalksVerdict) {
  QuietLogScope quiet;  // missing required fields are logged
  std::mt19937 random(31);
  const std::string holder = HolderBytes("");
  All all;
  all.set_needed(1);
  all.mutable_child()->set_needed(2);
  all.add_r_child()->set_needed(3);
  const std::string table = all.SerializeToNewString() + Delimited(4000, Tag(32, 0) + Varint(1));
  for (int i = 0; i < 300; ++i) {
    std::string damaged_holder = holder;
    std::string damaged_table = table;
    for (std::string* bytes : {&damaged_holder, &damaged_table}) {
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int j = 0; j < changes; ++j) {
        (*bytes)[random() % bytes->size()] = static_cast<char>(random() % 256);
      }
    }
    ExpectWalkVerdict<Holder>(damaged_holder, holder, "damaged holder " + std::to_string(i));
    ExpectWalkVerdict<All>(damaged_table, table, "damaged table " + std::to_string(i));
  }
}

}  // namespace
}  // namespace veltra::tarvex
