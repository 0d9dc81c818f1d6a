// The text parser: every field type through a print/parse round trip, the
// value forms, the options, the error texts with their positions, and the
// location tree.
#include <cmath>
#include <cfloat>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tarvex/descriptor_only_pool.h"
#include "tests/tarvex/reflection_test_messages.tvx.h"
#include "tests/tarvex/reflection_test_tvx3_messages.tvx.h"
#include "tests/tarvex/text_format_test_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

// Resolves a field of the generated refl::TestMessage by its declared name. The tests use it
// wherever reflection or the location tree wants a descriptor. The refl3 and dynamic message types
// have their own descriptors, so this helper does not serve them.
const FieldDescriptor* FieldOf(const char* name) {
  return refl::TestMessage::default_instance().GetDescriptor()->FindFieldByName(name);
}

// Types with a oneof have no generated class: texts naming the oneof's
// members go to dynamic messages of refl.OneofMessage, from the
// descriptor-only pool.
class OneofMessages {
 public:
  OneofMessages() : type_(testing::DescriptorOnlyType("refl.OneofMessage")) {}
  // Makes a fresh message from the prototype and hands ownership to the caller. Tests declare the
  // OneofMessages object before the messages it makes, so the messages are destroyed first and the
  // factory behind them last; keep that order.
  std::unique_ptr<Message> New() {
    return std::unique_ptr<Message>(factory_.GetPrototype(type_)->NewInstance());
  }
  const FieldDescriptor* field(const char* name) const { return type_->FindFieldByName(name); }

 private:
  const Descriptor* type_;
  DynamicMessageFactory factory_;
};

// Keeps every report as "line:column: text" (0-based, as reported).
class RecordingCollector : public io::ErrorCollector {
 public:
  // Stores the coordinates untouched, so a report that has no place in the text shows up with line
  // -1, as in the "-1:0: " prefix of the required-field and input-size errors.
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    errors.push_back(std::to_string(line) + ":" + std::to_string(column) + ": " + message);
  }
  void AddWarning(int32_t line, int32_t column, const std::string& message) override {
    warnings.push_back(std::to_string(line) + ":" + std::to_string(column) + ": " + message);
  }
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// The check inside is non-fatal: if printing fails, the test is marked failed but the text written
// so far is still returned and compared by the caller.
std::string Print(const Message& message) {
  std::string text;
  EXPECT_TRUE(TextFormat::WriteToString(message, &text));
  return text;
}

TEST(TextParserTest, EveryFieldTypeRoundTripsThroughTheCanonicalForm) {
  refl::TestMessage message;
  // Mixed forms: list and repeated-name forms, enums by name and number,
  // both delimiters, both separators, comments, adjacent strings.
  const std::string input = R"(
    i32: -5  i64: -9223372036854775808; u32: 4294967295, u64: 18446744073709551615
    f: 1.5f d: -0.25 b: t
    s: "a\"b\n\x01" '\377'   # adjacent strings join
    e: 1
    sub < i32: 7 r_m { s: "deep" } >
    r_i32: [1, -2] r_i32: 3
    r_i64: [-0x10] r_u32: 017 r_u64: 0x10
    r_f: [0.1, inf] r_d: [-inf, 5]
    r_b: [t, false, 1, True]
    r_s: ["x", 'y']
    r_e: [BLUE, 0]
    r_m: [{i32: 1}, <i32: 2>]
    r_m {}
    [refl.ext_i32]: 3
    [refl.ext_r_i32]: [4, 5]
    [refl.ext_msg] { b: false }
  )";
  ASSERT_TRUE(TextFormat::ParseText(input, &message));
  // Values come out normalised: -0x10 prints as -16, octal 017 as 15, and enum numbers 1 and 0 as
  // GREEN and RED. The list [1, -2] and the later r_i32: 3 go into one field in text order, and
  // the booleans t, false, 1, True become true, false, true, true.
  const std::string expected =
      "i32: -5\n"
      "i64: -9223372036854775808\n"
      "u32: 4294967295\n"
      "u64: 18446744073709551615\n"
      "f: 1.5\n"
      "d: -0.25\n"
      "b: true\n"
      "s: \"a\\\"b\\n\\001\\377\"\n"
      "e: GREEN\n"
      "sub {\n"
      "  i32: 7\n"
      "  r_m {\n"
      "    s: \"deep\"\n"
      "  }\n"
      "}\n"
      "r_i32: 1\nr_i32: -2\nr_i32: 3\n"
      "r_i64: -16\n"
      "r_u32: 15\n"
      "r_u64: 16\n"
      "r_f: 0.1\nr_f: inf\n"
      "r_d: -inf\nr_d: 5\n"
      "r_b: true\nr_b: false\nr_b: true\nr_b: true\n"
      "r_s: \"x\"\nr_s: \"y\"\n"
      "r_e: BLUE\nr_e: RED\n"
      "r_m {\n  i32: 1\n}\nr_m {\n  i32: 2\n}\nr_m {\n}\n"
      "[refl.ext_i32]: 3\n"
      "[refl.ext_r_i32]: 4\n[refl.ext_r_i32]: 5\n"
      "[refl.ext_msg] {\n  b: false\n}\n";
  EXPECT_EQ(Print(message), expected);

  refl::TestMessage reparsed;
  // The canonical text must be a fixed point: parsing it and printing again gives the same bytes.
  // A printer change that the parser cannot read back, or reads as another value, shows up here.
  ASSERT_TRUE(TextFormat::ParseText(expected, &reparsed));
  EXPECT_EQ(Print(reparsed), expected);
  // The magnitude 9223372036854775808 is one more than the int64_t maximum, so it fits only
  // together with its minus sign. The error table holds the same digits without the sign as an
  // out-of-range case.
  EXPECT_EQ(reparsed.i64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(reparsed.r_e(1), 0);

  OneofMessages oneofs;
  std::unique_ptr<Message> oneof = oneofs.New();
  ASSERT_TRUE(TextFormat::ParseText("o_str: \"one\"", oneof.get()));
  EXPECT_EQ(Print(*oneof), "o_str: \"one\"\n");
  std::unique_ptr<Message> oneof_reparsed = oneofs.New();
  // The text is printed from the first message and read into a second, separate one, so a value
  // left over in the first cannot hide a failed parse.
  ASSERT_TRUE(TextFormat::ParseText(Print(*oneof), oneof_reparsed.get()));
  EXPECT_EQ(Print(*oneof_reparsed), "o_str: \"one\"\n");
}

TEST(TextParserTest, OneLineOutputParsesBack) {
  refl3::TestMessage message;
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 sub { s: \"x y\" r_d: [1e-300] } r_e: [2, 1]",
                                    &message));
  const std::string short_text = message.ToShortDebugText();
  // The one-element list comes back in the repeated-name form and the enum numbers 2 and 1 as BLUE
  // and GREEN. This form has no space at its end, unlike the output of a printer in single-line
  // mode.
  EXPECT_EQ(short_text, "i32: 1 sub { s: \"x y\" r_d: 1e-300 } r_e: BLUE r_e: GREEN");
  refl3::TestMessage reparsed;
  ASSERT_TRUE(TextFormat::ParseText(short_text, &reparsed));
  EXPECT_EQ(reparsed.ToShortDebugText(), short_text);
}

TEST(TextParserTest, NumericEdgeValues) {
  refl::TestMessage message;
  // Floating-point overflow is not an error here, unlike integer overflow: 1e400 is past the
  // double range and 3.4e39 past the float range, and both become infinity. The digits
  // 3.40282350e38 lie slightly above FLT_MAX but nearer to it than to the next step, so they round
  // down to it.
  ASSERT_TRUE(TextFormat::ParseText(
      "i32: -2147483648 u64: 0 d: 1e400 f: 3.4e39 r_f: 3.40282350e38 r_f: -3.4e39 "
      "r_d: -nan r_d: 18446744073709551616 r_d: NaN r_d: -Infinity",
      &message));
  EXPECT_EQ(message.i32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(message.d(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(message.f(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(message.r_f(0), FLT_MAX);
  EXPECT_EQ(message.r_f(1), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(message.r_d(0)));
  // NaN compares unequal to everything, itself included, so the test asks isnan and then looks at
  // the sign bit separately to prove that "-nan" keeps its minus.
  EXPECT_TRUE(std::signbit(message.r_d(0)));
  // 18446744073709551616 is 2^64, one past the uint64_t maximum. A double field must still take
  // such an integer literal, and as a power of two it is held exactly.
  EXPECT_EQ(message.r_d(1), 18446744073709551616.0);
  EXPECT_TRUE(std::isnan(message.r_d(2)));
  EXPECT_FALSE(std::signbit(message.r_d(2)));
  EXPECT_EQ(message.r_d(3), -std::numeric_limits<double>::infinity());

  refl::TestMessage hex;
  ASSERT_TRUE(TextFormat::ParseText("i32: -0x10", &hex));
  // The minus sign stands outside the hex digits: 0x10 is read as 16 and then negated to -16.
  EXPECT_EQ(hex.i32(), -16);
}

TEST(TextParserTest, EmptyListsAndMessageSeparatorsAreAccepted) {
  refl::TestMessage message;
  // One "," or ";" may follow a field, also after a message value closed by ">". The empty list is
  // a valid value that adds no elements, so r_i64 ends with size 0.
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 sub { i32: 2 } r_m < i32: 3 >; r_i32: [1, 2, 3], "
                                    "r_i64: []",
                                    &message));
  EXPECT_EQ(message.r_i32_size(), 3);
  EXPECT_EQ(message.r_i64_size(), 0);
  ASSERT_TRUE(message.has_sub());
  EXPECT_EQ(Print(message.sub()), "i32: 2\n");

  OneofMessages oneofs;
  std::unique_ptr<Message> oneof = oneofs.New();
  // The colon before a message value is optional: sub is written without one and o_msg with one,
  // and both parse.
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 sub { i32: 2 }; o_msg: { s: \"z\" }", oneof.get()));
  EXPECT_EQ(Print(oneof->GetReflection()->GetMessage(*oneof, oneofs.field("o_msg"))),
            "s: \"z\"\n");
}

// One row of the table below: a text that must fail and the exact first report expected for it.
// The trailing flag has a default, so rows for refl.TestMessage give just the two strings.
struct ErrorCase {
  const char* text;
  const char* error;  // "line:column: message", 0-based
  bool on_oneof_message = false;  // parsed into a refl.OneofMessage
};

class TextParserErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TextParserErrorTest, ReportsTheErrorAtItsPosition) {
  const ErrorCase& c = GetParam();
  refl::TestMessage test_message;
  OneofMessages oneofs;
  std::unique_ptr<Message> oneof = oneofs.New();
  // Both targets are built for every row and the flag picks one, because the oneof members exist
  // only on the dynamic type.
  Message* message = c.on_oneof_message ? oneof.get() : &test_message;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  EXPECT_FALSE(parser.ParseText(c.text, message));
  ASSERT_FALSE(collector.errors.empty());
  // Just the first report is compared, since one mistake may lead to more. The assertion before it
  // keeps the index valid when nothing was reported.
  EXPECT_EQ(collector.errors[0], c.error);
}

// Columns point at the token the parser stood on when it gave up. For "i32: -2147483649" that is
// 6, just past the minus at 5, and the quoted number lacks the sign. Some checks run after the
// offending token is consumed: "e: 99" reports column 5, the end of the text, and a repeated i32
// reports its colon at 1:3. An unterminated string reports where the input stopped, 3 + 1 + 12 =
// 16. Rewording a message or moving a check past a token changes these rows.
INSTANTIATE_TEST_SUITE_P(
    Messages, TextParserErrorTest,
    ::testing::Values(
        ErrorCase{"i32 1", "0:4: Expected \":\", found \"1\"."},
        ErrorCase{"i32: 2147483648", "0:5: Integer out of range (2147483648)"},
        ErrorCase{"i32: -2147483649", "0:6: Integer out of range (2147483649)"},
        ErrorCase{"i64: 9223372036854775808",
                  "0:5: Integer out of range (9223372036854775808)"},
        ErrorCase{"u32: -1", "0:5: Expected integer, got: -"},
        ErrorCase{"u32: 1.5", "0:5: Expected integer, got: 1.5"},
        ErrorCase{"u64: 0x1g", "0:8: Need space between number and identifier."},
        ErrorCase{"d: 0x10", "0:3: Expect a decimal number, got: 0x10"},
        ErrorCase{"d: \"x\"", "0:3: Expected double, got: \"x\""},
        ErrorCase{"d: -foo", "0:4: Expected double, got: foo"},
        ErrorCase{"b: 2", "0:3: Integer out of range (2)"},
        ErrorCase{"b: yes", "0:3: Invalid value for boolean field \"b\". Value: \"yes\"."},
        ErrorCase{"b: \"t\"", "0:3: Expected identifier, got: \"t\""},
        ErrorCase{"e: 99", "0:5: Unknown enumeration value of \"99\" for field \"e\"."},
        ErrorCase{"e: PURPLE", "0:9: Unknown enumeration value of \"PURPLE\" for field \"e\"."},
        ErrorCase{"e: 1.0", "0:3: Expected integer or identifier, got: 1.0"},
        ErrorCase{"s: 5", "0:3: Expected string, got: 5"},
        ErrorCase{"nope: 1",
                  "0:0: Message type \"refl.TestMessage\" has no field named \"nope\"."},
        ErrorCase{"[refl.nope]: 1",
                  "0:11: Extension \"refl.nope\" is not defined or is not an extension of "
                  "\"refl.TestMessage\"."},
        ErrorCase{"i32: 1\ni32: 2",
                  "1:3: Non-repeated field \"i32\" is specified multiple times."},
        ErrorCase{"o_int: 1 o_str: \"x\"",
                  "0:14: Field \"o_str\" is specified along with field \"o_int\", another "
                  "member of oneof \"choice\".",
                  true},
        ErrorCase{"sub { i32: 1 >", "0:13: Expected \"}\", found \">\"."},
        ErrorCase{"sub { i32: 1", "0:12: Expected identifier, got: "},
        ErrorCase{"r_i32: [1 2]", "0:10: Expected \",\", found \"2\"."},
        ErrorCase{"1: 5", "0:0: Expected identifier, got: 1"},
        ErrorCase{"i32: 1;;", "0:7: Expected identifier, got: ;"},
        ErrorCase{"\tsub {\n  i32: x }", "1:7: Expected integer, got: x"},
        ErrorCase{"s: \"unterminated", "0:16: Unexpected end of string."}));

TEST(TextParserTest, LexicalErrorFailsTheParseEvenWhenTheDescentGoesOn) {
  refl::TestMessage message;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  // The stray control byte is reported by the tokenizer and skipped.
  EXPECT_FALSE(parser.ParseText("i32: 1 \x01 u32: 2", &message));
  EXPECT_EQ(collector.errors.size(), 1u);
  // A failed parse does not undo its work: u32 follows the bad byte and is still set although
  // ParseText returned false. Callers must go by the return value, not by the contents of the
  // message.
  EXPECT_EQ(message.u32(), 2u);
}

// The log handler is a plain function and cannot carry state, so the lines go through this shared
// static. It lives as long as the process; a test that reads it has to clear it first.
std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Renders a log call as "level@line text" and drops the second argument, so the expectations do
// not depend on it.
void RecordLogLine(LogLevel level, const char*, int32_t line, const std::string& text) {
  LoggedLines().push_back(std::to_string(level) + "@" + std::to_string(line) + " " + text);
}

TEST(TextParserTest, WithoutASinkErrorsAreLoggedWithOneBasedPositions) {
  std::vector<std::string>& lines = LoggedLines();
  lines.clear();
  // Every check made while the recording handler is installed is non-fatal, and the old handler is
  // put back before the first ASSERT. A fatal check in between would leave the test early with the
  // recorder still installed for later tests.
  const LogHandler previous = SetLogHandler(RecordLogLine);
  refl::TestMessage message;
  EXPECT_FALSE(TextFormat::ParseText("\n  bad: 1", &message));
  tf::Holder holder;
  // An empty text has no syntax error, so this failure comes from the required-field check alone,
  // and its log line carries no position.
  EXPECT_FALSE(TextFormat::ParseText("", &holder));
  SetLogHandler(previous);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "2@323 Error parsing text-format refl.TestMessage: 2:3: Message type "
            "\"refl.TestMessage\" has no field named \"bad\".");
  EXPECT_EQ(lines[1],
            "2@327 Error parsing text-format tf.Holder: Message missing required fields: req");
}

TEST(TextParserTest, RequiredFieldsAndPartialMessages) {
  tf::Holder holder;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  EXPECT_FALSE(parser.ParseText("children { } children { req: 1 }", &holder));
  ASSERT_EQ(collector.errors.size(), 1u);
  // The outer message's own missing field comes first, then nested ones with their path. Only
  // children[0] is listed because children[1] sets req. No single token is at fault, hence line
  // -1.
  EXPECT_EQ(collector.errors[0], "-1:0: Message missing required fields: req, children[0].req");

  parser.AllowPartialMessage(true);
  EXPECT_TRUE(parser.ParseText("children { }", &holder));
  EXPECT_EQ(holder.children_size(), 1);

  // A parse replaces the contents; an empty text on a partial message
  // leaves it cleared.
  EXPECT_TRUE(parser.ParseText("", &holder));
  EXPECT_EQ(holder.children_size(), 0);
  // The static call does not share the option set on the parser above, so the text has to supply
  // req to succeed.
  EXPECT_TRUE(TextFormat::ParseText("req: 4", &holder));
  EXPECT_EQ(holder.req(), 4);
}

TEST(TextParserTest, GroupsAreNamedByTheirTypeName) {
  tf::Holder holder;
  // The text uses the type name Group1, while the generated accessors use the lower-case field
  // name group1. The second half of the test shows that the field name is refused in text.
  ASSERT_TRUE(TextFormat::ParseText("req: 1 Group1 { a: 5 }", &holder));
  ASSERT_TRUE(holder.has_group1());
  EXPECT_EQ(holder.group1().a(), 5);
  EXPECT_EQ(Print(holder), "req: 1\nGroup1 {\n  a: 5\n}\n");

  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  EXPECT_FALSE(parser.ParseText("req: 1 group1 { a: 5 }", &holder));
  ASSERT_EQ(collector.errors.size(), 1u);
  EXPECT_EQ(collector.errors[0], "0:7: Message type \"tf.Holder\" has no field named \"group1\".");
}

TEST(TextParserTest, SingularRepeatPolicy) {
  refl::TestMessage message;
  TextFormat::Parser parser;
  parser.AllowSingularRepeat(true);
  // With the option on, a repeated scalar keeps the last value, so i32 ends as 2, while a repeated
  // message is merged: the first sub gives i32 and the second adds u32.
  ASSERT_TRUE(parser.ParseText("i32: 1 i32: 2 sub { i32: 3 } sub { u32: 4 }", &message));
  EXPECT_EQ(message.i32(), 2);
  EXPECT_EQ(Print(message.sub()), "i32: 3\nu32: 4\n");

  // Merging keeps what was there and never clears.
  ASSERT_TRUE(TextFormat::MergeText("i32: 5 i32: 6 r_i32: 1", &message));
  // The text merged above names i32 twice and still succeeds on top of the existing value 2, so
  // MergeText accepts singular repeats without any option being set. The last value, 6, wins.
  EXPECT_EQ(message.i32(), 6);
  ASSERT_TRUE(TextFormat::MergeText("r_i32: 2", &message));
  EXPECT_EQ(message.r_i32_size(), 2);
}

TEST(TextParserTest, EnumNumbersOutsideTheEnum) {
  refl3::TestMessage open;
  ASSERT_TRUE(TextFormat::ParseText("e: 99 r_e: [-7, BLUE]", &open));
  EXPECT_EQ(open.e(), 99);
  // An open enum stores numbers that have no name, negative ones too, and prints them as digits.
  // BLUE has a name and is printed by it.
  EXPECT_EQ(Print(open), "e: 99\nr_e: -7\nr_e: BLUE\n");

  // A closed enum refuses the number unless unknown values are allowed,
  // which leaves the field unchanged with a warning.
  refl::TestMessage closed;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  parser.AllowUnknownEnumValue(true);
  // The two e entries do not count as a repeated singular field, because neither of them sets it.
  // The warning columns point at the token after the value: for "e: 99 " that is 6, and for "e:
  // PURPLE ", which starts at 6, it is 16.
  ASSERT_TRUE(parser.ParseText("e: 99 e: PURPLE r_e: 2", &closed));
  EXPECT_FALSE(closed.GetReflection()->HasField(closed, FieldOf("e")));
  EXPECT_EQ(collector.warnings,
            (std::vector<std::string>{
                "0:6: Unknown enumeration value of \"99\" for field \"e\".",
                "0:16: Unknown enumeration value of \"PURPLE\" for field \"e\"."}));
}

TEST(TextParserTest, UnknownFieldsAreSkippedWhenAllowed) {
  refl::TestMessage message;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  parser.AllowUnknownField(true);
  ASSERT_TRUE(parser.ParseText(
      "x: 1 y { z: [1, {a: 2}] [p.q/r.S] { } w: -inf } v: \"s\" 't' [refl.nope]: <k: v> "
      "u: [-1.5, nan, \"x\"] 7: 8 i32: 9",
      &message));
  EXPECT_TRUE(collector.errors.empty());
  // One warning per skipped top-level field: x, y, v, [refl.nope], u and 7. What lies inside a
  // skipped value, such as z and w in y, adds none. The number 7 is taken as a name here although
  // AllowFieldNumber is off.
  EXPECT_EQ(collector.warnings.size(), 6u);
  EXPECT_EQ(collector.warnings[3],
            "0:70: Ignoring extension \"refl.nope\" which is not defined or is not an extension "
            "of \"refl.TestMessage\".");
  // i32 is the last field of the text, so its value proves that skipping stopped exactly at the
  // end of each unknown value.
  EXPECT_EQ(message.i32(), 9);

  // Skipping reports what it cannot skip; a "," after a skipped top-level
  // field is read as the next field's name.
  struct {
    const char* text;
    const char* error;
  } const cases[] = {
      {"x: -foo", "0:4: Invalid float number: foo"},
      {"x: }", "0:3: Cannot skip field value, unexpected token: }"},
      {"x: 1, i32: 1", "0:4: Expected identifier, got: ,"},
      {"x 1", "0:2: Expected \"{\", found \"1\"."},
  };
  for (const auto& c : cases) {
    RecordingCollector errors;
    // The collector is new in each round and must be installed before the parse, since the one
    // from the round before is already destroyed.
    parser.RecordErrorsTo(&errors);
    EXPECT_FALSE(parser.ParseText(c.text, &message)) << c.text;
    ASSERT_FALSE(errors.errors.empty()) << c.text;
    EXPECT_EQ(errors.errors[0], c.error);
  }
}

TEST(TextParserTest, FieldNumbersCaselessNamesAndReservedFields) {
  refl::TestMessage message;
  TextFormat::Parser parser;
  parser.AllowFieldNumber(true);
  // Numbers work at every level and for extensions too: 100 reaches refl.ext_i32, and inside field
  // 11 the number 2 reaches i64. The printed form goes back to names, in number order.
  ASSERT_TRUE(parser.ParseText("1: 5 8: \"x\" 100: 7 11 { 2: 3 }", &message));
  EXPECT_EQ(Print(message), "i32: 5\ns: \"x\"\nsub {\n  i64: 3\n}\n[refl.ext_i32]: 7\n");

  RecordingCollector collector;
  parser.RecordErrorsTo(&collector);
  // Allowing numbers does not allow unknown ones: a number without a field is refused with the
  // digits quoted as the name.
  EXPECT_FALSE(parser.ParseText("99: 1", &message));
  EXPECT_EQ(collector.errors[0],
            "0:0: Message type \"refl.TestMessage\" has no field named \"99\".");

  TextFormat::Parser caseless;
  caseless.AllowCaseInsensitiveField(true);
  ASSERT_TRUE(caseless.ParseText("I32: 3 R_I32: [1]", &message));
  EXPECT_EQ(message.i32(), 3);

  // Reserved numbers are skipped without a word.
  tf::Holder holder;
  TextFormat::Parser numbers;
  RecordingCollector quiet;
  numbers.RecordErrorsTo(&quiet);
  numbers.AllowFieldNumber(true);
  // Numbers 12 and 15 are skipped both as a scalar and as a block, although AllowUnknownField is
  // not set. The final 1: 2 fills req, without which the parse would fail.
  ASSERT_TRUE(numbers.ParseText("12: 4 15 { x: 1 } 1: 2", &holder));
  EXPECT_TRUE(quiet.errors.empty());
  EXPECT_TRUE(quiet.warnings.empty());
  EXPECT_EQ(holder.req(), 2);
}

TEST(TextParserTest, RecursionLimitNamesTheConfiguredLimit) {
  refl::TestMessage message;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  parser.SetRecursionLimit(1);
  EXPECT_TRUE(parser.ParseText("sub { i32: 1 }", &message));
  // The second "{" stands at column 10 and would open level 2. The limit is checked on opening, so
  // the inner message is refused even though it is empty.
  EXPECT_FALSE(parser.ParseText("sub { sub { } }", &message));
  ASSERT_EQ(collector.errors.size(), 1u);
  EXPECT_EQ(collector.errors[0],
            "0:10: Message is too deep, the parser exceeded the configured recursion limit of 1.");

  // Skipped values spend the same budget.
  parser.AllowUnknownField(true);
  EXPECT_FALSE(parser.ParseText("x { y { } }", &message));
  // Lists count as levels as well: with a limit of 1, the outer bracket uses up the budget and the
  // inner one exceeds it.
  EXPECT_FALSE(parser.ParseText("x: [[1]]", &message));
}

// `depth` nested "sub { ... }" values around an empty innermost one.
std::string NestedText(int depth) {
  // A depth of 2 gives "sub { sub { } } ". Every opening adds one level, so the argument equals
  // the depth the parser reaches.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "sub { ";
  for (int i = 0; i < depth; ++i) text += "} ";
  return text;
}

TEST(TextParserTest, DefaultRecursionLimitIsOneHundredAndCanBeRaised) {
  refl::TestMessage message;
  RecordingCollector collector;
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  EXPECT_TRUE(parser.ParseText(NestedText(100), &message));
  EXPECT_FALSE(parser.ParseText(NestedText(101), &message));
  ASSERT_EQ(collector.errors.size(), 1u);
  // Only the wording and the limit are searched for, so the check does not depend on the column of
  // the brace that went too deep.
  EXPECT_NE(collector.errors[0].find("exceeded the configured recursion limit of 100."),
            std::string::npos);
  // Text deep enough to run the stack out is an error like any other.
  EXPECT_FALSE(parser.ParseText(NestedText(30000), &message));
  EXPECT_FALSE(TextFormat::ParseText(NestedText(30000), &message));

  parser.SetRecursionLimit(150);
  // The same parser has just failed on deeper texts, so this also shows that a failed parse does
  // not leave its used-up levels behind for the next one.
  EXPECT_TRUE(parser.ParseText(NestedText(150), &message));
}

// ParseFieldValueFromText is called as a static function and takes no parser, so a caller cannot
// set a limit for it. The default has to guard this path too.
TEST(TextParserTest, FieldValueTextKeepsTheDefaultRecursionLimit) {
  refl::TestMessage message;
  const FieldDescriptor* sub = FieldOf("sub");
  // The value itself opens one level: 99 more inside it fit, 100 do not.
  EXPECT_TRUE(TextFormat::ParseFieldValueFromText("{ " + NestedText(99) + "}", sub, &message));
  QuietLogScope quiet;
  EXPECT_FALSE(TextFormat::ParseFieldValueFromText("{ " + NestedText(100) + "}", sub, &message));
  // Deep enough to run the stack out without a limit.
  EXPECT_FALSE(
      TextFormat::ParseFieldValueFromText("{ " + NestedText(200000) + "}", sub, &message));
}

TEST(TextParserTest, LooseSpacingAndFieldValueText) {
  refl::TestMessage message;
  RecordingCollector collector;
  TextFormat::Parser strict;
  strict.RecordErrorsTo(&collector);
  // The strict parser wants a space between the number 1 and the name i32; the loose one below
  // reads the same characters as two fields.
  EXPECT_FALSE(strict.ParseText("r_i32: 1i32: 2", &message));

  TextFormat::Parser loose;
  loose.AllowLooseSpacing(true);
  ASSERT_TRUE(loose.ParseText("r_i32: 1i32: 2 s: \"a\nb\"", &message));
  EXPECT_EQ(message.i32(), 2);
  // The C++ literal puts a real line break inside the quoted text value, not an escape, and loose
  // spacing accepts it and keeps it in the string.
  EXPECT_EQ(message.s(), "a\nb");

  const FieldDescriptor* r_s = FieldOf("r_s");
  ASSERT_TRUE(TextFormat::ParseFieldValueFromText("\"v\"", r_s, &message));
  EXPECT_EQ(message.r_s(0), "v");
  {
    QuietLogScope quiet;
    // The whole text has to be used up by the one value, so the "1" left after the closing quote
    // makes the call fail.
    EXPECT_FALSE(TextFormat::ParseFieldValueFromText("\"v\" 1", r_s, &message));
  }
  const FieldDescriptor* sub = FieldOf("sub");
  ASSERT_TRUE(TextFormat::ParseFieldValueFromText("{ u32: 9 }", sub, &message));
  EXPECT_EQ(message.sub().u32(), 9u);
}

TEST(TextParserTest, LocationTreeRecordsFieldsAndNestedMessages) {
  refl::TestMessage message;
  TextFormat::ParseLocationTree tree;
  TextFormat::Parser parser;
  parser.WriteLocationsTo(&tree);
  ASSERT_TRUE(parser.ParseText("i32: 1;\n  sub {\n\tu32: 2 }\nr_i32: [1, 2]\nr_m {} r_m {i64: 3}",
                               &message));
  auto range = [](TextLocationRange r) {
    return std::to_string(r.start.line) + ":" + std::to_string(r.start.column) + "-" +
           std::to_string(r.end.line) + ":" + std::to_string(r.end.column);
  };
  // End columns are exclusive and take in a separator that follows the field: "i32: 1" covers
  // columns 0 to 5, and the ";" moves the end to 7.
  EXPECT_EQ(range(tree.FindLocation(FieldOf("i32"), -1)), "0:0-0:7");
  EXPECT_EQ(range(tree.FindLocation(FieldOf("sub"), -1)), "1:2-2:16");
  // A list is recorded as one place under index 0 and spans from the field name to the closing
  // bracket: 13 characters, so 3:0 to 3:13.
  EXPECT_EQ(range(tree.FindLocation(FieldOf("r_i32"), 0)), "3:0-3:13");
  EXPECT_EQ(range(tree.FindLocation(FieldOf("r_m"), 1)), "4:7-4:19");
  EXPECT_EQ(range(tree.FindLocation(FieldOf("u64"), -1)), "-1:-1--1:-1");

  const TextFormat::ParseLocationTree* nested = tree.FindNested(FieldOf("sub"), -1);
  ASSERT_NE(nested, nullptr);
  // A tab moves to the next multiple of 8, so u32 after the leading tab starts at column 8, and
  // its six characters end at 14.
  EXPECT_EQ(range(nested->FindLocation(FieldOf("u32"), -1)), "2:8-2:14");
  const TextFormat::ParseLocationTree* second = tree.FindNested(FieldOf("r_m"), 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(range(second->FindLocation(FieldOf("i64"), -1)), "4:12-4:18");
  EXPECT_EQ(tree.FindNested(FieldOf("r_m"), 2), nullptr);

  // Asking a repeated field for index -1 is a caller's mistake.
  QuietLogScope quiet;
  EXPECT_EQ(range(tree.FindLocation(FieldOf("r_i32"), -1)), "-1:-1--1:-1");
}

TEST(TextParserTest, InputSizeLimit) {
  RecordingCollector collector;
  // A null first argument with a bare size lets the test try huge sizes without allocating them.
  // The limit is inclusive: 2147483647 passes, and 3000000000 is refused with both numbers in the
  // message.
  EXPECT_TRUE(TextFormat::Parser::CheckInputSize(nullptr, 2147483647u, &collector));
  EXPECT_FALSE(TextFormat::Parser::CheckInputSize(nullptr, 3000000000u, &collector));
  ASSERT_EQ(collector.errors.size(), 1u);
  EXPECT_EQ(collector.errors[0], "-1:0: Input size too large: 3000000000 bytes > 2147483647 bytes.");
}

}  // namespace
}  // namespace veltra::tarvex
