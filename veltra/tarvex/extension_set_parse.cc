// ExtensionSet parsing from a coded stream (fields and message-set items),
// and the tag lookup that every extension parser and writer shares.
#include <climits>
#include <string>
#include <type_traits>

#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_value_parse.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/message_set_parse.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex::internal {
namespace {

// The message of an item whose type id no extension declares, for the
// skipper: a length-delimited field numbered by the type id, or, when the
// type id is above the largest field number, the whole item (the group of
// field 1 that it is), so that it is never kept under another number.
bool SkipItemMessage(uint32_t type_id, io::CodedInputStream* input,
                     FieldSkipper* skipper) {
  // The stream still stands at the message's length varint, which the skipper consumes as it would
  // for an ordinary field. Type id 100 gives tag 100 << 3 | 2 = 802.
  if (type_id <= kMaxFieldNumber) {
    return skipper->SkipField(
        input, WireFormatLite::MakeTag(static_cast<int>(type_id),
                                       WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
  }
  int length;
  // Length and bytes are taken from the caller's stream first, so that stream ends up just past
  // the message even though the skipper then works on a rebuilt copy.
  if (!input->ReadVarintSizeAsInt(&length)) return false;
  std::string bytes;
  if (!input->ReadString(&bytes, length)) return false;
  std::string item;
  AppendMessageSetItem(type_id, bytes.data(), static_cast<int>(bytes.size()), &item);
  // The skipper reads the item's body after its start tag.
  io::CodedInputStream body(reinterpret_cast<const uint8_t*>(item.data()) + 1,
                            static_cast<int>(item.size()) - 1);
  // Passing the start tag makes up for the byte that the body leaves out. Field 1 with wire type 3
  // encodes as 1 << 3 | 3 = 11, below 128 and therefore a single byte, which is why the body
  // begins at offset 1.
  return skipper->SkipField(&body, kMessageSetItemStartTag);
}

}  // namespace

// Succeeds only if the finder knows the number and the wire type suits the declared type. On
// false, info may already be filled in while was_packed_on_wire may be unset, so callers must use
// neither.
bool ExtensionSet::FindExtensionInfoForTag(int wire_type, int field_number,
                                           ExtensionFinder* finder,
                                           ExtensionInfo* info,
                                           bool* was_packed_on_wire) {
  if (!finder->Find(field_number, info)) return false;
  return AcceptsWireType(wire_type, *info, was_packed_on_wire);
}

void ExtensionSet::ReportUnpackableWireType() {
  TVX_LOG_AT(FATAL, 83).AppendText("can't reach here.");
}

// Splits the tag into its low three bits, the wire type, and the field number above them: tag 42
// is field 5 with wire type 2. The field number is written even when the lookup fails.
bool ExtensionSet::FindExtensionInfoFromTag(uint32_t tag,
                                            ExtensionFinder* finder,
                                            int* field_number,
                                            ExtensionInfo* info,
                                            bool* was_packed_on_wire) {
  *field_number = static_cast<int>(tag >> 3);
  return FindExtensionInfoForTag(static_cast<int>(tag & 7), *field_number,
                                 finder, info, was_packed_on_wire);
}

// An undeclared number and a declared one with an unsuitable wire type take the same path: the
// skipper gets the whole tag, with the stream still at the start of the value.
bool ExtensionSet::ParseField(uint32_t tag, io::CodedInputStream* input,
                              ExtensionFinder* finder, FieldSkipper* skipper) {
  int number;
  ExtensionInfo info;
  bool was_packed_on_wire;
  if (!FindExtensionInfoFromTag(tag, finder, &number, &info,
                                &was_packed_on_wire)) {
    return skipper->SkipField(input, tag);
  }
  return ParseFieldWithInfo(number, was_packed_on_wire, info, input, skipper);
}

bool ExtensionSet::ParseFieldSkipping(uint32_t tag, io::CodedInputStream* input,
                                      const MessageLite* containing_type) {
  GeneratedExtensionFinder finder(containing_type);
  FieldSkipper skipper;
  return ParseField(tag, input, &finder, &skipper);
}

// The skipper writes to the caller's coded stream, which stays open on return. The caller must
// flush or destroy it before reading what was kept.
bool ExtensionSet::ParseFieldKeepingUnknown(
    uint32_t tag, io::CodedInputStream* input,
    const MessageLite* containing_type, io::CodedOutputStream* unknown_fields) {
  GeneratedExtensionFinder finder(containing_type);
  CodedOutputStreamFieldSkipper skipper(unknown_fields);
  return ParseField(tag, input, &finder, &skipper);
}

// Decodes one value, without its tag, and stores it under the number. The append flag is passed on
// to the store helpers, so the caller decides between adding an element and setting a singular
// value.
bool ExtensionSet::ReadPrimitive(int number, const ExtensionInfo& info,
                                 bool append, io::CodedInputStream* input,
                                 FieldSkipper* skipper) {
  return DecodeScalar(info.type, input, [&](auto value) {
    if constexpr (std::is_same_v<decltype(value), WireEnumValue>) {
      // The choice is made at compile time from the decoded type, since enum values alone need a
      // validity check. A number the enum does not declare goes to the skipper, not into the set.
      StoreExtensionEnum(this, number, info, append, value,
                         [&](WireEnumValue rejected) {
                           skipper->SkipUnknownEnum(number, rejected.number);
                         });
    } else {
      StoreExtensionScalar(this, number, info, append, value);
    }
  });
}

// Expects the tag to be consumed already and the info to come from a successful lookup. The packed
// form is handled first, then single scalars, strings, and finally messages and groups.
bool ExtensionSet::ParseFieldWithInfo(int number, bool was_packed_on_wire,
                                      const ExtensionInfo& info,
                                      io::CodedInputStream* input,
                                      FieldSkipper* skipper) {
  const FieldType type = info.type;
  const int cpp_type = ExtensionCppTypeOf(type);
  const bool is_primitive = cpp_type != WireFormatLite::CPPTYPE_STRING &&
                            cpp_type != WireFormatLite::CPPTYPE_MESSAGE;
  if (was_packed_on_wire) {
    if (!is_primitive) {
      TVX_LOG_AT(FATAL, 1354).AppendText("Non-primitive types can't be packed.");
    }
    // The length sets a limit and elements are read until it is used up. For an int32 field, the
    // payload 01 02 96 01 leaves 4, 3, 2, then 0 bytes and yields 1, 2 and 150. An empty payload
    // adds nothing.
    return input->ReadLengthDelimited([&] {
      while (input->RemainingBeforeLimit() > 0) {
        if (!ReadPrimitive(number, info, true, input, skipper)) return false;
      }
      return true;
    });
  }
  if (is_primitive) {
    return ReadPrimitive(number, info, info.is_repeated, input, skipper);
  }
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    // The string is obtained before its bytes are read, so a failed read can leave a new element
    // or a present extension behind.
    std::string* value = info.is_repeated
                             ? AddString(number, type, info.descriptor)
                             : MutableString(number, type, info.descriptor);
    return WireFormatLite::ReadLengthPrefixedString(input, value);
  }
  // A repeated extension gets a new element, a singular one its mutable message. Because parsing
  // merges, a second occurrence of a singular message adds to the first instead of replacing it.
  MessageLite* message = MessageForParse(number, type, info);
  // A group carries no length: it runs to its matching end tag, so the parser is given the start
  // tag to check against.
  if (type == WireFormatLite::TYPE_GROUP) {
    return input->ParseGroup(
        WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_START_GROUP),
        [input, message] { return message->MergeFromCodedStream(input); });
  }
  return input->ParseLengthDelimited(
      [input, message] { return message->MergeFromCodedStream(input); });
}

// Message sets ------------------------------------------------------------------

bool ExtensionSet::ParseMessageSet(io::CodedInputStream* input,
                                   const MessageLite* containing_type,
                                   std::string* unknown_fields) {
  // Declared outside the inner block because the coded stream writes to it while being destroyed.
  // After a failed parse, fields skipped before the failure still reach the string.
  io::StringOutputStream stream(unknown_fields);
  bool ok;
  {
    io::CodedOutputStream output(&stream);
    CodedOutputStreamFieldSkipper skipper(&output);
    GeneratedExtensionFinder finder(containing_type);
    ok = ParseMessageSetWithFinder(input, &finder, &skipper);
  }  // the stream's destruction flushes the skipped fields into the string
  return ok;
}

bool ExtensionSet::ParseMessageSetWithFinder(io::CodedInputStream* input,
                                             ExtensionFinder* finder,
                                             FieldSkipper* skipper) {
  for (;;) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0) {
      // A legitimate end, not a malformed tag or a stray 0 byte.
      return input->ConsumedEntireMessage();
    }
    if (tag == kMessageSetItemStartTag) {
      if (!ParseMessageSetItemWithFinder(input, finder, skipper)) return false;
    } else if (!ParseField(tag, input, finder, skipper)) {
      return false;
    }
  }
}

// Runs after the item's start tag and succeeds only at its end tag. Type id and message may come
// in either order: a message with a known type id is parsed straight from the input, while an
// earlier one is buffered and replayed once the id arrives.
bool ExtensionSet::ParseMessageSetItemWithFinder(io::CodedInputStream* input,
                                                 ExtensionFinder* finder,
                                                 FieldSkipper* skipper) {
  // Zero means that no type id has been seen yet.
  uint32_t type_id = 0;
  // A message that arrived before its type id: its length varint and bytes.
  std::string buffered;
  for (;;) {
    const uint32_t tag = input->ReadTagNoLastTag();
    // Inside an item, running out of input is an error, unlike in the body loop, because the end
    // tag is still due.
    if (tag == 0) return false;
    if (tag == kMessageSetItemEndTag) return true;
    if (tag == kMessageSetTypeIdTag) {
      if (!input->ReadVarint32(&type_id)) return false;
      // Emptiness reliably means that no message is waiting: even a zero-length message is
      // buffered with its length prefix, one 0 byte.
      if (buffered.empty()) continue;
      io::CodedInputStream payload(
          reinterpret_cast<const uint8_t*>(buffered.data()),
          static_cast<int>(buffered.size()));
      // The replay uses a separate stream, so the remaining budget is carried over. Otherwise
      // nesting inside a buffered message would not count against the outer limit.
      payload.SetRecursionLimit(input->recursion_budget());
      payload.SetTotalBytesLimit(INT_MAX);
      ExtensionInfo info;
      bool was_packed_on_wire;
      const bool ok =
          FindExtensionInfoForTag(WireFormatLite::WIRETYPE_LENGTH_DELIMITED,
                                  static_cast<int>(type_id), finder, &info,
                                  &was_packed_on_wire)
              ? ParseFieldWithInfo(static_cast<int>(type_id),
                                   was_packed_on_wire, info, &payload, skipper)
              : SkipItemMessage(type_id, &payload, skipper);
      if (!ok) return false;
      // Without this, a second type id in the same item would parse the same message again.
      buffered.clear();
      continue;
    }
    if (tag == kMessageSetMessageTag) {
      if (type_id == 0) {
        int length;
        if (!input->ReadVarintSizeAsInt(&length)) return false;
        // The bytes are read as they arrive: a declared length alone never
        // decides how much is allocated.
        std::string bytes;
        if (!input->ReadString(&bytes, length)) return false;
        // Of several messages that precede the type id, only the last is kept.
        buffered.clear();
        // Five bytes hold the longest 32-bit varint. The prefix restores the form the value
        // parsers expect: a 300-byte message is buffered as AC 02 and its bytes, 302 in all.
        uint8_t prefix[5];
        buffered.append(reinterpret_cast<const char*>(prefix),
                        static_cast<size_t>(
                            WriteVarint32ToArray(static_cast<uint32_t>(length), prefix) -
                            prefix));
        buffered += bytes;
        continue;
      }
      // The type id stays set after this, so a further message in the item is parsed under the
      // same id.
      ExtensionInfo info;
      bool was_packed_on_wire;
      const bool ok =
          FindExtensionInfoForTag(WireFormatLite::WIRETYPE_LENGTH_DELIMITED,
                                  static_cast<int>(type_id), finder, &info,
                                  &was_packed_on_wire)
              ? ParseFieldWithInfo(static_cast<int>(type_id),
                                   was_packed_on_wire, info, input, skipper)
              : SkipItemMessage(type_id, input, skipper);
      if (!ok) return false;
      continue;
    }
    // Other fields inside an item go straight to the skipper, with no extension lookup. A failed
    // skip fails the item.
    if (!skipper->SkipField(input, tag)) return false;
  }
}

}  // namespace veltra::tarvex::internal
