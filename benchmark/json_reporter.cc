// The JSON document. Every string written (names, labels, messages, counter
// names) is escaped: they can come from outside input such as dataset files.
#include "benchmark/json_reporter.h"

#include <sstream>

#include "benchmark/json_text.h"
#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"
#include "benchmark/timers.h"

namespace benchmark {
namespace {

std::string StringMember(const std::string& key, const std::string& value) {
  return FormatText("\"%s\": \"%s\"", JsonEscape(key).c_str(), JsonEscape(value).c_str());
}

// `value` must already be JSON text (true, false, null or a number).
std::string BareMember(const std::string& key, const std::string& value) {
  return FormatText("\"%s\": %s", JsonEscape(key).c_str(), value.c_str());
}

std::string RoundedMember(const std::string& key, double value) {
  return BareMember(key, JsonRoundedNumber(value));
}

}  // namespace

std::string FormatJsonInt(const std::string& key, int64_t value) {
  std::stringstream text;
  text << "\"" << JsonEscape(key) << "\": " << value;
  return text.str();
}

bool JSONReporter::WriteContext(const MachineContext& context) {
  std::ostream& out = *out_stream_;
  out << "{\n";
  out << "  \"context\": {\n";
  out << "    " << StringMember("date", LocalDateTimeText()) << ",\n";
  out << "    " << FormatJsonInt("num_cpus", context.num_cpus) << ",\n";
  out << "    " << RoundedMember("mhz_per_cpu", context.mhz_per_cpu) << ",\n";
  out << "    " << BareMember("cpu_scaling_enabled", context.cpu_scaling_enabled ? "true" : "false")
      << ",\n";
  out << "    " << StringMember("library_build_type", "release") << "\n";
  out << "  },\n";
  out << "  \"benchmarks\": [\n";
  return true;
}

void JSONReporter::WriteRuns(const std::vector<RunReport>& reports) {
  if (reports.empty()) return;
  std::ostream& out = *out_stream_;
  if (!first_batch_) out << ",\n";
  first_batch_ = false;
  for (size_t i = 0; i < reports.size(); ++i) {
    out << "    {\n";
    WriteRow(reports[i]);
    out << "    }";
    if (i + 1 != reports.size()) out << ",\n";
  }
}

void JSONReporter::Finish() { *out_stream_ << "\n  ]\n}\n"; }

void JSONReporter::WriteRow(const RunReport& report) {
  std::vector<std::string> members;
  members.push_back(StringMember("name", report.name));
  if (report.error_occurred) {
    members.push_back(BareMember("error_occurred", "true"));
    members.push_back(StringMember("error_message", report.error_message));
  }
  if (report.is_big_o) {
    members.push_back(RoundedMember("cpu_coefficient", report.AdjustedCpuTime()));
    members.push_back(RoundedMember("real_coefficient", report.AdjustedRealTime()));
    members.push_back(StringMember("big_o", ComplexityText(report.complexity)));
    members.push_back(StringMember("time_unit", TimeUnitText(report.time_unit)));
  } else if (report.is_rms) {
    members.push_back(BareMember("rms", JsonFixedTwo(report.AdjustedCpuTime())));
  } else {
    members.push_back(FormatJsonInt("iterations", report.iterations));
    members.push_back(RoundedMember("real_time", report.AdjustedRealTime()));
    members.push_back(RoundedMember("cpu_time", report.AdjustedCpuTime()));
    members.push_back(StringMember("time_unit", TimeUnitText(report.time_unit)));
  }
  if (report.bytes_per_second > 0) {
    members.push_back(RoundedMember("bytes_per_second", report.bytes_per_second));
  }
  if (report.items_per_second > 0) {
    members.push_back(RoundedMember("items_per_second", report.items_per_second));
  }
  for (const auto& [name, counter] : report.counters) {
    members.push_back(RoundedMember(name, counter.value));
  }
  if (!report.label.empty()) members.push_back(StringMember("label", report.label));

  std::ostream& out = *out_stream_;
  for (size_t i = 0; i < members.size(); ++i) {
    out << "      " << members[i] << (i + 1 != members.size() ? ",\n" : "\n");
  }
}

}  // namespace benchmark
