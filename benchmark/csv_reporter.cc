// CSV lines: quoted text fields with doubled quotes, numbers through the
// stream's default formatting.
#include "benchmark/csv_reporter.h"

#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"

namespace benchmark {
namespace {

// `text` as one quoted CSV field.
std::string CsvQuoted(const std::string& text) {
  std::string copy = text;
  // Doubling comes before the outer quotes are added, so those stay single: a"b becomes "a""b".
  ReplaceEvery(&copy, "\"", "\"\"");
  return "\"" + copy + "\"";
}

}  // namespace

bool CSVReporter::WriteContext(const MachineContext& context) {
  WriteMachineContext(err_stream_, context);
  return true;
}

void CSVReporter::WriteRuns(const std::vector<RunReport>& reports) {
  std::ostream& out = *out_stream_;
  if (!header_printed_) {
    // Names are gathered from the whole batch before the header is written, because the columns
    // are fixed from then on. A counter that first appears in a later batch gets no column.
    for (const RunReport& report : reports) {
      for (const auto& entry : report.counters) counter_names_.insert(entry.first);
    }
    for (size_t i = 0; i < kCsvColumnNames.size(); ++i) {
      if (i != 0) out << ",";
      out << kCsvColumnNames[i];
    }
    // Counter names come from benchmark code and may hold quotes; doubling
    // them keeps the header one field per column.
    for (const std::string& name : counter_names_) out << "," << CsvQuoted(name);
    out << "\n";
    header_printed_ = true;
  }
  for (const RunReport& report : reports) WriteRow(report);
}

void CSVReporter::WriteRow(const RunReport& report) {
  std::ostream& out = *out_stream_;
  out << CsvQuoted(report.name) << ",";
  if (report.error_occurred) {
    // The comma after the name plus these seven make eight, which puts "true" in the ninth column,
    // error_occurred.
    out << std::string(kCsvColumnNames.size() - 3, ',');
    out << "true,";
    out << CsvQuoted(report.error_message) << "\n";
    return;
  }
  // Fit rows leave this field empty, but the comma below is still written to keep later fields in
  // their columns.
  if (!report.is_big_o && !report.is_rms) out << report.iterations;
  out << ",";
  out << report.AdjustedRealTime() << ",";
  out << report.AdjustedCpuTime() << ",";
  if (report.is_big_o) {
    out << ComplexityText(report.complexity);
  } else if (!report.is_rms) {
    out << TimeUnitText(report.time_unit);
  }
  out << ",";
  if (report.bytes_per_second > 0) out << report.bytes_per_second;
  out << ",";
  if (report.items_per_second > 0) out << report.items_per_second;
  out << ",";
  if (!report.label.empty()) out << CsvQuoted(report.label);
  // These two commas leave error_occurred and error_message empty; each counter then brings its
  // own leading comma.
  out << ",,";
  // Walking the set, not the report's own counters, gives the header's order, and a counter the
  // run lacks becomes an empty field.
  for (const std::string& name : counter_names_) {
    auto found = report.counters.find(name);
    if (found != report.counters.end()) {
      out << "," << found->second.value;
    } else {
      out << ",";
    }
  }
  out << "\n";
}

}  // namespace benchmark
