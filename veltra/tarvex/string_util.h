// General string operations: trimming, replacing, splitting, joining,
// concatenation of NumberText pieces and line-ending clean-up.
#ifndef VELTRA_TARVEX_STRING_UTIL_H_
#define VELTRA_TARVEX_STRING_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

// Every byte of *s (read as NUL-terminated text) that is in `remove`
// becomes `replacement`.
void ReplaceCharacters(std::string* s, const char* remove, char replacement);

// Removes leading and trailing bytes 9 to 13 and blanks.
void StripWhitespace(std::string* s);

// Appends `s` to *output with `old_sub` replaced by `new_sub`: the first
// occurrence only, or every non-overlapping one when `replace_all`.
void ReplaceSubstringInto(const std::string& s, const std::string& old_sub,
                          const std::string& new_sub, bool replace_all, std::string* output);
std::string ReplaceSubstring(const std::string& s, const std::string& old_sub,
                             const std::string& new_sub, bool replace_all);
// Replaces every non-overlapping occurrence in *s, left to right, and
// returns how many were replaced.
int32_t ReplaceAllSubstrings(const std::string& old_sub, const std::string& new_sub,
                             std::string* s);

// Appends each maximal run of non-delimiter bytes; never an empty part.
void SplitByAnyChar(TextPiece text, const char* delimiters, std::vector<std::string>* parts);
// Appends every part between delimiters, empty ones included: N delimiters
// give N + 1 parts. A null `delimiters` counts as none.
void SplitByAnyCharAllowEmpty(TextPiece text, const char* delimiters,
                              std::vector<std::string>* parts);

// Replaces *result by the elements joined with `separator`.
void JoinStringList(const std::vector<std::string>& elements, const char* separator,
                    std::string* result);

// Appends the range's elements to *output with `separator` between them.
template <typename Iterator>
void JoinStrings(Iterator first, Iterator last, const char* separator, std::string* output) {
  for (Iterator it = first; it != last; ++it) {
    if (it != first) output->append(separator);
    output->append(*it);
  }
}

// A new string of the arguments' pieces in order, allocated once.
std::string ConcatPieces2(const NumberText& a, const NumberText& b);
std::string ConcatPieces3(const NumberText& a, const NumberText& b, const NumberText& c);
std::string ConcatPieces4(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d);
std::string ConcatPieces5(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e);
std::string ConcatPieces6(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f);
std::string ConcatPieces7(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g);
std::string ConcatPieces8(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g, const NumberText& h);
std::string ConcatPieces9(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g, const NumberText& h, const NumberText& i);

// Appends the pieces in order, growing *s once to the final length.
void AppendPieceToString(std::string* s, const NumberText& a);
void AppendPiecesToString2(std::string* s, const NumberText& a, const NumberText& b);
void AppendPiecesToString3(std::string* s, const NumberText& a, const NumberText& b,
                           const NumberText& c);
void AppendPiecesToString4(std::string* s, const NumberText& a, const NumberText& b,
                           const NumberText& c, const NumberText& d);

// Turns every "\r\n" and every lone "\r" into "\n". With `end_last_line`,
// a non-empty result that does not end in "\n" gets one.
void CleanLineEndingsInPlace(std::string* s, bool end_last_line);
// Appends the cleaned `source` to *output.
void CleanLineEndings(const std::string& source, std::string* output, bool end_last_line);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_STRING_UTIL_H_
