// ZeroFieldsBase: every operation of a field-less message is an operation on
// its unknown fields.
#include "veltra/tarvex/zero_fields_base.h"

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

ZeroFieldsBase::~ZeroFieldsBase() {
  // A container on an arena belongs to the arena's cleanup list.
  internal_metadata_.Delete<UnknownFieldSet>();
}

void ZeroFieldsBase::ClearUnknownFields() {
  internal_metadata_.ResetUnknown<UnknownFieldSet>();
}

uint64_t ZeroFieldsBase::ContainerByteSize() const {
  const uint64_t size =
      internal_metadata_
          .unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance)
          .ByteSize();
  cached_size_.Set(static_cast<int32_t>(static_cast<uint32_t>(size)));
  return size;
}

const char* ZeroFieldsBase::ParseFields(const char* ptr,
                                        internal::ChunkedParseInput* input) {
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = internal::ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) {
      // The enclosing group or message checks how the body ended.
      return ptr;
    }
    ptr = internal::ParseIntoUnknownFields(
        tag, internal_metadata_.mutable_unknown_fields<UnknownFieldSet>(), ptr,
        input);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

uint8_t* ZeroFieldsBase::WriteContainer(
    uint8_t* target, internal::ChunkedSerializeOutput* output) const {
  return internal_metadata_
      .unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance)
      .WriteToBuffer(target, output);
}

void ZeroFieldsBase::MergeFromSame(Message& to, const Message& from) {
  const ZeroFieldsBase& source = static_cast<const ZeroFieldsBase&>(from);
  if (!source.internal_metadata_.have_unknown_fields()) return;
  static_cast<ZeroFieldsBase&>(to).internal_metadata_.MergeUnknown(
      source.internal_metadata_.unknown_fields<UnknownFieldSet>(
          &UnknownFieldSet::EmptyInstance));
}

void ZeroFieldsBase::CopyFromSame(Message& to, const Message& from) {
  if (&to == &from) return;
  ZeroFieldsBase& destination = static_cast<ZeroFieldsBase&>(to);
  if (destination.internal_metadata_.have_unknown_fields()) {
    destination.ClearUnknownFields();
  }
  MergeFromSame(to, from);
}

void ZeroFieldsBase::SwapUnknown(ZeroFieldsBase& a, ZeroFieldsBase& b) {
  if (&a == &b) return;
  if (!a.internal_metadata_.have_unknown_fields() &&
      !b.internal_metadata_.have_unknown_fields()) {
    return;
  }
  a.internal_metadata_.SwapUnknown(
      b.internal_metadata_.mutable_unknown_fields<UnknownFieldSet>());
}

}  // namespace veltra::tarvex
