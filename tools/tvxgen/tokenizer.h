// Splits schema text into tokens: identifiers, numbers, quoted strings,
// single-character symbols and option values in braces. Comments (// and
// /* */) and white space are skipped. The first malformed token stops the tokenizer with an error.
#ifndef TOOLS_TVXGEN_TOKENIZER_H_
#define TOOLS_TVXGEN_TOKENIZER_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

enum class TokenKind {
  kEnd,         // end of input
  kIdentifier,  // letters, digits and '_', not starting with a digit
  kInteger,     // decimal, 0x hexadecimal or 0-prefixed octal
  kFloat,       // a number with a '.' or an exponent
  kString,      // a quoted literal; `text` holds the decoded bytes
  kSymbol,      // one punctuation character
  kAggregate,   // an option value in braces after "="; `text` holds what lies
                // between them as written, trimmed of blanks
  kError,       // malformed input; `text` holds the message
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  SourcePos pos;
  SourcePos end;          // just after the token's last character
  size_t offset = 0;      // byte offsets of the token in the input
  size_t end_offset = 0;
  SourcePos text_pos;     // kAggregate: where `text` begins
  // The comments between the previous token and this one, sorted the way
  // source-code info attaches them: a comment that follows the previous
  // token on its line (or on the next line, set off by a blank line) trails
  // the previous token; the block right above this token leads it; the
  // others stand detached.
  bool has_trailing_of_previous = false;
  std::string trailing_of_previous;
  std::vector<std::string> detached;
  bool has_leading = false;
  std::string leading;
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
  [[nodiscard]] bool SkipBlank(Token* error);
  // Sorts the comments SkipBlank collected onto the token about to start.
  void AttachComments(Token* token, int token_line);
  Token ReadNumber(SourcePos pos);
  Token ReadString(SourcePos pos);
  // An option value in braces. Its text is text format, read by the runtime
  // that interprets the option, so only its own lexical rules apply: quoted
  // strings with any escape, "#" comments to the end of the line, and
  // braces that nest.
  Token ReadAggregate();
  static Token Error(SourcePos pos, std::string message);

  std::string_view input_;
  size_t offset_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool finished_ = false;
  Token last_;
  // Comments skipped before the next token, each with its first and last
  // line; consecutive line comments are one entry.
  struct Comment {
    std::string text;
    int first_line;
    int last_line;
    bool is_line_comment;
  };
  std::vector<Comment> comments_;
  int previous_end_line_ = 0;  // 0 before the first token
  bool previous_is_equals_ = false;
};

// Helpers shared by the parser.
bool IsLetter(char c);
bool IsDigit(char c);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_TOKENIZER_H_
