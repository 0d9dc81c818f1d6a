#include "tools/tvxgen/lexical_faults.h"

#include <cctype>

namespace tvxgen {

using veltra::tarvex::io::TokenizerFault;

LexicalFaultWords WordsForLexicalFault(TokenizerFault fault) {
  auto words = [](std::string_view text, FaultPlace place) {
    return LexicalFaultWords{true, text, place};
  };
  // No default: a fault the runtime gains is a -Wswitch warning here, and
  // LexicalFaultsAreSaidInTvxgensWords fails until it has words.
  switch (fault) {
    case TokenizerFault::kNestedBlockComment:
      return words("\"/*\" inside a block comment: block comments cannot be nested",
                   FaultPlace::kByteBefore);
    // The tokenizer reports the end of the input, then where the comment
    // began; tvxgen says the second.
    case TokenizerFault::kUnterminatedBlockComment:
    case TokenizerFault::kBlockCommentStart:
      return words("unterminated block comment", FaultPlace::kReport);
    case TokenizerFault::kUnterminatedString:
    case TokenizerFault::kStringCrossesLine:
      return words("unterminated string literal", FaultPlace::kTokenStart);
    case TokenizerFault::kHexEscapeDigits:
      return words("expected hex digits after \\x", FaultPlace::kReport);
    case TokenizerFault::kShortUnicodeEscapeDigits:
      return words("expected four hex digits after \\u", FaultPlace::kReport);
    case TokenizerFault::kLongUnicodeEscapeDigits:
      return words("expected eight hex digits up to 10ffff after \\U", FaultPlace::kEscapeLetter);
    case TokenizerFault::kInvalidEscape:
      return words("invalid escape sequence in string literal", FaultPlace::kReport);
    case TokenizerFault::kHexNumberDigits:
      return words("\"0x\" must be followed by hex digits", FaultPlace::kTokenStart);
    case TokenizerFault::kLeadingZeroNotOctal:
      return words("numbers starting with 0 must be octal", FaultPlace::kTokenStart);
    case TokenizerFault::kExponentDigits:
      return words("\"e\" must be followed by an exponent", FaultPlace::kTokenStart);
    case TokenizerFault::kLetterAfterNumber:
      return words("need space between number and identifier", FaultPlace::kReport);
    case TokenizerFault::kSecondDecimalPoint:
      return words("a number cannot have a \".\" after its decimal point or exponent",
                   FaultPlace::kReport);
    case TokenizerFault::kPointAfterHexOrOctal:
      return words("hex and octal numbers must be integers", FaultPlace::kReport);
    case TokenizerFault::kIdentifierAgainstPoint:
      return words("need space between identifier and decimal point", FaultPlace::kReport);
    case TokenizerFault::kControlCharacters:
    case TokenizerFault::kNonAsciiByte:
      return words({}, FaultPlace::kReport);
    case TokenizerFault::kBadByteOrderMark:
      return words("file starts with byte 0xef but not with a UTF-8 byte-order mark (schema "
                   "files are UTF-8)",
                   FaultPlace::kReport);
  }
  return {};
}

std::string InTvxgenStyle(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  // A capital that starts a sentence is lowered; one that starts a word of
  // capitals ("UTF") is not.
  auto lowered = [&message](size_t i) {
    const auto c = static_cast<unsigned char>(message[i]);
    const bool word_of_capitals =
        i + 1 < message.size() && std::isupper(static_cast<unsigned char>(message[i + 1]));
    return std::isupper(c) && !word_of_capitals ? static_cast<char>(std::tolower(c))
                                                : message[i];
  };
  bool sentence_start = true;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    if (c == '.' && (i + 1 == message.size() || message[i + 1] == ' ')) {
      // A full stop: at the end it goes, between sentences it joins them.
      if (i + 1 < message.size()) out += ';';
      sentence_start = true;
      continue;
    }
    out += sentence_start ? lowered(i) : c;
    sentence_start = false;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

std::string UnexpectedByte(unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  return std::string("unexpected byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

}  // namespace tvxgen
