#include "tools/tvxgen/schema_lexer.h"

#include <limits>
#include <utility>

#include "tools/tvxgen/lexical_faults.h"
#include "tools/tvxgen/tokenizer_places.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/io/tokenizer.h"
#include "veltra/tarvex/io/tokenizer_faults.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace tvxgen {
namespace {

namespace io = veltra::tarvex::io;
using Lexeme = io::Tokenizer::Lexeme;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the tokenizer reported while reading one token, in its positions.
struct Report {
  int32_t line;
  int32_t column;
  std::string message;
};

class Reports : public io::ErrorCollector {
 public:
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    list.push_back(Report{line, column, message});
  }
  std::vector<Report> list;
};

// One run of the runtime's tokenizer over the text from `start` on; a run
// ends where an option value in braces begins or ends, since that value is
// text format, read with that format's comments. The tokenizer's positions
// count from `places_start` (after a byte-order mark, which it skips), the
// schema place `origin`.
struct Run {
  Run(std::string_view text, size_t start, size_t places_start, SourcePos origin,
      io::Tokenizer::CommentMode comments)
      : places_start(places_start),
        stream(text.data() + start, static_cast<int>(text.size() - start)),
        tokenizer(&stream, &reports),
        places(text.substr(places_start), origin) {
    tokenizer.set_comment_mode(comments);
    // Floats may end in "f", as C++ literals do; the suffix says nothing.
    tokenizer.set_allow_f_suffix(true);
  }

  // The byte offset in the schema text of a tokenizer position.
  size_t Offset(int32_t line, int32_t column) {
    return places_start + places.Offset(line, column);
  }

  const size_t places_start;
  Reports reports;
  io::ArrayInputStream stream;
  io::Tokenizer tokenizer;
  TokenizerPlaces places;
};

class SchemaLexer {
 public:
  SchemaLexer(std::string_view text, std::vector<Token>* tokens, LexicalError* error)
      : text_(text), tokens_(tokens), error_(error) {}

  bool Read();

 private:
  // The first fault among the reports of the run's last token, in tvxgen's
  // words and place; false when there is none.
  bool TakeFault(Run* run);
  // The value in braces that starts with the "{" at `open`, as one token;
  // false at a lexical fault in it or a missing "}". `close` becomes the
  // offset of the "}".
  bool ReadAggregate(size_t open, SourcePos open_pos, Token* token, size_t* close);
  // The byte at `offset`, 0 at the end of the text.
  unsigned char ByteAt(size_t offset) const {
    return offset < text_.size() ? static_cast<unsigned char>(text_[offset]) : 0;
  }

  std::string_view text_;
  std::vector<Token>* tokens_;
  LexicalError* error_;
};

bool SchemaLexer::TakeFault(Run* run) {
  if (run->reports.list.empty()) return false;
  std::vector<Report> list = std::move(run->reports.list);
  run->reports.list.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const Report& report = list[i];
    const size_t offset = run->Offset(report.line, report.column);
    const bool has_next = i + 1 < list.size();
    io::TokenizerFault fault{};
    if (!io::FindTokenizerFault(report.message, &fault)) {
      // No text of the tokenizer's table; said as it came, in tvxgen's style.
      error_->pos = run->places.Place(report.line, report.column);
      error_->message = InTvxgenStyle(report.message);
      return true;
    }
    // An end of input reported before the text ends is a NUL byte. A
    // backslash that ends the line or the file is the literal running on,
    // and an unterminated comment is placed where it began: the next report
    // says those.
    const bool unterminated = fault == io::TokenizerFault::kUnterminatedString ||
                              fault == io::TokenizerFault::kUnterminatedBlockComment;
    if (unterminated && offset < text_.size()) {
      error_->pos = run->places.Place(report.line, report.column);
      error_->message = UnexpectedByte(ByteAt(offset));
      return true;
    }
    if (has_next && (fault == io::TokenizerFault::kUnterminatedBlockComment ||
                     (fault == io::TokenizerFault::kInvalidEscape &&
                      (ByteAt(offset) == '\n' || offset >= text_.size())))) {
      continue;
    }
    const LexicalFaultWords words = WordsForLexicalFault(fault);
    error_->pos = run->places.Place(report.line, report.column);
    if (!words.known) {
      error_->message = InTvxgenStyle(report.message);
      return true;
    }
    error_->message = words.text.empty() ? UnexpectedByte(ByteAt(offset)) : std::string(words.text);
    switch (words.place) {
      case FaultPlace::kReport:
        break;
      case FaultPlace::kTokenStart: {
        const Lexeme& token = run->tokenizer.current();
        error_->pos = run->places.Place(token.line, token.column);
        break;
      }
      case FaultPlace::kByteBefore:
        // The byte before is on the same line and one column wide.
        if (offset > 0 && report.column > 0 && text_[offset - 1] == '/') {
          error_->pos = run->places.Place(report.line, report.column - 1);
        }
        break;
      case FaultPlace::kEscapeLetter: {
        // The tokenizer stops at the first wrong digit, on the escape's line.
        const size_t escape = text_.rfind("\\U", offset);
        if (escape != std::string_view::npos) {
          error_->pos.column -= static_cast<int>(offset - (escape + 1));
        }
        break;
      }
    }
    return true;
  }
  return false;
}

bool SchemaLexer::ReadAggregate(size_t open, SourcePos open_pos, Token* token, size_t* close) {
  // The text parser that reads the value judges what it means; here its end
  // is looked for, with the text format's strings and "#" comments, and a
  // lexical fault on the way is said as one outside the braces is (the
  // parser's tokenizer is configured alike and would report the same fault,
  // but an unterminated string would hide the "}").
  Run run(text_, open, open, open_pos, io::Tokenizer::COMMENTS_HASH);
  run.tokenizer.NextToken();  // the "{"
  int depth = 1;
  while (run.tokenizer.NextToken()) {
    if (TakeFault(&run)) return false;
    const Lexeme& lexeme = run.tokenizer.current();
    if (lexeme.kind != io::Tokenizer::TOKEN_SYMBOL) continue;
    if (lexeme.text == "{") ++depth;
    if (lexeme.text != "}" || --depth > 0) continue;
    *close = run.Offset(lexeme.line, lexeme.column);
    // The text starts at its first non-blank byte; errors the runtime finds
    // in it are placed from there.
    constexpr std::string_view kBlank = " \t\r\n\f\v";
    const std::string_view inside = text_.substr(open + 1, *close - open - 1);
    const size_t first = inside.find_first_not_of(kBlank);
    token->kind = TokenKind::kAggregate;
    token->pos = open_pos;
    token->end = run.places.Place(lexeme.line, lexeme.column_end);
    if (first == std::string_view::npos) {
      token->text_pos = token->end;
      token->text_pos.column -= 1;
      return true;
    }
    const size_t last = inside.find_last_not_of(kBlank);
    token->text = std::string(inside.substr(first, last + 1 - first));
    token->text_pos = open_pos;
    for (size_t i = 0; i <= first; ++i) {
      const char c = i == 0 ? '{' : inside[i - 1];
      if (c == '\n') {
        ++token->text_pos.line;
        token->text_pos.column = 1;
      } else {
        ++token->text_pos.column;
      }
    }
    return true;
  }
  if (TakeFault(&run)) return false;
  const Lexeme& end = run.tokenizer.current();
  error_->pos = run.places.Place(end.line, end.column);
  error_->message = "expected \"}\" closing the option value, found end of file";
  return false;
}

bool SchemaLexer::Read() {
  const size_t mark = text_.substr(0, kByteOrderMark.size()) == kByteOrderMark
                          ? kByteOrderMark.size()
                          : 0;
  size_t start = 0;
  size_t places_start = mark;
  SourcePos origin{1, 1};
  while (true) {
    Run run(text_, start, places_start, origin, io::Tokenizer::COMMENTS_SLASH);
    // After a value in braces the run starts again at its "}" (never the
    // text's first byte), read once more so that the comments after it are
    // sorted as after any token.
    if (start != 0) run.tokenizer.NextToken();
    bool previous_is_equals = false;
    while (true) {
      Token token;
      const bool more = run.tokenizer.NextTokenWithComments(&token.trailing_of_previous,
                                                            &token.detached, &token.leading);
      if (TakeFault(&run)) return false;
      const Lexeme& lexeme = run.tokenizer.current();
      token.pos = run.places.Place(lexeme.line, lexeme.column);
      token.end = run.places.Place(lexeme.line, lexeme.column_end);
      switch (lexeme.kind) {
        case io::Tokenizer::TOKEN_IDENTIFIER:
          token.kind = TokenKind::kIdentifier;
          token.text = lexeme.text;
          break;
        case io::Tokenizer::TOKEN_INTEGER:
          token.kind = TokenKind::kInteger;
          token.text = lexeme.text;
          break;
        case io::Tokenizer::TOKEN_FLOAT:
          token.kind = TokenKind::kFloat;
          token.text = lexeme.text;
          if (token.text.back() == 'f' || token.text.back() == 'F') token.text.pop_back();
          break;
        case io::Tokenizer::TOKEN_STRING:
          token.kind = TokenKind::kString;
          io::Tokenizer::ParseStringAppend(lexeme.text, &token.text);
          break;
        case io::Tokenizer::TOKEN_SYMBOL:
          token.kind = TokenKind::kSymbol;
          token.text = lexeme.text;
          break;
        default:
          token.kind = TokenKind::kEnd;
          break;
      }
      if (!more) {
        tokens_->push_back(std::move(token));
        return true;
      }
      if (previous_is_equals && token.kind == TokenKind::kSymbol && token.text == "{") {
        Token value;
        size_t close = 0;
        if (!ReadAggregate(run.Offset(lexeme.line, lexeme.column), token.pos, &value, &close)) {
          return false;
        }
        value.trailing_of_previous = std::move(token.trailing_of_previous);
        value.detached = std::move(token.detached);
        value.leading = std::move(token.leading);
        origin = value.end;
        origin.column -= 1;
        tokens_->push_back(std::move(value));
        start = close;
        places_start = close;
        break;
      }
      previous_is_equals = token.kind == TokenKind::kSymbol && token.text == "=";
      tokens_->push_back(std::move(token));
    }
  }
}

}  // namespace

bool ReadSchemaTokens(std::string_view text, std::vector<Token>* tokens, LexicalError* error) {
  // The tokenizer's streams count bytes in an int.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error->pos = SourcePos{};
    error->message = "file is larger than 2 GiB";
    return false;
  }
  return SchemaLexer(text, tokens, error).Read();
}

}  // namespace tvxgen
