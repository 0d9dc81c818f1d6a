// Custom options end to end: schema text with options goes through tvxgen's
// front end and description back end into a FileDescriptorTvx, which a
// fresh pool builds; the table checks what each option became (the options'
// unknown fields, printed short) or the exact error with its location. A
// few cases edit the description where the schema language cannot say it.
#include "veltra/tarvex/option_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace internal {

// Declared outside the unnamed namespace so that it has one fixed qualified name,
// veltra::tarvex::internal::DescriptorBuilderTestPeer, which a friend declaration can name. Moving
// it into the unnamed namespace below would make it a different class, without access to the
// pool's member.
class DescriptorBuilderTestPeer {
 public:
  // Takes effect for builds that start afterwards, so call it before Build(). An OptionPool has
  // already built the descriptor schema and the imports by the time its constructor returns; t.tvx
  // is the one file still to come.
  static void AllowPlaceholders(DescriptorPool* pool) { pool->allow_placeholders_ = true; }
};

}  // namespace internal

namespace {

using Location = DescriptorPool::ErrorCollector::ErrorLocation;

// Records every error as "element [location]: text".
class RecordingCollector : public DescriptorPool::ErrorCollector {
 public:
  // Drops the file name and the descriptor message, so an expected string has to identify the
  // error by element, location and text alone.
  void AddError(const std::string&, const std::string& element, const Message*,
                ErrorLocation location, const std::string& message) override {
    // The location is written as the enum's number: a bad option name on t.M reads "t.M [7]: ..."
    // and a bad value "t.M [8]: ...". Renumbering ErrorLocation would therefore change the
    // expected strings throughout these tests.
    errors.push_back(element + " [" + std::to_string(static_cast<int>(location)) +
                     "]: " + message);
  }
  // In order of arrival and never cleared here. Tests compare the whole vector, so an extra,
  // missing or reordered error fails them as much as a wrong text does.
  std::vector<std::string> errors;
};

// Reads a file below the source directory named by the TARVEX_SOURCE_DIR macro. A file that cannot
// be opened gives an empty string instead of a failure at this point, so a wrong directory shows
// up later, when the schema is used.
std::string ReadSource(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, with no newline translation on platforms that
  // have one.
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One string with three uses: the path on disk for ReadSource, the key in the source tree, and the
// import path written in the schemas. The three have to stay equal or the imports would not find
// the file.
constexpr char kDescriptorSchema[] = "veltra/tarvex/descriptor.tvx";

// The option types every case may use; message M of each case carries the
// options under test.
constexpr char kPreamble[] = R"(syntax = "tvx2";
package t;
import "veltra/tarvex/descriptor.tvx";
message Inner {
  optional int32 leaf = 1;
  optional string s = 2;
  optional Inner self = 3;
  optional group G = 4 { optional int32 x = 5; }
}
message Agg {
  optional int32 a = 1;
  optional string b = 2;
  repeated int32 r = 3;
  optional Agg sub = 4;
}
enum Color { RED = 0; GREEN = 1; }
enum Shape { SQUARE = 0; CIRCLE = 1; }
extend veltra.tarvex.MessageOptions {
  optional int32 i32 = 50000;
  optional int64 i64 = 50001;
  optional uint32 u32 = 50002;
  optional uint64 u64 = 50003;
  optional float f = 50004;
  optional double d = 50005;
  optional bool b = 50006;
  optional Color color = 50007;
  optional string str = 50008;
  optional Inner inner = 50009;
  repeated int32 rep = 50010;
  optional sint32 s32 = 50011;
  optional sfixed64 sf64 = 50012;
  optional fixed32 fx32 = 50013;
  optional Agg agg = 50014;
  repeated Inner rep_inner = 50015;
  optional group Grp = 50016 { optional int32 gx = 1; }
  optional Inner merged = 50030;
}
extend veltra.tarvex.FieldOptions {
  optional int32 field_opt = 50100;
}
)";

// Runs tvxgen's front end and description back end over `files`; fails the
// test when tvxgen cannot load them. tvxgen refuses the custom options that
// the interpreter would refuse, but only after everything else resolved, so
// such files are still described here: the tests show the runtime's own
// reports of them.
std::map<std::string, FileDescriptorTvx> Describe(
    const std::vector<std::pair<std::string, std::string>>& files, bool include_source_info) {
  // The sources live in memory, so a schema can import just the files passed in `files`, each
  // under the path given with it.
  tvxgen::MemorySourceTree tree;
  for (const auto& [path, text] : files) tree.Add(path, text);
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet set(&tree, &diagnostics);
  // Every file is added to the tree before the first Load, so an import may name a file that
  // stands later in the list.
  for (const auto& file : files) set.Load(file.first);
  std::map<std::string, FileDescriptorTvx> result;
  // Checked between Load and Resolve on purpose: a load error makes the schema unusable, while
  // what Resolve reports is ignored, because refused custom options are exactly what many cases
  // want to hand to the pool.
  if (!diagnostics.empty()) {
    // Non-fatal, as this function returns a value and cannot use ASSERT. The empty map tells the
    // caller that nothing was described.
    ADD_FAILURE() << diagnostics.ToString();
    return result;
  }
  (void)set.Resolve();
  // Runs whether or not Resolve succeeded. The map has one entry per distinct path, so a path
  // listed twice would leave it smaller than `files`.
  for (const auto& file : files) {
    const std::string bytes =
        tvxgen::EncodeDescription(*set.Find(file.first), include_source_info);
    // Indexing creates the entry even when the parse fails, so such a failure is visible in the
    // test result but not in the size of the map.
    EXPECT_TRUE(result[file.first].ParseFromString(bytes)) << file.first;
  }
  // Keyed by path, so the order of `files` is lost; callers that need a build order keep their own
  // list.
  return result;
}

// A pool holding its own copy of the descriptor schema, so custom options
// resolve against the types of the pool.
class OptionPool {
 public:
  // `imports` are built before t.tvx, in order.
  explicit OptionPool(const std::string& schema, bool include_source_info = false,
                      const std::vector<std::pair<std::string, std::string>>& imports = {}) {
    // The descriptor schema goes first because the other files import it, and a file's imports
    // have to be in the pool before the file is built.
    std::vector<std::pair<std::string, std::string>> files = {
        {kDescriptorSchema, ReadSource(kDescriptorSchema)}};
    files.insert(files.end(), imports.begin(), imports.end());
    // The schema under test goes last, which is what the build loop below relies on to leave it
    // out.
    files.emplace_back("t.tvx", schema);
    auto descriptions = Describe(files, include_source_info);
    // A smaller map means that Describe failed and has already recorded why. The description then
    // stays empty, and so does the pool.
    if (descriptions.size() != files.size()) return;
    // The bound i + 1 < size stops one short of the end: with the descriptor schema, any.tvx and
    // t.tvx, the first two are built here and t.tvx waits for Build().
    for (size_t i = 0; i + 1 < files.size(); ++i) {
      // Built without a collector, so errors in an import go to the log and never mix with
      // errors(), which belongs to t.tvx.
      EXPECT_NE(pool_.BuildFile(descriptions[files[i].first]), nullptr) << files[i].first;
    }
    // Kept apart from the pool so that a test can edit it through description() before calling
    // Build().
    description_ = descriptions["t.tvx"];
  }

  // Mutable on purpose: tests change it to say what the schema language cannot. An edit made after
  // Build() does not reach the file already built.
  FileDescriptorTvx& description() { return description_; }
  // Gives access for lookups, for changing the pool's settings, and for building with a collector
  // other than the one in this class.
  DescriptorPool& pool() { return pool_; }

  // Null when the build fails, with the reasons in errors(). The descriptors belong to the pool,
  // so the OptionPool has to outlive each pointer obtained from them; the tests that register a
  // prototype for the whole process never delete theirs for this reason.
  const FileDescriptor* Build() { return pool_.BuildFileWithCollector(description_, &errors_); }
  const std::vector<std::string>& errors() const { return errors_.errors; }

 private:
  // Holds the descriptor schema and the imports from the constructor on, and t.tvx once Build()
  // succeeds.
  DescriptorPool pool_;
  FileDescriptorTvx description_;
  RecordingCollector errors_;
};

// The options of message t.M after a build, short: the custom options are
// unknown fields of the pool's copy.
std::string OptionsOfM(const DescriptorPool& pool) {
  // On a pool with a fallback database this lookup is also what builds the file, so errors can
  // reach the collector during the call.
  const Descriptor* m = pool.FindMessageTypeByName("t.M");
  // The marker makes a missing type appear as a readable mismatch in EXPECT_EQ where a null
  // pointer would end the test program.
  return m == nullptr ? "<no t.M>" : m->options().ToShortDebugText();
}

std::string Nested(const std::string& inner, int depth, const std::string& open,
                   const std::string& close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Looks M up by name because the preamble declares messages of its own ahead of it, so its index,
// which source paths need, is not 0 and would shift if the preamble changed.
int IndexOfM(const FileDescriptorTvx& file) {
  for (int i = 0; i < file.message_type_size(); ++i) {
    if (file.message_type(i).name() == "M") return i;
  }
  // Also the result for the empty description that is left when tvxgen could not load a schema.
  return -1;
}

// For the `edit` of a Case: lets it damage an option after tvxgen has written it. M must carry at
// least one uninterpreted option, since entry 0 is taken without a check of the count; null when
// there is no M.
UninterpretedOption* FirstOptionOfM(FileDescriptorTvx* file) {
  for (DescriptorTvx& message : *file->mutable_message_type()) {
    if (message.name() == "M") return message.mutable_options()->mutable_uninterpreted_option(0);
  }
  return nullptr;
}

// One row of a table: the options go into message M, the file is built, and either `expected` or
// `errors` describes the outcome.
struct Case {
  // Shown through SCOPED_TRACE when the row fails.
  const char* what;
  std::string options;  // statements inside message M
  // Compared as text with numbers for names, because the compiled options class does not know
  // these extensions and keeps them as unknown fields.
  std::string expected;  // the options of t.M, short; empty when the build fails
  // Decides which outcome is checked: empty means that the build must succeed and `expected` is
  // compared, otherwise the build must return null.
  std::vector<std::string> errors;
  // Changes the description between tvxgen and the pool. Just the first table's loop calls it; an
  // edit put in a row of the other tables that use this type would have no effect.
  std::function<void(FileDescriptorTvx*)> edit = nullptr;
};

// For errors about finding or naming the option, location 7 on t.M.
std::string NameError(const std::string& text) { return "t.M [7]: " + text; }
// For errors about the value once the option has been found, location 8 on t.M.
std::string ValueError(const std::string& text) { return "t.M [8]: " + text; }

// Each row travels the whole way from schema text through tvxgen to the pool, and is judged by the
// exact list of errors and the printed options. The rows named N, V and A pin one message each, so
// a change to a text in the interpreter has to be repeated here.
TEST(OptionInterpreterTest, SchemaOptionsBecomeValuesOrExactErrors) {
  // Some expected values show the encoding. The lowest int32 is sign-extended to 64 bits: 2^64 -
  // 2^31 = 18446744071562067968. 16777217 is 2^24 + 1, which a float cannot hold, so it becomes
  // 2^24, bits 0x4b800000. Zigzag turns -1 into 1. Depth is shared between name and aggregate:
  // (agg) uses one of 100 levels and leaves the text parser 99, (inner).self uses two and leaves
  // 98.
  const std::vector<Case> cases = {
      // Values of every kind.
      {"int32", "option (i32) = 5;", "50000: 5", {}},
      {"int32 lowest", "option (i32) = -2147483648;", "50000: 18446744071562067968", {}},
      {"fully qualified name", "option (.t.i32) = 6;", "50000: 6", {}},
      {"int64 lowest", "option (i64) = -9223372036854775808;", "50001: 9223372036854775808", {}},
      {"uint32 highest", "option (u32) = 4294967295;", "50002: 4294967295", {}},
      {"uint64 highest", "option (u64) = 18446744073709551615;",
       "50003: 18446744073709551615", {}},
      {"float rounds to nearest", "option (f) = 16777217;", "50004: 0x4b800000", {}},
      {"double from negative int", "option (d) = -2;", "50005: 0xc000000000000000", {}},
      {"bool", "option (b) = true;", "50006: 1", {}},
      {"enum", "option (color) = GREEN;", "50007: 1", {}},
      {"string", "option (str) = \"hello\";", "50008: \"hello\"", {}},
      {"sint32 zigzag", "option (s32) = -1;", "50011: 1", {}},
      {"sfixed64", "option (sf64) = -1;", "50012: 0xffffffffffffffff", {}},
      {"fixed32", "option (fx32) = 7;", "50013: 0x00000007", {}},
      {"nested message field", "option (inner).self.leaf = 7;", "50009 { 3 { 1: 7 } }", {}},
      {"group inside a message", "option (inner).g.x = 2;", "50009 { 4 { 5: 2 } }", {}},
      {"group option field", "option (grp).gx = 3;", "50016 { 1: 3 }", {}},
      {"two partial sets stay two entries",
       "option (inner).leaf = 1; option (inner).s = \"x\";",
       "50009 { 1: 1 } 50009 { 2: \"x\" }", {}},
      {"repeated option three times", "option (rep) = 1; option (rep) = 2; option (rep) = 3;",
       "50010: 1 50010: 2 50010: 3", {}},
      {"aggregate", "option (agg) = { a: 1 b: \"t\" r: 2 r: 3 };",
       "50014 { 1: 1 2: \"t\" 3: 2 3: 3 }", {}},
      {"aggregate group", "option (grp) = { gx: 4 };", "50016 { 1: 4 }", {}},
      {"aggregate in a repeated message", "option (rep_inner) = { leaf: 9 };",
       "50015 { 1: 9 }", {}},

      // Names.
      {"N1 no name", "option (i32) = 5;", "", {NameError("Option must have a name.")},
       [](FileDescriptorTvx* file) { FirstOptionOfM(file)->clear_name(); }},
      {"N2 reserved name", "option uninterpreted_option.x = 1;", "",
       {NameError("Option must not use reserved name \"uninterpreted_option\".")}},
      {"N3 innermost scope first", "option (Inner.nope) = 1;", "",
       {NameError("Option \"(Inner.nope)\" is resolved to \"(t.Inner.nope)\", which is not "
                  "defined. The innermost scope is searched first in name resolution. Consider "
                  "using a leading '.'(i.e., \"(.Inner.nope)\") to start from the outermost "
                  "scope.")}},
      {"N4 unknown", "option (nonexistent) = 1;", "",
       {NameError("Option \"(nonexistent)\" unknown. Ensure that your tvx definition file "
                  "imports the tvx which defines the option.")}},
      {"N5 field of another message", "option (t.Inner.leaf) = 1;", "",
       {NameError("Option field \"(t.Inner.leaf)\" is not a field or extension of message "
                  "\"MessageOptions\".")}},
      {"N6 atomic type", "option (i32).x = 1;", "",
       {NameError("Option \"(i32)\" is an atomic type, not a message.")}},
      {"N7 repeated message", "option (rep_inner).leaf = 1;", "",
       {NameError("Option field \"(rep_inner)\" is a repeated message. Repeated message "
                  "options must be initialized using an aggregate value.")}},
      {"N8 set twice", "option (i32) = 1; option (i32) = 2;", "",
       {NameError("Option \"(i32)\" was already set.")}},
      {"N8 inside a message", "option (inner).leaf = 1; option (inner).leaf = 2;", "",
       {NameError("Option \"(inner).leaf\" was already set.")}},
      {"names nest too deep",
       "option (inner)" + Nested("", 120, ".self", "") + ".leaf = 1;", "",
       {NameError("Option \"(inner)" + Nested("", 99, ".self", "") +
                  "\" nests more than 100 messages deep.")}},

      // Values.
      {"V1 above int32", "option (i32) = 2147483648;", "",
       {ValueError("Value out of range for int32 option \"t.i32\".")}},
      {"V1 below int32", "option (i32) = -2147483649;", "",
       {ValueError("Value out of range for int32 option \"t.i32\".")}},
      {"V2", "option (i32) = \"x\";", "",
       {ValueError("Value must be integer for int32 option \"t.i32\".")}},
      {"V3", "option (i64) = 9223372036854775808;", "",
       {ValueError("Value out of range for int64 option \"t.i64\".")}},
      {"V4", "option (i64) = 1.5;", "",
       {ValueError("Value must be integer for int64 option \"t.i64\".")}},
      {"V5 names the short name", "option (u32) = 4294967296;", "",
       {ValueError("Value out of range for uint32 option \"u32\".")}},
      {"V6", "option (u32) = -1;", "",
       {ValueError("Value must be non-negative integer for uint32 option \"t.u32\".")}},
      {"V7", "option (u64) = -1;", "",
       {ValueError("Value must be non-negative integer for uint64 option \"t.u64\".")}},
      {"V8", "option (f) = \"x\";", "",
       {ValueError("Value must be number for float option \"t.f\".")}},
      {"V9", "option (d) = true;", "",
       {ValueError("Value must be number for double option \"t.d\".")}},
      {"V10", "option (b) = 1;", "",
       {ValueError("Value must be identifier for boolean option \"t.b\".")}},
      {"V11", "option (b) = yes;", "",
       {ValueError("Value must be \"true\" or \"false\" for boolean option \"t.b\".")}},
      {"V12", "option (color) = 1;", "",
       {ValueError("Value must be identifier for enum-valued option \"t.color\".")}},
      {"V13 sibling enum", "option (color) = SQUARE;", "",
       {ValueError("Enum type \"t.Color\" has no value named \"SQUARE\" for option \"t.color\". "
                   "This appears to be a value from a sibling type.")}},
      {"V14", "option (color) = PURPLE;", "",
       {ValueError("Enum type \"t.Color\" has no value named \"PURPLE\" for option "
                   "\"t.color\".")}},
      {"V15", "option (str) = 5;", "",
       {ValueError("Value must be quoted string for string option \"t.str\".")}},
      {"A1 message without aggregate", "option (inner) = 5;", "",
       {ValueError("Option \"t.inner\" is a message. To set the entire message, use syntax "
                   "like \"inner = { <tvx text format> }\". To set fields within it, use "
                   "syntax like \"inner.foo = value\".")}},
      {"A2 bad aggregate", "option (agg) = { a: 1 nope: 2 };", "",
       {ValueError("Error while parsing option value for \"agg\": Message type \"t.Agg\" has "
                   "no field named \"nope\".")}},
      {"A2 an extension of another message in an aggregate", "option (agg) = { [t.i32]: 3 };",
       "",
       {ValueError("Error while parsing option value for \"agg\": Extension \"t.i32\" is not "
                   "defined or is not an extension of \"t.Agg\".")}},
      {"A2 a plain field named like an extension", "option (agg) = { [t.Agg.a]: 3 };", "",
       {ValueError("Error while parsing option value for \"agg\": Extension \"t.Agg.a\" is not "
                   "defined or is not an extension of \"t.Agg\".")}},
      {"A2 aggregate past the recursion limit",
       "option (agg) = { " + Nested("a: 1", 150, "sub { ", " } ") + " };", "",
       {ValueError("Error while parsing option value for \"agg\": Message is too deep, the "
                   "parser exceeded the configured recursion limit of 99.")}},
      {"A2 aggregate below a name's path",
       "option (inner).self = { " + Nested("leaf: 1", 99, "self { ", " } ") + " };", "",
       {ValueError("Error while parsing option value for \"self\": Message is too deep, the "
                   "parser exceeded the configured recursion limit of 98.")}},
      {"a failed option abandons only its entry",
       "option (i32) = 1; option (b) = 1; option (str) = \"x\";", "",
       {ValueError("Value must be identifier for boolean option \"t.b\".")}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new pool for every row, because t.tvx and package t are the same in each and must not meet
    // definitions of an earlier row.
    OptionPool pool(std::string(kPreamble) + "message M {\n  " + c.options + "\n}\n");
    // Has to run before Build(), which reads the description.
    if (c.edit) c.edit(&pool.description());
    const FileDescriptor* file = pool.Build();
    // Compared first and without stopping, so that a row whose build fails unexpectedly still
    // prints the reasons.
    EXPECT_EQ(pool.errors(), c.errors);
    if (c.errors.empty()) {
      // Ends the whole test, not just this row, when the file is null.
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(OptionsOfM(pool.pool()), c.expected);
    } else {
      // One bad option fails the whole file, even when, as in the last row, the options before and
      // after it are fine.
      EXPECT_EQ(file, nullptr);
    }
  }
}

// A collector that asks for it gets the place inside the aggregate value
// where the text parser stopped (0-based, tab stops of 8); one that does not
// gets the same error through AddError (the A2 cases above). A missing
// required field has no place and comes through AddError.
TEST(OptionInterpreterTest, AggregateErrorsCarryTheirPlaceInTheValue) {
  // Overrides the second reporting method as well, and so opts in to places. RecordingCollector
  // leaves it alone, which is why the first table sees the same kind of error with a bracketed
  // location.
  struct PlacingCollector : RecordingCollector {
    void AddErrorInOptionValue(const std::string&, const std::string& element, const Message*,
                               int32_t line, int32_t column, const std::string& message) override {
      // Written as "element line:column: text" without brackets, so the expected strings also show
      // which of the two methods delivered an error.
      errors.push_back(element + " " + std::to_string(line) + ":" + std::to_string(column) +
                       ": " + message);
    }
  };
  const std::pair<std::string, std::string> cases[] = {
      {"option (agg) = { a: 1\n\tnope: 2 };",
       "t.M 1:8: Error while parsing option value for \"agg\": Message type \"t.Agg\" has no "
       "field named \"nope\"."},
      {"option (req) = { };",
       "t.M [8]: Error while parsing option value for \"req\": Message missing required "
       "fields: need"},
  };
  for (const auto& [options, error] : cases) {
    // Req and its option are added to the preamble here because no other case needs them. The
    // number 50040 is none of those that other tests register for the whole process, so the
    // compiled options class does not know it.
    OptionPool pool(std::string(kPreamble) +
                    "message Req { required int32 need = 1; }\n"
                    "extend veltra.tarvex.MessageOptions { optional Req req = 50040; }\n"
                    "message M {\n  " + options + "\n}\n");
    // Passed to the pool directly, since OptionPool::Build() always uses its own collector, which
    // does not ask for places.
    PlacingCollector collector;
    EXPECT_EQ(pool.pool().BuildFileWithCollector(pool.description(), &collector), nullptr);
    // Exactly one error: the failed aggregate must not be reported a second time through the other
    // method.
    EXPECT_EQ(collector.errors, std::vector<std::string>{error});
  }
}

// A pool with a lock delivers its reports after the build: the place in the
// value travels with the deferred report, in order with the other errors.
TEST(OptionInterpreterTest, AggregateErrorPlacesSurviveTheDeferredReport) {
  // Declared before the pool below, like the collector made from it, so that it is still alive
  // whenever the pool reports to it.
  struct PlacingCollector : RecordingCollector {
    void AddErrorInOptionValue(const std::string&, const std::string& element, const Message*,
                               int32_t line, int32_t column, const std::string& message) override {
      errors.push_back(element + " " + std::to_string(line) + ":" + std::to_string(column) +
                       ": " + message);
    }
  };
  // M fails inside its aggregate and M2 on an option name, so the two errors take the two
  // different reporting methods while one shared vector records their order.
  auto descriptions = Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)},
                                {"t.tvx", std::string(kPreamble) +
                                              "message M { option (agg) = { a: 1\n\tnope: 2 }; }\n"
                                              "message M2 { option (nope) = 1; }\n"}},
                               false);
  // Supplies the files on demand: nothing is built until something is looked up.
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(descriptions[kDescriptorSchema]));
  ASSERT_TRUE(database.Add(descriptions["t.tvx"]));
  PlacingCollector collector;
  // A database and a collector given at construction: the lookup itself takes no collector, so
  // build errors have to go to this one.
  DescriptorPool pool(&database, &collector);
  // The lookup builds all of t.tvx and gives null, as the file is refused as a whole.
  EXPECT_EQ(pool.FindMessageTypeByName("t.M"), nullptr);
  // The first entry has a place and the second a bracketed location. Delivering one kind before
  // the other, without regard to when each was found, would swap or split them once more errors
  // are added.
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{
                "t.M 1:8: Error while parsing option value for \"agg\": Message type \"t.Agg\" "
                "has no field named \"nope\".",
                "t.M2 [7]: Option \"(nope)\" unknown. Ensure that your tvx definition file "
                "imports the tvx which defines the option."}));
}

// Three bad options on three kinds of element, a message, a field and the file, all reported by a
// single build. An interpreter that gave up at the first failure would leave a vector of one.
TEST(OptionInterpreterTest, OneFailedEntryDoesNotStopTheOthers) {
  // The file's own option is written last, and its error names the element by the file name,
  // t.tvx, not by a type.
  OptionPool pool(std::string(kPreamble) +
                  "message M { option (i32) = \"x\"; }\n"
                  "message N { optional int32 v = 1 [(field_opt) = \"y\"]; }\n"
                  "option (t.nope) = 1;\n");
  EXPECT_EQ(pool.Build(), nullptr);
  // Children first: the field, then the messages, the file's options last.
  EXPECT_EQ(pool.errors(),
            (std::vector<std::string>{
                ValueError("Value must be integer for int32 option \"t.i32\"."),
                "t.N.v [8]: Value must be integer for int32 option \"t.field_opt\".",
                "t.tvx [7]: Option \"(t.nope)\" unknown. Ensure that your tvx definition file "
                "imports the tvx which defines the option."}));
}

// With placeholders allowed, an option whose extension cannot be found is no longer an error: the
// file builds and the entry stays in the options as it was written. Without the setting the same
// kind of name gives the "unknown" error of row N4.
TEST(OptionInterpreterTest, PlaceholdersKeepUnresolvableOptionsUninterpreted) {
  // Nothing in the pool defines a scope called elsewhere, so the name cannot resolve even in part.
  OptionPool pool(std::string(kPreamble) + "message M { option (elsewhere.opt) = 1; }\n");
  // Set between the constructor and Build(): the descriptor schema was built under the normal
  // rules, and just t.tvx is built under the relaxed ones.
  internal::DescriptorBuilderTestPeer::AllowPlaceholders(&pool.pool());
  ASSERT_NE(pool.Build(), nullptr);
  EXPECT_TRUE(pool.errors().empty());
  const MessageOptions& options = pool.pool().FindMessageTypeByName("t.M")->options();
  // The entry has to survive, not be dropped silently, or whoever reads the descriptor later could
  // not tell that an option was there.
  ASSERT_EQ(options.uninterpreted_option_size(), 1);
  // The dotted name is kept as one part, exactly as it stood between the parentheses.
  EXPECT_EQ(options.uninterpreted_option(0).name(0).name_part(), "elsewhere.opt");
}

// The counterpart of row V13. There the pool holds its own descriptor schema, and a value of a
// sibling enum gets the extra sentence about a sibling type; here the message ends after the
// option's name.
TEST(OptionInterpreterTest, GeneratedPoolFindsEnumValuesOnlyInTheEnum) {
  // Without its own copy of the descriptor schema the pool reads the options
  // types of the generated pool, where an enum has only its own values.
  auto descriptions =
      Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)},
                {"g.tvx", "syntax = \"tvx2\"; package g;\n"
                          "import \"veltra/tarvex/descriptor.tvx\";\n"
                          "message M { optional string s = 1; }\n"}},
               false);
  // A reference into the map, edited in place and built twice below, each time in a new pool.
  FileDescriptorTvx& description = descriptions["g.tvx"];
  // Writes the option `ctype` the way a compiler that does not interpret it would: an
  // uninterpreted entry with a name and an identifier.
  auto add_ctype = [&](const std::string& identifier) {
    FieldOptions* options = description.mutable_message_type(0)->mutable_field(0)->mutable_options();
    // Removes the entry of the previous call. Otherwise the second build would still carry
    // JS_STRING and fail on it.
    options->clear_uninterpreted_option();
    UninterpretedOption* option = options->add_uninterpreted_option();
    UninterpretedOption_NamePart* name = option->add_name();
    name->set_name_part("ctype");
    // Marks a plain field of FieldOptions, as written without parentheses. With true, the name
    // would be looked up as an extension.
    name->set_is_extension(false);
    option->set_identifier_value(identifier);
  };
  {
    // Built on top of the generated pool, from which it takes the import of the descriptor schema;
    // nothing else is added to it before g.tvx.
    DescriptorPool pool(DescriptorPool::GeneratedPool());
    RecordingCollector errors;
    add_ctype("JS_STRING");  // a value of the sibling enum JSType
    EXPECT_EQ(pool.BuildFileWithCollector(description, &errors), nullptr);
    EXPECT_EQ(errors.errors,
              std::vector<std::string>{
                  "g.M.s [8]: Enum type \"veltra.tarvex.FieldOptions.CType\" has no value named "
                  "\"JS_STRING\" for option \"veltra.tarvex.FieldOptions.ctype\"."});
  }
  {
    // Another new pool, so the failed build above cannot influence this one.
    DescriptorPool pool(DescriptorPool::GeneratedPool());
    RecordingCollector errors;
    add_ctype("CORD");
    const FileDescriptor* file = pool.BuildFileWithCollector(description, &errors);
    ASSERT_NE(file, nullptr) << ::testing::PrintToString(errors.errors);
    // Read through the typed accessor: a known option ends in its real field, not among the
    // unknown fields as custom options do.
    EXPECT_EQ(file->message_type(0)->field(0)->options().ctype(), FieldOptions::CORD);
  }
}

// Options have to be interpreted before the pool relies on them: here `packed` arrives
// uninterpreted, and the field must still be written packed. An implementation that looked at the
// options too early would give the right option value and the wrong bytes.
TEST(OptionInterpreterTest, KnownOptionSentUninterpretedChangesTheWireForm) {
  // Needs neither the preamble nor an import, as `packed` is a field that the options class
  // already has.
  OptionPool pool("syntax = \"tvx2\"; package t;\n"
                  "message P { repeated int32 v = 1 [packed = true]; }\n");
  // The same option as a schema compiler that leaves it to the pool writes it.
  FieldOptions* options =
      pool.description().mutable_message_type(0)->mutable_field(0)->mutable_options();
  // Makes sure that the schema did set the option through tvxgen, so that clearing it below really
  // moves it from one form to the other.
  ASSERT_TRUE(options->packed());
  // Without this the option would be present in both forms, and the test could pass without any
  // interpretation.
  options->clear_packed();
  UninterpretedOption* option = options->add_uninterpreted_option();
  UninterpretedOption_NamePart* name = option->add_name();
  name->set_name_part("packed");
  name->set_is_extension(false);
  // Booleans are given as the identifier true or false; a number would be refused, as row V10
  // shows.
  option->set_identifier_value("true");

  const FileDescriptor* file = pool.Build();
  ASSERT_NE(file, nullptr) << ::testing::PrintToString(pool.errors());
  const FieldDescriptor* field = file->message_type(0)->field(0);
  // Shows that the value reached the known field; the next check shows that the uninterpreted
  // entry was used up and not left beside it.
  EXPECT_TRUE(field->options().packed());
  EXPECT_EQ(field->options().uninterpreted_option_size(), 0);

  // Declared before the message, so it is destroyed after it: the factory owns the prototype from
  // which the message was made.
  DynamicMessageFactory factory;
  std::unique_ptr<Message> message(factory.GetPrototype(file->message_type(0))->NewInstance());
  // Two elements are needed to tell the forms apart clearly, as a packed run writes its tag and
  // length once for both.
  message->GetReflection()->AddInt32(message.get(), field, 1);
  message->GetReflection()->AddInt32(message.get(), field, 2);
  // One length-delimited run (tag 0x0a) instead of two varint fields.
  std::string wire;
  ASSERT_TRUE(message->SerializeToString(&wire));
  // 0x0a is field 1 with wire type 2 (1 << 3 | 2), then the length 2 and the values 1 and 2. The
  // unpacked form would be 0x08 0x01 0x08 0x02, also four bytes, so comparing sizes would not be
  // enough.
  EXPECT_EQ(wire, std::string("\x0a\x02\x01\x02", 4));
}

// Keeps the order and any duplicates of the locations, so a comparison of the whole result also
// detects a location that moved or was written twice.
std::vector<std::vector<int32_t>> PathsOf(const SourceCodeInfo& info) {
  std::vector<std::vector<int32_t>> paths;
  for (const SourceCodeInfo_Location& location : info.location()) {
    paths.emplace_back(location.path().begin(), location.path().end());
  }
  return paths;
}

// Looks for the exact path, not a prefix: {4, m, 7} is not found just because {4, m, 7, 3} is
// there.
bool HasPath(const SourceCodeInfo& info, const std::vector<int32_t>& path) {
  for (const auto& candidate : PathsOf(info)) {
    if (candidate == path) return true;
  }
  return false;
}

// A location's path leads to an element by field numbers and indexes. Interpreting an option moves
// it from the uninterpreted list to a field of its own, so its path has to be rewritten, or tools
// that look up comments and positions would point at an entry that is gone.
TEST(OptionInterpreterTest, SourceLocationsFollowInterpretedOptions) {
  OptionPool pool(std::string(kPreamble) +
                      "// M carries custom options.\n"
                      "message M {\n"
                      "  option (i32) = 5;\n"
                      "  option (rep) = 1;\n"
                      "  option (rep) = 2;\n"
                      "  option deprecated = true;\n"
                      "}\n",
                  /*include_source_info=*/true);
  // Every path below starts with {4, m}, message M. 7 leads on to its options and 999 to the
  // uninterpreted entries, followed by the entry's index.
  const int m = IndexOfM(pool.description());
  ASSERT_GE(m, 0);
  const SourceCodeInfo& declared = pool.description().source_code_info();
  // Before the build the three custom options are entries 0, 1 and 2 in the order written, (i32)
  // first and then the two values of (rep).
  EXPECT_TRUE(HasPath(declared, {4, m, 7, 999, 0}));
  EXPECT_TRUE(HasPath(declared, {4, m, 7, 999, 2}));
  EXPECT_TRUE(HasPath(declared, {4, m, 7, 3}));  // known options keep their own number

  const FileDescriptor* file = pool.Build();
  ASSERT_NE(file, nullptr) << ::testing::PrintToString(pool.errors());
  FileDescriptorTvx copied;
  // Copies the pool's own version of the locations, which is the rewritten one; the description
  // given to Build() keeps the paths as declared.
  file->CopySourceCodeInfoTo(&copied);
  const SourceCodeInfo& info = copied.source_code_info();
  // The old path must be replaced, not kept beside the new one.
  EXPECT_FALSE(HasPath(info, {4, m, 7, 999, 0}));
  // A singular option's path ends at its field number, without an index.
  EXPECT_TRUE(HasPath(info, {4, m, 7, 50000}));
  // A repeated option's path ends with the position among its own values: entries 1 and 2 of the
  // uninterpreted list become 50010 with indexes 0 and 1.
  EXPECT_TRUE(HasPath(info, {4, m, 7, 50010, 0}));
  EXPECT_TRUE(HasPath(info, {4, m, 7, 50010, 1}));
  EXPECT_TRUE(HasPath(info, {4, m, 7, 3}));
  // None of the locations has parts below a replaced entry here, so each is carried over or
  // rewritten one for one and the count stays the same.
  EXPECT_EQ(info.location_size(), declared.location_size());
  for (const SourceCodeInfo_Location& location : info.location()) {
    // Selects the location of M itself: exactly two elements, which leaves out everything inside
    // M. Its comment has to come through the rewriting unchanged.
    if (location.path_size() == 2 && location.path(0) == 4 && location.path(1) == m) {
      EXPECT_EQ(location.leading_comments(), " M carries custom options.\n");
    }
  }
}

// tvxgen gives each range of an extensions statement its options and their
// locations, so that each range's options interpret under its own path; a
// oneof's options sit under the oneof.
TEST(OptionInterpreterTest, OneofAndExtensionRangeOptionsKeepTheirLocations) {
  // The number 50000 is used for `pick`, for `owner` and in the preamble for a message option.
  // That is no conflict, because extension numbers count separately for each extended options
  // class.
  OptionPool pool(std::string(kPreamble) +
                      "extend veltra.tarvex.OneofOptions { optional int32 pick = 50000; }\n"
                      "extend veltra.tarvex.ExtensionRangeOptions {\n"
                      "  optional int32 owner = 50000;\n  repeated int32 tags = 50001;\n}\n"
                      "message M {\n"
                      "  extensions 10 to 19;\n"
                      "  oneof o {\n    option (pick) = 4;\n    int32 x = 1;\n  }\n"
                      "  extensions 100, 200 to 299 [(owner) = 5, (tags) = 1, (tags) = 2];\n"
                      "}\n",
                  /*include_source_info=*/true);
  const int m = IndexOfM(pool.description());
  ASSERT_GE(m, 0);
  const SourceCodeInfo& declared = pool.description().source_code_info();
  // The ranges are numbered across statements: 10 to 19 is range 0, and the second statement gives
  // ranges 1 and 2, which share the text of one option list but each have their own copy of it.
  for (int range : {1, 2}) {
    SCOPED_TRACE(range);
    EXPECT_TRUE(HasPath(declared, {4, m, 5, range, 3}));
    // The third entry, index 2, is the second value of (tags). Its presence under both ranges
    // shows that the whole list was repeated, not just its first option.
    EXPECT_TRUE(HasPath(declared, {4, m, 5, range, 3, 999, 2}));
  }
  // Range 0 has no option list, so a location for one would have been taken from the other
  // statement.
  EXPECT_FALSE(HasPath(declared, {4, m, 5, 0, 3}));
  EXPECT_TRUE(HasPath(declared, {4, m, 8, 0, 2, 999, 0}));

  const FileDescriptor* file = pool.Build();
  ASSERT_NE(file, nullptr) << ::testing::PrintToString(pool.errors());
  const Descriptor* type = file->FindMessageTypeByName("M");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->oneof_decl(0)->options().ToShortDebugText(), "50000: 4");
  // Compares pointers: a range without options shares the default instance, where an empty object
  // of its own would print the same but not be equal here.
  EXPECT_EQ(type->extension_range(0)->options(), &ExtensionRangeOptions::default_instance());
  // Both ranges have to end with the same values. Interpreting the list for one range and skipping
  // the other would show here.
  for (int range : {1, 2}) {
    EXPECT_EQ(type->extension_range(range)->options()->ToShortDebugText(),
              "50000: 5 50001: 1 50001: 2");
  }
  FileDescriptorTvx copied;
  file->CopySourceCodeInfoTo(&copied);
  const SourceCodeInfo& info = copied.source_code_info();
  EXPECT_EQ(info.location_size(), declared.location_size());
  for (int range : {1, 2}) {
    SCOPED_TRACE(range);
    // `owner` is singular and ends at its number, while the second value of `tags` gets index 1,
    // both below the range they belong to.
    EXPECT_TRUE(HasPath(info, {4, m, 5, range, 3, 50000}));
    EXPECT_TRUE(HasPath(info, {4, m, 5, range, 3, 50001, 1}));
    // Nothing may remain under the uninterpreted path of either range.
    EXPECT_FALSE(HasPath(info, {4, m, 5, range, 3, 999, 0}));
  }
  EXPECT_TRUE(HasPath(info, {4, m, 8, 0, 2, 50000}));
}

// An uninterpreted entry can have locations for its own parts, such as its name or value. Those
// parts do not exist in the interpreted field, so their locations have to go, while the entry's
// own location is rewritten.
TEST(OptionInterpreterTest, SubLocationsOfAReplacedOptionAreDropped) {
  // Built without source info, so the three locations added below are the complete list.
  OptionPool pool(std::string(kPreamble) + "message M { option (i32) = 5; }\n");
  const int m = IndexOfM(pool.description());
  SourceCodeInfo* info = pool.description().mutable_source_code_info();
  // In turn: the option entry itself, a part inside that entry, and the name of M, which has
  // nothing to do with options and must pass through untouched.
  for (const std::vector<int32_t>& path : std::vector<std::vector<int32_t>>{
           {4, m, 7, 999, 0}, {4, m, 7, 999, 0, 2}, {4, m, 1}}) {
    SourceCodeInfo_Location* location = info->add_location();
    for (int32_t element : path) location->add_path(element);
  }
  const FileDescriptor* file = pool.Build();
  ASSERT_NE(file, nullptr) << ::testing::PrintToString(pool.errors());
  FileDescriptorTvx copied;
  file->CopySourceCodeInfoTo(&copied);
  // The whole list in order: the entry's path now ends in 50000, the part below it is gone, and
  // the unrelated location still follows.
  EXPECT_EQ(PathsOf(copied.source_code_info()),
            (std::vector<std::vector<int32_t>>{{4, m, 7, 50000}, {4, m, 1}}));
}

// In the first table, two settings inside one message option stay two entries, as the compiled
// options class does not know the extension. Here it does, so reading the interpreted bytes back
// merges both into one message.
TEST(OptionInterpreterTest, ReparseMergesPartialSetsWhenTheOptionsClassKnowsTheExtension) {
  // Teach the compiled-in MessageOptions the extension (t.merged) = 50030, as
  // a program that links the option's schema would know it. The registry is
  // process-wide, so its prototype's pool lives as long as the process.
  static OptionPool* types = new OptionPool(std::string(kPreamble));
  // Never deleted, like the pool above it: the registry keeps a pointer to the prototype that this
  // factory owns.
  static DynamicMessageFactory* factory = new DynamicMessageFactory();
  // The initializer of a static local runs once, so repeating the test in the same process does
  // not register the extension again.
  static const bool registered = [] {
    const FileDescriptor* file = types->Build();
    if (file == nullptr) return false;
    internal::ExtensionInfo info;
    info.containing_type = &MessageOptions::default_instance();
    info.number = 50030;
    info.type = FieldDescriptor::TYPE_MESSAGE;
    // The prototype tells the parser which type to create for the option. It comes from the pool
    // of `types`, not from the pool that the test builds later.
    info.message_info.prototype =
        factory->GetPrototype(types->pool().FindMessageTypeByName("t.Inner"));
    internal::RegisterExtensionInfo(info);
    return true;
  }();
  // False when the preamble did not build. Without the registration the comparison of bytes below
  // would fail for a reason that is hard to see.
  ASSERT_TRUE(registered);

  OptionPool pool(std::string(kPreamble) +
                  "message M { option (merged).leaf = 1; option (merged).s = \"x\"; }\n");
  ASSERT_NE(pool.Build(), nullptr) << ::testing::PrintToString(pool.errors());
  std::string wire;
  // Serialized, not printed, because the bytes show directly whether there is one entry or two.
  ASSERT_TRUE(pool.pool().FindMessageTypeByName("t.M")->options().SerializeToString(&wire));
  // One entry 50030 holding both fields, where the interpreter wrote two.
  EXPECT_EQ(wire, std::string("\xf2\xb6\x18\x05\x08\x01\x12\x01x", 9));
}

// When the options class knows an option's type but the interpreted bytes do
// not parse back (here a required field of the option is never set), the
// entry is reported with both texts and keeps its unparsed content.
// The schema of an option (req) = `number` of a type with a required field,
// which the compiled-in MessageOptions learns, as in the test above: the
// prototype's pool and factory live as long as the process. False when the
// option's own file does not build.
bool RegisterRequiredFieldOption(const std::string& schema, int number) {
  // Deliberately without an owner: the registry refers to the prototype until the process ends,
  // and the prototype needs both its pool and its factory.
  auto* types = new OptionPool(std::string(kPreamble) + schema);
  // Built before the extension is registered. The schema has to define a message Req in the
  // preamble's package, as that name is looked up below.
  if (types->Build() == nullptr) return false;
  auto* factory = new DynamicMessageFactory();
  internal::ExtensionInfo info;
  info.containing_type = &MessageOptions::default_instance();
  // Has to be the number that `schema` gives the option, and a different one for each caller,
  // since the registry is shared by every test in the process.
  info.number = number;
  info.type = FieldDescriptor::TYPE_MESSAGE;
  info.message_info.prototype = factory->GetPrototype(types->pool().FindMessageTypeByName("t.Req"));
  internal::RegisterExtensionInfo(info);
  return true;
}

// Three things have to come together: the options class knows the option's type, the type has a
// required field, and the option sets a different field. The interpreted bytes are then well
// formed but do not parse back as a complete message.
TEST(OptionInterpreterTest, ReparseFailureIsReportedWithBothTexts) {
  constexpr char kRequired[] =
      "message Req { required int32 need = 1; optional int32 have = 2; }\n"
      "extend veltra.tarvex.MessageOptions { optional Req req = 50031; }\n";
  // Static, so the registration happens once however often the test is repeated.
  static const bool registered = RegisterRequiredFieldOption(kRequired, 50031);
  ASSERT_TRUE(registered);

  // Sets `have` and leaves `need` unset. The schema of the option is repeated here because this
  // pool is separate from the one that supplied the prototype.
  OptionPool pool(std::string(kPreamble) + kRequired + "message M { option (req).have = 3; }\n");
  EXPECT_EQ(pool.Build(), nullptr);
  // The unparsed text shows the entry by number, 50031 holding field 2 with value 3, and the
  // attempt has nothing after its label. The expected string ends in two spaces, which an editor
  // that trims text must not remove.
  EXPECT_EQ(pool.errors(),
            std::vector<std::string>{
                "t.M [10]: Some options could not be correctly parsed using the tvx descriptors "
                "compiled into this binary.\nUnparsed options: 50031 { 2: 3 }\nParsing attempt:  "});
}

// A pool with a fallback database builds under its own mutex, and printing
// the failure's texts may look extensions up in the pool that is locked:
// the same report reaches the collector once the lookup releases the lock.
TEST(OptionInterpreterTest, ReparseFailureUnderAPoolsMutexIsReportedAfterIt) {
  // The same schema as in the test before apart from the number, 50032, so that each test works
  // whether it runs alone or after the other.
  constexpr char kRequired[] =
      "message Req { required int32 need = 1; optional int32 have = 2; }\n"
      "extend veltra.tarvex.MessageOptions { optional Req req = 50032; }\n";
  static const bool registered = RegisterRequiredFieldOption(kRequired, 50032);
  ASSERT_TRUE(registered);

  auto descriptions =
      Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)},
                {"t.tvx", std::string(kPreamble) + kRequired +
                              "message M { option (req).have = 3; }\n"}},
               false);
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(descriptions[kDescriptorSchema]));
  ASSERT_TRUE(database.Add(descriptions["t.tvx"]));
  // Declared before the pool, as the pool holds its address and reports to it during the lookup.
  RecordingCollector errors;
  DescriptorPool pool(&database, &errors);
  // Should the texts be printed while the lock is held, this call could wait for itself, so that
  // it returns at all is part of what is tested.
  EXPECT_EQ(pool.FindMessageTypeByName("t.M"), nullptr);
  EXPECT_EQ(errors.errors,
            std::vector<std::string>{
                "t.M [10]: Some options could not be correctly parsed using the tvx descriptors "
                "compiled into this binary.\nUnparsed options: 50032 { 2: 3 }\nParsing attempt:  "});
}

// Error lines the runtime logs while it lives.
class LogCapture {
 public:
  // The handler is installed before active_ is set; a line logged in between finds active_ null
  // and is dropped. One capture may live at a time: a second one would take over active_ and set
  // it to null at its end, while the first still expects lines.
  LogCapture() : previous_(SetLogHandler(&Handle)) { active_ = this; }
  ~LogCapture() {
    // Restores the earlier handler first, so that new lines already go there when active_ is
    // cleared.
    SetLogHandler(previous_);
    active_ = nullptr;
  }
  // The text of each line as handed to the handler, in order.
  std::vector<std::string> lines;

 private:
  // Static because the log takes a plain function, which cannot carry an object; active_ leads
  // back to the capture. The level is not looked at, so lines of other levels would be recorded as
  // well.
  static void Handle(LogLevel, const char*, int32_t, const std::string& text) {
    if (active_ != nullptr) active_->lines.push_back(text);
  }
  static inline LogCapture* active_ = nullptr;
  LogHandler previous_;
};

// Every pool kind hands a build's errors on in the order the elements are
// met, and without a collector under one heading that comes first: the
// pool without a lock as they are found, the database-backed pool (locked
// for the whole build) once its lock is released. The options that do not
// parse back are printed only then.
TEST(OptionInterpreterTest, ErrorsArriveInOrderUnderOneHeadingInEveryPoolKind) {
  // The third number for the same schema, 50033, again to keep the process-wide registrations
  // apart.
  constexpr char kRequired[] =
      "message Req { required int32 need = 1; optional int32 have = 2; }\n"
      "extend veltra.tarvex.MessageOptions { optional Req req = 50033; }\n";
  static const bool registered = RegisterRequiredFieldOption(kRequired, 50033);
  ASSERT_TRUE(registered);
  // Kept in parts because the collector and the log write the same error in different forms.
  struct Error {
    std::string element;
    int location;
    std::string text;
  };
  // Stops just before the value of `have`, so M1 and M3 can complete it with 3 and 4 and their
  // reports can be told apart.
  const std::string not_parsed =
      "Some options could not be correctly parsed using the tvx descriptors compiled into this "
      "binary.\nUnparsed options: 50033 { 2: ";
  const Error m1{"t.M1", 10, not_parsed + "3 }\nParsing attempt:  "};
  const Error m2{"t.M2", 7,
                 "Option \"(nope)\" unknown. Ensure that your tvx definition file imports the "
                 "tvx which defines the option."};
  const Error m3{"t.M3", 10, not_parsed + "4 }\nParsing attempt:  "};
  // Each schema extends the one before, so the rows check that a further error is added at the end
  // without disturbing the earlier ones or repeating the heading.
  const std::string one = "message M1 { option (req).have = 3; }\n";
  const std::string two = one + "message M2 { option (nope) = 1; }\n";
  const std::string three = two + "message M3 { option (req).have = 4; }\n";
  struct Row {
    const char* what;
    std::string messages;
    std::vector<Error> errors;
  };
  const Row rows[] = {
      {"one error", one, {m1}},
      {"two errors", two, {m1, m2}},
      {"three errors", three, {m1, m2, m3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto descriptions = Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)},
                                  {"t.tvx", std::string(kPreamble) + kRequired + row.messages}},
                                 false);
    std::vector<std::string> collected;
    // The heading comes once, before the errors, and has no indentation, while each error after it
    // has two spaces.
    std::vector<std::string> logged = {"Invalid tvx descriptor for file \"t.tvx\":"};
    for (const Error& error : row.errors) {
      collected.push_back(error.element + " [" + std::to_string(error.location) + "]: " +
                          error.text);
      // The log form leaves out the location number that the collector form has in brackets.
      logged.push_back("  " + error.element + ": " + error.text);
    }
    // Four combinations for each row, all held against the same two lists: however the pool is
    // locked, the reader must see the same errors in the same order.
    for (const bool locked : {false, true}) {
      for (const bool with_collector : {false, true}) {
        SCOPED_TRACE(std::string(locked ? "database-backed pool" : "pool without a lock") +
                     (with_collector ? ", collector" : ", log"));
        // New for every combination, and declared before the pool so that both are in place for
        // everything the pool reports.
        RecordingCollector errors;
        LogCapture log;
        if (locked) {
          SimpleDescriptorDatabase database;
          ASSERT_TRUE(database.Add(descriptions[kDescriptorSchema]));
          ASSERT_TRUE(database.Add(descriptions["t.tvx"]));
          DescriptorPool pool(&database, with_collector ? &errors : nullptr);
          // Asking for M1 reports the errors of M2 and M3 too, as the file is built as a whole.
          EXPECT_EQ(pool.FindMessageTypeByName("t.M1"), nullptr);
        } else {
          DescriptorPool pool;
          // Built while the log is being captured, so a line logged for the descriptor schema
          // would make the comparison below fail.
          ASSERT_NE(pool.BuildFile(descriptions[kDescriptorSchema]), nullptr);
          EXPECT_EQ(with_collector ? pool.BuildFileWithCollector(descriptions["t.tvx"], &errors)
                                   : pool.BuildFile(descriptions["t.tvx"]),
                    nullptr);
        }
        // The errors go to exactly one side: with a collector the log has to stay empty, and
        // without one the collector that was not passed stays empty.
        EXPECT_EQ(errors.errors, with_collector ? collected : std::vector<std::string>{});
        EXPECT_EQ(log.lines, with_collector ? std::vector<std::string>{} : logged);
      }
    }
  }
}

// A custom option whose extension the pool itself defines stays an unknown
// field of the compiled options class, whose check cannot see a required
// field it leaves unset; a program compiling the file in would refuse it at
// start-up. Every pool refuses it alike, in the message form and the group
// form, at any depth, and takes the fields set across several options.
TEST(OptionInterpreterTest, PoolDefinedOptionsMustSetTheirRequiredFields) {
  // The required fields sit in different places: directly in a message option, in a group option,
  // in a message inside an option, and in a group inside an option. The check has to descend
  // through all of these.
  const std::string schema =
      "syntax = \"tvx2\"; package t;\n"
      "import \"veltra/tarvex/descriptor.tvx\";\n"
      "message Opt { required int32 need = 1; optional int32 other = 2; }\n"
      "message Outer {\n"
      "  optional Opt inner = 1;\n"
      "  optional group Grp = 2 { required int32 x = 3; optional int32 y = 4; }\n"
      "  required int32 id = 5;\n"
      "}\n"
      "extend veltra.tarvex.MessageOptions {\n"
      "  optional Opt opt = 50000;\n"
      "  optional group G = 50001 { required int32 gneed = 1; optional int32 gother = 2; }\n"
      "  optional Outer outer = 50002;\n"
      "}\n";
  // The first argument is the option as written in the schema, the second the full name of the
  // missing field.
  auto unset = [](const std::string& option, const std::string& field) {
    return "t.M [10]: Option \"" + option + "\" leaves required field \"" + field + "\" unset.";
  };
  // Completeness is judged over all entries of an extension together: 50000 { 2: 1 } and 50000 {
  // 1: 2 } each lack something, but between them `need` is set. A check of each entry alone would
  // refuse the last three rows. Groups are addressed by their field name in lower case, so G is
  // written (g).
  const Case cases[] = {
      {"message form", "option (opt).other = 1;", "", {unset("(opt).other", "t.Opt.need")}},
      {"group form", "option (g).gother = 1;", "", {unset("(g).gother", "t.G.gneed")}},
      // Named as the first option that set the extension wrote it.
      {"inside a message of the option", "option (outer).id = 1; option (outer).inner.other = 1;",
       "", {unset("(outer).id", "t.Opt.need")}},
      {"a group inside a message", "option (outer).id = 1; option (outer).grp.y = 1;", "",
       {unset("(outer).id", "t.Outer.Grp.x")}},
      {"the option's own message", "option (outer).inner.need = 1;", "",
       {unset("(outer).inner.need", "t.Outer.id")}},
      {"set across two options", "option (opt).other = 1; option (opt).need = 2;",
       "50000 { 2: 1 } 50000 { 1: 2 }", {}},
      {"group set across two options", "option (g).gother = 1; option (g).gneed = 2;",
       "50001 { 2: 1 } 50001 { 1: 2 }", {}},
      {"set across options at two depths",
       "option (outer).inner.other = 1; option (outer).id = 7; option (outer).inner.need = 2; "
       "option (outer).grp.x = 3;",
       "50002 { 1 { 2: 1 } } 50002 { 5: 7 } 50002 { 1 { 1: 2 } } 50002 { 2 { 3: 3 } }", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // First round: a pool without a lock, built directly.
    OptionPool fresh(schema + "message M {\n  " + c.options + "\n}\n");
    const FileDescriptor* file = fresh.Build();
    EXPECT_EQ(fresh.errors(), c.errors);
    if (c.errors.empty()) {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(OptionsOfM(fresh.pool()), c.expected);
    } else {
      EXPECT_EQ(file, nullptr);
    }

    // The database-backed pool builds under its lock, which the check must
    // not take again (the sanitizer build would end here).
    SimpleDescriptorDatabase database;
    // The database needs its own copy of the descriptor schema, because t.tvx imports it and this
    // pool starts empty.
    ASSERT_TRUE(database.Add(
        Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)}}, false)[kDescriptorSchema]));
    // The description that was just built, unchanged, so both pools judge the same input.
    ASSERT_TRUE(database.Add(fresh.description()));
    RecordingCollector errors;
    DescriptorPool locked(&database, &errors);
    const Descriptor* m = locked.FindMessageTypeByName("t.M");
    EXPECT_EQ(errors.errors, c.errors);
    // Null exactly when errors are expected, which covers both outcomes in one comparison.
    EXPECT_EQ(m == nullptr, !c.errors.empty());
  }
}

// A tvx3 string option that is not UTF-8 would not parse back wherever the
// options class knows the option; every pool refuses it alike.
TEST(OptionInterpreterTest, Tvx3StringOptionsMustBeUtf8) {
  // `text` and `raw` differ just in type, string against bytes, so the rows show that the check
  // depends on the type and not on the content.
  const std::string schema =
      "syntax = \"tvx3\"; package t;\n"
      "import \"veltra/tarvex/descriptor.tvx\";\n"
      "message Label { string text = 1; bytes raw = 2; repeated Label more = 3; }\n"
      "extend veltra.tarvex.MessageOptions { Label label = 50000; }\n";
  // The doubled backslashes leave the escape to the schema text, where tvxgen decodes it. \303\251
  // is a valid two-byte character, and \xff never occurs in UTF-8. \xed\xa0\x80 has the form of a
  // three-byte character but encodes the surrogate U+D800, which UTF-8 forbids, so a check of the
  // byte pattern alone would accept it.
  const std::vector<Case> cases = {
      {"UTF-8 by name", "option (label).text = \"caf\\303\\251\";",
       "50000 { 1: \"caf\\303\\251\" }", {}},
      {"bytes by name", "option (label).raw = \"\\xff\";", "50000 { 2: \"\\377\" }", {}},
      {"not UTF-8 by name", "option (label).text = \"\\xff\\xfe\";", "",
       {ValueError("Value must be valid UTF-8 for string option \"t.Label.text\".")}},
      {"not UTF-8 deep in an aggregate",
       "option (label) = { more { text: \"ok\" } more { more { text: \"\\xed\\xa0\\x80\" } } };", "",
       {ValueError("Error while parsing option value for \"label\": Value must be valid UTF-8 "
                   "for string field \"t.Label.text\".")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionPool pool(schema + "message M {\n  " + c.options + "\n}\n");
    const FileDescriptor* file = pool.Build();
    EXPECT_EQ(pool.errors(), c.errors);
    if (c.errors.empty()) {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(OptionsOfM(pool.pool()), c.expected);
    } else {
      EXPECT_EQ(file, nullptr);
    }
  }
}

// A pool with a fallback database builds under its own mutex; interpreting
// options, aggregates included, must not take that mutex again.
TEST(OptionInterpreterTest, PoolWithAMutexInterpretsWithoutLockingAgain) {
  // The options cover the ways into the pool that could take the lock again: following a name into
  // a message, parsing an aggregate, and finding an enum value by name.
  auto descriptions = Describe(
      {{kDescriptorSchema, ReadSource(kDescriptorSchema)},
       {"t.tvx", std::string(kPreamble) +
                     "message M { option (inner).leaf = 3; option (agg) = { sub { a: 4 } }; "
                     "option (color) = GREEN; }\n"}},
      false);
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(descriptions[kDescriptorSchema]));
  ASSERT_TRUE(database.Add(descriptions["t.tvx"]));
  RecordingCollector errors;
  DescriptorPool pool(&database, &errors);
  // The lookup inside OptionsOfM starts the build. The three options appear in the order they were
  // written, with sub { a: 4 } as field 4 holding field 1.
  EXPECT_EQ(OptionsOfM(pool), "50009 { 1: 3 } 50014 { 4 { 1: 4 } } 50007: 1");
  EXPECT_TRUE(errors.errors.empty()) << ::testing::PrintToString(errors.errors);
}

// Hostile descriptions: random names and values in uninterpreted options
// build or fail with reports, never crash (the sanitizer build checks).
TEST(OptionInterpreterTest, RandomOptionsNeverCrash) {
  // Used just for the description that it gets from tvxgen; its own t.tvx is never built.
  OptionPool base(std::string(kPreamble) + "message M { option (i32) = 1; }\n");
  // A constant copy, so each iteration starts from the same file and not from the edits of the one
  // before.
  const FileDescriptorTvx description = base.description();
  const int m = IndexOfM(description);
  // A mix of names that resolve, names that resolve to the wrong kind of thing, and malformed ones
  // such as an empty part or a doubled dot, so that random sequences get past the first part often
  // enough.
  const std::vector<std::string> parts = {
      "i32", "inner", "self", "leaf", "g", "x", "grp", "gx", "agg", "sub", "rep", "rep_inner",
      "t.Inner", "Inner.nope", ".t.inner", "uninterpreted_option", "deprecated", "color", "",
      "t..x", "(", "M"};
  // Used as identifiers, strings and aggregates alike. The long ones nest 200 and 300 deep, beyond
  // the recursion limit of the text parser.
  const std::vector<std::string> texts = {
      "", "a: 1", "sub { sub { a: 2 } }", "}", "{", "r: [1, 2]", "[t.i32]: 3", "a: \"\\x\"",
      "GREEN", "true", "inf", Nested("a: 1", 200, "sub { ", " } "), Nested("", 300, "{", "}")};
  // A fixed seed, and the raw generator with % instead of a distribution: the sequence of mt19937
  // is laid down by the standard while that of the distributions is not, so a failing iteration
  // can be repeated.
  std::mt19937 random(20261216);
  for (int iteration = 0; iteration < 150; ++iteration) {
    FileDescriptorTvx edited = description;
    MessageOptions* options = edited.mutable_message_type(m)->mutable_options();
    // Removes the valid option of the base schema, which would otherwise stand before the random
    // ones in every iteration.
    options->clear_uninterpreted_option();
    // From 1 to 4 options, so that an option can also collide with one set before it.
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      UninterpretedOption* option = options->add_uninterpreted_option();
      // From 0 to 4 parts; 0 gives an option without a name, which the schema language cannot
      // express.
      const int name_parts = static_cast<int>(random() % 5);
      for (int j = 0; j < name_parts; ++j) {
        UninterpretedOption_NamePart* part = option->add_name();
        part->set_name_part(parts[random() % parts.size()]);
        // Chosen apart from the name, so extensions are also named as plain fields and the other
        // way round.
        part->set_is_extension(random() % 2 == 0);
      }
      switch (random() % 6) {
        case 0: option->set_identifier_value(texts[random() % texts.size()]); break;
        // The product wraps modulo 2^64, which spreads the values over the whole range of uint64
        // and beyond what int32 or int64 options can hold.
        case 1: option->set_positive_int_value(random() * 0x9e3779b97f4a7c15ull); break;
        // Converted to a signed type before the minus sign, as negating the unsigned draw would
        // wrap to a large positive number.
        case 2: option->set_negative_int_value(-static_cast<int64_t>(random())); break;
        case 3: option->set_double_value(static_cast<double>(random()) / 7.0); break;
        case 4: option->set_string_value(texts[random() % texts.size()]); break;
        // Text that may be no valid aggregate at all, such as a lone brace, which tvxgen would not
        // have let through.
        default: option->set_aggregate_value(texts[random() % texts.size()]); break;
      }
    }
    // A new pool each time, since every iteration builds a file of the same name.
    DescriptorPool pool;
    RecordingCollector errors;
    for (const auto& file : Describe({{kDescriptorSchema, ReadSource(kDescriptorSchema)}},
                                     false)) {
      ASSERT_NE(pool.BuildFile(file.second), nullptr);
    }
    const FileDescriptor* built = pool.BuildFileWithCollector(edited, &errors);
    // Either it built, or it said why.
    EXPECT_TRUE(built != nullptr || !errors.errors.empty()) << iteration;
  }
}

// Names inside aggregate values resolve through the file being built:
// extensions, message-set items written by their type's name, and Any
// payloads under the two accepted host prefixes only.
TEST(OptionInterpreterTest, AggregateValuesFindTypesOfTheFileBeingBuilt) {
  // Defined in a file of its own because its package differs from that of the schema under test.
  // The text parser treats it as Any by its full name, veltra.tarvex.Any.
  const std::string any_schema =
      "syntax = \"tvx3\"; package veltra.tarvex;\n"
      "message Any { string type_url = 1; bytes value = 2; }\n";
  // The types named inside the aggregates, Item and holder_ext, are declared in the same file as
  // the option's use. The pool has not finished that file when it parses the values, so a lookup
  // among finished files alone would miss them.
  const std::string schema =
      "syntax = \"tvx2\"; package t;\n"
      "import \"veltra/tarvex/descriptor.tvx\";\n"
      "import \"any.tvx\";\n"
      "message Holder {\n"
      "  optional veltra.tarvex.Any any = 1;\n"
      "  optional Set set = 2;\n"
      "  extensions 100 to 200;\n"
      "}\n"
      "extend Holder { optional int32 holder_ext = 100; }\n"
      "message Set { option message_set_wire_format = true; extensions 4 to max; }\n"
      "message Item {\n"
      "  extend Set { optional Item item = 1000; }\n"
      "  optional int32 v = 1;\n"
      "}\n"
      "extend veltra.tarvex.MessageOptions { optional Holder holder = 50000; }\n";
  // Like Case, but the value is just the inside of the aggregate; the loop puts option (holder) =
  // { } around it.
  struct AggregateCase {
    const char* what;
    std::string value;
    std::string expected;
    std::vector<std::string> errors;
  };
  // A message-set item is a group, field 1, holding the type id in field 2 and the payload in
  // field 3, hence 1 { 2: 1000 3 { 1: 1 } }. The item is written by its type, t.Item, though the
  // extension is t.Item.item. An Any keeps the URL in field 1 and the serialized payload in field
  // 2.
  const std::vector<AggregateCase> cases = {
      {"extension", "[t.holder_ext]: 5", "50000 { 100: 5 }", {}},
      {"message-set item by type name", "set { [t.Item] { v: 1 } }",
       "50000 { 2 { 1 { 2: 1000 3 { 1: 1 } } } }", {}},
      {"any under the first prefix", "any { [type.veltra.dev/t.Item] { v: 2 } }",
       "50000 { 1 { 1: \"type.veltra.dev/t.Item\" 2 { 1: 2 } } }", {}},
      {"any under the second prefix", "any { [type.tarvex.dev/t.Item] { v: 2 } }",
       "50000 { 1 { 1: \"type.tarvex.dev/t.Item\" 2 { 1: 2 } } }", {}},
      {"any under another prefix", "any { [type.other.dev/t.Item] { v: 2 } }", "",
       {ValueError("Error while parsing option value for \"holder\": Could not find type "
                   "\"type.other.dev/t.Item\" stored in veltra.tarvex.Any.")}},
  };
  for (const AggregateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // any.tvx is built after the descriptor schema and before t.tvx, which imports it.
    OptionPool pool(schema + "message M { option (holder) = { " + c.value + " }; }\n",
                    /*include_source_info=*/false, {{"any.tvx", any_schema}});
    const FileDescriptor* file = pool.Build();
    EXPECT_EQ(pool.errors(), c.errors);
    if (c.errors.empty()) {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(OptionsOfM(pool.pool()), c.expected);
    }
  }
}

// What tvxgen writes for the options it does not interpret itself.
TEST(OptionInterpreterTest, TvxgenPassesCustomOptionsOnUninterpreted) {
  // Checks the description before any pool has interpreted it. One option for each kind of value
  // shows which field of the uninterpreted entry tvxgen chooses for it.
  OptionPool pool(std::string(kPreamble) +
                  "message M {\n"
                  "  option deprecated = true;\n"
                  "  option (i32) = -5;\n"
                  "  option (inner).leaf = 7;\n"
                  "  option (u64) = 18446744073709551615;\n"
                  "  option (.t.d) = -inf;\n"
                  "  option (f) = 1.5;\n"
                  "  option (str) = \"a\\x01\" \"b\";\n"
                  "  option (color) = GREEN;\n"
                  "  option (agg) = {  a: 1\n  sub < b: \"}\" > };\n"
                  "  optional int32 v = 1 [packed = false, (field_opt) = 3];\n"
                  "}\n");
  const DescriptorTvx& m = pool.description().message_type(IndexOfM(pool.description()));
  // The options tvxgen knows stay interpreted.
  EXPECT_TRUE(m.options().deprecated());
  // Asks for presence, not value: `packed` is written as false, and an explicit false must not be
  // lost as though nothing had been written.
  EXPECT_TRUE(m.field(0).options().has_packed());
  // The bracketed list mixes a known and a custom option; only the custom one may be left here.
  ASSERT_EQ(m.field(0).options().uninterpreted_option_size(), 1);
  EXPECT_EQ(m.field(0).options().uninterpreted_option(0).ToShortDebugText(),
            "name { name_part: \"field_opt\" is_extension: true } positive_int_value: 3");

  // The options of M in the order written; `deprecated` is missing from the list because tvxgen
  // has put it in its own field.
  std::vector<std::string> written;
  for (const UninterpretedOption& option : m.options().uninterpreted_option()) {
    written.push_back(option.ToShortDebugText());
  }
  // The sign decides between the two integer fields, and -inf is a double. A leading dot stays in
  // the name. The adjacent strings are joined into one. The aggregate loses its outer braces and
  // the space next to them but keeps its inner line break, and the brace inside the quoted string
  // does not end it.
  EXPECT_EQ(written,
            (std::vector<std::string>{
                "name { name_part: \"i32\" is_extension: true } negative_int_value: -5",
                "name { name_part: \"inner\" is_extension: true } "
                "name { name_part: \"leaf\" is_extension: false } positive_int_value: 7",
                "name { name_part: \"u64\" is_extension: true } "
                "positive_int_value: 18446744073709551615",
                "name { name_part: \".t.d\" is_extension: true } double_value: -inf",
                "name { name_part: \"f\" is_extension: true } double_value: 1.5",
                "name { name_part: \"str\" is_extension: true } string_value: \"a\\001b\"",
                "name { name_part: \"color\" is_extension: true } identifier_value: \"GREEN\"",
                "name { name_part: \"agg\" is_extension: true } "
                "aggregate_value: \"a: 1\\n  sub < b: \\\"}\\\" >\"",
            }));
  // And the pool interprets them all.
  ASSERT_NE(pool.Build(), nullptr) << ::testing::PrintToString(pool.errors());
}

// Comments and positions as tvxgen writes them, checked on a message and on a field. The detached
// comment is told from the leading one by the empty line between them.
TEST(OptionInterpreterTest, TvxgenWritesSourceInfoWithComments) {
  OptionPool pool(std::string(kPreamble) +
                      "\n"
                      "// detached\n"
                      "\n"
                      "// leading\n"
                      "message M {  // trailing\n"
                      "  /* field */\n"
                      "  optional int32 v = 1;  // after v\n"
                      "}\n",
                  /*include_source_info=*/true);
  const int m = IndexOfM(pool.description());
  // 0-based line of "message M": after the preamble and four more lines.
  const std::string preamble = kPreamble;
  // The preamble ends with a newline, so its count of newlines is the 0-based number of the line
  // after it. An empty line, the detached comment, another empty line and the leading comment
  // follow, which puts "message M" four lines further on.
  const int m_line = static_cast<int>(std::count(preamble.begin(), preamble.end(), '\n')) + 4;
  // Points into the description's own locations, so the description must not be edited while the
  // map is in use.
  std::map<std::vector<int32_t>, const SourceCodeInfo_Location*> by_path;
  for (const SourceCodeInfo_Location& location : pool.description().source_code_info().location()) {
    by_path[std::vector<int32_t>(location.path().begin(), location.path().end())] = &location;
  }
  // The empty path stands for the file as a whole.
  ASSERT_TRUE(by_path.count({}));
  ASSERT_TRUE(by_path.count({4, m}));
  const SourceCodeInfo_Location& message = *by_path[{4, m}];
  // The text without its slashes but with the space after them and the newline at the end.
  EXPECT_EQ(message.leading_comments(), " leading\n");
  EXPECT_EQ(message.trailing_comments(), " trailing\n");
  ASSERT_EQ(message.leading_detached_comments_size(), 1);
  EXPECT_EQ(message.leading_detached_comments(0), " detached\n");
  // A span over several lines has four numbers: first line, first column, last line, and the
  // column after the last character. The closing brace is three lines below and ends at column 1.
  EXPECT_EQ(std::vector<int32_t>(message.span().begin(), message.span().end()),
            (std::vector<int32_t>{m_line, 0, m_line + 3, 1}));

  ASSERT_TRUE(by_path.count({4, m, 2, 0}));
  const SourceCodeInfo_Location& field = *by_path[{4, m, 2, 0}];
  // A block comment loses its markers and has no newline, unlike the line comments.
  EXPECT_EQ(field.leading_comments(), " field ");
  EXPECT_EQ(field.trailing_comments(), " after v\n");
  // Within one line a span has three numbers, as the last line is left out. The field starts after
  // two spaces, and its 21 characters up to and including the semicolon end at column 23.
  EXPECT_EQ(std::vector<int32_t>(field.span().begin(), field.span().end()),
            (std::vector<int32_t>{m_line + 2, 2, 23}));
  const SourceCodeInfo_Location& name = *by_path[{4, m, 2, 0, 1}];
  // Just the name `v`, one character at column 17, after the two spaces, "optional " and "int32 ".
  EXPECT_EQ(std::vector<int32_t>(name.span().begin(), name.span().end()),
            (std::vector<int32_t>{m_line + 2, 17, 18}));
  EXPECT_TRUE(by_path.count({4, m, 2, 0, 4}));  // label
  EXPECT_TRUE(by_path.count({4, m, 2, 0, 5}));  // type
  EXPECT_TRUE(by_path.count({4, m, 2, 0, 3}));  // number
  EXPECT_TRUE(by_path.count({4, m, 1}));        // name

  // Without the flag there is none.
  OptionPool plain(std::string(kPreamble) + "message M {}\n");
  // The field has to be absent, not present and empty, so that descriptions made without the flag
  // carry nothing extra.
  EXPECT_FALSE(plain.description().has_source_code_info());
}

}  // namespace
}  // namespace veltra::tarvex
