// Tokenizer: token kinds, texts and positions, the lexical error reports,
// chunk-boundary independence, comments, and the token-text helpers.
#include "veltra/tarvex/io/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "veltra/tarvex/io/tokenizer_faults.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::io {
namespace {

using Kind = Tokenizer::TokenKind;

// Feeds short in-memory inputs to Tokenizer and compares what comes out as plain strings, so a
// mismatch prints readably. Tokenize() joins an ArrayInputStream, a RecordingCollector and a
// Tokenizer, and returns a Scan holding the rendered tokens and the collected reports. Tok()
// renders the expected tokens through the same Describe(), so both sides share one format. Tests
// of previous(), the destructor's BackUp() or the comment outputs drive a Tokenizer directly,
// since Tokenize() hides these. The static text helpers are called without a stream, and what they
// log is caught through a global pointer that a fixture sets and clears.
class RecordingCollector : public ErrorCollector {
 public:
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    // Reports are appended in call order, so an expected string fixes their order as well as their
    // wording and position. Line and column go in as received, counted from 0: a string broken off
    // after four bytes gives "0:4: Unexpected end of string.".
    text += std::to_string(line) + ":" + std::to_string(column) + ": " + message + "\n";
  }
  std::string text;
};

// Tokenize() applies all four values to the tokenizer, so its results follow the defaults here and
// not the tokenizer's own. Tests that build a Tokenizer themselves do not go through these.
struct Options {
  bool allow_f_suffix = false;
  Tokenizer::CommentMode comment_mode = Tokenizer::COMMENTS_SLASH;
  bool space_after_number = true;
  bool multiline_strings = false;
};

// Every token as "kind:text@line:column-column_end", the final END included.
struct Scan {
  std::vector<std::string> tokens;
  std::string errors;
};

// The kind is printed as its enum number, so END with its empty text starts with "1:@", a prefix
// the error test relies on. Only one line number is printed: for a string that spans lines it is
// the starting line, while column_end counts on the last line.
std::string Describe(const Tokenizer::Lexeme& token) {
  return std::to_string(token.kind) + ":" + token.text + "@" + std::to_string(token.line) + ":" +
         std::to_string(token.column) + "-" + std::to_string(token.column_end);
}

// block_size -1 lends the whole input as one chunk.
Scan Tokenize(const std::string& input, int block_size = -1, const Options& options = {}) {
  ArrayInputStream stream(input.data(), static_cast<int>(input.size()), block_size);
  RecordingCollector errors;
  Scan scan;
  {
    // The inner scope destroys the tokenizer before the reports are copied out, and while the
    // stream and the collector it points to still exist. The setters run before the first
    // NextToken(), so one set of options holds for the whole input.
    Tokenizer tokenizer(&stream, &errors);
    tokenizer.set_allow_f_suffix(options.allow_f_suffix);
    tokenizer.set_comment_mode(options.comment_mode);
    tokenizer.set_space_after_number(options.space_after_number);
    tokenizer.set_multiline_strings(options.multiline_strings);
    bool more = true;
    while (more) {
      more = tokenizer.NextToken();
      // Recorded even when NextToken() has just returned false, which is how the final END gets
      // into the list.
      scan.tokens.push_back(Describe(tokenizer.current()));
      // A token other than END takes at least one byte, so n bytes give at most n tokens plus END.
      // Going beyond n + 2 means the tokenizer no longer advances; the test then fails here
      // instead of looping until memory runs out.
      if (scan.tokens.size() > input.size() + 2) {
        ADD_FAILURE() << "no end reached";
        break;
      }
    }
  }
  scan.errors = errors.text;
  return scan;
}

// Fills a real Lexeme and hands it to Describe() instead of formatting the text itself, so a
// change of the format cannot make expected and actual tokens differ.
std::string Tok(Kind kind, const std::string& text, int line, int column, int column_end) {
  Tokenizer::Lexeme token;
  token.kind = kind;
  token.text = text;
  token.line = line;
  token.column = column;
  token.column_end = column_end;
  return Describe(token);
}

constexpr Kind kId = Tokenizer::TOKEN_IDENTIFIER;
constexpr Kind kInt = Tokenizer::TOKEN_INTEGER;
constexpr Kind kFloat = Tokenizer::TOKEN_FLOAT;
constexpr Kind kStr = Tokenizer::TOKEN_STRING;
constexpr Kind kSym = Tokenizer::TOKEN_SYMBOL;
constexpr Kind kEnd = Tokenizer::TOKEN_END;

// The options come last and have a default, so a case that needs no special setting simply leaves
// them out.
struct TokenCase {
  const char* what;
  std::string input;
  std::vector<std::string> tokens;  // END included
  Options options = {};
};

TEST(TokenizerTest, KindsTextsAndPositions) {
  Options f_suffix;
  f_suffix.allow_f_suffix = true;
  Options hash;
  hash.comment_mode = Tokenizer::COMMENTS_HASH;
  Options no_comments;
  // The value 2 selects neither comment style: the "#/" case below expects both characters back as
  // symbols. The random test reaches the same mode through round % 3.
  no_comments.comment_mode = static_cast<Tokenizer::CommentMode>(2);
  const TokenCase cases[] = {
      {"empty input", "", {Tok(kEnd, "", 0, 0, 0)}},
      {"blanks only", " \t\n\r\v\f", {Tok(kEnd, "", 1, 3, 3)}},
      {"identifiers and symbols",
       "foo_1 {_x: 7}",
       {Tok(kId, "foo_1", 0, 0, 5), Tok(kSym, "{", 0, 6, 7), Tok(kId, "_x", 0, 7, 9),
        Tok(kSym, ":", 0, 9, 10), Tok(kInt, "7", 0, 11, 12), Tok(kSym, "}", 0, 12, 13),
        Tok(kEnd, "", 0, 13, 13)}},
      {"tab stops of 8",
       "a\tb\nabcdefgh\tx",
       {Tok(kId, "a", 0, 0, 1), Tok(kId, "b", 0, 8, 9), Tok(kId, "abcdefgh", 1, 0, 8),
        Tok(kId, "x", 1, 16, 17), Tok(kEnd, "", 1, 17, 17)}},
      {"integers",
       "0 017 0x1F 0XaB 123",
       {Tok(kInt, "0", 0, 0, 1), Tok(kInt, "017", 0, 2, 5), Tok(kInt, "0x1F", 0, 6, 10),
        Tok(kInt, "0XaB", 0, 11, 15), Tok(kInt, "123", 0, 16, 19), Tok(kEnd, "", 0, 19, 19)}},
      {"floats",
       "1e5 .5 1. 0.25 2E-3 7e+1",
       {Tok(kFloat, "1e5", 0, 0, 3), Tok(kFloat, ".5", 0, 4, 6), Tok(kFloat, "1.", 0, 7, 9),
        Tok(kFloat, "0.25", 0, 10, 14), Tok(kFloat, "2E-3", 0, 15, 19),
        Tok(kFloat, "7e+1", 0, 20, 24), Tok(kEnd, "", 0, 24, 24)}},
      {"f suffix when allowed",
       "1.5f 1f 0F",
       {Tok(kFloat, "1.5f", 0, 0, 4), Tok(kFloat, "1f", 0, 5, 7), Tok(kFloat, "0F", 0, 8, 10),
        Tok(kEnd, "", 0, 10, 10)},
       f_suffix},
      {"a sign is never part of a number",
       "-inf -1",
       {Tok(kSym, "-", 0, 0, 1), Tok(kId, "inf", 0, 1, 4), Tok(kSym, "-", 0, 5, 6),
        Tok(kInt, "1", 0, 6, 7), Tok(kEnd, "", 0, 7, 7)}},
      {"a dot without digit is a symbol",
       "a.b",
       {Tok(kId, "a", 0, 0, 1), Tok(kSym, ".", 0, 1, 2), Tok(kId, "b", 0, 2, 3),
        Tok(kEnd, "", 0, 3, 3)}},
      {"strings keep quotes and escapes",
       R"("a\"b" 'c\'d' "it's" '\x41\101\u00e9\U0010ffff')",
       {Tok(kStr, R"("a\"b")", 0, 0, 6), Tok(kStr, R"('c\'d')", 0, 7, 13),
        Tok(kStr, R"("it's")", 0, 14, 20), Tok(kStr, R"('\x41\101\u00e9\U0010ffff')", 0, 21, 47),
        Tok(kEnd, "", 0, 47, 47)}},
      {"multi-line string when allowed",
       "\"a\nb\" c",
       {Tok(kStr, "\"a\nb\"", 0, 0, 2), Tok(kId, "c", 1, 3, 4), Tok(kEnd, "", 1, 4, 4)},
       [] {
         // The lambda is called on the spot, so a single changed option can be set inside the
         // initializer while the others keep their defaults.
         Options o;
         o.multiline_strings = true;
         return o;
       }()},
      {"slash comments",
       "a // x\nb /* y\n * z */ c / d",
       {Tok(kId, "a", 0, 0, 1), Tok(kId, "b", 1, 0, 1), Tok(kId, "c", 2, 8, 9),
        Tok(kSym, "/", 2, 10, 11), Tok(kId, "d", 2, 12, 13), Tok(kEnd, "", 2, 13, 13)}},
      {"star line ends a block comment", "/* a\n */b",
       {Tok(kId, "b", 1, 3, 4), Tok(kEnd, "", 1, 4, 4)}},
      {"slash at the very end", "a/", {Tok(kId, "a", 0, 0, 1), Tok(kSym, "/", 0, 1, 2),
                                       Tok(kEnd, "", 0, 2, 2)}},
      {"hash comments",
       "a # x / y\nb #",
       {Tok(kId, "a", 0, 0, 1), Tok(kId, "b", 1, 0, 1), Tok(kEnd, "", 1, 3, 3)},
       hash},
      {"slash is a symbol in hash mode",
       "a//b",
       {Tok(kId, "a", 0, 0, 1), Tok(kSym, "/", 0, 1, 2), Tok(kSym, "/", 0, 2, 3),
        Tok(kId, "b", 0, 3, 4), Tok(kEnd, "", 0, 4, 4)},
       hash},
      {"no comments at all",
       "#/",
       {Tok(kSym, "#", 0, 0, 1), Tok(kSym, "/", 0, 1, 2), Tok(kEnd, "", 0, 2, 2)},
       no_comments},
      {"number then letters without the space rule",
       "12abc",
       {Tok(kInt, "12", 0, 0, 2), Tok(kId, "abc", 0, 2, 5), Tok(kEnd, "", 0, 5, 5)},
       [] {
         Options o;
         // With the rule off, 12abc splits into the same two tokens as in the error table, but
         // without the report about the needed space.
         o.space_after_number = false;
         return o;
       }()},
  };
  for (const TokenCase& c : cases) {
    const Scan scan = Tokenize(c.input, -1, c.options);
    EXPECT_EQ(scan.tokens, c.tokens) << c.what;
    // These inputs must also be free of reports; one that should give a report belongs in the
    // table of the next test.
    EXPECT_EQ(scan.errors, "") << c.what;
  }
}

// The errors field holds all reports of one scan joined together, each closed by a newline, so an
// extra report fails a case just as a lost one does.
struct ErrorCase {
  const char* what;
  std::string input;
  std::vector<std::string> tokens;  // END left out
  std::string errors;
  Options options = {};
};

TEST(TokenizerTest, ErrorsAndTheirPositions) {
  const ErrorCase cases[] = {
      {"identifier glued to a decimal point",
       "foo.5",
       {Tok(kId, "foo", 0, 0, 3), Tok(kFloat, ".5", 0, 3, 5)},
       "0:3: Need space between identifier and decimal point.\n"},
      {"a blank before the decimal point is fine",
       "foo .5",
       {Tok(kId, "foo", 0, 0, 3), Tok(kFloat, ".5", 0, 4, 6)},
       ""},
      {"second decimal point",
       "1.2.3",
       {Tok(kFloat, "1.2", 0, 0, 3), Tok(kFloat, ".3", 0, 3, 5)},
       "0:3: Already saw decimal point or exponent; can't have another one.\n"},
      {"hex without digits", "0x", {Tok(kInt, "0x", 0, 0, 2)},
       "0:2: \"0x\" must be followed by hex digits.\n"},
      {"hex then a dot", "0x1.", {Tok(kInt, "0x1", 0, 0, 3), Tok(kSym, ".", 0, 3, 4)},
       "0:3: Hex and octal numbers must be integers.\n"},
      {"leading zero then 8", "08 0178", {Tok(kInt, "08", 0, 0, 2), Tok(kInt, "0178", 0, 3, 7)},
       "0:1: Numbers starting with leading zero must be in octal.\n"
       "0:6: Numbers starting with leading zero must be in octal.\n"},
      {"letters after a number", "12abc", {Tok(kInt, "12", 0, 0, 2), Tok(kId, "abc", 0, 2, 5)},
       "0:2: Need space between number and identifier.\n"},
      {"f suffix not allowed", "1f", {Tok(kInt, "1", 0, 0, 1), Tok(kId, "f", 0, 1, 2)},
       "0:1: Need space between number and identifier.\n"},
      {"bare exponent", "1e x", {Tok(kFloat, "1e", 0, 0, 2), Tok(kId, "x", 0, 3, 4)},
       "0:2: \"e\" must be followed by exponent.\n"},
      {"exponent sign without digits", "1e-", {Tok(kFloat, "1e-", 0, 0, 3)},
       "0:3: \"e\" must be followed by exponent.\n"},
      {"unterminated string", "'abc", {Tok(kStr, "'abc", 0, 0, 4)},
       "0:4: Unexpected end of string.\n"},
      {"string crossing a line",
       "\"ab\ncd\"",
       {Tok(kStr, "\"ab", 0, 0, 3), Tok(kId, "cd", 1, 0, 2), Tok(kStr, "\"", 1, 2, 3)},
       "0:3: String literals cannot cross line boundaries.\n"
       "1:3: Unexpected end of string.\n"},
      {"bad escapes",
       R"("\q\x\u12g\U00200000\8")",
       {Tok(kStr, R"("\q\x\u12g\U00200000\8")", 0, 0, 23)},
       "0:2: Invalid escape sequence in string literal.\n"
       "0:5: Expected hex digits for escape sequence.\n"
       "0:9: Expected four hex digits for \\u escape sequence.\n"
       "0:14: Expected eight hex digits up to 10ffff for \\U escape sequence\n"
       "0:21: Invalid escape sequence in string literal.\n"},
      {"escape at the end of input", "'\\", {Tok(kStr, "'\\", 0, 0, 2)},
       "0:2: Invalid escape sequence in string literal.\n0:2: Unexpected end of string.\n"},
      {"control characters are one report per run",
       "a\x01\x02\t\x1f b\x03 \x04",
       {Tok(kId, "a", 0, 0, 1), Tok(kId, "b", 0, 10, 11)},
       "0:1: Invalid control characters encountered in text.\n"
       "0:11: Invalid control characters encountered in text.\n"
       "0:13: Invalid control characters encountered in text.\n"},
      {"NUL bytes inside the input",
       std::string("a\0\0b\0", 5),
       {Tok(kId, "a", 0, 0, 1), Tok(kId, "b", 0, 3, 4)},
       "0:1: Invalid control characters encountered in text.\n"
       "0:4: Invalid control characters encountered in text.\n"},
      {"NUL byte ends a string with an error",
       std::string("'a\0b'", 5),
       {Tok(kStr, "'a", 0, 0, 2), Tok(kId, "b", 0, 3, 4), Tok(kStr, "'", 0, 4, 5)},
       "0:2: Unexpected end of string.\n"
       "0:2: Invalid control characters encountered in text.\n"
       "0:5: Unexpected end of string.\n"},
      {"non-ASCII byte",
       "a\xc3\xa9",
       {Tok(kId, "a", 0, 0, 1), Tok(kSym, "\xc3", 0, 1, 2), Tok(kSym, "\xa9", 0, 2, 3)},
       "0:1: Interpreting non ascii codepoint 195.\n"
       "0:2: Interpreting non ascii codepoint 169.\n"},
      {"unclosed block comment",
       "x\n  /* abc",
       {Tok(kId, "x", 0, 0, 1)},
       "1:8: End-of-file inside block comment.\n1:2:   Comment started here.\n"},
      {"nested block comment start",
       "/* a /* b */ c",
       {Tok(kId, "c", 0, 13, 14)},
       "0:6: \"/*\" inside block comment.  Block comments cannot be nested.\n"},
      {"slash star slash inside a comment still ends it",
       "/* a /*/ c",
       {Tok(kId, "c", 0, 9, 10)},
       "0:6: \"/*\" inside block comment.  Block comments cannot be nested.\n"},
  };
  for (const ErrorCase& c : cases) {
    Scan scan = Tokenize(c.input, -1, c.options);
    // An ASSERT and not an EXPECT, because back() and pop_back() on an empty vector are undefined.
    ASSERT_FALSE(scan.tokens.empty());
    // Calling rfind() with position 0 looks at the start of the text alone, so this is a prefix
    // test. Kind 1 followed at once by "@" is END with empty text; its position is left unchecked.
    EXPECT_EQ(scan.tokens.back().rfind("1:@", 0), 0u) << c.what;  // ends with END
    scan.tokens.pop_back();
    EXPECT_EQ(scan.tokens, c.tokens) << c.what;
    EXPECT_EQ(scan.errors, c.errors) << c.what;
  }
}

// Every report is one fault's message, which tells its fault back: a caller
// that words the faults its own way needs no copy of the texts.
TEST(TokenizerTest, EveryMessageTellsItsFault) {
  // The loop casts 0 up to the count, so the fault values have to be contiguous from 0. Two faults
  // sharing one message would fail here, since a lookup can give back just one of them.
  for (int i = 0; i < kTokenizerFaultCount; ++i) {
    const auto fault = static_cast<TokenizerFault>(i);
    // The lowest and the highest non-ASCII byte, 128 and 255, so the lookup has to accept the
    // number in the message and not one fixed text.
    for (const unsigned char byte : {0x80, 0xff}) {
      const std::string message = TokenizerFaultMessage(fault, byte);
      TokenizerFault found{};
      ASSERT_TRUE(FindTokenizerFault(message, &found)) << message;
      EXPECT_EQ(found, fault) << message;
    }
  }
  EXPECT_EQ(TokenizerFaultMessage(TokenizerFault::kNonAsciiByte, 0xc3),
            "Interpreting non ascii codepoint 195.");
  // Near misses that must not match: a message without its full stop, a codepoint message without
  // a number, with a stray x or without its end, and the comment note without the two blanks it
  // starts with in the reports.
  for (const char* other : {"", "Unexpected end of string", "Interpreting non ascii codepoint .",
                            "Interpreting non ascii codepoint 12x.",
                            "Interpreting non ascii codepoint 12", "Comment started here."}) {
    TokenizerFault found{};
    EXPECT_FALSE(FindTokenizerFault(other, &found)) << other;
  }
}

// Inputs that cross every construct, errors included; each must come out
// the same whatever the chunk size.
const char* const kChunkCorpus[] = {
    "foo_bar { x: 12 y: -3.5e+7 z: 'it\\'s \\x41\\u00e9' }\n",
    "a\tb /* block\n * comment */ c // line\n d.e 0x1F 017 08 1.2.3 12abc\n",
    "\"multi\\U0010FFFF\\777\" \xc3\xa9 \x01\x02 foo.5 .5 1e 1e- 0x /* /* */ end",
    "'unterminated \\q\n next \"line\" /* never closed",
    "1.5f 0F 2f x/y // trailing",
};

TEST(TokenizerTest, ChunkSizesGiveTheSameTokensAndErrors) {
  // In hash mode the slash comments of the corpus are no longer skipped, so their contents run
  // through the token rules too and the same texts cover more paths.
  for (const Tokenizer::CommentMode mode : {Tokenizer::COMMENTS_SLASH, Tokenizer::COMMENTS_HASH}) {
    Options options;
    options.comment_mode = mode;
    options.allow_f_suffix = true;
    for (const std::string input : kChunkCorpus) {
      const Scan flat = Tokenize(input, -1, options);
      for (int block_size = 1; block_size <= 8; ++block_size) {
        const Scan chunked = Tokenize(input, block_size, options);
        EXPECT_EQ(chunked.tokens, flat.tokens) << input << " in blocks of " << block_size;
        EXPECT_EQ(chunked.errors, flat.errors) << input << " in blocks of " << block_size;
      }
    }
  }
}

// Random bytes drawn mostly from the interesting ones: the sanitizers watch
// for reads outside the chunks, and the chunked scan must match the flat one.
TEST(TokenizerTest, RandomInputIsSafeAndChunkIndependent) {
  // The lengths are given because the second literal starts with a NUL, which would otherwise make
  // it an empty string. They must be kept in step with the literals: 26 and 6 characters, so about
  // one byte in five is a control, DEL or non-ASCII byte.
  const std::string alphabet = std::string("az09.xXeEfF'\"\\/*#\n\t -+uU8_", 26) +
                               std::string("\0\x01\x7f\x80\xef\xff", 6);
  // A fixed seed makes a failing round repeatable. mt19937 gives the same sequence with any
  // standard library, which the library's distributions do not promise, so values are reduced with
  // % instead.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39, so empty input comes up as well.
    std::string input(random() % 40, ' ');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    Options options;
    // The comment mode repeats after 3 rounds and the multi-line setting after 2, so any six
    // rounds in a row cover all six combinations.
    options.comment_mode = static_cast<Tokenizer::CommentMode>(round % 3);
    options.multiline_strings = round % 2 == 0;
    const Scan flat = Tokenize(input, -1, options);
    const int block_size = 1 + static_cast<int>(random() % 5);
    const Scan chunked = Tokenize(input, block_size, options);
    ASSERT_EQ(chunked.tokens, flat.tokens) << "round " << round;
    ASSERT_EQ(chunked.errors, flat.errors) << "round " << round;
  }
}

// Reads from a stream that lends empty chunks between the real ones and
// fails after them, counting BackUp calls.
class GappyStream : public ZeroCopyInputStream {
 public:
  explicit GappyStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  bool Next(const void** data, int* size) override {
    // Once the chunks are used up, next_ stays put and further calls keep returning false. An
    // empty chunk is still a successful Next() with size 0. The lent pointers stay valid because
    // chunks_ is not changed after construction.
    if (next_ >= chunks_.size()) return false;
    *data = chunks_[next_].data();
    *size = static_cast<int>(chunks_[next_].size());
    ++next_;
    return true;
  }
  // Sums the bytes handed back and does not make them readable again, as next_ stays where it is.
  // Use this stream only where nothing reads from it after a BackUp().
  void BackUp(int count) override { backed_up += count; }
  bool Skip(int) override { return false; }
  int64_t ByteCount() const override { return 0; }
  int backed_up = 0;

 private:
  std::vector<std::string> chunks_;
  size_t next_ = 0;
};

TEST(TokenizerTest, EmptyChunksAreSkippedAndEndRepeats) {
  // Joined, the chunks read "abc 1". The identifier runs across two empty chunks, so an empty
  // chunk may end neither a token nor the input, and the last empty one stands just before the
  // real end.
  GappyStream stream({"", "ab", "", "", "c 1", ""});
  RecordingCollector errors;
  Tokenizer tokenizer(&stream, &errors);
  EXPECT_EQ(tokenizer.current().kind, Tokenizer::TOKEN_START);
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_EQ(Describe(tokenizer.current()), Tok(kId, "abc", 0, 0, 3));
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_EQ(Describe(tokenizer.previous()), Tok(kId, "abc", 0, 0, 3));
  EXPECT_EQ(Describe(tokenizer.current()), Tok(kInt, "1", 0, 4, 5));
  // Further calls after the end must return false again and keep the same END token with the same
  // position.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(tokenizer.NextToken());
    EXPECT_EQ(Describe(tokenizer.current()), Tok(kEnd, "", 0, 5, 5));
  }
  EXPECT_EQ(errors.text, "");
}

TEST(TokenizerTest, DestructorBacksUpToTheFirstUnreadByte) {
  const std::string input = "alpha beta gamma";
  // "alpha beta" is 10 bytes, but the tokenizer has borrowed more by then. With blocks of 7 it
  // holds 14 bytes and must return 4; with the whole input as one block it holds 16 and must
  // return 6.
  for (const int block_size : {-1, 3, 7}) {
    ArrayInputStream stream(input.data(), static_cast<int>(input.size()), block_size);
    RecordingCollector errors;
    {
      Tokenizer tokenizer(&stream, &errors);
      ASSERT_TRUE(tokenizer.NextToken());
      ASSERT_TRUE(tokenizer.NextToken());
      EXPECT_EQ(tokenizer.current().text, "beta");
    }
    // Read after the inner scope, because the unread bytes go back to the stream in the
    // tokenizer's destructor.
    EXPECT_EQ(stream.ByteCount(), 10) << "blocks of " << block_size;
  }
  // Nothing is handed back once the stream has ended.
  GappyStream ended({"x"});
  RecordingCollector errors;
  {
    Tokenizer tokenizer(&ended, &errors);
    while (tokenizer.NextToken()) {
    }
  }
  EXPECT_EQ(ended.backed_up, 0);
}

TEST(TokenizerTest, CommentsAroundTokens) {
  const std::string input =
      "\xef\xbb\xbf"
      "// detached\n"
      "\n"
      "// leading 1\n"
      "// leading 2\n"
      "a  // trailing a\n"
      "/* block\n"
      " * lines */\n"
      "b\n"
      "// last";
  for (const int block_size : {-1, 1, 4}) {
    ArrayInputStream stream(input.data(), static_cast<int>(input.size()), block_size);
    RecordingCollector errors;
    Tokenizer tokenizer(&stream, &errors);
    std::string trailing, leading;
    std::vector<std::string> detached;
    // The blank line separates the first comment from the token, so it counts as detached, while
    // the two adjoining line comments merge into one leading text. The trailing text belongs to
    // the token before, and there is none yet.
    ASSERT_TRUE(tokenizer.NextTokenWithComments(&trailing, &detached, &leading));
    EXPECT_EQ(Describe(tokenizer.current()), Tok(kId, "a", 4, 0, 1));
    EXPECT_EQ(trailing, "");
    EXPECT_EQ(detached, std::vector<std::string>{" detached\n"});
    EXPECT_EQ(leading, " leading 1\n leading 2\n");

    // The same variables are passed again, so this also checks that old contents are replaced and
    // not added to. The block comment loses the blank and star that start its second line, leaving
    // " block\n lines ".
    ASSERT_TRUE(tokenizer.NextTokenWithComments(&trailing, &detached, &leading));
    EXPECT_EQ(tokenizer.current().text, "b");
    EXPECT_EQ(trailing, " trailing a\n");
    EXPECT_TRUE(detached.empty());
    EXPECT_EQ(leading, " block\n lines ");

    // The last comment has no token after it to lead, so it arrives as detached although the call
    // returns false. Its text has no newline because the input ends there.
    EXPECT_FALSE(tokenizer.NextTokenWithComments(&trailing, &detached, &leading));
    EXPECT_EQ(trailing, "");
    EXPECT_EQ(detached, std::vector<std::string>{" last"});
    EXPECT_EQ(leading, "");
    EXPECT_EQ(errors.text, "") << "blocks of " << block_size;
  }
}

TEST(TokenizerTest, LeadingEfWithoutByteOrderMarkIsReported) {
  const std::string input = "\xef\xbb x";
  ArrayInputStream stream(input.data(), static_cast<int>(input.size()));
  RecordingCollector errors;
  Tokenizer tokenizer(&stream, &errors);
  // Null may be passed for outputs the caller does not want. The broken mark gives one report at
  // 0:0, and the token after it is still read.
  ASSERT_TRUE(tokenizer.NextTokenWithComments(nullptr, nullptr, nullptr));
  EXPECT_EQ(tokenizer.current().text, "x");
  EXPECT_EQ(errors.text,
            "0:0: Tvx file starts with 0xEF but not UTF-8 BOM. Only UTF-8 is accepted for tvx "
            "file.\n");
}

TEST(TokenizerTest, ParseIntegerText) {
  constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    uint64_t max_value;
    bool ok;
    uint64_t value;
  };
  // Limits are inclusive: 4 passes with a maximum of 4 and 5 does not. 18446744073709551616 is
  // 2^64, which would wrap to 0 in 64 bits, so overflow has to be caught before the limit is
  // compared. A bare 0x counts as 0, while 09 is refused because 9 is no octal digit.
  const Case cases[] = {
      {"0", kMax64, true, 0},
      {"123", kMax64, true, 123},
      {"017", kMax64, true, 15},
      {"0x1F", kMax64, true, 31},
      {"0XfF", kMax64, true, 255},
      {"0x", kMax64, true, 0},
      {"09", kMax64, false, 0},
      {"0x1g", kMax64, false, 0},
      {"12a", kMax64, false, 0},
      {"1-", kMax64, false, 0},
      {"18446744073709551615", kMax64, true, kMax64},
      {"18446744073709551616", kMax64, false, 0},
      {"0xffffffffffffffff", kMax64, true, kMax64},
      {"0x10000000000000000", kMax64, false, 0},
      {"01777777777777777777777", kMax64, true, kMax64},
      {"2147483647", 2147483647, true, 2147483647},
      {"2147483648", 2147483647, false, 0},
      {"0x80000000", 0x7fffffff, false, 0},
      {"5", 4, false, 0},
      {"4", 4, true, 4},
  };
  for (const Case& c : cases) {
    // A marker that no case expects as a result, to show that a refused text leaves the output as
    // it was. The value column of the refused cases is therefore not used.
    uint64_t value = 77;
    EXPECT_EQ(Tokenizer::ParseIntegerText(c.text, c.max_value, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
  }
}

// The log handler is a plain function without a context argument, so it finds its target through
// this global. It points into the running LogCaptureTest and is null otherwise.
std::vector<std::string>* captured_logs = nullptr;

void CaptureLog(LogLevel level, const char*, int32_t line, const std::string& text) {
  // Does not check the pointer, so this handler may be installed only while captured_logs is set.
  // Level and line go into the text: "2@923:" pins both, and the expected strings must follow if
  // the logging call reports another line.
  captured_logs->push_back(std::to_string(level) + "@" + std::to_string(line) + ":" + text);
}

class LogCaptureTest : public ::testing::Test {
 protected:
  LogCaptureTest() : previous_(SetLogHandler(&CaptureLog)) { captured_logs = &logs_; }
  ~LogCaptureTest() override {
    // The old handler goes back before the pointer is cleared, so no message can reach
    // CaptureLog() with a null target.
    SetLogHandler(previous_);
    captured_logs = nullptr;
  }
  std::vector<std::string> logs_;
  LogHandler previous_;
};

TEST_F(LogCaptureTest, ParseFloat) {
  struct Case {
    const char* text;
    double value;
  };
  // Texts that the tokenizer itself can return, including those it has reported: 1e and 1e- count
  // as 1.0, as if the exponent were not there. A value too large for a double becomes infinity.
  // None of them may log.
  const Case tokenizable[] = {
      {"1.5", 1.5}, {".5", 0.5},   {"1.", 1.0},   {"1e5", 1e5},  {"2E-3", 2e-3},
      {"1.5f", 1.5}, {"2F", 2.0},  {"1e", 1.0},   {"1e-", 1.0},  {"1e+f", 1.0},
      {"1e999", std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : tokenizable) EXPECT_EQ(Tokenizer::ParseFloat(c.text), c.value) << c.text;
  EXPECT_TRUE(logs_.empty());

  // A sign is a token of its own and 1.5x is not one float, so both calls log, yet they still
  // return the number that could be read. The newline appears escaped in the logged text.
  EXPECT_EQ(Tokenizer::ParseFloat("-2.5"), -2.5);
  EXPECT_EQ(Tokenizer::ParseFloat("1.5x\n"), 1.5);
  EXPECT_EQ(logs_, (std::vector<std::string>{
                       "2@923: Tokenizer::ParseFloat() passed text that could not have been "
                       "tokenized as a float: -2.5",
                       "2@923: Tokenizer::ParseFloat() passed text that could not have been "
                       "tokenized as a float: 1.5x\\n"}));
}

TEST_F(LogCaptureTest, ParseStringAppend) {
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;
  };
  // In the short escapes, \x4g gives byte 4 and g, \08 gives byte 0 and the digit 8, and a bare \x
  // gives 0. Octal 777 is 511, which modulo 256 leaves 255. The pair D83D DE00 joins to U+1F600,
  // so it yields the same bytes as \U0001F600, while a lone head is encoded as three bytes by
  // itself. The expected literal is split before the 8 because a hex escape would swallow it as
  // another digit.
  const Case cases[] = {
      {"plain double-quoted", R"("abc")", "abc"},
      {"other quote inside", R"('a"b')", "a\"b"},
      {"unterminated keeps the last byte", R"("ab)", "ab"},
      {"simple escapes", R"("\a\b\f\n\r\t\v\\\?\'\"")", "\a\b\f\n\r\t\v\\?'\""},
      {"unknown escape is a question mark", R"("\q")", "?"},
      {"hex, octal and \\u", R"('a\x41\101\u00e9')", "aAA\xc3\xa9"},
      {"short hex and octal", R"("\x4g\7\08\x")", std::string("\x04g\x07\x00" "8\x00", 6)},
      {"octal modulo 256", R"("\777")", "\xff"},
      {"surrogate pair", R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
      {"lone head surrogate", R"("\uD83D")", "\xed\xa0\xbd"},
      {"head then non-tail", R"("\uD83D\u0041")", "\xed\xa0\xbd" "A"},
      {"eight-digit escape", R"("\U0001F600")", "\xf0\x9f\x98\x80"},
      {"beyond U+10FFFF stays an escape", R"("\U00110000")", "\\U00110000"},
      {"too few digits keep the letter", R"("\u12")", "u12"},
      {"too few digits of \\U", R"("\U1234")", "U1234"},
      {"escaped closing quote", R"("a\")", "a\""},
      {"lone quote", "\"", ""},
      {"trailing backslash", "\"\\", "\\"},
  };
  for (const Case& c : cases) {
    // Starting from a filled string shows that the result is appended and the existing contents
    // stay.
    std::string output = "pre";
    Tokenizer::ParseStringAppend(c.text, &output);
    EXPECT_EQ(output, "pre" + c.bytes) << c.what;
  }
  EXPECT_TRUE(logs_.empty());

  std::string output = "kept";
  // Empty text lacks even an opening quote, so it is logged and the output stays untouched. The
  // lone quote in the table above is accepted silently.
  Tokenizer::ParseStringAppend("", &output);
  EXPECT_EQ(output, "kept");
  EXPECT_EQ(logs_, std::vector<std::string>{
                       "2@1044: Tokenizer::ParseStringAppend() passed text that could not have "
                       "been tokenized as a string: "});
}

TEST(TokenizerTest, IsIdentifierText) {
  for (const char* yes : {"a", "_", "_a1", "Foo_Bar9"}) {
    EXPECT_TRUE(Tokenizer::IsIdentifierText(yes)) << yes;
  }
  // The last entry has a NUL as its second character and carries its length, so a check that
  // stopped at the NUL would wrongly accept it.
  for (const std::string& no : std::vector<std::string>{"", "1a", "a-b", "a b", "a.b", "\xc3\xa9",
                                                         std::string("a\0", 2)}) {
    EXPECT_FALSE(Tokenizer::IsIdentifierText(no)) << no;
  }
}

}  // namespace
}  // namespace veltra::tarvex::io
