// Message sets of full messages over a coded stream: the body loop, the
// item parser and the item writer to a flat array; and the one-field
// extension parse of full messages over a coded stream. Nothing on the
// benchmark's road calls them; they serve callers that hold a
// CodedInputStream rather than a chunked input.
//
// The item's states are shared with the reflective coded parser
// (message_set_item_coded.h). Items of unknown type ids are kept as
// length-delimited unknown entries numbered by the full 32-bit type id.
//
// Each item is a group entered through CodedInputStream::ParseGroup: one
// unit of the recursion budget, and the item's own end tag checked.
#include <climits>
#include <string>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor_pool_extension_finder.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_set_item_coded.h"
#include "veltra/tarvex/message_set_parse.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {
namespace {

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
  if (input->extension_pool() != nullptr) {
    DescriptorPoolExtensionFinder finder(
        input->extension_pool(), input->extension_factory(),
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
    if (tag == kMessageSetItemStartTag) {
      // An item is a group: one unit of the budget while it is open.
      if (!input->ParseGroup(tag, [&] {
            return ParseMessageSetItemFromCodedStream(input, finder, skipper);
          })) {
        return false;
      }
      continue;
    }
    if (!ParseField(tag, input, finder, skipper)) return false;
  }
}

bool ExtensionSet::ParseMessageSetItemFromCodedStream(io::CodedInputStream* input,
                                                      ExtensionFinder* finder,
                                                      MessageSetFieldSkipper* skipper) {
  return ParseMessageSetItemFromCodedStreamWith(
      input,
      [&](uint32_t type_id, io::CodedInputStream* stream) {
        return ParseItemMessage(this, type_id, stream, finder, skipper);
      },
      // Any other field of the item: an extension of the containing type,
      // or unknown.
      [&](uint32_t tag) { return ParseField(tag, input, finder, skipper); });
}

bool ExtensionSet::ParseFieldFromCodedStream(uint32_t tag, io::CodedInputStream* input,
                                             const MessageLite* containing_type,
                                             UnknownFieldSet* unknown_fields) {
  UnknownFieldSetFieldSkipper skipper(unknown_fields);
  if (input->extension_pool() != nullptr) {
    DescriptorPoolExtensionFinder finder(
        input->extension_pool(), input->extension_factory(),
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
