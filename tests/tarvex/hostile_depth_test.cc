// Input nested far past the recursion limit through map values and oneof
// members is refused, not followed down the stack: 100,000 levels at the
// default limits, through the generated loop, the table loop's types, a
// dynamic message, ReflectiveWireFormat and the text parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/map_initialized_messages.tvx.h"
#include "tests/tarvex/operation_depth_test_messages.tvx.h"
#include "tests/tarvex/table_parse/operation_depth_table_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

using testing::Tag;
using testing::Varint;

constexpr int kLevels = 100000;

// `levels` nested length-delimited levels, level i opened by
// heads[i % heads.size()] and its length; written front to back from the
// nested sizes.
std::string Nested(const std::vector<std::string>& heads, int levels) {
  std::vector<size_t> sizes(static_cast<size_t>(levels) + 1, 0);
  for (int i = levels - 1; i >= 0; --i) {
    const size_t inner = sizes[static_cast<size_t>(i) + 1];
    sizes[static_cast<size_t>(i)] = heads[i % heads.size()].size() + Varint(inner).size() + inner;
  }
  std::string out;
  for (int i = 0; i < levels; ++i) {
    out += heads[i % heads.size()] + Varint(sizes[static_cast<size_t>(i) + 1]);
  }
  return out;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Case {
  const char* name;
  const Message* prototype;
  std::string bytes;
  std::string text;  // opens the levels; never closed
};

std::vector<Case> Cases() {
  // A map entry (field 1 of the chain) holding key 0 and its value (field 2
  // of the entry), which holds the next entry: two levels an entry.
  const std::string map_bytes = Nested({Tag(1, 2), Tag(1, 0) + Varint(0) + Tag(2, 2)}, kLevels);
  const std::string map_text = Repeated("kids { key: 0 value { ", kLevels / 2);
  return {
      {"map values, generated loop",
       &::tarvex_operation_depth_test::LoopMapChain::default_instance(), map_bytes, map_text},
      {"map values, table loop types",
       &::tarvex_operation_depth_table_test::TableMapChain::default_instance(), map_bytes,
       map_text},
      {"oneof members", &::tvxtest::mapinit::Pick::default_instance(),
       Nested({Tag(3, 2)}, kLevels), Repeated("next { ", kLevels)},
  };
}

TEST(HostileDepthTest, MapValuesAndOneofMembersStopAtTheRecursionLimit) {
  QuietLogScope quiet;
  DynamicMessageFactory factory;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Message* dynamic = factory.GetPrototype(c.prototype->GetDescriptor());
    for (const Message* prototype : {c.prototype, dynamic}) {
      std::unique_ptr<Message> message(prototype->NewInstance());
      EXPECT_FALSE(message->ParseFromString(c.bytes));
      message.reset(prototype->NewInstance());
      io::CodedInputStream input(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                 static_cast<int>(c.bytes.size()));
      EXPECT_FALSE(message->ParseFromCodedStream(&input));
      message.reset(prototype->NewInstance());
      EXPECT_FALSE(TextFormat::ParseText(c.text, message.get()));
    }
    std::unique_ptr<Message> message(dynamic->NewInstance());
    io::CodedInputStream input(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                               static_cast<int>(c.bytes.size()));
    EXPECT_FALSE(ReflectiveWireFormat::ParseFromCodedStream(&input, message.get()));
  }
}

}  // namespace
}  // namespace veltra::tarvex
