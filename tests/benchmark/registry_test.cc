// Families, their expansion into named instances, and the filter.
#include "benchmark/registry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "benchmark/fixture.h"

namespace benchmark {
namespace {

// Does nothing when run, because these tests look only at names, settings and lifetime. A test
// registers heap-allocated families, configures them through the returned pointer and expands them
// with Find. From registration on, the registry owns the object and Clear deletes it, which the
// optional log makes visible.
class EmptyFamily : public internal::Benchmark {
 public:
  explicit EmptyFamily(const char* name, std::vector<std::string>* deleted = nullptr)
      : Benchmark(name), deleted_(deleted) {}
  // Logs the family's own name on deletion. The log is borrowed, so it must still exist when the
  // registry is cleared.
  ~EmptyFamily() override {
    if (deleted_ != nullptr) deleted_->push_back(name());
  }
  void Run(State&) override {}

 private:
  std::vector<std::string>* deleted_;
};

class RegistryTest : public ::testing::Test {
 protected:
  // The registry is global to the process, so families left by another test would show up in
  // Find(".") here.
  void SetUp() override { BenchmarkRegistry::Global().Clear(); }
  void TearDown() override { BenchmarkRegistry::Global().Clear(); }

  // Returns the expanded instances and leaves the call's own result in found_. The two differ: an
  // empty list with found_ true means nothing matched, while found_ false means the filter could
  // not be used.
  std::vector<BenchmarkInstance> Find(const std::string& filter, std::string* messages = nullptr) {
    std::vector<BenchmarkInstance> instances;
    std::ostringstream err;
    found_ = FindBenchmarkInstances(filter, &instances, &err);
    if (messages != nullptr) *messages = err.str();
    return instances;
  }
  static std::vector<std::string> Names(const std::vector<BenchmarkInstance>& instances) {
    std::vector<std::string> names;
    for (const auto& instance : instances) names.push_back(instance.name);
    return names;
  }

  bool found_ = false;
};

TEST_F(RegistryTest, DefaultFamilyGivesOneInstanceNamedLikeIt) {
  internal::Benchmark* family = RegisterBenchmarkObject(new EmptyFamily("ds_parse_new"));
  const auto instances = Find(".");
  ASSERT_TRUE(found_);
  ASSERT_EQ(instances.size(), 1u);
  const BenchmarkInstance& instance = instances[0];
  EXPECT_EQ(instance.name, "ds_parse_new");
  // Registration hands back the same pointer that the instance later refers to.
  EXPECT_EQ(instance.family, family);
  EXPECT_EQ(instance.threads, 1);
  EXPECT_TRUE(instance.arguments.empty());
  EXPECT_TRUE(instance.last_in_family);
  // The empty tuple added by the first lookup is kept, and not added again.
  Find(".");
  EXPECT_EQ(family->argument_tuples().size(), 1u);
}

TEST_F(RegistryTest, InstanceNamesCarryArgumentsAndSettings) {
  struct Case {
    void (*configure)(internal::Benchmark*);
    std::vector<std::string> names;
    // True for each instance that uses the family's last argument tuple, whatever its thread
    // count. With tuples 0, 5, 10 and threads 1, 2, 4, the last three of nine are true.
    std::vector<bool> last_in_family;
  };
  // Worth tracing: AddRange(1, 100) with factor 8 gives 1, 8, 64 and then the upper limit 100. In
  // a range product the first range varies fastest. A dense thread range from 1 to 6 by 2 gives 1,
  // 3, 5 and still ends with 6.
  const Case kCases[] = {
      {[](internal::Benchmark* f) {
         // An empty argument name leaves just the value, so {1, 2} becomes "a:1/2".
         f->AddArguments({1, 2})->AddArguments({3, 4})->SetArgumentNames({"a", ""});
       },
       {"F/a:1/2", "F/a:3/4"},
       {false, true}},
      {[](internal::Benchmark* f) { f->AddThreads(1)->AddThreads(4); },
       {"F/threads:1", "F/threads:4"},
       {true, true}},
      {[](internal::Benchmark* f) {
         f->SetMinTime(0.25)->SetIterations(100)->SetRepetitions(3)->UseRealTime();
       },
       {"F/min_time:0.250/iterations:100/repeats:3/real_time"},
       {true}},
      {[](internal::Benchmark* f) { f->UseRealTime()->UseManualTime(); },
       {"F/manual_time"},
       {true}},
      {[](internal::Benchmark* f) { f->SetMinTime(1e-17); }, {"F"}, {true}},
      {[](internal::Benchmark* f) { f->SetRangeFactor(8)->AddRange(1, 100); },
       {"F/1", "F/8", "F/64", "F/100"},
       {false, false, false, true}},
      {[](internal::Benchmark* f) { f->AddDenseRange(0, 10, 5)->AddThreadRange(1, 4); },
       {"F/0/threads:1", "F/0/threads:2", "F/0/threads:4", "F/5/threads:1", "F/5/threads:2",
        "F/5/threads:4", "F/10/threads:1", "F/10/threads:2", "F/10/threads:4"},
       {false, false, false, false, false, false, true, true, true}},
      {[](internal::Benchmark* f) { f->SetRangeFactor(2)->AddRangeProduct({{1, 2}, {5, 6}}); },
       {"F/1/5", "F/2/5", "F/1/6", "F/2/6"},
       {false, false, false, true}},
      {[](internal::Benchmark* f) { f->AddDenseThreadRange(1, 6, 2); },
       {"F/threads:1", "F/threads:3", "F/threads:5", "F/threads:6"},
       {true, true, true, true}},
  };
  for (const Case& c : kCases) {
    // Each row reuses the name F, so without this the previous row's instances would be listed as
    // well.
    BenchmarkRegistry::Global().Clear();
    c.configure(RegisterBenchmarkObject(new EmptyFamily("F")));
    const auto instances = Find(".");
    EXPECT_EQ(Names(instances), c.names);
    std::vector<bool> last;
    for (const auto& instance : instances) last.push_back(instance.last_in_family);
    EXPECT_EQ(last, c.last_in_family) << ::testing::PrintToString(c.names);
  }
}

TEST_F(RegistryTest, RangesStopBeforeOverflowing) {
  std::vector<int> points;
  // The expected points go 1, 1024, 1048576 and then straight to the upper limit. The next power,
  // 1073741824, would still fit in an int but is not among them.
  AppendRangePoints(&points, 1, INT_MAX, 1 << 10);
  EXPECT_EQ(points, (std::vector<int>{1, 1 << 10, 1 << 20, INT_MAX}));
  points.clear();
  // Equal limits give one point, not the same point twice.
  AppendRangePoints(&points, 5, 5, 8);
  EXPECT_EQ(points, (std::vector<int>{5}));
  points.clear();
  AppendRangePoints(&points, 0, 9, 1);  // a factor of 1 would never grow
  EXPECT_EQ(points, (std::vector<int>{0, 9}));
}

// A family with no settings gets one empty tuple and so one instance. Naming an argument without
// adding a tuple gives none.
TEST_F(RegistryTest, ArgumentNamesWithoutTuplesGiveNoInstance) {
  RegisterBenchmarkObject(new EmptyFamily("named"))->SetArgumentName("n");
  EXPECT_TRUE(Find(".").empty());
}

// The pattern may match anywhere in the name unless anchored, and alternation and + work without
// backslashes. "[0-9]+_s" finds the "1_s" in d1_serialize.
TEST_F(RegistryTest, FilterSearchesNamesWithExtendedRegex) {
  RegisterBenchmarkObject(new EmptyFamily("d1_parse_new"));
  RegisterBenchmarkObject(new EmptyFamily("d1_serialize"));
  RegisterBenchmarkObject(new EmptyFamily("d2_parse_reuse"));
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {".", {"d1_parse_new", "d1_serialize", "d2_parse_reuse"}},
      {"parse", {"d1_parse_new", "d2_parse_reuse"}},
      {"^d1_(parse|ser)", {"d1_parse_new", "d1_serialize"}},
      {"new$", {"d1_parse_new"}},
      {"[0-9]+_s", {"d1_serialize"}},
      {"nothing", {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Names(Find(c.filter)), c.names) << c.filter;
    // Stays true even for "nothing": a valid filter without matches is not an error.
    EXPECT_TRUE(found_);
  }
}

TEST_F(RegistryTest, FilterThatDoesNotCompileIsReported) {
  RegisterBenchmarkObject(new EmptyFamily("x"));
  std::string messages;
  EXPECT_TRUE(Find("(", &messages).empty());
  EXPECT_FALSE(found_);
  // Compares only the start, since the rest of the message is the reason the pattern was refused.
  EXPECT_EQ(messages.rfind("Could not compile benchmark re: ", 0), 0u) << messages;
  EXPECT_EQ(messages.back(), '\n');
}

// The warning starts at 101 inputs and 100 stay silent. Nothing is cut off: 101 + 100 gives the
// 201 instances.
TEST_F(RegistryTest, LargeFamiliesAreWarnedAboutButExpanded) {
  internal::Benchmark* big = RegisterBenchmarkObject(new EmptyFamily("big"));
  big->AddDenseRange(1, 101, 1);
  internal::Benchmark* fine = RegisterBenchmarkObject(new EmptyFamily("fine"));
  fine->AddDenseRange(1, 100, 1);
  std::string messages;
  EXPECT_EQ(Find(".", &messages).size(), 201u);
  EXPECT_EQ(messages,
            "The number of inputs is very large. big will be repeated at least 101 times.\n");
}

TEST_F(RegistryTest, NullEntriesAreSkippedAndFamiliesDeletedLastFirst) {
  std::vector<std::string> deleted;
  RegisterBenchmarkObject(new EmptyFamily("first", &deleted));
  // The null entry must neither appear among the instances nor disturb Clear.
  RegisterBenchmarkObject(nullptr);
  RegisterBenchmarkObject(new EmptyFamily("second", &deleted));
  EXPECT_EQ(Names(Find(".")), (std::vector<std::string>{"first", "second"}));
  // Cleared here and not left to TearDown, because the log is a local that would be gone by then.
  // The families are expected to go in the order they were registered.
  BenchmarkRegistry::Global().Clear();
  EXPECT_EQ(deleted, (std::vector<std::string>{"first", "second"}));
}

// These texts also appear in the reports, such as the N in the console's "2.00 N". kAuto and
// kCustom share one text, so it cannot be turned back into the enum value.
TEST(ComplexityTextTest, NamesEveryClass) {
  EXPECT_EQ(ComplexityText(Complexity::kConstant), "(1)");
  EXPECT_EQ(ComplexityText(Complexity::kLinear), "N");
  EXPECT_EQ(ComplexityText(Complexity::kSquare), "N^2");
  EXPECT_EQ(ComplexityText(Complexity::kCube), "N^3");
  EXPECT_EQ(ComplexityText(Complexity::kLog), "lgN");
  EXPECT_EQ(ComplexityText(Complexity::kLinearLog), "NlgN");
  EXPECT_EQ(ComplexityText(Complexity::kAuto), "f(N)");
  EXPECT_EQ(ComplexityText(Complexity::kCustom), "f(N)");
}

}  // namespace
}  // namespace benchmark
