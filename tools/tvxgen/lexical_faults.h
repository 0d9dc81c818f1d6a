// tvxgen's words and places for the lexical faults of the runtime's text
// tokenizer. The tokenizer judges what a fault is and reports it in the
// texts its text-format users read (veltra/tarvex/io/tokenizer_faults.h);
// tvxgen says each fault in its own style (lower case, no full stop, single
// spaces) at the first byte of what is wrong, which for some faults is not
// the byte where the tokenizer noticed it.
#ifndef TOOLS_TVXGEN_LEXICAL_FAULTS_H_
#define TOOLS_TVXGEN_LEXICAL_FAULTS_H_

#include <string>
#include <string_view>

#include "veltra/tarvex/io/tokenizer_faults.h"

namespace tvxgen {

// Where tvxgen places a fault, from where the tokenizer reported it.
enum class FaultPlace {
  kReport,        // the byte the tokenizer reported
  kTokenStart,    // the first byte of the token: a literal or number wrong as a whole
  kByteBefore,    // the byte before the report: the "/" of a "/*" whose "*" was reported
  kEscapeLetter,  // the letter of the "\U" escape the report lies in
};

struct LexicalFaultWords {
  bool known = false;  // false: a fault tvxgen has no words for
  // What tvxgen says; empty: "unexpected byte 0x.." of the byte at the
  // report, for a fault that is a byte out of place.
  std::string_view text;
  FaultPlace place = FaultPlace::kReport;
};

// tvxgen's words for `fault`.
LexicalFaultWords WordsForLexicalFault(veltra::tarvex::io::TokenizerFault fault);

// A message tvxgen has no words for, in tvxgen's style: first letter lower
// case, no full stop at the end, runs of spaces as one, no leading blank.
std::string InTvxgenStyle(std::string_view message);

// "unexpected byte 0x..", naming a byte that has no place where it stands.
std::string UnexpectedByte(unsigned char byte);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_LEXICAL_FAULTS_H_
