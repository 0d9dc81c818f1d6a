// IsInitialized of a type whose map values may lack a required field judges
// each sub-message once, however the type reaches itself again (through a
// sub-message field, a oneof member, an extension, or a map of maps), so a
// chain of such types costs in proportion to its length, in generated and
// dynamic messages alike, and so does a parse, which ends with that check
// once it has read such an entry. A value deep in the chain that lacks its
// required field is still found.
//
// The cost is counted, not timed: the allocations that a parse and the
// check make through operator new grow with the work where it repeats (the
// reflective check of a message lists its set fields in a vector), and this
// program's own operator new counts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "tests/tarvex/map_initialized_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/text_format.h"

namespace {
size_t allocations = 0;
}  // namespace

void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

namespace veltra::tarvex {
namespace {

namespace mi = ::tvxtest::mapinit;

// A chain of `levels` steps of one shape, as text: each step opens the next
// level through the shape's route, and the innermost level holds a map
// entry whose value has its required id, or lacks it.
struct Shape {
  const char* name;
  const Message* prototype;  // the generated type
  const char* step_open;     // opens the next level from inside one
  const char* step_close;
  const char* leaf_complete;
  const char* leaf_missing;
  const char* missing_path_end;  // how the missing-fields text ends

  std::string Text(int levels, bool complete) const {
    std::string text;
    for (int i = 0; i < levels; ++i) text += step_open;
    text += complete ? leaf_complete : leaf_missing;
    for (int i = 0; i < levels; ++i) text += step_close;
    return text;
  }
};

const Shape kShapes[] = {
    {"a map beside a sub-message field", &mi::Node::default_instance(), "id: 1 next { ", "} ",
     "id: 1 kids { key: 0 value { id: 1 } }", "id: 1 kids { key: 0 value { } }",
     "next.kids[0].value.id"},
    {"maps of maps", &mi::Grid::default_instance(),
     "id: 1 next { id: 1 rows { key: 0 value { more { cells { key: \"c\" value { ",
     "} } } } } } ", "id: 1 rows { key: 3 value { cells { key: \"d\" value { id: 1 } } } }",
     "id: 1 rows { key: 3 value { cells { key: \"d\" } } }", "cells[0].value.id"},
    {"a map beside a oneof member", &mi::Pick::default_instance(), "id: 1 next { ", "} ",
     "id: 1 kids { key: 0 value { id: 1 } }", "id: 1 kids { key: 0 value { } }",
     "next.kids[0].value.id"},
    {"a map beside an extension", &mi::Open::default_instance(),
     "id: 1 [tvxtest.mapinit.next_open] { ", "} ", "id: 1 kids { key: 0 value { id: 1 } }",
     "id: 1 kids { key: 0 value { } }", "(tvxtest.mapinit.next_open).kids[0].value.id"},
};

// The shape's chain as wire bytes, written by the generated class from its
// text.
std::string Bytes(const Shape& shape, int levels, bool complete) {
  std::unique_ptr<Message> message(shape.prototype->NewInstance());
  TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  parser.SetRecursionLimit(1 << 20);
  std::string bytes;
  EXPECT_TRUE(parser.ParseText(shape.Text(levels, complete), message.get()));
  EXPECT_TRUE(message->SerializePartialToString(&bytes));
  return bytes;
}

// The two kinds of message a chain is parsed into.
class Kinds {
 public:
  std::unique_ptr<Message> New(const Shape& shape, bool dynamic) {
    if (!dynamic) return std::unique_ptr<Message>(shape.prototype->NewInstance());
    return std::unique_ptr<Message>(
        factory_.GetPrototype(shape.prototype->GetDescriptor())->NewInstance());
  }
  // The parse's verdict, with the recursion limit out of the way.
  bool Parse(const std::string& bytes, bool partial, Message* message) {
    io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    input.SetRecursionLimit(1 << 20);
    input.SetExtensionRegistry(DescriptorPool::GeneratedPool(), &factory_);
    return partial ? message->ParsePartialFromCodedStream(&input)
                   : message->ParseFromCodedStream(&input);
  }

 private:
  DynamicMessageFactory factory_;
};

TEST(MapInitializedTest, FortyLevelChainsParseAndAreJudged) {
  QuietLogScope quiet;  // the refused parses report what they lack
  Kinds kinds;
  for (const Shape& shape : kShapes) {
    const std::string complete = Bytes(shape, 40, true);
    const std::string missing = Bytes(shape, 40, false);
    for (bool dynamic : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (dynamic ? ", dynamic" : ", generated"));
      std::unique_ptr<Message> message = kinds.New(shape, dynamic);
      ASSERT_TRUE(kinds.Parse(complete, false, message.get()));
      EXPECT_TRUE(message->IsInitialized());
      std::string written;
      EXPECT_TRUE(message->SerializeToString(&written));
      EXPECT_EQ(written, complete);

      // The value deep inside the last map lacks its id: the full parse
      // refuses it, the partial one keeps it, and the check names it.
      message = kinds.New(shape, dynamic);
      EXPECT_FALSE(kinds.Parse(missing, false, message.get()));
      message = kinds.New(shape, dynamic);
      ASSERT_TRUE(kinds.Parse(missing, true, message.get()));
      EXPECT_FALSE(message->IsInitialized());
      const std::string names = message->MissingFieldsText();
      EXPECT_TRUE(names.ends_with(shape.missing_path_end)) << names;
    }
  }
}

// Parse and check at N levels and at 2N: the second costs twice the first,
// give or take the levels' ends. A check that judged a sub-message twice a
// level would cost 2^N times more.
TEST(MapInitializedTest, CostGrowsWithTheChainsLength) {
  QuietLogScope quiet;
  Kinds kinds;
  constexpr int kLevels = 12;
  for (const Shape& shape : kShapes) {
    for (bool complete : {true, false}) {
      for (bool dynamic : {false, true}) {
        SCOPED_TRACE(std::string(shape.name) + (dynamic ? ", dynamic" : ", generated") +
                     (complete ? "" : ", a value lacking its id"));
        auto cost = [&](int levels) {
          const std::string bytes = Bytes(shape, levels, complete);
          std::unique_ptr<Message> message = kinds.New(shape, dynamic);
          const size_t before = allocations;
          EXPECT_EQ(kinds.Parse(bytes, false, message.get()), complete);
          EXPECT_EQ(message->IsInitialized(), complete);
          return allocations - before;
        };
        const size_t at_n = cost(kLevels);
        const size_t at_2n = cost(2 * kLevels);
        // The reflective check of a dynamic message lists its fields, so
        // there the count cannot be empty.
        if (dynamic) EXPECT_GT(at_n, 0u);
        EXPECT_LE(at_2n, 2 * at_n + 16) << at_n << " allocations at " << kLevels << " levels";
      }
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
