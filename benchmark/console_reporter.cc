// The console table.
#include "benchmark/console_reporter.h"

#include <string>

#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"

namespace benchmark {

// Prints runs as an aligned table on the output stream and the machine context on the error
// stream. WriteContext has to come before WriteRuns: it sets the width of the name column and
// clears the header state, so the next batch starts with a header. WriteRuns decides before each
// row whether a header is due. WriteHeader and WriteRow use matching column widths, so a change to
// one needs the same change in the other.
bool ConsoleReporter::WriteContext(const MachineContext& context) {
  name_width_ = context.name_width;
  header_printed_ = false;
  last_counters_.clear();
  WriteMachineContext(err_stream_, context);
  return true;
}

void ConsoleReporter::WriteRuns(const std::vector<RunReport>& reports) {
  for (const RunReport& report : reports) {
    // Without kTabular one header serves the whole table. With it the counter names are column
    // titles, so a row with other names needs a new header.
    const bool header_due =
        !header_printed_ ||
        ((options_ & kTabular) && !SameCounterNames(report.counters, last_counters_));
    if (header_due) {
      header_printed_ = true;
      last_counters_ = report.counters;
      WriteHeader(report);
    }
    WriteRow(report);
  }
}

void ConsoleReporter::WriteHeader(const RunReport& report) {
  std::string text = FormatText("%-*s %13s %13s %10s", static_cast<int>(name_width_),
                                "Benchmark", "Time", "CPU", "Iterations");
  if (!report.counters.empty()) {
    if (options_ & kTabular) {
      for (const auto& entry : report.counters) text += FormatText(" %10s", entry.first.c_str());
    } else {
      text += " UserCounters...";
    }
  }
  text += "\n";
  // The text already ends in its newline, so the rule is one dash longer than the visible header:
  // 50 dashes for a name width of 10 and no counters.
  const std::string line(text.size(), '-');
  *out_stream_ << line << "\n" << text << line << "\n";
}

void ConsoleReporter::WriteRow(const RunReport& report) {
  auto print = (options_ & kColor) ? &PrintColored : &PrintPlain;
  std::ostream& out = *out_stream_;
  const int width = static_cast<int>(name_width_);
  const bool fit_row = report.is_big_o || report.is_rms;

  print(out, fit_row ? TermColor::Blue : TermColor::Green, "%-*s ", width, report.name.c_str());
  // A failed run ends its row after the message, so its times and counters are not printed.
  if (report.error_occurred) {
    print(out, TermColor::Red, "ERROR OCCURRED: '%s'", report.error_message.c_str());
    print(out, TermColor::Default, "\n");
    return;
  }

  const std::string rate = report.bytes_per_second > 0
                               ? ConcatThree(" ", FormatHumanNumber(report.bytes_per_second), "B/s")
                               : std::string();
  const std::string items =
      report.items_per_second > 0
          ? ConcatThree(" ", FormatHumanNumber(report.items_per_second), " items/s")
          : std::string();

  const double real = report.AdjustedRealTime();
  const double cpu = report.AdjustedCpuTime();
  if (report.is_big_o) {
    const std::string big_o = ComplexityText(report.complexity);
    print(out, TermColor::Yellow, "%10.2f %s %10.2f %s ", real, big_o.c_str(), cpu,
          big_o.c_str());
  } else if (report.is_rms) {
    // The error is a fraction, so 0.2 is shown as 20 %.
    print(out, TermColor::Yellow, "%10.0f %% %10.0f %% ", real * 100, cpu * 100);
  } else {
    const char* unit = TimeUnitText(report.time_unit);
    print(out, TermColor::Yellow, "%10.0f %s %10.0f %s ", real, unit, cpu, unit);
  }

  // Fit rows carry an iteration count of 0 that means nothing, so the column is left out.
  if (!fit_row) {
    print(out, TermColor::Cyan, "%10lld", static_cast<long long>(report.iterations));
  }

  for (const auto& [name, counter] : report.counters) {
    const std::string value = FormatHumanNumber(counter.value);
    const bool is_rate = (counter.flags & Counter::kRate) != 0;
    if (options_ & kTabular) {
      if (is_rate) {
        // Eight characters plus "/s" fill the same ten as the plain value and the header's column.
        print(out, TermColor::Default, " %8s/s", value.c_str());
      } else {
        print(out, TermColor::Default, " %10s", value.c_str());
      }
    } else {
      print(out, TermColor::Default, " %s=%s%s", name.c_str(), value.c_str(),
            is_rate ? "/s" : "");
    }
  }

  // The text already starts with a space and is right-aligned in 13 characters, or 18 for items;
  // an empty string means there was no positive rate to show.
  if (!rate.empty()) print(out, TermColor::Default, " %*s", 13, rate.c_str());
  if (!items.empty()) print(out, TermColor::Default, " %*s", 18, items.c_str());
  if (!report.label.empty()) print(out, TermColor::Default, " %s", report.label.c_str());
  print(out, TermColor::Default, "\n");
}

}  // namespace benchmark
