// printf-style formatting into std::string.
//
// The formats are always literals of the calling code, checked by the
// compiler through the format attribute; text that came from input is
// passed as a "%s" argument, never as a format.
#ifndef VELTRA_TARVEX_STRING_PRINTF_H_
#define VELTRA_TARVEX_STRING_PRINTF_H_

#include <cstdarg>
#include <string>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

// Appends the formatted text. Results shorter than 1024 bytes are built
// without touching the heap.
void AppendVFormat(std::string* output, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears *output, appends the formatted text and returns *output.
const std::string& AssignFormat(std::string* output, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void AppendFormat(std::string* output, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

inline constexpr int kStringPrintfVectorMaxArgs = 32;

// Fills the "%s" directives of `format` with the vector's strings in order;
// directives past the end of the vector take empty strings. More than
// kStringPrintfVectorMaxArgs strings is a failed CHECK. Only "%s" (with an
// optional "-" flag, width and precision) and "%%" are directives here;
// anything else after a "%" is copied as it stands, since every argument is
// a string.
std::string StringPrintfVector(const char* format, const std::vector<std::string>& v);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_STRING_PRINTF_H_
