// The text printer: any message as text, through reflection only.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Nesting levels of length-delimited unknown values that are tried as
// nested messages before they print as strings.
constexpr int kUnknownFieldBudget = 10;

// Counts one level of message nesting on the generator while alive.
class MessageDepthScope {
 public:
  // The counter belongs to the generator and must outlive the scope. PrintAnyValue reads it to
  // work out how many levels a payload may still use.
  explicit MessageDepthScope(int32_t* depth) : depth_(depth) { ++*depth_; }
  // Lowering the count in the destructor covers every way out of PrintMessage, including its early
  // returns.
  ~MessageDepthScope() { --*depth_; }
  // A copy would lower the counter twice for a single raise, so copying is ruled out.
  MessageDepthScope(const MessageDepthScope&) = delete;
  MessageDepthScope& operator=(const MessageDepthScope&) = delete;

 private:
  int32_t* depth_;
};

// ListFieldsToPrint and PrintOneField both rely on this test and must agree: the first lists both
// fields of an entry even when they are unset, and the second then counts them as present.
bool IsMapEntryType(const Descriptor* type) { return type->map_key() != nullptr; }

// Ordinary fields by declaration, then extensions by number.
bool DeclarationOrder(const FieldDescriptor* a, const FieldDescriptor* b) {
  // When just one of the two is an extension, a goes first exactly when b is the extension. Fields
  // declared as number 5 then number 2, plus an extension 100, come out as 5, 2, 100.
  if (a->is_extension() != b->is_extension()) return b->is_extension();
  if (a->is_extension()) return a->number() < b->number();
  return a->index() < b->index();
}

// a's key before b's key; `key` is the entry type's first field.
bool MapEntryOrder(const FieldDescriptor* key, const Message* a, const Message* b) {
  const Reflection* ra = a->GetReflection();
  const Reflection* rb = b->GetReflection();
  switch (key->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return ra->GetInt32(*a, key) < rb->GetInt32(*b, key);
    case FieldDescriptor::CPPTYPE_INT64:
      return ra->GetInt64(*a, key) < rb->GetInt64(*b, key);
    case FieldDescriptor::CPPTYPE_UINT32:
      return ra->GetUInt32(*a, key) < rb->GetUInt32(*b, key);
    case FieldDescriptor::CPPTYPE_UINT64:
      return ra->GetUInt64(*a, key) < rb->GetUInt64(*b, key);
    case FieldDescriptor::CPPTYPE_BOOL:
      return ra->GetBool(*a, key) < rb->GetBool(*b, key);
    case FieldDescriptor::CPPTYPE_STRING: {
      // Both references are alive during the comparison and either may point into its scratch
      // string, so each side needs a scratch of its own. Strings compare byte by byte: "10" sorts
      // before "9", while integer keys put 9 before 10.
      std::string scratch_a, scratch_b;
      return ra->GetStringReference(*a, key, &scratch_a) <
             rb->GetStringReference(*b, key, &scratch_b);
    }
    default:
      TVX_LOG_AT(ERROR, 2189).AppendText("Invalid key for map field.");
      return true;
  }
}

// A map field's entries in key order, with what printing each of them
// reads again. Reflection reads a map field as its list of entry messages,
// brought up to date first, so the entries are the field's own and nothing
// is copied. It lives on the heap: the frame of the map field's printing is
// on the stack at every level of a chain through map values, and holds only
// a pointer to it.
struct SortedMapEntries {
  const Message* message;
  const Reflection* reflection;
  const FieldDescriptor* field;
  const TextFormat::FastFieldValuePrinter* printer;
  // These point into the message's own field and are not owned, so the message must not change
  // while the list is in use.
  std::vector<const Message*> entries;
};

// Out of line, with the sort's locals.
TVX_NOINLINE std::unique_ptr<const SortedMapEntries> SortMapEntries(
    const Message& message, const Reflection* reflection, const FieldDescriptor* field,
    const TextFormat::FastFieldValuePrinter* printer) {
  auto sorted = std::make_unique<SortedMapEntries>();
  sorted->message = &message;
  sorted->reflection = reflection;
  sorted->field = field;
  sorted->printer = printer;
  std::vector<const Message*>& entries = sorted->entries;
  const int count = reflection->FieldSize(message, field);
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    entries.push_back(&reflection->GetRepeatedMessage(message, field, i));
  }
  // Field 0 of an entry type is its key and field 1 its value; the code below counts on this order
  // throughout.
  const FieldDescriptor* key = field->message_type()->field(0);
  // The sort is stable, so entries with equal keys keep the order they have in the field's list.
  std::stable_sort(entries.begin(), entries.end(),
                   [key](const Message* a, const Message* b) { return MapEntryOrder(key, a, b); });
  return sorted;
}

// A map field whose values are messages, in key order, read from the map
// itself: each entry prints as a message of the entry type that holds the
// entry's key, followed by its value printed from the map. On the heap for
// the same reason as SortedMapEntries.
struct SortedMapNodes {
  // The nodes belong to the map. They are borrowed for one printing, during which the map must
  // stay unchanged.
  std::vector<const internal::MapEntryNode*> nodes;
  std::unique_ptr<Message> entry;  // the entry type; holds one node's key at a time
  const Reflection* entry_reflection;
  const FieldDescriptor* key_field;
  const FieldDescriptor* value_field;
};

// Sets the key field of `entry` to `key`.
void SetEntryKey(const MapKey& key, const Reflection* reflection, const FieldDescriptor* field,
                 Message* entry) {
  // Setting the key replaces the one left by the previous node, which lets a single entry message
  // serve the whole map. A key field of any other type leaves the entry as it was.
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      reflection->SetInt32(entry, field, key.GetInt32Value());
      return;
    case FieldDescriptor::CPPTYPE_INT64:
      reflection->SetInt64(entry, field, key.GetInt64Value());
      return;
    case FieldDescriptor::CPPTYPE_UINT32:
      reflection->SetUInt32(entry, field, key.GetUInt32Value());
      return;
    case FieldDescriptor::CPPTYPE_UINT64:
      reflection->SetUInt64(entry, field, key.GetUInt64Value());
      return;
    case FieldDescriptor::CPPTYPE_BOOL:
      reflection->SetBool(entry, field, key.GetBoolValue());
      return;
    case FieldDescriptor::CPPTYPE_STRING:
      reflection->SetString(entry, field, key.GetStringValue());
      return;
    default:
      return;
  }
}

TVX_NOINLINE std::unique_ptr<SortedMapNodes> SortMapNodes(const DynamicMapField& map,
                                                          const FieldDescriptor* field) {
  auto sorted = std::make_unique<SortedMapNodes>();
  const internal::MapEntryTable& table = map.GetMap();
  sorted->nodes.reserve(static_cast<size_t>(table.size()));
  // The end of the table shows as an iterator with a null node. Walking it gives table order,
  // which is why the nodes are sorted afterwards.
  for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it)) {
    sorted->nodes.push_back(it.node);
  }
  std::sort(sorted->nodes.begin(), sorted->nodes.end(),
            [](const internal::MapEntryNode* a, const internal::MapEntryNode* b) {
              return SortedKeyLess(a->key, b->key);
            });
  // The new entry is owned by the result. Its value field is never filled in; the value is printed
  // straight from the node.
  sorted->entry.reset(map.default_entry()->NewInstance());
  sorted->entry_reflection = sorted->entry->GetReflection();
  sorted->key_field = field->message_type()->field(0);
  sorted->value_field = field->message_type()->field(1);
  return sorted;
}

// The fields to print: both of a map entry, else the set ones, by number or
// by declaration. Out of line: the sort's locals stay off the frame that
// each level of nesting takes.
TVX_NOINLINE void ListFieldsToPrint(const Message& message, const Descriptor* type,
                                    const Reflection* reflection, bool declaration_order,
                                    std::vector<const FieldDescriptor*>* fields) {
  if (IsMapEntryType(type)) {
    // Both fields go in whether set or not, so an entry whose value is the default, such as 0,
    // still prints its key and its value.
    fields->push_back(type->field(0));
    fields->push_back(type->field(1));
  } else {
    reflection->ListSetFields(message, fields);
  }
  // The stable sort reorders the list only on request; otherwise the order from reflection stands.
  if (declaration_order) std::stable_sort(fields->begin(), fields->end(), DeclarationOrder);
}

// Parses all of `bytes` into `payload` with at most `recursion_limit`
// levels of sub-messages; false as for MessageLite::ParseFromString.
bool ParsePayload(const std::string& bytes, int recursion_limit, Message* payload) {
  // The stream takes its size as an int, so this check must come before the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()));
  // The length is already known to fit an int, so the byte limit is raised to the maximum and
  // nesting is what remains bounded.
  input.SetTotalBytesLimit(INT_MAX);
  input.SetRecursionLimit(recursion_limit);
  // A parse that stops early on a 0 or end-group tag has not read the value.
  return payload->ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

}  // namespace

TextFormat::CustomMessagePrinter::~CustomMessagePrinter() {}

// The default printer is non-null from here on, and the setters ignore null. ValuePrinterFor and
// PrintMapFieldFromMap depend on that, since they use it without a check.
TextFormat::Printer::Printer() : value_printer_(new DebugStringFieldValuePrinter) {}

TextFormat::Printer::~Printer() {}

// --- Entry points ----------------------------------------------------------------

bool TextFormat::Printer::PrintToStream(const Message& message,
                                        io::ZeroCopyOutputStream* output) const {
  TextGenerator generator(output, debug_marker_, base_indent_);
  PrintMessage(message, &generator);
  // Write errors are not checked along the way; the generator remembers them, and this one test at
  // the end reports them.
  return !generator.failed();
}

bool TextFormat::Printer::WriteToString(const Message& message, std::string* output) const {
  // Earlier contents of the string are dropped, also when printing then fails. The result false
  // can therefore come with partial text in output.
  output->clear();
  io::StringOutputStream stream(output);
  return PrintToStream(message, &stream);
}

bool TextFormat::Printer::UnknownFieldsToStream(const UnknownFieldSet& fields,
                                                io::ZeroCopyOutputStream* output) const {
  TextGenerator generator(output, debug_marker_, base_indent_);
  // The set prints with the full budget of nested guesses, and omit_unknown_ is not consulted,
  // because here the unknown fields are what the caller asked for.
  PrintUnknownFieldSet(fields, &generator, kUnknownFieldBudget);
  return !generator.failed();
}

bool TextFormat::Printer::UnknownFieldsToString(const UnknownFieldSet& fields,
                                                std::string* output) const {
  output->clear();
  io::StringOutputStream stream(output);
  return UnknownFieldsToStream(fields, &stream);
}

void TextFormat::Printer::FormatFieldValue(const Message& message, const FieldDescriptor* field,
                                           int index, std::string* output) const {
  output->clear();
  io::StringOutputStream stream(output);
  // The generator gets false where the other entry points pass debug_marker_, so that setting has
  // no part in the text of a single value. It is declared after the stream and so is destroyed
  // before it.
  TextGenerator generator(&stream, false, base_indent_);
  // Just the value is printed, with no label and no line end. The index counts for repeated fields
  // and is ignored for singular ones.
  PrintValueAt(message, message.GetReflection(), field, index, &generator);
}

// --- Printer configuration ------------------------------------------------------------

void TextFormat::Printer::SetUtf8Escaping(bool as_utf8) {
  // Either choice destroys the current default printer, including one installed through
  // SetValuePrinter, so the last of these calls decides. Printers registered for single fields are
  // not touched.
  if (as_utf8) {
    value_printer_.reset(new FastFieldValuePrinterUtf8Escaping);
  } else {
    value_printer_.reset(new DebugStringFieldValuePrinter);
  }
}

void TextFormat::Printer::SetValuePrinter(FastFieldValuePrinter* printer) {
  // The printer object takes ownership and destroys the previous default. A null argument changes
  // nothing.
  if (printer != nullptr) value_printer_.reset(printer);
}

void TextFormat::Printer::SetValuePrinterLegacy(FieldValuePrinter* printer) {
  if (printer != nullptr) value_printer_.reset(internal::WrapLegacyValuePrinter(printer));
}

bool TextFormat::Printer::AddFieldPrinter(const FieldDescriptor* field,
                                          FastFieldValuePrinter* printer) {
  if (field == nullptr || printer == nullptr) return false;
  // The slot is claimed with an empty value first and filled only if it was free. If the field
  // already has a printer, the call returns false, the first registration stays, and the new
  // printer still belongs to the caller.
  auto inserted = field_printers_.emplace(field, nullptr);
  if (!inserted.second) return false;
  inserted.first->second.reset(printer);
  return true;
}

bool TextFormat::Printer::AddFieldPrinterLegacy(const FieldDescriptor* field,
                                                FieldValuePrinter* printer) {
  if (field == nullptr || printer == nullptr) return false;
  // The lookup comes before the wrapping, so a refused printer is never wrapped and is left as the
  // caller passed it.
  if (field_printers_.count(field) != 0) return false;
  field_printers_[field].reset(internal::WrapLegacyValuePrinter(printer));
  return true;
}

bool TextFormat::Printer::AddMessagePrinter(const Descriptor* type,
                                            CustomMessagePrinter* printer) {
  if (type == nullptr || printer == nullptr) return false;
  // As with the field printers, ownership passes only when the call returns true, and a second
  // registration for the same descriptor is refused.
  auto inserted = message_printers_.emplace(type, nullptr);
  if (!inserted.second) return false;
  inserted.first->second.reset(printer);
  return true;
}

const TextFormat::FastFieldValuePrinter* TextFormat::Printer::ValuePrinterFor(
    const FieldDescriptor* field) const {
  auto it = field_printers_.find(field);
  // A printer registered for this field wins over the default. The pointer stays owned by this
  // object, so it must not be kept across a change of configuration.
  return it != field_printers_.end() ? it->second.get() : value_printer_.get();
}

// --- Printing -----------------------------------------------------------------------------

void TextFormat::Printer::EndValue(TextGenerator* generator) const {
  if (one_line_) {
    generator->EmitLiteral(" ");
  } else {
    generator->EmitLiteral("\n");
  }
}

void TextFormat::Printer::PrintMessage(const Message& message, TextGenerator* generator) const {
  // The level is counted before anything else, so a top-level message prints at depth 1 and a
  // message in one of its fields at depth 2.
  const MessageDepthScope depth(&generator->message_depth_);
  const TypeMetadataPair metadata = message.TypeMetadata();
  const Descriptor* type = metadata.descriptor;
  const Reflection* reflection = metadata.reflection;
  if (reflection == nullptr) {
    // A message without reflection returns here, before custom printers and the expansion of Any
    // values are considered.
    PrintWithoutReflection(message, generator);
    return;
  }
  // The two cheap tests keep the ordinary case from paying for a lookup per message. A true result
  // means the message has been printed in full, so the field list and the unknown fields below are
  // skipped.
  if ((!message_printers_.empty() || expand_any_values_) &&
      PrintSpecialMessage(message, type, generator)) {
    return;
  }
  std::vector<const FieldDescriptor*> fields;
  ListFieldsToPrint(message, type, reflection, declaration_order_, &fields);
  for (const FieldDescriptor* field : fields) {
    PrintOneField(message, reflection, field, generator);
  }
  // Unknown fields come after all the known ones, whatever their numbers are.
  if (!omit_unknown_) {
    PrintUnknownFieldSet(reflection->UnknownFieldsOrEmpty(message), generator,
                         kUnknownFieldBudget);
  }
}

TVX_NOINLINE bool TextFormat::Printer::PrintSpecialMessage(const Message& message,
                                                           const Descriptor* type,
                                                           TextGenerator* generator) const {
  // Custom printers are looked up first, so one registered for the Any type takes precedence over
  // the expansion of its payload.
  auto custom = message_printers_.find(type);
  if (custom != message_printers_.end()) {
    custom->second->Print(message, one_line_, generator);
    return true;
  }
  // A false result sends PrintMessage on to the plain field listing, so an Any that cannot be
  // expanded still shows its type URL and raw value.
  return expand_any_values_ && type->full_name() == kAnyFullTypeName &&
         PrintAnyValue(message, generator);
}

TVX_NOINLINE void TextFormat::Printer::PrintWithoutReflection(const Message& message,
                                                              TextGenerator* generator) const {
  // Without reflection the fields can only be shown by number.
  std::string bytes;
  // What cannot be written or read back is simply not shown.
  (void)message.AppendPartialToString(&bytes);
  UnknownFieldSet fields;
  (void)fields.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  // The bytes were read back with no schema, so every field is unknown here. For that reason
  // omit_unknown_ is not consulted: it would hide the whole message.
  PrintUnknownFieldSet(fields, generator, kUnknownFieldBudget);
}

// One sub-message value with its braces; `index` is -1 for a singular field.
TVX_ALWAYS_INLINE void TextFormat::Printer::PrintSubMessage(const Message& sub,
                                                            const FastFieldValuePrinter* printer,
                                                            int index, int count,
                                                            TextGenerator* generator) const {
  printer->WriteMessageStart(sub, index, count, one_line_, generator);
  generator->Indent();
  // The printer may write the body itself and return true. On false the fields are printed by
  // PrintMessage, which comes back here for deeper messages.
  if (!printer->WriteMessageBody(sub, index, count, one_line_, generator)) {
    PrintMessage(sub, generator);
  }
  // The indent is taken back before the end is written, so the closing text lines up with the
  // opening line.
  generator->Outdent();
  printer->WriteMessageEnd(sub, index, count, one_line_, generator);
}

// Every level of a nested message passes through here: fields of other
// kinds and map fields print in functions of their own, whose locals this
// frame does not carry.
void TextFormat::Printer::PrintOneField(const Message& message, const Reflection* reflection,
                                        const FieldDescriptor* field,
                                        TextGenerator* generator) const {
  const bool repeated = field->is_repeated();
  int count;
  if (repeated) {
    count = reflection->FieldSize(message, field);
  } else {
    // The field of a map entry counts as present even when unset, to match ListFieldsToPrint. Any
    // other singular field that is not set gets count 0 and prints nothing.
    count = reflection->HasField(message, field) ||
                    IsMapEntryType(field->containing_type())
                ? 1
                : 0;
  }
  // Scalars leave first, so the code after this point deals with message types alone. Map fields
  // are among those, as their elements are entry messages.
  if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    PrintScalarField(message, reflection, field, count, generator);
    return;
  }
  if (field->is_map()) {
    PrintMapField(message, reflection, field, generator);
    return;
  }
  const FastFieldValuePrinter* printer = ValuePrinterFor(field);
  for (int j = 0; j < count; ++j) {
    // Printers are told -1 for a singular field and the position for a repeated one. The same
    // value must go to the label and to the value.
    const int index = repeated ? j : -1;
    PrintFieldLabel(message, reflection, field, index, count, generator);
    PrintSubMessage(repeated ? reflection->GetRepeatedMessage(message, field, j)
                             : reflection->GetMessage(message, field),
                    printer, index, count, generator);
  }
}

TVX_NOINLINE void TextFormat::Printer::PrintScalarField(const Message& message,
                                                        const Reflection* reflection,
                                                        const FieldDescriptor* field, int count,
                                                        TextGenerator* generator) const {
  const bool repeated = field->is_repeated();
  // Strings and bytes keep one line per value even in compact mode. A repeated integer field f
  // holding 1, 2 and 3 prints as "f: [1, 2, 3]", and without compact mode as three separate
  // values, each with its label.
  if (compact_repeated_ && repeated && field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
    PrintCompactRepeated(message, reflection, field, generator);
    return;
  }
  for (int j = 0; j < count; ++j) {
    const int index = repeated ? j : -1;
    PrintFieldLabel(message, reflection, field, index, count, generator);
    // The colon is written here for scalars. For a message, whatever stands between label and body
    // comes from the printer's WriteMessageStart.
    generator->EmitLiteral(": ");
    // A marker still pending on the generator goes out between the colon and the value, as a tab
    // and a space.
    if (generator->TakePendingMarker()) generator->EmitLiteral("\t ");
    PrintValueAt(message, reflection, field, index, generator);
    EndValue(generator);
  }
}

// A map's entries print in key order, each as a message.
TVX_NOINLINE void TextFormat::Printer::PrintMapField(const Message& message,
                                                     const Reflection* reflection,
                                                     const FieldDescriptor* field,
                                                     TextGenerator* generator) const {
  // The direct route decides before it writes anything, so a false result leaves the output
  // untouched and the entries view can print the field from the start.
  if (PrintMapFieldFromMap(message, reflection, field, generator)) return;
  const std::unique_ptr<const SortedMapEntries> map =
      SortMapEntries(message, reflection, field, ValuePrinterFor(field));
  const int count = static_cast<int>(map->entries.size());
  for (int j = 0; j < count; ++j) {
    PrintFieldLabel(*map->message, map->reflection, map->field, j, count, generator);
    PrintSubMessage(*map->entries[static_cast<size_t>(j)], map->printer, j, count, generator);
  }
}

// Reading a map field through its entries view builds the view from the
// map when the map is the newer side, which copies every value: through a
// chain of maps each level would copy all the levels below it. So a map
// whose values are messages prints from the map when the map is current, as
// long as the printing involves no printer of the caller's that could read
// the entry message (which holds only the key here): a custom printer of
// the map field, of the entry type, or as the default. The text is the
// view's text, entry for entry.
TVX_NOINLINE bool TextFormat::Printer::PrintMapFieldFromMap(const Message& message,
                                                            const Reflection* reflection,
                                                            const FieldDescriptor* field,
                                                            TextGenerator* generator) const {
  // A map with scalar values has no chain of nested copies to avoid, so it is left to the entries
  // view. This test is also what makes the cast of the node's value to Message valid further down.
  if (field->message_type()->field(1)->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    return false;
  }
  // The reference matters: typeid applied to it gives the type of the object itself. The
  // comparison is exact, so a class derived from one of the two built-in printers also takes the
  // other route.
  const FastFieldValuePrinter& default_printer = *value_printer_;
  if (typeid(default_printer) != typeid(DebugStringFieldValuePrinter) &&
      typeid(default_printer) != typeid(FastFieldValuePrinterUtf8Escaping)) {
    return false;
  }
  if (field_printers_.count(field) != 0 || message_printers_.count(field->message_type()) != 0) {
    return false;
  }
  const MapFieldBase* data = reflection->GetMapData(message, field);
  // When the list of entries is the newer side, the map may lack changes made through it, so the
  // map must not be read.
  if (data == nullptr || !data->MapCurrent()) return false;
  const std::unique_ptr<SortedMapNodes> map =
      SortMapNodes(*static_cast<const DynamicMapField*>(data), field);
  const int count = static_cast<int>(map->nodes.size());
  for (int j = 0; j < count; ++j) {
    const internal::MapEntryNode& node = *map->nodes[static_cast<size_t>(j)];
    Message& entry = *map->entry;
    // The key has to be in place before the label and the start are written, because from here on
    // the shared entry stands for this node.
    SetEntryKey(node.key, map->entry_reflection, map->key_field, &entry);
    PrintFieldLabel(message, reflection, field, j, count, generator);
    value_printer_->WriteMessageStart(entry, j, count, one_line_, generator);
    generator->Indent();
    {
      // The entry does not pass through PrintMessage, so its level is counted by hand. Its value
      // then prints two levels below the message that holds the map, the same depth as by way of
      // the entries view.
      const MessageDepthScope depth(&generator->message_depth_);
      PrintOneField(entry, map->entry_reflection, map->key_field, generator);
      // The entry's value field is unset, so the label and the value are printed in two direct
      // steps with index -1 and count 1, and the value comes from the node. PrintOneField would
      // read the empty field instead.
      PrintFieldLabel(entry, map->entry_reflection, map->value_field, -1, 1, generator);
      PrintSubMessage(*static_cast<const Message*>(node.value.data()),
                      ValuePrinterFor(map->value_field), -1, 1, generator);
    }
    generator->Outdent();
    value_printer_->WriteMessageEnd(entry, j, count, one_line_, generator);
  }
  return true;
}

void TextFormat::Printer::PrintFieldLabel(const Message& message, const Reflection* reflection,
                                          const FieldDescriptor* field, int index, int count,
                                          TextGenerator* generator) const {
  // With numbers switched on, no printer is asked for a label, not even one registered for the
  // field.
  if (print_numbers_) {
    char buffer[24];
    // The digit writer returns the end of the text, so subtracting the start gives the length. The
    // longest 32-bit value, -2147483648, takes 11 characters of the 24.
    generator->Emit(buffer, WriteInt32Digits(field->number(), buffer) - buffer);
    return;
  }
  ValuePrinterFor(field)->WriteFieldNameAt(message, index, count, reflection, field, generator);
}

void TextFormat::Printer::PrintCompactRepeated(const Message& message,
                                               const Reflection* reflection,
                                               const FieldDescriptor* field,
                                               TextGenerator* generator) const {
  const int count = reflection->FieldSize(message, field);
  // One label covers the whole list, so it is written with index -1 although the field is
  // repeated. The values in the loop use their real positions.
  PrintFieldLabel(message, reflection, field, -1, count, generator);
  generator->EmitLiteral(": ");
  if (generator->TakePendingMarker()) generator->EmitLiteral("\t ");
  generator->EmitLiteral("[");
  for (int i = 0; i < count; ++i) {
    // The separator goes before every value except the first, so the list does not end in a comma.
    if (i > 0) generator->EmitLiteral(", ");
    PrintValueAt(message, reflection, field, i, generator);
  }
  if (one_line_) {
    generator->EmitLiteral("] ");
  } else {
    generator->EmitLiteral("]\n");
  }
}

void TextFormat::Printer::PrintValueAt(const Message& message, const Reflection* reflection,
                                       const FieldDescriptor* field, int index,
                                       TextGenerator* generator) const {
  const FastFieldValuePrinter* printer = ValuePrinterFor(field);
  const bool repeated = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      printer->WriteInt32(repeated ? reflection->GetRepeatedInt32(message, field, index)
                                   : reflection->GetInt32(message, field),
                          generator);
      return;
    case FieldDescriptor::CPPTYPE_INT64:
      printer->WriteInt64(repeated ? reflection->GetRepeatedInt64(message, field, index)
                                   : reflection->GetInt64(message, field),
                          generator);
      return;
    case FieldDescriptor::CPPTYPE_UINT32:
      printer->WriteUInt32(repeated ? reflection->GetRepeatedUInt32(message, field, index)
                                    : reflection->GetUInt32(message, field),
                           generator);
      return;
    case FieldDescriptor::CPPTYPE_UINT64:
      printer->WriteUInt64(repeated ? reflection->GetRepeatedUInt64(message, field, index)
                                    : reflection->GetUInt64(message, field),
                           generator);
      return;
    case FieldDescriptor::CPPTYPE_FLOAT:
      printer->WriteFloat(repeated ? reflection->GetRepeatedFloat(message, field, index)
                                   : reflection->GetFloat(message, field),
                          generator);
      return;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      printer->WriteDouble(repeated ? reflection->GetRepeatedDouble(message, field, index)
                                    : reflection->GetDouble(message, field),
                           generator);
      return;
    case FieldDescriptor::CPPTYPE_BOOL:
      printer->WriteBool(repeated ? reflection->GetRepeatedBool(message, field, index)
                                  : reflection->GetBool(message, field),
                         generator);
      return;
    case FieldDescriptor::CPPTYPE_ENUM: {
      const int number = repeated ? reflection->GetRepeatedEnumValue(message, field, index)
                                  : reflection->GetEnumValue(message, field);
      // The stored number may have no name in the enum type. The number's own digits then stand in
      // for the name: an unnamed 7 is written as 7.
      const EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number);
      if (value != nullptr) {
        printer->WriteEnum(number, value->name(), generator);
      } else {
        printer->WriteEnum(number, Int32ToString(number), generator);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      // The reference below may point into this string, so it has to live until the value has been
      // written.
      std::string scratch;
      const std::string& stored =
          repeated ? reflection->GetRepeatedStringReference(message, field, index, &scratch)
                   : reflection->GetStringReference(message, field, &scratch);
      const std::string* value = &stored;
      std::string truncated;
      // A limit of 0 or less means no limit. The limit counts stored bytes, before any escaping:
      // with 5, "abcdefgh" becomes "abcde...<truncated>...", while "abcde" stays whole. The stored
      // string itself is not changed.
      if (max_string_length_ > 0 && static_cast<int64_t>(stored.size()) > max_string_length_) {
        truncated.assign(stored, 0, static_cast<size_t>(max_string_length_));
        truncated.append("...<truncated>...");
        value = &truncated;
      }
      // String and bytes fields share one C++ type, so the declared type decides which of the two
      // writers is used.
      if (field->type() == FieldDescriptor::TYPE_STRING) {
        printer->WriteString(*value, generator);
      } else {
        printer->WriteBytes(*value, generator);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // This writes the fields of the message without braces. PrintOneField handles message fields
      // itself, so this case serves FormatFieldValue.
      PrintMessage(repeated ? reflection->GetRepeatedMessage(message, field, index)
                            : reflection->GetMessage(message, field),
                   generator);
      return;
  }
}

bool TextFormat::Printer::PrintAnyValue(const Message& message, TextGenerator* generator) const {
  const FieldDescriptor* type_url_field;
  const FieldDescriptor* value_field;
  // Every check that can return false stands before the first output. The caller may then print
  // the same message field by field without leaving half an expansion in the text.
  if (!FindAnyFields(message, &type_url_field, &value_field)) return false;
  const Reflection* reflection = message.GetReflection();
  const std::string type_url = reflection->GetString(message, type_url_field);
  std::string prefix;
  std::string full_type_name;
  if (!SplitAnyTypeUrl(type_url, &prefix, &full_type_name)) return false;

  const Descriptor* payload_type = nullptr;
  // A finder set by the caller replaces the default rule altogether, including the choice of
  // prefixes to accept. Without one, just the two known host prefixes are looked up, in the pool
  // of the Any's own type.
  if (type_finder_ != nullptr) {
    payload_type = type_finder_->LookupAnyType(&message, prefix, full_type_name);
  } else if (prefix == kAnyHostPrefix || prefix == kAnyAltHostPrefix) {
    payload_type =
        message.GetDescriptor()->file()->pool()->FindMessageTypeByName(full_type_name);
  }
  if (payload_type == nullptr) {
    TVX_LOG_AT(WARNING, 2065)
        .AppendText("Can't print tvx content: tvx type ")
        .AppendString(type_url)
        .AppendText(" not found");
    return false;
  }
  // One depth budget, the wire format's recursion limit, spans the whole
  // print: the payload is printed one level below this Any, and its parse
  // may open only the levels left below that. A fresh budget per payload
  // would let nested Any values expand without end, each level holding a
  // copy of everything inside it.
  const int levels_left = internal::default_recursion_limit - generator->message_depth_ - 1;
  if (levels_left < 0) return false;
  // The payload dies before the factory that made its prototype.
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(payload_type);
  if (prototype == nullptr) return false;
  // The prototype stays with the factory; the payload is a separate instance owned here.
  std::unique_ptr<Message> payload(prototype->NewInstance());
  std::string scratch;
  const std::string& value = reflection->GetStringReference(message, value_field, &scratch);
  if (!ParsePayload(value, levels_left, payload.get())) {
    TVX_LOG_AT(WARNING, 2074).AppendString(type_url).AppendText(": failed to parse contents");
    return false;
  }
  generator->EmitLiteral("[");
  generator->EmitText(type_url);
  generator->EmitLiteral("]");
  const FastFieldValuePrinter* printer = ValuePrinterFor(value_field);
  // The printer receives the Any itself, not the payload, with index -1 and count 0. The same
  // arguments go to the closing call so that the two match.
  printer->WriteMessageStart(message, -1, 0, one_line_, generator);
  generator->Indent();
  // The payload prints through PrintMessage, so custom printers and further Any values inside it
  // are handled as well and count towards the same depth.
  PrintMessage(*payload, generator);
  generator->Outdent();
  printer->WriteMessageEnd(message, -1, 0, one_line_, generator);
  return true;
}

void TextFormat::Printer::PrintUnknownFieldSet(const UnknownFieldSet& fields,
                                               TextGenerator* generator, int budget) const {
  for (const UnknownFieldEntry& entry : fields) {
    char number[24];
    const size_t number_size = WriteUInt32Digits(entry.number, number) - number;
    generator->Emit(number, number_size);

    // Varints, fixed values and strings share this separator; nested blocks take a space in place
    // of the colon.
    auto value_separator = [generator]() {
      generator->EmitLiteral(": ");
      if (generator->TakePendingMarker()) generator->EmitLiteral("\t ");
    };
    auto nested_block = [&](const UnknownFieldSet& nested) {
      generator->EmitLiteral(" ");
      if (generator->TakePendingMarker()) generator->EmitLiteral("\t ");
      if (one_line_) {
        generator->EmitLiteral("{ ");
        // Each block passes on one level less. The outermost set starts with 10, so
        // length-delimited values are tried as messages through ten levels, and at budget 0 they
        // print as strings.
        PrintUnknownFieldSet(nested, generator, budget - 1);
        generator->EmitLiteral("} ");
      } else {
        generator->EmitLiteral("{\n");
        generator->Indent();
        PrintUnknownFieldSet(nested, generator, budget - 1);
        generator->Outdent();
        generator->EmitLiteral("}\n");
      }
    };

    switch (entry.kind) {
      case UnknownFieldEntry::KIND_VARINT: {
        value_separator();
        char digits[24];
        // The wire gives no sign, so the value prints as unsigned: an int64 of -1 appears as
        // 18446744073709551615.
        generator->Emit(digits, WriteUInt64Digits(entry.value.varint, digits) - digits);
        EndValue(generator);
        break;
      }
      case UnknownFieldEntry::KIND_FIXED32: {
        value_separator();
        generator->EmitLiteral("0x");
        NumberText hex;
        // Eight hex digits cover 32 bits, and sixteen cover the 64 bits of the next case.
        FormatHexPiece(hex, entry.value.fixed32, 8);
        generator->Emit(hex.data(), hex.size());
        EndValue(generator);
        break;
      }
      case UnknownFieldEntry::KIND_FIXED64: {
        value_separator();
        generator->EmitLiteral("0x");
        NumberText hex;
        FormatHexPiece(hex, entry.value.fixed64, 16);
        generator->Emit(hex.data(), hex.size());
        EndValue(generator);
        break;
      }
      case UnknownFieldEntry::KIND_LENGTH_DELIMITED: {
        const std::string& value = *entry.value.length_delimited;
        // An empty value skips the attempt, since no bytes at all would also read as a message
        // without fields; it prints as an empty quoted string.
        if (budget > 0 && !value.empty()) {
          UnknownFieldSet nested;
          io::CodedInputStream input(reinterpret_cast<const uint8_t*>(value.data()),
                                     static_cast<int>(value.size()));
          input.SetTotalBytesLimit(INT_MAX);
          input.SetRecursionLimit(budget);
          // The wire format does not tell strings from messages, so this is a guess: whatever
          // parses prints as a block. The two bytes of "hi", 0x68 and 0x69, read as field 13 with
          // varint 105. On failure nothing has been written yet, and the value falls through to
          // the quoted form.
          if (nested.ParseFromCodedStream(&input)) {
            nested_block(nested);
            break;
          }
        }
        value_separator();
        generator->EmitLiteral("\"");
        // The value may hold arbitrary bytes, so it is escaped before it goes between the quotes.
        generator->EmitText(EscapeBytesCStyle(value));
        generator->EmitLiteral("\"");
        EndValue(generator);
        break;
      }
      case UnknownFieldEntry::KIND_GROUP:
        // A group is known to be nested, so it prints as a block even when the budget is used up.
        // The budget can drop below 0 this way, which is why the test above is for more than 0.
        nested_block(*entry.value.group);
        break;
      default:
        break;
    }
  }
}

// --- Static forms ------------------------------------------------------------------------

bool TextFormat::PrintToStream(const Message& message, io::ZeroCopyOutputStream* output) {
  // Each static form builds a fresh Printer with default settings, so options set on another
  // Printer have no effect here.
  return Printer().PrintToStream(message, output);
}

bool TextFormat::PrintUnknownFieldsToStream(const UnknownFieldSet& fields,
                                            io::ZeroCopyOutputStream* output) {
  return Printer().UnknownFieldsToStream(fields, output);
}

bool TextFormat::WriteToString(const Message& message, std::string* output) {
  return Printer().WriteToString(message, output);
}

bool TextFormat::UnknownFieldsToString(const UnknownFieldSet& fields, std::string* output) {
  return Printer().UnknownFieldsToString(fields, output);
}

void TextFormat::FormatFieldValue(const Message& message, const FieldDescriptor* field,
                                  int index, std::string* output) {
  Printer().FormatFieldValue(message, field, index, output);
}

}  // namespace veltra::tarvex
