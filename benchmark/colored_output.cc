// Colour escapes and the colour-terminal test.
#include "benchmark/colored_output.h"

#include <cstring>
#include <string>

#include "benchmark/environment.h"
#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"

namespace benchmark {
namespace {

// Wraps formatted text in colour escapes and decides from TERM and standard output whether colour
// suits the terminal. PrintColored only packs its arguments for PrintColoredV, which does the
// writing.
constexpr const char* kColorDigits[] = {"1", "2", "3", "4", "5", "6", "7"};

constexpr const char* kColorTerminals[] = {
    "xterm",        "xterm-color",           "xterm-256color", "screen",
    "screen-256color", "tmux",               "tmux-256color",  "rxvt-unicode",
    "rxvt-unicode-256color", "linux",        "cygwin",
};

}  // namespace

void PrintColoredV(std::ostream& out, TermColor color, const char* format, va_list args) {
  const int value = static_cast<int>(color);
  if (value >= 1 && value <= 7) {
    // The table starts at colour 1, hence the minus one: Red (1) picks "1" and gives ESC "[0;31m".
    out << FormatText("\033[0;3%sm", kColorDigits[value - 1]);
  }
  out << FormatTextV(format, args);
  // Without the reset, the colour would run on into whatever is written next.
  out << "\033[m";
}

void PrintColored(std::ostream& out, TermColor color, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintColoredV(out, color, format, args);
  va_end(args);
}

bool TerminalSupportsColor() {
  internal::EnvironmentSource& environment = internal::CurrentEnvironment();
  const char* term = environment.GetVariable("TERM");
  // strcmp needs a non-null string, so an unset TERM must leave here.
  if (term == nullptr) return false;
  for (const char* name : kColorTerminals) {
    // Names must match in full; a longer name that merely begins with "xterm" needs its own entry.
    if (std::strcmp(term, name) == 0) return environment.StdoutIsTerminal();
  }
  return false;
}

}  // namespace benchmark
