/*
 * Keeps problems and warnings in two separate lists and renders either as text, one line per
 * entry; escaping happens only when a line is built, so the lists hold unescaped text.
 */
#include "tools/tvxgen/diagnostics.h"

#include "tools/tvxgen/shown_text.h"

namespace tvxgen {

std::string Diagnostic::ToString() const {
  std::string text = ShownText(file);
  if (pos.line > 0) {
    text += ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
  }
  text += ": ";
  text += ShownText(message);
  return text;
}

void Diagnostics::Add(const std::string& file, SourcePos pos, std::string message) {
  list_.push_back(Diagnostic{file, pos, std::move(message)});
}

void Diagnostics::AddWarning(const std::string& file, SourcePos pos, std::string message) {
  // The prefix becomes part of the stored message, so both lists can share one formatter.
  warnings_.push_back(Diagnostic{file, pos, "warning: " + std::move(message)});
}

void Diagnostics::Append(const Diagnostics& other) {
  list_.insert(list_.end(), other.list_.begin(), other.list_.end());
  warnings_.insert(warnings_.end(), other.warnings_.begin(), other.warnings_.end());
}

namespace {

std::string Lines(const std::vector<Diagnostic>& list) {
  std::string text;
  for (const Diagnostic& d : list) {
    text += d.ToString();
    text += '\n';
  }
  return text;
}

}  // namespace

std::string Diagnostics::ToString() const { return Lines(list_); }

std::string Diagnostics::WarningsToString() const { return Lines(warnings_); }

}  // namespace tvxgen
