// Mean and standard-deviation rows over the repetitions of one instance.
#ifndef BENCHMARK_STATISTICS_H_
#define BENCHMARK_STATISTICS_H_

#include <vector>

#include "benchmark/reporter.h"

namespace benchmark {

// Empty when fewer than two reports are free of errors; otherwise the
// "_mean" row then the "_stddev" row.
std::vector<RunReport> ComputeAggregates(const std::vector<RunReport>& reports);

}  // namespace benchmark

#endif  // BENCHMARK_STATISTICS_H_
