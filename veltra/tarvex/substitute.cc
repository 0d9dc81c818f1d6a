// strings::Substitute and its arguments.
#include "veltra/tarvex/substitute.h"

#include <cstring>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/number_text.h"

namespace veltra::tarvex::strings {
namespace {

// A "$" and its follower, in a record that names the whole format.
void ReportBadDollar(const char* format) {
  TVX_LOG(ERROR)
      .AppendText("Invalid strings::Substitute() format string: \"")
      .AppendString(EscapeBytesCStyle(format))
      .AppendText("\".");
}

// Expects all ten entries of `args` to be non-null. The count stops at the first absent argument,
// so "$2" with two arguments given reports "asked for $2, but only 2 args".
void ReportMissingArg(const char* format, int digit, const SubstituteArg* const* args) {
  int32_t present = 0;
  while (present < 10 && !args[present]->absent()) ++present;
  TVX_LOG(ERROR)
      .AppendText("strings::Substitute format string invalid: asked for \"$")
      .AppendInt32(digit)
      .AppendText("\", but only ")
      .AppendInt32(present)
      .AppendText(" args were given.  Full format string was: \"")
      .AppendString(EscapeBytesCStyle(format))
      .AppendText("\".");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A null pointer becomes a present argument of size 0, not an absent one, so its placeholder
// expands to nothing without an error.
SubstituteArg::SubstituteArg(const char* text) {
  SetText(text, text == nullptr ? 0 : std::strlen(text));
}
SubstituteArg::SubstituteArg(const std::string& text) { SetText(text.data(), text.size()); }
SubstituteArg::SubstituteArg(TextPiece text) {
  SetText(text.data(), static_cast<uint64_t>(text.size()));
}
// The digits sit at the right end of `scratch_`, so `text_` points into this object. The size is
// the distance to the buffer's last byte, which is not counted: 3 for -42.
SubstituteArg::SubstituteArg(int value) {
  text_ = FormatInt32Right(value, scratch_);
  size_ = static_cast<int32_t>(scratch_ + kInt32RightBufferSize - 1 - text_);
}
SubstituteArg::SubstituteArg(long value) {
  text_ = FormatInt64Right(value, scratch_);
  size_ = static_cast<int32_t>(scratch_ + kInt64RightBufferSize - 1 - text_);
}
SubstituteArg::SubstituteArg(long long value) : SubstituteArg(static_cast<long>(value)) {}
// Unsigned values are written from the front of `scratch_`; the returned end pointer gives the
// size.
SubstituteArg::SubstituteArg(unsigned value) {
  text_ = scratch_;
  size_ = static_cast<int32_t>(WriteUInt32Digits(value, scratch_) - scratch_);
}
SubstituteArg::SubstituteArg(unsigned long value) {
  text_ = scratch_;
  size_ = static_cast<int32_t>(WriteUInt64Digits(value, scratch_) - scratch_);
}
SubstituteArg::SubstituteArg(unsigned long long value)
    : SubstituteArg(static_cast<unsigned long>(value)) {}

// Keeps the pointer without copying, so the caller's text must outlive this argument.
void SubstituteArg::SetText(const char* data, uint64_t size) {
  // The size is kept as int32; a larger argument cannot be represented.
  if (size > static_cast<uint64_t>(INT32_MAX)) {
    TextPiece::ReportSizeTooBig(size, "strings::Substitute argument");
  }
  text_ = data;
  size_ = static_cast<int32_t>(size);
}

// No argument may point into `*output`, because the resize below can move that buffer before the
// arguments are copied.
void SubstituteInto(std::string* output, const char* format, const SubstituteArg& a0,
                    const SubstituteArg& a1, const SubstituteArg& a2, const SubstituteArg& a3,
                    const SubstituteArg& a4, const SubstituteArg& a5, const SubstituteArg& a6,
                    const SubstituteArg& a7, const SubstituteArg& a8, const SubstituteArg& a9) {
  const SubstituteArg* const args[10] = {&a0, &a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9};

  // First pass: the exact output length, and every error before anything
  // is written.
  size_t total = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '$') {
      ++total;
      continue;
    }
    // Reading `p[1]` stays in bounds: after a final "$" it is the terminator, which falls through
    // to the error branch. Only one digit is taken, so "$12" is argument 1 followed by a literal
    // "2".
    if (IsDigit(p[1])) {
      const int digit = p[1] - '0';
      if (args[digit]->absent()) {
        ReportMissingArg(format, digit, args);
        return;
      }
      total += static_cast<size_t>(args[digit]->size());
      ++p;
    } else if (p[1] == '$') {
      ++total;
      ++p;
    } else {
      ReportBadDollar(format);
      return;
    }
  }
  if (total == 0) return;

  // For "a$0$$" with "xyz", `total` is 1 + 3 + 1 = 5, and writing begins right after the existing
  // text.
  const size_t start = output->size();
  output->resize(start + total);
  char* out = output->data() + start;
  // This pass must consume the format exactly as the first did, or `out` would miss the end of the
  // resized string. Bad placeholders have already returned, so the final branch can only be "$$".
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '$') {
      *out++ = *p;
    } else if (IsDigit(p[1])) {
      const SubstituteArg& arg = *args[p[1] - '0'];
      // An empty argument may have null data, which must not reach memcpy.
      if (arg.size() > 0) std::memcpy(out, arg.data(), arg.size());
      out += arg.size();
      ++p;
    } else {
      *out++ = '$';
      ++p;
    }
  }
}

std::string Substitute(const std::string& format, const SubstituteArg& a0,
                       const SubstituteArg& a1, const SubstituteArg& a2, const SubstituteArg& a3,
                       const SubstituteArg& a4, const SubstituteArg& a5, const SubstituteArg& a6,
                       const SubstituteArg& a7, const SubstituteArg& a8, const SubstituteArg& a9) {
  std::string result;
  // The format is read as a C string, so an embedded NUL ends it early. After a format error the
  // result is empty.
  SubstituteInto(&result, format.c_str(), a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  return result;
}

}  // namespace veltra::tarvex::strings
