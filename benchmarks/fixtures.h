// The four measured loops run over every dataset: parse into a new message,
// parse into one reused message, parse into a message on an arena reset every
// time, and serialize messages parsed in advance. Each fixture is one
// benchmark family named after the dataset plus its suffix.
//
// Every loop walks the payloads in turn, wrapping around, and reports the
// bytes it went through. Nothing but the measured library call, the byte
// count and the index step happens between KeepRunning calls.
//
// Each fixture parses every payload once while it is set up, outside all
// measurement. When one does not parse, or the dataset holds no payload at
// all, its benchmark fails through the harness with a message naming the
// payload and the dataset, instead of timing a parse that fails or a loop
// that does nothing; the other benchmarks still run.
#ifndef BENCHMARKS_FIXTURES_H_
#define BENCHMARKS_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/harness.h"
#include "benchmarks.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/message.h"

namespace quillrun {

// Whether any fixture found a payload that does not parse or a dataset
// without payloads: quillrun then exits with a failure status after running
// everything else.
bool AnyDatasetFailed();

// Copies the payloads, looks the message type up and names the family.
class Fixture : public benchmark::Fixture {
 public:
  Fixture(const benchmarks::BenchmarkDataset& dataset, const std::string& suffix);

  const std::vector<std::string>& payload_copies() const { return payload_copies_; }
  // The generated prototype of the dataset's type; null for a type the
  // generated pool does not know. Not owned.
  const veltra::tarvex::Message* prototype() const { return prototype_; }
  // Empty, or why the benchmark fails instead of running.
  const std::string& setup_error() const { return setup_error_; }

 protected:
  // Parses every payload into a new T; the first that does not parse
  // becomes the setup error.
  template <typename T>
  void CheckPayloadsParse() {
    for (size_t i = 0; i < payload_copies_.size(); ++i) {
      T message;
      if (!message.ParseFromString(payload_copies_[i])) {
        RecordBadPayload(i);
        return;
      }
    }
  }
  // Records that payload `index` does not parse.
  void RecordBadPayload(size_t index);

  // Runs `step(i)` once per iteration for i = 0, 1, ..., n - 1, 0, 1, ...
  // over n items, adds what each step returns to the byte total, and reports
  // the total. After a setup error (which a dataset without payloads always
  // has, so n is never 0 here) it fails the run and measures nothing.
  template <typename Step>
  void RunOverItems(benchmark::State& state, size_t n, Step step) const {
    int64_t total = 0;
    if (!setup_error_.empty() || n == 0) {
      state.FailWithError(setup_error_.c_str());
      while (state.KeepRunning()) {
      }
      return;
    }
    size_t i = 0;
    while (state.KeepRunning()) {
      total += static_cast<int64_t>(step(i));
      i = (i + 1 == n) ? 0 : i + 1;
    }
    state.SetBytesCount(total);
  }

  std::vector<std::string> payload_copies_;

 private:
  const veltra::tarvex::Message* prototype_ = nullptr;
  std::string dataset_name_;
  std::string setup_error_;
};

template <typename T>
class ParseNewFixture : public Fixture {
 public:
  explicit ParseNewFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_new") {
    CheckPayloadsParse<T>();
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    RunOverItems(state, payloads.size(), [&payloads](size_t i) {
      T message;
      // The constructor checked that every payload parses.
      (void)message.ParseFromString(payloads[i]);
      return payloads[i].size();
    });
  }
};

template <typename T>
class ParseReuseFixture : public Fixture {
 public:
  explicit ParseReuseFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_reuse") {
    CheckPayloadsParse<T>();
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    T message;
    // ParseFromString clears the message first, so nothing of one payload
    // survives into the next.
    RunOverItems(state, payloads.size(), [&payloads, &message](size_t i) {
      (void)message.ParseFromString(payloads[i]);  // checked at construction
      return payloads[i].size();
    });
  }
};

template <typename T>
class ParseNewArenaFixture : public Fixture {
 public:
  explicit ParseNewArenaFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_newarena") {
    CheckPayloadsParse<T>();
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    veltra::tarvex::Arena arena;
    RunOverItems(state, payloads.size(), [&payloads, &arena](size_t i) {
      // Releases everything the previous iteration put on the arena.
      arena.Reset();
      T* message = veltra::tarvex::Arena::CreateMaybeMessage<T>(&arena);
      (void)message->ParseFromString(payloads[i]);  // checked at construction
      return payloads[i].size();
    });
  }
};

template <typename T>
class SerializeFixture : public Fixture {
 public:
  // Parses every payload once, outside all measurement; a payload that does
  // not parse is a setup error.
  explicit SerializeFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_serialize") {
    prepared_messages_.reserve(payload_copies_.size());
    for (size_t i = 0; i < payload_copies_.size(); ++i) {
      prepared_messages_.push_back(std::make_unique<T>());
      if (!prepared_messages_.back()->ParseFromString(payload_copies_[i]) &&
          setup_error().empty()) {
        RecordBadPayload(i);
      }
    }
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::unique_ptr<T>>& messages = prepared_messages_;
    // Kept across iterations so that its capacity is reused.
    std::string out;
    RunOverItems(state, messages.size(), [&messages, &out](size_t i) {
      out.clear();
      // Only a message over 2 GB fails, and these were parsed from payloads.
      (void)messages[i]->SerializeToString(&out);
      return out.size();
    });
  }

 private:
  std::vector<std::unique_ptr<T>> prepared_messages_;
};

}  // namespace quillrun

#endif  // BENCHMARKS_FIXTURES_H_
