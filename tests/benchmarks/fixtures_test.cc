// The driver's measured loops, each driven by hand through a harness state:
// payload order and wrap-around, byte counts, clearing between parses,
// damaged payloads reported as errors and datasets without payloads.
#include "benchmarks/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/run_coordinator.h"
#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "veltra/tarvex/arena.h"

namespace quillrun {
namespace {

using ::benchmarks::BenchmarkDataset;
using ::benchmarks::tvx3::VeltraMessage1;
using ::veltra::tarvex::Arena;

// Runs the body once for `iterations` iterations, as a single-threaded try
// of the runner would, and returns the byte count it reported.
// When `error` is given it receives the error the body recorded ("" when
// none); otherwise the body must record none.
int64_t RunBody(benchmark::Fixture& fixture, uint64_t iterations, std::string* error = nullptr) {
  benchmark::internal::RunCoordinator coordinator(1);
  benchmark::internal::IterationTimer timer;
  benchmark::State state(iterations, {}, 0, 1, &timer, &coordinator);
  fixture.BenchmarkBody(state);
  EXPECT_TRUE(state.is_finished());
  EXPECT_EQ(state.has_error(), coordinator.totals_.has_error);
  if (error != nullptr) {
    *error = coordinator.totals_.error_message;
  } else {
    EXPECT_FALSE(state.has_error()) << coordinator.totals_.error_message;
  }
  return state.bytes_count();
}

std::string Serialize(const VeltraMessage1& message) {
  std::string out;
  EXPECT_TRUE(message.SerializeToString(&out));
  return out;
}

BenchmarkDataset MakeDataset(const std::vector<std::string>& payloads) {
  BenchmarkDataset dataset;
  dataset.set_name("d");
  dataset.set_message_name("benchmarks.tvx3.VeltraMessage1");
  for (const std::string& payload : payloads) dataset.add_payload(payload);
  return dataset;
}

// Three payloads of clearly different lengths; the second sets none of the
// first's fields, so a parse that kept old fields would show.
std::vector<std::string> ThreePayloads() {
  VeltraMessage1 a, b, c;
  a.set_field1("first payload");
  b.set_field2(7);
  c.set_field1(std::string(100, 'c'));
  c.set_field3(3);
  return {Serialize(a), Serialize(b), Serialize(c)};
}

// Stands in for a message class: parses into a real message (heap or arena,
// as the fixture chose) and records what that message holds afterwards.
class RecordingMessage {
 public:
  RecordingMessage() : RecordingMessage(nullptr, false) {}
  RecordingMessage(Arena* arena, bool)
      : message_(Arena::CreateMaybeMessage<VeltraMessage1>(arena)), on_heap_(arena == nullptr) {}
  ~RecordingMessage() {
    if (on_heap_) delete message_;
  }
  RecordingMessage(const RecordingMessage&) = delete;
  RecordingMessage& operator=(const RecordingMessage&) = delete;

  bool ParseFromString(const std::string& bytes) {
    const bool parsed = message_->ParseFromString(bytes);
    contents_after_parse.push_back(Serialize(*message_));
    return parsed;
  }

  static std::vector<std::string> contents_after_parse;

 private:
  VeltraMessage1* message_;
  bool on_heap_;
};
std::vector<std::string> RecordingMessage::contents_after_parse;

using FixtureMaker = std::function<std::unique_ptr<benchmark::Fixture>(const BenchmarkDataset&)>;

template <template <typename> class F, typename T>
FixtureMaker Maker() {
  return [](const BenchmarkDataset& dataset) { return std::make_unique<F<T>>(dataset); };
}

struct ParseCase {
  const char* name;
  FixtureMaker make;
};

const ParseCase kRecordingParseFixtures[] = {
    {"parse_new", Maker<ParseNewFixture, RecordingMessage>()},
    {"parse_reuse", Maker<ParseReuseFixture, RecordingMessage>()},
    {"parse_newarena", Maker<ParseNewArenaFixture, RecordingMessage>()},
};

TEST(ParseFixturesTest, WalkPayloadsInTurnWrappingAndCountTheirBytes) {
  const std::vector<std::string> payloads = ThreePayloads();
  const int64_t a = payloads[0].size(), b = payloads[1].size(), c = payloads[2].size();
  for (const ParseCase& test : kRecordingParseFixtures) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<benchmark::Fixture> fixture = test.make(MakeDataset(payloads));
    RecordingMessage::contents_after_parse.clear();
    EXPECT_EQ(RunBody(*fixture, 7), 3 * a + 2 * b + 2 * c);
    // Each parse leaves exactly its own payload in the message: the order is
    // 0, 1, 2, 0, 1, 2, 0 and nothing survives from the previous parse.
    EXPECT_EQ(RecordingMessage::contents_after_parse,
              (std::vector<std::string>{payloads[0], payloads[1], payloads[2], payloads[0],
                                        payloads[1], payloads[2], payloads[0]}));

    // Every run of the body starts again from payload 0.
    RecordingMessage::contents_after_parse.clear();
    EXPECT_EQ(RunBody(*fixture, 1), a);
    EXPECT_EQ(RecordingMessage::contents_after_parse, std::vector<std::string>{payloads[0]});
  }
}

const ParseCase kRealParseFixtures[] = {
    {"parse_new", Maker<ParseNewFixture, VeltraMessage1>()},
    {"parse_reuse", Maker<ParseReuseFixture, VeltraMessage1>()},
    {"parse_newarena", Maker<ParseNewArenaFixture, VeltraMessage1>()},
};

TEST(ParseFixturesTest, OnePayloadIsUsedEveryIteration) {
  const std::vector<std::string> one = {ThreePayloads()[2]};
  for (const ParseCase& test : kRealParseFixtures) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<benchmark::Fixture> fixture = test.make(MakeDataset(one));
    EXPECT_EQ(RunBody(*fixture, 5), 5 * static_cast<int64_t>(one[0].size()));
  }
}

TEST(FixturesTest, DamagedPayloadFailsItsBenchmarkNamingPayloadAndDataset) {
  // A length-delimited field that claims more bytes than follow.
  const std::string truncated("\x0a\x05" "ab", 4);
  ASSERT_FALSE(VeltraMessage1().ParseFromString(truncated));
  std::vector<std::string> payloads = ThreePayloads();
  const std::vector<std::string> healthy = payloads;
  payloads[1] = truncated;
  const ParseCase all[] = {
      kRealParseFixtures[0],
      kRealParseFixtures[1],
      kRealParseFixtures[2],
      {"serialize", Maker<SerializeFixture, VeltraMessage1>()},
  };
  for (const ParseCase& test : all) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<benchmark::Fixture> fixture = test.make(MakeDataset(payloads));
    std::string error;
    EXPECT_EQ(RunBody(*fixture, 5, &error), 0);
    EXPECT_EQ(error, "payload 1 of dataset 'd' does not parse");
    // Every run of the body fails the same way.
    EXPECT_EQ(RunBody(*fixture, 1, &error), 0);
    EXPECT_EQ(error, "payload 1 of dataset 'd' does not parse");

    // A healthy dataset next to it still runs.
    std::unique_ptr<benchmark::Fixture> other = test.make(MakeDataset(healthy));
    EXPECT_GT(RunBody(*other, 3), 0);
  }
  EXPECT_TRUE(AnyDatasetFailed());
}

TEST(SerializeFixtureTest, CountsTheSerializedSizeOfEachPreparedMessageInTurn) {
  // Field 1 twice: the parsed message keeps only the last value, so it
  // serializes shorter than the payload.
  VeltraMessage1 last;
  last.set_field1("bb");
  const std::string twice = std::string("\x0a\x01" "a", 3) + Serialize(last);
  std::vector<std::string> payloads = ThreePayloads();
  payloads[1] = twice;
  const int64_t a = payloads[0].size(), b = Serialize(last).size(), c = payloads[2].size();
  ASSERT_LT(b, static_cast<int64_t>(twice.size()));

  SerializeFixture<VeltraMessage1> fixture(MakeDataset(payloads));
  const int64_t sizes[] = {a, b, c};
  int64_t expected = 0;
  for (uint64_t iterations = 1; iterations <= 7; ++iterations) {
    expected += sizes[(iterations - 1) % 3];
    EXPECT_EQ(RunBody(fixture, iterations), expected) << iterations << " iterations";
  }
}

TEST(FixturesTest, DatasetWithoutPayloadsFailsItsBenchmarks) {
  const ParseCase all[] = {
      kRealParseFixtures[0],
      kRealParseFixtures[1],
      kRealParseFixtures[2],
      {"serialize", Maker<SerializeFixture, VeltraMessage1>()},
  };
  for (const ParseCase& test : all) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<benchmark::Fixture> fixture = test.make(MakeDataset({}));
    std::string error;
    EXPECT_EQ(RunBody(*fixture, 4, &error), 0);
    EXPECT_EQ(error, "dataset 'd' holds no payloads");
  }
  EXPECT_TRUE(AnyDatasetFailed());
}

TEST(FixturesTest, NamesTheFamilyAndFindsThePrototypeOfTheType) {
  BenchmarkDataset dataset = MakeDataset({"x"});
  dataset.set_name("veltra_message1_tvx3");
  ParseReuseFixture<VeltraMessage1> fixture(dataset);
  EXPECT_EQ(fixture.name(), "veltra_message1_tvx3_parse_reuse");
  EXPECT_EQ(fixture.payload_copies(), std::vector<std::string>{"x"});
  ASSERT_NE(fixture.prototype(), nullptr);
  EXPECT_EQ(fixture.prototype(), &VeltraMessage1::default_instance());
}

TEST(FixturesTest, ReportsATypeTheGeneratedPoolDoesNotKnow) {
  BenchmarkDataset dataset = MakeDataset({});
  dataset.set_message_name("benchmarks.tvx3.NoSuchMessage");
  testing::internal::CaptureStderr();
  ParseNewFixture<VeltraMessage1> fixture(dataset);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't find message named 'benchmarks.tvx3.NoSuchMessage\n");
  EXPECT_EQ(fixture.prototype(), nullptr);
  EXPECT_EQ(fixture.name(), "d_parse_new");
}

}  // namespace
}  // namespace quillrun
