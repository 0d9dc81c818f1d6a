// Bytes to C string-literal escapes and back.
//
// Escaping writes "\n", "\r", "\t", "\"", "\'" and "\\" for those six
// bytes, copies the other printable ASCII bytes, and writes every other
// byte as three octal digits ("\377") or two hexadecimal digits ("\xff").
// Unescaping reads every C escape and drops malformed ones; it never fails.
#ifndef VELTRA_TARVEX_C_ESCAPING_H_
#define VELTRA_TARVEX_C_ESCAPING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

// Appends the octal-escaped form of `bytes`, growing *output once.
void AppendEscapedBytesCStyle(TextPiece bytes, std::string* output);
std::string EscapeBytesCStyle(const std::string& bytes);
// Octal escapes, but bytes of 128 and above are copied so UTF-8 stays
// readable.
std::string EscapeBytesCStyleUtf8Safe(const std::string& bytes);
// Hexadecimal escapes; a hexadecimal digit right after a hexadecimal escape
// is escaped too, so that it cannot be read as part of it.
std::string EscapeBytesCHex(const std::string& bytes);

// The bounded escaper: writes at most `dest_length` bytes including a
// terminating NUL and returns the count without the NUL, or -1 when the
// destination is too small (it is then partly written).
int32_t EscapeBytesCStyleInto(const char* source, int32_t source_length, char* dest,
                              int32_t dest_length, bool use_hex, bool keep_utf8);

// Unescapes NUL-terminated `source` into `dest` (which may be `source`
// itself; the result is never longer) and NUL-terminates it. Returns the
// number of bytes written without the NUL. The error list is not used.
int32_t UnescapeCStyleInto(const char* source, char* dest);
int32_t UnescapeCStyleInto(const char* source, char* dest, std::vector<std::string>* errors);
// Assigns the unescaped `source` to *dest and returns its length.
int32_t UnescapeCStyleToString(const std::string& source, std::string* dest);
int32_t UnescapeCStyleToString(const std::string& source, std::string* dest,
                               std::vector<std::string>* errors);
std::string UnescapeBytesCStyle(const std::string& source);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_C_ESCAPING_H_
