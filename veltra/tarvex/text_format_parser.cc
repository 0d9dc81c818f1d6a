// The text parser: recursive descent over the tokenizer's tokens, storing
// what it reads through Reflection.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/io/tokenizer.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_field_options.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

// A field without an options object counts as not deprecated.
bool DeprecatedOption(const FieldDescriptor* field) {
  const FieldOptions* options = field->options_pointer();
  return options != nullptr && options->deprecated();
}

// Changes A to Z only and ignores the locale, so bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string AsciiLowercase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// Holds the state of one parse: the current token, the remaining nesting budget and whether an
// error was seen. Parser builds a new one for each run. Its methods return false after an error,
// and the callers pass that up until the parse ends.
class TextFormat::Parser::ParserImpl {
 public:
  enum SingularPolicy { ALLOW_SINGULAR_REPEAT = 0, FORBID_SINGULAR_REPEAT = 1 };

  ParserImpl(const Descriptor* root_type, io::ZeroCopyInputStream* input,
             io::ErrorCollector* error_sink, const Finder* finder, ParseLocationTree* tree,
             SingularPolicy singular_policy, bool allow_caseless_field_names,
             bool allow_unknown_field, bool allow_unknown_extension,
             bool allow_unknown_enum_value, bool allow_field_numbers, bool allow_loose_spacing,
             bool allow_missing_required, int32_t recursion_limit)
      : error_sink_(error_sink),
        finder_(finder),
        location_tree_(tree),
        token_errors_(this),
        tokenizer_(input, &token_errors_),
        root_type_(root_type),
        singular_policy_(singular_policy),
        allow_caseless_field_names_(allow_caseless_field_names),
        allow_unknown_field_(allow_unknown_field),
        allow_unknown_extension_(allow_unknown_extension),
        allow_unknown_enum_value_(allow_unknown_enum_value),
        allow_field_numbers_(allow_field_numbers),
        allow_missing_required_(allow_missing_required),
        configured_limit_(recursion_limit),
        recursion_budget_(recursion_limit) {
    // Lets a number such as 1.5f be read as a float token.
    tokenizer_.set_allow_f_suffix(true);
    tokenizer_.set_comment_mode(io::Tokenizer::COMMENTS_HASH);
    if (allow_loose_spacing) {
      tokenizer_.set_space_after_number(false);
      tokenizer_.set_multiline_strings(true);
    }
    // Loads the first token, since the parsing methods look at the current token before they
    // advance. The tokenizer settings above must come first, because they govern how this token is
    // read.
    tokenizer_.NextToken();
  }
  // token_errors_ keeps a pointer to this parser and the tokenizer one to token_errors_. A copy
  // would go on reporting to the original object.
  ParserImpl(const ParserImpl&) = delete;
  ParserImpl& operator=(const ParserImpl&) = delete;

  bool AtEnd() const { return tokenizer_.current().kind == io::Tokenizer::TOKEN_END; }
  // Needed besides the return values: an error found by the tokenizer sets this flag without
  // making the parsing method that was running return false.
  bool saw_error() const { return saw_error_; }
  bool allow_missing_required() const { return allow_missing_required_; }

  bool ParseField(Message* message);
  bool ParseSingleField(const FieldDescriptor* field, Message* message);

  void RaiseError(int32_t line, int32_t column, const std::string& message);
  void RaiseWarning(int32_t line, int32_t column, const std::string& message);

 private:
  // Routes the tokenizer's errors and warnings into the parser's own reporting, so that they reach
  // the same sink or log and errors set saw_error_.
  class ParserErrorCollector : public io::ErrorCollector {
   public:
    explicit ParserErrorCollector(ParserImpl* parser) : parser_(parser) {}
    void AddError(int32_t line, int32_t column, const std::string& message) override {
      parser_->RaiseError(line, column, message);
    }
    void AddWarning(int32_t line, int32_t column, const std::string& message) override {
      parser_->RaiseWarning(line, column, message);
    }

   private:
    ParserImpl* parser_;
  };

  // --- Tokens ---
  const io::Tokenizer::Lexeme& current() const { return tokenizer_.current(); }
  bool LookingAt(const char* text) const { return current().text == text; }
  bool LookingAtKind(io::Tokenizer::TokenKind kind) const { return current().kind == kind; }
  // Advances only on a match, so callers can test alternatives one after another without losing a
  // token.
  bool TryConsume(const char* text) {
    if (!LookingAt(text)) return false;
    tokenizer_.NextToken();
    return true;
  }
  bool Expect(const char* text) {
    if (TryConsume(text)) return true;
    ReportExpected(text);
    return false;
  }
  // The reports below are out of line: the strings they build would
  // otherwise take room in the frames of the recursive descent, which
  // each level of nesting repeats on the stack.
  TVX_NOINLINE void ReportExpected(const char* text) {
    Error(std::string("Expected \"") + text + "\", found \"" + current().text + "\".");
  }
  // An error or warning at the current token.
  void Error(const std::string& message) {
    RaiseError(current().line, current().column, message);
  }
  void Warning(const std::string& message) {
    RaiseWarning(current().line, current().column, message);
  }

  // --- Budget ---
  bool TakeBudget() {
    if (recursion_budget_ <= 0) {
      ReportTooDeep();
      return false;
    }
    --recursion_budget_;
    return true;
  }
  TVX_NOINLINE void ReportTooDeep() {
    // Reports the configured limit, because recursion_budget_ is already 0 here.
    Error("Message is too deep, the parser exceeded the configured recursion limit of " +
          Int32ToString(configured_limit_) + ".");
  }
  // Skipped on many error paths, which does no harm: false ends the whole parse, and this object's
  // budget is not used again.
  void ReturnBudget() { ++recursion_budget_; }

  // --- Pieces of the grammar ---
  bool LookUpField(Message* message, const std::string& name, const FieldDescriptor** field,
                   bool* reserved);
  bool SkipUnknownField();
  bool ParseAnyField(Message* message, const FieldDescriptor* type_url_field,
                     const FieldDescriptor* value_field);
  bool ParseValueOf(Message* message, const FieldDescriptor* field);
  bool ParseMessageField(Message* message, const FieldDescriptor* field);
  // Sets the brace that closes the message opened: "}" or ">".
  bool OpenMessage(const char** delimiter);
  bool ParseMessageBody(Message* message, const char* delimiter);
  bool ReadExtensionField(Message* message, std::string* name, const FieldDescriptor** field);
  bool AcceptUnknownField(const Descriptor* type, const std::string& name, TextLocation start);
  bool CheckSingularField(const Message& message, const FieldDescriptor* field,
                          const std::string& name);
  bool ParseWeakFieldBytes(Message* message, const FieldDescriptor* field);
  void WarnDeprecated(const std::string& name);
  bool ParseFieldValue(Message* message, const FieldDescriptor* field);
  bool ParseEnumValue(Message* message, const FieldDescriptor* field);
  bool ReadAnyTypeUrl(std::string* prefix, std::string* full_type_name);
  bool ReadAnyValue(const Descriptor* payload_type, std::string* serialized);
  bool ReadIdentifier(std::string* identifier);
  bool ReadDottedName(std::string* name);
  bool ReadString(std::string* text);
  bool ReadUnsigned(uint64_t max_value, uint64_t* value);
  bool ReadSigned(uint64_t max_magnitude, int64_t* value);
  bool ReadDouble(double* value);
  bool ReadDecimalAsDouble(double* value);
  bool SkipValue();
  bool SkipMessage();
  bool SkipOneField();
  bool SkipTypeName();

  io::ErrorCollector* error_sink_;
  const Finder* finder_;
  ParseLocationTree* location_tree_;
  // Must stay declared before tokenizer_: members are constructed in declaration order, and the
  // tokenizer is given this object's address.
  ParserErrorCollector token_errors_;
  io::Tokenizer tokenizer_;
  const Descriptor* root_type_;
  SingularPolicy singular_policy_;
  bool allow_caseless_field_names_;
  bool allow_unknown_field_;
  bool allow_unknown_extension_;
  bool allow_unknown_enum_value_;
  bool allow_field_numbers_;
  bool allow_missing_required_;
  int32_t configured_limit_;
  // The levels of nesting still allowed at this moment. It starts at configured_limit_ and is
  // shared by message fields, Any payloads and skipped values.
  int32_t recursion_budget_;
  bool saw_error_ = false;
};

// --- Reports ------------------------------------------------------------------------

namespace {

// Logs one parse report when no error sink is set: "<kind> parsing
// text-format <type>: [line:column: ]message", 1-based, with the site line
// that belongs to the form with or without a position.
void LogTextFormatReport(LogLevel level, int32_t line_with_position,
                         int32_t line_without_position, const char* kind,
                         const std::string& type_name, int32_t line,
                         int32_t column, const std::string& message) {
  LogRecord record(level, "", line >= 0 ? line_with_position : line_without_position);
  record.AppendText(kind).AppendText(" parsing text-format ").AppendString(type_name).AppendText(": ");
  if (line >= 0) {
    record.AppendInt32(line + 1).AppendText(":").AppendInt32(column + 1).AppendText(": ");
  }
  record.AppendString(message);
  DeliverLogRecord(record);
}

}  // namespace

// The flag is set before the sink is looked at, so a parse fails whether its errors are collected
// or logged.
void TextFormat::Parser::ParserImpl::RaiseError(int32_t line, int32_t column,
                                                const std::string& message) {
  saw_error_ = true;
  if (error_sink_ != nullptr) {
    error_sink_->AddError(line, column, message);
    return;
  }
  LogTextFormatReport(LOGLEVEL_ERROR, 323, 327, "Error", root_type_->full_name(), line,
                      column, message);
}

// Leaves saw_error_ alone: a warning does not make the parse fail.
void TextFormat::Parser::ParserImpl::RaiseWarning(int32_t line, int32_t column,
                                                  const std::string& message) {
  if (error_sink_ != nullptr) {
    error_sink_->AddWarning(line, column, message);
    return;
  }
  LogTextFormatReport(LOGLEVEL_WARNING, 338, 342, "Warning", root_type_->full_name(), line,
                      column, message);
}

// --- Fields -----------------------------------------------------------------------------

// Each level of nesting passes through here (ParseField, ParseValueOf,
// ParseMessageField, ParseMessageBody): what is not needed on the way to a
// sub-message's fields is done out of line.
bool TextFormat::Parser::ParserImpl::ParseField(Message* message) {
  // Copied now, because the current token changes as the field is read. Both the unknown-field
  // report and the recorded location need the place where the field began.
  const TextLocation start{current().line, current().column};

  const FieldDescriptor* type_url_field;
  const FieldDescriptor* value_field;
  // In a message with the fields of an Any, "[" opens a type URL rather than an extension name, so
  // this test must come before the extension branch. FindAnyFields stands first so that "[" is not
  // consumed for other messages.
  if (FindAnyFields(*message, &type_url_field, &value_field) && TryConsume("[")) {
    return ParseAnyField(message, type_url_field, value_field);
  }

  // Must start as null: for a reserved number LookUpField sets just the reserved flag and leaves
  // this untouched, and null is what leads to skipping.
  const FieldDescriptor* field = nullptr;
  std::string name;
  if (TryConsume("[")) {
    if (!ReadExtensionField(message, &name, &field)) return false;
    // The bracketed name is already consumed and its warning given; what remains to skip is the
    // value.
    if (field == nullptr) return SkipUnknownField();
  } else {
    if (!ReadIdentifier(&name)) return false;
    bool reserved = false;
    if (!LookUpField(message, name, &field, &reserved)) return false;
    if (field == nullptr) {
      // A reserved name or number is skipped without a report, even when unknown fields are not
      // allowed. Other unknown names need the option, and then give a warning.
      if (!reserved && !AcceptUnknownField(message->GetDescriptor(), name, start)) return false;
      return SkipUnknownField();
    }
  }

  // Has to run before the value is stored. Afterwards HasField would be true for the first
  // occurrence as well.
  if (singular_policy_ == FORBID_SINGULAR_REPEAT && !CheckSingularField(*message, field, name)) {
    return false;
  }

  bool value_done = false;
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    // The colon is optional before a message value, as in "a { }" and "a: { }". Other values
    // require it, which the else branch enforces.
    const bool took_colon = TryConsume(":");
    if (took_colon && internal::WeakOption(field) && LookingAtKind(io::Tokenizer::TOKEN_STRING)) {
      if (!ParseWeakFieldBytes(message, field)) return false;
      value_done = true;
    }
  } else if (!Expect(":")) {
    return false;
  }

  if (!value_done) {
    // The short list form, such as "f: [1, 2]", is open to repeated fields. An empty "[]" adds
    // nothing. In "[1,]" the comma demands another value, so the "]" after it is an error.
    if (field->is_repeated() && TryConsume("[")) {
      if (!TryConsume("]")) {
        for (;;) {
          if (!ParseValueOf(message, field)) return false;
          if (TryConsume("]")) break;
          if (!Expect(",")) return false;
        }
      }
    } else if (!ParseValueOf(message, field)) {
      return false;
    }
  }

  // At most one separator is taken. In "a: 1;, b: 2" the comma is left over, and the next field
  // fails on it.
  if (!TryConsume(";")) TryConsume(",");
  if (DeprecatedOption(field)) WarnDeprecated(name);
  if (location_tree_ != nullptr) {
    // Read after the optional separator, so the recorded range ends behind the ";" or "," if there
    // is one.
    const io::Tokenizer::Lexeme& last = tokenizer_.previous();
    location_tree_->AddLocation(field, {start, {last.line, last.column_end}});
  }
  return true;
}

// An extension named in brackets: false on an error; true with a null
// field when the unknown extension is to be skipped.
TVX_NOINLINE bool TextFormat::Parser::ParserImpl::ReadExtensionField(
    Message* message, std::string* name, const FieldDescriptor** field) {
  const Descriptor* type = message->GetDescriptor();
  // The closing bracket is consumed here as well, so the caller continues at the colon or the
  // value.
  if (!ReadDottedName(name) || !Expect("]")) return false;
  const FieldDescriptor* found =
      finder_ != nullptr ? finder_->LookupExtension(message, *name)
                         : type->file()->pool()->FindExtensionByTextName(type, *name);
  // A finder may resolve the name to any field (the option interpreter's
  // does); only an extension of this very type may be set here, or
  // reflection would write a field into a message that lacks it.
  if (found != nullptr && (!found->is_extension() || found->containing_type() != type)) {
    found = nullptr;
  }
  *field = found;
  if (found != nullptr) return true;
  if (!allow_unknown_field_ && !allow_unknown_extension_) {
    Error("Extension \"" + *name + "\" is not defined or is not an extension of \"" +
          type->full_name() + "\".");
    return false;
  }
  Warning("Ignoring extension \"" + *name + "\" which is not defined or is not an extension " +
          "of \"" + type->full_name() + "\".");
  return true;
}

// A field name the type does not have, reported where the name stands so
// that the caller can point at it: true when it is to be skipped.
TVX_NOINLINE bool TextFormat::Parser::ParserImpl::AcceptUnknownField(const Descriptor* type,
                                                                     const std::string& name,
                                                                     TextLocation start) {
  const std::string text =
      "Message type \"" + type->full_name() + "\" has no field named \"" + name + "\".";
  if (!allow_unknown_field_) {
    RaiseError(start.line, start.column, text);
    return false;
  }
  RaiseWarning(start.line, start.column, text);
  return true;
}

// False, reported, when a singular field or another member of its oneof
// was already set by the text.
TVX_NOINLINE bool TextFormat::Parser::ParserImpl::CheckSingularField(
    const Message& message, const FieldDescriptor* field, const std::string& name) {
  const Reflection* reflection = message.GetReflection();
  if (!field->is_repeated() && reflection->HasField(message, field)) {
    Error("Non-repeated field \"" + name + "\" is specified multiple times.");
    return false;
  }
  const OneofDescriptor* oneof = Reflection::RealOneofOf(field);
  if (oneof != nullptr && reflection->OneofIsSet(message, oneof)) {
    const FieldDescriptor* other = reflection->ActiveOneofField(message, oneof);
    if (other != nullptr && other != field) {
      Error("Field \"" + name + "\" is specified along with field \"" + other->name() +
            "\", another member of oneof \"" + oneof->name() + "\".");
      return false;
    }
  }
  return true;
}

// A weak field may hold its value as serialized bytes.
TVX_NOINLINE bool TextFormat::Parser::ParserImpl::ParseWeakFieldBytes(
    Message* message, const FieldDescriptor* field) {
  std::string serialized;
  // Nothing has been created in the message yet if the string cannot be read, because
  // MutableMessage is called later.
  if (!ReadString(&serialized)) return false;
  MessageFactory* factory = finder_ != nullptr ? finder_->LookupExtensionFactory(field) : nullptr;
  // Bytes given for a weak field are taken as far as they parse.
  (void)message->GetReflection()->MutableMessage(message, field, factory)->ParseFromString(
      serialized);
  return true;
}

TVX_NOINLINE void TextFormat::Parser::ParserImpl::WarnDeprecated(const std::string& name) {
  Warning("text format contains deprecated field \"" + name + "\"");
}

// Finds the field for a name, or for a number where numbers are allowed. A name that resolves to
// nothing is not an error here: the method returns true with a null field, and ParseField decides
// whether to skip or fail.
bool TextFormat::Parser::ParserImpl::LookUpField(Message* message, const std::string& name,
                                                 const FieldDescriptor** field, bool* reserved) {
  const Descriptor* type = message->GetDescriptor();
  int32_t number;
  // Text that is not an int32 falls through to the lookup by name. A number is sought among
  // extensions first, then among the reserved ranges, then among the type's own fields.
  if (allow_field_numbers_ && TextToInt32(name, &number)) {
    if (type->FindExtensionRangeContainingNumber(number) != nullptr) {
      *field = finder_ != nullptr
                   ? finder_->LookupExtensionByNumber(type, number)
                   : type->file()->pool()->FindExtensionByNumber(type, number);
    } else if (type->FindReservedRangeContainingNumber(number) != nullptr) {
      *reserved = true;
    } else {
      *field = type->FindFieldByNumber(number);
    }
    return true;
  }
  const FieldDescriptor* found = type->FindFieldByName(name);
  if (found == nullptr) {
    // A group's field name is the lowercase form of its type name. For a group MyGroup the text
    // says "MyGroup", which is found here as "mygroup". A match that is not a group is dropped,
    // since other names must match in case.
    found = type->FindFieldByName(AsciiLowercase(name));
    if (found != nullptr && found->type() != FieldDescriptor::TYPE_GROUP) found = nullptr;
  }
  // A group is written by its type's name, not by its field's.
  if (found != nullptr && found->type() == FieldDescriptor::TYPE_GROUP &&
      found->message_type()->name() != name) {
    found = nullptr;
  }
  if (found == nullptr && allow_caseless_field_names_) {
    found = type->FindFieldByLowercaseName(AsciiLowercase(name));
  }
  if (found == nullptr) {
    // Searched last, so a reserved name has an effect only when no field was found.
    for (int i = 0; i < type->reserved_name_count(); ++i) {
      if (type->reserved_name(i) == name) {
        *reserved = true;
        break;
      }
    }
  }
  *field = found;
  return true;
}

bool TextFormat::Parser::ParserImpl::SkipUnknownField() {
  // A colon followed by something other than an opening brace introduces a scalar or a list.
  // Without a colon, or with a brace after it, the value must be a message. The colon is consumed
  // in both cases.
  if (TryConsume(":") && !LookingAt("{") && !LookingAt("<")) return SkipValue();
  return SkipMessage();
}

// Reads one value, or one element of a list, and stores it. ParseField calls it repeatedly for
// "[1, 2]", so a repeated field grows by one element per call.
bool TextFormat::Parser::ParserImpl::ParseValueOf(Message* message,
                                                  const FieldDescriptor* field) {
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    return ParseMessageField(message, field);
  }
  return ParseFieldValue(message, field);
}

// Parses text that holds just a value, without a field name or colon, as in "5" or "{ a: 1 }".
bool TextFormat::Parser::ParserImpl::ParseSingleField(const FieldDescriptor* field,
                                                      Message* message) {
  if (!ParseValueOf(message, field)) return false;
  // Anything left after the value is an error, so "5 6" is refused. The 5 has already been stored
  // by then.
  if (!AtEnd()) {
    Error("Expected end of input, found \"" + current().text + "\".");
    return false;
  }
  return true;
}

// --- Any -----------------------------------------------------------------------------------

bool TextFormat::Parser::ParserImpl::ParseAnyField(Message* message,
                                                   const FieldDescriptor* type_url_field,
                                                   const FieldDescriptor* value_field) {
  std::string prefix;
  std::string full_type_name;
  // For "[a.b/pkg.Msg]" this yields the prefix "a.b/", slash included, and the type name
  // "pkg.Msg". Joining the two gives back the full URL, which is stored below.
  if (!ReadAnyTypeUrl(&prefix, &full_type_name) || !Expect("]")) return false;
  // Optional, as before any message value.
  TryConsume(":");
  const Descriptor* payload_type =
      finder_ != nullptr ? finder_->LookupAnyType(message, prefix, full_type_name)
                         : Finder().LookupAnyType(message, prefix, full_type_name);
  if (payload_type == nullptr) {
    Error("Could not find type \"" + prefix + full_type_name +
          "\" stored in veltra.tarvex.Any.");
    return false;
  }
  std::string serialized;
  // The payload is parsed and serialized completely before the Any is touched, so a bad payload
  // leaves both of its fields as they were.
  if (!ReadAnyValue(payload_type, &serialized)) return false;
  const Reflection* reflection = message->GetReflection();
  // Both fields are singular (FindAnyFields).
  if (singular_policy_ == FORBID_SINGULAR_REPEAT &&
      (reflection->HasField(*message, type_url_field) ||
       reflection->HasField(*message, value_field))) {
    Error("Non-repeated Any specified multiple times.");
    return false;
  }
  reflection->SetString(message, type_url_field, prefix + full_type_name);
  reflection->SetString(message, value_field, std::move(serialized));
  return true;
}

// Accepts identifiers separated by dots, then a slash, then a dotted type name. The slash is
// required: a bare type name fails with a report.
bool TextFormat::Parser::ParserImpl::ReadAnyTypeUrl(std::string* prefix,
                                                    std::string* full_type_name) {
  if (!ReadIdentifier(prefix)) return false;
  while (TryConsume(".")) {
    std::string part;
    if (!ReadIdentifier(&part)) return false;
    prefix->append(".").append(part);
  }
  if (!Expect("/")) return false;
  prefix->append("/");
  return ReadDottedName(full_type_name);
}

bool TextFormat::Parser::ParserImpl::ReadAnyValue(const Descriptor* payload_type,
                                                  std::string* serialized) {
  // The payload dies before the factory that made its prototype.
  DynamicMessageFactory factory;
  // The payload type is known only by its descriptor at run time, so a dynamic message is built to
  // parse into.
  const Message* prototype = factory.GetPrototype(payload_type);
  if (prototype == nullptr) return false;
  std::unique_ptr<Message> payload(prototype->NewInstance());
  // An Any payload nests like a message value and spends the same budget,
  // so nested Any values cannot run the stack out.
  if (!TakeBudget()) return false;
  const char* delimiter;
  if (!OpenMessage(&delimiter) || !ParseMessageBody(payload.get(), delimiter)) return false;
  ReturnBudget();
  if (allow_missing_required_) {
    // Appending fails only past 2 GB, which this payload cannot reach.
    (void)payload->AppendPartialToString(serialized);
    return true;
  }
  // Required fields are checked here, because the outer message sees the payload as plain bytes
  // and cannot find what is lacking inside it.
  if (!payload->IsInitialized()) {
    Error("Value of type \"" + payload_type->full_name() +
          "\" stored in veltra.tarvex.Any has missing required fields");
    return false;
  }
  (void)payload->AppendToString(serialized);  // initialized and small, as above
  return true;
}

// --- Message values ----------------------------------------------------------------------

bool TextFormat::Parser::ParserImpl::ParseMessageField(Message* message,
                                                       const FieldDescriptor* field) {
  // One unit per message level. It is returned only after the closing brace, so it stays taken
  // while the fields inside are parsed.
  if (!TakeBudget()) return false;
  ParseLocationTree* parent_tree = location_tree_;
  // Fields parsed below record their places in the nested tree. The parent is restored at the end;
  // an error return leaves it unrestored, as the parse is over.
  if (location_tree_ != nullptr) location_tree_ = location_tree_->AddNested(field);
  const char* delimiter;
  // Must come before AddMessage: if the opening brace is wrong, no empty element has been added to
  // the repeated field.
  if (!OpenMessage(&delimiter)) return false;
  MessageFactory* factory = finder_ != nullptr ? finder_->LookupExtensionFactory(field) : nullptr;
  const Reflection* reflection = message->GetReflection();
  // A repeated field gets a new element. A singular one reuses the existing sub-message, so if the
  // text gives it twice and the policy allows that, the fields of both are merged.
  Message* target = field->is_repeated() ? reflection->AddMessage(message, field, factory)
                                         : reflection->MutableMessage(message, field, factory);
  if (!ParseMessageBody(target, delimiter)) return false;
  ReturnBudget();
  location_tree_ = parent_tree;
  return true;
}

bool TextFormat::Parser::ParserImpl::OpenMessage(const char** delimiter) {
  if (TryConsume("<")) {
    *delimiter = ">";
    return true;
  }
  if (!Expect("{")) return false;
  *delimiter = "}";
  return true;
}

bool TextFormat::Parser::ParserImpl::ParseMessageBody(Message* message, const char* delimiter) {
  // Stops at either closing brace and leaves it to Expect to check for the right one, so "{ a: 1
  // >" reports a wrong delimiter. At the end of input ParseField fails, so an unclosed message
  // cannot loop forever.
  while (!LookingAt(">") && !LookingAt("}")) {
    if (!ParseField(message)) return false;
  }
  return Expect(delimiter);
}

// --- Scalar values --------------------------------------------------------------------------

bool TextFormat::Parser::ParserImpl::ParseFieldValue(Message* message,
                                                     const FieldDescriptor* field) {
  const Reflection* reflection = message->GetReflection();
  const bool repeated = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      int64_t value;
      // The limit is the largest positive value; ReadSigned allows one more after a minus sign.
      // The result therefore fits an int32 and the cast below loses nothing.
      if (!ReadSigned(2147483647u, &value)) return false;
      if (repeated) {
        reflection->AddInt32(message, field, static_cast<int32_t>(value));
      } else {
        reflection->SetInt32(message, field, static_cast<int32_t>(value));
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      int64_t value;
      if (!ReadSigned(9223372036854775807u, &value)) return false;
      if (repeated) {
        reflection->AddInt64(message, field, value);
      } else {
        reflection->SetInt64(message, field, value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      uint64_t value;
      // A minus sign is a token of its own and not an integer, so "-1" is refused here rather than
      // wrapped round.
      if (!ReadUnsigned(4294967295u, &value)) return false;
      if (repeated) {
        reflection->AddUInt32(message, field, static_cast<uint32_t>(value));
      } else {
        reflection->SetUInt32(message, field, static_cast<uint32_t>(value));
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      uint64_t value;
      if (!ReadUnsigned(std::numeric_limits<uint64_t>::max(), &value)) return false;
      if (repeated) {
        reflection->AddUInt64(message, field, value);
      } else {
        reflection->SetUInt64(message, field, value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double value;
      if (!ReadDouble(&value)) return false;
      if (repeated) {
        reflection->AddDouble(message, field, value);
      } else {
        reflection->SetDouble(message, field, value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      double value;
      if (!ReadDouble(&value)) return false;
      // A double such as 1e40 lies outside the range of float, and a plain cast of it would be
      // undefined behaviour in C++.
      const float narrowed = DoubleToFloatClamped(value);
      if (repeated) {
        reflection->AddFloat(message, field, narrowed);
      } else {
        reflection->SetFloat(message, field, narrowed);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      bool value;
      if (LookingAtKind(io::Tokenizer::TOKEN_INTEGER)) {
        uint64_t number;
        // With a maximum of 1, the number 2 is reported as out of range instead of being taken as
        // true.
        if (!ReadUnsigned(1, &number)) return false;
        value = number != 0;
      } else if (LookingAtKind(io::Tokenizer::TOKEN_IDENTIFIER)) {
        const std::string word = current().text;
        // Only these spellings count, and case matters: "TRUE" is refused.
        if (word == "true" || word == "True" || word == "t") {
          value = true;
        } else if (word == "false" || word == "False" || word == "f") {
          value = false;
        } else {
          Error("Invalid value for boolean field \"" + field->name() + "\". Value: \"" + word +
                "\".");
          return false;
        }
        tokenizer_.NextToken();
      } else {
        Error("Expected identifier, got: " + current().text);
        return false;
      }
      if (repeated) {
        reflection->AddBool(message, field, value);
      } else {
        reflection->SetBool(message, field, value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_ENUM:
      return ParseEnumValue(message, field);
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string value;
      if (!ReadString(&value)) return false;
      if (repeated) {
        reflection->AddString(message, field, std::move(value));
      } else {
        reflection->SetString(message, field, std::move(value));
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // ParseValueOf already sends message fields to ParseMessageField, so this case just gives
      // the same result if the method is called directly.
      break;
  }
  return ParseMessageField(message, field);
}

// Takes a value by name or by number. What happens to one that the enum does not define depends on
// the form it was written in and on the options below.
bool TextFormat::Parser::ParserImpl::ParseEnumValue(Message* message,
                                                    const FieldDescriptor* field) {
  const Reflection* reflection = message->GetReflection();
  const EnumDescriptor* enum_type = field->enum_type();
  const EnumValueDescriptor* value = nullptr;
  std::string value_text;
  int32_t number = 0;
  bool by_number = false;
  if (LookingAtKind(io::Tokenizer::TOKEN_IDENTIFIER)) {
    value_text = current().text;
    tokenizer_.NextToken();
    value = enum_type->FindValueByName(value_text);
  } else if (LookingAt("-") || LookingAtKind(io::Tokenizer::TOKEN_INTEGER)) {
    int64_t signed_value;
    if (!ReadSigned(2147483647u, &signed_value)) return false;
    number = static_cast<int32_t>(signed_value);
    by_number = true;
    // Keeps the number as text for the report further down, which serves names and numbers alike.
    value_text = Int32ToString(number);
    value = enum_type->FindValueByNumber(number);
  } else {
    Error("Expected integer or identifier, got: " + current().text);
    return false;
  }

  if (value != nullptr) {
    if (field->is_repeated()) {
      reflection->AddEnum(message, field, value);
    } else {
      reflection->SetEnum(message, field, value);
    }
    return true;
  }
  // Where reflection accepts unknown enum numbers, the number is stored as it is. An unknown name
  // has no number to store, so it goes on to the report.
  if (by_number && reflection->AcceptsUnknownEnumValues()) {
    if (field->is_repeated()) {
      reflection->AddEnumValue(message, field, number);
    } else {
      reflection->SetEnumValue(message, field, number);
    }
    return true;
  }
  const std::string text = "Unknown enumeration value of \"" + value_text + "\" for field \"" +
                           field->name() + "\".";
  if (allow_unknown_enum_value_) {
    // The value is dropped with a warning: the method succeeds, but the field is not set, and a
    // repeated field gains no element.
    Warning(text);
    return true;
  }
  Error(text);
  return false;
}

// --- Tokens as values ------------------------------------------------------------------------

bool TextFormat::Parser::ParserImpl::ReadIdentifier(std::string* identifier) {
  // Integers count as names when numbers may select fields, and also when unknown fields or
  // extensions may be skipped, since a skipped message can contain entries such as "12: 5".
  if (LookingAtKind(io::Tokenizer::TOKEN_IDENTIFIER) ||
      (LookingAtKind(io::Tokenizer::TOKEN_INTEGER) &&
       (allow_field_numbers_ || allow_unknown_field_ || allow_unknown_extension_))) {
    *identifier = current().text;
    tokenizer_.NextToken();
    return true;
  }
  Error("Expected identifier, got: " + current().text);
  return false;
}

// Joins identifiers and dots, which arrive as separate tokens, so "a . b" and "a.b" give the same
// name. A dot at the end fails, as an identifier must follow it.
bool TextFormat::Parser::ParserImpl::ReadDottedName(std::string* name) {
  if (!ReadIdentifier(name)) return false;
  while (TryConsume(".")) {
    std::string part;
    if (!ReadIdentifier(&part)) return false;
    name->append(".").append(part);
  }
  return true;
}

bool TextFormat::Parser::ParserImpl::ReadString(std::string* text) {
  if (!LookingAtKind(io::Tokenizer::TOKEN_STRING)) {
    Error("Expected string, got: " + current().text);
    return false;
  }
  text->clear();
  // Adjacent literals form one value, as in C++: "ab" "cd" gives abcd. At least one literal is
  // required, which the test above ensures.
  while (LookingAtKind(io::Tokenizer::TOKEN_STRING)) {
    io::Tokenizer::ParseStringAppend(current().text, text);
    tokenizer_.NextToken();
  }
  return true;
}

// max_value is inclusive. On failure the token is not consumed, so the reported position is that
// of the offending number.
bool TextFormat::Parser::ParserImpl::ReadUnsigned(uint64_t max_value, uint64_t* value) {
  if (!LookingAtKind(io::Tokenizer::TOKEN_INTEGER)) {
    Error("Expected integer, got: " + current().text);
    return false;
  }
  if (!io::Tokenizer::ParseIntegerText(current().text, max_value, value)) {
    Error("Integer out of range (" + current().text + ")");
    return false;
  }
  tokenizer_.NextToken();
  return true;
}

// Takes the largest positive value and derives the negative limit from it, since two's complement
// reaches one further down.
bool TextFormat::Parser::ParserImpl::ReadSigned(uint64_t max_magnitude, int64_t* value) {
  const bool negative = TryConsume("-");
  uint64_t magnitude;
  // For int32 the limit is 2147483647 without a sign and 2147483648 with one, so "-2147483648" is
  // accepted and "2147483648" is not.
  if (!ReadUnsigned(negative ? max_magnitude + 1 : max_magnitude, &magnitude)) return false;
  // Negating in unsigned arithmetic keeps the most negative value exact.
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TextFormat::Parser::ParserImpl::ReadDouble(double* value) {
  const bool negative = TryConsume("-");
  // An integer is a valid double, but takes its own path so that hexadecimal and octal forms can
  // be refused.
  if (LookingAtKind(io::Tokenizer::TOKEN_INTEGER)) {
    if (!ReadDecimalAsDouble(value)) return false;
  } else if (LookingAtKind(io::Tokenizer::TOKEN_FLOAT)) {
    *value = io::Tokenizer::ParseFloat(current().text);
    tokenizer_.NextToken();
  } else if (LookingAtKind(io::Tokenizer::TOKEN_IDENTIFIER)) {
    // Case does not matter for these words: "Inf", "INFINITY" and "NaN" are all accepted.
    const std::string word = AsciiLowercase(current().text);
    if (word == "inf" || word == "infinity") {
      *value = std::numeric_limits<double>::infinity();
    } else if (word == "nan") {
      *value = std::numeric_limits<double>::quiet_NaN();
    } else {
      Error("Expected double, got: " + word);
      return false;
    }
    tokenizer_.NextToken();
  } else {
    Error("Expected double, got: " + current().text);
    return false;
  }
  // The sign was consumed at the start, so it applies to all forms alike, including "-inf".
  if (negative) *value = -*value;
  return true;
}

bool TextFormat::Parser::ParserImpl::ReadDecimalAsDouble(double* value) {
  if (!LookingAtKind(io::Tokenizer::TOKEN_INTEGER)) {
    Error("Expected integer, got: " + current().text);
    return false;
  }
  // A reference into the current token. It must not be used after NextToken, which is why the
  // token is consumed last.
  const std::string& text = current().text;
  // Refuses "0x10" and "017", whose value would depend on whether they were read as decimal. A
  // plain "0" is too short to be caught.
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X' || (text[1] >= '0' && text[1] <= '7'))) {
    Error("Expect a decimal number, got: " + text);
    return false;
  }
  uint64_t integer;
  // Integers up to 18446744073709551615 are converted from an exact uint64. A larger one, such as
  // 18446744073709551616, does not fit and is read as a floating-point number instead of being
  // refused.
  if (io::Tokenizer::ParseIntegerText(text, std::numeric_limits<uint64_t>::max(), &integer)) {
    *value = static_cast<double>(integer);
  } else {
    *value = io::Tokenizer::ParseFloat(text);
  }
  tokenizer_.NextToken();
  return true;
}

// --- Skipping -----------------------------------------------------------------------------------

bool TextFormat::Parser::ParserImpl::SkipValue() {
  // Even a single scalar needs one free level, which is given back before the method returns
  // successfully.
  if (!TakeBudget()) return false;
  if (LookingAtKind(io::Tokenizer::TOKEN_STRING)) {
    while (LookingAtKind(io::Tokenizer::TOKEN_STRING)) tokenizer_.NextToken();
    ReturnBudget();
    return true;
  }
  if (TryConsume("[")) {
    if (!TryConsume("]")) {
      for (;;) {
        // Elements are judged one by one, so a list may mix messages, scalars and further lists.
        // SkipValue itself does not accept an opening brace.
        const bool ok = LookingAt("{") || LookingAt("<") ? SkipMessage() : SkipValue();
        if (!ok) return false;
        if (TryConsume("]")) break;
        if (!Expect(",")) return false;
      }
    }
    ReturnBudget();
    return true;
  }
  const bool negative = TryConsume("-");
  if (LookingAtKind(io::Tokenizer::TOKEN_INTEGER) || LookingAtKind(io::Tokenizer::TOKEN_FLOAT)) {
    tokenizer_.NextToken();
  } else if (LookingAtKind(io::Tokenizer::TOKEN_IDENTIFIER)) {
    const std::string word = AsciiLowercase(current().text);
    // After a minus sign only the float words make sense: "-inf" is skipped, "-FOO" is an error.
    // Without a sign any identifier passes, as it may be an enum name or a boolean.
    if (negative && word != "inf" && word != "infinity" && word != "nan") {
      Error("Invalid float number: " + word);
      ReturnBudget();
      return false;
    }
    tokenizer_.NextToken();
  } else {
    Error("Cannot skip field value, unexpected token: " + current().text);
    ReturnBudget();
    return false;
  }
  ReturnBudget();
  return true;
}

// Skips a whole message with its braces. As in ParseMessageBody, either brace ends the loop, but
// the one matching the opening must follow.
bool TextFormat::Parser::ParserImpl::SkipMessage() {
  if (!TakeBudget()) return false;
  const char* delimiter;
  if (!OpenMessage(&delimiter)) return false;
  while (!LookingAt(">") && !LookingAt("}")) {
    if (!SkipOneField()) return false;
  }
  if (!Expect(delimiter)) return false;
  ReturnBudget();
  return true;
}

// Skips a name, its value and one optional separator, following the syntax that ParseField reads.
// It calls itself again through SkipUnknownField and SkipMessage, whose budget bounds the depth.
bool TextFormat::Parser::ParserImpl::SkipOneField() {
  if (TryConsume("[")) {
    if (!SkipTypeName() || !Expect("]")) return false;
  } else {
    std::string name;
    if (!ReadIdentifier(&name)) return false;
  }
  if (!SkipUnknownField()) return false;
  if (!TryConsume(";")) TryConsume(",");
  return true;
}

bool TextFormat::Parser::ParserImpl::SkipTypeName() {
  std::string part;
  if (!ReadIdentifier(&part)) return false;
  // Dots and slashes are treated alike, so one loop covers both an extension name, "pkg.ext", and
  // an Any type URL, "a.b/pkg.Msg".
  while (TryConsume(".") || TryConsume("/")) {
    if (!ReadIdentifier(&part)) return false;
  }
  return true;
}

// --- Parser entry points ------------------------------------------------------------------------

bool TextFormat::Parser::ParseText(const std::string& text, Message* output) {
  // Checked before the length is cast to int for the stream. Text that is refused here leaves
  // output as it was, because the clearing happens later, in ParseOrMerge.
  if (!CheckInputSize(text.data(), text.size(), error_sink_)) return false;
  io::ArrayInputStream stream(text.data(), static_cast<int>(text.size()), -1);
  return ParseStream(&stream, output);
}

// Keeps what output already holds: singular fields in the text replace its values and repeated
// ones are appended.
bool TextFormat::Parser::MergeText(const std::string& text, Message* output) {
  if (!CheckInputSize(text.data(), text.size(), error_sink_)) return false;
  io::ArrayInputStream stream(text.data(), static_cast<int>(text.size()), -1);
  return MergeStream(&stream, output);
}

bool TextFormat::Parser::ParseStream(io::ZeroCopyInputStream* input, Message* output) {
  return ParseOrMerge(input, output, false);
}

bool TextFormat::Parser::MergeStream(io::ZeroCopyInputStream* input, Message* output) {
  return ParseOrMerge(input, output, true);
}

bool TextFormat::Parser::ParseOrMerge(io::ZeroCopyInputStream* input, Message* output,
                                      bool merge) {
  // Cleared before any text is read, so after a failed parse the earlier content is gone and
  // output holds the fields read up to the error.
  if (!merge) output->Clear();
  // Merging must allow repeats: the check asks whether a field is set, and one that was set before
  // the merge would look like a duplicate in the text.
  const auto policy = merge || allow_singular_repeat_ ? ParserImpl::ALLOW_SINGULAR_REPEAT
                                                      : ParserImpl::FORBID_SINGULAR_REPEAT;
  ParserImpl parser(output->GetDescriptor(), input, error_sink_, finder_, location_tree_, policy,
                    allow_caseless_field_names_, allow_unknown_field_, allow_unknown_extension_,
                    allow_unknown_enum_value_, allow_field_numbers_, allow_loose_spacing_,
                    allow_missing_required_, recursion_limit_);
  return FinishParse(output, &parser);
}

bool TextFormat::Parser::FinishParse(Message* output, ParserImpl* parser) {
  // The top level has no braces, so it ends at the end of input. A stray "}" is handed to
  // ParseField, which reports it as a missing identifier.
  while (!parser->AtEnd()) {
    if (!parser->ParseField(output)) return false;
  }
  // Catches errors from the tokenizer that did not stop the loop. It comes before the check of
  // required fields, so that a broken text does not also produce a report about those.
  if (parser->saw_error()) return false;
  if (parser->allow_missing_required() || output->IsInitialized()) return true;
  std::vector<std::string> missing;
  Message::CollectMissingFieldPaths(*output, &missing);
  std::string list;
  JoinStrings(missing.begin(), missing.end(), ", ", &list);
  // The line of -1 marks a report without a position, as an absent field has no place in the text.
  // All the missing paths are listed in one message, separated by commas.
  parser->RaiseError(-1, 0, "Message missing required fields: " + list);
  return false;
}

// Adds one value to output without clearing it first, and does not check required fields of
// output, since a single field says nothing about the rest of the message.
bool TextFormat::Parser::ParseFieldValueText(const std::string& text,
                                             const FieldDescriptor* field, Message* output) {
  // The stream takes an int size.
  if (!CheckInputSize(text.data(), text.size(), error_sink_)) return false;
  io::ArrayInputStream stream(text.data(), static_cast<int>(text.size()), -1);
  ParserImpl parser(output->GetDescriptor(), &stream, error_sink_, finder_, location_tree_,
                    ParserImpl::ALLOW_SINGULAR_REPEAT, allow_caseless_field_names_,
                    allow_unknown_field_, allow_unknown_extension_, allow_unknown_enum_value_,
                    allow_field_numbers_, allow_loose_spacing_, allow_missing_required_,
                    recursion_limit_);
  // Both tests are needed: the first covers the value and what follows it, the second an error
  // that the tokenizer reported while the value still parsed.
  return parser.ParseSingleField(field, output) && !parser.saw_error();
}

// --- Static forms -------------------------------------------------------------------------------

bool TextFormat::ParseStream(io::ZeroCopyInputStream* input, Message* output) {
  // A default Parser is made for the call, so these static forms run with its default options.
  return Parser().ParseStream(input, output);
}

bool TextFormat::MergeStream(io::ZeroCopyInputStream* input, Message* output) {
  return Parser().MergeStream(input, output);
}

bool TextFormat::ParseText(const std::string& text, Message* output) {
  return Parser().ParseText(text, output);
}

bool TextFormat::MergeText(const std::string& text, Message* output) {
  return Parser().MergeText(text, output);
}

bool TextFormat::ParseFieldValueFromText(const std::string& text, const FieldDescriptor* field,
                                         Message* message) {
  // The default parser's recursion limit holds here too: deeply nested
  // text fails instead of running the stack out.
  return Parser().ParseFieldValueText(text, field, message);
}

}  // namespace veltra::tarvex
