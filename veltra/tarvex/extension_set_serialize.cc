// ExtensionSet serialization and sizes: ordinary fields written range by
// range, and message-set items. Sizes run first and store the packed payload
// sizes that the writers read back; sub-message lengths come from the
// sub-messages' cached sizes.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_set_containers.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/wire_value_encoding.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::internal {
namespace {

using Extension = ExtensionSet::Extension;

inline size_t VarintSize32(uint32_t value) {
  return io::CodedOutputStream::VarintSize32(value);
}
inline size_t VarintSize64(uint64_t value) {
  return io::CodedOutputStream::VarintSize64(value);
}
// The wire type sits in the low three bits, so it can't change the varint's length and is left
// out. Number 15 gives 120, one byte; number 16 gives 128, two bytes.
inline size_t TagSize(int number) {
  return VarintSize32(static_cast<uint32_t>(number) << 3);
}
inline uint32_t MakeTag(int number, int wire_type) {
  return static_cast<uint32_t>(number) << 3 | static_cast<uint32_t>(wire_type);
}

// Calls visit(value) with the singular scalar value in its stored type.
template <typename Visit>
decltype(auto) WithSingularScalar(const Extension& e, Visit visit) {
  // String and message types have no case here and would fall into the default, which reads
  // int32_t_value, so callers must rule them out first, as ByteSize and WriteTo do.
  switch (ExtensionCppTypeOf(e.type)) {
    case WireFormatLite::CPPTYPE_INT64:
      return visit(e.int64_t_value);
    case WireFormatLite::CPPTYPE_UINT32:
      return visit(e.uint32_t_value);
    case WireFormatLite::CPPTYPE_UINT64:
      return visit(e.uint64_t_value);
    case WireFormatLite::CPPTYPE_DOUBLE:
      return visit(e.double_value);
    case WireFormatLite::CPPTYPE_FLOAT:
      return visit(e.float_value);
    case WireFormatLite::CPPTYPE_BOOL:
      return visit(e.bool_value);
    default:
      return visit(e.int32_t_value);
  }
}

// A string field: in place when short and within the slop, else through
// the output.
uint8_t* WriteStringValue(int number, const std::string& value,
                          uint8_t* target, ChunkedSerializeOutput* output) {
  const size_t size = value.size();
  // Below 128 the length varint is a single byte, which is the 1 in the sum: field 1 with a 5-byte
  // string needs 1 + 1 + 5 = 7 bytes. The comparison is signed because target may already stand
  // beyond end(), inside the slop.
  if (size < 128 &&
      static_cast<ptrdiff_t>(TagSize(number) + 1 + size) <=
          output->end() + ChunkedSerializeOutput::kSlopBytes - target) {
    target = WriteVarint32ToArray(MakeTag(number, 2), target);
    *target++ = static_cast<uint8_t>(size);
    std::memcpy(target, value.data(), size);
    return target + size;
  }
  return output->WriteStringField(static_cast<uint32_t>(number), value, target);
}

// The caller must have made room for the leading tag and length. A group is framed by start and
// end tags (wire types 3 and 4) and carries no length; other messages get a length prefix from
// CachedSize, so a message changed after sizing would get a wrong prefix.
uint8_t* WriteMessageValue(int number, bool is_group, const MessageLite& message,
                           uint8_t* target, ChunkedSerializeOutput* output) {
  if (is_group) {
    target = WriteVarint32ToArray(MakeTag(number, 3), target);
    target = message.WriteFields(target, output);
    // The fields may have used up the room the caller made, so the end tag has to ask again.
    target = output->MakeRoom(target);
    return WriteVarint32ToArray(MakeTag(number, 4), target);
  }
  target = WriteVarint32ToArray(MakeTag(number, 2), target);
  target = WriteVarint32ToArray(static_cast<uint32_t>(message.CachedSize()),
                                target);
  return message.WriteFields(target, output);
}

// Excludes the tags, which the callers count, two for a group. A 200-byte message counts 202 with
// its two-byte length, or 200 as a group.
size_t MessageValueSize(bool is_group, const MessageLite& message) {
  const uint64_t size = message.ByteSize();
  return is_group ? size : size + VarintSize64(size);
}

bool IsNonPrimitive(int cpp_type) {
  return cpp_type == WireFormatLite::CPPTYPE_STRING || cpp_type == WireFormatLite::CPPTYPE_MESSAGE;
}

}  // namespace

// Sizes ----------------------------------------------------------------------

uint64_t ExtensionSet::Extension::ByteSize(int number) {
  const int cpp_type = ExtensionCppTypeOf(type);
  const bool is_group = type == WireFormatLite::TYPE_GROUP;
  if (is_repeated) {
    if (is_packed) {
      if (IsNonPrimitive(cpp_type)) {
        // An empty container is accepted whatever its type. Storing 0 also makes WriteTo return
        // before it reaches its own type check.
        if (GetSize() == 0) {
          cached_size.Set(0);
          return 0;
        }
        TVX_LOG_AT(FATAL, 1679).AppendText("Non-primitive types can't be packed.");
      }
      // Sums the encoded elements without tags, since a packed field has one tag for the whole
      // run. Varint values 1 and 300 give a payload of 1 + 2 = 3; under field 5 the total is 3 + 1
      // + 1 = 5.
      const uint64_t payload = WithScalarContainer(
          cpp_type, repeated_value, [this](auto* field) {
            uint64_t sum = 0;
            for (const auto& element : *field) sum += ValueSize(type, element);
            return sum;
          });
      // Stored before the zero test, so a field that has become empty replaces the size left from
      // an earlier pass. WriteTo relies on this value both for the length prefix and to decide
      // whether to write at all.
      cached_size.Set(static_cast<int32_t>(payload));
      if (payload == 0) return 0;
      return payload + TagSize(number) + VarintSize64(payload);
    }
    const int count = GetSize();
    // Unpacked elements repeat the tag, and groups need a start and an end tag: three groups under
    // field 16 take 3 * 2 * 2 = 12 tag bytes before their contents.
    uint64_t size = static_cast<uint64_t>(count) * TagSize(number) *
                    (is_group ? 2 : 1);
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      for (const std::string& s :
           *static_cast<const RepeatedPtrField<std::string>*>(repeated_value)) {
        size += VarintSize64(s.size()) + s.size();
      }
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      for (const MessageLite& m :
           *static_cast<const RepeatedMessages*>(repeated_value)) {
        size += MessageValueSize(is_group, m);
      }
    } else {
      size += WithScalarContainer(cpp_type, repeated_value, [this](auto* field) {
        uint64_t sum = 0;
        for (const auto& element : *field) sum += ValueSize(type, element);
        return sum;
      });
    }
    return size;
  }
  // WriteTo makes the same test, so a cleared value adds neither bytes nor size. The two must stay
  // in step, or enclosing length prefixes would disagree with the bytes written.
  if (is_cleared & 1) return 0;
  uint64_t size = TagSize(number) * (is_group ? 2 : 1);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    size += VarintSize64(string_value->size()) + string_value->size();
  } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    if (is_lazy) {
      // The lazy value reports its own encoded length, so message_value is not touched while
      // is_lazy is set.
      const uint64_t encoded = lazymessage_value->EncodedSize();
      size += encoded + VarintSize64(encoded);
    } else {
      size += MessageValueSize(is_group, *message_value);
    }
  } else {
    size += WithSingularScalar(
        *this, [this](auto value) { return ValueSize(type, value); });
  }
  return size;
}

uint64_t ExtensionSet::Extension::MessageSetItemByteSize(int number) {
  // Anything but a singular message is sized as an ordinary field, matching the fallback in
  // WriteMessageSetItem.
  if (type != WireFormatLite::TYPE_MESSAGE || is_repeated) return ByteSize(number);
  if (is_cleared & 1) return 0;
  const uint64_t length =
      is_lazy ? lazymessage_value->EncodedSize() : message_value->ByteSize();
  // The constant stands for the item's fixed tags; the extension number and the message length are
  // added as varints. Number 1000 with a 300-byte message adds 2 + 300 + 2 to it.
  return kMessageSetItemTagsSize + VarintSize32(static_cast<uint32_t>(number)) +
         length + VarintSize64(length);
}

// A reused set keeps many records Clear set aside and not changed since
// (cleared singular ones, emptied repeated ones): the walks below step over
// those with one test instead of a call.
uint64_t ExtensionSet::ByteSize() const {
  uint64_t total = 0;
  // Sizing stores the packed payload sizes in the records.
  const_cast<ExtensionSet*>(this)->ForEachLive(
      [&total](int number, Extension& extension) {
        if (!extension.IsSetAside()) total += extension.ByteSize(number);
      });
  return total;
}

// Pairs with WriteMessageSetItems. The total differs from ByteSize's because items carry group
// framing and an explicit number, so the two sizes can't be swapped.
uint64_t ExtensionSet::MessageSetByteSize() const {
  uint64_t total = 0;
  const_cast<ExtensionSet*>(this)->ForEachLive(
      [&total](int number, Extension& extension) {
        if (!extension.IsSetAside()) total += extension.MessageSetItemByteSize(number);
      });
  return total;
}

// Writers --------------------------------------------------------------------

uint8_t* ExtensionSet::Extension::WriteTo(const MessageLite* extendee,
                                          int number, uint8_t* target,
                                          ChunkedSerializeOutput* output) const {
  const int cpp_type = ExtensionCppTypeOf(type);
  const bool is_group = type == WireFormatLite::TYPE_GROUP;
  if (is_repeated) {
    if (is_packed) {
      // Read back rather than recomputed: ByteSize must have run since the last change to the
      // elements, or the prefix won't match the payload that follows.
      const int32_t payload = cached_size.Get();
      if (payload == 0) return target;
      // One request covers the tag and the length, at most five bytes each.
      target = output->MakeRoom(target);
      target = WriteVarint32ToArray(MakeTag(number, 2), target);
      target = WriteVarint32ToArray(static_cast<uint32_t>(payload), target);
      if (IsNonPrimitive(cpp_type)) {
        TVX_LOG_AT(FATAL, 2034).AppendText("Non-primitive types can't be packed.");
      }
      return WithScalarContainer(
          cpp_type, repeated_value, [&](auto* field) {
            for (const auto& element : *field) {
              // A payload can be far longer than the room left, so room is requested again before
              // every element.
              target = WriteValue(type, element, output->MakeRoom(target));
            }
            return target;
          });
    }
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      for (const std::string& s :
           *static_cast<const RepeatedPtrField<std::string>*>(repeated_value)) {
        target = WriteStringValue(number, s, output->MakeRoom(target), output);
      }
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      for (const MessageLite& m :
           *static_cast<const RepeatedMessages*>(repeated_value)) {
        target = WriteMessageValue(number, is_group, m,
                                   output->MakeRoom(target), output);
      }
    } else {
      const uint32_t tag = MakeTag(number, ExtensionWireTypeOf(type));
      target = WithScalarContainer(cpp_type, repeated_value, [&](auto* field) {
        for (const auto& element : *field) {
          // The request made here also has to cover the value written next: up to 5 tag bytes and
          // 10 varint bytes, 15 together.
          target = WriteVarint32ToArray(tag, output->MakeRoom(target));
          target = WriteValue(type, element, target);
        }
        return target;
      });
    }
    return target;
  }

  if (is_cleared & 1) return target;
  // Handled before the tag is written below, because the lazy value receives the field number and
  // does its own framing. The prototype is looked up from the extendee and is null when no
  // extension is found for the number.
  if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE && is_lazy && !is_group) {
    return lazymessage_value->WriteMessage(
        PrototypeForNumber(extendee, number), number, target, output);
  }
  // Serves the first tag of each remaining kind, and for scalars the value as well.
  target = output->MakeRoom(target);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    return WriteStringValue(number, *string_value, target, output);
  }
  if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    return WriteMessageValue(number, is_group, *message_value, target, output);
  }
  target = WriteVarint32ToArray(MakeTag(number, ExtensionWireTypeOf(type)),
                                target);
  return WithSingularScalar(
      *this, [&](auto value) { return WriteValue(type, value, target); });
}

uint8_t* ExtensionSet::Extension::WriteMessageSetItem(
    const MessageLite* extendee, int number, uint8_t* target,
    ChunkedSerializeOutput* output) const {
  // The fallback writes an ordinary field, so the output still agrees with what
  // MessageSetItemByteSize counted.
  if (type != WireFormatLite::TYPE_MESSAGE || is_repeated) {
    TVX_LOG_AT(WARNING, 2160).AppendText("Invalid message set extension.");
    return WriteTo(extendee, number, target, output);
  }
  if (is_cleared & 1) return target;
  // The item is a group: 0x0B starts field 1, 0x10 tags field 2 (the extension number), 0x1A tags
  // field 3 (the message) and 0x0C ends the group. Number 1000 with a 5-byte message becomes 0B 10
  // E8 07 1A 05, the five bytes, then 0C.
  target = output->MakeRoom(target);
  *target++ = 0x0B;
  *target++ = 0x10;
  target = WriteVarint32ToArray(static_cast<uint32_t>(number), target);
  if (is_lazy) {
    // Field number 3 is passed in place of the extension's own number; it corresponds to the 0x1A
    // tag, 3 << 3 | 2, written by the other branch.
    target = lazymessage_value->WriteMessage(
        PrototypeForNumber(extendee, number), 3, target, output);
  } else {
    *target++ = 0x1A;
    target = WriteVarint32ToArray(
        static_cast<uint32_t>(message_value->CachedSize()), target);
    target = message_value->WriteFields(target, output);
  }
  // Writing the message may have consumed the room requested at the start of the item.
  target = output->MakeRoom(target);
  *target++ = 0x0C;
  return target;
}

// Writes the extensions numbered from start up to but not including end, in ascending order. Both
// storage forms are binary searched, so their entries must stay sorted by number.
uint8_t* ExtensionSet::WriteRange(const MessageLite* extendee, int start,
                                  int end, uint8_t* target,
                                  ChunkedSerializeOutput* output) const {
  if (TVX_PREDICT_FALSE(is_large())) {
    const std::vector<LargeStore::Ref>& live = map_->live;
    auto it = std::lower_bound(
        live.begin(), live.end(), start,
        [](const LargeStore::Ref& ref, int number) { return ref.number < number; });
    for (; it != live.end() && it->number < end; ++it) {
      // The live list holds sorted numbers with indexes into records, so the records themselves
      // need not be in number order.
      const Extension& extension = map_->records[it->index].extension;
      if (extension.IsSetAside()) continue;
      target = extension.WriteTo(extendee, it->number, target, output);
    }
    return target;
  }
  const KeyValue* last = FlatEnd();
  const KeyValue* it = std::lower_bound(
      FlatBegin(), last, start,
      [](const KeyValue& entry, int number) { return entry.number < number; });
  for (; it != last && it->number < end; ++it) {
    if (it->extension.IsSetAside()) continue;
    target = it->extension.WriteTo(extendee, it->number, target, output);
  }
  return target;
}

// Like WriteRange, but resumes at *cursor, so consecutive ascending ranges walk the flat array
// once instead of searching it for every range. The large form ignores the cursor and leaves it
// unchanged.
uint8_t* ExtensionSet::WriteRangeFrom(const MessageLite* extendee, int start,
                                      int end, uint32_t* cursor,
                                      uint8_t* target,
                                      ChunkedSerializeOutput* output) const {
  if (TVX_PREDICT_FALSE(is_large())) {
    return WriteRange(extendee, start, end, target, output);
  }
  const KeyValue* first = FlatBegin();
  const KeyValue* last = FlatEnd();
  // The cursor is only a hint: it is clamped to the current size, so a value beyond the array
  // starts at its end and is then checked against the entry before it.
  const KeyValue* it = first + std::min<size_t>(*cursor, flat_size_);
  // With numbers 100, 105, 200 and cursor 2, a range starting at 180 continues from 200, since 105
  // is below 180. A range starting at 102 must search again, because 105 would otherwise be
  // missed.
  if (it != first && it[-1].number >= start) {
    // Not past the previous range: search as WriteRange does.
    it = std::lower_bound(
        first, last, start,
        [](const KeyValue& entry, int number) { return entry.number < number; });
  }
  while (it != last && it->number < start) ++it;
  // Set-aside entries are stepped over but still advance the position, so the stored cursor names
  // the first entry numbered end or higher, or the array's end.
  for (; it != last && it->number < end; ++it) {
    if (it->extension.IsSetAside()) continue;
    target = it->extension.WriteTo(extendee, it->number, target, output);
  }
  *cursor = static_cast<uint32_t>(it - first);
  return target;
}

uint8_t* ExtensionSet::WriteMessageSetItems(
    const MessageLite* extendee, uint8_t* target,
    ChunkedSerializeOutput* output) const {
  // The return inside the callback skips one extension, not the walk. target is captured by
  // reference, which carries the write position from one item to the next.
  ForEachLive([&](int number, const Extension& extension) {
    if (extension.IsSetAside()) return;
    target = extension.WriteMessageSetItem(extendee, number, target, output);
  });
  return target;
}

const MessageLite* ExtensionSet::PrototypeForNumber(
    const MessageLite* containing_type, int number) {
  GeneratedExtensionFinder finder(containing_type);
  ExtensionInfo info;
  bool was_packed_on_wire;
  // Looks the number up as a length-delimited field (wire type 2), the form in which lazy messages
  // are written. The packed flag is a required output that goes unread here.
  if (FindExtensionInfoForTag(2, number, &finder, &info, &was_packed_on_wire)) {
    return info.message_info.prototype;
  }
  return nullptr;
}

}  // namespace veltra::tarvex::internal
