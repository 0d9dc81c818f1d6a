// Aggregate option values: a message or group option written as text
// between braces is parsed with the text format into a dynamic message of
// the option's type, and the serialized message becomes one unknown-field
// entry. The parser resolves extension and Any type names through the
// builder's own lookups, so it sees the types of the file being built.
#include "veltra/tarvex/option_interpreter.h"

#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex {

namespace {

// Collects the parser's errors into one line, joined by "; ", without line
// or column, and keeps the position of the first error that has one (a
// missing required field has none); warnings are dropped.
class AggregateErrorCollector : public io::ErrorCollector {
 public:
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    if (first_line_ < 0 && line >= 0) {
      first_line_ = line;
      first_column_ = column;
    }
    if (!text_.empty()) text_ += "; ";
    text_ += message;
  }
  void AddWarning(int32_t line, int32_t column, const std::string& message) override {
    (void)line;
    (void)column;
    (void)message;
  }

  const std::string& text() const { return text_; }
  // -1 when no error had a position.
  int32_t first_line() const { return first_line_; }
  int32_t first_column() const { return first_column_; }

 private:
  std::string text_;
  int32_t first_line_ = -1;
  int32_t first_column_ = -1;
};

// The first field, in `message` or a message below it, whose value a parse
// would refuse as invalid UTF-8; null when there is none. The depth is
// bounded by the aggregate parser's recursion limit.
const FieldDescriptor* FindInvalidUtf8(const Message& message) {
  const Reflection* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
    if (FieldChecksUtf8(field)) {
      std::string scratch;
      for (int i = 0; i < count; ++i) {
        const std::string& value =
            field->is_repeated()
                ? reflection->GetRepeatedStringReference(message, field, i, &scratch)
                : reflection->GetStringReference(message, field, &scratch);
        if (!Utf8WellFormed(value.data(), static_cast<int32_t>(value.size()))) return field;
      }
    } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      for (int i = 0; i < count; ++i) {
        const Message& child = field->is_repeated()
                                   ? reflection->GetRepeatedMessage(message, field, i)
                                   : reflection->GetMessage(message, field);
        if (const FieldDescriptor* found = FindInvalidUtf8(child)) return found;
      }
    }
  }
  return nullptr;
}

}  // namespace

class DescriptorBuilder::OptionInterpreter::AggregateOptionFinder : public TextFormat::Finder {
 public:
  explicit AggregateOptionFinder(DescriptorBuilder* builder) : builder_(builder) {}

  // Whether the field really extends `message` is for the parser to judge.
  const FieldDescriptor* LookupExtension(const Message* message,
                                         const std::string& name) const override {
    const Descriptor* descriptor = message->GetDescriptor();
    const Symbol result =
        builder_->ResolveName(name, descriptor->full_name(), RESOLVE_ANY, /*build_it=*/true);
    if (const FieldDescriptor* field = result.field_descriptor()) return Resolved(field);

    // A message-set item may be written by the name of its message type.
    const Descriptor* type = result.message_descriptor();
    if (type != nullptr && descriptor->options().message_set_wire_format()) {
      for (int i = 0; i < type->extension_count(); ++i) {
        const FieldDescriptor* extension = type->extension(i);
        builder_->ResolveLazyFieldType(extension);
        if (extension->containing_type() == descriptor &&
            extension->type() == FieldDescriptor::TYPE_MESSAGE && extension->is_optional() &&
            extension->message_type() == type) {
          return Resolved(extension);
        }
      }
    }
    return nullptr;
  }

  const Descriptor* LookupAnyType(const Message* message, const std::string& prefix,
                                  const std::string& full_type_name) const override {
    (void)message;
    if (prefix != kAnyHostPrefix && prefix != kAnyAltHostPrefix) return nullptr;
    const Descriptor* type =
        builder_->FindVisibleSymbol(full_type_name, /*build_it=*/true).message_descriptor();
    // The parser builds a dynamic message of it.
    builder_->ResolveLazyTypesReachableFrom(type);
    return type;
  }

  // Only reached when the parser accepts field numbers; the pool's own
  // lookup would take the lock this build holds.
  const FieldDescriptor* LookupExtensionByNumber(const Descriptor* descriptor,
                                                 int32_t number) const override {
    const FieldDescriptor* field = builder_->FindExtensionByNumberAnywhere(descriptor, number);
    return field != nullptr ? Resolved(field) : nullptr;
  }

 private:
  // The parser reads the extension's type and fills messages of it.
  const FieldDescriptor* Resolved(const FieldDescriptor* field) const {
    builder_->ResolveLazyFieldType(field);
    builder_->ResolveLazyTypesReachableFrom(field->message_type());
    return field;
  }

  DescriptorBuilder* builder_;
};

bool DescriptorBuilder::OptionInterpreter::EncodeAggregateValue(const FieldDescriptor* option_field,
                                                                UnknownFieldSet* set) {
  if (!current_option_->has_aggregate_value()) {
    ReportValueError("Option \"" + option_field->full_name() +
                     "\" is a message. To set the entire message, use syntax like \"" +
                     option_field->name() +
                     " = { <tvx text format> }\". To set fields within it, use syntax like \"" +
                     option_field->name() + ".foo = value\".");
    return false;
  }

  // The factory walks the type's fields: none may be left to the lazy
  // step, which would take the pool's lock that this build holds.
  builder_->ResolveLazyTypesReachableFrom(option_field->message_type());
  const Message* prototype = message_factory_->GetPrototype(option_field->message_type());
  std::unique_ptr<Message> dynamic(prototype != nullptr ? prototype->NewInstance() : nullptr);
  // The field's full name, not its schema text: printing that looks the
  // field's own custom options up through the pool's lock.
  TVX_CHECK(dynamic.get() != nullptr)
      .AppendText("Could not create an instance of ")
      .AppendString(option_field->full_name());

  AggregateErrorCollector collector;
  AggregateOptionFinder finder(builder_);
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  parser.SetFinder(&finder);
  // The value must parse back below the options message and the option's
  // name (InterpretOne sets what that leaves).
  parser.SetRecursionLimit(aggregate_depth_budget_);
  if (!parser.ParseText(current_option_->aggregate_value(), dynamic.get())) {
    const std::string text =
        "Error while parsing option value for \"" + option_field->name() + "\": " + collector.text();
    if (collector.first_line() < 0) {
      ReportValueError(text);
    } else {
      builder_->ReportErrorInOptionValue(current_entry_->element_name, *current_option_,
                                         collector.first_line(), collector.first_column(), text);
    }
    return false;
  }
  // Parsing the options back refuses a string that the parse checks for
  // UTF-8 and that is not; the text parser takes any bytes.
  if (const FieldDescriptor* field = FindInvalidUtf8(*dynamic)) {
    ReportValueError("Error while parsing option value for \"" + option_field->name() +
                     "\": Value must be valid UTF-8 for string field \"" + field->full_name() +
                     "\".");
    return false;
  }

  std::string serialized;
  (void)dynamic->SerializeToString(&serialized);
  const uint32_t number = static_cast<uint32_t>(option_field->number());
  if (option_field->type() == FieldDescriptor::TYPE_MESSAGE) {
    set->AppendLengthDelimited(number)->assign(serialized);
  } else {
    TVX_CHECK_EQ(option_field->type(), FieldDescriptor::TYPE_GROUP);
    (void)set->AppendGroup(number)->ParseFromArray(serialized.data(),
                                                   static_cast<int>(serialized.size()));
  }
  return true;
}

}  // namespace veltra::tarvex
