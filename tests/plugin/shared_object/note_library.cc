// A shared object built on an installed Tarvex with pkg-config's flags
// alone: RoundTripNote fills a message of note.tvx, serializes it, parses
// the bytes into a second message and writes that one's text format into
// `out`. Returns false when any step fails or the text does not fit.
#include <cstddef>
#include <cstring>
#include <string>

#include "note.tvx.h"
#include "veltra/tarvex/text_format.h"

extern "C" bool RoundTripNote(const char* text, int count, char* out, size_t out_size) {
  shared::Note note;
  note.set_text(text);
  note.set_count(count);
  note.add_tags("first");
  note.add_tags("second");
  std::string bytes, printed;
  shared::Note parsed;
  if (!note.SerializeToString(&bytes) || !parsed.ParseFromString(bytes) ||
      !veltra::tarvex::TextFormat::WriteToString(parsed, &printed) ||
      printed.size() >= out_size) {
    return false;
  }
  std::memcpy(out, printed.c_str(), printed.size() + 1);
  return true;
}
