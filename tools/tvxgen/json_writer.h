// JsonWriter: the text writer of the JSON reports tvxgen writes
// (--layout_out, --outline_out), as CppPrinter is the C++ back end's. The
// writer puts the commas and the quotes; the report says where its lines
// break, so each report's function shows the shape of what it writes.
#ifndef TOOLS_TVXGEN_JSON_WRITER_H_
#define TOOLS_TVXGEN_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvxgen {

// `text` as a JSON string, in quotes, always valid UTF-8: '"' and '\' escaped,
// control characters (C0, DEL, U+0080 to U+009F) as \u00XX, valid UTF-8 as it
// is, and each byte that is no valid UTF-8 (a name is any bytes a schema
// holds) as the lone low surrogate \udcXX for byte 0xXX, which no valid text
// gives: a reader tells such bytes from text and can get them back (Python's
// "surrogateescape" error handler reads them so).
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next member of the object being written.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(int64_t number);
  // The next element, member or closing bracket starts a line, indented by
  // `indent` spaces (after the comma that comes before an element).
  void LineBreak(int indent) { pending_break_ = indent; }

  // The document, ended by a newline.
  std::string Release();

 private:
  // Puts the comma and the line break due before a value or a key.
  void BeginElement();
  void Open(char bracket);
  void Close(char bracket);

  std::string out_;
  std::vector<bool> first_;  // per open container: whether nothing is in it yet
  bool after_key_ = false;
  int pending_break_ = -1;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_JSON_WRITER_H_
