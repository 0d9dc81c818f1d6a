// strings::Substitute: positional templates with the placeholders $0 to $9.
//
// "$n" stands for argument n and "$$" for one "$". The output length is
// computed first, so the result grows once. A placeholder that names a
// missing argument, or a "$" followed by anything else, is an ERROR record
// and leaves the output unchanged.
#ifndef VELTRA_TARVEX_SUBSTITUTE_H_
#define VELTRA_TARVEX_SUBSTITUTE_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex::strings {

// One argument: text it points at, or an integer written into its own
// buffer. The default-constructed argument is absent (null text, size -1).
// It may point into itself, so it is never copied or kept.
class SubstituteArg {
 public:
  SubstituteArg() : text_(nullptr), size_(-1) {}
  SubstituteArg(const char* text);          // NOLINT: implicit by design
  SubstituteArg(const std::string& text);   // NOLINT
  SubstituteArg(TextPiece text);            // NOLINT
  SubstituteArg(int value);                 // NOLINT
  SubstituteArg(unsigned value);            // NOLINT
  SubstituteArg(long value);                // NOLINT
  SubstituteArg(unsigned long value);       // NOLINT
  SubstituteArg(long long value);           // NOLINT
  SubstituteArg(unsigned long long value);  // NOLINT
  SubstituteArg(const SubstituteArg&) = delete;
  SubstituteArg& operator=(const SubstituteArg&) = delete;

  const char* data() const { return text_; }
  int32_t size() const { return size_; }
  bool absent() const { return size_ < 0; }

 private:
  void SetText(const char* data, uint64_t size);

  const char* text_;
  int32_t size_;
  char scratch_[32];
};

// Appends `format` to *output with the placeholders filled in.
void SubstituteInto(std::string* output, const char* format,
                    const SubstituteArg& a0 = SubstituteArg(),
                    const SubstituteArg& a1 = SubstituteArg(),
                    const SubstituteArg& a2 = SubstituteArg(),
                    const SubstituteArg& a3 = SubstituteArg(),
                    const SubstituteArg& a4 = SubstituteArg(),
                    const SubstituteArg& a5 = SubstituteArg(),
                    const SubstituteArg& a6 = SubstituteArg(),
                    const SubstituteArg& a7 = SubstituteArg(),
                    const SubstituteArg& a8 = SubstituteArg(),
                    const SubstituteArg& a9 = SubstituteArg());

std::string Substitute(const std::string& format,
                       const SubstituteArg& a0 = SubstituteArg(),
                       const SubstituteArg& a1 = SubstituteArg(),
                       const SubstituteArg& a2 = SubstituteArg(),
                       const SubstituteArg& a3 = SubstituteArg(),
                       const SubstituteArg& a4 = SubstituteArg(),
                       const SubstituteArg& a5 = SubstituteArg(),
                       const SubstituteArg& a6 = SubstituteArg(),
                       const SubstituteArg& a7 = SubstituteArg(),
                       const SubstituteArg& a8 = SubstituteArg(),
                       const SubstituteArg& a9 = SubstituteArg());

}  // namespace veltra::tarvex::strings

#endif  // VELTRA_TARVEX_SUBSTITUTE_H_
