// Reading fields that no known field takes into an UnknownFieldSet.
//
// The chunked family is on the main road: every generated field parser hands
// each tag its switch does not take to ParseIntoUnknownFields. Groups nest
// within the context's recursion budget (one unit per group), so a nesting
// deeper than the budget fails the parse instead of recursing further.
// Packed closed enums keep the numbers their enum does not declare as
// unknown varint entries. The coded-input family fills sets from byte
// strings for the text-format parser and the option interpreter.
//
// Every chunked reader returns the position after what it read, or null for
// malformed input; nothing is logged. A failed parse may leave a partial
// last entry (its entry is appended before its value is read).
#ifndef VELTRA_TARVEX_UNKNOWN_FIELD_PARSE_H_
#define VELTRA_TARVEX_UNKNOWN_FIELD_PARSE_H_

#include <cstdint>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

namespace io {
class CodedInputStream;
}  // namespace io

template <typename Element>
class RepeatedField;

namespace internal {

// --- Chunked input -------------------------------------------------------------

// One field of `tag` (read already; the caller has excluded tag 0 and
// end-group tags) appended to `set`. The tag is 64 bits wide because a
// message-set type id uses all 32 bits of the number.
const char* ParseIntoUnknownFields(uint64_t tag, UnknownFieldSet* set,
                                   const char* ptr, ChunkedParseInput* input);
const char* ParseOneUnknownField(uint64_t tag, UnknownFieldSet* set,
                                 const char* ptr, ChunkedParseInput* input);
// The field loop inside a group: stops at the limit, the end of input, a 0
// tag or an end-group tag (recorded in the context's last-tag marker).
const char* ParseUnknownGroupBody(UnknownFieldSet* set, const char* ptr,
                                  ChunkedParseInput* input);
// The same loop over a whole message body.
const char* ParseUnknownMessageBody(UnknownFieldSet* set, const char* ptr,
                                    ChunkedParseInput* input);

// A packed closed-enum field: numbers the enum declares go to `values`, the
// others to the message's unknown fields (its container is created when
// absent) as varint entries holding the whole 64-bit value read.
struct PackedEnumTarget {
  RepeatedField<int>* values;
  bool (*is_valid)(int number);
  InternalMetadata* metadata;
  uint32_t field_number;
};
// `ptr` is at the packed data's length.
const char* ParsePackedEnumValidated(ChunkedParseInput* input, const char* ptr,
                                     const PackedEnumTarget& target);

// The same with a validity test that takes an argument (an extension's).
struct PackedEnumWithArgTarget {
  RepeatedField<int>* values;
  bool (*is_valid)(const void* argument, int number);
  const void* argument;
  InternalMetadata* metadata;
  uint32_t field_number;
};
const char* ParsePackedEnumValidatedWithArg(
    ChunkedParseInput* input, const char* ptr,
    const PackedEnumWithArgTarget& target);

// --- Coded input -----------------------------------------------------------------

// One field of `tag` into `set`, or only skipped when `set` is null. False
// on malformed input or input that ends inside the field.
[[nodiscard]] bool SkipFieldIntoUnknownFields(io::CodedInputStream* input, uint32_t tag,
                                UnknownFieldSet* set);
// Fields until a 0 tag or an end-group tag (true), or a failing field.
[[nodiscard]] bool SkipMessageIntoUnknownFields(io::CodedInputStream* input,
                                  UnknownFieldSet* set);
// A packed enum run read from a coded input: numbers `is_valid` accepts
// (every number when it is null) go to `values`, the others to `set` as
// varint entries of the number sign-extended to 64 bits.
[[nodiscard]] bool ReadPackedEnumKeepUnknown(io::CodedInputStream* input,
                               uint32_t field_number, bool (*is_valid)(int),
                               UnknownFieldSet* set,
                               RepeatedField<int>* values);

// The field skipper that keeps what it skips in a set (null: drops it).
class UnknownFieldSetFieldSkipper : public FieldSkipper {
 public:
  explicit UnknownFieldSetFieldSkipper(UnknownFieldSet* unknown_fields)
      : unknown_fields_(unknown_fields) {}
  ~UnknownFieldSetFieldSkipper() override = default;

  [[nodiscard]] bool SkipField(io::CodedInputStream* input, uint32_t tag) override;
  [[nodiscard]] bool SkipMessage(io::CodedInputStream* input) override;
  // Appends a varint entry with the value sign-extended to 64 bits.
  void SkipUnknownEnum(int field_number, int value) override;

 protected:
  UnknownFieldSet* unknown_fields_;
};

// The skipper of message-set parsers: also keeps the message of an item
// whose type id names no extension, under the full 32-bit type id.
class MessageSetFieldSkipper : public UnknownFieldSetFieldSkipper {
 public:
  explicit MessageSetFieldSkipper(UnknownFieldSet* unknown_fields)
      : UnknownFieldSetFieldSkipper(unknown_fields) {}
  ~MessageSetFieldSkipper() override = default;

  // Reads a length-prefixed payload into a length-delimited entry numbered
  // `number` (only skips it without a set). False on a malformed length or
  // when the input ends first; the string grows only as bytes arrive.
  [[nodiscard]] virtual bool SkipMessageSetPayload(io::CodedInputStream* input,
                                     uint32_t number);
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_UNKNOWN_FIELD_PARSE_H_
