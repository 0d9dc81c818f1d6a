// How deep a chain of sub-messages, of groups or of map values each
// recursive operation takes on a thread's stack, on every kind of message a
// parse returns: generated types parsed through the table loop and through
// their own loops, and dynamic messages parsed through Message's parse and
// through ReflectiveWireFormat.
//
// Each operation runs on a stack of our own, painted beforehand; the bytes
// it overwrote at two depths give its stack bytes a level, which holds
// under sanitizers too (they move locals off the stack but not frames).
// In an optimized build without sanitizers every operation then runs at the
// depth docs/internals.md gives for a stack of 8 MiB, and at the limits its
// formula gives for a stack of 1 MiB; in other builds, whose frames are
// larger, at the depth its measured frames let it reach there.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/tarvex/operation_depth_test_messages.tvx.h"
#include "tests/tarvex/table_parse/operation_depth_table_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/text_format.h"

#if defined(__OPTIMIZE__) && defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
constexpr bool kReleaseBuild = true;
#else
constexpr bool kReleaseBuild = false;
#endif

namespace veltra::tarvex {
namespace {

using testing::Tag;
using testing::Varint;

constexpr size_t kEightMiB = size_t{8} << 20;
constexpr int kInnermostValue = 7;
constexpr unsigned char kPaint = 0xA5;

// A thread stack of our own, painted, with a guard page below it: what an
// operation overwrote is the stack it took.
class PaintedStack {
 public:
  explicit PaintedStack(size_t size) : size_(size) {
    void* mapping = mmap(nullptr, size_ + kGuard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = static_cast<unsigned char*>(mapping);
    mprotect(mapping_, kGuard, PROT_NONE);
  }
  ~PaintedStack() {
    if (mapping_ != nullptr) munmap(mapping_, size_ + kGuard);
  }
  PaintedStack(const PaintedStack&) = delete;
  PaintedStack& operator=(const PaintedStack&) = delete;

  bool ok() const { return mapping_ != nullptr; }

  // Runs `work` on a thread of this stack; the bytes of it that were used.
  size_t Run(const std::function<void()>& work) {
    unsigned char* low = mapping_ + kGuard;
    std::memset(low, kPaint, size_);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, low, size_);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
      (*static_cast<const std::function<void()>*>(argument))();
      return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)) !=
        0) {
      pthread_attr_destroy(&attributes);
      ADD_FAILURE() << "no thread";
      return 0;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return size_ - Untouched(low, size_);
  }

 private:
  static constexpr size_t kGuard = 1 << 16;

  // Bytes still painted from the low end: read without the sanitizer's
  // checks, as the finished thread's frames may still be poisoned.
  __attribute__((no_sanitize("address"))) static size_t Untouched(const unsigned char* low,
                                                                  size_t size) {
    size_t n = 0;
    while (n < size && low[n] == kPaint) ++n;
    return n;
  }

  size_t size_;
  unsigned char* mapping_ = nullptr;
};

// Runs `work` on a thread whose stack holds a deep chain's parse and
// destruction in any build.
void RunOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{256} << 20);
  pthread_t thread;
  auto body = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body,
                           const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// The ways a chain is parsed, each returning its own kind of message.
enum class Path { kTableLoop, kGeneratedLoop, kDynamic, kReflective };

const char* PathName(Path path) {
  switch (path) {
    case Path::kTableLoop: return "table loop";
    case Path::kGeneratedLoop: return "generated loop";
    case Path::kDynamic: return "dynamic";
    case Path::kReflective: return "reflective";
  }
  return "";
}

// What a chain is made of.
enum class Shape { kSubMessages, kGroups, kMapValues };

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kSubMessages: return "sub-messages";
    case Shape::kGroups: return "groups";
    case Shape::kMapValues: return "map values";
  }
  return "";
}

// The chains of one path: of sub-messages (`child`), of groups (`Link`,
// whose `next` holds the next chain: two levels a group), or of map values
// (the value of key 0 of `kids`: two levels an entry).
class Chains {
 public:
  Chains(Path path, Shape shape) : path_(path), shape_(shape) {}

  std::unique_ptr<Message> New() {
    const bool maps = shape_ == Shape::kMapValues;
    switch (path_) {
      case Path::kTableLoop:
        if (maps) return std::make_unique<::tarvex_operation_depth_table_test::TableMapChain>();
        return std::make_unique<::tarvex_operation_depth_table_test::TableChain>();
      case Path::kGeneratedLoop:
        if (maps) return std::make_unique<::tarvex_operation_depth_test::LoopMapChain>();
        return std::make_unique<::tarvex_operation_depth_test::LoopChain>();
      default:
        return std::unique_ptr<Message>(factory_.GetPrototype(Type())->NewInstance());
    }
  }

  // The levels a step of the chain takes.
  int LevelsAStep() const { return shape_ == Shape::kSubMessages ? 1 : 2; }

  // `levels` levels of nesting below the outermost message (even for
  // groups and map values); the innermost holds kInnermostValue. Written
  // front to back from the nested sizes, as each length comes before its
  // value. A map entry is written as the writers write it: key, then value.
  std::string Bytes(int levels) {
    const bool groups = shape_ == Shape::kGroups;
    const bool maps = shape_ == Shape::kMapValues;
    const std::string innermost = Tag(Field("value")->number(), 0) + Varint(kInnermostValue);
    const std::string start_group = groups ? Tag(Field("link")->number(), 3) : "";
    const std::string end_group = groups ? Tag(Field("link")->number(), 4) : "";
    const std::string entry_key = Tag(1, 0) + Varint(0);
    auto delimited = [&](int level) {
      if (maps) return level % 2 == 0 ? Tag(Field("kids")->number(), 2) : entry_key + Tag(2, 2);
      return Tag(groups ? Next()->number() : Field("child")->number(), 2);
    };
    auto opens_group = [groups](int level) { return groups && level % 2 == 0; };
    std::vector<size_t> sizes(static_cast<size_t>(levels) + 1);
    sizes[static_cast<size_t>(levels)] = innermost.size();
    for (int i = levels - 1; i >= 0; --i) {
      const size_t inner = sizes[static_cast<size_t>(i) + 1];
      sizes[static_cast<size_t>(i)] =
          opens_group(i) ? start_group.size() + inner + end_group.size()
                         : delimited(i).size() + Varint(inner).size() + inner;
    }
    std::string out;
    for (int i = 0; i < levels; ++i) {
      out += opens_group(i) ? start_group
                            : delimited(i) + Varint(sizes[static_cast<size_t>(i) + 1]);
    }
    out += innermost;
    for (int i = levels - 1; i >= 0; --i) {
      if (opens_group(i)) out += end_group;
    }
    return out;
  }

  std::string Text(int levels) const {
    std::string out;
    for (int i = 0; i < levels; ++i) {
      switch (shape_) {
        case Shape::kSubMessages: out += "child { "; break;
        case Shape::kGroups: out += i % 2 == 0 ? "Link { " : "next { "; break;
        case Shape::kMapValues: out += i % 2 == 0 ? "kids { key: 0 " : "value { "; break;
      }
    }
    out += "value: 7 ";
    for (int i = 0; i < levels; ++i) out += "} ";
    return out;
  }

  // Parses with a recursion limit that does not stop the chain.
  bool Parse(const std::string& bytes, Message* message) {
    io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    input.SetRecursionLimit(1 << 30);
    const bool parsed = path_ == Path::kReflective
                            ? ReflectiveWireFormat::ParseFromCodedStream(&input, message)
                            : message->ParseFromCodedStream(&input);
    return parsed && input.ConsumedEntireMessage();
  }

  // The innermost value, walked down without recursion; -1 when the chain
  // is shorter than `levels`.
  int Innermost(const Message& message, int levels) {
    const Message* at = &message;
    for (int i = 0; i < levels; i += LevelsAStep()) {
      if (shape_ == Shape::kMapValues) {
        at = OnlyMapValue(*at);
        if (at == nullptr) return -1;
        continue;
      }
      const bool groups = shape_ == Shape::kGroups;
      const FieldDescriptor* field = !groups ? Field("child") : Field("link");
      if (!at->GetReflection()->HasField(*at, field)) return -1;
      at = &at->GetReflection()->GetMessage(*at, field);
      if (!groups) continue;
      if (!at->GetReflection()->HasField(*at, Next())) return -1;
      at = &at->GetReflection()->GetMessage(*at, Next());
    }
    return at->GetReflection()->GetInt32(*at, Field("value"));
  }

 private:
  const FieldDescriptor* Field(const char* name) const { return Type()->FindFieldByName(name); }
  const FieldDescriptor* Next() const {
    return Field("link")->message_type()->FindFieldByName("next");
  }
  const Descriptor* Type() const {
    if (shape_ == Shape::kMapValues) {
      return path_ == Path::kTableLoop
                 ? ::tarvex_operation_depth_table_test::TableMapChain().GetDescriptor()
                 : ::tarvex_operation_depth_test::LoopMapChain().GetDescriptor();
    }
    return path_ == Path::kTableLoop
               ? ::tarvex_operation_depth_table_test::TableChain().GetDescriptor()
               : ::tarvex_operation_depth_test::LoopChain().GetDescriptor();
  }

  // The value of the one entry of `kids`, read from the side of the map
  // that is current: bringing the other side up to date would copy the
  // rest of the chain at every level. Null without exactly one entry.
  const Message* OnlyMapValue(const Message& message) const {
    const auto* map = static_cast<const DynamicMapField*>(
        message.GetReflection()->GetMapData(message, Field("kids")));
    if (map->MapCurrent()) {
      const internal::MapEntryTable& table = map->GetMap();
      if (table.size() != 1) return nullptr;
      return &table.Begin().node->value.GetMessageValue();
    }
    const RepeatedPtrField<Message>& entries = map->EntriesView();
    if (entries.Size() != 1) return nullptr;
    const Message& entry = entries.Get(0);
    const FieldDescriptor* value = entry.GetDescriptor()->map_value();
    return &entry.GetReflection()->GetMessage(entry, value);
  }

  Path path_;
  Shape shape_;
  DynamicMessageFactory factory_;
};

// Takes what it is given and keeps nothing: printing deep messages over
// many lines writes the square of their depth in indentation.
class DiscardingStream final : public io::ZeroCopyOutputStream {
 public:
  bool Next(void** data, int* size) override {
    *data = buffer_;
    *size = sizeof(buffer_);
    written_ += sizeof(buffer_);
    return true;
  }
  void BackUp(int count) override { written_ -= count; }
  int64_t ByteCount() const override { return written_; }

 private:
  char buffer_[4096];
  int64_t written_ = 0;
};

// One recursive operation on `chain`, parsed beforehand with `levels`
// levels from `bytes`: true when its result is right. What it makes is
// left in `made`, to be destroyed on a large stack.
using Run = std::function<bool(Chains& chains, const std::string& bytes,
                               std::unique_ptr<Message>& chain, int levels,
                               std::unique_ptr<Message>& made)>;

struct Operation {
  const char* name;
  // The depth docs/internals.md gives on a stack of 8 MiB, for each path in
  // the order of Path: of a chain of sub-messages, of groups, of map values.
  int documented[3][4];
  Run run;
};

std::vector<Operation> Operations() {
  return {
      {"parse",
       {{181000, 127000, 56000, 29000},
        {181000, 112000, 37000, 29000},
        {40000, 40000, 32000, 30000}},
       [](Chains& chains, const std::string& bytes, std::unique_ptr<Message>&, int levels,
          std::unique_ptr<Message>& made) {
         made = chains.New();
         return chains.Parse(bytes, made.get()) &&
                chains.Innermost(*made, levels) == kInnermostValue;
       }},
      {"text parse",
       {{26000, 26000, 26000, 26000},
        {26000, 26000, 26000, 26000},
        {27000, 27000, 27000, 27000}},
       [](Chains& chains, const std::string&, std::unique_ptr<Message>&, int levels,
          std::unique_ptr<Message>& made) {
         made = chains.New();
         TextFormat::Parser parser;
         parser.SetRecursionLimit(1 << 30);
         return parser.ParseText(chains.Text(levels), made.get()) &&
                chains.Innermost(*made, levels) == kInnermostValue;
       }},
      {"destructor",
       {{127000, 127000, 84000, 84000},
        {169000, 169000, 84000, 84000},
        {40000, 40000, 32000, 30000}},
       [](Chains&, const std::string&, std::unique_ptr<Message>& chain, int,
          std::unique_ptr<Message>&) {
         chain.reset();
         return true;
       }},
      {"Clear",
       {{254000, 254000, 84000, 84000},
        {338000, 338000, 84000, 84000},
        {40000, 40000, 32000, 30000}},
       [](Chains& chains, const std::string&, std::unique_ptr<Message>& chain, int,
          std::unique_ptr<Message>&) {
         chain->Clear();
         return chains.Innermost(*chain, chains.LevelsAStep()) == -1;
       }},
      {"IsInitialized",
       {{254000, 254000, 71000, 71000},
        {254000, 254000, 71000, 71000},
        {40000, 40000, 32000, 30000}},
       [](Chains&, const std::string&, std::unique_ptr<Message>& chain, int,
          std::unique_ptr<Message>&) { return chain->IsInitialized(); }},
      {"CopyFrom",
       {{254000, 254000, 50000, 50000},
        {254000, 254000, 50000, 50000},
        {40000, 40000, 32000, 30000}},
       [](Chains& chains, const std::string&, std::unique_ptr<Message>& chain, int levels,
          std::unique_ptr<Message>& made) {
         made = chains.New();
         made->CopyFrom(*chain);
         return chains.Innermost(*made, levels) == kInnermostValue;
       }},
      {"MergeFrom",
       {{254000, 254000, 50000, 50000},
        {254000, 254000, 50000, 50000},
        {40000, 40000, 32000, 30000}},
       [](Chains& chains, const std::string&, std::unique_ptr<Message>& chain, int levels,
          std::unique_ptr<Message>& made) {
         made = chains.New();
         made->MergeFromMessage(*chain);
         return chains.Innermost(*made, levels) == kInnermostValue;
       }},
      {"ByteSize",
       {{252000, 252000, 31000, 31000},
        {252000, 252000, 31000, 31000},
        {40000, 40000, 32000, 30000}},
       [](Chains&, const std::string& bytes, std::unique_ptr<Message>& chain, int,
          std::unique_ptr<Message>&) { return chain->ByteSize() == bytes.size(); }},
      {"SerializeToString",
       {{168000, 168000, 31000, 31000},
        {201000, 201000, 31000, 31000},
        {40000, 40000, 32000, 30000}},
       [](Chains&, const std::string& bytes, std::unique_ptr<Message>& chain, int,
          std::unique_ptr<Message>&) {
         std::string out;
         return chain->SerializeToString(&out) && out == bytes;
       }},
      {"text printing",
       {{38000, 38000, 38000, 38000},
        {38000, 38000, 38000, 38000},
        {38000, 38000, 32000, 30000}},
       [](Chains&, const std::string&, std::unique_ptr<Message>& chain, int levels,
          std::unique_ptr<Message>&) {
         // Over many lines only where the indentation stays small; on one
         // line deeper (the same recursion).
         if (levels > 4000) {
           return chain->ToShortDebugText().size() > static_cast<size_t>(levels) * 8;
         }
         DiscardingStream sink;
         return TextFormat::Printer().PrintToStream(*chain, &sink) &&
                sink.ByteCount() > static_cast<int64_t>(levels) * levels;
       }},
      {"SpaceUsedBytes",
       {{84000, 84000, 84000, 84000},
        {84000, 84000, 84000, 84000},
        {40000, 40000, 32000, 30000}},
       [](Chains&, const std::string&, std::unique_ptr<Message>& chain, int levels,
          std::unique_ptr<Message>&) {
         return chain->SpaceUsedBytes() > static_cast<uint64_t>(levels) * 8;
       }},
      {"DropUnknownFields",
       {{63000, 63000, 63000, 63000},
        {63000, 63000, 63000, 63000},
        {40000, 40000, 32000, 30000}},
       [](Chains& chains, const std::string&, std::unique_ptr<Message>& chain, int levels,
          std::unique_ptr<Message>&) {
         chain->DropUnknownFields();
         return chains.Innermost(*chain, levels) == kInnermostValue;
       }},
  };
}

// Runs `operation` at `levels` on `stack`: the bytes of it the operation
// took, or 0 when its result was wrong.
size_t StackOf(const Operation& operation, Path path, Shape shape, int levels,
               PaintedStack& stack) {
  Chains chains(path, shape);
  const std::string bytes = chains.Bytes(levels);
  std::unique_ptr<Message> chain = chains.New();
  std::unique_ptr<Message> made;
  bool parsed = false;
  RunOnLargeStack([&] { parsed = chains.Parse(bytes, chain.get()); });
  EXPECT_TRUE(parsed);
  bool right = false;
  const size_t used =
      stack.Run([&] { right = operation.run(chains, bytes, chain, levels, made); });
  RunOnLargeStack([&] {
    chain.reset();
    made.reset();
  });
  return right ? used : 0;
}

class OperationDepthTest : public ::testing::TestWithParam<std::tuple<Path, Shape>> {
 protected:
  // Runs every operation on a stack of `stack_size` bytes at the depth
  // `documented(operation)` gives for it there.
  void EveryOperationReaches(size_t stack_size,
                             const std::function<int(const Operation&)>& documented_depth) {
    const Path path = std::get<0>(GetParam());
    const Shape shape = std::get<1>(GetParam());
    const std::string chain_name =
        std::string(ShapeName(shape)) + " on the " + PathName(path) + " path";
    PaintedStack stack(stack_size);
    ASSERT_TRUE(stack.ok());
    for (const Operation& operation : Operations()) {
      SCOPED_TRACE(std::string(operation.name) + " of " + chain_name);
      constexpr int kShallow = 500;
      constexpr int kDeep = 1500;
      const size_t shallow = StackOf(operation, path, shape, kShallow, stack);
      const size_t deep = StackOf(operation, path, shape, kDeep, stack);
      ASSERT_GT(shallow, 0u);
      ASSERT_GT(deep, 0u);
      // An operation that does not recurse takes the same stack at both
      // depths, give or take what the runtime around it takes.
      const double per_level =
          deep > shallow ? static_cast<double>(deep - shallow) / (kDeep - kShallow) : 0.0;
      const double fixed = static_cast<double>(shallow) - per_level * kShallow;
      const int documented = documented_depth(operation);
      RecordProperty(std::string(operation.name) + " of " + chain_name + ": bytes a level",
                     std::to_string(per_level));
      // The levels this build's frames hold on the stack (IsInitialized of
      // a type without required fields does not recurse).
      auto levels_within = [&](double bytes) {
        const double levels = (bytes - fixed) / std::max(per_level, 1.0);
        return levels < documented ? static_cast<int>(levels) : documented;
      };
      int levels;
      if (kReleaseBuild) {
        // A frame grown past the documented depth fails here rather than
        // overflowing the stack below.
        const int within = levels_within(static_cast<double>(stack_size));
        if (within < documented) {
          ADD_FAILURE() << "holds " << within << " levels of the " << documented
                        << " documented: " << per_level << " bytes a level";
          continue;
        }
        levels = documented;
      } else {
        // Larger frames: as deep as they go, a fifth of the stack kept
        // back as the measure is taken at two depths only.
        levels = levels_within(0.8 * static_cast<double>(stack_size)) & ~1;  // groups and
                                                                             // entries take two
      }
      EXPECT_GT(StackOf(operation, path, shape, levels, stack), 0u) << levels << " levels";
    }
  }
};

TEST_P(OperationDepthTest, EveryOperationReachesItsDepthOnAnEightMiBStack) {
  const int path = static_cast<int>(std::get<0>(GetParam()));
  const int shape = static_cast<int>(std::get<1>(GetParam()));
  EveryOperationReaches(kEightMiB, [&](const Operation& operation) {
    return operation.documented[shape][path];
  });
}

// The limits docs/internals.md gives for a stack of S bytes: (S - 64 KiB)
// / 280 for every kind of message, / 220 for generated types alone, and
// / 320 for the text parse; here on a stack of 1 MiB. The limits are for
// optimized builds: other builds' frames take 1 MiB well before them.
TEST_P(OperationDepthTest, EveryOperationHoldsTheLimitsForAStackOfOneMiB) {
  if (!kReleaseBuild) GTEST_SKIP() << "the limits hold for the frames of an optimized build";
  constexpr size_t kOneMiB = size_t{1} << 20;
  constexpr int kUsable = static_cast<int>(kOneMiB - (size_t{64} << 10));
  const Path path = std::get<0>(GetParam());
  const bool generated = path == Path::kTableLoop || path == Path::kGeneratedLoop;
  EveryOperationReaches(kOneMiB, [&](const Operation& operation) {
    const int limit = std::string(operation.name) == "text parse" ? kUsable / 320
                      : generated                                 ? kUsable / 220
                                                                  : kUsable / 280;
    return limit & ~1;  // groups and entries take two levels
  });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, OperationDepthTest,
    ::testing::Combine(::testing::Values(Path::kTableLoop, Path::kGeneratedLoop, Path::kDynamic,
                                         Path::kReflective),
                       ::testing::Values(Shape::kSubMessages, Shape::kGroups, Shape::kMapValues)),
    [](const ::testing::TestParamInfo<std::tuple<Path, Shape>>& info) {
      std::string name;
      switch (std::get<0>(info.param)) {
        case Path::kTableLoop: name = "TableLoop"; break;
        case Path::kGeneratedLoop: name = "GeneratedLoop"; break;
        case Path::kDynamic: name = "Dynamic"; break;
        case Path::kReflective: name = "Reflective"; break;
      }
      switch (std::get<1>(info.param)) {
        case Shape::kSubMessages: return name + "SubMessages";
        case Shape::kGroups: return name + "Groups";
        case Shape::kMapValues: return name + "MapValues";
      }
      return name;
    });

}  // namespace
}  // namespace veltra::tarvex
