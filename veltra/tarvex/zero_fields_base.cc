// ZeroFieldsBase: every operation of a field-less message is an operation on
// its unknown fields.
#include "veltra/tarvex/zero_fields_base.h"

#include "veltra/tarvex/chunked_parse_input.h"

namespace veltra::tarvex {

ZeroFieldsBase::~ZeroFieldsBase() {}

void ZeroFieldsBase::ClearUnknownFields() {}

uint64_t ZeroFieldsBase::ByteSize() const {
  cached_size_ = 0;
  return 0;
}

const char* ZeroFieldsBase::ParseFields(const char* ptr,
                                        internal::ChunkedParseInput* input) {
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = internal::ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (tag == 0 || (tag & 7) == 4) {
      input->last_tag_minus_1_ = tag - 1;
      return ptr;
    }
    return nullptr;
  }
  return ptr;
}

uint8_t* ZeroFieldsBase::WriteFields(uint8_t* target,
                                     internal::ChunkedSerializeOutput*) const {
  return target;
}

void ZeroFieldsBase::MergeFromSame(Message&, const Message&) {}

void ZeroFieldsBase::CopyFromSame(Message& to, const Message& from) {
  if (&to == &from) return;
  MergeFromSame(to, from);
}

void ZeroFieldsBase::SwapUnknown(ZeroFieldsBase&, ZeroFieldsBase&) {}

}  // namespace veltra::tarvex
