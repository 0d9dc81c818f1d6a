// The text format: a human-readable form of any message, printed and parsed
// through reflection, so generated and dynamic messages work alike.
//
//   TextFormat::Printer   options record of the printer, with its owned
//                         value printers (text_format_printer.cc,
//                         text_format_generator.cc);
//   TextFormat::Parser    options record of the parser
//                         (text_format_parser.cc, text_format_parser_options.cc);
//   TextFormat::Finder    overridable lookups of extensions, Any payload
//                         types and sub-message factories;
//   ParseLocationTree     where each parsed field stood in the text;
//   Any type URLs         text_format_any.cc.
//
// Nothing here is on a wire hot path: printing and parsing text are for
// diagnostics and option values, so everything lives in .cc files.
#ifndef VELTRA_TARVEX_TEXT_FORMAT_H_
#define VELTRA_TARVEX_TEXT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/recursion_limit.h"

namespace veltra::tarvex {

class Arena;
class Descriptor;
class FieldDescriptor;
class Message;
class MessageFactory;
class MessageLite;
class Reflection;
class UnknownFieldSet;

namespace io {
class ErrorCollector;
class ZeroCopyInputStream;
class ZeroCopyOutputStream;
}  // namespace io

// --- Any type URLs ----------------------------------------------------------

// The host prefixes that the default payload lookups accept, byte for byte.
inline constexpr char kAnyHostPrefix[] = "type.veltra.dev/";
inline constexpr char kAnyAltHostPrefix[] = "type.tarvex.dev/";
inline constexpr char kAnyFullTypeName[] = "veltra.tarvex.Any";

// Splits at the last "/": *prefix (when not null) receives everything up to
// and including it, *full_name the rest. False, outputs untouched, when
// there is no "/" or it is the last byte.
bool SplitAnyTypeUrl(const std::string& type_url, std::string* prefix, std::string* full_name);
// SplitAnyTypeUrl without the prefix.
bool AnyTypeName(const std::string& type_url, std::string* full_name);
// prefix + name, with a "/" put between them unless the prefix ends in one.
std::string AnyTypeUrl(const std::string& full_name, const std::string& prefix);
// True when the message is a "veltra.tarvex.Any" whose field 1 is a
// singular string and field 2 a singular bytes field; the fields are stored
// into the outputs whenever the type name matches. A pool built from
// untrusted descriptions may declare its own Any of another shape: that is
// an ordinary message, which the printer and the parser take field by field.
bool FindAnyFields(const Message& message, const FieldDescriptor** type_url_field,
                   const FieldDescriptor** value_field);

// The two string fields of one generated Any message.
class AnyFieldPair {
 public:
  AnyFieldPair(internal::ArenaStringPtr* type_url, internal::ArenaStringPtr* value)
      : type_url_(type_url), value_(value) {}

  bool PackNamed(Arena* arena, const MessageLite& message, const std::string& prefix,
                 const std::string& full_type_name);
  bool Pack(Arena* arena, const Message& message, const std::string& prefix);
  bool PackDefault(Arena* arena, const Message& message);
  bool HoldsType(const std::string& full_type_name) const;
  bool UnpackNamed(const std::string& full_type_name, MessageLite* message) const;
  bool Unpack(Message* message) const;

 private:
  internal::ArenaStringPtr* type_url_;
  internal::ArenaStringPtr* value_;
};

// --- Parse locations -----------------------------------------------------------

// 0-based, as the tokenizer counts; {-1, -1} means unknown.
struct TextLocation {
  int32_t line = -1;
  int32_t column = -1;
};

struct TextLocationRange {
  TextLocation start;
  TextLocation end;
};

class TextFormat {
 public:
  // --- Generators --------------------------------------------------------------

  // Where printed text goes. The base keeps no indentation.
  class BaseTextGenerator {
   public:
    virtual ~BaseTextGenerator();
    virtual void Indent() {}
    virtual void Outdent() {}
    virtual size_t IndentWidth() const { return 0; }
    virtual void Emit(const char* text, size_t size) = 0;

    void EmitText(const std::string& text) { Emit(text.data(), text.size()); }
    template <size_t N>
    void EmitLiteral(const char (&text)[N]) {
      Emit(text, N - 1);
    }
  };

  // --- Value printers -------------------------------------------------------------

  // One operation per kind of value; each writes its text through the
  // generator with one Emit. Subclasses change the form of single kinds.
  class FastFieldValuePrinter {
   public:
    FastFieldValuePrinter();
    FastFieldValuePrinter(const FastFieldValuePrinter&) = delete;
    FastFieldValuePrinter& operator=(const FastFieldValuePrinter&) = delete;
    virtual ~FastFieldValuePrinter();

    virtual void WriteBool(bool value, BaseTextGenerator* generator) const;
    virtual void WriteInt32(int32_t value, BaseTextGenerator* generator) const;
    virtual void WriteUInt32(uint32_t value, BaseTextGenerator* generator) const;
    virtual void WriteInt64(int64_t value, BaseTextGenerator* generator) const;
    virtual void WriteUInt64(uint64_t value, BaseTextGenerator* generator) const;
    virtual void WriteFloat(float value, BaseTextGenerator* generator) const;
    virtual void WriteDouble(double value, BaseTextGenerator* generator) const;
    virtual void WriteString(const std::string& value, BaseTextGenerator* generator) const;
    // WriteString through the table, so a subclass's string form applies.
    virtual void WriteBytes(const std::string& value, BaseTextGenerator* generator) const;
    virtual void WriteEnum(int32_t number, const std::string& name,
                           BaseTextGenerator* generator) const;
    virtual void WriteFieldNameAt(const Message& message, int field_index, int field_count,
                                  const Reflection* reflection, const FieldDescriptor* field,
                                  BaseTextGenerator* generator) const;
    // "[ext.text.name]", a group's type name, or the field's name.
    virtual void WriteFieldName(const Message& message, const Reflection* reflection,
                                const FieldDescriptor* field,
                                BaseTextGenerator* generator) const;
    virtual void WriteMessageStart(const Message& message, int field_index, int field_count,
                                   bool single_line_mode, BaseTextGenerator* generator) const;
    // True when it printed the body itself; the base prints nothing.
    virtual bool WriteMessageBody(const Message& message, int field_index, int field_count,
                                  bool single_line_mode, BaseTextGenerator* generator) const;
    virtual void WriteMessageEnd(const Message& message, int field_index, int field_count,
                                 bool single_line_mode, BaseTextGenerator* generator) const;
  };

  // The older, string-returning form of a value printer. Printer accepts
  // one through the *Legacy setters, which wrap it.
  class FieldValuePrinter {
   public:
    FieldValuePrinter();
    FieldValuePrinter(const FieldValuePrinter&) = delete;
    FieldValuePrinter& operator=(const FieldValuePrinter&) = delete;
    virtual ~FieldValuePrinter();

    virtual std::string FormatBool(bool value) const;
    virtual std::string FormatInt32(int32_t value) const;
    virtual std::string FormatUInt32(uint32_t value) const;
    virtual std::string FormatInt64(int64_t value) const;
    virtual std::string FormatUInt64(uint64_t value) const;
    virtual std::string FormatFloat(float value) const;
    virtual std::string FormatDouble(double value) const;
    virtual std::string FormatString(const std::string& value) const;
    virtual std::string FormatBytes(const std::string& value) const;
    virtual std::string FormatEnum(int32_t number, const std::string& name) const;
    virtual std::string FormatFieldName(const Message& message, const Reflection* reflection,
                                        const FieldDescriptor* field) const;
    virtual std::string FormatMessageStart(const Message& message, int field_index,
                                           int field_count, bool single_line_mode) const;
    virtual std::string FormatMessageEnd(const Message& message, int field_index,
                                         int field_count, bool single_line_mode) const;

   private:
    FastFieldValuePrinter fast_printer_;
  };

  // --- Lookups ------------------------------------------------------------------------

  // The base operations are the default lookups; null means "not found"
  // (for the factory: let Reflection use its own).
  class Finder {
   public:
    virtual ~Finder();
    // DescriptorPool::FindExtensionByTextName on the type's own pool.
    virtual const FieldDescriptor* LookupExtension(const Message* message,
                                                   const std::string& name) const;
    virtual const FieldDescriptor* LookupExtensionByNumber(const Descriptor* descriptor,
                                                           int32_t number) const;
    // Only the two accepted host prefixes find anything, in the pool of the
    // message's own type.
    virtual const Descriptor* LookupAnyType(const Message* message, const std::string& prefix,
                                            const std::string& full_type_name) const;
    virtual MessageFactory* LookupExtensionFactory(const FieldDescriptor* field) const;
  };

  // --- Parse locations ------------------------------------------------------------------

  class ParseLocationTree {
   public:
    ParseLocationTree();
    ParseLocationTree(const ParseLocationTree&) = delete;
    ParseLocationTree& operator=(const ParseLocationTree&) = delete;
    ~ParseLocationTree();

    void AddLocation(const FieldDescriptor* field, TextLocationRange range);
    // A new empty tree for the next sub-message of `field`, owned by this one.
    ParseLocationTree* AddNested(const FieldDescriptor* field);

    // Index -1 stands for a singular field and reads entry 0. A repeated
    // field asked with -1, or a singular one with another index, is logged.
    TextLocationRange FindLocation(const FieldDescriptor* field, int index) const;
    const ParseLocationTree* FindNested(const FieldDescriptor* field, int index) const;
    void Clear();

   private:
    std::map<const FieldDescriptor*, std::vector<TextLocationRange>> locations_;
    std::map<const FieldDescriptor*, std::vector<std::unique_ptr<ParseLocationTree>>> nested_;
  };

  // --- Printer -----------------------------------------------------------------------------

  // Prints a whole message of one type; the printer calls it instead of
  // printing the fields itself.
  class CustomMessagePrinter {
   public:
    virtual ~CustomMessagePrinter();
    virtual void Print(const Message& message, bool single_line_mode,
                       BaseTextGenerator* generator) const = 0;
  };

  class Printer {
   public:
    // Writes into a ZeroCopyOutputStream with indentation; lent buffers
    // are filled as they come, and the free rest goes back at the end.
    class TextGenerator : public BaseTextGenerator {
     public:
      TextGenerator(io::ZeroCopyOutputStream* sink, bool marker_request, int32_t base_depth);
      ~TextGenerator() override;
      TextGenerator(const TextGenerator&) = delete;
      TextGenerator& operator=(const TextGenerator&) = delete;

      void Indent() override;
      void Outdent() override;
      size_t IndentWidth() const override;
      void Emit(const char* text, size_t size) override;

      bool failed() const { return failed_; }
      // True once: the caller writes the debug marker after the next
      // separator.
      bool TakePendingMarker() {
        const bool pending = marker_pending_;
        marker_pending_ = false;
        return pending;
      }

     private:
      // The printer counts the messages it is inside of here, so that the
      // depth budget of Any payloads spans one whole print.
      friend class Printer;

      void WriteRaw(const char* data, size_t size);
      // Copies into the window, asking the stream for more; false when it
      // refuses.
      bool Copy(const char* data, size_t size);
      bool WriteSpaces(size_t count);

      io::ZeroCopyOutputStream* sink_;
      char* window_ = nullptr;
      int32_t window_left_ = 0;
      bool line_start_ = true;
      bool failed_ = false;
      bool marker_pending_;
      int32_t depth_;
      int32_t base_depth_;
      // Messages being printed, the one printed now included.
      int32_t message_depth_ = 0;
    };

    // The default value printer: the base forms, plus the debug marker
    // before a sub-message's brace when one is pending.
    class DebugStringFieldValuePrinter : public FastFieldValuePrinter {
     public:
      void WriteMessageStart(const Message& message, int field_index, int field_count,
                             bool single_line_mode, BaseTextGenerator* generator) const override;
    };

    // Keeps bytes of 0x80 and above unescaped in string fields, so UTF-8
    // text stays readable; bytes fields keep the octal escapes.
    class FastFieldValuePrinterUtf8Escaping : public DebugStringFieldValuePrinter {
     public:
      void WriteString(const std::string& value, BaseTextGenerator* generator) const override;
      void WriteBytes(const std::string& value, BaseTextGenerator* generator) const override;
    };

    Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer();

    // True unless the stream refused a buffer; what was printed stays.
    bool PrintToStream(const Message& message, io::ZeroCopyOutputStream* output) const;
    bool WriteToString(const Message& message, std::string* output) const;
    bool UnknownFieldsToStream(const UnknownFieldSet& fields,
                               io::ZeroCopyOutputStream* output) const;
    bool UnknownFieldsToString(const UnknownFieldSet& fields, std::string* output) const;
    // One value (index -1 for a singular field) without label or line end.
    void FormatFieldValue(const Message& message, const FieldDescriptor* field, int index,
                          std::string* output) const;

    void SetInitialIndentLevel(int32_t indent) { base_indent_ = indent; }
    void SetSingleLineMode(bool single_line) { one_line_ = single_line; }
    void SetUseFieldNumber(bool use) { print_numbers_ = use; }
    void SetUseShortRepeatedPrimitives(bool use) { compact_repeated_ = use; }
    void SetInsertSilentMarker(bool insert) { debug_marker_ = insert; }
    void SetHideUnknownFields(bool hide) { omit_unknown_ = hide; }
    void SetPrintMessageFieldsInIndexOrder(bool in_order) { declaration_order_ = in_order; }
    void SetExpandAny(bool expand) { expand_any_values_ = expand; }
    void SetTruncateStringFieldLongerThan(int64_t length) { max_string_length_ = length; }
    void SetFinder(const Finder* finder) { type_finder_ = finder; }

    void SetUtf8Escaping(bool as_utf8);
    // Takes ownership; a null printer is refused (the current one stays).
    void SetValuePrinter(FastFieldValuePrinter* printer);
    void SetValuePrinterLegacy(FieldValuePrinter* printer);
    // False for a null key or printer and for a key that already has one;
    // true after taking ownership.
    bool AddFieldPrinter(const FieldDescriptor* field, FastFieldValuePrinter* printer);
    bool AddFieldPrinterLegacy(const FieldDescriptor* field, FieldValuePrinter* printer);
    bool AddMessagePrinter(const Descriptor* type, CustomMessagePrinter* printer);

   private:
    // PrintMessage and PrintOneField are the two frames each level of
    // nesting takes on the stack; what they do besides printing a field
    // that holds messages is left to the functions below them, out of
    // line, so that deep messages print on a small stack.
    void PrintMessage(const Message& message, TextGenerator* generator) const;
    void PrintOneField(const Message& message, const Reflection* reflection,
                       const FieldDescriptor* field, TextGenerator* generator) const;
    // True when a custom printer or an expanded Any printed the message.
    bool PrintSpecialMessage(const Message& message, const Descriptor* type,
                             TextGenerator* generator) const;
    void PrintWithoutReflection(const Message& message, TextGenerator* generator) const;
    void PrintScalarField(const Message& message, const Reflection* reflection,
                          const FieldDescriptor* field, int count,
                          TextGenerator* generator) const;
    void PrintMapField(const Message& message, const Reflection* reflection,
                       const FieldDescriptor* field, TextGenerator* generator) const;
    // True when it printed the map field, whose values are messages, from
    // the map itself (see the definition).
    bool PrintMapFieldFromMap(const Message& message, const Reflection* reflection,
                              const FieldDescriptor* field, TextGenerator* generator) const;
    void PrintSubMessage(const Message& sub, const FastFieldValuePrinter* printer, int index,
                         int count, TextGenerator* generator) const;
    void PrintValueAt(const Message& message, const Reflection* reflection,
                      const FieldDescriptor* field, int index,
                      TextGenerator* generator) const;
    void PrintFieldLabel(const Message& message, const Reflection* reflection,
                         const FieldDescriptor* field, int index, int count,
                         TextGenerator* generator) const;
    void PrintCompactRepeated(const Message& message, const Reflection* reflection,
                              const FieldDescriptor* field, TextGenerator* generator) const;
    // False, printing nothing, for an Any that cannot be expanded: no
    // payload type, a payload that does not parse, or one that would open
    // more levels than the print's depth budget has left.
    bool PrintAnyValue(const Message& message, TextGenerator* generator) const;
    void PrintUnknownFieldSet(const UnknownFieldSet& fields, TextGenerator* generator,
                              int budget) const;
    void EndValue(TextGenerator* generator) const;
    const FastFieldValuePrinter* ValuePrinterFor(const FieldDescriptor* field) const;

    int32_t base_indent_ = 0;
    bool one_line_ = false;
    bool print_numbers_ = false;
    bool compact_repeated_ = false;
    bool debug_marker_ = false;
    bool omit_unknown_ = false;
    bool declaration_order_ = false;
    bool expand_any_values_ = false;
    int64_t max_string_length_ = 0;
    std::unique_ptr<FastFieldValuePrinter> value_printer_;
    std::map<const FieldDescriptor*, std::unique_ptr<FastFieldValuePrinter>> field_printers_;
    std::map<const Descriptor*, std::unique_ptr<CustomMessagePrinter>> message_printers_;
    const Finder* type_finder_ = nullptr;
  };

  // --- Parser --------------------------------------------------------------------------------

  class Parser {
   public:
    Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser();

    // Clear the message, then read the whole text into it.
    [[nodiscard]] bool ParseText(const std::string& text, Message* output);
    [[nodiscard]] bool ParseStream(io::ZeroCopyInputStream* input, Message* output);
    // As the parse forms, without clearing and always letting a singular
    // field appear again (a scalar keeps the last value).
    [[nodiscard]] bool MergeText(const std::string& text, Message* output);
    [[nodiscard]] bool MergeStream(io::ZeroCopyInputStream* input, Message* output);
    // One value of `field` into the message; no required-field check.
    [[nodiscard]] bool ParseFieldValueText(const std::string& text, const FieldDescriptor* field,
                                           Message* output);

    void RecordErrorsTo(io::ErrorCollector* error_sink) { error_sink_ = error_sink; }
    void SetFinder(const Finder* finder) { finder_ = finder; }
    void WriteLocationsTo(ParseLocationTree* tree) { location_tree_ = tree; }
    void AllowPartialMessage(bool allow) { allow_missing_required_ = allow; }
    void AllowCaseInsensitiveField(bool allow) { allow_caseless_field_names_ = allow; }
    void AllowUnknownField(bool allow) { allow_unknown_field_ = allow; }
    void AllowUnknownExtension(bool allow) { allow_unknown_extension_ = allow; }
    void AllowUnknownEnumValue(bool allow) { allow_unknown_enum_value_ = allow; }
    void AllowFieldNumber(bool allow) { allow_field_numbers_ = allow; }
    void AllowLooseSpacing(bool allow) { allow_loose_spacing_ = allow; }
    void AllowSingularRepeat(bool allow) { allow_singular_repeat_ = allow; }
    void SetRecursionLimit(int32_t limit) { recursion_limit_ = limit; }

    // False, with "Input size too large: ..." reported at line -1, for a
    // text above 2147483647 bytes. Without a sink the report is logged.
    static bool CheckInputSize(const char* data, size_t size, io::ErrorCollector* error_sink);

    class ParserImpl;

   private:
    [[nodiscard]] bool ParseOrMerge(io::ZeroCopyInputStream* input, Message* output, bool merge);
    bool FinishParse(Message* output, ParserImpl* parser);

    io::ErrorCollector* error_sink_ = nullptr;
    const Finder* finder_ = nullptr;
    ParseLocationTree* location_tree_ = nullptr;
    bool allow_missing_required_ = false;
    bool allow_caseless_field_names_ = false;
    bool allow_unknown_field_ = false;
    bool allow_unknown_extension_ = false;
    bool allow_unknown_enum_value_ = false;
    bool allow_field_numbers_ = false;
    bool allow_loose_spacing_ = false;
    bool allow_singular_repeat_ = false;
    // Nesting levels a text may open (messages, Any payloads, skipped
    // values), as for the wire format: deeper text fails instead of running
    // the stack out. SetRecursionLimit raises it.
    int32_t recursion_limit_ = kDefaultRecursionLimit;
  };

  // --- Static forms with a default printer or parser --------------------------------------
  [[nodiscard]] static bool PrintToStream(const Message& message, io::ZeroCopyOutputStream* output);
  [[nodiscard]] static bool PrintUnknownFieldsToStream(const UnknownFieldSet& fields,
                                                       io::ZeroCopyOutputStream* output);
  [[nodiscard]] static bool WriteToString(const Message& message, std::string* output);
  static bool UnknownFieldsToString(const UnknownFieldSet& fields, std::string* output);
  static void FormatFieldValue(const Message& message, const FieldDescriptor* field, int index,
                               std::string* output);
  [[nodiscard]] static bool ParseFieldValueFromText(const std::string& text, const FieldDescriptor* field,
                                                    Message* message);
  [[nodiscard]] static bool ParseStream(io::ZeroCopyInputStream* input, Message* output);
  [[nodiscard]] static bool MergeStream(io::ZeroCopyInputStream* input, Message* output);
  [[nodiscard]] static bool ParseText(const std::string& text, Message* output);
  [[nodiscard]] static bool MergeText(const std::string& text, Message* output);
};

namespace internal {

// A value printer that serves a string-returning printer, which it owns.
TextFormat::FastFieldValuePrinter* WrapLegacyValuePrinter(TextFormat::FieldValuePrinter* printer);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_TEXT_FORMAT_H_
