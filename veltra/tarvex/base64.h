// Base64 in the standard and the web-safe alphabet of RFC 4648.
//
// The encoders write exactly the RFC 4648 text, with or without "="
// padding. The decoders skip whitespace, accept "." as well as "=" for
// padding and allow the padding to be left out, but reject a wrong number
// of padding characters and anything but whitespace and padding after the
// data. Sizes are int32 byte counts.
#ifndef VELTRA_TARVEX_BASE64_H_
#define VELTRA_TARVEX_BASE64_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kWebSafeBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// 256-entry tables: alphabet character -> 0..63; every other byte -> 255.
extern const unsigned char* const kBase64DecodeTable;
extern const unsigned char* const kWebSafeBase64DecodeTable;

// The encoded length of `input_length` bytes.
int32_t Base64EscapedLength(int32_t input_length, bool do_padding);
int32_t Base64EscapedLengthPadded(int32_t input_length);

// Encodes into `dest` (no NUL written) and returns the characters written,
// or 0 for an empty input or an output that is too small.
int32_t Base64EncodeWithAlphabet(const unsigned char* src, int32_t src_length, char* dest,
                                 int32_t dest_size, const char* alphabet, bool do_padding);
void Base64EncodeToStringWithAlphabet(const unsigned char* src, int32_t src_length,
                                      std::string* dest, bool do_padding, const char* alphabet);

int32_t Base64EncodeToBuffer(const unsigned char* src, int32_t src_length, char* dest,
                             int32_t dest_size);
int32_t WebSafeBase64EncodeToBuffer(const unsigned char* src, int32_t src_length, char* dest,
                                    int32_t dest_size, bool do_padding);
void Base64EncodeToStringWithPadding(const unsigned char* src, int32_t src_length,
                                     std::string* dest, bool do_padding);
void WebSafeBase64EncodeToStringWithPadding(const unsigned char* src, int32_t src_length,
                                            std::string* dest, bool do_padding);
void Base64EncodeToString(const unsigned char* src, int32_t src_length, std::string* dest);
void WebSafeBase64EncodeToString(const unsigned char* src, int32_t src_length,
                                 std::string* dest);
void WebSafeBase64EncodeToStringPadded(const unsigned char* src, int32_t src_length,
                                       std::string* dest);

// Decodes with `table` and returns the bytes decoded, or -1 for bad input
// or too small an output. A null `dest` only counts the bytes.
int32_t Base64DecodeWithTable(const char* src, int32_t src_length, char* dest,
                              int32_t dest_size, const unsigned char* table);
int32_t WebSafeBase64DecodeToBuffer(const char* src, int32_t src_length, char* dest,
                                    int32_t dest_size);
// On failure *dest is cleared and the result is false.
bool Base64DecodeToString(const char* src, int32_t src_length, std::string* dest);
bool WebSafeBase64DecodeToString(const char* src, int32_t src_length, std::string* dest);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_BASE64_H_
