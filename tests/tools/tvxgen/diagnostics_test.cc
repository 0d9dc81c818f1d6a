// Broken schemas get one "file:line:column: message" line per problem and
// never crash the generator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/cpp_backend.h"
#include "veltra/tarvex/io/tokenizer_faults.h"

namespace tvxgen {
namespace {

// One schema that has to be refused, with the exact output expected for it. ExpectRefusals runs
// tables of these, the lexical test wraps one in its own case type, and the pool test puts a
// shared prefix before the text. The name goes into the failure message, because the loops run on
// after a failed case and would otherwise not say which one it was.
struct BadSchemaCase {
  const char* name;
  // A std::string because some cases hold a NUL byte: "a\0b"s keeps its full length, while a plain
  // character pointer would end at the NUL and the case would test a shorter schema.
  std::string text;
  // Compared whole, with the newline that ends each line, so a case with two faults needs both
  // lines here and a case with one fault proves that no follow-up error is printed.
  const char* diagnostics;  // every line, in order
};

// Loads each case's text alone as a.tvx: it is refused with the case's lines.
template <size_t N>
void ExpectRefusals(const BadSchemaCase (&cases)[N]) {
  // Uses EXPECT checks, not ASSERT, so a failing case does not hide the ones after it in the
  // table.
  for (const BadSchemaCase& c : cases) {
    // A new loader for each case: diagnostics collect in it, so a shared one would carry the lines
    // of earlier cases into the comparison below.
    InlineSchemas schemas;
    // A null file is how a refusal shows. Checking it apart from the text catches a schema that
    // gets its error line but is handed on as usable all the same.
    EXPECT_EQ(schemas.Load({{"a.tvx", c.text}}, "a.tvx"), nullptr) << c.name;
    // Equality, not a search for a substring: an extra, missing or reordered line fails the case,
    // and so does a shifted column.
    EXPECT_EQ(schemas.diagnostics.ToString(), c.diagnostics) << c.name;
  }
}

// Places are 1-based and point at the token that is wrong. With the semicolon missing after "a =
// 1", that is the "}" on the next line, 4:1. In the overflow case "message M { " takes columns 1
// to 12, "optional int32 a = " columns 13 to 31, so the number stands at 2:32.
TEST(DiagnosticsTest, EachProblemIsOneLocatedLine) {
  // Expected lines are listed in the order they are reported, which need not be the order of the
  // text: a repeated name at 6:3 comes before the repeated number at 5:3, and the enum default at
  // 5:31 after the boolean one at 6:34. In the name cases the schema's own escapes are decoded
  // first and escaped again in the message: the control character U+009B comes out as \xc2\x9b
  // though it is well-formed UTF-8, while the letter written as bytes c3 bc passes through as it
  // is.
  const BadSchemaCase cases[] = {
      {"missing semicolon", "syntax = \"tvx2\";\nmessage M {\n  optional int32 a = 1\n}\n",
       "a.tvx:4:1: expected \";\", found \"}\"\n"},
      {"unterminated string", "syntax = \"tvx2\";\noption java_package = \"abc\n",
       "a.tvx:2:23: unterminated string literal\n"},
      {"missing label in tvx2", "syntax = \"tvx2\";\nmessage M { int32 a = 1; }",
       "a.tvx:2:13: expected \"required\", \"optional\" or \"repeated\", found \"int32\"\n"},
      {"unknown syntax", "syntax = \"proto9\";", "a.tvx:1:10: unknown syntax \"proto9\" "
                                               "(expected \"tvx2\" or \"tvx3\")\n"},
      {"end of file inside a message", "syntax = \"tvx2\";\nmessage M {",
       "a.tvx:2:12: expected \"}\", found end of file\n"},
      {"integer overflow", "syntax = \"tvx2\";\nmessage M { optional int32 a = 99999999999999999999; }",
       "a.tvx:2:32: field \"a\": number 99999999999999999999 does not fit in 32 bits (at most "
       "2147483647)\n"},
      {"unknown types", "syntax = \"tvx2\";\npackage p;\nmessage M {\n"
                        "  optional Missing a = 1;\n  optional .p.Nope b = 2;\n}",
       "a.tvx:4:12: \"Missing\" is not defined.\na.tvx:5:12: \".p.Nope\" is not defined.\n"},
      {"duplicate numbers and names", "syntax = \"tvx2\";\npackage p;\nmessage M {\n"
                                      "  optional int32 a = 1;\n  optional int32 b = 1;\n"
                                      "  optional string a = 2;\n}",
       "a.tvx:6:3: \"a\" is already defined in \"p.M\".\n"
       "a.tvx:5:3: Field number 1 has already been used in \"p.M\" by field \"a\".\n"},
      {"field number out of range", "syntax = \"tvx2\";\nmessage M { optional int32 a = 0; }",
       "a.tvx:2:13: Field numbers must be positive integers.\n"},
      {"bad defaults", "syntax = \"tvx2\";\nenum E { A = 1; }\nmessage M {\n"
                       "  optional int32 a = 1 [default = 2147483648];\n"
                       "  optional E e = 2 [default = B];\n"
                       "  optional bool b = 3 [default = 1];\n}",
       "a.tvx:4:35: Couldn't parse default value \"2147483648\".\n"
       "a.tvx:6:34: Boolean default must be true or false.\n"
       "a.tvx:5:31: Enum type \"E\" has no value named \"B\".\n"},
      {"unknown option", "syntax = \"tvx2\";\noption java_pakage = \"x\";",
       "a.tvx:2:1: Option \"java_pakage\" unknown. Ensure that your tvx definition file imports "
       "the tvx which defines the option.\n"},
      {"extension outside the ranges", "syntax = \"tvx2\";\nmessage M { extensions 10 to 20; }\n"
                                       "extend M { optional int32 x = 21; }",
       "a.tvx:3:12: \"M\" does not declare 21 as an extension number.\n"},
      {"extension range beyond field numbers", "syntax = \"tvx2\";\nmessage M { extensions 4 to 2147483646; }",
       "a.tvx:2:24: Extension numbers cannot be greater than 536870911.\n"},
      {"enum reserved range beyond int32", "syntax = \"tvx2\";\nenum E { A = 0; reserved 3000000000; }",
       "a.tvx:2:26: enum number 3000000000 does not fit in 32 bits\n"},
      {"packed singular field", "syntax = \"tvx2\";\nmessage M { optional int32 a = 1 [packed = true]; }",
       "a.tvx:2:22: [packed = true] can only be specified for repeated primitive fields.\n"},
      {"missing import", "syntax = \"tvx2\";\nimport \"gone.tvx\";\n",
       "a.tvx:2:1: imported file \"gone.tvx\" is not found\n"},
      // A name's control bytes and bytes that are no UTF-8 are escaped: the
      // problem stays one line and sends the terminal no command.
      {"control bytes in a name", "syntax = \"tvx2\";\nimport \"no\\nsuch\\x1b[31mred\\t\\x7f.tvx\";\n",
       "a.tvx:2:1: imported file \"no\\nsuch\\x1b[31mred\\t\\x7f.tvx\" is not found\n"},
      {"bytes that are no UTF-8 in a name",
       "syntax = \"tvx2\";\nimport \"a\\xffb\\xc2\\x9b\xc3\xbc.tvx\";\n",
       "a.tvx:2:1: imported file \"a\\xffb\\xc2\\x9b\xc3\xbc.tvx\" is not found\n"},
      {"JSON name clash in tvx3", "syntax = \"tvx3\";\nmessage M { int32 a_b = 1; int32 aB = 2; }",
       "a.tvx:2:28: The JSON camel-case name of field \"aB\" conflicts with field \"a_b\". "
       "This is not allowed in tvx3.\n"},
      {"extension range in tvx3", "syntax = \"tvx3\";\nmessage M { extensions 10 to 20; }",
       "a.tvx:2:24: Extension ranges are not allowed in tvx3.\n"},
      {"enum reservations that clash",
       "syntax = \"tvx2\";\nenum E { A = 0; reserved 1 to 5, 3; reserved \"B\", \"B\", \"A\"; }",
       "a.tvx:2:26: Reserved range 3 to 3 overlaps with already-defined range 1 to 5.\n"
       "a.tvx:2:1: Enum value \"B\" is reserved multiple times.\n"
       "a.tvx:2:10: Enum value \"A\" is reserved.\n"},
      {"field name reserved twice", "syntax = \"tvx2\";\nmessage M { reserved \"x\", \"x\"; }",
       "a.tvx:2:1: Field name \"x\" is reserved multiple times.\n"},
      // A number that falls in a range is placed at the element it numbers.
      {"field in a reserved range",
       "syntax = \"tvx3\";\npackage p;\nmessage M {\n  reserved 5 to 10;\n  int32 a = 7;\n}",
       "a.tvx:5:3: Field \"a\" uses reserved number 7.\n"},
      {"field in an extension range",
       "syntax = \"tvx2\";\nmessage M {\n  extensions 5 to 10;\n  optional int32 a = 7;\n}",
       "a.tvx:4:3: Extension range 5 to 10 includes field \"a\" (7).\n"},
      {"enum value in a reserved range", "syntax = \"tvx2\";\nenum E {\n  A = 0;\n  reserved 2 to 4;\n  B = 3;\n}",
       "a.tvx:5:3: Enum value \"B\" uses reserved number 3.\n"},
      {"custom option values beyond their forms",
       "syntax = \"tvx2\";\noption (a) = 18446744073709551616;\noption (b).c = -9223372036854775809;\n"
       "option (c) = -foo;",
       "a.tvx:2:14: option \"(a)\": value 18446744073709551616 does not fit in 64 bits (at most "
       "18446744073709551615)\n"
       "a.tvx:3:16: option \"(b).c\": value -9223372036854775809 does not fit in 64 bits (at "
       "least -9223372036854775808)\n"
       "a.tvx:4:14: option \"(c)\": only inf and nan may follow \"-\" as an identifier\n"},
      // Both ranges of the statement carry the setting; the text has it once.
      {"oneof and extension range option values beyond their forms",
       "syntax = \"tvx2\";\nmessage M {\n  oneof o { option (a) = -foo; int32 x = 1; }\n"
       "  extensions 10, 20 [(b) = 18446744073709551616];\n}",
       "a.tvx:3:26: option \"(a)\": only inf and nan may follow \"-\" as an identifier\n"
       "a.tvx:4:28: option \"(b)\": value 18446744073709551616 does not fit in 64 bits (at most "
       "18446744073709551615)\n"},
      {"unclosed aggregate", "syntax = \"tvx2\";\noption (a) = { x: { y: 1 }",
       "a.tvx:2:27: expected \"}\" closing the option value, found end of file\n"},
      {"malformed custom option name", "syntax = \"tvx2\";\noption (a.) = 1;",
       "a.tvx:2:11: expected identifier after \".\", found \")\"\n"},
      // Options of the descriptor schema are judged as custom ones are.
      {"file option set twice", "syntax = \"tvx2\";\noption deprecated = true;\n"
                                "option deprecated = false;",
       "a.tvx:3:1: Option \"deprecated\" was already set.\n"},
      {"field option set twice",
       "syntax = \"tvx2\";\n"
       "message M { optional int32 a = 1 [deprecated = true, deprecated = false]; }",
       "a.tvx:2:54: Option \"deprecated\" was already set.\n"},
      {"allow_alias set twice",
       "syntax = \"tvx2\";\nenum E {\n  option allow_alias = true;\n  option allow_alias = true;\n"
       "  A = 0; B = 0; }",
       "a.tvx:4:3: Option \"allow_alias\" was already set.\n"},
      {"required field in tvx3", "syntax = \"tvx3\";\nmessage M { required int32 a = 1; }",
       "a.tvx:2:22: Required fields are not allowed in tvx3.\n"},
      {"oneof without fields", "syntax = \"tvx2\";\nmessage M { oneof o { } }",
       "a.tvx:2:19: Oneof must have at least one field.\n"},
      {"string literal for a number",
       "syntax = \"tvx2\";\nmessage M { optional int32 a = 1 [default = \"1\"]; }",
       "a.tvx:2:45: default of \"a\" must not be a quoted string\n"},
  };
  ExpectRefusals(cases);
}

// Lexical faults are the runtime's text tokenizer's, said in tvxgen's words
// and places: lower case, no full stop, 1-based, every byte one column (the
// tokenizer counts a tab to the next multiple of 8), at the first byte of
// what is wrong (an unterminated literal or comment at its start). Every
// fault the tokenizer can report has a case here, so a fault the runtime
// gains fails this test until tvxgen has words for it.
TEST(DiagnosticsTest, LexicalFaultsAreSaidInTvxgensWords) {
  using namespace std::string_literals;
  using veltra::tarvex::io::TokenizerFault;
  // Ties a refused schema to the tokenizer fault it stands for, so that the end of the test can
  // work out which faults have no case yet.
  struct LexicalCase {
    // This label feeds the coverage set and is not compared with what the tokenizer reports, so a
    // new case has to be labelled from the tokenizer's actual behaviour for the coverage check to
    // mean anything.
    TokenizerFault fault;  // the one the tokenizer reports first
    BadSchemaCase refused;
  };
  const LexicalCase cases[] = {
      {TokenizerFault::kNestedBlockComment,
       {"\"/*\" inside a comment, at its \"/\"", "syntax = \"tvx2\";\n/*\ta /* b */ message M {}",
        "a.tvx:2:6: \"/*\" inside a block comment: block comments cannot be nested\n"}},
      {TokenizerFault::kBlockCommentStart,
       {"comment left open", "syntax = \"tvx2\";\n\t/* open\nmessage M {}",
        "a.tvx:2:2: unterminated block comment\n"}},
      {TokenizerFault::kUnterminatedBlockComment,
       {"NUL inside a block comment", "syntax = \"tvx2\";\n/* a \0 b */\nmessage M {}"s,
        "a.tvx:2:6: unexpected byte 0x00\n"}},
      {TokenizerFault::kUnterminatedString,
       {"literal at the end of the file", "syntax = \"tvx2\";\noption java_package = \"abc",
        "a.tvx:2:23: unterminated string literal\n"}},
      {TokenizerFault::kUnterminatedString,
       {"NUL inside a literal", "syntax = \"tvx2\";\noption java_package = \"a\0b\";"s,
        "a.tvx:2:25: unexpected byte 0x00\n"}},
      {TokenizerFault::kStringCrossesLine,
       {"literal across a line", "syntax = \"tvx2\";\noption java_package = \"abc\n\";",
        "a.tvx:2:23: unterminated string literal\n"}},
      {TokenizerFault::kInvalidEscape,
       {"backslash ending the line",
        "syntax = \"tvx2\";\noption java_package = \"abc\\\nmessage M {}",
        "a.tvx:2:23: unterminated string literal\n"}},
      {TokenizerFault::kInvalidEscape,
       {"\\X is no escape", "syntax = \"tvx2\";\noption java_package = \"\\X41\";",
        "a.tvx:2:25: invalid escape sequence in string literal\n"}},
      {TokenizerFault::kHexEscapeDigits,
       {"\\x without digits", "syntax = \"tvx2\";\noption java_package = \"\\xg\";",
        "a.tvx:2:26: expected hex digits after \\x\n"}},
      {TokenizerFault::kShortUnicodeEscapeDigits,
       {"\\u with three digits", "syntax = \"tvx2\";\noption java_package = \"\\u00e\";",
        "a.tvx:2:29: expected four hex digits after \\u\n"}},
      {TokenizerFault::kLongUnicodeEscapeDigits,
       {"\\U beyond 10ffff", "syntax = \"tvx2\";\noption java_package = \"\\U00200000\";",
        "a.tvx:2:25: expected eight hex digits up to 10ffff after \\U\n"}},
      {TokenizerFault::kHexNumberDigits,
       {"tabs count one column", "syntax = \"tvx2\";\nmessage M {\n\toptional\tint32 a = 0x;\n}",
        "a.tvx:3:21: \"0x\" must be followed by hex digits\n"}},
      {TokenizerFault::kLeadingZeroNotOctal,
       {"octal with a decimal point",
        "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 08.5]; }",
        "a.tvx:2:46: numbers starting with 0 must be octal\n"}},
      {TokenizerFault::kLeadingZeroNotOctal,
       {"after an option value with tabs",
        "syntax = \"tvx2\";\noption (o) = {\ti: 1 #\t}\n\t};\tmessage M {\toptional int32 a = 08; }",
        "a.tvx:3:36: numbers starting with 0 must be octal\n"}},
      {TokenizerFault::kExponentDigits,
       {"bare exponent", "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 1e+]; }",
        "a.tvx:2:46: \"e\" must be followed by an exponent\n"}},
      {TokenizerFault::kLetterAfterNumber,
       {"letter against a number", "syntax = \"tvx2\";\nmessage M { optional int32 a = 12ab; }",
        "a.tvx:2:34: need space between number and identifier\n"}},
      {TokenizerFault::kSecondDecimalPoint,
       {"second decimal point",
        "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 1.2.3]; }",
        "a.tvx:2:49: a number cannot have a \".\" after its decimal point or exponent\n"}},
      {TokenizerFault::kSecondDecimalPoint,
       {"decimal point after an exponent",
        "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 1e5.2]; }",
        "a.tvx:2:49: a number cannot have a \".\" after its decimal point or exponent\n"}},
      {TokenizerFault::kPointAfterHexOrOctal,
       {"hexadecimal with a decimal point",
        "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 0x1.5]; }",
        "a.tvx:2:49: hex and octal numbers must be integers\n"}},
      {TokenizerFault::kPointAfterHexOrOctal,
       {"octal with a decimal point after its digits",
        "syntax = \"tvx2\";\nmessage M { optional double d = 1 [default = 017.5]; }",
        "a.tvx:2:49: hex and octal numbers must be integers\n"}},
      {TokenizerFault::kIdentifierAgainstPoint,
       {"identifier against a decimal point", "syntax = \"tvx2\";\nmessage M { optional a.5 b = 1; }",
        "a.tvx:2:23: need space between identifier and decimal point\n"}},
      {TokenizerFault::kControlCharacters,
       {"stray control byte", "syntax = \"tvx2\";\n\x01", "a.tvx:2:1: unexpected byte 0x01\n"}},
      {TokenizerFault::kNonAsciiByte,
       {"byte above ASCII", "syntax = \"tvx2\";\nmessage M { optional int32 \xC3\xA9 = 1; }",
        "a.tvx:2:28: unexpected byte 0xc3\n"}},
      {TokenizerFault::kBadByteOrderMark,
       {"0xEF that is no byte-order mark", "\xEF\xBBsyntax = \"tvx2\";",
        "a.tvx:1:1: file starts with byte 0xef but not with a UTF-8 byte-order mark (schema "
        "files are UTF-8)\n"}},
  };
  // Collects the faults that have at least one case. A set, because several faults appear in more
  // than one case.
  std::set<TokenizerFault> shown;
  // The same checks as ExpectRefusals, written out here because the schema sits inside a
  // LexicalCase and the fault has to be recorded along the way.
  for (const LexicalCase& c : cases) {
    // Recorded before the checks, so a case that fails them still counts as present and does not
    // add a second, misleading "no case" failure.
    shown.insert(c.fault);
    InlineSchemas schemas;
    EXPECT_EQ(schemas.Load({{"a.tvx", c.refused.text}}, "a.tvx"), nullptr) << c.refused.name;
    EXPECT_EQ(schemas.diagnostics.ToString(), c.refused.diagnostics) << c.refused.name;
  }
  // Walks the enumerators by value, which relies on them running from 0 to kTokenizerFaultCount -
  // 1 without gaps. A fault added to the runtime raises the count and is looked up here without
  // any change to this test.
  for (int i = 0; i < veltra::tarvex::io::kTokenizerFaultCount; ++i) {
    // On failure the tokenizer's own message for the fault is printed, which tells the maintainer
    // what kind of schema the new case has to contain.
    EXPECT_TRUE(shown.count(static_cast<TokenizerFault>(i)))
        << "no case for the tokenizer's fault "
        << veltra::tarvex::io::TokenizerFaultMessage(static_cast<TokenizerFault>(i));
  }
}

// Inside an option value in braces the tokenizer reads text format (with
// "#" comments); a lexical fault there is said as outside, at its place,
// also one that hides the closing "}".
TEST(DiagnosticsTest, LexicalFaultsInsideOptionValuesAreSaidAsOutside) {
  using namespace std::string_literals;
  const std::string head = "syntax = \"tvx2\";\n";
  const BadSchemaCase cases[] = {
      {"string left open before the \"}\"",
       head + "option (opt) = { s: \"abc }; }\nmessage M {}\n",
       "a.tvx:2:21: unterminated string literal\n"},
      {"string left open at the end of the file", head + "message M {\n  option (o) = { s: 'abc",
       "a.tvx:3:21: unterminated string literal\n"},
      {"NUL inside a string", head + "option (opt) = { s: \"a\0b\" };\n"s,
       "a.tvx:2:23: unexpected byte 0x00\n"},
      {"NUL between tokens", head + "option (opt) = {\n  a: 1 \0 b: 2 };\n"s,
       "a.tvx:3:8: unexpected byte 0x00\n"},
      {"escape that is none, on a later line",
       head + "option (opt) = {\n\ta: 1\n\ts: \"\\X\" };\n",
       "a.tvx:4:7: invalid escape sequence in string literal\n"},
      {"hexadecimal number without digits", head + "option (opt) = { i: 0x };",
       "a.tvx:2:21: \"0x\" must be followed by hex digits\n"},
  };
  // An open string swallows the "}" that should close the option value, so the whole comparison
  // also proves that no second error about a missing brace follows the lexical one.
  ExpectRefusals(cases);
}

// A file with no syntax statement, an empty one too, is read as tvx2 and
// says so; a byte-order mark before the statement is no text.
TEST(DiagnosticsTest, FileWithoutSyntaxIsReadAsTvx2WithAWarning) {
  // Each text is paired with whether the warning is due. The byte-order mark appears on both
  // sides: without a syntax statement it must not suppress the warning, and before one it must not
  // hide the statement.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"// only a comment\n", true},
      {"\xEF\xBB\xBFmessage M { optional int32 a = 1; }", true},
      {"syntax = \"tvx2\"; message M { optional int32 a = 1; }", false},
      {"\xEF\xBB\xBFsyntax = \"tvx3\"; message M { int32 a = 1; }", false},
  };
  for (const auto& [text, warned] : cases) {
    InlineSchemas schemas;
    // The missing statement is a warning and not an error, so the file has to load in all five
    // cases, the empty text included.
    const File* file = schemas.Load({{"a.tvx", text}}, "a.tvx");
    // ASSERT, because the syntax check at the end of the loop reads through this pointer.
    ASSERT_NE(file, nullptr) << text << schemas.diagnostics.ToString();
    // Warnings are read through their own accessor. The text names the file but no line or column,
    // since there is no token to point at. For the texts that state their syntax the expected
    // string is empty, so an unneeded warning fails too.
    EXPECT_EQ(schemas.diagnostics.WarningsToString(),
              warned ? "a.tvx: warning: No syntax specified for the tvx file. Please use "
                       "'syntax = \"tvx2\";' or 'syntax = \"tvx3\";' to specify a syntax "
                       "version. (Defaulted to tvx2 syntax.)\n"
                     : "")
        << text;
    // The default is worth checking just where it was applied; the other texts name their syntax
    // themselves, one of them tvx3.
    if (warned) {
      EXPECT_EQ(file->syntax, Syntax::kTvx2) << text;
    }
  }
}

// What the runtime's pool would refuse when a generated program first uses
// the file is refused at generation time: custom options are resolved and
// checked as the runtime's option interpreter does (with its messages), and
// numbers and field options are held to the runtime builder's rules.
TEST(DiagnosticsTest, WhatTheRuntimePoolRefusesIsRefusedHere) {
  // The descriptor schema's options messages, as far as the cases need them.
  const char* options_schema =
      "syntax = \"tvx2\";\npackage veltra.tarvex;\n"
      "message MessageOptions { optional bool message_set_wire_format = 1;\n"
      "  extensions 1000 to max; }\n"
      "message FieldOptions { optional bool lazy = 5;\n"
      "  enum JSType { JS_NORMAL = 0; JS_STRING = 1; }\n"
      "  optional JSType jstype = 6; extensions 1000 to max; }\n"
      "message OneofOptions { extensions 1000 to max; }\n"
      "message ExtensionRangeOptions { extensions 1000 to max; }\n";
  const std::string prefix =
      "syntax = \"tvx2\";\npackage t;\nimport \"opts.tvx\";\n"
      "extend veltra.tarvex.MessageOptions {\n"
      "  optional int32 num = 50000; optional Sub sub = 50001; repeated int32 many = 50002;\n"
      "  optional Color color = 50003; }\n"
      "extend veltra.tarvex.FieldOptions { optional string label = 50100; }\n"
      "message Sub { optional int32 x = 1; } enum Color { RED = 0; }\n";
  // A fault in an option's name, or an option set twice, is placed where the setting starts; a
  // fault in its value is placed at the value. After "message M { " the word "option" stands in
  // column 13, and after "option (num) = " the value stands in column 28. Cases whose text has
  // several lines count on from 9, so the third line is 11.
  const BadSchemaCase cases[] = {
      {"unknown custom option", "message M { option (nonexistent) = 1; }",
       "a.tvx:9:13: Option \"(nonexistent)\" unknown. Ensure that your tvx definition file "
       "imports the tvx which defines the option.\n"},
      {"string for an int32 option", "message M { option (num) = \"not a number\"; }",
       "a.tvx:9:28: Value must be integer for int32 option \"t.num\".\n"},
      {"int32 option out of range", "message M { option (num) = 2147483648; }",
       "a.tvx:9:28: Value out of range for int32 option \"t.num\".\n"},
      {"enum option without such a value", "message M { option (color) = BLUE; }",
       "a.tvx:9:30: Enum type \"t.Color\" has no value named \"BLUE\" for option "
       "\"t.color\".\n"},
      {"message option set by a scalar", "message M { option (sub) = 1; }",
       "a.tvx:9:28: Option \"t.sub\" is a message. To set the entire message, use syntax like "
       "\"sub = { <tvx text format> }\". To set fields within it, use syntax like "
       "\"sub.foo = value\".\n"},
      {"field option on a message", "message M { option (label) = \"x\"; }",
       "a.tvx:9:13: Option field \"(label)\" is not a field or extension of message "
       "\"MessageOptions\".\n"},
      {"singular option set twice", "message M { option (sub).x = 1; option (sub) = { x: 2 }; }",
       "a.tvx:9:33: Option \"(sub)\" was already set.\n"},
      {"field inside an atomic option", "message M { option (num).x = 1; }",
       "a.tvx:9:13: Option \"(num)\" is an atomic type, not a message.\n"},
      {"message option on a oneof", "message M { oneof o { option (num) = 1; int32 x = 1; } }",
       "a.tvx:9:23: Option field \"(num)\" is not a field or extension of message "
       "\"OneofOptions\".\n"},
      // The pool refuses it for each range; it is one fault of the text.
      {"message option on two extension ranges", "message M { extensions 10, 20 [(num) = 1]; }",
       "a.tvx:9:32: Option field \"(num)\" is not a field or extension of message "
       "\"ExtensionRangeOptions\".\n"},
      {"first part resolves, the rest does not", "message M { option (Sub.nope) = 1; }",
       "a.tvx:9:13: Option \"(Sub.nope)\" is resolved to \"(t.Sub.nope)\", which is not "
       "defined. The innermost scope is searched first in name resolution. Consider using a "
       "leading '.'(i.e., \"(.Sub.nope)\") to start from the outermost scope.\n"},
      {"field number kept by the runtime", "message M { optional int32 a = 19000; }",
       "a.tvx:9:13: Field numbers 19000 through 19999 are reserved for the tarvex library "
       "implementation.\n"},
      {"extension number kept by the runtime",
       "extend veltra.tarvex.MessageOptions { optional int32 r = 19999; }",
       "a.tvx:9:39: Field numbers 19000 through 19999 are reserved for the tarvex library "
       "implementation.\n"},
      {"lazy scalar field", "message M { optional int32 b = 1 [lazy = true]; }",
       "a.tvx:9:22: [lazy = true] can only be specified for submessage fields.\n"},
      {"required field of an option left unset",
       "message Req { required int32 need = 1; optional int32 have = 2; }\n"
       "extend veltra.tarvex.MessageOptions { optional Req req = 50005; }\n"
       "message M { option (req).have = 1; }",
       "a.tvx:11:13: Option \"(req).have\" leaves required field \"t.Req.need\" unset.\n"},
      {"required field of a group option left unset",
       "extend veltra.tarvex.MessageOptions {\n"
       "  optional group G = 50005 { required int32 gneed = 1; optional int32 gother = 2; } }\n"
       "message M { optional int32 f = 1; option (num) = 1; option (g).gother = 1; }",
       "a.tvx:11:53: Option \"(g).gother\" leaves required field \"t.G.gneed\" unset.\n"},
      {"jstype on a 32-bit field", "message M { optional int32 j = 1 [jstype = JS_STRING]; }",
       "a.tvx:9:22: jstype is only allowed on int64, uint64, sint64, fixed64 or sfixed64 "
       "fields.\n"},
      {"field of a message set",
       "message S { option message_set_wire_format = true; extensions 4 to max;\n"
       "  optional int32 x = 1; }",
       "a.tvx:10:3: MessageSets cannot have fields, only extensions.\n"},
  };
  // Written out instead of calling ExpectRefusals, because these schemas need the options file
  // loaded beside them and the prefix put before their text.
  for (const BadSchemaCase& c : cases) {
    InlineSchemas schemas;
    // The options file is handed to the loader under the path that the prefix imports. Renaming it
    // in one place and not the other would turn each case into a missing import.
    EXPECT_EQ(schemas.Load({{"opts.tvx", options_schema}, {"a.tvx", prefix + c.text}}, "a.tvx"),
              nullptr)
        << c.name;
    // The message of the interpreter is compared word for word, so a change of wording in the
    // runtime shows up here as well as a change of verdict.
    EXPECT_EQ(schemas.diagnostics.ToString(), c.diagnostics) << c.name;
  }

  // The same options, each used as the interpreter takes it.
  InlineSchemas schemas;
  // The counterpart to the refusals: it proves that the shared prefix loads, so the errors above
  // come from the cases themselves. It also takes forms close to the refused ones: "many" is set
  // twice because it is repeated, while "sub" may not be; ".t.color" with a leading dot is looked
  // up from the outermost scope; and lazy is accepted on a field of message type.
  EXPECT_NE(schemas.Load({{"opts.tvx", options_schema},
                          {"a.tvx", prefix + "message M { option (num) = -5; option (sub).x = 1; "
                                             "option (many) = 1; option (many) = 2; option "
                                             "(.t.color) = RED;\n  optional int32 f = 1 "
                                             "[(label) = \"y\"]; optional Sub s = 2 [lazy = "
                                             "true]; }"}},
                         "a.tvx"),
            nullptr)
      << schemas.diagnostics.ToString();
}

// An aggregate option value is read as the runtime's text-format parser
// reads it into the option's message type; what that parser refuses would
// end the generated program at start-up, so it is refused here, in the
// interpreter's words, at the place in the value where the parser stopped.
TEST(DiagnosticsTest, AggregateOptionValuesAreReadAsTheRuntimeReadsThem) {
  // Any is declared here with its two fields because the aggregate cases expand one in place,
  // writing the type's address in brackets followed by the message's own fields.
  const char* options_schema =
      "syntax = \"tvx2\";\npackage veltra.tarvex;\n"
      "message MessageOptions { extensions 1000 to max; }\n"
      "message Any { optional string type_url = 1; optional bytes value = 2; }\n";
  const std::string prefix =
      "syntax = \"tvx2\";\npackage t;\nimport \"opts.tvx\";\n"
      "enum E { ZERO = 0; ONE = 1; }\n"
      "message Opt { optional int32 i = 1; optional uint32 u = 2; optional double d = 3;\n"
      "  optional bool b = 4; optional E e = 5; repeated string s = 6; optional Opt n = 7;\n"
      "  optional Req q = 8; optional veltra.tarvex.Any any = 9; reserved \"old\";\n"
      "  extensions 100 to 200; }\n"
      "message Req { required int32 need = 1; }\n"
      "extend Opt { optional int32 ext = 100; }\n"
      "extend veltra.tarvex.MessageOptions { optional Opt o = 50000; }\n";
  // An aggregate value with the place and words of its error. The case holds just what goes
  // between the braces; the loop below adds the option around it and turns the offset into a
  // column.
  struct AggregateCase {
    const char* name;
    std::string value;
    // Where in `value` the parser reports the error (at the token it was
    // reading, which for a bad value is the one after it); -1: at the value's
    // "{", for an error the parser gives no place.
    int offset;
    // The interpreter's part of the message. The loop adds the place and the fixed "Error while
    // parsing option value" text, so a case repeats neither.
    std::string message;
  };
  // With (o) itself and MessageOptions around it, 99 levels parse back.
  std::string too_deep;
  // One hundred levels, each opened by the four characters "n { ". The brace of the hundredth
  // level is at offset 99 * 4 + 2 = 398, the offset that the case below expects.
  for (int i = 0; i < 100; ++i) too_deep += "n { ";
  for (int i = 0; i < 100; ++i) too_deep += "} ";
  // Offsets count from 0 inside the value. In "i: 1 i: 2" the second "i" is at 5 and its colon at
  // 6, and 6 is the place reported for the repeated field. For an int32 below its range the minus
  // sign is a token of its own, so the place is the digits at 4 and the message shows the number
  // without its sign.
  const AggregateCase refused[] = {
      {"unknown field", "bogus: 1", 0, "Message type \"t.Opt\" has no field named \"bogus\"."},
      {"int32 out of range", "i: 2147483648", 3, "Integer out of range (2147483648)"},
      {"int32 below range", "i: -2147483649", 4, "Integer out of range (2147483649)"},
      {"negative uint32", "u: -1", 3, "Expected integer, got: -"},
      {"string for an integer", "i: \"7\"", 3, "Expected integer, got: \"7\""},
      {"hexadecimal double", "d: 0x10", 3, "Expect a decimal number, got: 0x10"},
      {"word for a double", "d: big", 3, "Expected double, got: big"},
      {"bool word", "b: yes", 3, "Invalid value for boolean field \"b\". Value: \"yes\"."},
      {"bool number above 1", "b: 2", 3, "Integer out of range (2)"},
      {"unknown enum name", "e: TWO", 6, "Unknown enumeration value of \"TWO\" for field \"e\"."},
      {"unknown enum number", "e: 5", 4, "Unknown enumeration value of \"5\" for field \"e\"."},
      {"scalar without colon", "i 1", 2, "Expected \":\", found \"1\"."},
      {"singular field twice", "i: 1 i: 2", 6,
       "Non-repeated field \"i\" is specified multiple times."},
      {"singular message twice", "n {} n {}", 7,
       "Non-repeated field \"n\" is specified multiple times."},
      {"unknown extension", "[t.nope]: 1", 8,
       "Extension \"t.nope\" is not defined or is not an extension of \"t.Opt\"."},
      {"message closed by the other delimiter", "n { i: 1 > }", 9, "Expected \"}\", found \">\"."},
      {"list without comma", "s: [\"a\" ; \"b\"]", 8, "Expected \",\", found \";\"."},
      {"required field left unset", "q { }", -1, "Message missing required fields: q.need"},
      {"nested too deep", too_deep, 398,
       "Message is too deep, the parser exceeded the configured recursion limit of 99."},
      {"Any of an unknown type", "any { [type.veltra.dev/t.Nope] { } }", 31,
       "Could not find type \"type.veltra.dev/t.Nope\" stored in veltra.tarvex.Any."},
      {"schema comment", "i: 1 /* one */", 5, "Expected identifier, got: /"},
  };
  for (const AggregateCase& c : refused) {
    InlineSchemas schemas;
    // The value is set between "{ " and " }", and the error columns depend on exactly this
    // spacing.
    EXPECT_EQ(schemas.Load({{"opts.tvx", options_schema},
                            {"a.tvx", prefix + "message M { option (o) = { " + c.value + " }; }"}},
                           "a.tvx"),
              nullptr)
        << c.name;
    // "message M { option (o) = " is 25 characters, so the "{" stands in column 26 and the value
    // begins in column 28 after one space. Offset 6 therefore means column 34, and an error
    // without a place falls back to 26. Changing the text built above means changing both
    // constants.
    const int column = c.offset < 0 ? 26 : 28 + c.offset;
    EXPECT_EQ(schemas.diagnostics.ToString(),
              "a.tvx:12:" + std::to_string(column) +
                  ": Error while parsing option value for \"o\": " + c.message + "\n")
        << c.name;
  }

  // The parser counts a tab to the next multiple of 8 and starts each line
  // at 0; the schema counts every byte as one column.
  const std::pair<std::string, std::string> placed[] = {
      {"message M { option (o) = { i:\t1 bogus: 1 }; }", "a.tvx:12:33: "},
      {"message M { option (o) = {\n  i: 1\n\t\tbogus: 1 }; }", "a.tvx:14:3: "},
  };
  // The first text has "bogus" after a tab on the line of the option: "i" is in column 28, the tab
  // in 30, the "1" in 31, so the name is at 33. The second has it two lines further down behind
  // two tabs, at 14:3. Taking over the parser's tab stops would give column 17 there.
  for (const auto& [text, at] : placed) {
    InlineSchemas schemas;
    EXPECT_EQ(schemas.Load({{"opts.tvx", options_schema}, {"a.tvx", prefix + text}}, "a.tvx"),
              nullptr);
    // The same fault in both texts, so just the place differs and a failure here points at the
    // conversion of columns and not at the parser.
    EXPECT_EQ(schemas.diagnostics.ToString(),
              at + "Error while parsing option value for \"o\": Message type \"t.Opt\" has no "
                   "field named \"bogus\".\n");
  }

  // Every form the parser takes, in one value.
  InlineSchemas schemas;
  // The value gathers what the refused cases come close to. Entries are separated by a comma, a
  // semicolon or nothing; -0x80000000 and 4294967295 are the limits of int32 and uint32; the enum
  // is given by number and by name; the list may be empty; and < > closes with its own partner.
  // The name "old" is passed over because Opt reserves it, where "bogus" is refused. Both messages
  // of type Req set "need", which is required.
  EXPECT_NE(
      schemas.Load(
          {{"opts.tvx", options_schema},
           {"a.tvx",
            prefix +
                "message M { option (o) = { i: -0x80000000, u: 4294967295; d: -inf b: t e: 1\n"
                "  s: [\"a\" 'b', \"c\"] s: [] s: \"d\" n < d: 1e5 b: False e: ONE > old: { x: 1 }\n"
                "  q: { need: 0 } [t.ext]: 3 any { [type.veltra.dev/t.Req] { need: 1 } } }; }"}},
          "a.tvx"),
      nullptr)
      << schemas.diagnostics.ToString();
}

// Option values that the runtime's interpreter takes but that could not be
// parsed back with the options (a tvx3 string that is not UTF-8, messages
// nested past the parse's recursion limit below MessageOptions) end the
// generated program; they are refused here in the interpreter's words.
TEST(DiagnosticsTest, OptionValuesThatCannotBeParsedBackAreRefused) {
  // Just the extension range is needed here: the options under test are all extensions of
  // MessageOptions.
  const char* options_schema =
      "syntax = \"tvx2\";\npackage veltra.tarvex;\n"
      "message MessageOptions { extensions 1000 to max; }\n";
  const std::string tvx3 =
      "syntax = \"tvx3\";\npackage t;\nimport \"opts.tvx\";\n"
      "message Label { string text = 1; bytes raw = 2; }\n"
      "extend veltra.tarvex.MessageOptions { Label label = 50002; string s = 50003; }\n";
  const std::string tvx2 =
      "syntax = \"tvx2\";\npackage t;\nimport \"opts.tvx\";\n"
      "message Label { optional string text = 1; }\n"
      "message Node { optional Node n = 1; }\n"
      "extend veltra.tarvex.MessageOptions { optional Label label = 50002;\n"
      "  optional Node node = 50004; }\n";
  // Builds `depth` messages inside each other, four characters for each opening. The expected
  // columns of the depth cases are computed from that width.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "n { ";
    for (int i = 0; i < depth; ++i) text += "} ";
    return text;
  };
  // Holds accepted and refused schemas in one table, so that the two sides of each limit stand
  // next to each other.
  struct Case {
    const char* name;
    std::string file;
    std::string diagnostics;  // empty when accepted
  };
  // The byte \xff is refused in a tvx3 string but accepted in tvx3 bytes and in a tvx2 string. For
  // depth, the values start in column 31, so the hundredth brace is at 31 + 99 * 4 + 2 = 429. With
  // "(node).n" the path uses up one level: the limit drops to 98, and the 99th brace, in a value
  // that starts at column 33, is at 33 + 98 * 4 + 2 = 427.
  const Case cases[] = {
      {"tvx3 string field by name", tvx3 + "message M { option (label).text = \"\\xff\\xfe\"; }",
       "a.tvx:6:35: Value must be valid UTF-8 for string option \"t.Label.text\".\n"},
      {"tvx3 string extension", tvx3 + "message M { option (s) = \"\\xc0\\x80\"; }",
       "a.tvx:6:26: Value must be valid UTF-8 for string option \"t.s\".\n"},
      {"tvx3 string in an aggregate", tvx3 + "message M { option (label) = { text: \"\\xff\" }; }",
       "a.tvx:6:30: Error while parsing option value for \"label\": Value must be valid UTF-8 "
       "for string field \"t.Label.text\".\n"},
      {"tvx3 UTF-8 string", tvx3 + "message M { option (label).text = \"caf\\303\\251\"; }", ""},
      {"tvx3 bytes", tvx3 + "message M { option (label).raw = \"\\xff\"; }", ""},
      {"tvx2 string", tvx2 + "message M { option (label).text = \"\\xff\"; }", ""},
      {"99 levels below the option", tvx2 + "message M { option (node) = { " + nested(99) + "}; }",
       ""},
      {"100 levels below the option", tvx2 + "message M { option (node) = { " + nested(100) +
       "}; }",
       "a.tvx:8:429: Error while parsing option value for \"node\": Message is too deep, the "
       "parser exceeded the configured recursion limit of 99.\n"},
      {"the name's path counts too",
       tvx2 + "message M { option (node).n = { " + nested(99) + "}; }",
       "a.tvx:8:427: Error while parsing option value for \"n\": Message is too deep, the "
       "parser exceeded the configured recursion limit of 98.\n"},
  };
  for (const Case& c : cases) {
    InlineSchemas schemas;
    const bool loaded =
        schemas.Load({{"opts.tvx", options_schema}, {"a.tvx", c.file}}, "a.tvx") != nullptr;
    // An empty expectation means the file has to load, anything else that it must not. The two
    // checks together catch a refusal without a message as well as a message without a refusal.
    EXPECT_EQ(loaded, c.diagnostics.empty()) << c.name;
    EXPECT_EQ(schemas.diagnostics.ToString(), c.diagnostics) << c.name;
  }
}

// Limits are named with the element that passed them; the faults of a map
// field's key or value type and of a method's request or response type are
// reported in the runtime's words, where the element stands.
TEST(DiagnosticsTest, LimitsMapFieldsAndServicesAreExplained) {
  // Here the levels are message types and not option values. They can all be called M, since each
  // one is declared in the scope of the one around it and so has a full name of its own.
  auto nested = [](int depth) {
    std::string text = "syntax = \"tvx2\";\n";
    for (int i = 0; i < depth; ++i) text += "message M { ";
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
  };
  const std::string tvx3 = "syntax = \"tvx3\";\npackage p;\nenum E { Z = 0; }\nmessage M {\n";
  struct Case {
    const char* name;
    std::string text;
    std::string diagnostics;  // empty when accepted
  };
  // Each level of nesting is 12 characters wide, so the 65th "message" is reported at 64 * 12 + 1
  // = 769. For a map field m the entry type is named MEntry. Where another element has that name,
  // the place depends on which one is met as the clash: the map itself when a message before it or
  // a field has the name, and the enum when it is declared after the map. Key type faults point at
  // column 7, value type faults at the value type.
  const Case cases[] = {
      {"64 levels of message types", nested(64), ""},
      {"65 levels of message types", nested(65),
       "a.tvx:2:769: message types nest too deeply (at most 64 levels)\n"},
      {"enum value beyond 32 bits", "syntax = \"tvx2\";\nenum E { A = -2147483649; }",
       "a.tvx:2:14: enum value \"A\": number -2147483649 does not fit in 32 bits (at least "
       "-2147483648)\n"},
      {"reserved number beyond 64 bits",
       "syntax = \"tvx2\";\nmessage M { reserved 1 to 0x1ffffffffffffffff; }",
       "a.tvx:2:27: reserved range of \"M\": number 0x1ffffffffffffffff does not fit in 32 bits "
       "(at most 2147483647)\n"},
      {"float map key", tvx3 + "  map<float, int32> m = 1;\n}",
       "a.tvx:5:7: Key in map fields cannot be float/double, bytes or message types.\n"},
      {"enum map key", tvx3 + "  map<E, int32> m = 1;\n}",
       "a.tvx:5:7: Key in map fields cannot be enum types.\n"},
      {"unknown map value type", tvx3 + "  map<string, Nope> m = 1;\n}",
       "a.tvx:5:15: \"Nope\" is not defined.\n"},
      {"valid map", tvx3 + "  map<string, M> m = 1 [deprecated = true];\n}", ""},
      {"map value enum without 0 first", "syntax = \"tvx2\";\nenum F { ONE = 1; }\n"
       "message M {\n  map<int32, F> m = 1;\n}",
       "a.tvx:4:7: Enum value in map must define 0 as the first value.\n"},
      // The entry type the schema never names is named, with its map, once.
      {"map entry name taken by an earlier message",
       tvx3 + "  message MEntry {}\n  map<int32, int32> m = 1;\n}",
       "a.tvx:6:3: map field \"m\" has the entry type \"MEntry\", but \"MEntry\" is already "
       "defined in \"p.M\".\n"},
      {"map entry name taken by a field",
       tvx3 + "  map<int32, int32> m = 1;\n  repeated int32 MEntry = 2;\n}",
       "a.tvx:5:3: map field \"m\" has the entry type \"MEntry\", but \"MEntry\" is already "
       "defined in \"p.M\".\n"},
      {"map entry name taken by a later enum",
       tvx3 + "  map<int32, int32> m = 1;\n  enum MEntry { A = 0; }\n}",
       "a.tvx:6:3: \"MEntry\" is already defined in \"p.M\": it is the entry type of map field "
       "\"m\".\n"},
      {"map with a default", "syntax = \"tvx2\";\nmessage M {\n  map<int32, int32> m = 1 [default = 3];\n}",
       "a.tvx:3:38: map field \"m\" can't have a default value.\n"},
      {"service method of enum type", tvx3 + "}\nservice S { rpc R (E) returns (M); }",
       "a.tvx:6:20: \".p.E\" is not a message type.\n"},
      {"service method of unknown types", tvx3 + "}\nservice S {\n  rpc R (M) returns (N);\n"
       "  rpc Q (stream Nope) returns (stream M);\n}",
       "a.tvx:7:22: \"N\" is not defined.\na.tvx:8:17: \"Nope\" is not defined.\n"},
  };
  for (const Case& c : cases) {
    InlineSchemas schemas;
    const bool loaded = schemas.Load({{"a.tvx", c.text}}, "a.tvx") != nullptr;
    // The same pairing as in the test above: a case without expected lines has to load, and one
    // with lines has to be refused.
    EXPECT_EQ(loaded, c.diagnostics.empty()) << c.name;
    EXPECT_EQ(schemas.diagnostics.ToString(), c.diagnostics) << c.name;
  }
}

// A package of 32,000 levels costs memory and time linear in its length:
// each level is entered without a copy of its name, and a type inside it
// resolves without a string per enclosing scope.
TEST(DiagnosticsTest, PackageOfManyLevelsResolves) {
  // 32,000 components make a name of 63,999 characters. Keeping the full name of each enclosing
  // level would add up to 32,000 squared, about a thousand million characters, so a quadratic
  // implementation shows itself here in time or memory and not in a wrong result.
  std::string package = "p";
  for (int i = 1; i < 32000; ++i) package += ".p";
  InlineSchemas schemas;
  // Both files use the same package, so M of a.tvx is found from b.tvx by its short name. "p.M" is
  // a relative name whose first part fits many levels; it has to settle on the innermost one that
  // has a "p" in it. "Missing" makes the lookup costly, since no scope ends the search early.
  const File* file = schemas.Load(
      {{"a.tvx", "syntax = \"tvx2\";\npackage " + package +
                     ";\nmessage M { optional M self = 1; optional p.M other = 2; }"},
       {"b.tvx", "syntax = \"tvx2\";\npackage " + package + ";\nimport \"a.tvx\";\n"
                 "message N { optional M m = 1; optional Missing gone = 2; }"}},
      "b.tvx");
  // The refusal is intended and comes from "Missing" alone.
  EXPECT_EQ(file, nullptr);
  // One line of output proves the rest: M, p.M and the import resolved, because any of them
  // failing would add a line.
  EXPECT_EQ(schemas.diagnostics.ToString(),
            "b.tvx:4:40: \"Missing\" is not defined.\n");
}

// Each block has its own InlineSchemas, so that files and diagnostics of one scenario cannot reach
// the next.
TEST(DiagnosticsTest, ImportProblemsAcrossFiles) {
  {
    InlineSchemas schemas;
    // Loading a.tvx leads to b.tvx, whose import leads back to a.tvx while that is still being
    // loaded.
    EXPECT_EQ(schemas.Load({{"a.tvx", "syntax = \"tvx2\";\nimport \"b.tvx\";"},
                            {"b.tvx", "syntax = \"tvx2\";\nimport \"a.tvx\";"}},
                           "a.tvx"),
              nullptr);
    // The cycle is reported once, at the import that closes it. That is the statement in b.tvx,
    // not the one in the target file.
    EXPECT_EQ(schemas.diagnostics.ToString(),
              "b.tvx:2:1: import cycle: \"a.tvx\" imports itself through \"b.tvx\"\n");
  }
  {
    // A type of a file that is only imported indirectly is not visible.
    InlineSchemas schemas;
    // b.tvx imports c.tvx with a plain import, not a public one, so a.tvx does not get to see
    // p.Deep although the file is loaded.
    EXPECT_EQ(schemas.Load({{"c.tvx", "syntax = \"tvx2\"; package p; message Deep { }"},
                            {"b.tvx", "syntax = \"tvx2\"; import \"c.tvx\";"},
                            {"a.tvx", "syntax = \"tvx2\";\nimport \"b.tvx\";\n"
                                      "message M { optional .p.Deep d = 1; }"}},
                           "a.tvx"),
              nullptr);
    // The file that defines the type is named, which is more help than "is not defined". The name
    // appears without the leading dot that the schema wrote.
    EXPECT_EQ(schemas.diagnostics.ToString(),
              "a.tvx:3:22: \"p.Deep\" seems to be defined in \"c.tvx\", which is not imported "
              "by \"a.tvx\".  To use it here, please add the necessary import.\n");
  }
  {
    // A name skips the types of files the file cannot see: "Status" in
    // package t.b32 finds t.Status, which is imported, although a file
    // loaded in the same run (not imported) declares t.b32.Status.
    InlineSchemas schemas;
    // The files are added to the tree by hand because the helper loads one target, and nothing in
    // main.tvx imports other.tvx. It has to be loaded by a call of its own to be in the set.
    schemas.tree.Add("other.tvx", "syntax = \"tvx2\"; package t.b32; message Status { }");
    schemas.tree.Add("status.tvx", "syntax = \"tvx2\"; package t; message Status { }");
    schemas.tree.Add("main.tvx",
                     "syntax = \"tvx2\"; package t.b32; import \"status.tvx\";\n"
                     "message Use { optional Status s = 1; }");
    // The set reads from this tree and reports to these diagnostics, so the scenario uses the same
    // parts that the helper would have used.
    schemas.set = std::make_unique<SchemaSet>(&schemas.tree, &schemas.diagnostics);
    // Loaded before main.tvx so that t.b32.Status is already known when "Status" is looked up.
    // Without this the name would have a single candidate and the block would prove nothing.
    ASSERT_NE(schemas.set->Load("other.tvx"), nullptr);
    const File* main = schemas.set->Load("main.tvx");
    ASSERT_NE(main, nullptr);
    // Type names are resolved in this step, after both loads. The field's type is read below, so
    // the test stops here if resolving fails.
    ASSERT_TRUE(schemas.set->Resolve(&schemas.judge)) << schemas.diagnostics.ToString();
    ASSERT_NE(main->messages[0]->fields[0].message_type, nullptr);
    // The search goes outwards from t.b32: the Status there is passed over because its file is not
    // imported, and the next scope, t, supplies the answer.
    EXPECT_EQ(main->messages[0]->fields[0].message_type->full_name, "t.Status");
  }
  {
    // A syntax error in an imported file is reported once, in that file.
    InlineSchemas schemas;
    // The imported file stops after "message", where a name is needed.
    EXPECT_EQ(schemas.Load({{"b.tvx", "syntax = \"tvx2\";\nmessage {"},
                            {"a.tvx", "syntax = \"tvx2\";\nimport \"b.tvx\";"}},
                           "a.tvx"),
              nullptr);
    // The importing file fails as well, but adds no line of its own about the import: the user
    // sees the cause and nothing else.
    EXPECT_EQ(schemas.diagnostics.ToString(),
              "b.tvx:2:9: expected message name, found \"{\"\n");
  }
}

// Two elements whose generated C++ names collide are refused for C++ output
// only, one located line per pair, at the later element, naming both. The
// names reserved in C++ are mangled instead ("class" becomes class_), and a
// mangled name can collide too.
TEST(DiagnosticsTest, CppNameClashesNameBothElements) {
  // Unlike the broken schemas above, these are valid: they load, and just the check for C++ output
  // refuses them.
  struct ClashCase {
    const char* name;
    // Path and text of each file. The loop passes the path of the last entry as the one to load,
    // so a file that is imported goes before the file that imports it.
    std::vector<std::pair<std::string, std::string>> files;  // the last one is the target
    std::string diagnostics;
  };
  const std::string head = "syntax = \"tvx2\";\npackage p;\n";
  // One diagnostic: `both` names the two elements.
  const auto clash = [](const std::string& at, const std::string& both, const std::string& name,
                        const std::string& scope) {
    // `at` is the place of the element that gets blamed, and `both` begins with that same element.
    // Cases with several clashes join the results without a separator, since each already ends in
    // a newline.
    return at + ": " + both + " would both use the C++ name \"" + name + "\" " + scope +
           ": rename one of them (C++ output only, --cpp_out)\n";
  };
  const std::string in_m = "in class \"p::M\"";
  const std::string in_p = "in namespace \"p\"";
  const std::string generated = "a member every generated class has";
  const ClashCase cases[] = {
      {"repeated field beside its _size",
       {{"a.tvx",
         head + "message M {\n  repeated int32 foo = 1;\n  optional int32 foo_size = 2;\n}"}},
       clash("a.tvx:5:3",
             "field \"foo_size\" of \"p.M\" and repeated field \"foo\" of \"p.M\" (a.tvx:4:3)",
             "foo_size", in_m)},
      {"map field beside its accessors",
       {{"a.tvx", head + "message M {\n  map<int32, string> m = 1;\n  optional int32 find_m = 2;\n"
                  "  optional int32 m_contains = 3;\n  optional bool erase_m = 4;\n}"}},
       clash("a.tvx:5:3", "field \"find_m\" of \"p.M\" and map field \"m\" of \"p.M\" (a.tvx:4:3)",
             "find_m", in_m) +
           clash("a.tvx:6:3",
                 "field \"m_contains\" of \"p.M\" and map field \"m\" of \"p.M\" (a.tvx:4:3)",
                 "m_contains", in_m) +
           clash("a.tvx:7:3",
                 "field \"erase_m\" of \"p.M\" and map field \"m\" of \"p.M\" (a.tvx:4:3)",
                 "erase_m", in_m)},
      {"field beside has_",
       {{"a.tvx",
         head + "message M {\n  optional string has_bar = 1;\n  optional int32 bar = 2;\n}"}},
       clash("a.tvx:5:3", "field \"bar\" of \"p.M\" and field \"has_bar\" of \"p.M\" (a.tvx:4:3)",
             "has_bar", in_m)},
      {"accessor prefixes and data members",
       {{"a.tvx", head + "message M {\n  optional string s = 1;\n  repeated M r = 2;\n"
                  "  optional int32 mutable_s = 3;\n  optional bool add_r = 4;\n"
                  "  optional bool clear_r = 5;\n  optional bool set_s = 6;\n"
                  "  optional bool s_ = 7;\n}"}},
       clash("a.tvx:6:3", "field \"mutable_s\" of \"p.M\" and field \"s\" of \"p.M\" (a.tvx:4:3)",
             "mutable_s", in_m) +
           clash("a.tvx:7:3",
                 "field \"add_r\" of \"p.M\" and repeated field \"r\" of \"p.M\" (a.tvx:5:3)",
                 "add_r", in_m) +
           clash("a.tvx:8:3",
                 "field \"clear_r\" of \"p.M\" and repeated field \"r\" of \"p.M\" (a.tvx:5:3)",
                 "clear_r", in_m) +
           clash("a.tvx:9:3", "field \"set_s\" of \"p.M\" and field \"s\" of \"p.M\" (a.tvx:4:3)",
                 "set_s", in_m) +
           // The data member of s, and the setter of s_ beside the data member of set_s.
           clash("a.tvx:10:3", "field \"s_\" of \"p.M\" and field \"s\" of \"p.M\" (a.tvx:4:3)",
                 "s_", in_m) +
           clash("a.tvx:10:3", "field \"s_\" of \"p.M\" and field \"set_s\" of \"p.M\" (a.tvx:9:3)",
                 "set_s_", in_m)},
      {"field named like its type, a generated or inherited member or a namespace symbol",
       {{"a.tvx", head + "message M {\n  optional int32 M = 1;\n"
                  "  optional int32 default_instance = 2;\n  optional int32 GetArena = 3;\n"
                  "  optional int32 _has_bits = 4;\n  optional int32 _M_default_instance = 5;\n}"}},
       clash("a.tvx:4:3", "field \"M\" of \"p.M\" and message \"p.M\" (a.tvx:3:1)", "M", in_m) +
           clash("a.tvx:5:3", "field \"default_instance\" of \"p.M\" and " + generated,
                 "default_instance", in_m) +
           clash("a.tvx:6:3", "field \"GetArena\" of \"p.M\" and " + generated, "GetArena", in_m) +
           clash("a.tvx:7:3", "field \"_has_bits\" of \"p.M\" and " + generated, "_has_bits_",
                 in_m) +
           // A name of the namespace that the class's members use.
           clash("a.tvx:8:3",
                 "field \"_M_default_instance\" of \"p.M\" and message \"p.M\" (a.tvx:3:1)",
                 "_M_default_instance_", in_m)},
      {"nested type beside a top-level one",
       {{"a.tvx", head + "message Outer {\n  message Inner { }\n}\nmessage Outer_Inner { }\n"}},
       clash("a.tvx:6:1", "message \"p.Outer_Inner\" and message \"p.Outer.Inner\" (a.tvx:4:3)",
             "Outer_Inner", in_p)},
      {"enum values and enum helpers",
       {{"a.tvx", head + "enum E {\n  E_IsKnownValue = 0;\n}\nmessage M {\n"
                  "  enum Kind { K = 0; }\n  optional int32 Kind_IsKnownValue = 1;\n}\n"
                  "message E_Descriptor { }\n"}},
       clash("a.tvx:8:3",
             "field \"Kind_IsKnownValue\" of \"p.M\" and enum \"p.M.Kind\" (a.tvx:7:3)",
             "Kind_IsKnownValue", in_m) +
           clash("a.tvx:10:1", "message \"p.E_Descriptor\" and enum \"p.E\" (a.tvx:3:1)",
                 "E_Descriptor", in_p) +
           clash("a.tvx:4:3",
                 "enum value \"E_IsKnownValue\" of \"p.E\" and enum \"p.E\" (a.tvx:3:1)",
                 "E_IsKnownValue", in_p)},
      {"mangled names",
       {{"a.tvx", head + "message M {\n  optional int32 class = 1;\n"
                  "  optional int32 class_ = 2;\n}\nenum F {\n  NULL = 0;\n  NULL_ = 1;\n}\n"}},
       clash("a.tvx:5:3", "field \"class_\" of \"p.M\" and field \"class\" of \"p.M\" (a.tvx:4:3)",
             "class_", in_m) +
           clash("a.tvx:9:3",
                 "enum value \"NULL_\" of \"p.F\" and enum value \"NULL\" of \"p.F\" (a.tvx:8:3)",
                 "NULL_", in_p)},
      // A oneof's accessors and its members' case constants are class
      // members too.
      {"oneof names",
       {{"a.tvx", head + "message M {\n  oneof value { int32 a = 1; string b = 2; }\n"
                  "  optional int32 value_case = 3;\n  enum E { kA = 0; }\n"
                  "  optional bool clear_value = 4;\n}\n"}},
       clash("a.tvx:5:3",
             "field \"value_case\" of \"p.M\" and oneof \"value\" of \"p.M\" (a.tvx:4:9)",
             "value_case", in_m) +
           clash("a.tvx:7:3",
                 "field \"clear_value\" of \"p.M\" and oneof \"value\" of \"p.M\" (a.tvx:4:9)",
                 "clear_value", in_m) +
           clash("a.tvx:6:12",
                 "enum value \"kA\" of \"p.M.E\" and field \"a\" of \"p.M\" (a.tvx:4:17)",
                 "kA", in_m)},
      // Both are macros on Linux: `__unix` takes `__unix_` and, its member
      // `__unix__` being a macro too, the member `__unix___`.
      {"names of one macro family",
       {{"a.tvx", head + "message M {\n  optional int32 __unix = 1;\n"
                  "  optional int32 __unix__ = 2;\n}\n"}},
       clash("a.tvx:5:3",
             "field \"__unix__\" of \"p.M\" and field \"__unix\" of \"p.M\" (a.tvx:4:3)",
             "__unix___", in_m)},
      {"string defaults",
       {{"a.tvx", head + "message a {\n  optional string b_c = 1 [default = \"x\"];\n}\n"
                  "message a_b {\n  optional string c = 1 [default = \"y\"];\n}\n"}},
       clash("a.tvx:7:3", "field \"c\" of \"p.a_b\" and field \"b_c\" of \"p.a\" (a.tvx:4:3)",
             "kp_a_b_c_default", in_p)},
      {"a type named like a per-file symbol", {{"a.tvx", head + "message ALayoutWords { }\n"}},
       clash("a.tvx:3:1",
             "message \"p.ALayoutWords\" and the symbols of file \"a.tvx\" (stem \"A\")",
             "ALayoutWords", "in class \"p::ALayoutWords\"")},
      {"a namespace beside a class, across files",
       {{"b.tvx", head + "message class_ { }\n"},
        {"a.tvx", "syntax = \"tvx2\";\npackage p.class;\nimport \"b.tvx\";\nmessage M { }\n"}},
       clash("b.tvx:3:1", "message \"p.class_\" and package \"p.class\" (a.tvx:2:1)", "class_", in_p)},
      {"two packages that take one namespace, in a nested namespace",
       {{"b.tvx", "syntax = \"tvx2\";\npackage p.q.int_;\nmessage X { }\n"},
        {"a.tvx", "syntax = \"tvx2\";\npackage p.q.int;\nimport \"b.tvx\";\nmessage Y { }\n"}},
       clash("b.tvx:2:1", "package \"p.q.int_\" and package \"p.q.int\" (a.tvx:2:1)", "int_",
             "in namespace \"p::q\"")},
  };
  for (const ClashCase& c : cases) {
    InlineSchemas schemas;
    const File* file = schemas.Load(c.files, c.files.back().first);
    // The schema itself has to be accepted, or the check below would have no file to look at. It
    // also means that the diagnostics compared at the end come from the C++ check.
    ASSERT_NE(file, nullptr) << c.name << "\n" << schemas.diagnostics.ToString();
    // Just the loaded file is passed, yet names of the files it imports take part too: two cases
    // expect their line in b.tvx, which a.tvx imports.
    EXPECT_FALSE(CheckCppSupport({file}, &schemas.diagnostics)) << c.name;
    EXPECT_EQ(schemas.diagnostics.ToString(), c.diagnostics) << c.name;
  }
}

// A file without a package puts its names in the global namespace, beside
// what the C library declares there (the struct and the function `stat`,
// the function `time`, the struct `tm`): each is refused at its name. In a
// package, or inside a class, the same names are free.
TEST(DiagnosticsTest, CppNamesBesideTheCLibrarysGlobalNames) {
  // The other side of the clash is a C library name without a place in any schema, so the message
  // describes it in words and offers a second way out, giving the file a package.
  const auto clash = [](const std::string& at, const std::string& what, const std::string& name) {
    return at + ": " + what + " and a name the C library's headers declare would both use the C++ " +
           "name \"" + name + "\" in the global namespace: rename it, or give its file a " +
           "package (C++ output only, --cpp_out)\n";
  };
  InlineSchemas schemas;
  const File* file = schemas.Load(
      {{"a.tvx", "syntax = \"tvx2\";\nmessage stat {\n  optional int32 time = 1;\n}\n"
                 "enum Kind {\n  time = 0;\n}\nmessage M {\n  extensions 100 to 199;\n}\n"
                 "extend M {\n  optional int32 tm = 100;\n}\n"}},
      "a.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  EXPECT_FALSE(CheckCppSupport({file}, &schemas.diagnostics));
  EXPECT_EQ(schemas.diagnostics.ToString(),
            clash("a.tvx:2:1", "message \"stat\"", "stat") +
                clash("a.tvx:6:3", "enum value \"time\" of \"Kind\"", "time") +
                clash("a.tvx:12:3", "extension \"tm\"", "tm"));

  // A package meets those names with its first component, which is told to
  // change, at the package statement.
  for (const auto& [package, first] : std::vector<std::pair<std::string, std::string>>{
           {"time", "time"}, {"clock.x", "clock"}}) {
    // Declared inside the loop, so the second package starts without the diagnostics of the first.
    InlineSchemas packaged;
    const File* packaged_file =
        packaged.Load({{"p.tvx", "syntax = \"tvx2\";\n\npackage " + package + ";\n"}}, "p.tvx");
    ASSERT_NE(packaged_file, nullptr) << packaged.diagnostics.ToString();
    EXPECT_FALSE(CheckCppSupport({packaged_file}, &packaged.diagnostics));
    // For "clock.x" the message names "clock" alone, because x lies within that namespace and
    // meets nothing. The place is 3:1, as the schema leaves its second line empty.
    EXPECT_EQ(packaged.diagnostics.ToString(),
              "p.tvx:3:1: package \"" + first + "\" and a name the C library's headers declare "
              "would both use the C++ name \"" + first + "\" in the global namespace: rename the "
              "first component of the package (C++ output only, --cpp_out)\n");
  }

  // The first text has "stat" as the second component of its package, and "time" and "tm" as types
  // inside it. The second has no package, but wraps both names in a message. Neither puts one of
  // these names into the global namespace.
  const std::vector<std::pair<std::string, std::string>> free_cases = {
      {"in a package", "syntax = \"tvx2\";\npackage p.stat;\nmessage time { }\nmessage tm { }\n"},
      {"nested", "syntax = \"tvx2\";\nmessage M {\n  message stat { }\n  enum E { time = 0; }\n}\n"},
  };
  for (const auto& [name, text] : free_cases) {
    InlineSchemas free_schemas;
    const File* free_file = free_schemas.Load({{"b.tvx", text}}, "b.tvx");
    ASSERT_NE(free_file, nullptr) << name << "\n" << free_schemas.diagnostics.ToString();
    // The check has to return true here. The diagnostics are printed on failure because they name
    // the element that was refused by mistake.
    EXPECT_TRUE(CheckCppSupport({free_file}, &free_schemas.diagnostics))
        << name << "\n" << free_schemas.diagnostics.ToString();
  }
}

// Files that share a package of 32,000 levels share its namespaces: the
// check keeps each level once, not a name per level, and finds no clash.
TEST(DiagnosticsTest, CppNamesOfPackageOfManyLevels) {
  // The same long name as in the test of type lookup, 63,999 characters. Here it is the C++ check
  // that must not build the full name of each level.
  std::string package = "p";
  for (int i = 1; i < 32000; ++i) package += ".p";
  InlineSchemas schemas;
  const File* file = schemas.Load(
      {{"a.tvx", "syntax = \"tvx2\";\npackage " + package + ";\nmessage M { }"},
       {"b.tvx", "syntax = \"tvx2\";\npackage " + package + ";\nimport \"a.tvx\";\n"
                 "message N { optional M m = 1; }"}},
      "b.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  // The same package in two files is one namespace opened twice. Treating it as two elements of
  // one name would report a clash on each of the 32,000 levels.
  EXPECT_TRUE(CheckCppSupport({file}, &schemas.diagnostics)) << schemas.diagnostics.ToString();
}

// A parser that calls itself for each nested message would use up the stack on deep input, so the
// limit on levels has to take effect while parsing and not in a later check.
TEST(DiagnosticsTest, DeepNestingIsRefusedNotOverflowed) {
  std::string text = "syntax = \"tvx2\";\n";
  // Ten thousand messages are opened and none is closed. The numbers give each its own name, which
  // keeps name clashes out of the result.
  for (int i = 0; i < 10000; ++i) text += "message M" + std::to_string(i) + " {";
  InlineSchemas schemas;
  EXPECT_EQ(schemas.Load({{"a.tvx", text}}, "a.tvx"), nullptr);
  // Exactly one problem: parsing stops at the limit, without adding an error for each brace that
  // is still open. ASSERT, because the next line reads the first entry of the list.
  ASSERT_EQ(schemas.diagnostics.size(), 1u);
  EXPECT_NE(schemas.diagnostics.list()[0].message.find("nest too deeply"), std::string::npos);
}

// The schema packs in a group, a default, an extension range, reservations, a nested enum, a oneof
// and an extension, so that cutting it at each byte ends the text inside many different
// constructs.
TEST(DiagnosticsTest, ArbitraryBytesNeverCrash) {
  // Every prefix of a valid schema, and a few byte flips, must give a clean
  // result: either a file or diagnostics.
  const std::string valid = R"(syntax = "tvx2"; package p; import "b.tvx";
message M { optional group G = 1 { optional int32 x = 1 [default = -5]; }
  extensions 10 to max; reserved 3, 4 to 5; enum E { A = 0; }
  oneof o { string s = 7; } }
extend .p.M { optional bytes b = 10 [default = "\001"]; })";
  // Runs up to and including the full size: cut 0 is the empty text, and the last round is the
  // whole schema.
  for (size_t cut = 0; cut <= valid.size(); ++cut) {
    // '\0' stands for "add nothing" and gives the plain prefix. The other three open a block, open
    // a string or start a number at the cut.
    for (char flip : {'\0', '{', '"', '9'}) {
      std::string text = valid.substr(0, cut);
      // The character is put after the prefix and the rest of the schema is dropped. At full
      // length nothing is added, so the whole schema is loaded unchanged in each of the four
      // rounds.
      if (flip != '\0' && cut < valid.size()) text += flip;
      InlineSchemas schemas;
      // b.tvx is there in each round, so an error comes from the damaged text and not from an
      // import that cannot be found.
      const File* file =
          schemas.Load({{"a.tvx", text}, {"b.tvx", "syntax = \"tvx2\";"}}, "a.tvx");
      // Either outcome is fine, as some prefixes are complete schemas. What must not happen is a
      // refusal that gives the user no reason.
      EXPECT_TRUE(file != nullptr || !schemas.diagnostics.empty()) << text;
    }
  }
}

// Schemas on which an earlier, hand-kept copy of the runtime's rules in
// tvxgen gave another verdict than the runtime's pool. The pool judges them
// now, so tvxgen accepts exactly what a program can load.
TEST(DiagnosticsTest, TheRuntimesPoolGivesTheVerdict) {
  // "deprecated" is included because one case sets it through its full name in parentheses, as if
  // it were an extension.
  const char* options_schema =
      "syntax = \"tvx2\";\npackage veltra.tarvex;\n"
      "message MessageOptions { optional bool message_set_wire_format = 1;\n"
      "  optional bool deprecated = 3; extensions 1000 to max; }\n"
      "message FieldOptions { extensions 1000 to max; }\n";
  // A and R serve opposite purposes: A has optional fields, an extension range and extensions
  // declared in two different scopes, while R has a required field that a case can fill in a first
  // step before setting another field in a second.
  const std::string tvx2 =
      "syntax = \"tvx2\";\npackage t;\nimport \"opts.tvx\";\n"
      "message A { optional int32 a = 1; optional string s = 2; optional A n = 3;\n"
      "  extensions 100 to 200;\n"
      "  extend A { optional int32 inner = 101; } }\n"
      "message Ext { extend A { optional int32 val = 100; } }\n"
      "message R { required int32 r = 1; optional int32 a = 2; }\n"
      "extend veltra.tarvex.MessageOptions { optional A o = 50000; optional R req = 50001; }\n";
  // The field d has no label, unlike the singular fields of the tvx2 schema, and that difference
  // decides the case that gives it two values.
  const std::string tvx3 =
      "syntax = \"tvx3\";\npackage t;\nimport \"opts.tvx\";\n"
      "message D { double d = 1; }\n"
      "extend veltra.tarvex.MessageOptions { D dopt = 50002; }\n";
  struct Case {
    const char* name;
    std::string file;
    // Just the verdict is recorded, not the words, since these cases are about agreeing with the
    // pool on what loads.
    bool accepted;
  };
  const Case cases[] = {
      {"# comments in an aggregate, with an apostrophe and /*",
       tvx2 + "message M { option (o) = { a: 1 # it's /* not closed\n s: \"x\" }; }", true},
      {"\\u, \\U and \\400 escapes in an aggregate",
       tvx2 + "message M { option (o) = { s: \"\\u00e9 \\U0001F600 \\400\" }; }", true},
      {"extension named relative to the option type",
       tvx2 + "message M { option (o) = { [Ext.val]: 1 }; }", true},
      {"tvx3 zero, then a second value", tvx3 + "message M { option (dopt) = { d: -0.0 d: 1.0 }; }",
       true},
      {"whole value, then a path completing a required field",
       tvx2 + "message M { option (req) = { r: 1 }; option (req).a = 2; }", true},
      {"parenthesised part naming an ordinary field",
       tvx2 + "message M { option (o).(t.A.a) = 7; }", true},
      {"parenthesised plain option", tvx2 + "message M { option (veltra.tarvex.MessageOptions.deprecated) = true; }",
       true},
      {"extension json_name equal to its default",
       tvx2 + "extend A { optional int32 foo_bar = 102 [json_name = \"fooBar\"]; }", true},
      {"message-set reserved range above field numbers",
       tvx2 + "message S { option message_set_wire_format = true; extensions 4 to 100;\n"
              "  reserved 600000000 to 700000000; }",
       true},
      {"field set by a whole value, then by a path",
       tvx2 + "message M { option (o) = { a: 1 }; option (o).a = 2; }", false},
      {"[e] naming an extension by its short name",
       tvx2 + "message M { option (o) = { [inner]: 1 }; }", false},
  };
  for (const Case& c : cases) {
    InlineSchemas schemas;
    const bool loaded =
        schemas.Load({{"opts.tvx", options_schema}, {"a.tvx", c.file}}, "a.tvx") != nullptr;
    // The diagnostics are printed on a mismatch, because for a schema refused by mistake they give
    // the pool's reason.
    EXPECT_EQ(loaded, c.accepted) << c.name << "\n" << schemas.diagnostics.ToString();
    // Ties the two results together: an accepted schema leaves no errors behind, and a refused one
    // has to report at least one.
    EXPECT_EQ(schemas.diagnostics.empty(), c.accepted) << c.name;
  }
}

}  // namespace
}  // namespace tvxgen
