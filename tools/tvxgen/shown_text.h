// Bytes of the user's (names, paths, a plugin's error) as tvxgen shows them:
// in its messages, one line each on a terminal, and in the JSON it writes,
// valid UTF-8 however the bytes came.
#ifndef TOOLS_TVXGEN_SHOWN_TEXT_H_
#define TOOLS_TVXGEN_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tvxgen {

// The length of the UTF-8 sequence that starts at `text[at]` (1 to 4), or 0
// when the bytes there are no valid UTF-8 (a stray continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t Utf8SequenceAt(std::string_view text, size_t at);

// `text` for a message line: every control character (C0, DEL and the C1
// range U+0080 to U+009F) and every byte that is no valid UTF-8 is written
// as an escape, \n, \r and \t for those three and \xNN (two lower-case hex
// digits per byte) for the others; everything else is kept. A newline in a
// name thus cannot split a problem over two lines, and no byte of a name
// reaches the terminal as a command.
std::string ShownText(std::string_view text);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SHOWN_TEXT_H_
