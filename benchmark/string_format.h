// Text helpers of the harness: printf-style formatting into a string, numbers
// scaled by powers of 1024 with unit-prefix letters, and replacing every
// occurrence of a substring.
#ifndef BENCHMARK_STRING_FORMAT_H_
#define BENCHMARK_STRING_FORMAT_H_

#include <cstdarg>
#include <cstdint>
#include <string>

namespace benchmark {

// printf-style formatting into a new string. A NUL produced by the format
// ends the result there; a formatting error gives the empty string.
std::string FormatTextV(const char* format, va_list args);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Scales `value` into a mantissa text (general notation, 6 significant
// digits) and a power of `base`: values above threshold x base are divided,
// values below 0.01 multiplied, at most eight times.
void SplitScaledValue(double value, double threshold, int precision, double base,
                      std::string* mantissa, int64_t* exponent);

// The unit prefix of a power: "k".."Y" upward, "m".."y" downward, with "i"
// appended in IEC style (upper-case "K" then); empty for 0 and beyond 8.
std::string UnitPrefixForExponent(int64_t exponent, bool iec_style);

// Mantissa and decimal-style prefix letter of `value` scaled by 1024.
std::string FormatScaledBinary(double value, double threshold, int precision);

// FormatScaledBinary with threshold 1.1 and precision 1: the console's rates.
std::string FormatHumanNumber(double value);

// Appends FormatScaledBinary(n, 1.0, 0) to `out`.
void AppendScaledInteger(int n, std::string* out);

// Replaces every occurrence of `from` in `text` by `to`, never searching the
// inserted text again. An empty `from` occurs nowhere: the text is unchanged.
void ReplaceEvery(std::string* text, const std::string& from, const std::string& to);

}  // namespace benchmark

#endif  // BENCHMARK_STRING_FORMAT_H_
