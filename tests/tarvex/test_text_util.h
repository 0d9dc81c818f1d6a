// Small helpers the runtime's tests share: the text of a FATAL record, and
// byte strings written and read as spaced hex ("08 96 01").
#ifndef TESTS_TARVEX_TEST_TEXT_UTIL_H_
#define TESTS_TARVEX_TEST_TEXT_UTIL_H_

#include <cstdio>
#include <functional>
#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::testing {

// The text of the FATAL record `operation` raises, or "" when none.
inline std::string FatalText(const std::function<void()>& operation) {
  QuietLogScope quiet;
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "";
}

// Bytes from hex pairs; spaces between pairs are skipped.
inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Lower-case hex pairs separated by single spaces.
inline std::string ToHex(const std::string& bytes) {
  std::string hex;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof(buffer), hex.empty() ? "%02x" : " %02x", c);
    hex += buffer;
  }
  return hex;
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_TEST_TEXT_UTIL_H_
