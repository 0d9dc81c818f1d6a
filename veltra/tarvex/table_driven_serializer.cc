// The table-driven serializer's loop, shared by the stream and flat-array
// forms through a small sink that differs only in room checks, string
// payloads, sub-messages without a table and special entries.
#include "veltra/tarvex/table_driven_serializer.h"

#include <climits>
#include <cstring>
#include <string>

#include "veltra/tarvex/cached_size.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_encoding.h"

namespace veltra::tarvex::internal {
namespace {

using RepeatedMessages = RepeatedPtrField<MessageLite>;

// Nothing is checked here: the offset must come from a table built for the very type that `base`
// points to, and T must match how the member is stored. The wrong T silently reads other bytes.
template <typename T>
const T& At(const uint8_t* base, uint32_t offset) {
  return *reinterpret_cast<const T*>(base + offset);
}

// A size ByteSize cached at `offset`, read as the relaxed atomic it is
// written as (a shared const message may be sized by another thread).
int32_t CachedSizeAt(const uint8_t* base, uint32_t offset) {
  return At<CachedSize>(base, offset).Get();
}

// Kept out of line so that the entry loop carries only a call on this cold path. The number logged
// is the entry's type code. The unreachable mark tells the compiler that control does not come
// back from the fatal log.
[[noreturn]] TVX_NOINLINE void ReportUnimplementedTableType(uint32_t code) {
  TVX_LOG_AT(FATAL, 564).AppendText("Not implemented field number ").AppendUInt32(code);
  __builtin_unreachable();
}

// Reached for a packed entry whose type cannot be packed. The first number logged is the whole
// tag, so field 5 with wire type 2 shows as 42.
[[noreturn]] TVX_NOINLINE void ReportUnimplementedTableField(
    const TableFieldEntry& entry) {
  TVX_LOG_AT(FATAL, 527)
      .AppendText("Not implemented field number ")
      .AppendUInt32(entry.tag)
      .AppendText(" with type ")
      .AppendUInt32(entry.type_code);
  __builtin_unreachable();
}

// Writes through a coded stream's ChunkedSerializeOutput.
class StreamSink {
 public:
  explicit StreamSink(io::CodedOutputStream* stream)
      : stream_(stream), output_(stream->output()) {}

  // The position returned replaces the one passed in; callers must go on from the result, since
  // the output may have moved to another buffer.
  uint8_t* MakeRoom(uint8_t* ptr) { return output_->MakeRoom(ptr); }
  uint8_t* WriteBytes(const char* data, int size, uint8_t* ptr) {
    // This test comes before the room test, so with aliasing on even a short payload that would
    // fit is left to the output to place.
    if (output_->aliasing_enabled()) {
      return output_->WriteRawMaybeAliased(data, size, ptr);
    }
    // Comparing with the difference, not with `ptr + size`, avoids forming a pointer beyond the
    // buffer. A position already past end() gives a negative difference and so takes the slower
    // call.
    if (size <= output_->end() - ptr) {
      std::memcpy(ptr, data, static_cast<size_t>(size));
      return ptr + size;
    }
    return output_->CopyBytesAcrossChunks(data, size, ptr);
  }
  uint8_t* WriteMessageFields(const MessageLite& message, uint8_t* ptr) {
    return message.WriteFields(ptr, output_);
  }
  uint8_t* CallSpecial(const uint8_t* base, const TableFieldEntry& entry,
                       uint8_t* ptr) {
    // The loop keeps its position in a local pointer while the special function writes through the
    // stream. The position is therefore handed over before the call and read back after it;
    // without either step, bytes would be overwritten or left out.
    stream_->SetCur(ptr);
    reinterpret_cast<SpecialEntryFunction>(const_cast<void*>(entry.aux))(
        base, entry.offset, entry.tag, entry.presence, stream_);
    return stream_->Cur();
  }

 private:
  io::CodedOutputStream* stream_;
  ChunkedSerializeOutput* output_;
};

// Writes into a flat buffer known to be large enough.
class ArraySink {
 public:
  explicit ArraySink(bool is_deterministic)
      : is_deterministic_(is_deterministic) {}

  // No room is ever made: the whole output must fit in the buffer the caller sized beforehand.
  uint8_t* MakeRoom(uint8_t* ptr) { return ptr; }
  uint8_t* WriteBytes(const char* data, int size, uint8_t* ptr) {
    std::memcpy(ptr, data, static_cast<size_t>(size));
    return ptr + size;
  }
  uint8_t* WriteMessageFields(const MessageLite& message, uint8_t* ptr) {
    // The cursor carries the deterministic setting into the nested write and brings the new
    // position back.
    ArrayWriteCursor cursor{ptr, is_deterministic_};
    WriteMessageWithoutTableToArray(message, &cursor);
    return cursor.ptr;
  }
  uint8_t* CallSpecial(const uint8_t* base, const TableFieldEntry& entry,
                       uint8_t* ptr) {
    // The buffer's real length is not known here, so the stream is given INT_MAX and its limit
    // protects nothing. The function called must write no more than was counted when the buffer
    // was sized.
    io::ArrayOutputStream array(ptr, INT_MAX, -1);
    io::CodedOutputStream stream(&array);
    stream.SetSerializationDeterministic(is_deterministic_);
    reinterpret_cast<SpecialEntryFunction>(const_cast<void*>(entry.aux))(
        base, entry.offset, entry.tag, entry.presence, &stream);
    // This stream began at `ptr` with nothing written, so its byte count is exactly how far the
    // position moves.
    return ptr + stream.ByteCount();
  }
  bool is_deterministic() const { return is_deterministic_; }

 private:
  bool is_deterministic_;
};

// Declared ahead of its definition because the two are mutually recursive: WriteEntries reaches
// WriteBody through WriteOne, and WriteBody calls WriteEntries for a sub-message with a table.
template <typename Sink>
uint8_t* WriteEntries(const uint8_t* base, const TableFieldEntry* entries,
                      int count, uint8_t* ptr, Sink& sink);

template <typename Sink>
uint8_t* WriteTag(uint32_t tag, uint8_t* ptr, Sink& sink) {
  // The varint writer does no room check of its own, so room is made first and the tag goes to the
  // position MakeRoom returns.
  return WriteVarint32ToArray(tag, sink.MakeRoom(ptr));
}

template <typename Sink>
uint8_t* WriteStringPayload(const std::string& value, uint8_t* ptr,
                            Sink& sink) {
  // Only the length prefix needs MakeRoom; WriteBytes deals with room for the payload itself. The
  // size is narrowed to int for that call, so a string must not exceed INT_MAX bytes.
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(value.size()),
                             sink.MakeRoom(ptr));
  return sink.WriteBytes(value.data(), static_cast<int>(value.size()), ptr);
}

// The sub-message's fields, through its table when it has one.
template <typename Sink>
uint8_t* WriteBody(const MessageLite& message, const void* aux, uint8_t* ptr,
                   Sink& sink) {
  const auto* table = static_cast<const MessageSerializeTable*>(aux);
  if (table == nullptr) return sink.WriteMessageFields(message, ptr);
  // Entry 0 is the header and not a field, so it is skipped: a table with num_entries 4 has its
  // three fields written from entries 1 to 3. The sub-message becomes the new base, as its offsets
  // count from its own start.
  return WriteEntries(reinterpret_cast<const uint8_t*>(&message),
                      table->entries + 1, table->num_entries - 1, ptr, sink);
}

template <typename Sink>
uint8_t* WriteMessagePayload(const MessageLite& message, const void* aux,
                             uint8_t* ptr, Sink& sink) {
  const auto* table = static_cast<const MessageSerializeTable*>(aux);
  // The length goes out before the body and is not patched later, so it must be the size computed
  // for the message as it is now. A change after ByteSize would leave a prefix that disagrees with
  // the bytes that follow.
  const int32_t size =
      table != nullptr
          ? CachedSizeAt(reinterpret_cast<const uint8_t*>(&message),
                         table->entries[0].offset)
          : message.CachedSize();
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(size), sink.MakeRoom(ptr));
  return WriteBody(message, aux, ptr, sink);
}

// A group has no length prefix, so no cached size is read for it. Its end is marked by a tag one
// higher than the start tag, since wire type 4 follows 3: field 5 opens with 43 and closes with
// 44.
template <typename Sink>
uint8_t* WriteGroup(const MessageLite& message, const TableFieldEntry& entry,
                    uint8_t* ptr, Sink& sink) {
  ptr = WriteTag(entry.tag, ptr, sink);
  ptr = WriteBody(message, entry.aux, ptr, sink);
  return WriteTag(entry.tag + 1, ptr, sink);
}

// One element or value of a field of fundamental type `type`, with its tag.
template <typename Sink>
uint8_t* WriteOne(int type, const TableFieldEntry& entry, const void* value,
                  uint8_t* ptr, Sink& sink) {
  // Types with a payload or a nested body return from this switch, because each makes its own room
  // as it goes. Only fixed-width and varint values reach the code below.
  switch (type) {
    case WireFormatLite::TYPE_STRING:
    case WireFormatLite::TYPE_BYTES:
    case kFundamentalDirectString:
      ptr = WriteTag(entry.tag, ptr, sink);
      return WriteStringPayload(*static_cast<const std::string*>(value), ptr,
                                sink);
    case WireFormatLite::TYPE_MESSAGE:
      ptr = WriteTag(entry.tag, ptr, sink);
      return WriteMessagePayload(*static_cast<const MessageLite*>(value),
                                 entry.aux, ptr, sink);
    case WireFormatLite::TYPE_GROUP:
      return WriteGroup(*static_cast<const MessageLite*>(value), entry, ptr,
                        sink);
    default:
      break;
  }
  ptr = WriteTag(entry.tag, ptr, sink);
  // Room is asked for again because the tag has used some of it and the value writer does not
  // check.
  ptr = sink.MakeRoom(ptr);
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
      return WriteValue(type, *static_cast<const double*>(value), ptr);
    case WireFormatLite::TYPE_FLOAT:
      return WriteValue(type, *static_cast<const float*>(value), ptr);
    case WireFormatLite::TYPE_BOOL:
      return WriteValue(type, *static_cast<const uint8_t*>(value), ptr);
    // Signed and unsigned types of one width share a read of the raw bits; `type` goes along to
    // WriteValue to select the wire encoding.
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64:
    case WireFormatLite::TYPE_SINT64:
      return WriteValue(type, *static_cast<const uint64_t*>(value), ptr);
    default:  // the 32-bit integer types and enum
      return WriteValue(type, *static_cast<const uint32_t*>(value), ptr);
  }
}

// Calls visit(element_pointer) for each element of a repeated scalar field.
template <typename Visit>
void ForEachScalar(int type, const void* container, Visit visit) {
  // The generic lambda is instantiated for each container type, so iteration steps by the real
  // element size. The visitor gets an element's address and must read it at the width that belongs
  // to `type`.
  auto each = [&visit](const auto* field) {
    for (const auto& element : *field) visit(&element);
  };
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
      return each(static_cast<const RepeatedField<double>*>(container));
    case WireFormatLite::TYPE_FLOAT:
      return each(static_cast<const RepeatedField<float>*>(container));
    case WireFormatLite::TYPE_BOOL:
      return each(static_cast<const RepeatedField<bool>*>(container));
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_SFIXED64:
    case WireFormatLite::TYPE_SINT64:
      // The visitors read these elements as uint64_t, so this relies on `long` being eight bytes
      // wide.
      return each(static_cast<const RepeatedField<long>*>(container));
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_FIXED64:
      return each(static_cast<const RepeatedField<unsigned long>*>(container));
    case WireFormatLite::TYPE_UINT32:
    case WireFormatLite::TYPE_FIXED32:
      return each(static_cast<const RepeatedField<unsigned int>*>(container));
    // Signed 32-bit types and enums end here, all stored as int.
    default:
      return each(static_cast<const RepeatedField<int>*>(container));
  }
}

// This also decides what may be packed: strings, messages and groups have no packed form. Types 19
// and 20 would count as scalar, so WriteEntries rejects them before asking.
bool IsScalarType(int type) {
  return type != WireFormatLite::TYPE_STRING &&
         type != WireFormatLite::TYPE_BYTES &&
         type != WireFormatLite::TYPE_GROUP &&
         type != WireFormatLite::TYPE_MESSAGE &&
         type != kFundamentalDirectString;
}

// The value a singular entry stores, as WriteOne expects it; null when the
// field holds no value to write (an absent sub-message).
const void* SingularValue(int type, int presence_class, const uint8_t* base,
                          uint32_t offset) {
  switch (type) {
    case WireFormatLite::TYPE_STRING:
    case WireFormatLite::TYPE_BYTES: {
      // One pointer word without tag bits.
      const std::string* string = At<ArenaStringPtr>(base, offset).UnsafeGetPointer();
      // A null pointer stands for the empty string, so a field whose has-bit or oneof case is set
      // is still written, with length 0.
      return string != nullptr ? string : &GetEmptyStringAlreadyInited();
    }
    case WireFormatLite::TYPE_GROUP:
    case WireFormatLite::TYPE_MESSAGE:
      return At<const MessageLite*>(base, offset);
    case kFundamentalDirectString:
      // In a oneof the member is a pointer to the string; otherwise the string object itself lies
      // at the offset. Mixing the two up would treat a pointer's bytes as a string.
      return presence_class == kPresenceOneof
                 ? static_cast<const void*>(At<const std::string*>(base, offset))
                 : base + offset;
    default:
      return base + offset;
  }
}

// Decides whether a field without presence is written. Floating-point values are compared as
// numbers, so -0.0 equals 0 and is skipped, while NaN differs from 0 and is written.
bool IsNonDefault(int type, const uint8_t* base, uint32_t offset) {
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
      return At<double>(base, offset) != 0;
    case WireFormatLite::TYPE_FLOAT:
      return At<float>(base, offset) != 0;
    case WireFormatLite::TYPE_BOOL:
      return At<uint8_t>(base, offset) != 0;
    case WireFormatLite::TYPE_STRING:
    case WireFormatLite::TYPE_BYTES:
      return !IsEmptyTableValue(At<ArenaStringPtr>(base, offset));
    case WireFormatLite::TYPE_GROUP:
    case WireFormatLite::TYPE_MESSAGE:
      return !IsEmptyTableValue(At<const MessageLite*>(base, offset));
    // Reading the string in place is right because this function is called only for the
    // no-presence class, never for a oneof, where the member is a pointer.
    case kFundamentalDirectString:
      return !IsEmptyTableValue(At<std::string>(base, offset));
    // The full width has to be tested: a value of 1 << 32 has a zero low half and would look unset
    // in a 32-bit read.
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64:
    case WireFormatLite::TYPE_SINT64:
      return At<uint64_t>(base, offset) != 0;
    default:
      return At<uint32_t>(base, offset) != 0;
  }
}

// Output order is entry order, with no sorting. `ptr` is threaded through each write, and absent
// or empty fields leave it unchanged.
template <typename Sink>
uint8_t* WriteEntries(const uint8_t* base, const TableFieldEntry* entries,
                      int count, uint8_t* ptr, Sink& sink) {
  for (int i = 0; i < count; ++i) {
    const TableFieldEntry& entry = entries[i];
    const uint32_t code = entry.type_code;
    // Tested before decoding, because 105 would otherwise split into type 1 and class 5, which
    // does not exist.
    if (code == kSpecialEntryTypeCode) {
      ptr = sink.CallSpecial(base, entry, ptr);
      continue;
    }
    // Remainders 18 and 19 would decode to types 19 and 20, which have no meaning in a table.
    // Rejecting them and larger codes here leaves presence classes 0 to 4.
    if (code > kSpecialEntryTypeCode || code % 21 == 18 || code % 21 == 19) {
      ReportUnimplementedTableType(code);
    }
    // This undoes TableTypeCode: type 9 in class 2 is coded as 8 + 42 = 50, and 50 % 21 + 1 gives
    // 9 while 50 / 21 gives 2.
    const int type = static_cast<int>(code % 21) + 1;
    const int presence_class = static_cast<int>(code / 21);
    if (presence_class == kPresencePacked && !IsScalarType(type)) {
      ReportUnimplementedTableField(entry);
    }

    switch (presence_class) {
      case kPresenceHasBit: {
        // The index counts bits from the start of the message, not from its first has-bit word.
        // For bit 3 of a word at byte offset 16 it is 16 * 8 + 3 = 131: 131 / 32 * 4 gives back
        // 16, and 131 & 31 gives 3.
        const uint32_t word = At<uint32_t>(base, (entry.presence / 32) * 4);
        if ((word >> (entry.presence & 31) & 1) == 0) continue;
        break;
      }
      case kPresenceNone:
        if (!IsNonDefault(type, base, entry.offset)) continue;
        break;
      case kPresenceOneof:
        // The case word holds the number of the member that is set, so it is compared with the
        // tag's number: tag 42 is written only when the word holds 5. At most one member with a
        // given case word can match.
        if (At<uint32_t>(base, entry.presence) != entry.tag >> 3) continue;
        break;
      case kPresenceRepeated: {
        const void* container = base + entry.offset;
        if (IsScalarType(type)) {
          // Each element gets its own tag, and an empty container writes nothing. The lambda
          // captures `ptr` by reference so that each element continues where the last one ended.
          ForEachScalar(type, container, [&](const void* element) {
            ptr = WriteOne(type, entry, element, ptr, sink);
          });
        } else if (type == WireFormatLite::TYPE_GROUP ||
                   type == WireFormatLite::TYPE_MESSAGE) {
          // The container is viewed as holding MessageLite elements whatever their concrete type;
          // the entry's `aux` supplies the table that describes them.
          for (const MessageLite& m : *static_cast<const RepeatedMessages*>(container)) {
            ptr = WriteOne(type, entry, &m, ptr, sink);
          }
        } else {
          for (const std::string& s :
               *static_cast<const RepeatedPtrField<std::string>*>(container)) {
            ptr = WriteOne(type, entry, &s, ptr, sink);
          }
        }
        continue;
      }
      case kPresencePacked: {
        const void* container = base + entry.offset;
        // Every RepeatedField starts with its int32 size.
        if (At<int32_t>(base, entry.offset) == 0) continue;
        // The payload size is read for every packed type, fixed-width ones included, so ByteSize
        // must have stored it for those too. The offset uses RepeatedField<int> for all element
        // types, which holds only while the container's own size does not depend on its element.
        const int32_t payload =
            CachedSizeAt(base, entry.offset + sizeof(RepeatedField<int>));
        ptr = WriteTag(entry.tag, ptr, sink);
        ptr = WriteVarint32ToArray(static_cast<uint32_t>(payload),
                                   sink.MakeRoom(ptr));
        // WriteOne is not used here because it would put a tag before each element; a packed field
        // has one tag and one length for the whole run. Room is made per element, as the run can
        // be longer than a buffer.
        ForEachScalar(type, container, [&](const void* element) {
          ptr = sink.MakeRoom(ptr);
          switch (type) {
            case WireFormatLite::TYPE_DOUBLE:
              ptr = WriteValue(type, *static_cast<const double*>(element), ptr);
              break;
            case WireFormatLite::TYPE_FLOAT:
              ptr = WriteValue(type, *static_cast<const float*>(element), ptr);
              break;
            case WireFormatLite::TYPE_BOOL:
              ptr = WriteValue(type, *static_cast<const uint8_t*>(element), ptr);
              break;
            case WireFormatLite::TYPE_INT64:
            case WireFormatLite::TYPE_UINT64:
            case WireFormatLite::TYPE_FIXED64:
            case WireFormatLite::TYPE_SFIXED64:
            case WireFormatLite::TYPE_SINT64:
              ptr = WriteValue(type, *static_cast<const uint64_t*>(element), ptr);
              break;
            default:
              ptr = WriteValue(type, *static_cast<const uint32_t*>(element), ptr);
          }
        });
        continue;
      }
      default:
        ReportUnimplementedTableType(code);
    }
    const void* value = SingularValue(type, presence_class, base, entry.offset);
    // A null sub-message or oneof string pointer is skipped even when its has-bit or case says it
    // is set, so nothing is written for it, not even a tag.
    if (value == nullptr) continue;
    ptr = WriteOne(type, entry, value, ptr, sink);
  }
  return ptr;
}

}  // namespace

void SerializeFieldsToCodedStream(const uint8_t* base,
                                  const TableFieldEntry* entries, int count,
                                  io::CodedOutputStream* output) {
  StreamSink sink(output);
  // While entries are written, the current position lives in the local pointer. Storing the result
  // back is what lets later writes to the stream start after these fields.
  output->SetCur(WriteEntries(base, entries, count, output->Cur(), sink));
}

uint8_t* SerializeFieldsToArray(const uint8_t* base,
                                const TableFieldEntry* entries, int count,
                                bool is_deterministic, uint8_t* buffer) {
  ArraySink sink(is_deterministic);
  return WriteEntries(base, entries, count, buffer, sink);
}

// No header is skipped here, unlike in WriteBody: `entries` must point at the first field entry,
// and `count` must leave the header out.
void TableSerializeToCodedStream(const MessageLite& message,
                                 const TableFieldEntry* entries, int count,
                                 io::CodedOutputStream* output) {
  SerializeFieldsToCodedStream(reinterpret_cast<const uint8_t*>(&message),
                               entries, count, output);
}

void TableSerializeToArray(const MessageLite& message,
                           const TableFieldEntry* entries, int count,
                           ArrayWriteCursor* cursor) {
  // The cursor is moved past the written bytes, so successive calls with the same cursor append.
  cursor->ptr = SerializeFieldsToArray(
      reinterpret_cast<const uint8_t*>(&message), entries, count,
      cursor->is_deterministic, cursor->ptr);
}

void WriteMessageWithoutTable(const MessageLite& message,
                              io::CodedOutputStream* output) {
  output->SetCur(message.WriteFields(output->Cur(), output->output()));
}

void WriteMessageWithoutTableToArray(const MessageLite& message,
                                     ArrayWriteCursor* cursor) {
  io::ArrayOutputStream array(cursor->ptr, INT_MAX, -1);
  io::CodedOutputStream stream(&array);
  // The new stream does not know the caller's setting, so it is passed on before anything is
  // written.
  stream.SetSerializationDeterministic(cursor->is_deterministic);
  WriteMessageWithoutTable(message, &stream);
  cursor->ptr += stream.ByteCount();
}

void WriteExtensionRangeEntry(const MessageLite* extendee, const uint8_t* base,
                              uint32_t offset, int start, int end,
                              io::CodedOutputStream* output) {
  const auto& extensions = At<ExtensionSet>(base, offset);
  // With nothing to write, the stream's position is left as it is.
  if (extensions.flat_size() == 0) return;
  output->SetCur(
      extensions.WriteRange(extendee, start, end, output->Cur(), output->output()));
}

void WriteLiteUnknownFieldsEntry(const uint8_t* base, uint32_t offset,
                                 uint32_t, uint32_t,
                                 io::CodedOutputStream* output) {
  // GetEmptyString supplies the value when the message has no unknown fields; the copy below then
  // has size 0 and adds no bytes.
  const std::string& unknown =
      At<InternalMetadata>(base, offset)
          .unknown_fields<std::string>(&GetEmptyString);
  ChunkedSerializeOutput* out = output->output();
  uint8_t* ptr = output->Cur();
  const int size = static_cast<int>(unknown.size());
  // The bytes are copied even when the output has aliasing enabled, unlike string payloads in
  // StreamSink. They already hold their own tags, so none is written here.
  if (size <= out->end() - ptr) {
    std::memcpy(ptr, unknown.data(), static_cast<size_t>(size));
    ptr += size;
  } else {
    ptr = out->CopyBytesAcrossChunks(unknown.data(), size, ptr);
  }
  output->SetCur(ptr);
}

// Message helpers ------------------------------------------------------------------

void DestroyMessageInPlace(MessageLite* message) { message->~MessageLite(); }

// The caller owns the copy and must delete it, as SwapMessagesByCopy does. Null gives null, so an
// absent message needs no test at the call.
MessageLite* DuplicateMessageIfNonNull(const MessageLite* message) {
  if (message == nullptr) return nullptr;
  MessageLite* copy = message->NewInstance();
  copy->MergeCheckedType(*message);
  return copy;
}

// The order matters: `a` is copied before it is cleared, or its contents would be lost. With a =
// {1} and b = {2}, the copy holds {1}, `a` becomes {2}, then `b` becomes {1}. Neither object
// changes address or owner; only contents move.
void SwapMessagesByCopy(MessageLite* a, MessageLite* b) {
  MessageLite* copy = DuplicateMessageIfNonNull(a);
  a->Clear();
  a->MergeCheckedType(*b);
  b->Clear();
  b->MergeCheckedType(*copy);
  delete copy;
}

MessageLite* OwnedSubMessageForArena(Arena* message_arena,
                                     MessageLite* sub_message,
                                     Arena* sub_message_arena) {
  // A heap sub-message can be adopted as it is: the same pointer is returned, and the registered
  // destructor ties its deletion to the arena. The caller must not delete it afterwards.
  if (message_arena != nullptr && sub_message_arena == nullptr) {
    if (sub_message != nullptr) {
      message_arena->RegisterDestructor(sub_message, &DeleteMessageObject);
    }
    return sub_message;
  }
  // Here the sub-message lives on an arena other than the message's, so it could be freed while
  // still in use. A copy is made on the message's arena, or on the heap when that is null, and the
  // original stays with its own arena. The sub-message must not be null on this path.
  MessageLite* copy = sub_message->NewInstanceOnArena(message_arena);
  copy->MergeCheckedType(*sub_message);
  return copy;
}

}  // namespace veltra::tarvex::internal
