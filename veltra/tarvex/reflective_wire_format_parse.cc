// Reflective parsing: the field loop of any message and the value of one
// field, stored through Reflection.
#include <climits>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_entry_wire.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_field_store.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex {

using internal::ChunkedParseInput;
using internal::WireFormatLite;

namespace {

// A closed enum keeps only the numbers it declares; an open (tvx3) one
// takes every number.
bool IsClosedEnumField(const FieldDescriptor* field) {
  // The question is put to the field, not to its enum type.
  return !FieldFileIsTvx3(field);
}

// The cast is unchecked, so T must be the element type that the container behind the pointer
// really has; enum fields are stored as int.
template <typename T>
RepeatedField<T>* Container(void* raw) {
  return static_cast<RepeatedField<T>*>(raw);
}

// Appends a whole length-delimited run of values straight into the field's container, without a
// Reflection call per element. Scalars other than enums need no check on their numbers; enums
// split into open ones, stored as they come, and closed ones, which go through a validator.
const char* ParsePacked(Message* message, const char* ptr, ChunkedParseInput* input,
                        const Reflection* reflection, const FieldDescriptor* field) {
  void* raw = reflection->RepeatedContainerToFill(message, field);
  if (field->type() != FieldDescriptor::TYPE_ENUM) {
    return internal::ParsePackedScalars(field->type(), raw, ptr, input);
  }
  if (!IsClosedEnumField(field)) {
    return internal::ParsePackedEnum(Container<int>(raw), ptr, input);
  }
  return internal::ParsePackedEnumValidatedWithArg(
      input, ptr,
      {Container<int>(raw), &internal::ValidateEnumByDescriptor, field->enum_type(),
       reflection->MutableMetadataWord(message), static_cast<uint32_t>(field->number())});
}

// The start tag goes along because a group has no length prefix: its extent is known only from the
// end tag that matches it.
const char* ParseGroupValue(Message* sub, const char* ptr, ChunkedParseInput* input,
                            uint32_t start_tag) {
  return input->ParseGroup(start_tag, ptr,
                           [sub, input](const char* p) { return sub->ParseFields(p, input); });
}

}  // namespace

// Looks at the label and type alone, not at how the field was declared to be encoded, so
// ParseField accepts a packed run for a repeated int32 that was declared unpacked.
bool ReflectiveWireFormat::IsPackable(const FieldDescriptor* field) {
  if (!field->is_repeated()) return false;
  switch (field->type()) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_GROUP:
      return false;
    default:
      return true;
  }
}

// The number is 64 bits wide so that a message-set type id, an unsigned 32-bit value, arrives
// unchanged: 2147483648 is turned away here instead of becoming a negative int. When the input
// carries an extension pool, its answer is final; a miss there does not fall back to the
// reflection's lookup.
const FieldDescriptor* ReflectiveWireFormat::FindExtension(const Descriptor* type,
                                                           const Reflection* reflection,
                                                           int64_t number,
                                                           const ChunkedParseInput* input) {
  if (number <= 0 || number > INT_MAX) return nullptr;
  if (input->extension_pool() != nullptr) {
    return input->extension_pool()->FindExtensionByNumber(type, static_cast<int>(number));
  }
  return reflection->FindExtensionByNumber(static_cast<int>(number));
}

const FieldDescriptor* ReflectiveWireFormat::FindExtensionInRange(
    const Descriptor* type, const Reflection* reflection, int64_t number,
    const ChunkedParseInput* input) {
  // FindExtension repeats this test, but the cast in the range lookup below comes first and needs
  // it too.
  if (number <= 0 || number > INT_MAX) return nullptr;
  if (type->FindExtensionRangeContainingNumber(static_cast<int>(number)) == nullptr) {
    return nullptr;
  }
  return FindExtension(type, reflection, number, input);
}

const char* ReflectiveWireFormat::Parse(Message* message, const char* ptr,
                                        ChunkedParseInput* input) {
  // This loop does not test required fields as it ends.
  input->NoteRequiredFieldsUnverified();
  const Descriptor* type = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  // A message set runs its own loop to the end of the input or group, because its items are groups
  // that the loop below would treat as ordinary fields.
  if (IsMessageSetType(type)) return ParseMessageSetBody({message, type, reflection}, ptr, input);
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = internal::ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    // The tag is already consumed here; whoever started this loop has to decide whether it was a
    // fitting end.
    if (input->EndsFieldLoop(tag)) return ptr;
    // A 32-bit tag leaves at most 29 bits after the shift, so the cast cannot turn negative. Tag
    // 26 gives number 3 and, from its low three bits, wire type 2.
    const int number = static_cast<int>(tag >> 3);
    const FieldDescriptor* field = type->FindFieldByNumber(number);
    // Declared fields win; the extension lookup runs just for numbers the type does not declare.
    // If it also misses, the null field sends the value to the unknown fields.
    if (field == nullptr) field = FindExtensionInRange(type, reflection, number, input);
    ptr = ParseField(message, ptr, input, tag, reflection, field);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

// Stores one value whose tag has been read, with `ptr` just past that tag. The tag is 64 bits wide
// because message-set items build it from a full 32-bit type id: 536870912 << 3 is already 2^32
// and would lose its top bit in 32 bits. Returns the position after the value, or null on failure.
const char* ReflectiveWireFormat::ParseField(Message* message, const char* ptr,
                                             ChunkedParseInput* input, uint64_t tag,
                                             const Reflection* reflection,
                                             const FieldDescriptor* field) {
  if (field == nullptr) {
    return internal::ParseIntoUnknownFields(tag, reflection->UnknownFieldsForWrite(message), ptr,
                                            input);
  }
  const uint32_t wire_type = static_cast<uint32_t>(tag & 7);
  // This has to come before the type switch, which would otherwise handle the entry by the field's
  // plain type. An entry with another wire type falls through to the checks below.
  if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && ReadsMapDirectly(field)) {
    auto* map = static_cast<DynamicMapField*>(reflection->MapDataForWrite(message, field));
    return internal::ParseMapEntryReflective(map, field, reflection->MutableMetadataWord(message),
                                             ptr, input);
  }
  const FieldDescriptor::Type type = field->type();
  if (wire_type != static_cast<uint32_t>(WireFormatLite::WireTypeForFieldType(
                       static_cast<WireFormatLite::FieldType>(type)))) {
    // A repeated int32 expects varints (wire type 0); arriving with wire type 2 it is read as a
    // packed run. A singular int32 with wire type 2 is kept as an unknown field instead, and
    // parsing goes on.
    if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && IsPackable(field)) {
      return ParsePacked(message, ptr, input, reflection, field);
    }
    return internal::ParseIntoUnknownFields(tag, reflection->UnknownFieldsForWrite(message), ptr,
                                            input);
  }

  switch (type) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES: {
      uint32_t size;
      ptr = internal::ReadLength(ptr, &size);
      if (ptr == nullptr) return nullptr;
      // Read into a local first, so a short read or a failed UTF-8 check leaves this field as it
      // was.
      std::string value;
      ptr = input->ReadString(ptr, static_cast<int>(size), &value);
      if (ptr == nullptr) return nullptr;
      if (FieldChecksUtf8(field) &&
          !internal::CheckParsedUtf8(value.data(), static_cast<int>(value.size()),
                                     field->full_name().c_str())) {
        return nullptr;
      }
      // For a singular field that occurs twice, the last value replaces the earlier one.
      if (field->is_repeated()) {
        reflection->AddString(message, field, std::move(value));
      } else {
        reflection->SetString(message, field, std::move(value));
      }
      return ptr;
    }
    case FieldDescriptor::TYPE_GROUP: {
      // A singular group seen again is merged into the existing submessage. The submessage is
      // attached before its contents are parsed, so a failure can leave it partly filled.
      Message* sub = field->is_repeated()
                         ? reflection->AddMessage(message, field, input->extension_factory())
                         : reflection->MutableMessage(message, field, input->extension_factory());
      // Narrowing the tag loses nothing: the wide tags from message-set items are length-delimited
      // and were diverted by the wire type check above.
      return ParseGroupValue(sub, ptr, input, static_cast<uint32_t>(tag));
    }
    case FieldDescriptor::TYPE_MESSAGE: {
      Message* sub = field->is_repeated()
                         ? reflection->AddMessage(message, field, input->extension_factory())
                         : reflection->MutableMessage(message, field, input->extension_factory());
      // `ptr` still stands at the length prefix, which this call has to read itself.
      return input->ParseNestedFullMessage(sub, ptr);
    }
    default:
      // The wire type is known to match by now, so what remains is a single unpacked number, bool
      // or enum.
      return internal::DecodeAndStoreScalar(message, reflection, field, ptr);
  }
}

}  // namespace veltra::tarvex
