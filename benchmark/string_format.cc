// Formatting into strings, binary scaling of numbers and substring
// replacement.
#include "benchmark/string_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "benchmark/stream_init.h"

namespace benchmark {
namespace {

// Builds strings by printf-style formatting, by scaling numbers in steps of a base, and by
// substring replacement. For a scaled number, SplitScaledValue finds mantissa and exponent,
// UnitPrefixForExponent turns the exponent into letters, and FormatScaledBinary joins the two. The
// functions share no mutable state. The step limit equals the length of each letter table, so it
// bounds both the scaling loops and the table index.
constexpr int kMaxScalingSteps = 8;
constexpr char kDecimalUpward[] = "kMGTPEZY";
constexpr char kIecUpward[] = "KMGTPEZY";
constexpr char kDownward[] = "munpfazy";

}  // namespace

// A va_list can be walked only once, so the measuring pass uses a copy and args stays fresh for
// the second pass. A text of 255 characters still fits the local buffer with its NUL; 256 goes to
// the heap.
std::string FormatTextV(const char* format, va_list args) {
  char local[256];
  va_list first_pass;
  va_copy(first_pass, args);
  const int length = std::vsnprintf(local, sizeof(local), format, first_pass);
  va_end(first_pass);
  if (length <= 0) return std::string();
  if (static_cast<size_t>(length) < sizeof(local)) return std::string(local);
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(length) + 1]);
  std::vsnprintf(buffer.get(), static_cast<size_t>(length) + 1, format, args);
  return std::string(buffer.get());
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

void SplitScaledValue(double value, double threshold, int precision, double base,
                      std::string* mantissa, int64_t* exponent) {
  std::stringstream text;
  if (value < 0) {
    text << '-';
    value = -value;
  }
  // With threshold 1.1, precision 1 and base 1024, small is 1.1 and big is 1126.4: 1100 stays as
  // it is, while 2048 becomes 2 with power 1.
  const double adjusted = std::max(threshold, 1.0 / std::pow(10.0, precision));
  const double big = adjusted * base;
  const double small = adjusted;
  int64_t power = 0;
  double shown = value;
  if (value > big) {
    double scaled = value;
    // If eight divisions are not enough, shown and power keep their initial values and the number
    // is printed unscaled.
    for (int i = 1; i <= kMaxScalingSteps; ++i) {
      scaled /= base;
      if (scaled <= big) {
        shown = scaled;
        power = i;
        break;
      }
    }
  } else if (value < small && value < 0.01) {
    double scaled = value;
    // With small at 1.1, 0.001 first gives 1.024, still too low, then 1048.576 with power -2. Zero
    // never gets there and prints as 0.
    for (int i = 1; i <= kMaxScalingSteps; ++i) {
      scaled *= base;
      if (scaled >= small) {
        shown = scaled;
        power = -i;
        break;
      }
    }
  }
  text << shown;
  *mantissa = text.str();
  *exponent = power;
}

std::string UnitPrefixForExponent(int64_t exponent, bool iec_style) {
  if (exponent == 0) return std::string();
  // Powers 1 and -1 both map to index 0, the first letter of their table.
  const int64_t index = exponent > 0 ? exponent - 1 : -exponent - 1;
  if (index >= kMaxScalingSteps) return std::string();
  const char* letters = exponent < 0 ? kDownward : (iec_style ? kIecUpward : kDecimalUpward);
  std::string prefix(1, letters[index]);
  if (iec_style) prefix += 'i';
  return prefix;
}

std::string FormatScaledBinary(double value, double threshold, int precision) {
  std::string mantissa;
  int64_t exponent = 0;
  SplitScaledValue(value, threshold, precision, 1024.0, &mantissa, &exponent);
  return mantissa + UnitPrefixForExponent(exponent, false);
}

std::string FormatHumanNumber(double value) { return FormatScaledBinary(value, 1.1, 1); }

void AppendScaledInteger(int n, std::string* out) {
  std::stringstream text;
  // With these limits 1024 stays "1024", since only values above it are divided, and 8192 becomes
  // "8k".
  text << FormatScaledBinary(n, 1.0, 0);
  *out += text.str();
}

void ReplaceEvery(std::string* text, const std::string& from, const std::string& to) {
  // An empty pattern would match at every position, and with an empty
  // replacement the search would never move on.
  if (from.empty()) return;
  size_t position = 0;
  while ((position = text->find(from, position)) != std::string::npos) {
    text->replace(position, from.size(), to);
    position += to.size();
  }
}

}  // namespace benchmark
