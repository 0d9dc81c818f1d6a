// map_verdict_bench: IsInitialized and MissingFieldsText of a dynamic
// message whose map<string, V> field (V has a required field) holds N
// entries of distinct keys, all values complete or some lacking the
// required field. A failing verdict should cost about what a passing one
// does: it reads the same values, stops once it knows, and learns which
// entries count without filing every key.
//
//   is_initialized/<side>/<case>/<N>
//   missing_fields_text/<side>/<case>/<N>
//
// <side> is where the map field stands when it is judged:
//   entries_current  as parsed: only the entries view is current
//   both_current     the map built from the entries (both current)
//   map_newer        a value written through the map (only the map current)
// <case> is what the entries hold:
//   complete         every value complete (the verdict is true)
//   lacking_<at>     one entry's value lacks the field; <at> is first,
//                    middle or last
//   replaced_<at>    that entry's value lacks it, and an entry after the
//                    others replaces it with a complete value (true)
//   many_lacking     every value lacks it, and an entry after the others
//                    replaces the last one with a complete value
//   all_replaced     every value lacks it, and N entries after them replace
//                    each with a complete value, in the same order (true)
// <N> is 10,000, 100,000 or 400,000. Each is_initialized row but the
// complete ones has the counter vs_complete: its verdict's time over the
// passing verdict's on a complete map of the same side and size, the best
// of several CPU timings of each taken in turn after the measured loop, so
// that both see the machine alike. Takes the harness's flags only.
#include <time.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "benchmark/harness.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DescriptorTvx;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FieldDescriptorTvx;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::MapEntryCursor;
using veltra::tarvex::Message;

FieldDescriptorTvx* AddField(DescriptorTvx* type, const char* name, int number,
                             FieldDescriptorTvx::Label label, FieldDescriptorTvx::Type field_type,
                             const char* type_name = nullptr) {
  FieldDescriptorTvx* field = type->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_label(label);
  field->set_type(field_type);
  if (type_name != nullptr) field->set_type_name(type_name);
  return field;
}

// package mapbench;
// message V { required int32 x = 1; }
// message M { map<string, V> m = 1; }
FileDescriptorTvx MapFile() {
  FileDescriptorTvx file;
  file.set_name("mapbench/map.tvx");
  file.set_package("mapbench");
  DescriptorTvx* v = file.add_message_type();
  v->set_name("V");
  AddField(v, "x", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  DescriptorTvx* entry = m->add_nested_type();
  entry->set_name("MEntry");
  entry->mutable_options()->set_map_entry(true);
  AddField(entry, "key", 1, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_STRING);
  AddField(entry, "value", 2, FieldDescriptorTvx::LABEL_OPTIONAL,
           FieldDescriptorTvx::TYPE_MESSAGE, ".mapbench.V");
  AddField(m, "m", 1, FieldDescriptorTvx::LABEL_REPEATED, FieldDescriptorTvx::TYPE_MESSAGE,
           ".mapbench.M.MEntry");
  return file;
}

enum class Side { kEntriesCurrent, kBothCurrent, kMapNewer };
enum class Contents {
  kComplete,
  kLackingFirst,
  kLackingMiddle,
  kLackingLast,
  kReplacedFirst,
  kReplacedMiddle,
  kReplacedLast,
  kManyLacking,
  kAllReplaced,
};
enum class Operation { kIsInitialized, kMissingFieldsText };

constexpr struct {
  Side side;
  const char* name;
} kSides[] = {{Side::kEntriesCurrent, "entries_current"},
              {Side::kBothCurrent, "both_current"},
              {Side::kMapNewer, "map_newer"}};
constexpr struct {
  Contents contents;
  const char* name;
} kContents[] = {{Contents::kComplete, "complete"},
                 {Contents::kLackingFirst, "lacking_first"},
                 {Contents::kLackingMiddle, "lacking_middle"},
                 {Contents::kLackingLast, "lacking_last"},
                 {Contents::kReplacedFirst, "replaced_first"},
                 {Contents::kReplacedMiddle, "replaced_middle"},
                 {Contents::kReplacedLast, "replaced_last"},
                 {Contents::kManyLacking, "many_lacking"},
                 {Contents::kAllReplaced, "all_replaced"}};
constexpr int kSizes[] = {10000, 100000, 400000};

bool VerdictOf(Contents contents) {
  return contents == Contents::kComplete || contents == Contents::kReplacedFirst ||
         contents == Contents::kReplacedMiddle || contents == Contents::kReplacedLast ||
         contents == Contents::kAllReplaced;
}

void AppendVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

void AppendDelimited(int tag_byte, const std::string& body, std::string* out) {
  out->push_back(static_cast<char>(tag_byte));
  AppendVarint(body.size(), out);
  *out += body;
}

// One entry of field 1: key "key<index>", value {x: 1} or {} when lacking.
void AppendEntry(int index, bool lacking, std::string* out) {
  std::string entry;
  AppendDelimited(0x0a, "key" + std::to_string(index), &entry);
  AppendDelimited(0x12, lacking ? std::string() : std::string("\x08\x01", 2), &entry);
  AppendDelimited(0x0a, entry, out);
}

std::string MapBytes(Contents contents, int count) {
  int lacking = -1;  // the one lacking entry, or -1
  switch (contents) {
    case Contents::kLackingFirst:
    case Contents::kReplacedFirst:
      lacking = 0;
      break;
    case Contents::kLackingMiddle:
    case Contents::kReplacedMiddle:
      lacking = count / 2;
      break;
    case Contents::kLackingLast:
    case Contents::kReplacedLast:
    case Contents::kManyLacking:
      lacking = count - 1;
      break;
    case Contents::kComplete:
    case Contents::kAllReplaced:
      break;
  }
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    AppendEntry(i, i == lacking || contents == Contents::kManyLacking ||
                       contents == Contents::kAllReplaced,
                &bytes);
  }
  if (contents == Contents::kAllReplaced) {
    for (int i = 0; i < count; ++i) AppendEntry(i, false, &bytes);
  }
  if (contents == Contents::kReplacedFirst || contents == Contents::kReplacedMiddle ||
      contents == Contents::kReplacedLast || contents == Contents::kManyLacking) {
    AppendEntry(lacking, false, &bytes);
  }
  return bytes;
}

std::unique_ptr<Message> MakeMessage(const Message& prototype, Side side, Contents contents,
                                     int count) {
  std::unique_ptr<Message> message(prototype.NewInstance());
  if (!message->ParsePartialFromString(MapBytes(contents, count))) {
    std::cerr << "map_verdict_bench: the map does not parse" << std::endl;
    std::exit(1);
  }
  const FieldDescriptor* field = message->GetDescriptor()->FindFieldByName("m");
  const veltra::tarvex::Reflection* reflection = message->GetReflection();
  if (side == Side::kBothCurrent) {
    if (reflection->MapSize(*message, field) != count) std::exit(1);
  } else if (side == Side::kMapNewer) {
    MapEntryCursor cursor = reflection->MapBegin(message.get(), field);
    cursor.MutableValueRef();
  }
  return message;
}

// The message of one side, contents and size, and the complete one of that
// side and size; the last ones made are kept, as each benchmark's body runs
// several times over the same message.
class MessageCache {
 public:
  explicit MessageCache(const Message* prototype) : prototype_(prototype) {}

  const Message& MessageFor(Side side, Contents contents, int count) {
    if (message_ == nullptr || made_for_ != std::make_tuple(side, contents, count)) {
      message_.reset();
      message_ = MakeMessage(*prototype_, side, contents, count);
      made_for_ = std::make_tuple(side, contents, count);
    }
    return *message_;
  }

  const Message& CompleteFor(Side side, int count) {
    if (complete_ == nullptr || complete_for_ != std::make_tuple(side, count)) {
      complete_.reset();
      complete_ = MakeMessage(*prototype_, side, Contents::kComplete, count);
      complete_for_ = std::make_tuple(side, count);
    }
    return *complete_;
  }

  void Clear() {
    message_.reset();
    complete_.reset();
  }

 private:
  const Message* prototype_;
  std::tuple<Side, Contents, int> made_for_;
  std::unique_ptr<Message> message_;
  std::tuple<Side, int> complete_for_;
  std::unique_ptr<Message> complete_;
};

// This thread's CPU time, in seconds: on a busy machine the wall clock
// also counts the spells the thread waits for a CPU.
double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The best CPU time of `rounds` verdicts of `message`, in seconds.
double BestVerdictSeconds(const Message& message, int rounds) {
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    const double start = ThreadSeconds();
    const bool initialized = message.IsInitialized();
    const double took = ThreadSeconds() - start;
    benchmark::internal::KeepPointerAlive(&initialized);
    if (round == 0 || took < best) best = took;
  }
  return best;
}

// The verdict's time over the passing verdict's on `complete`: the best of
// each, timed in turn so that a slow spell of the machine reaches both.
double VerdictRatio(const Message& message, const Message& complete) {
  double best_case = 0;
  double best_complete = 0;
  for (int turn = 0; turn < 7; ++turn) {
    const double t_case = BestVerdictSeconds(message, 3);
    const double t_complete = BestVerdictSeconds(complete, 3);
    if (turn == 0 || t_case < best_case) best_case = t_case;
    if (turn == 0 || t_complete < best_complete) best_complete = t_complete;
  }
  return best_case / best_complete;
}

class MapVerdictFixture : public benchmark::Fixture {
 public:
  MapVerdictFixture(MessageCache* messages, Operation operation, Side side,
                    const char* side_name, Contents contents, const char* contents_name)
      : messages_(messages), operation_(operation), side_(side), contents_(contents) {
    const std::string family =
        std::string(operation == Operation::kIsInitialized ? "is_initialized/"
                                                           : "missing_fields_text/") +
        side_name + "/" + contents_name;
    SetFamilyName(family.c_str());
  }

  void BenchmarkBody(benchmark::State& state) override {
    const int count = state.arguments()[0];
    const Message& message = messages_->MessageFor(side_, contents_, count);
    const bool complete = VerdictOf(contents_);
    if (operation_ == Operation::kIsInitialized) {
      if (message.IsInitialized() != complete) state.FailWithError("wrong verdict");
      while (state.KeepRunning()) {
        const bool initialized = message.IsInitialized();
        benchmark::internal::KeepPointerAlive(&initialized);
      }
      if (contents_ != Contents::kComplete && !state.has_error()) {
        state.counters()["vs_complete"] =
            VerdictRatio(message, messages_->CompleteFor(side_, count));
      }
    } else {
      if (message.MissingFieldsText().empty() != complete) state.FailWithError("wrong text");
      while (state.KeepRunning()) {
        const std::string text = message.MissingFieldsText();
        benchmark::internal::KeepPointerAlive(text.data());
      }
    }
    state.SetItemsCount(static_cast<int64_t>(state.iteration_count()) * count);
  }

 private:
  MessageCache* messages_;
  Operation operation_;
  Side side_;
  Contents contents_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc != 1) {
    std::cerr << "Usage: ./map_verdict_bench [harness flags]" << std::endl;
    return 1;
  }
  DescriptorPool pool;
  if (pool.BuildFile(MapFile()) == nullptr) {
    std::cerr << "map_verdict_bench: the schema does not build" << std::endl;
    return 1;
  }
  DynamicMessageFactory factory(&pool);
  MessageCache messages(factory.GetPrototype(pool.FindMessageTypeByName("mapbench.M")));
  for (const Operation operation : {Operation::kIsInitialized, Operation::kMissingFieldsText}) {
    for (const auto& side : kSides) {
      for (const auto& contents : kContents) {
        benchmark::RegisterBenchmarkObject(
            new MapVerdictFixture(&messages, operation, side.side, side.name, contents.contents,
                                  contents.name))
            ->AddArgument(kSizes[0])
            ->AddArgument(kSizes[1])
            ->AddArgument(kSizes[2]);
      }
    }
  }
  benchmark::RunAllBenchmarks();
  // The kept message goes before the factory that laid it out.
  benchmark::BenchmarkRegistry::Global().Clear();
  messages.Clear();
  return 0;
}
