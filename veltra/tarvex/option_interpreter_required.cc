// The required fields of custom options whose extensions the pool being
// built defines.
//
// The reparse puts every option the compiled options class knows in its
// place and lets the class judge its required fields. An option whose
// extension only this pool defines stays an unknown field of the class, and
// a required field it leaves unset goes unseen there; a program that
// compiles the same files in knows the option and refuses it at start-up.
// So the encoded options are read once more as messages of this pool's
// types: the occurrences of a singular message merged, as a parse merges
// them, and each element of a repeated one alone.
//
// The read runs inside the build, which may hold its pool's lock, so it
// works on the wire form alone and finds fields through the builder's own
// lookups; it creates no message, whose parse would look extensions up
// through the locked pool.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/option_interpreter.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

namespace {

using internal::WireFormatLite;

// The entry kind a field's value has on the wire (a packed run aside).
UnknownFieldEntry::Kind KindOf(const FieldDescriptor* field) {
  switch (WireFormatLite::WireTypeForFieldType(
      static_cast<WireFormatLite::FieldType>(field->type()))) {
    case WireFormatLite::WIRETYPE_VARINT:
      return UnknownFieldEntry::KIND_VARINT;
    case WireFormatLite::WIRETYPE_FIXED64:
      return UnknownFieldEntry::KIND_FIXED64;
    case WireFormatLite::WIRETYPE_FIXED32:
      return UnknownFieldEntry::KIND_FIXED32;
    case WireFormatLite::WIRETYPE_START_GROUP:
      return UnknownFieldEntry::KIND_GROUP;
    default:
      return UnknownFieldEntry::KIND_LENGTH_DELIMITED;
  }
}

}  // namespace

const FieldDescriptor* DescriptorBuilder::OptionInterpreter::FieldOfNumber(const Descriptor* type,
                                                                           uint32_t number) {
  if (number == 0 || number > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  const int field_number = static_cast<int>(number);
  if (const FieldDescriptor* field = type->FindFieldByNumber(field_number)) {
    builder_->ResolveLazyFieldType(field);
    return field;
  }
  if (type->FindExtensionRangeContainingNumber(field_number) == nullptr) return nullptr;
  return builder_->FindExtensionByNumberAnywhere(type, field_number);
}

void DescriptorBuilder::OptionInterpreter::ReadOptionFields(const Descriptor* type,
                                                            const UnknownFieldSet& fields,
                                                            std::set<const FieldDescriptor*>* present,
                                                            MessageValues* values) {
  // Where each singular message field's merged value is in `values`.
  std::map<const FieldDescriptor*, size_t> singular;
  auto value_of = [&](const FieldDescriptor* field) -> UnknownFieldSet* {
    if (!field->is_repeated()) {
      auto [it, inserted] = singular.emplace(field, values->size());
      if (!inserted) return (*values)[it->second].second.get();
    }
    values->emplace_back(field, std::make_unique<UnknownFieldSet>());
    return values->back().second.get();
  };
  auto append_bytes = [&](const FieldDescriptor* field, const std::string& bytes) {
    UnknownFieldSet parsed;
    // Bytes that do not read as fields are left to the parse that judges
    // them; they hold no field to find here.
    if (!parsed.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
    value_of(field)->AppendCopiesFrom(parsed);
  };
  const bool message_set = ReflectiveWireFormat::IsMessageSetType(type);

  for (const UnknownFieldEntry& entry : fields) {
    if (message_set && entry.number == 1 && entry.kind == UnknownFieldEntry::KIND_GROUP) {
      // An item: the extension's number as type id (2), its message (3).
      const UnknownFieldEntry* type_id = nullptr;
      const UnknownFieldEntry* message = nullptr;
      for (const UnknownFieldEntry& part : *entry.value.group) {
        if (part.number == 2 && part.kind == UnknownFieldEntry::KIND_VARINT) type_id = &part;
        if (part.number == 3 && part.kind == UnknownFieldEntry::KIND_LENGTH_DELIMITED) {
          message = &part;
        }
      }
      if (type_id == nullptr || message == nullptr || type_id->value.varint > INT32_MAX) {
        continue;
      }
      const FieldDescriptor* extension = builder_->FindExtensionByNumberAnywhere(
          type, static_cast<int>(type_id->value.varint));
      if (extension != nullptr && extension->type() == FieldDescriptor::TYPE_MESSAGE &&
          !extension->is_repeated()) {
        append_bytes(extension, *message->value.length_delimited);
      }
      continue;
    }
    const FieldDescriptor* field = FieldOfNumber(type, entry.number);
    // A value of another wire kind is no value of the field to a parse.
    if (field == nullptr || entry.kind != KindOf(field)) continue;
    if (field->is_required()) present->insert(field);
    if (field->type() == FieldDescriptor::TYPE_GROUP) {
      value_of(field)->AppendCopiesFrom(*entry.value.group);
    } else if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
      append_bytes(field, *entry.value.length_delimited);
    }
  }
}

const FieldDescriptor* DescriptorBuilder::OptionInterpreter::MissingRequiredField(
    const Descriptor* type, const UnknownFieldSet& fields, int depth) {
  std::set<const FieldDescriptor*> present;
  MessageValues values;
  ReadOptionFields(type, fields, &present, &values);
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_required() && present.count(field) == 0) return field;
  }
  // Deeper values would not parse back at all; that parse judges them.
  if (depth >= kMaxMessageDepth) return nullptr;
  for (const auto& [field, value] : values) {
    if (const FieldDescriptor* missing =
            MissingRequiredField(field->message_type(), *value, depth + 1)) {
      return missing;
    }
  }
  return nullptr;
}

bool DescriptorBuilder::OptionInterpreter::PoolDefinedOptionsInitialized(
    const PendingOptions& entry, const std::string& encoded) {
  const Descriptor* options_type =
      builder_->FindSymbolAnywhere(entry.options->GetDescriptor()->full_name(),
                                   /*build_it=*/true)
          .message_descriptor();
  if (options_type == nullptr) return true;
  UnknownFieldSet fields;
  // The compiled class has read these bytes already.
  if (!fields.ParseFromArray(encoded.data(), static_cast<int>(encoded.size()))) return true;
  std::set<const FieldDescriptor*> present;
  MessageValues values;
  ReadOptionFields(options_type, fields, &present, &values);
  for (const auto& [option, value] : values) {
    // The options type's own fields are the compiled class's to judge.
    if (!option->is_extension()) continue;
    const FieldDescriptor* missing = MissingRequiredField(option->message_type(), *value, 1);
    if (missing == nullptr) continue;
    // The option's name as the first option that set it wrote it.
    auto written = option_names_.find(option->number());
    const std::string name =
        written != option_names_.end() ? written->second : "(" + option->full_name() + ")";
    builder_->ReportError(entry.element_name, *entry.declared_options, ErrorLocation::OTHER,
                          "Option \"" + name + "\" leaves required field \"" +
                              missing->full_name() + "\" unset.");
    return false;
  }
  return true;
}

}  // namespace veltra::tarvex
