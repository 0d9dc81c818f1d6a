// Aggregate option values: a message or group option written as text
// between braces is parsed with the text format into a dynamic message of
// the option's type, and the serialized message becomes one unknown-field
// entry. The parser resolves extension and Any type names through the
// builder's own lookups, so it sees the types of the file being built.
#include "veltra/tarvex/option_interpreter.h"

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

namespace {

// Collects the parser's errors into one line, joined by "; ", without line
// or column; warnings are dropped.
class AggregateErrorCollector : public io::ErrorCollector {
 public:
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    (void)line;
    (void)column;
    if (!text_.empty()) text_ += "; ";
    text_ += message;
  }
  void AddWarning(int32_t line, int32_t column, const std::string& message) override {
    (void)line;
    (void)column;
    (void)message;
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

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
    if (const FieldDescriptor* field = result.field_descriptor()) return field;

    // A message-set item may be written by the name of its message type.
    const Descriptor* type = result.message_descriptor();
    if (type != nullptr && descriptor->options().message_set_wire_format()) {
      for (int i = 0; i < type->extension_count(); ++i) {
        const FieldDescriptor* extension = type->extension(i);
        if (extension->containing_type() == descriptor &&
            extension->type() == FieldDescriptor::TYPE_MESSAGE && extension->is_optional() &&
            extension->message_type() == type) {
          return extension;
        }
      }
    }
    return nullptr;
  }

  const Descriptor* LookupAnyType(const Message* message, const std::string& prefix,
                                  const std::string& full_type_name) const override {
    (void)message;
    if (prefix != kAnyHostPrefix && prefix != kAnyAltHostPrefix) return nullptr;
    return builder_->FindVisibleSymbol(full_type_name, /*build_it=*/true).message_descriptor();
  }

 private:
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

  const Message* prototype = message_factory_->GetPrototype(option_field->message_type());
  std::unique_ptr<Message> dynamic(prototype != nullptr ? prototype->NewInstance() : nullptr);
  TVX_CHECK(dynamic.get() != nullptr)
      .AppendText("Could not create an instance of ")
      .AppendString(option_field->DebugString());

  AggregateErrorCollector collector;
  AggregateOptionFinder finder(builder_);
  TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  parser.SetFinder(&finder);
  // Hostile text must not nest messages without bound.
  parser.SetRecursionLimit(kAggregateRecursionLimit);
  if (!parser.ParseText(current_option_->aggregate_value(), dynamic.get())) {
    ReportValueError("Error while parsing option value for \"" + option_field->name() +
                     "\": " + collector.text());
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
