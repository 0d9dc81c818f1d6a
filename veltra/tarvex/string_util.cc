// General string operations.
#include "veltra/tarvex/string_util.h"

#include <cstring>
#include <initializer_list>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Edits, splits, joins and concatenates byte strings, with no state kept between calls. The
// concatenating and appending functions for NumberText all end in AppendPieces, which sizes the
// string once and then copies. The replacing functions build their result in a separate string,
// while trimming, character replacement and line-ending clean-up work within the string's own
// buffer. Splitters add to the caller's vector without clearing it, whereas JoinStringList clears
// its result first.
bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Total length of the pieces, then one resize and a copy per piece.
void AppendPieces(std::string* s, std::initializer_list<const NumberText*> pieces) {
  // Counts the text already in *s, so the resize keeps it and the pieces land behind it. The
  // resize may move the buffer, so no piece's data() may point into *s.
  size_t total = s->size();
  for (const NumberText* piece : pieces) total += static_cast<size_t>(piece->size());
  size_t position = s->size();
  s->resize(total);
  for (const NumberText* piece : pieces) {
    // memcpy needs valid pointers even for a length of zero, so an empty piece with a null data()
    // must not reach it.
    if (piece->size() == 0) continue;
    std::memcpy(&(*s)[position], piece->data(), piece->size());
    position += piece->size();
  }
}

std::string ConcatPieces(std::initializer_list<const NumberText*> pieces) {
  std::string result;
  AppendPieces(&result, pieces);
  return result;
}

// True when some byte of the word is below 14, i.e. may be "\r" or "\n".
bool HasByteBelow14(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  // Subtracting 14 sets a byte's high bit if the byte was below 14: 0x0A gives 0xFC, while 0x41
  // gives 0x33. `~word` drops bytes that had the high bit already, such as 0xC3. A borrow can mark
  // a higher byte wrongly, but only when a lower one really was below 14, so the yes-or-no answer
  // holds.
  return ((word - kOnes * 14) & ~word & kHighBits) != 0;
}

}  // namespace

void ReplaceCharacters(std::string* s, const char* remove, char replacement) {
  // Scanned as NUL-terminated text: nothing after an embedded NUL changes.
  for (char* p = s->data(); *p != '\0'; ++p) {
    // The loop has excluded NUL by now, which strchr would otherwise find at the end of `remove`.
    if (std::strchr(remove, *p) != nullptr) *p = replacement;
  }
}

void StripWhitespace(std::string* s) {
  size_t end = s->size();
  while (end > 0 && IsWhitespace((*s)[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsWhitespace((*s)[begin])) ++begin;
  // The tail goes first because `end` counts from the old start: "  ab " has end 4 and begin 2,
  // and becomes "  ab", then "ab". For an all-blank string both are 0 and everything is erased.
  s->erase(end);
  s->erase(0, begin);
}

void ReplaceSubstringInto(const std::string& s, const std::string& old_sub,
                          const std::string& new_sub, bool replace_all, std::string* output) {
  // An empty pattern is found at every position without advancing `start`, so replacing all would
  // never finish; the text is copied unchanged instead.
  if (old_sub.empty()) {
    output->append(s);
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t found = s.find(old_sub, start);
    if (found == std::string::npos) break;
    output->append(s, start, found - start);
    output->append(new_sub);
    // Resumes behind the match and never rescans `new_sub`: "aaa" with "aa" replaced by "b" gives
    // "ba".
    start = found + old_sub.size();
    if (!replace_all) break;
  }
  output->append(s, start, std::string::npos);
}

std::string ReplaceSubstring(const std::string& s, const std::string& old_sub,
                             const std::string& new_sub, bool replace_all) {
  std::string result;
  ReplaceSubstringInto(s, old_sub, new_sub, replace_all, &result);
  return result;
}

int32_t ReplaceAllSubstrings(const std::string& old_sub, const std::string& new_sub,
                             std::string* s) {
  TVX_CHECK(s != nullptr);
  if (s->empty() || old_sub.empty()) return 0;
  std::string result;
  int32_t count = 0;
  size_t start = 0;
  for (size_t found; (found = s->find(old_sub, start)) != std::string::npos;) {
    result.append(*s, start, found - start);
    result.append(new_sub);
    start = found + old_sub.size();
    ++count;
  }
  result.append(*s, start, std::string::npos);
  // Both patterns are last read before this swap, so either may refer to *s itself.
  s->swap(result);
  return count;
}

void SplitByAnyChar(TextPiece text, const char* delimiters, std::vector<std::string>* parts) {
  // Without delimiters the whole text is one part, and an empty text gives none.
  if (delimiters == nullptr || delimiters[0] == '\0') {
    if (!text.empty()) parts->push_back(text.ToString());
    return;
  }
  // A single delimiter needs no set lookup, so a pointer scan does it. Both paths skip runs of
  // delimiters: ",a,,b" gives "a" and "b".
  if (delimiters[1] == '\0') {
    const char delimiter = delimiters[0];
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      if (*p == delimiter) {
        ++p;
        continue;
      }
      const char* start = p;
      while (p < end && *p != delimiter) ++p;
      parts->emplace_back(start, p);
    }
    return;
  }
  const TextPiece set(delimiters);
  int64_t begin = text.FindFirstNotOf(set, 0);
  while (begin != TextPiece::npos) {
    const int64_t end = text.FindFirstOf(set, begin);
    if (end == TextPiece::npos) {
      parts->push_back(text.Substr(begin).ToString());
      return;
    }
    parts->push_back(text.Substr(begin, end - begin).ToString());
    begin = text.FindFirstNotOf(set, end);
  }
}

void SplitByAnyCharAllowEmpty(TextPiece text, const char* delimiters,
                              std::vector<std::string>* parts) {
  const TextPiece set(delimiters);
  int64_t begin = 0;
  for (;;) {
    const int64_t end = text.FindFirstOf(set, begin);
    if (end == TextPiece::npos) {
      parts->push_back(text.Substr(begin).ToString());
      return;
    }
    parts->push_back(text.Substr(begin, end - begin).ToString());
    // May step to the very end of the text, where the next round adds a last empty part: "a,"
    // gives "a" and "". An empty text gives one empty part.
    begin = end + 1;
  }
}

void JoinStringList(const std::vector<std::string>& elements, const char* separator,
                    std::string* result) {
  TVX_CHECK(result != nullptr);
  // Cleared before the elements are read, so `result` must not be one of them.
  result->clear();
  if (elements.empty()) return;
  const size_t separator_length = std::strlen(separator);
  // The early return for an empty list keeps this unsigned subtraction from wrapping. Three 2-byte
  // elements joined by ", " need 2 * 2 + 6 = 10 bytes.
  size_t total = separator_length * (elements.size() - 1);
  for (const std::string& element : elements) total += element.size();
  result->reserve(total);
  result->append(elements[0]);
  for (size_t i = 1; i < elements.size(); ++i) {
    result->append(separator, separator_length);
    result->append(elements[i]);
  }
}

// The list holds only the arguments' addresses. That suffices even for temporaries, which live
// until the caller's full expression ends.
std::string ConcatPieces2(const NumberText& a, const NumberText& b) {
  return ConcatPieces({&a, &b});
}
std::string ConcatPieces3(const NumberText& a, const NumberText& b, const NumberText& c) {
  return ConcatPieces({&a, &b, &c});
}
std::string ConcatPieces4(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d) {
  return ConcatPieces({&a, &b, &c, &d});
}
std::string ConcatPieces5(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e) {
  return ConcatPieces({&a, &b, &c, &d, &e});
}
std::string ConcatPieces6(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f) {
  return ConcatPieces({&a, &b, &c, &d, &e, &f});
}
std::string ConcatPieces7(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g) {
  return ConcatPieces({&a, &b, &c, &d, &e, &f, &g});
}
std::string ConcatPieces8(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g, const NumberText& h) {
  return ConcatPieces({&a, &b, &c, &d, &e, &f, &g, &h});
}
std::string ConcatPieces9(const NumberText& a, const NumberText& b, const NumberText& c,
                          const NumberText& d, const NumberText& e, const NumberText& f,
                          const NumberText& g, const NumberText& h, const NumberText& i) {
  return ConcatPieces({&a, &b, &c, &d, &e, &f, &g, &h, &i});
}

void AppendPieceToString(std::string* s, const NumberText& a) { AppendPieces(s, {&a}); }
void AppendPiecesToString2(std::string* s, const NumberText& a, const NumberText& b) {
  AppendPieces(s, {&a, &b});
}
void AppendPiecesToString3(std::string* s, const NumberText& a, const NumberText& b,
                           const NumberText& c) {
  AppendPieces(s, {&a, &b, &c});
}
void AppendPiecesToString4(std::string* s, const NumberText& a, const NumberText& b,
                           const NumberText& c, const NumberText& d) {
  AppendPieces(s, {&a, &b, &c, &d});
}

// Compacts the buffer with two indexes. `write` never passes `read`, since a "\r" is consumed
// without output and its "\n" is written only once the next byte is known. "a\r\rb\r\n" thus
// becomes "a\n\nb\n", 6 bytes to 5.
void CleanLineEndingsInPlace(std::string* s, bool end_last_line) {
  const size_t length = s->size();
  char* const p = s->data();
  size_t read = 0;
  size_t write = 0;
  bool carriage_return_pending = false;
  while (read < length) {
    // A pending "\r" must put out its "\n" before anything that follows, so blocks are taken only
    // when none is pending. The last bytes, fewer than 8, go singly.
    if (!carriage_return_pending && read + 8 <= length) {
      uint64_t block;
      std::memcpy(&block, p + read, 8);
      if (!HasByteBelow14(block)) {
        // Copying through `block` keeps this valid when source and target overlap, as they do when
        // fewer than 8 bytes apart.
        if (write != read) std::memcpy(p + write, &block, 8);
        read += 8;
        write += 8;
        continue;
      }
    }
    const char c = p[read++];
    if (c == '\n') {
      p[write++] = '\n';
      carriage_return_pending = false;
    } else if (c == '\r') {
      if (carriage_return_pending) p[write++] = '\n';
      carriage_return_pending = true;
    } else {
      if (carriage_return_pending) p[write++] = '\n';
      p[write++] = c;
      carriage_return_pending = false;
    }
  }
  // A final "\r" becomes "\n" whatever `end_last_line` says. The test of `write` keeps an empty
  // result empty and guards the index below it.
  if (carriage_return_pending || (end_last_line && write > 0 && p[write - 1] != '\n')) {
    // Can grow the string by one byte and move its buffer, so the store that follows indexes *s
    // instead of using `p`.
    s->resize(write + 1);
    (*s)[write] = '\n';
  } else {
    s->resize(write);
  }
}

void CleanLineEndings(const std::string& source, std::string* output, bool end_last_line) {
  // Cleaning in place is right only when *output holds nothing else; otherwise its earlier text
  // would be rewritten too, hence the separate copy in the other branch.
  if (output->empty()) {
    output->append(source);
    CleanLineEndingsInPlace(output, end_last_line);
  } else {
    std::string copy = source;
    CleanLineEndingsInPlace(&copy, end_last_line);
    output->append(copy);
  }
}

}  // namespace veltra::tarvex
