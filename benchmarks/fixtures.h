// The four measured loops run over every dataset: parse into a new message,
// parse into one reused message, parse into a message on an arena reset every
// time, and serialize messages parsed in advance. Each fixture is one
// benchmark family named after the dataset plus its suffix.
//
// Every loop walks the payloads in turn, wrapping around, and reports the
// bytes it went through. Nothing but the measured library call, the byte
// count and the index step happens between KeepRunning calls.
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

// Copies the payloads, looks the message type up and names the family.
class Fixture : public benchmark::Fixture {
 public:
  Fixture(const benchmarks::BenchmarkDataset& dataset, const std::string& suffix);

  const std::vector<std::string>& payload_copies() const { return payload_copies_; }
  // The generated prototype of the dataset's type; null for a type the
  // generated pool does not know. Not owned.
  const veltra::tarvex::Message* prototype() const { return prototype_; }

 protected:
  // Runs `step(i)` once per iteration for i = 0, 1, ..., n - 1, 0, 1, ...
  // over n items, adds what each step returns to the byte total, and reports
  // the total. With no items the loop still runs its iterations, measuring
  // nothing, and reports zero bytes.
  template <typename Step>
  static void RunOverItems(benchmark::State& state, size_t n, Step step) {
    int64_t total = 0;
    if (n == 0) {
      while (state.KeepRunning()) {
      }
      state.SetBytesCount(total);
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
};

template <typename T>
class ParseNewFixture : public Fixture {
 public:
  explicit ParseNewFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_new") {}

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    RunOverItems(state, payloads.size(), [&payloads](size_t i) {
      T message;
      message.ParseFromString(payloads[i]);
      return payloads[i].size();
    });
  }
};

template <typename T>
class ParseReuseFixture : public Fixture {
 public:
  explicit ParseReuseFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_reuse") {}

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    T message;
    // ParseFromString clears the message first, so nothing of one payload
    // survives into the next.
    RunOverItems(state, payloads.size(), [&payloads, &message](size_t i) {
      message.ParseFromString(payloads[i]);
      return payloads[i].size();
    });
  }
};

template <typename T>
class ParseNewArenaFixture : public Fixture {
 public:
  explicit ParseNewArenaFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_parse_newarena") {}

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = payload_copies_;
    veltra::tarvex::Arena arena;
    RunOverItems(state, payloads.size(), [&payloads, &arena](size_t i) {
      // Releases everything the previous iteration put on the arena.
      arena.Reset();
      T* message = veltra::tarvex::Arena::CreateMaybeMessage<T>(&arena);
      message->ParseFromString(payloads[i]);
      return payloads[i].size();
    });
  }
};

template <typename T>
class SerializeFixture : public Fixture {
 public:
  // Parses every payload once, outside all measurement; a payload that does
  // not parse leaves whatever the parse got to.
  explicit SerializeFixture(const benchmarks::BenchmarkDataset& dataset)
      : Fixture(dataset, "_serialize") {
    prepared_messages_.reserve(payload_copies_.size());
    for (const std::string& payload : payload_copies_) {
      prepared_messages_.push_back(std::make_unique<T>());
      prepared_messages_.back()->ParseFromString(payload);
    }
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::unique_ptr<T>>& messages = prepared_messages_;
    // Kept across iterations so that its capacity is reused.
    std::string out;
    RunOverItems(state, messages.size(), [&messages, &out](size_t i) {
      out.clear();
      messages[i]->SerializeToString(&out);
      return out.size();
    });
  }

 private:
  std::vector<std::unique_ptr<T>> prepared_messages_;
};

}  // namespace quillrun

#endif  // BENCHMARKS_FIXTURES_H_
