// The lexical faults the text tokenizer reports, each with the one text it
// reports it in. The tokenizer reports nothing else: every report it hands
// an ErrorCollector is one of these messages. The texts are what
// text-format users read; a caller that says the faults in words of its own
// (tvxgen) tells which fault a report is with FindTokenizerFault instead of
// keeping a copy of the texts.
#ifndef VELTRA_TARVEX_IO_TOKENIZER_FAULTS_H_
#define VELTRA_TARVEX_IO_TOKENIZER_FAULTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

// Each fault with the position the tokenizer reports it at. A new fault
// goes last, and kTokenizerFaultCount names it.
enum class TokenizerFault : uint8_t {
  kNestedBlockComment,        // at the "*" of a "/*" inside a block comment
  kUnterminatedBlockComment,  // at the end of input, or at a NUL byte, inside a block comment
  kBlockCommentStart,         // just after kUnterminatedBlockComment: the comment's "/*"
  kUnterminatedString,        // at the end of input, or at a NUL byte, inside a string
  kStringCrossesLine,         // at the newline inside a string
  kHexEscapeDigits,           // at the byte after "\x"
  kShortUnicodeEscapeDigits,  // at the first byte after "\u" that is no hex digit
  kLongUnicodeEscapeDigits,   // at the first byte after "\U" that breaks the escape
  kInvalidEscape,             // at the byte after the backslash
  kHexNumberDigits,           // at the byte after "0x"
  kLeadingZeroNotOctal,       // at the first digit that is not octal
  kExponentDigits,            // at the byte after the "e" and its sign
  kLetterAfterNumber,         // at the letter
  kSecondDecimalPoint,        // at the "." after a float's point or exponent
  kPointAfterHexOrOctal,      // at the "." after a hexadecimal or octal number
  kIdentifierAgainstPoint,    // at the "." of a ".5" written against an identifier
  kControlCharacters,         // at the first byte of a run of control bytes
  kNonAsciiByte,              // at the byte; the message ends in its value and "."
  kBadByteOrderMark,          // at line 0, column 0: 0xEF that starts no UTF-8 mark
};

// Every value below it is a fault.
inline constexpr int kTokenizerFaultCount = static_cast<int>(TokenizerFault::kBadByteOrderMark) + 1;

// The message the tokenizer reports `fault` in. `byte` is the byte of
// kNonAsciiByte, whose value the message names; other faults ignore it.
std::string TokenizerFaultMessage(TokenizerFault fault, unsigned char byte = 0);

// The fault of a message the tokenizer reported; false for a text that is
// no message of the tokenizer.
[[nodiscard]] bool FindTokenizerFault(std::string_view message, TokenizerFault* fault);

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_TOKENIZER_FAULTS_H_
