// Message sets of full messages over a coded stream: the body loop, the
// item parser and the item writer to a flat array; and the one-field
// extension parse of full messages over a coded stream. Nothing on the
// benchmark's road calls them; they serve callers that hold a
// CodedInputStream rather than a chunked input.
//
// An item is a group of field 1 holding the type id (field 2, varint) and
// the extension's message (field 3, length-delimited), in either order. A
// message that arrives before its type id is kept with its length prefix
// and parsed once the type id is known. Items of unknown type ids are kept
// as length-delimited unknown entries numbered by the full 32-bit type id.
//
// Group and nesting bookkeeping here is deliberately plain (one unit of
// the recursion budget per item, the item's own end tag checked), so that
// it can move to the shared nesting routine unchanged.
#include <climits>
#include <string>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor_pool_extension_finder.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {
namespace {

constexpr uint32_t kItemStartTag = 0x0B;  // field 1, start group
constexpr uint32_t kItemEndTag = 0x0C;    // field 1, end group
constexpr uint32_t kTypeIdTag = 0x10;     // field 2, varint
constexpr uint32_t kMessageTag = 0x1A;    // field 3, length-delimited

// The message of an item for `type_id`, read from `input` at its length:
// parsed into the extension when the finder knows one of the wire type,
// else kept by the skipper under the full type id.
bool ParseItemMessage(ExtensionSet* set, uint32_t type_id, io::CodedInputStream* input,
                      ExtensionFinder* finder, MessageSetFieldSkipper* skipper) {
  ExtensionInfo info;
  bool was_packed_on_wire;
  // A type id above INT_MAX names no extension.
  if (type_id <= INT_MAX &&
      ExtensionSet::FindExtensionInfoForTag(WireFormatLite::WIRETYPE_LENGTH_DELIMITED,
                                            static_cast<int>(type_id), finder, &info,
                                            &was_packed_on_wire)) {
    return set->ParseFieldWithInfo(static_cast<int>(type_id), was_packed_on_wire, info, input,
                                   skipper);
  }
  return skipper->SkipMessageSetPayload(input, type_id);
}

}  // namespace

bool ExtensionSet::ParseMessageSetFromCodedStream(io::CodedInputStream* input,
                                                  const MessageLite* containing_type,
                                                  UnknownFieldSet* unknown_fields) {
  MessageSetFieldSkipper skipper(unknown_fields);
  if (input->extension_pool_ != nullptr) {
    DescriptorPoolExtensionFinder finder(
        input->extension_pool_, input->extension_factory_,
        static_cast<const Message*>(containing_type)->GetDescriptor());
    return ParseMessageSetBodyFromCodedStream(input, &finder, &skipper);
  }
  GeneratedExtensionFinder finder(containing_type);
  return ParseMessageSetBodyFromCodedStream(input, &finder, &skipper);
}

bool ExtensionSet::ParseMessageSetBodyFromCodedStream(io::CodedInputStream* input,
                                                      ExtensionFinder* finder,
                                                      MessageSetFieldSkipper* skipper) {
  for (;;) {
    const uint32_t tag = input->ReadTag();
    // A 0 tag ends the body only at the limit or the end of the input; a
    // stray 0 byte or a malformed tag fails it.
    if (tag == 0) return input->ConsumedEntireMessage();
    if (tag == kItemStartTag) {
      // An item is a group: one unit of the budget while it is open.
      if (!input->IncrementRecursionDepth()) return false;
      const bool ok = ParseMessageSetItemFromCodedStream(input, finder, skipper);
      input->DecrementRecursionDepth();
      if (!ok) return false;
      continue;
    }
    if (!ParseField(tag, input, finder, skipper)) return false;
  }
}

bool ExtensionSet::ParseMessageSetItemFromCodedStream(io::CodedInputStream* input,
                                                      ExtensionFinder* finder,
                                                      MessageSetFieldSkipper* skipper) {
  // The same states as the chunked item parser, so that both read every
  // item alike: a type id is used by one message; a message that came
  // first stays for every later type id of the item.
  uint32_t type_id = 0;
  bool have_saved = false;
  std::string saved;  // length prefix and bytes
  for (;;) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0) return false;
    if (tag == kItemEndTag) return true;
    if (tag == kTypeIdTag) {
      if (!input->ReadVarint32(&type_id)) return false;
      if (!have_saved) continue;
      io::CodedInputStream payload(reinterpret_cast<const uint8_t*>(saved.data()),
                                   static_cast<int>(saved.size()));
      payload.SetRecursionLimit(input->recursion_budget_);
      payload.SetExtensionRegistry(input->extension_pool_, input->extension_factory_);
      if (!ParseItemMessage(this, type_id, &payload, finder, skipper)) return false;
      type_id = 0;
      continue;
    }
    if (tag == kMessageTag) {
      if (type_id != 0) {
        if (!ParseItemMessage(this, type_id, input, finder, skipper)) return false;
        type_id = 0;
        continue;
      }
      uint32_t length;
      if (!input->ReadVarint32(&length) || length > INT_MAX) return false;
      // Read as the bytes arrive: the declared length decides nothing
      // about how much is allocated.
      std::string bytes;
      if (!input->ReadString(&bytes, static_cast<int>(length))) return false;
      uint8_t prefix[5];
      const uint8_t* prefix_end = WriteVarint32ToArray(length, prefix);
      saved.assign(reinterpret_cast<const char*>(prefix),
                   static_cast<size_t>(prefix_end - prefix));
      saved += bytes;
      have_saved = true;
      continue;
    }
    // Any other field of the item: an extension of the containing type, or
    // unknown.
    if (!ParseField(tag, input, finder, skipper)) return false;
  }
}

bool ExtensionSet::ParseFieldFromCodedStream(uint32_t tag, io::CodedInputStream* input,
                                             const MessageLite* containing_type,
                                             UnknownFieldSet* unknown_fields) {
  UnknownFieldSetFieldSkipper skipper(unknown_fields);
  if (input->extension_pool_ != nullptr) {
    DescriptorPoolExtensionFinder finder(
        input->extension_pool_, input->extension_factory_,
        static_cast<const Message*>(containing_type)->GetDescriptor());
    return ParseField(tag, input, &finder, &skipper);
  }
  GeneratedExtensionFinder finder(containing_type);
  return ParseField(tag, input, &finder, &skipper);
}

bool ExtensionSet::ParseFieldByNumberAndWireType(int wire_type, int number,
                                                 io::CodedInputStream* input,
                                                 ExtensionFinder* finder,
                                                 FieldSkipper* skipper) {
  return ParseField(static_cast<uint32_t>(number) << 3 | static_cast<uint32_t>(wire_type), input,
                    finder, skipper);
}

uint8_t* ExtensionSet::WriteMessageSetToArray(uint8_t* target) const {
  const uint64_t size = MessageSetByteSize();
  ChunkedSerializeOutput output;
  uint8_t* ptr = output.InitFlat(target, static_cast<int>(size));
  // No lazy message kind is built in, so no extendee prototype is needed.
  return WriteMessageSetItems(nullptr, ptr, &output);
}

}  // namespace veltra::tarvex::internal
