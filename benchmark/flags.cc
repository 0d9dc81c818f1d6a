// Flag values, the flag parser, the usage text and the environment readers.
#include "benchmark/flags.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "benchmark/environment.h"
#include "benchmark/stream_init.h"

namespace benchmark {

bool flag_benchmark_list_tests = false;
std::string flag_benchmark_filter = ".";
double flag_benchmark_min_time = 0.5;
int32_t flag_benchmark_repetitions = 1;
bool flag_benchmark_report_aggregates_only = false;
std::string flag_benchmark_format = "console";
std::string flag_benchmark_out;
std::string flag_benchmark_out_format = "json";
std::string flag_benchmark_color = "auto";
bool flag_benchmark_counters_tabular = false;
int32_t flag_v = 0;

int32_t harness_verbosity = 0;

namespace {

bool IsReportFormat(const std::string& format) {
  return format == "console" || format == "json" || format == "csv";
}

}  // namespace

std::string UsageText(const std::string& program) {
  // The flag lines line up under the first one, after the program's name.
  const std::string indent(program.size() + 1, ' ');
  std::string usage = program + " [--benchmark_list_tests={true|false}]\n";
  for (const char* line : {"[--benchmark_filter=<regex>]", "[--benchmark_min_time=<min_time>]",
                           "[--benchmark_repetitions=<num_repetitions>]",
                           "[--benchmark_report_aggregates_only={true|false}]",
                           "[--benchmark_format=<console|json|csv>]", "[--benchmark_out=<filename>]",
                           "[--benchmark_out_format=<json|console|csv>]",
                           "[--benchmark_color={auto|true|false}]",
                           "[--benchmark_counters_tabular={true|false}]", "[--v=<verbosity>]"}) {
    usage += indent + line + "\n";
  }
  return usage;
}

std::string ProgramName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "";
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "benchmark" : name;
}

void ExitWithUsage(const std::string& program) {
  const std::string usage = UsageText(program);
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  std::exit(0);
}

const char* MatchFlagArgument(const char* argument, const char* name, bool value_optional) {
  if (argument == nullptr || name == nullptr) return nullptr;
  const std::string prefix = std::string("--") + name;
  if (std::strncmp(argument, prefix.c_str(), prefix.size()) != 0) return nullptr;
  const char* rest = argument + prefix.size();
  if (*rest == '\0') return value_optional ? rest : nullptr;
  if (*rest == '=') return rest + 1;
  return nullptr;
}

bool IsTruthyText(const char* text) {
  if (*text == '\0') return true;
  const char first = *text;
  return std::isalnum(static_cast<unsigned char>(first)) && std::strchr("0FNfn", first) == nullptr;
}

bool ParseBoolArgument(const char* argument, const char* name, bool* out) {
  const char* value = MatchFlagArgument(argument, name, true);
  if (value == nullptr) return false;
  *out = IsTruthyText(value);
  return true;
}

bool ParseStringArgument(const char* argument, const char* name, std::string* out) {
  const char* value = MatchFlagArgument(argument, name, false);
  if (value == nullptr) return false;
  *out = value;
  return true;
}

bool ParseInt32Argument(const char* argument, const char* name, int32_t* out) {
  const char* value = MatchFlagArgument(argument, name, false);
  if (value == nullptr) return false;
  return ParseInt32Text(std::string("The value of flag --") + name, value, out);
}

bool ParseDoubleArgument(const char* argument, const char* name, double* out) {
  const char* value = MatchFlagArgument(argument, name, false);
  if (value == nullptr) return false;
  return ParseDoubleText(std::string("The value of flag --") + name, value, out);
}

bool IsFlagArgument(const char* argument, const char* name) {
  return MatchFlagArgument(argument, name, true) != nullptr;
}

bool ParseInt32Text(const std::string& source, const char* text, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0') {
    std::cerr << source << " is expected to be a 32-bit integer, "
              << "but actually has value \"" << text << "\".\n";
    return false;
  }
  if (value == LONG_MAX || value == LONG_MIN || value > INT32_MAX || value < INT32_MIN) {
    std::cerr << source << " is expected to be a 32-bit integer, "
              << "but actually has value \"" << text << "\", "
              << "which overflows.\n";
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

bool ParseDoubleText(const std::string& source, const char* text, double* out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*end != '\0') {
    std::cerr << source << " is expected to be a double, "
              << "but actually has value \"" << text << "\".\n";
    return false;
  }
  // The only double flag is a time: "nan", "inf" or a value past the
  // largest double would make the runner grow its iterations without end.
  if (!std::isfinite(value) || value < 0) {
    std::cerr << source << " is expected to be a finite, non-negative double, "
              << "but actually has value \"" << text << "\".\n";
    return false;
  }
  *out = value;
  return true;
}

void ParseHarnessFlags(int* argc, char** argv) {
  for (int i = 1; i < *argc;) {
    const char* argument = argv[i];
    const bool taken =
        ParseBoolArgument(argument, "benchmark_list_tests", &flag_benchmark_list_tests) ||
        ParseStringArgument(argument, "benchmark_filter", &flag_benchmark_filter) ||
        ParseDoubleArgument(argument, "benchmark_min_time", &flag_benchmark_min_time) ||
        ParseInt32Argument(argument, "benchmark_repetitions", &flag_benchmark_repetitions) ||
        ParseBoolArgument(argument, "benchmark_report_aggregates_only",
                          &flag_benchmark_report_aggregates_only) ||
        ParseStringArgument(argument, "benchmark_format", &flag_benchmark_format) ||
        ParseStringArgument(argument, "benchmark_out", &flag_benchmark_out) ||
        ParseStringArgument(argument, "benchmark_out_format", &flag_benchmark_out_format) ||
        ParseStringArgument(argument, "benchmark_color", &flag_benchmark_color) ||
        ParseStringArgument(argument, "color_print", &flag_benchmark_color) ||
        ParseBoolArgument(argument, "benchmark_counters_tabular",
                          &flag_benchmark_counters_tabular) ||
        ParseInt32Argument(argument, "v", &flag_v);
    if (taken) {
      for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
      --*argc;
      continue;
    }
    if (IsFlagArgument(argument, "help")) ExitWithUsage(ProgramName(*argc > 0 ? argv[0] : nullptr));
    ++i;
  }
  if (!IsReportFormat(flag_benchmark_format) || !IsReportFormat(flag_benchmark_out_format) ||
      flag_benchmark_color.empty()) {
    ExitWithUsage(ProgramName(*argc > 0 ? argv[0] : nullptr));
  }
}

void InitFromCommandLine(int* argc, char** argv) {
  ParseHarnessFlags(argc, argv);
  harness_verbosity = flag_v;
}

bool ReportUnknownArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::fprintf(stderr, "%s: error: unrecognized command-line flag: %s\n", argv[0], argv[i]);
  }
  return argc > 1;
}

std::string EnvironmentNameOfFlag(const char* flag) {
  std::string name = "BENCHMARK_";
  for (const char* c = flag; *c != '\0'; ++c) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name;
}

bool BoolFromEnvironment(const char* flag, bool default_value) {
  const char* value = internal::CurrentEnvironment().GetVariable(EnvironmentNameOfFlag(flag).c_str());
  return value == nullptr ? default_value : std::strcmp(value, "0") != 0;
}

int32_t Int32FromEnvironment(const char* flag, int32_t default_value) {
  const std::string variable = EnvironmentNameOfFlag(flag);
  const char* value = internal::CurrentEnvironment().GetVariable(variable.c_str());
  if (value == nullptr) return default_value;
  int32_t parsed = default_value;
  if (!ParseInt32Text("Environment variable " + variable, value, &parsed)) {
    std::cout << "The default value " << default_value << " is used.\n";
    return default_value;
  }
  return parsed;
}

std::string StringFromEnvironment(const char* flag, const char* default_value) {
  const char* value = internal::CurrentEnvironment().GetVariable(EnvironmentNameOfFlag(flag).c_str());
  return value == nullptr ? std::string(default_value) : std::string(value);
}

}  // namespace benchmark
