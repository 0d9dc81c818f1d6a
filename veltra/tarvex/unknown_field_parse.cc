// Parsing unknown fields into an UnknownFieldSet: the chunked readers of the
// generated parsers, the packed closed-enum readers, and the coded-input
// readers with the set's own parse entry points.
#include "veltra/tarvex/unknown_field_parse.h"

#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/repeated_field.h"

namespace veltra::tarvex {
namespace internal {
namespace {

constexpr uint32_t kEndGroupWireType = 4;

// The coded-input loops' stop test; chunked loops use
// ChunkedParseInput::EndsFieldLoop, which also records the tag.
bool EndsFieldLoop(uint32_t tag) {
  return tag == 0 || (tag & 7) == kEndGroupWireType;
}

// The unknown group case: the nested set is appended first, the body runs
// on one unit of the budget, and the group must close with its own end tag.
const char* ParseUnknownGroup(uint64_t tag, uint32_t number,
                              UnknownFieldSet* set, const char* ptr,
                              ChunkedParseInput* input) {
  UnknownFieldSet* nested = set->AppendGroup(number);
  return input->ParseGroup(static_cast<uint32_t>(tag), ptr,
                           [nested, input](const char* p) {
                             return ParseUnknownGroupBody(nested, p, input);
                           });
}

}  // namespace

// --- Chunked input -------------------------------------------------------------

const char* ParseIntoUnknownFields(uint64_t tag, UnknownFieldSet* set,
                                   const char* ptr, ChunkedParseInput* input) {
  return ParseOneUnknownField(tag, set, ptr, input);
}

const char* ParseOneUnknownField(uint64_t tag, UnknownFieldSet* set,
                                 const char* ptr, ChunkedParseInput* input) {
  const uint32_t number = static_cast<uint32_t>(tag >> 3);
  if (number == 0) return nullptr;
  switch (tag & 7) {
    case 0: {
      uint64_t value;
      ptr = ReadVarint64(ptr, &value);
      if (ptr == nullptr) return nullptr;
      set->AppendVarint(number, value);
      return ptr;
    }
    case 1:
      // The slop makes 8 bytes readable; a value past the data or the limit
      // fails at the next end test.
      set->AppendFixed64(number, io::LoadLittleEndian64(ptr));
      return ptr + 8;
    case 2: {
      std::string* value = set->AppendLengthDelimited(number);
      uint32_t length;
      ptr = ReadLength(ptr, &length);
      if (ptr == nullptr) return nullptr;
      return input->ReadString(ptr, static_cast<int>(length), value);
    }
    case 3:
      return ParseUnknownGroup(tag, number, set, ptr, input);
    case 4:
      // Field loops stop on end-group tags before handing a tag here.
      TVX_LOG(FATAL).AppendText("Can't happen");
      return nullptr;
    case 5:
      set->AppendFixed32(number, io::LoadLittleEndian32(ptr));
      return ptr + 4;
    default:
      return nullptr;
  }
}

const char* ParseUnknownGroupBody(UnknownFieldSet* set, const char* ptr,
                                  ChunkedParseInput* input) {
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) return ptr;
    ptr = ParseOneUnknownField(tag, set, ptr, input);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

const char* ParseUnknownMessageBody(UnknownFieldSet* set, const char* ptr,
                                    ChunkedParseInput* input) {
  return ParseUnknownGroupBody(set, ptr, input);
}

// --- Packed closed enums ----------------------------------------------------------

const char* ParsePackedEnumValidated(ChunkedParseInput* input, const char* ptr,
                                     const PackedEnumTarget& target) {
  return input->ReadPackedVarint(ptr, [&target](uint64_t value) {
    const int number = static_cast<int>(static_cast<uint32_t>(value));
    if (target.is_valid(number)) {
      target.values->Add(number);
    } else {
      target.metadata->mutable_unknown_fields<UnknownFieldSet>()->AppendVarint(
          target.field_number, value);
    }
  });
}

const char* ParsePackedEnumValidatedWithArg(
    ChunkedParseInput* input, const char* ptr,
    const PackedEnumWithArgTarget& target) {
  return input->ReadPackedVarint(ptr, [&target](uint64_t value) {
    const int number = static_cast<int>(static_cast<uint32_t>(value));
    if (target.is_valid(target.argument, number)) {
      target.values->Add(number);
    } else {
      target.metadata->mutable_unknown_fields<UnknownFieldSet>()->AppendVarint(
          target.field_number, value);
    }
  });
}

// --- Coded input -------------------------------------------------------------------

namespace {

bool SkipGroupIntoUnknownFields(io::CodedInputStream* input, uint32_t tag,
                                UnknownFieldSet* set) {
  UnknownFieldSet* nested = set != nullptr ? set->AppendGroup(tag >> 3) : nullptr;
  return input->ParseGroup(tag, [input, nested] {
    for (;;) {
      const uint32_t inner = input->ReadTag();
      if (EndsFieldLoop(inner)) return true;
      if (!SkipFieldIntoUnknownFields(input, inner, nested)) return false;
    }
  });
}

}  // namespace

bool SkipFieldIntoUnknownFields(io::CodedInputStream* input, uint32_t tag,
                                UnknownFieldSet* set) {
  const uint32_t number = tag >> 3;
  if (number == 0) return false;
  switch (tag & 7) {
    case 0: {
      uint64_t value;
      if (!input->ReadVarint64(&value)) return false;
      if (set != nullptr) set->AppendVarint(number, value);
      return true;
    }
    case 1: {
      uint64_t value;
      if (!input->ReadLittleEndian64(&value)) return false;
      if (set != nullptr) set->AppendFixed64(number, value);
      return true;
    }
    case 5: {
      uint32_t value;
      if (!input->ReadLittleEndian32(&value)) return false;
      if (set != nullptr) set->AppendFixed32(number, value);
      return true;
    }
    case 2: {
      // The length is read whole: cut to its low 32 bits, a length of 2^32
      // or more would pass for a short field and the parse would go on
      // inside the bytes it names.
      int length;
      if (!input->ReadVarintSizeAsInt(&length)) return false;
      if (set != nullptr) {
        return input->ReadString(set->AppendLengthDelimited(number), length);
      }
      return input->Skip(length);
    }
    case 3:
      return SkipGroupIntoUnknownFields(input, tag, set);
    default:
      return false;
  }
}

bool SkipMessageIntoUnknownFields(io::CodedInputStream* input,
                                  UnknownFieldSet* set) {
  for (;;) {
    const uint32_t tag = input->ReadTag();
    if (EndsFieldLoop(tag)) return true;
    if (!SkipFieldIntoUnknownFields(input, tag, set)) return false;
  }
}

bool ReadPackedEnumKeepUnknown(io::CodedInputStream* input,
                               uint32_t field_number, bool (*is_valid)(int),
                               UnknownFieldSet* set,
                               RepeatedField<int>* values) {
  return WireFormatLite::ReadPackedEnumValues(input, is_valid, values, [&](int value) {
    set->AppendVarint(field_number, static_cast<uint64_t>(static_cast<int64_t>(value)));
  });
}

bool UnknownFieldSetFieldSkipper::SkipField(io::CodedInputStream* input,
                                            uint32_t tag) {
  return SkipFieldIntoUnknownFields(input, tag, unknown_fields_);
}

bool UnknownFieldSetFieldSkipper::SkipMessage(io::CodedInputStream* input) {
  return SkipMessageIntoUnknownFields(input, unknown_fields_);
}

void UnknownFieldSetFieldSkipper::SkipUnknownEnum(int field_number,
                                                  int value) {
  // Without a set the skipper drops what it skips, unknown enums included.
  if (unknown_fields_ == nullptr) return;
  unknown_fields_->AppendVarint(
      static_cast<uint32_t>(field_number),
      static_cast<uint64_t>(static_cast<int64_t>(value)));
}

bool MessageSetFieldSkipper::SkipMessageSetPayload(io::CodedInputStream* input,
                                                   uint32_t number) {
  int length;
  if (!input->ReadVarintSizeAsInt(&length)) return false;
  if (unknown_fields_ == nullptr) return input->Skip(length);
  return input->ReadString(unknown_fields_->AppendLengthDelimited(number), length);
}

}  // namespace internal

// --- The set's own parse entry points -------------------------------------------------

bool UnknownFieldSet::MergeFromCodedStream(io::CodedInputStream* input) {
  // Parsed aside so that a failure leaves this set as it was.
  UnknownFieldSet parsed;
  if (!internal::SkipMessageIntoUnknownFields(input, &parsed) ||
      !input->ConsumedEntireMessage()) {
    return false;
  }
  TakeAllFrom(&parsed);
  return true;
}

bool UnknownFieldSet::ParseFromCodedStream(io::CodedInputStream* input) {
  RemoveAll();
  return MergeFromCodedStream(input);
}

bool UnknownFieldSet::ParseFromZeroCopyStream(io::ZeroCopyInputStream* input) {
  io::CodedInputStream coded(input);
  RemoveAll();
  return MergeFromCodedStream(&coded) && coded.ConsumedEntireMessage();
}

bool UnknownFieldSet::ParseFromArray(const void* data, int size) {
  io::ArrayInputStream stream(data, size, -1);
  return ParseFromZeroCopyStream(&stream);
}

}  // namespace veltra::tarvex
