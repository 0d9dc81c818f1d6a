// The tokens of a schema file, read with the runtime's text tokenizer
// (veltra/tarvex/io/tokenizer.h). That tokenizer decides what a token is,
// which escapes a string may hold, which comments there are and where a
// lexical fault lies; this file turns its tokens into the parser's: places
// that are 1-based and count every byte as one column, string literals
// decoded, comments sorted onto the tokens, and an option value in braces
// after "=" as one token holding its text-format text.
#ifndef TOOLS_TVXGEN_SCHEMA_LEXER_H_
#define TOOLS_TVXGEN_SCHEMA_LEXER_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

enum class TokenKind {
  kEnd,         // end of input
  kIdentifier,  // letters, digits and '_', not starting with a digit
  kInteger,     // decimal, 0x hexadecimal or 0-prefixed octal
  kFloat,       // a number with a '.', an exponent or an 'f' suffix (dropped)
  kString,      // a quoted literal; `text` holds the decoded bytes
  kSymbol,      // one other byte
  kAggregate,   // an option value in braces after "="; `text` holds what lies
                // between them as written, trimmed of blanks
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  SourcePos pos;
  SourcePos end;       // just after the token's last byte
  SourcePos text_pos;  // kAggregate: where `text` begins
  // The comments between the previous token and this one, as the runtime's
  // tokenizer sorts them: the one that starts on the line where the previous
  // token ends trails that token, the block that ends on this token's line
  // or the line above leads it, the others stand detached.
  std::string trailing_of_previous;
  std::vector<std::string> detached;
  std::string leading;
};

// The first lexical fault of a text.
struct LexicalError {
  SourcePos pos;
  std::string message;
};

// Appends the tokens of `text` to `tokens`, the last one kEnd. False, with
// `error` set, when the text holds a lexical fault.
[[nodiscard]] bool ReadSchemaTokens(std::string_view text, std::vector<Token>* tokens,
                                    LexicalError* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SCHEMA_LEXER_H_
