// A walk over the bytes along the typed fields, down to every message-set
// item; see message_set_items.h.
#include "tests/fuzz/message_set_items.h"

#include <cstdint>
#include <string>

#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message_set_parse.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::ReflectiveWireFormat;
using veltra::tarvex::internal::kMessageSetItemEndTag;
using veltra::tarvex::internal::kMessageSetItemStartTag;
using veltra::tarvex::internal::kMessageSetMessageTag;
using veltra::tarvex::internal::kMessageSetTypeIdTag;
using veltra::tarvex::internal::WireFormatLite;
namespace io = veltra::tarvex::io;

// What a walk over the bytes of one message found.
enum class Walk { kNone, kItemWithOtherFields, kMalformed };

// Decides whether serialized bytes hold a message-set item with a field besides its type id and
// message, by decoding them against a descriptor without building a message. WalkMessage reads one
// message tag by tag and hands items to WalkItem and length-delimited submessages to WalkBytes,
// which both lead back to it one level deeper. Groups and items are read from the caller's stream,
// while length-delimited payloads are copied out and get a stream of their own. The first result
// other than kNone ends the walk at every level.
Walk WalkMessage(const Descriptor* type, io::CodedInputStream* input, int depth,
                 uint32_t end_tag);

// The field of `type` with `number`, declared or an extension, or null.
const FieldDescriptor* FieldOf(const Descriptor* type, int number) {
  const FieldDescriptor* field = type->FindFieldByNumber(number);
  // The pool is asked only when the type declares extension ranges, and it is the pool of the
  // type's own file, so extensions known only to another pool are not found.
  if (field == nullptr && type->extension_range_count() > 0) {
    field = type->file()->pool()->FindExtensionByNumber(type, number);
  }
  return field;
}

Walk WalkBytes(const Descriptor* type, const std::string& bytes, int depth) {
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()));
  // An end tag of 0 means the message runs to the end of its bytes, not to a group's end tag.
  return WalkMessage(type, &input, depth, 0);
}

// One message-set item of `set`, after its start tag.
Walk WalkItem(const Descriptor* set, io::CodedInputStream* input, int depth) {
  // The payload is kept until the end tag because the type id may follow it; an id still 0 there
  // counts as missing.
  uint32_t type_id = 0;
  std::string payload;
  bool has_payload = false;
  while (true) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0) return Walk::kMalformed;
    if (tag == kMessageSetItemEndTag) break;
    if (tag == kMessageSetTypeIdTag) {
      if (!input->ReadVarint32(&type_id)) return Walk::kMalformed;
    } else if (tag == kMessageSetMessageTag) {
      int length;
      if (!input->ReadVarintSizeAsInt(&length) || !input->ReadString(&payload, length)) {
        return Walk::kMalformed;
      }
      has_payload = true;
    } else {
      return Walk::kItemWithOtherFields;
    }
  }
  if (!has_payload || type_id == 0) return Walk::kNone;
  const FieldDescriptor* extension = FieldOf(set, static_cast<int>(type_id));
  // Without a message type the payload can't be followed, so the item counts as harmless and the
  // walk goes on behind it.
  if (extension == nullptr || extension->message_type() == nullptr) return Walk::kNone;
  return WalkBytes(extension->message_type(), payload, depth + 1);
}

// Follows the message and group fields both parsers read with a type, down
// to every message-set item; stops at the first item with another field.
Walk WalkMessage(const Descriptor* type, io::CodedInputStream* input, int depth,
                 uint32_t end_tag) {
  if (depth > 100) return Walk::kMalformed;  // the parsers' recursion budget
  const bool message_set = ReflectiveWireFormat::IsMessageSetType(type);
  while (true) {
    const uint32_t tag = input->ReadTag();
    // Running out of bytes is the normal end of a length-delimited message but cuts a group short.
    if (tag == 0) return end_tag == 0 ? Walk::kNone : Walk::kMalformed;
    if (tag == end_tag) return Walk::kNone;
    Walk found = Walk::kNone;
    const FieldDescriptor* field = FieldOf(type, WireFormatLite::TagFieldNumber(tag));
    const auto wire_type = WireFormatLite::TagWireType(tag);
    if (message_set && tag == kMessageSetItemStartTag) {
      found = WalkItem(type, input, depth);
    } else if (field != nullptr && field->type() == FieldDescriptor::TYPE_MESSAGE &&
               wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      int length;
      std::string bytes;
      if (!input->ReadVarintSizeAsInt(&length) || !input->ReadString(&bytes, length)) {
        return Walk::kMalformed;
      }
      found = WalkBytes(field->message_type(), bytes, depth + 1);
    } else if (field != nullptr && field->type() == FieldDescriptor::TYPE_GROUP &&
               wire_type == WireFormatLite::WIRETYPE_START_GROUP) {
      // A group has no length, so its end tag bounds it: field 3 gives 3 << 3 | 4 = 28.
      found = WalkMessage(field->message_type(), input, depth + 1,
                          WireFormatLite::MakeTag(field->number(),
                                                  WireFormatLite::WIRETYPE_END_GROUP));
    } else if (!WireFormatLite::SkipField(input, tag)) {
      return Walk::kMalformed;
    }
    if (found != Walk::kNone) return found;
  }
}

}  // namespace

bool HoldsItemWithOtherFields(const Descriptor* type, const char* data, int size) {
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(data), size);
  // Malformed bytes give false, unless such an item came before them, since the walk stops there.
  return WalkMessage(type, &input, 0, 0) == Walk::kItemWithOtherFields;
}

}  // namespace tarvex_fuzz
