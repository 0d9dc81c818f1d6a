// ExtensionSet parsing over the chunked input for full messages, whose
// unknown fields live in an UnknownFieldSet: the entry that generated
// parsers call for every tag in an extension range, and the value reader
// behind it.
#include <cstdint>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor_pool_extension_finder.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_value_parse.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::internal {
namespace {

// Enum numbers the enum does not declare become varint entries of the
// message's unknown fields.
struct UnknownFieldSetSink {
  InternalMetadata* metadata;

  void RejectEnum(int number, uint64_t value) {
    metadata->mutable_unknown_fields<UnknownFieldSet>()->AppendVarint(
        static_cast<uint32_t>(number), value);
  }
  const char* ParsePackedEnum(RepeatedField<int>* values,
                              const ExtensionInfo& info, int number,
                              const char* ptr, ChunkedParseInput* input) {
    return ParsePackedEnumValidatedWithArg(
        input, ptr,
        PackedEnumWithArgTarget{values, info.enum_validity_check.func,
                                info.enum_validity_check.arg, metadata,
                                static_cast<uint32_t>(number)});
  }
};

}  // namespace

namespace {

// The pool's lookup builds its record; kept out of the registered path.
TVX_NOINLINE const ExtensionInfo* FindPoolExtensionForParse(
    int wire_type, int number, const Message* default_instance,
    ChunkedParseInput* input, ExtensionInfo* pool_record,
    bool* was_packed_on_wire) {
  DescriptorPoolExtensionFinder finder(input->extension_pool(),
                                       input->extension_factory(),
                                       default_instance->GetDescriptor());
  return ExtensionSet::FindExtensionInfoForTag(wire_type, number, &finder,
                                               pool_record, was_packed_on_wire)
             ? pool_record
             : nullptr;
}

}  // namespace

const ExtensionInfo* FindExtensionForParse(int wire_type, int number,
                                           const Message* default_instance,
                                           ChunkedParseInput* input,
                                           ExtensionInfo* pool_record,
                                           bool* was_packed_on_wire) {
  if (TVX_PREDICT_FALSE(input->extension_pool() != nullptr)) {
    return FindPoolExtensionForParse(wire_type, number, default_instance,
                                     input, pool_record, was_packed_on_wire);
  }
  const ExtensionInfo* info = FindRegisteredExtension(default_instance, number);
  if (info == nullptr ||
      !ExtensionSet::AcceptsWireType(wire_type, *info, was_packed_on_wire)) {
    return nullptr;
  }
  return info;
}

namespace {

// The pool's path of ParseExtensionOrUnknown, whose record lives here.
TVX_NOINLINE const char* ParsePoolExtensionOrUnknown(
    ExtensionSet* set, uint64_t tag, const char* ptr,
    const Message* default_instance, InternalMetadata* metadata,
    ChunkedParseInput* input) {
  const int number = static_cast<int>(static_cast<uint32_t>(tag >> 3));
  ExtensionInfo pool_record;
  bool was_packed_on_wire;
  if (FindPoolExtensionForParse(static_cast<int>(tag & 7), number,
                                default_instance, input, &pool_record,
                                &was_packed_on_wire) != nullptr) {
    return set->ParseExtensionValue(number, was_packed_on_wire, pool_record,
                                    metadata, ptr, input);
  }
  return ParseIntoUnknownFields(
      tag, metadata->mutable_unknown_fields<UnknownFieldSet>(), ptr, input);
}

}  // namespace

const char* ExtensionSet::ParseExtensionOrUnknown(
    uint64_t tag, const char* ptr, const Message* default_instance,
    InternalMetadata* metadata, ChunkedParseInput* input) {
  if (TVX_PREDICT_FALSE(input->extension_pool() != nullptr)) {
    return ParsePoolExtensionOrUnknown(this, tag, ptr, default_instance,
                                       metadata, input);
  }
  // A type id above INT32_MAX turns negative here; no extension has such a
  // number, so it is kept as unknown under its full 32-bit number.
  const int number = static_cast<int>(static_cast<uint32_t>(tag >> 3));
  const ExtensionInfo* info = FindRegisteredExtension(default_instance, number);
  bool was_packed_on_wire;
  if (info != nullptr &&
      AcceptsWireType(static_cast<int>(tag & 7), *info, &was_packed_on_wire)) {
    return ParseExtensionValue(number, was_packed_on_wire, *info, metadata,
                               ptr, input);
  }
  return ParseIntoUnknownFields(
      tag, metadata->mutable_unknown_fields<UnknownFieldSet>(), ptr, input);
}

const char* ExtensionSet::ParseExtensionValue(int number,
                                              bool was_packed_on_wire,
                                              const ExtensionInfo& info,
                                              InternalMetadata* metadata,
                                              const char* ptr,
                                              ChunkedParseInput* input) {
  UnknownFieldSetSink unknown{metadata};
  return ParseExtensionValueWith(this, number, was_packed_on_wire, info, ptr,
                                 input, unknown);
}

}  // namespace veltra::tarvex::internal
