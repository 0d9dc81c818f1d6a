// Coloured text on an output stream, and the test that decides whether the
// console uses colour by default.
#ifndef BENCHMARK_COLORED_OUTPUT_H_
#define BENCHMARK_COLORED_OUTPUT_H_

#include <cstdarg>
#include <ostream>

namespace benchmark {

// The colour of one piece of console text; stored as an int.
enum class TermColor : int {
  Default = 0,
  Red = 1,
  Green = 2,
  Yellow = 3,
  Blue = 4,
  Magenta = 5,
  Cyan = 6,
  White = 7,
};

// Writes the colour's escape prefix (none outside 1..7), the formatted text
// and the reset sequence ESC "[m", which is written for every colour.
void PrintColoredV(std::ostream& out, TermColor color, const char* format, va_list args);
void PrintColored(std::ostream& out, TermColor color, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// True when TERM names a colour terminal and standard output is a terminal.
bool TerminalSupportsColor();

}  // namespace benchmark

#endif  // BENCHMARK_COLORED_OUTPUT_H_
