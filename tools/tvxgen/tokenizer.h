// Splits schema text into tokens: identifiers, numbers, quoted strings and
// single-character symbols. Comments (// and /* */) and white space are
// skipped. The first malformed token stops the tokenizer with an error.
#ifndef TOOLS_TVXGEN_TOKENIZER_H_
#define TOOLS_TVXGEN_TOKENIZER_H_

#include <string>
#include <string_view>

#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

enum class TokenKind {
  kEnd,         // end of input
  kIdentifier,  // letters, digits and '_', not starting with a digit
  kInteger,     // decimal, 0x hexadecimal or 0-prefixed octal
  kFloat,       // a number with a '.' or an exponent
  kString,      // a quoted literal; `text` holds the decoded bytes
  kSymbol,      // one punctuation character
  kError,       // malformed input; `text` holds the message
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  SourcePos pos;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : input_(input) {
    // A UTF-8 byte-order mark some editors write is not part of the text.
    if (input_.substr(0, 3) == "\xEF\xBB\xBF") offset_ = 3;
  }

  // The next token; after kEnd or kError it keeps returning that token.
  Token Next();

 private:
  char Peek(size_t ahead = 0) const {
    return offset_ + ahead < input_.size() ? input_[offset_ + ahead] : '\0';
  }
  bool AtEnd() const { return offset_ >= input_.size(); }
  void Advance();
  // Skips white space and comments; false (with `error` set) on an
  // unterminated block comment.
  bool SkipBlank(Token* error);
  Token ReadNumber(SourcePos pos);
  Token ReadString(SourcePos pos);
  static Token Error(SourcePos pos, std::string message);

  std::string_view input_;
  size_t offset_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool finished_ = false;
  Token last_;
};

// Helpers shared by the parser.
bool IsLetter(char c);
bool IsDigit(char c);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_TOKENIZER_H_
