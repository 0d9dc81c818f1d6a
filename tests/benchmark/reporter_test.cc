// The console table, the CSV lines and the JSON document, each written from
// hand-made records; the machine-readable ones are read back with real
// parsers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/console_reporter.h"
#include "benchmark/csv_reporter.h"
#include "benchmark/json_reporter.h"
#include "benchmark/json_text.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

using Json = nlohmann::json;

// JSON has no literal for infinity or NaN, so the JSON writers are expected to turn both into
// null.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixed machine data, so that reports can be compared as text. name_width sets the width of the
// console's first column, and the expected tables below depend on the default of 10.
MachineContext Context(size_t name_width = 10) {
  MachineContext context;
  context.num_cpus = 8;
  context.mhz_per_cpu = 1804.8;
  context.cpu_scaling_enabled = false;
  context.name_width = name_width;
  return context;
}

// The seconds are totals over all iterations. 0.001 s over 1000 iterations is reported as 1000 ns
// real time, and 0.002 s as 2000 ns CPU time.
RunReport PlainRun(const std::string& name) {
  RunReport report;
  report.name = name;
  report.iterations = 1000;
  report.real_seconds = 0.001;
  report.cpu_seconds = 0.002;
  return report;
}

// Kept apart because the console and CSV reporters put the machine description on the error
// stream, while JSON holds it inside the document.
struct Written {
  std::string out;
  std::string err;
};

// Drives a reporter in the order it needs: streams first, then the context, each batch, and
// Finish. The streams are locals, so a reporter used again must be given new ones first, which
// another call here does.
Written WriteReport(BenchmarkReporter& reporter, const MachineContext& context,
                    const std::vector<std::vector<RunReport>>& batches) {
  std::ostringstream out, err;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&err);
  EXPECT_TRUE(reporter.WriteContext(context));
  for (const auto& batch : batches) reporter.WriteRuns(batch);
  reporter.Finish();
  return {out.str(), err.str()};
}

// A final newline does not add an empty last line, so this cannot show whether the text ended with
// one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MachineContextTest, DescribesCpusAndScaling) {
  std::ostringstream out;
  BenchmarkReporter::WriteMachineContext(&out, Context());
  EXPECT_EQ(Lines(out.str())[0], "Run on (8 X 1804.8 MHz CPUs)");
  MachineContext one = Context();
  // A single CPU drops the plural, and a whole number of MHz is written without decimals.
  one.num_cpus = 1;
  one.mhz_per_cpu = 2400;
  one.cpu_scaling_enabled = true;
  std::ostringstream single;
  BenchmarkReporter::WriteMachineContext(&single, one);
  const auto lines = Lines(single.str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Run on (1 X 2400 MHz CPU)");
  // The date is the current time, so only its length can be checked.
  EXPECT_EQ(lines[1].size(), 19u);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(lines[2].rfind("***WARNING*** CPU scaling is enabled", 0), 0u);
}

TEST(ConsoleReporterTest, TableShape) {
  RunReport with_rate = PlainRun("b");
  with_rate.bytes_per_second = 2048;
  with_rate.label = "lbl";
  RunReport failed = PlainRun("c");
  failed.error_occurred = true;
  failed.error_message = "broken";
  RunReport rms;
  rms.name = "F_RMS";
  rms.is_rms = true;
  // The summary records have no iteration count, and their table rows end after the two value
  // columns.
  rms.iterations = 0;
  // The value travels in a field for seconds and is scaled to nanoseconds when written. 0.05 / 1e9
  // becomes 0.05 again and is shown as 5 %.
  rms.real_seconds = 0.05 / 1e9;
  rms.cpu_seconds = 0.05 / 1e9;
  RunReport big_o;
  big_o.name = "F_BigO";
  big_o.is_big_o = true;
  big_o.iterations = 0;
  big_o.complexity = Complexity::kLinear;
  // Scaled the same way: 2e-9 becomes the coefficient 2.00 in front of the complexity text N.
  big_o.real_seconds = 2e-9;
  big_o.cpu_seconds = 2e-9;

  ConsoleReporter reporter;
  const Written written =
      WriteReport(reporter, Context(), {{PlainRun("a"), with_rate}, {failed, big_o, rms}});
  EXPECT_EQ(written.err.rfind("Run on (8 X 1804.8 MHz CPUs)\n", 0), 0u);
  // A reporter built without options must write no escape codes.
  EXPECT_EQ(written.out.find('\033'), std::string::npos);
  const std::vector<std::string> expected = {
      std::string(50, '-'),
      "Benchmark           Time           CPU Iterations",
      std::string(50, '-'),
      "a                1000 ns       2000 ns       1000",
      "b                1000 ns       2000 ns       1000         2kB/s lbl",
      "c          ERROR OCCURRED: 'broken'",
      "F_BigO           2.00 N       2.00 N ",
      "F_RMS               5 %          5 % ",
  };
  EXPECT_EQ(Lines(written.out), expected);
}

// Pair mode writes name=value after each row and keeps one header, though the two runs have
// different counters. Tabular mode gives each counter a column, so the second run needs a header
// of its own.
TEST(ConsoleReporterTest, CountersAsPairsOrColumns) {
  RunReport a = PlainRun("x");
  a.counters = {{"a", Counter(1)}};
  RunReport ab = PlainRun("y");
  // 3072 is printed as 3k, in steps of 1024. The value is taken as already final: the rate flag
  // only adds "/s" and no division by time takes place here.
  ab.counters = {{"a", Counter(2)}, {"b", Counter(3072, Counter::kRate)}};

  ConsoleReporter pairs;
  const auto pair_lines = Lines(WriteReport(pairs, Context(), {{a, ab}}).out);
  // Three header lines and two rows.
  ASSERT_EQ(pair_lines.size(), 5u);  // one header only
  EXPECT_EQ(pair_lines[1], "Benchmark           Time           CPU Iterations UserCounters...");
  EXPECT_EQ(pair_lines[4], "y                1000 ns       2000 ns       1000 a=2 b=3k/s");

  ConsoleReporter columns(ConsoleReporter::kTabular);
  const auto column_lines = Lines(WriteReport(columns, Context(), {{a, ab}}).out);
  // Two blocks, each of three header lines and one row.
  ASSERT_EQ(column_lines.size(), 8u);  // a new header when the names change
  EXPECT_EQ(column_lines[1], "Benchmark           Time           CPU Iterations          a");
  EXPECT_EQ(column_lines[5],
            "Benchmark           Time           CPU Iterations          a          b");
  EXPECT_EQ(column_lines[7], "y                1000 ns       2000 ns       1000          2       3k/s");
}

// The name is green, the times yellow and the iteration count cyan, and each piece ends with its
// own reset.
TEST(ConsoleReporterTest, ColourWrapsEveryPiece) {
  ConsoleReporter reporter(ConsoleReporter::kColor);
  const std::string out = WriteReport(reporter, Context(), {{PlainRun("a")}}).out;
  // The reset that follows the newline piece begins the next line.
  EXPECT_EQ(out.substr(out.find("\033[0;32m")),
            "\033[0;32ma          \033[m\033[0;33m      1000 ns       2000 ns \033[m"
            "\033[0;36m      1000\033[m\n\033[m");
}

TEST(CsvReporterTest, HeaderRowsAndQuoting) {
  // Holds both characters that force quoting, a quote and a comma. Reading the line back must
  // return this exact text.
  RunReport quoted = PlainRun("say \"hi\", twice");
  quoted.label = "a,\"b\"";
  quoted.counters = {{"b", Counter(4)}};
  RunReport second = PlainRun("plain");
  second.bytes_per_second = 100;
  second.counters = {{"a", Counter(1.5)}, {"q\"c", Counter(2)}};
  RunReport failed = PlainRun("bad");
  failed.error_occurred = true;
  failed.error_message = "it \"broke\"";
  RunReport big_o = PlainRun("F_BigO");
  big_o.is_big_o = true;
  big_o.iterations = 0;
  big_o.complexity = Complexity::kSquare;
  RunReport rms = PlainRun("F_RMS");
  rms.is_rms = true;
  rms.iterations = 0;
  RunReport late = PlainRun("late");
  // The header was already written with the first batch, so a counter that first appears now has
  // no column.
  late.counters = {{"new", Counter(9)}};

  CSVReporter reporter;
  const Written written =
      WriteReport(reporter, Context(), {{quoted, second, failed, big_o, rms}, {late}});
  EXPECT_EQ(written.err.rfind("Run on (", 0), 0u);
  std::vector<std::vector<std::string>> rows;
  // A field quoted wrongly would shift or merge the fields checked below, so the parse has to
  // succeed first.
  ASSERT_TRUE(testing::ParseCsv(written.out, &rows)) << written.out;
  ASSERT_EQ(rows.size(), 7u);
  // The counter columns are the sorted union of the names used in the first batch, after the ten
  // fixed ones. The quote inside a name is doubled.
  EXPECT_EQ(Lines(written.out)[0],
            "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,"
            "label,error_occurred,error_message,\"a\",\"b\",\"q\"\"c\"");
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), row[0] == "bad" ? 10u : 13u) << row[0];
  }
  // The row has only the counter b, so the fields for a and q"c stay empty and the width remains
  // 13.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"say \"hi\", twice", "1000", "1000", "2000", "ns",
                                                "", "", "a,\"b\"", "", "", "", "4", ""}));
  EXPECT_EQ(rows[2][5], "100");
  EXPECT_EQ(rows[2][10], "1.5");
  EXPECT_EQ(rows[2][12], "2");
  // An error row stops after the message: ten fields.
  const std::string error_line = Lines(written.out)[3];
  // Numeric fields are left empty for a failed run, even though the record holds times.
  EXPECT_EQ(error_line, "\"bad\",,,,,,,,true,\"it \"\"broke\"\"\"");
  EXPECT_EQ(rows[4][1], "");
  // For a complexity row the time unit column holds the complexity text. An RMS row leaves it
  // empty.
  EXPECT_EQ(rows[4][4], "N^2");
  EXPECT_EQ(rows[5][1], "");
  EXPECT_EQ(rows[5][4], "");
  EXPECT_EQ(rows[6][0], "late");  // its counter got no column
}

TEST(CsvReporterTest, WithoutCountersTheHeaderIsTheTenNames) {
  CSVReporter reporter;
  const Written written = WriteReport(reporter, Context(), {{PlainRun("a")}});
  EXPECT_EQ(Lines(written.out)[0],
            "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,"
            "label,error_occurred,error_message");
}

TEST(JsonTextTest, EscapesWhatJsonRequires) {
  struct Case {
    // A std::string and not a C string, because one case contains a NUL byte and must give its
    // length, 6, explicitly.
    std::string raw;
    const char* escaped;
  };
  // Each byte that is not part of valid UTF-8 gets its own replacement character. The three bytes
  // of the encoded surrogate therefore become three, and a lead byte cut off at the end becomes
  // one.
  const Case kCases[] = {
      {"plain/name:1", "plain/name:1"},
      {"q\"b\\s", "q\\\"b\\\\s"},
      {"tab\tnl\ncr\r", "tab\\tnl\\ncr\\r"},
      {std::string("nul\0x\x1f", 6), "nul\\u0000x\\u001f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // valid UTF-8 kept
      {"bad\xff\xc3", "bad\\ufffd\\ufffd"},
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},  // a surrogate is not UTF-8
      {"\xc0\xaf", "\\ufffd\\ufffd"},             // overlong form
  };
  for (const Case& c : kCases) EXPECT_EQ(JsonEscape(c.raw), c.escaped) << c.raw;
}

TEST(JsonTextTest, RoundsFiniteValuesAndWritesNullOtherwise) {
  // Halves go up: rounding to even would give 2 here and 1234 for 1234.5.
  EXPECT_EQ(JsonRoundedNumber(2.5), "3");
  EXPECT_EQ(JsonRoundedNumber(2.4999), "2");
  EXPECT_EQ(JsonRoundedNumber(1234.5), "1235");
  // Negative values are not rounded to the nearest number: -0.7 gives 0 and no minus sign.
  EXPECT_EQ(JsonRoundedNumber(-0.7), "0");
  // Larger than a 64-bit integer can hold, so the digits cannot come from a conversion to one.
  EXPECT_EQ(JsonRoundedNumber(1e20), "100000000000000000000");
  EXPECT_EQ(JsonRoundedNumber(kInfinity), "null");
  EXPECT_EQ(JsonRoundedNumber(-kInfinity), "null");
  EXPECT_EQ(JsonRoundedNumber(kNaN), "null");
  EXPECT_EQ(JsonFixedTwo(0.05), "0.05");
  EXPECT_EQ(JsonFixedTwo(kNaN), "null");
}

TEST(JsonReporterTest, DocumentParsesAndHoldsEveryMember) {
  RunReport plain = PlainRun("d1_parse_new");
  // Written as time per iteration multiplied by 1000 iterations. The reporter divides again, gets
  // 1234.5 ns and rounds it to 1235.
  plain.real_seconds = 1234.5e-9 * 1000;
  plain.bytes_per_second = 1e6;
  plain.counters = {{"objs", Counter(2.5)}};
  // Combines a quote, a backslash, a newline, a control character and a byte that is never valid
  // in UTF-8.
  RunReport escaped = PlainRun("ds \"quoted\"\\\n\x01\xfe");
  escaped.label = "lab\tel";
  escaped.counters = {{"c\"n", Counter(1)}};
  RunReport failed = PlainRun("failed");
  failed.error_occurred = true;
  failed.error_message = "message with \"quotes\"";
  RunReport big_o;
  big_o.name = "F_BigO";
  big_o.is_big_o = true;
  big_o.iterations = 0;
  big_o.complexity = Complexity::kLinear;
  big_o.cpu_seconds = 2e-9;
  big_o.real_seconds = 3e-9;
  RunReport rms;
  rms.name = "F_RMS";
  rms.is_rms = true;
  rms.iterations = 0;
  // Only the CPU value is set, and it is the one reported: 0.0512 is written with two decimals as
  // 0.05.
  rms.cpu_seconds = 0.0512 / 1e9;

  JSONReporter reporter;
  // The empty batch in the middle must not leave a stray comma between the objects around it.
  const Written written =
      WriteReport(reporter, Context(), {{plain, escaped}, {}, {failed}, {big_o, rms}});
  EXPECT_EQ(written.err, "");
  // Throws on malformed text, which fails the test before any member is looked at.
  const Json document = Json::parse(written.out);
  const Json& context = document.at("context");
  EXPECT_EQ(context.at("num_cpus"), 8);
  EXPECT_EQ(context.at("mhz_per_cpu"), 1805);
  EXPECT_EQ(context.at("cpu_scaling_enabled"), false);
  EXPECT_EQ(context.at("library_build_type"), "release");
  EXPECT_EQ(context.at("date").get<std::string>().size(), 19u);

  const Json& runs = document.at("benchmarks");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].at("name"), "d1_parse_new");
  EXPECT_EQ(runs[0].at("iterations"), 1000);
  EXPECT_EQ(runs[0].at("real_time"), 1235);
  EXPECT_EQ(runs[0].at("cpu_time"), 2000);
  EXPECT_EQ(runs[0].at("time_unit"), "ns");
  EXPECT_EQ(runs[0].at("bytes_per_second"), 1000000);
  EXPECT_EQ(runs[0].at("objs"), 3);
  // An empty label is left out, not written as an empty string.
  EXPECT_FALSE(runs[0].contains("label"));
  // The invalid last byte comes back as U+FFFD, which is three bytes in UTF-8. Everything else
  // survives unchanged.
  EXPECT_EQ(runs[1].at("name"), "ds \"quoted\"\\\n\x01\xef\xbf\xbd");
  EXPECT_EQ(runs[1].at("label"), "lab\tel");
  EXPECT_EQ(runs[1].at("c\"n"), 1);
  EXPECT_EQ(runs[2].at("error_occurred"), true);
  EXPECT_EQ(runs[2].at("error_message"), "message with \"quotes\"");
  EXPECT_EQ(runs[3].at("cpu_coefficient"), 2);
  EXPECT_EQ(runs[3].at("real_coefficient"), 3);
  EXPECT_EQ(runs[3].at("big_o"), "N");
  EXPECT_EQ(runs[4].at("rms"), 0.05);
  // Members of one object in order, objects indented by four spaces.
  EXPECT_NE(written.out.find("    {\n      \"name\": \"d1_parse_new\",\n      \"iterations\": 1000,\n"),
            std::string::npos);
  // The last object has no comma after it, and the document ends with a newline.
  EXPECT_EQ(written.out.substr(written.out.size() - 12), "    }\n  ]\n}\n");
}

TEST(JsonReporterTest, NonFiniteValuesKeepTheDocumentValid) {
  RunReport run = PlainRun("inf");
  run.real_seconds = kInfinity;
  run.cpu_seconds = kNaN;
  run.bytes_per_second = kInfinity;
  run.counters = {{"rate", Counter(kInfinity)}, {"nan", Counter(kNaN)}};
  RunReport rms;
  rms.name = "F_RMS";
  rms.is_rms = true;
  rms.iterations = 0;
  rms.cpu_seconds = kNaN;
  MachineContext context = Context();
  // The context goes through the same rule as the runs, so its number must become null too.
  context.mhz_per_cpu = kNaN;

  JSONReporter reporter;
  const Json document = Json::parse(WriteReport(reporter, context, {{run, rms}}).out);
  EXPECT_TRUE(document["context"]["mhz_per_cpu"].is_null());
  const Json& runs = document["benchmarks"];
  EXPECT_TRUE(runs[0]["real_time"].is_null());
  EXPECT_TRUE(runs[0]["cpu_time"].is_null());
  EXPECT_TRUE(runs[0]["bytes_per_second"].is_null());
  EXPECT_TRUE(runs[0]["rate"].is_null());
  EXPECT_TRUE(runs[0]["nan"].is_null());
  EXPECT_TRUE(runs[1]["rms"].is_null());

  // The same records as CSV, which has no null: infinity appears as text and the row keeps the
  // width of the header.
  CSVReporter csv;
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(testing::ParseCsv(WriteReport(csv, context, {{run, rms}}).out, &rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[1][2], "inf");
}

// With no batch at all, the array must still be opened and closed between WriteContext and Finish.
TEST(JsonReporterTest, NoBatchesStillMakeADocument) {
  JSONReporter reporter;
  const Json document = Json::parse(WriteReport(reporter, Context(), {}).out);
  EXPECT_TRUE(document.at("benchmarks").is_array());
  EXPECT_TRUE(document.at("benchmarks").empty());
}

}  // namespace
}  // namespace benchmark
