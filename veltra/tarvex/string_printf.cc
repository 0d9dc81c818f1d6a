// printf-style formatting into std::string.
#include "veltra/tarvex/string_printf.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits at *p, saturating far above any sane width.
size_t ReadCount(const char*& p) {
  size_t count = 0;
  while (IsDigit(*p)) {
    if (count < (1u << 20)) count = count * 10 + static_cast<size_t>(*p - '0');
    ++p;
  }
  return count;
}

}  // namespace

void AppendVFormat(std::string* output, const char* format, va_list args) {
  char stack_buffer[1024];
  va_list copy;
  va_copy(copy, args);
  const int result = std::vsnprintf(stack_buffer, sizeof(stack_buffer), format, copy);
  va_end(copy);
  if (result < 0) return;
  if (result < static_cast<int>(sizeof(stack_buffer))) {
    output->append(stack_buffer, result);
    return;
  }
  const size_t length = static_cast<size_t>(result) + 1;
  std::unique_ptr<char[]> heap_buffer(new char[length]);
  va_copy(copy, args);
  const int second = std::vsnprintf(heap_buffer.get(), length, format, copy);
  va_end(copy);
  if (second >= 0 && second <= result) output->append(heap_buffer.get(), second);
}

std::string FormatToString(const char* format, ...) {
  std::string result;
  va_list args;
  va_start(args, format);
  AppendVFormat(&result, format, args);
  va_end(args);
  return result;
}

const std::string& AssignFormat(std::string* output, const char* format, ...) {
  output->clear();
  va_list args;
  va_start(args, format);
  AppendVFormat(output, format, args);
  va_end(args);
  return *output;
}

void AppendFormat(std::string* output, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendVFormat(output, format, args);
  va_end(args);
}

std::string StringPrintfVector(const char* format, const std::vector<std::string>& v) {
  TVX_CHECK_LE(v.size(), kStringPrintfVectorMaxArgs)
      .AppendText("StringPrintfVector currently only supports up to ")
      .AppendInt32(kStringPrintfVectorMaxArgs)
      .AppendText(" arguments. ")
      .AppendText("Feel free to add support for more if you need it.");
  // The format is not handed to printf: it may not be a literal, and every
  // argument is a string, so "%s" is the only conversion that can apply.
  std::string result;
  size_t next_arg = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      result.push_back(*p++);
      continue;
    }
    const char* directive = p++;
    if (*p == '%') {
      result.push_back('%');
      ++p;
      continue;
    }
    bool left_adjust = false;
    while (*p == '-') {
      left_adjust = true;
      ++p;
    }
    const size_t width = ReadCount(p);
    bool has_precision = false;
    size_t precision = 0;
    if (*p == '.') {
      ++p;
      has_precision = true;
      precision = ReadCount(p);
    }
    if (*p != 's') {
      // Not a string directive: keep its text as it stands.
      result.append(directive, p - directive);
      continue;
    }
    ++p;
    // The strings are taken as NUL-terminated text, as printf would.
    const char* text = next_arg < v.size() ? v[next_arg].c_str() : "";
    ++next_arg;
    size_t length = std::strlen(text);
    if (has_precision && precision < length) length = precision;
    const size_t padding = width > length ? width - length : 0;
    if (!left_adjust) result.append(padding, ' ');
    result.append(text, length);
    if (left_adjust) result.append(padding, ' ');
  }
  return result;
}

}  // namespace veltra::tarvex
