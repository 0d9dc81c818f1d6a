// map_wire_bench: generated map fields on the wire against the same bytes
// declared as repeated entry messages of the same shape
// (map_wire_bench.tvx: AsMaps against AsRepeated).
//
//   parse_lookup/<form>/<data>  a fresh message parses the bytes, then one
//                               value is read (by key from a map, by index
//                               from a repeated field); destroyed after
//   write/<form>/<data>         a parsed message sized and written to a
//                               string (no reads in between)
//
// <form> is maps or repeated. <data> is
//   ints_100000   100,000 int32 -> int32 entries
//   mixed_12000   10,000 int32 -> int32 and 2,000 string -> Sub entries
// Each maps row has the counter vs_repeated: its operation's time over the
// repeated form's on the same data, the best of several CPU timings of each
// taken in turn after the measured loop, so that both see the machine
// alike. Takes the harness's flags only.
#include <time.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "benchmark/harness.h"
#include "map_wire_bench.tvx.h"

namespace {

using mapwirebench::AsMaps;
using mapwirebench::AsRepeated;

enum class Form { kMaps, kRepeated };
enum class Operation { kParseLookup, kWrite };

struct Data {
  const char* name;
  int ints;
  int subs;
};
constexpr Data kData[] = {{"ints_100000", 100000, 0}, {"mixed_12000", 10000, 2000}};

// The bytes of `data`: spread int keys with values of every varint length,
// and string keys with a Sub of a few fields.
std::string Bytes(const Data& data) {
  AsRepeated message;
  for (int i = 0; i < data.ints; ++i) {
    mapwirebench::Pair* pair = message.add_ints();
    pair->set_key(i * 37 - 1000000);
    pair->set_value(i % 7 == 0 ? -i : i * 131);
  }
  for (int i = 0; i < data.subs; ++i) {
    mapwirebench::SubPair* pair = message.add_subs();
    pair->set_key("key/" + std::to_string(i * 7919));
    pair->mutable_value()->set_id(i);
    pair->mutable_value()->set_name(std::string(static_cast<size_t>(8 + i % 24), 'n'));
  }
  std::string bytes;
  message.SerializeToString(&bytes);
  return bytes;
}

int64_t ParseAndLookUp(Form form, const std::string& bytes) {
  if (form == Form::kMaps) {
    auto message = std::make_unique<AsMaps>();
    if (!message->ParseFromString(bytes)) return -1;
    const int32_t* value = message->find_ints(-1000000);
    return value == nullptr ? -1 : *value;
  }
  auto message = std::make_unique<AsRepeated>();
  if (!message->ParseFromString(bytes)) return -1;
  return message->ints_size() == 0 ? -1 : message->ints(0).value();
}

// A parsed message of each form, written over and over.
struct Parsed {
  explicit Parsed(const std::string& bytes) {
    if (!maps.ParseFromString(bytes) || !repeated.ParseFromString(bytes)) ok = false;
  }
  AsMaps maps;
  AsRepeated repeated;
  bool ok = true;
};

size_t Write(Form form, const Parsed& parsed) {
  std::string out;
  if (form == Form::kMaps) {
    parsed.maps.SerializeToString(&out);
  } else {
    parsed.repeated.SerializeToString(&out);
  }
  return out.size();
}

// This thread's CPU time, in seconds.
double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double BestSeconds(const std::function<void()>& run, int rounds) {
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    const double start = ThreadSeconds();
    run();
    const double took = ThreadSeconds() - start;
    if (round == 0 || took < best) best = took;
  }
  return best;
}

// The first's time over the second's: the best of each, timed in turn.
double Ratio(const std::function<void()>& mine, const std::function<void()>& other) {
  double best_mine = 0;
  double best_other = 0;
  for (int turn = 0; turn < 5; ++turn) {
    const double t_mine = BestSeconds(mine, 3);
    const double t_other = BestSeconds(other, 3);
    if (turn == 0 || t_mine < best_mine) best_mine = t_mine;
    if (turn == 0 || t_other < best_other) best_other = t_other;
  }
  return best_mine / best_other;
}

class MapWireFixture : public benchmark::Fixture {
 public:
  MapWireFixture(Operation operation, Form form, const Data& data)
      : operation_(operation), form_(form), data_(data) {
    const std::string family = std::string(operation == Operation::kParseLookup
                                               ? "parse_lookup/"
                                               : "write/") +
                               (form == Form::kMaps ? "maps/" : "repeated/") + data.name;
    SetFamilyName(family.c_str());
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::string bytes = Bytes(data_);
    const int entries = data_.ints + data_.subs;
    if (operation_ == Operation::kParseLookup) {
      if (ParseAndLookUp(form_, bytes) < 0 && data_.ints > 0) state.FailWithError("parse failed");
      while (state.KeepRunning()) {
        const int64_t value = ParseAndLookUp(form_, bytes);
        benchmark::internal::KeepPointerAlive(&value);
      }
      if (form_ == Form::kMaps && !state.has_error()) {
        state.counters()["vs_repeated"] =
            Ratio([&] { ParseAndLookUp(Form::kMaps, bytes); },
                  [&] { ParseAndLookUp(Form::kRepeated, bytes); });
      }
    } else {
      const Parsed parsed(bytes);
      if (!parsed.ok || Write(form_, parsed) != bytes.size()) state.FailWithError("wrong bytes");
      while (state.KeepRunning()) {
        const size_t size = Write(form_, parsed);
        benchmark::internal::KeepPointerAlive(&size);
      }
      if (form_ == Form::kMaps && !state.has_error()) {
        state.counters()["vs_repeated"] = Ratio([&] { Write(Form::kMaps, parsed); },
                                                [&] { Write(Form::kRepeated, parsed); });
      }
    }
    state.SetItemsCount(static_cast<int64_t>(state.iteration_count()) * entries);
    state.SetBytesCount(static_cast<int64_t>(state.iteration_count()) *
                            static_cast<int64_t>(bytes.size()));
  }

 private:
  Operation operation_;
  Form form_;
  Data data_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc != 1) {
    std::cerr << "Usage: ./map_wire_bench [harness flags]" << std::endl;
    return 1;
  }
  for (const Operation operation : {Operation::kParseLookup, Operation::kWrite}) {
    for (const Data& data : kData) {
      for (const Form form : {Form::kMaps, Form::kRepeated}) {
        benchmark::RegisterBenchmarkObject(new MapWireFixture(operation, form, data));
      }
    }
  }
  benchmark::RunAllBenchmarks();
  benchmark::BenchmarkRegistry::Global().Clear();
  return 0;
}
