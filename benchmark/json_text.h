// Text pieces of the JSON report that must stay valid JSON whatever they
// hold: escaped strings and integers rounded from doubles.
#ifndef BENCHMARK_JSON_TEXT_H_
#define BENCHMARK_JSON_TEXT_H_

#include <string>

namespace benchmark {

// `text` as the inside of a JSON string: quote, backslash and control
// characters escaped, and each byte that is not part of valid UTF-8 replaced
// by U+FFFD, so any name read from outside input stays a valid JSON string.
std::string JsonEscape(const std::string& text);

// x + 0.5 with its fraction dropped, as a JSON number. A value that is not
// finite has no JSON number: it is written as null.
std::string JsonRoundedNumber(double x);

// `x` with two decimals, or null when it is not finite.
std::string JsonFixedTwo(double x);

}  // namespace benchmark

#endif  // BENCHMARK_JSON_TEXT_H_
