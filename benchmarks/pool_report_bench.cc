// pool_report_bench: the error reports of a failed build of a large schema
// description, in a pool with a lock (loading from a database, whose reports
// wait until the lock is released) beside a pool without one (reports
// delivered as they are made). A locked pool's reports should cost what the
// unlocked pool's do, within a small factor, and both should grow in
// proportion to the errors.
//
//   locked_reports/<N>    a fresh database-backed pool looks the file up
//   unlocked_reports/<N>  a fresh pool builds the file with a collector
//
// The file imports N files that do not exist (N errors, each reported
// against the whole file's description) and declares N messages of five
// fields (about 150 KB for N = 1,000). Each family reports the fitted
// complexity after its sizes. Takes the harness's flags only.
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "benchmark/harness.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DescriptorTvx;
using veltra::tarvex::FieldDescriptorTvx;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::Message;
using veltra::tarvex::SimpleDescriptorDatabase;

constexpr char kFileName[] = "reports/large.tvx";

FileDescriptorTvx LargeFailingFile(int size) {
  FileDescriptorTvx file;
  file.set_name(kFileName);
  file.set_package("reports");
  for (int i = 0; i < size; ++i) file.add_dependency("missing/dep" + std::to_string(i) + ".tvx");
  for (int i = 0; i < size; ++i) {
    DescriptorTvx* message = file.add_message_type();
    message->set_name("Message" + std::to_string(i));
    for (int number = 1; number <= 5; ++number) {
      FieldDescriptorTvx* field = message->add_field();
      field->set_name("field_number_" + std::to_string(number));
      field->set_number(number);
      field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
      field->set_type(FieldDescriptorTvx::TYPE_STRING);
    }
  }
  return file;
}

// Counts the errors, as a collector that keeps nothing.
class CountingCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string&, const std::string&, const Message*, ErrorLocation,
                const std::string&) override {
    ++errors;
  }
  int errors = 0;
};

// The description of each size and a database holding it, made once.
struct Input {
  FileDescriptorTvx file;
  SimpleDescriptorDatabase database;
};

Input& InputOfSize(int size) {
  static std::map<int, std::unique_ptr<Input>> inputs;
  std::unique_ptr<Input>& slot = inputs[size];
  if (slot == nullptr) {
    slot = std::make_unique<Input>();
    slot->file = LargeFailingFile(size);
    if (!slot->database.Add(slot->file)) std::cerr << "the database refused the file\n";
  }
  return *slot;
}

// Builds (and fails) the file once; the number of errors reported.
int LockedOnce(Input& input) {
  CountingCollector collector;
  DescriptorPool pool(&input.database, &collector);
  benchmark::internal::KeepPointerAlive(pool.FindFileByName(kFileName));
  return collector.errors;
}

int UnlockedOnce(Input& input) {
  CountingCollector collector;
  DescriptorPool pool;
  benchmark::internal::KeepPointerAlive(pool.BuildFileWithCollector(input.file, &collector));
  return collector.errors;
}

void Measure(benchmark::State& state, int (*once)(Input&)) {
  const int size = state.arguments()[0];
  Input& input = InputOfSize(size);
  while (state.KeepRunning()) {
    // A failure ends the loop at the next KeepRunning.
    if (once(input) != size) state.FailWithError("not one error per missing import");
  }
  state.SetComplexityN(size);
  state.SetItemsCount(static_cast<int64_t>(state.iteration_count()) * size);
}

void LockedReports(benchmark::State& state) { Measure(state, &LockedOnce); }
void UnlockedReports(benchmark::State& state) { Measure(state, &UnlockedOnce); }

void Register(const char* name, benchmark::internal::FunctionBenchmark::Function body) {
  benchmark::RegisterBenchmarkObject(new benchmark::internal::FunctionBenchmark(name, body))
      ->AddArgument(1000)
      ->AddArgument(2000)
      ->AddArgument(4000)
      ->SetComplexity(benchmark::Complexity::kAuto);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc != 1) {
    std::cerr << "Usage: ./pool_report_bench [harness flags]" << std::endl;
    return 1;
  }
  Register("locked_reports", &LockedReports);
  Register("unlocked_reports", &UnlockedReports);
  benchmark::RunAllBenchmarks();
  return 0;
}
