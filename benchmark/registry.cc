// Registration, filtering and naming of benchmark instances.

// GCC 12 reports a maybe-uninitialized member inside libstdc++'s regex
// compiler (a std::function it moves around); the warning is a false positive
// of that header and is silenced for this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "benchmark/registry.h"

#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"

namespace benchmark {
namespace {

constexpr size_t kLargeFamilyWarning = 100;

std::string InstanceName(const internal::Benchmark& family, const std::vector<int>& arguments,
                         int threads) {
  std::string name = family.name();
  const std::vector<std::string>& argument_names = family.argument_names();
  for (size_t i = 0; i < arguments.size(); ++i) {
    name += "/";
    if (i < argument_names.size() && !argument_names[i].empty()) {
      name += FormatText("%s:", argument_names[i].c_str());
    }
    name += FormatText("%d", arguments[i]);
  }
  if (!IsNearlyZero(family.min_time())) name += FormatText("/min_time:%0.3f", family.min_time());
  if (family.iterations() != 0) {
    name += FormatText("/iterations:%llu", static_cast<unsigned long long>(family.iterations()));
  }
  if (family.repetitions() != 0) name += FormatText("/repeats:%d", family.repetitions());
  if (family.use_manual_time()) {
    name += "/manual_time";
  } else if (family.use_real_time()) {
    name += "/real_time";
  }
  if (!family.threads().empty()) name += FormatText("/threads:%d", threads);
  return name;
}

}  // namespace

bool CompileFilter(FilterRegex* holder, const std::string& text, std::string* error) {
  try {
    holder->expression.assign(text, std::regex::extended);
  } catch (const std::regex_error& failure) {
    *error = failure.what();
    return false;
  }
  holder->compiled = true;
  return true;
}

bool FilterMatches(const FilterRegex& holder, const std::string& name) {
  if (!holder.compiled) return false;
  try {
    return std::regex_search(name, holder.expression);
  } catch (const std::regex_error&) {
    // A pattern too complex for the engine on this name does not match it.
    return false;
  }
}

BenchmarkRegistry& BenchmarkRegistry::Global() {
  static BenchmarkRegistry registry;
  return registry;
}

BenchmarkRegistry::~BenchmarkRegistry() {
  for (auto it = families_.rbegin(); it != families_.rend(); ++it) delete *it;
}

void BenchmarkRegistry::Add(internal::Benchmark* family) {
  std::lock_guard<std::mutex> lock(mutex_);
  families_.push_back(family);
}

void BenchmarkRegistry::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (internal::Benchmark* family : families_) delete family;
  families_.clear();
}

bool BenchmarkRegistry::FindInstances(const std::string& filter,
                                      std::vector<BenchmarkInstance>* out, std::ostream* err) {
  FilterRegex regex;
  std::string error;
  if (!CompileFilter(&regex, filter, &error)) {
    *err << "Could not compile benchmark re: " << error << std::endl;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (internal::Benchmark* family : families_) {
    if (family == nullptr) continue;
    if (family->ArgumentCount() == -1) family->AddArguments({});
    const std::vector<int> single_thread = {1};
    const std::vector<int>& thread_counts =
        family->threads().empty() ? single_thread : family->threads();
    const std::vector<std::vector<int>>& tuples = family->argument_tuples();
    const size_t family_size = tuples.size() * thread_counts.size();
    if (family_size > kLargeFamilyWarning) {
      *err << "The number of inputs is very large. " << family->name()
           << " will be repeated at least " << family_size << " times.\n";
    }
    if (filter == ".") out->reserve(out->size() + family_size);
    for (size_t t = 0; t < tuples.size(); ++t) {
      for (int threads : thread_counts) {
        BenchmarkInstance instance;
        instance.name = InstanceName(*family, tuples[t], threads);
        if (!FilterMatches(regex, instance.name)) continue;
        instance.family = family;
        instance.aggregate_mode = family->aggregate_mode();
        instance.arguments = tuples[t];
        instance.time_unit = family->time_unit();
        instance.use_real_time = family->use_real_time();
        instance.use_manual_time = family->use_manual_time();
        instance.complexity = family->complexity();
        instance.complexity_function = family->complexity_function();
        instance.last_in_family = t + 1 == tuples.size();
        instance.repetitions = family->repetitions();
        instance.min_time = family->min_time();
        instance.iterations = family->iterations();
        instance.threads = threads;
        out->push_back(std::move(instance));
      }
    }
  }
  return true;
}

internal::Benchmark* RegisterBenchmarkObject(internal::Benchmark* family) {
  BenchmarkRegistry::Global().Add(family);
  return family;
}

bool FindBenchmarkInstances(const std::string& filter, std::vector<BenchmarkInstance>* out,
                            std::ostream* err) {
  return BenchmarkRegistry::Global().FindInstances(filter, out, err);
}

}  // namespace benchmark
