// Text format of every top-level dataset type. The first byte picks the type
// (low bits) and the mode (bit 7): the rest is either text to parse, or wire
// bytes whose message is printed first. Whatever parses must print, parse
// back and print again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/dataset_types.h"
#include "veltra/tarvex/text_format.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::TextFormat;

template <typename T>
void CheckRoundTrip(const T& message) {
  TextFormat::Printer printer;
  // Unknown fields print as numbers, which a default parser refuses.
  printer.SetHideUnknownFields(true);
  std::string text;
  if (!printer.WriteToString(message, &text)) Disagree("print failed");
  T reparsed;
  TextFormat::Parser parser;
  if (!parser.ParseText(text, &reparsed)) Disagree("printed text does not parse");
  std::string again;
  if (!printer.WriteToString(reparsed, &again)) Disagree("print failed");
  if (again != text) Disagree("text round trip changed the text");
}

struct CheckText {
  const char* data;
  size_t size;
  bool wire;

  template <typename T>
  void operator()() const {
    T message;
    if (wire) {
      if (!message.ParseFromArray(data, static_cast<int>(size))) return;
    } else {
      TextFormat::Parser parser;
      if (!parser.ParseText(std::string(data, size), &message)) return;
      // Partial messages print fine but do not parse back by default.
      if (!message.IsInitialized()) return;
    }
    CheckRoundTrip(message);
  }
};

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (tarvex_fuzz::SilenceLogs(), true);
  (void)silenced;
  if (size == 0 || size > (1u << 20)) return 0;
  tarvex_fuzz::VisitDatasetType(
      data[0] & 0x7f, tarvex_fuzz::CheckText{reinterpret_cast<const char*>(data) + 1, size - 1,
                                             (data[0] & 0x80) != 0});
  return 0;
}
