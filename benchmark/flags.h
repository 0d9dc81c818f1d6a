// The harness's command-line flags: their process-wide values, the parser that
// takes them out of the argument list, the value parsers with their messages,
// the usage text and the environment readers.
#ifndef BENCHMARK_FLAGS_H_
#define BENCHMARK_FLAGS_H_

#include <cstdint>
#include <string>

namespace benchmark {

extern bool flag_benchmark_list_tests;
extern std::string flag_benchmark_filter;
extern double flag_benchmark_min_time;
extern int32_t flag_benchmark_repetitions;
extern bool flag_benchmark_report_aggregates_only;
extern std::string flag_benchmark_format;
extern std::string flag_benchmark_out;
extern std::string flag_benchmark_out_format;
// Set by --benchmark_color and by its alias --color_print.
extern std::string flag_benchmark_color;
extern bool flag_benchmark_counters_tabular;
extern int32_t flag_v;

// Level of the harness log; InitFromCommandLine copies flag_v into it.
extern int32_t harness_verbosity;

// Parses and removes the harness's flags, then sets harness_verbosity.
// Ends the process (status 0, usage on standard output) on --help, on a report
// format other than console, json and csv, and on an empty colour value.
void InitFromCommandLine(int* argc, char** argv);
void ParseHarnessFlags(int* argc, char** argv);

// Writes the usage text of `program` to standard output and exits with
// status 0.
[[noreturn]] void ExitWithUsage(const std::string& program);
// The usage text written by ExitWithUsage: one line per flag, the first
// starting with the program's name.
std::string UsageText(const std::string& program);
// The name the usage text gives the program: the last part of `argv0`'s
// path ("quillrun" for build/release/benchmarks/quillrun), or "benchmark"
// when it has none.
std::string ProgramName(const char* argv0);

// The value inside "--name" or "--name=value": null when `argument` is not
// this flag. Without "=", only an optional value matches (with "" as value).
const char* MatchFlagArgument(const char* argument, const char* name, bool value_optional);

// Each returns true when `argument` is the flag `name` and its value was
// taken; the numeric ones leave `out` alone and return false when the value
// does not parse (after writing a message to standard error).
bool ParseBoolArgument(const char* argument, const char* name, bool* out);
bool ParseStringArgument(const char* argument, const char* name, std::string* out);
bool ParseInt32Argument(const char* argument, const char* name, int32_t* out);
bool ParseDoubleArgument(const char* argument, const char* name, double* out);
bool IsFlagArgument(const char* argument, const char* name);

// Parse a whole numeric text; on failure they write "<source> is expected to
// be ..." to standard error and return false. Empty text parses as 0.
// A double must also be finite and not negative.
bool ParseInt32Text(const std::string& source, const char* text, int32_t* out);
bool ParseDoubleText(const std::string& source, const char* text, double* out);

// True for the empty text and for a text whose first character is
// alphanumeric and none of 0, F, N, f, n.
bool IsTruthyText(const char* text);

// Writes one "unrecognized command-line flag" line per argument after the
// first; true when there was any.
bool ReportUnknownArguments(int argc, char** argv);

// "BENCHMARK_" + the flag name in upper case.
std::string EnvironmentNameOfFlag(const char* flag);
bool BoolFromEnvironment(const char* flag, bool default_value);
int32_t Int32FromEnvironment(const char* flag, int32_t default_value);
std::string StringFromEnvironment(const char* flag, const char* default_value);

}  // namespace benchmark

#endif  // BENCHMARK_FLAGS_H_
