// Least-squares fits of per-iteration times against complexity curves, and
// the "_BigO" and "_RMS" rows made from them.
#ifndef BENCHMARK_COMPLEXITY_H_
#define BENCHMARK_COMPLEXITY_H_

#include <vector>

#include "benchmark/family.h"
#include "benchmark/reporter.h"

namespace benchmark {

struct FitResult {
  double coefficient = 0;
  // Root-mean-square error relative to the mean time.
  double rms = 0;
  Complexity complexity = Complexity::kNone;
};

// The curve of a class; the constant curve for kNone, kAuto, kCustom and
// any unknown value.
ComplexityFunction CurveFor(Complexity complexity);

// Fit through the origin against `curve`; the result carries kCustom.
FitResult FitCurve(const std::vector<int>& sizes, const std::vector<double>& times,
                   ComplexityFunction curve);

// Fit against the class's curve; kAuto tries every class and keeps the one
// with the smallest rms (the earlier class on a tie).
FitResult FitComplexity(const std::vector<int>& sizes, const std::vector<double>& times,
                        Complexity complexity);

// Empty for fewer than two reports; otherwise the coefficient row then the
// RMS row, named after the first report's name up to its first "/".
std::vector<RunReport> ComputeComplexityFit(const std::vector<RunReport>& reports);

}  // namespace benchmark

#endif  // BENCHMARK_COMPLEXITY_H_
