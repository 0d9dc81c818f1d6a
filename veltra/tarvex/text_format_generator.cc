// Text generators and field value printers of the text printer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/io/zero_copy_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

// Collects everything emitted into one string; serves the string-returning
// value printers.
class StringBaseTextGenerator : public TextFormat::BaseTextGenerator {
 public:
  // Appends exactly size bytes, so embedded null bytes survive. No indentation is added here,
  // unlike in Printer::TextGenerator, because a value printer's string is a fragment rather than
  // whole lines.
  void Emit(const char* text, size_t size) override { text_.append(text, size); }
  // Returns the string by mutable reference so that the Format methods below can move it out
  // instead of copying it. After such a move the generator is of no further use.
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Lets a string-returning FieldValuePrinter serve as a value printer.
class FieldValuePrinterWrapper : public TextFormat::FastFieldValuePrinter {
 public:
  // Takes ownership of delegate: the destructor deletes it, so it must come from new and must not
  // be deleted elsewhere.
  explicit FieldValuePrinterWrapper(TextFormat::FieldValuePrinter* delegate)
      : delegate_(delegate) {}
  ~FieldValuePrinterWrapper() override { delete delegate_; }

  void WriteBool(bool value, TextFormat::BaseTextGenerator* generator) const override {
    // The delegate builds a complete string first and the generator then receives it in one piece.
    // The other overrides work the same way, so a custom printer costs a temporary string per
    // call.
    generator->EmitText(delegate_->FormatBool(value));
  }
  void WriteInt32(int32_t value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatInt32(value));
  }
  void WriteUInt32(uint32_t value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatUInt32(value));
  }
  void WriteInt64(int64_t value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatInt64(value));
  }
  void WriteUInt64(uint64_t value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatUInt64(value));
  }
  void WriteFloat(float value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatFloat(value));
  }
  void WriteDouble(double value, TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatDouble(value));
  }
  void WriteString(const std::string& value,
                   TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatString(value));
  }
  void WriteBytes(const std::string& value,
                  TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatBytes(value));
  }
  void WriteEnum(int32_t number, const std::string& name,
                 TextFormat::BaseTextGenerator* generator) const override {
    // Both the number and the name go to the delegate, so it may print either one. The base fast
    // printer uses the name and ignores the number.
    generator->EmitText(delegate_->FormatEnum(number, name));
  }
  // The two position arguments are dropped because FormatFieldName has no parameters for them. A
  // delegate therefore prints the same name wherever the field stands.
  void WriteFieldNameAt(const Message& message, int, int, const Reflection* reflection,
                        const FieldDescriptor* field,
                        TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatFieldName(message, reflection, field));
  }
  void WriteFieldName(const Message& message, const Reflection* reflection,
                      const FieldDescriptor* field,
                      TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(delegate_->FormatFieldName(message, reflection, field));
  }
  void WriteMessageStart(const Message& message, int field_index, int field_count,
                         bool single_line_mode,
                         TextFormat::BaseTextGenerator* generator) const override {
    // The delegate's text must bring its own newline in multi-line mode. The generator indents by
    // the newlines it sees, so a start without one leaves the first field on the same line.
    generator->EmitText(
        delegate_->FormatMessageStart(message, field_index, field_count, single_line_mode));
  }
  void WriteMessageEnd(const Message& message, int field_index, int field_count,
                       bool single_line_mode,
                       TextFormat::BaseTextGenerator* generator) const override {
    generator->EmitText(
        delegate_->FormatMessageEnd(message, field_index, field_count, single_line_mode));
  }

 private:
  // Owned; deleted by the destructor.
  TextFormat::FieldValuePrinter* delegate_;
};

// Adds the surrounding quotes but does no escaping. The caller must pass text whose quotes and
// newlines are already escaped, or the printed literal would end early.
void EmitQuoted(const std::string& escaped, TextFormat::BaseTextGenerator* generator) {
  generator->EmitLiteral("\"");
  generator->EmitText(escaped);
  generator->EmitLiteral("\"");
}

}  // namespace

namespace internal {
// The result is allocated with new and belongs to the caller. Deleting it also deletes printer, so
// the caller gives up printer here.
TextFormat::FastFieldValuePrinter* WrapLegacyValuePrinter(TextFormat::FieldValuePrinter* printer) {
  return new FieldValuePrinterWrapper(printer);
}
}  // namespace internal

// --- BaseTextGenerator ----------------------------------------------------------

TextFormat::BaseTextGenerator::~BaseTextGenerator() {}

// --- Printer::TextGenerator -------------------------------------------------------

TextFormat::Printer::TextGenerator::TextGenerator(io::ZeroCopyOutputStream* sink,
                                                  bool marker_request, int32_t base_depth)
    : sink_(sink), marker_pending_(marker_request), depth_(base_depth), base_depth_(base_depth) {}

// Hands the unused tail of the last buffer back to the stream. Without this the stream would count
// the whole buffer as written, and the output would end in stray bytes.
TextFormat::Printer::TextGenerator::~TextGenerator() {
  // After a failed Next there is no valid buffer to return, hence the test of failed_. A full
  // window needs no BackUp.
  if (!failed_ && window_left_ > 0) sink_->BackUp(window_left_);
}

// Changes only the depth. Spaces are written later, when the next text begins a line, so Indent
// may be called in the middle of a line.
void TextFormat::Printer::TextGenerator::Indent() { ++depth_; }

void TextFormat::Printer::TextGenerator::Outdent() {
  // The zero test keeps depth_ from becoming negative. IndentWidth converts it to size_t, where -1
  // would turn into an enormous count of spaces.
  if (depth_ == 0 || depth_ < base_depth_) {
    TVX_LOG_AT(ERROR, 1288).AppendText(" Outdent() without matching Indent().");
    return;
  }
  --depth_;
}

// Two spaces per level, so depth 3 gives 6.
size_t TextFormat::Printer::TextGenerator::IndentWidth() const {
  return 2 * static_cast<size_t>(depth_);
}

// Splits the text at newlines when there is indentation to insert. At depth 1, the text "x {\ny"
// becomes two writes: "x {\n", then two spaces and "y".
void TextFormat::Printer::TextGenerator::Emit(const char* text, size_t size) {
  if (depth_ > 0) {
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
      if (text[i] == '\n') {
        // The piece includes its newline, hence the + 1. The flag is set after the write, so that
        // the indentation goes before the next piece and not before this one.
        WriteRaw(text + written, i - written + 1);
        written = i + 1;
        line_start_ = true;
      }
    }
    // Writes what follows the last newline. If the text ended in a newline the size is 0 and
    // WriteRaw returns at once, leaving line_start_ set for the next call.
    WriteRaw(text + written, size - written);
    return;
  }
  WriteRaw(text, size);
  // At depth 0 inner newlines need no spaces, so the text goes out whole. A final newline must
  // still be remembered, because Indent may be called before the next text.
  if (size > 0 && text[size - 1] == '\n') line_start_ = true;
}

// Puts pending indentation before the data. Once failed_ is set the output is dropped silently.
// Empty data must not use up line_start_, or the next real text would lose its indentation.
void TextFormat::Printer::TextGenerator::WriteRaw(const char* data, size_t size) {
  if (failed_ || size == 0) return;
  if (line_start_) {
    line_start_ = false;
    // An otherwise empty line is indented too: "\n" at depth 1 comes out as two spaces and the
    // newline.
    if (depth_ != 0 && !WriteSpaces(IndentWidth())) return;
  }
  Copy(data, size);
}

// Fills the stream's buffers directly, going on into new ones as needed. With count 6 and 4 bytes
// left, it writes 4 spaces, fetches a buffer and writes the other 2.
bool TextFormat::Printer::TextGenerator::WriteSpaces(size_t count) {
  while (count > 0) {
    if (window_left_ == 0) {
      void* buffer;
      int size;
      // A stream may return an empty buffer with success, so the loop asks again until it has room
      // or the stream fails.
      do {
        if (!sink_->Next(&buffer, &size)) {
          failed_ = true;
          return false;
        }
      } while (size <= 0);
      window_ = static_cast<char*>(buffer);
      window_left_ = size;
    }
    const size_t chunk = std::min(count, static_cast<size_t>(window_left_));
    std::memset(window_, ' ', chunk);
    window_ += chunk;
    window_left_ -= static_cast<int32_t>(chunk);
    count -= chunk;
  }
  return true;
}

// Copies data across as many stream buffers as it takes. With 10 bytes and a window of 4, the
// first 4 fill the old buffer; if the next holds 16, the other 6 go there and 10 bytes stay free.
bool TextFormat::Printer::TextGenerator::Copy(const char* data, size_t size) {
  // Strictly greater: data that fits exactly fills the window and leaves it at 0, and no new
  // buffer is requested before there is something to put in it.
  while (size > static_cast<size_t>(window_left_)) {
    if (window_left_ > 0) {
      std::memcpy(window_, data, window_left_);
      data += window_left_;
      size -= window_left_;
    }
    void* buffer;
    int buffer_size;
    do {
      if (!sink_->Next(&buffer, &buffer_size)) {
        failed_ = true;
        // The old window was filled just above, yet window_left_ still holds its former count.
        // Clearing it keeps the state consistent with having no buffer.
        window_left_ = 0;
        return false;
      }
    } while (buffer_size <= 0);
    window_ = static_cast<char*>(buffer);
    window_left_ = buffer_size;
  }
  std::memcpy(window_, data, size);
  window_ += size;
  window_left_ -= static_cast<int32_t>(size);
  return true;
}

// --- FastFieldValuePrinter -------------------------------------------------------------

TextFormat::FastFieldValuePrinter::FastFieldValuePrinter() {}
TextFormat::FastFieldValuePrinter::~FastFieldValuePrinter() {}

// Writes its literals straight to the generator, without building a string.
void TextFormat::FastFieldValuePrinter::WriteBool(bool value,
                                                  BaseTextGenerator* generator) const {
  if (value) {
    generator->EmitLiteral("true");
  } else {
    generator->EmitLiteral("false");
  }
}

void TextFormat::FastFieldValuePrinter::WriteInt32(int32_t value,
                                                   BaseTextGenerator* generator) const {
  // The longest 64-bit texts, "-9223372036854775808" and "18446744073709551615", take 20
  // characters, so 24 is enough for all four integer writers.
  char buffer[24];
  // The digit writer returns the end of what it wrote; subtracting the start gives the length.
  generator->Emit(buffer, WriteInt32Digits(value, buffer) - buffer);
}

void TextFormat::FastFieldValuePrinter::WriteUInt32(uint32_t value,
                                                    BaseTextGenerator* generator) const {
  char buffer[24];
  generator->Emit(buffer, WriteUInt32Digits(value, buffer) - buffer);
}

void TextFormat::FastFieldValuePrinter::WriteInt64(int64_t value,
                                                   BaseTextGenerator* generator) const {
  char buffer[24];
  generator->Emit(buffer, WriteInt64Digits(value, buffer) - buffer);
}

void TextFormat::FastFieldValuePrinter::WriteUInt64(uint64_t value,
                                                    BaseTextGenerator* generator) const {
  char buffer[24];
  generator->Emit(buffer, WriteUInt64Digits(value, buffer) - buffer);
}

void TextFormat::FastFieldValuePrinter::WriteFloat(float value,
                                                   BaseTextGenerator* generator) const {
  // NaN is handled before formatting, so its sign and payload bits cannot affect the text: it
  // reads "nan" in any case.
  if (std::isnan(value)) {
    generator->EmitLiteral("nan");
    return;
  }
  generator->EmitText(FormatFloatShortest(value));
}

void TextFormat::FastFieldValuePrinter::WriteDouble(double value,
                                                    BaseTextGenerator* generator) const {
  if (std::isnan(value)) {
    generator->EmitLiteral("nan");
    return;
  }
  generator->EmitText(FormatDoubleShortest(value));
}

void TextFormat::FastFieldValuePrinter::WriteString(const std::string& value,
                                                    BaseTextGenerator* generator) const {
  EmitQuoted(EscapeBytesCStyle(value), generator);
}

void TextFormat::FastFieldValuePrinter::WriteBytes(const std::string& value,
                                                   BaseTextGenerator* generator) const {
  // An unqualified call to a virtual method: a subclass that overrides WriteString changes bytes
  // as well, unless it overrides WriteBytes too.
  WriteString(value, generator);
}

void TextFormat::FastFieldValuePrinter::WriteEnum(int32_t, const std::string& name,
                                                  BaseTextGenerator* generator) const {
  generator->EmitText(name);
}

void TextFormat::FastFieldValuePrinter::WriteFieldNameAt(const Message& message, int, int,
                                                         const Reflection* reflection,
                                                         const FieldDescriptor* field,
                                                         BaseTextGenerator* generator) const {
  // Goes through the virtual WriteFieldName, so a subclass that overrides just that method is
  // honoured here too.
  WriteFieldName(message, reflection, field, generator);
}

// Prints the name in the form the text parser reads back: an extension in brackets, a group by the
// name of its message type, anything else by its field name.
void TextFormat::FastFieldValuePrinter::WriteFieldName(const Message&, const Reflection*,
                                                       const FieldDescriptor* field,
                                                       BaseTextGenerator* generator) const {
  if (field->is_extension()) {
    generator->EmitLiteral("[");
    generator->EmitText(field->ExtensionTextName());
    generator->EmitLiteral("]");
  } else if (field->type() == FieldDescriptor::TYPE_GROUP) {
    generator->EmitText(field->message_type()->name());
  } else {
    generator->EmitText(field->name());
  }
}

void TextFormat::FastFieldValuePrinter::WriteMessageStart(const Message&, int, int,
                                                          bool single_line_mode,
                                                          BaseTextGenerator* generator) const {
  if (single_line_mode) {
    generator->EmitLiteral(" { ");
  } else {
    generator->EmitLiteral(" {\n");
  }
}

// Writes nothing and returns false, which tells that the body was not handled here.
// FieldValuePrinterWrapper inherits this, since a string-returning printer has no method for the
// body.
bool TextFormat::FastFieldValuePrinter::WriteMessageBody(const Message&, int, int, bool,
                                                         BaseTextGenerator*) const {
  return false;
}

// Closes what WriteMessageStart opened, and both must be given the same mode. An empty message
// reads " { } " on a single line.
void TextFormat::FastFieldValuePrinter::WriteMessageEnd(const Message&, int, int,
                                                        bool single_line_mode,
                                                        BaseTextGenerator* generator) const {
  if (single_line_mode) {
    generator->EmitLiteral("} ");
  } else {
    generator->EmitLiteral("}\n");
  }
}

// --- Printer's value printers ------------------------------------------------------------

void TextFormat::Printer::DebugStringFieldValuePrinter::WriteMessageStart(
    const Message&, int, int, bool single_line_mode, BaseTextGenerator* generator) const {
  // The leading space is written on its own so that the marker can stand between it and the brace.
  // Without a marker the result equals the base printer's " { " or " {\n".
  generator->EmitLiteral(" ");
  // Only the printer's own generator carries a marker request.
  auto* text_generator = dynamic_cast<TextGenerator*>(generator);
  // With a pending marker the single-line form becomes " \t { ". For other generators the cast
  // yields null and the marker is skipped.
  if (text_generator != nullptr && text_generator->TakePendingMarker()) {
    generator->EmitLiteral("\t ");
  }
  if (single_line_mode) {
    generator->EmitLiteral("{ ");
  } else {
    generator->EmitLiteral("{\n");
  }
}

void TextFormat::Printer::FastFieldValuePrinterUtf8Escaping::WriteString(
    const std::string& value, BaseTextGenerator* generator) const {
  EmitQuoted(EscapeBytesCStyleUtf8Safe(value), generator);
}

void TextFormat::Printer::FastFieldValuePrinterUtf8Escaping::WriteBytes(
    const std::string& value, BaseTextGenerator* generator) const {
  // The qualified call bypasses the override above, so bytes keep the plain C-style escaping while
  // strings get the UTF-8 aware one. An unqualified call would treat both alike.
  FastFieldValuePrinter::WriteString(value, generator);
}

// --- FieldValuePrinter -------------------------------------------------------------------------

TextFormat::FieldValuePrinter::FieldValuePrinter() {}
TextFormat::FieldValuePrinter::~FieldValuePrinter() {}

// Defines a string-returning method that runs the fast printer into a local generator and moves
// the text out. The qualified call is not virtual, so the output is the base fast printer's. The
// fast method must take just a value and a generator.
#define TVX_FORMAT_THROUGH_FAST_PRINTER(Method, Fast, Type)  \
  std::string TextFormat::FieldValuePrinter::Method(Type value) const { \
    StringBaseTextGenerator generator;                                  \
    fast_printer_.FastFieldValuePrinter::Fast(value, &generator);       \
    return std::move(generator.text());                                 \
  }

TVX_FORMAT_THROUGH_FAST_PRINTER(FormatInt32, WriteInt32, int32_t)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatUInt32, WriteUInt32, uint32_t)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatInt64, WriteInt64, int64_t)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatUInt64, WriteUInt64, uint64_t)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatFloat, WriteFloat, float)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatDouble, WriteDouble, double)
TVX_FORMAT_THROUGH_FAST_PRINTER(FormatString, WriteString, const std::string&)

#undef TVX_FORMAT_THROUGH_FAST_PRINTER

std::string TextFormat::FieldValuePrinter::FormatBool(bool value) const {
  return value ? "true" : "false";
}

std::string TextFormat::FieldValuePrinter::FormatBytes(const std::string& value) const {
  return FormatString(value);
}

std::string TextFormat::FieldValuePrinter::FormatEnum(int32_t, const std::string& name) const {
  return name;
}

std::string TextFormat::FieldValuePrinter::FormatFieldName(const Message& message,
                                                           const Reflection* reflection,
                                                           const FieldDescriptor* field) const {
  StringBaseTextGenerator generator;
  // Written by hand because the field name needs three arguments, which the macro above cannot
  // pass.
  fast_printer_.FastFieldValuePrinter::WriteFieldName(message, reflection, field, &generator);
  return std::move(generator.text());
}

// Repeats the texts of FastFieldValuePrinter::WriteMessageStart instead of calling it, so a change
// to one needs the same change in the other. FormatMessageEnd stands in the same relation to
// WriteMessageEnd.
std::string TextFormat::FieldValuePrinter::FormatMessageStart(const Message&, int, int,
                                                              bool single_line_mode) const {
  return single_line_mode ? " { " : " {\n";
}

std::string TextFormat::FieldValuePrinter::FormatMessageEnd(const Message&, int, int,
                                                            bool single_line_mode) const {
  return single_line_mode ? "} " : "}\n";
}

}  // namespace veltra::tarvex
