// Complexity curves and their least-squares fits.
#include "benchmark/complexity.h"

#include <cmath>
#include <string>

#include "benchmark/stream_init.h"

namespace benchmark {
namespace {

// Turns a batch of reports into a coefficient row and an error row by fitting per-iteration times
// to a curve of N. ComputeComplexityFit gathers the sizes and times, FitComplexity settles the
// class, and FitCurve does the arithmetic on the curve that CurveFor supplies. The CPU fit runs
// first because its class is reused for the real-time fit.
double ConstantCurve(int) { return 1.0; }
double LinearCurve(int n) { return static_cast<double>(n); }
double SquareCurve(int n) {
  const double x = n;
  return x * x;
}
double CubeCurve(int n) { return std::pow(static_cast<double>(n), 3); }
double LogCurve(int n) { return std::log2(static_cast<double>(n)); }
double LinearLogCurve(int n) {
  const double x = n;
  return x * std::log2(x);
}

// Indexed by class minus kLinear.
constexpr ComplexityFunction kCurves[] = {LinearCurve, SquareCurve, CubeCurve, LogCurve,
                                          LinearLogCurve};

}  // namespace

ComplexityFunction CurveFor(Complexity complexity) {
  // The table starts at kLinear (2), so kLog (5) gives index 3. kConstant gives -1 and kAuto (7)
  // gives 5, one past the end, so both fall through to the constant curve.
  const int index = static_cast<int>(complexity) - static_cast<int>(Complexity::kLinear);
  if (index >= 0 && index < static_cast<int>(std::size(kCurves))) return kCurves[index];
  return ConstantCurve;
}

FitResult FitCurve(const std::vector<int>& sizes, const std::vector<double>& times,
                   ComplexityFunction curve) {
  // Both vectors are indexed up to this count, so times must hold at least as many entries as
  // sizes.
  const size_t n = sizes.size();
  double product_sum = 0;
  double curve_square_sum = 0;
  double time_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double g = curve(sizes[i]);
    product_sum += times[i] * g;
    curve_square_sum += g * g;
    time_sum += times[i];
  }
  FitResult result;
  result.complexity = Complexity::kCustom;
  // The squared error is smallest at sum(time * g) / sum(g * g): sizes 1, 2, 4 with times 3, 6, 12
  // on the linear curve give 63 / 21 = 3.
  result.coefficient = product_sum / curve_square_sum;
  double residual_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double residual = times[i] - result.coefficient * curve(sizes[i]);
    residual_sum += residual * residual;
  }
  const double count = static_cast<double>(n);
  // Dividing by the mean time makes the error a plain ratio: times 8 and 12 on the constant curve
  // give coefficient 10, residuals -2 and 2, and 2 / 10 = 0.2.
  result.rms = std::sqrt(residual_sum / count) / (time_sum / count);
  return result;
}

FitResult FitComplexity(const std::vector<int>& sizes, const std::vector<double>& times,
                        Complexity complexity) {
  if (complexity != Complexity::kAuto) {
    FitResult result = FitCurve(sizes, times, CurveFor(complexity));
    result.complexity = complexity;
    return result;
  }
  FitResult best = FitCurve(sizes, times, CurveFor(Complexity::kConstant));
  best.complexity = Complexity::kConstant;
  for (Complexity candidate : {Complexity::kLog, Complexity::kLinear, Complexity::kLinearLog,
                               Complexity::kSquare, Complexity::kCube}) {
    FitResult fit = FitCurve(sizes, times, CurveFor(candidate));
    // A NaN rms compares false and cannot replace the best fit; the log curve gives one when every
    // size is 1, since its coefficient is then 0 / 0.
    if (fit.rms < best.rms) {
      best = fit;
      // FitCurve labels its result kCustom, so the class has to be set after the copy.
      best.complexity = candidate;
    }
  }
  return best;
}

std::vector<RunReport> ComputeComplexityFit(const std::vector<RunReport>& reports) {
  if (reports.size() < 2) return {};
  std::vector<int> sizes;
  std::vector<double> real_times, cpu_times;
  for (const RunReport& report : reports) {
    const double iterations = static_cast<double>(report.iterations);
    sizes.push_back(report.complexity_n);
    real_times.push_back(report.real_seconds / iterations);
    cpu_times.push_back(report.cpu_seconds / iterations);
  }

  const RunReport& first = reports.front();
  FitResult cpu_fit, real_fit;
  if (first.complexity == Complexity::kCustom) {
    // A custom class without a curve has nothing to fit against but the
    // constant.
    ComplexityFunction curve =
        first.complexity_function != nullptr ? first.complexity_function : CurveFor(Complexity::kConstant);
    cpu_fit = FitCurve(sizes, cpu_times, curve);
    real_fit = FitCurve(sizes, real_times, curve);
  } else {
    cpu_fit = FitComplexity(sizes, cpu_times, first.complexity);
    // Passing the class the CPU fit settled on, rather than kAuto again, keeps both columns of the
    // row on one curve.
    real_fit = FitComplexity(sizes, real_times, cpu_fit.complexity);
  }

  // Without a slash find returns npos, and substr then keeps the whole name.
  const std::string base_name = first.name.substr(0, first.name.find('/'));
  const double multiplier = TimeUnitMultiplier(first.time_unit);

  RunReport big_o;
  big_o.name = base_name + "_BigO";
  big_o.iterations = 0;
  big_o.real_seconds = real_fit.coefficient;
  big_o.cpu_seconds = cpu_fit.coefficient;
  big_o.is_big_o = true;
  big_o.complexity = cpu_fit.complexity;
  big_o.label = first.label;
  big_o.time_unit = TimeUnit::kNs;

  RunReport rms;
  rms.name = base_name + "_RMS";
  rms.label = big_o.label;
  rms.iterations = 0;
  rms.real_seconds = real_fit.rms / multiplier;
  rms.cpu_seconds = cpu_fit.rms / multiplier;
  rms.is_rms = true;
  rms.complexity = cpu_fit.complexity;
  rms.time_unit = first.time_unit;
  return {big_o, rms};
}

}  // namespace benchmark
