// Debug text of messages: the text printer with fixed options.
#include <cstdio>
#include <string>

#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

// What was printed is the result even when printing stopped early.
std::string PrintWith(const TextFormat::Printer& printer, const Message& message) {
  std::string text;
  io::StringOutputStream stream(&text);
  printer.PrintToStream(message, &stream);
  return text;
}

}  // namespace

std::string Message::ToDebugText() const {
  TextFormat::Printer printer;
  printer.SetExpandAny(true);
  return PrintWith(printer, *this);
}

std::string Message::ToShortDebugText() const {
  TextFormat::Printer printer;
  printer.SetExpandAny(true);
  printer.SetSingleLineMode(true);
  std::string text = PrintWith(printer, *this);
  // One-line mode ends every value with a blank.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Message::ToUtf8DebugText() const {
  TextFormat::Printer printer;
  printer.SetExpandAny(true);
  printer.SetValuePrinter(new TextFormat::Printer::FastFieldValuePrinterUtf8Escaping);
  return PrintWith(printer, *this);
}

void Message::PrintDebugText() const { std::printf("%s", ToDebugText().c_str()); }

}  // namespace veltra::tarvex
