// The tokenizer's fault texts, and the way back from a text to its fault.

#include "veltra/tarvex/io/tokenizer_faults.h"

namespace veltra::tarvex::io {
namespace {

// The whole text of a fault; for kNonAsciiByte, what comes before the value.
constexpr std::string_view FaultText(TokenizerFault fault) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // fault added without a case. Each text is a string literal, so the returned view stays valid
  // for the whole run.
  switch (fault) {
    case TokenizerFault::kNestedBlockComment:
      return "\"/*\" inside block comment.  Block comments cannot be nested.";
    case TokenizerFault::kUnterminatedBlockComment:
      return "End-of-file inside block comment.";
    case TokenizerFault::kBlockCommentStart:
      // The two leading spaces belong to the message: FindTokenizerFault compares every byte, so a
      // text without them does not match.
      return "  Comment started here.";
    case TokenizerFault::kUnterminatedString:
      return "Unexpected end of string.";
    case TokenizerFault::kStringCrossesLine:
      return "String literals cannot cross line boundaries.";
    case TokenizerFault::kHexEscapeDigits:
      return "Expected hex digits for escape sequence.";
    case TokenizerFault::kShortUnicodeEscapeDigits:
      return "Expected four hex digits for \\u escape sequence.";
    case TokenizerFault::kLongUnicodeEscapeDigits:
      return "Expected eight hex digits up to 10ffff for \\U escape sequence";
    case TokenizerFault::kInvalidEscape:
      return "Invalid escape sequence in string literal.";
    case TokenizerFault::kHexNumberDigits:
      return "\"0x\" must be followed by hex digits.";
    case TokenizerFault::kLeadingZeroNotOctal:
      return "Numbers starting with leading zero must be in octal.";
    case TokenizerFault::kExponentDigits:
      return "\"e\" must be followed by exponent.";
    case TokenizerFault::kLetterAfterNumber:
      return "Need space between number and identifier.";
    case TokenizerFault::kSecondDecimalPoint:
      return "Already saw decimal point or exponent; can't have another one.";
    case TokenizerFault::kPointAfterHexOrOctal:
      return "Hex and octal numbers must be integers.";
    case TokenizerFault::kIdentifierAgainstPoint:
      return "Need space between identifier and decimal point.";
    case TokenizerFault::kControlCharacters:
      return "Invalid control characters encountered in text.";
    case TokenizerFault::kNonAsciiByte:
      // The trailing space separates the text from the value appended to it, and is part of the
      // prefix FindTokenizerFault looks for.
      return "Interpreting non ascii codepoint ";
    case TokenizerFault::kBadByteOrderMark:
      return "Tvx file starts with 0xEF but not UTF-8 BOM. Only UTF-8 is accepted for tvx file.";
  }
  // Reached only for a value without a case; EveryFaultHasText takes the empty view as the sign of
  // a missing text.
  return {};
}

constexpr bool EveryFaultHasText() {
  // The enumerators count up from 0 without gaps, so the casts reach each one below
  // kTokenizerFaultCount. A fault added past that count is not checked here, nor found by
  // FindTokenizerFault.
  for (int i = 0; i < kTokenizerFaultCount; ++i) {
    if (FaultText(static_cast<TokenizerFault>(i)).empty()) return false;
  }
  return true;
}
static_assert(EveryFaultHasText(), "a tokenizer fault without a text");

// True for "<digits>." exactly, the end of a kNonAsciiByte message.
bool IsValueAndStop(std::string_view rest) {
  // The size test comes first because back() on an empty view is undefined. It also demands a
  // digit: "." fails, "7." passes.
  if (rest.size() < 2 || rest.back() != '.') return false;
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string TokenizerFaultMessage(TokenizerFault fault, unsigned char byte) {
  std::string message(FaultText(fault));
  if (fault == TokenizerFault::kNonAsciiByte) {
    // An unsigned byte gives 0 to 255, never a negative number: 0xEF ends the message in "239.".
    message += std::to_string(static_cast<int>(byte));
    message += '.';
  }
  return message;
}

// Leaves *fault untouched when it returns false. The first match wins, so two faults sharing a
// text would both come back as the earlier one.
bool FindTokenizerFault(std::string_view message, TokenizerFault* fault) {
  for (int i = 0; i < kTokenizerFaultCount; ++i) {
    const auto candidate = static_cast<TokenizerFault>(i);
    const std::string_view text = FaultText(candidate);
    // The first substr clamps to a short message, which then compares unequal, and && skips the
    // second substr, which would throw std::out_of_range if the message were shorter than the
    // prefix.
    const bool found = candidate == TokenizerFault::kNonAsciiByte
                           ? message.substr(0, text.size()) == text &&
                                 IsValueAndStop(message.substr(text.size()))
                           : message == text;
    if (found) {
      *fault = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace veltra::tarvex::io
