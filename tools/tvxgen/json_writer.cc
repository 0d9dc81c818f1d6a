#include "tools/tvxgen/json_writer.h"

#include <cstdio>

#include "tools/tvxgen/shown_text.h"

namespace tvxgen {

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  const auto escape = [&](unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04x", code);
    quoted += escaped;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceAt(text, i);
    if (length == 0) {
      escape(0xdc00 | c);
      ++i;
    } else if (c == '"' || c == '\\') {
      quoted.append({'\\', static_cast<char>(c)});
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      escape(c);
      ++i;
    } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      escape(static_cast<unsigned char>(text[i + 1]));  // U+0080 to U+009F
      i += 2;
    } else {
      quoted.append(text.substr(i, length));
      i += length;
    }
  }
  return quoted + "\"";
}

void JsonWriter::BeginElement() {
  if (after_key_) {
    after_key_ = false;  // the value of a member: its key had the comma
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
  if (pending_break_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<size_t>(pending_break_), ' ');
    pending_break_ = -1;
  }
}

void JsonWriter::Key(std::string_view key) {
  BeginElement();
  out_ += JsonString(key);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeginElement();
  out_ += JsonString(text);
}

void JsonWriter::Number(int64_t number) {
  BeginElement();
  out_ += std::to_string(number);
}

void JsonWriter::Open(char bracket) {
  BeginElement();
  out_ += bracket;
  first_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  if (pending_break_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<size_t>(pending_break_), ' ');
    pending_break_ = -1;
  }
  out_ += bracket;
  first_.pop_back();
}

std::string JsonWriter::Release() {
  out_ += '\n';
  return std::move(out_);
}

}  // namespace tvxgen
