// Out-of-line paths of ChunkedParseInput: starting the input, moving between
// chunks, long tags, varints and lengths, strings across chunks, nested
// messages and unknown fields.
#include "veltra/tarvex/chunked_parse_input.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/zero_copy_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {
namespace {

void AppendVarint(uint64_t value, std::string* out) {
  // A 64-bit varint takes at most ten bytes: nine groups of seven bits and one last bit.
  uint8_t bytes[10];
  const uint8_t* end = WriteVarint64ToArray(value, bytes);
  out->append(reinterpret_cast<const char*>(bytes),
              static_cast<size_t>(end - bytes));
}

// Subtracted as integers because the two addresses belong to different objects. The difference may
// wrap; adding it back to the second address wraps again and gives the first.
uintptr_t AddressDistance(const char* a, const char* b) {
  return reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b);
}

}  // namespace

// Start of input ---------------------------------------------------------------

const char* ChunkedParseInput::InitFromFlat(const char* data, int size) {
  // No stream stands behind a flat input; an overall limit of 0 keeps NextBuffer from asking for
  // one.
  overall_limit_ = 0;
  if (size > kSlopBytes) {
    // Limits are distances from buffer_end_, not from the start. With size 100 and a slop of 16,
    // buffer_end_ is data + 84 and a limit_ of 16 marks byte 100. Parsing stays in the caller's
    // memory up to buffer_end_; next_chunk_ then makes NextBuffer move the last 16 bytes to the
    // patch buffer, which has room to read past them.
    limit_ = kSlopBytes;
    limit_end_ = buffer_end_ = data + size - kSlopBytes;
    next_chunk_ = patch_buffer_;
    if (aliasing_.mode == AliasState::Mode::kPending) {
      aliasing_.mode = AliasState::Mode::kInPlace;
    }
    return data;
  }
  // Cleared whole, so that a read past the data meets zeros and not bytes of an earlier input.
  std::memset(patch_buffer_, 0, kPatchBufferSize);
  if (size > 0) std::memcpy(patch_buffer_, data, size);
  limit_ = 0;
  limit_end_ = buffer_end_ = patch_buffer_ + size;
  next_chunk_ = nullptr;
  if (aliasing_.mode == AliasState::Mode::kPending) {
    // Records how far the caller's bytes lie from their copy, so that an address in the patch
    // buffer can be turned back into one in `data`.
    aliasing_ = {AliasState::Mode::kPatchCopy,
                 AddressDistance(data, patch_buffer_)};
  }
  return patch_buffer_;
}

const char* ChunkedParseInput::InitFromStream(io::ZeroCopyInputStream* stream) {
  stream_ = stream;
  // Stands for "no limit", yet it is shifted with each new buffer just like a real one.
  limit_ = INT_MAX;
  const void* data;
  int size;
  if (!stream->Next(&data, &size)) {
    overall_limit_ = 0;
    next_chunk_ = nullptr;
    chunk_size_ = 0;
    limit_end_ = buffer_end_ = patch_buffer_;
    return patch_buffer_;
  }
  // overall_limit_ counts what may still be fetched, so a chunk is taken off it on arrival.
  overall_limit_ -= size;
  if (size > kSlopBytes) {
    const char* chunk = static_cast<const char*>(data);
    limit_ -= size - kSlopBytes;
    limit_end_ = buffer_end_ = chunk + size - kSlopBytes;
    next_chunk_ = patch_buffer_;
    if (aliasing_.mode == AliasState::Mode::kPending) {
      aliasing_.mode = AliasState::Mode::kInPlace;
    }
    return chunk;
  }
  // A short first chunk sits at the end of the patch buffer; the first end
  // test moves it to the front and fetches what follows.
  limit_end_ = buffer_end_ = patch_buffer_ + kSlopBytes;
  next_chunk_ = patch_buffer_;
  // With 5 bytes the start is 11 past buffer_end_, so the first end test sees an overrun of 11.
  // Moving the 16 bytes at buffer_end_ to the front puts the data right before the place where the
  // next chunk is copied.
  char* start = patch_buffer_ + kPatchBufferSize - size;
  if (size > 0) std::memcpy(start, data, size);
  return start;
}

const char* ChunkedParseInput::InitFromBoundedStream(
    io::ZeroCopyInputStream* stream, int size) {
  if (size == -1) return InitFromStream(stream);
  // Set before InitFromStream, which takes the first chunk off it.
  overall_limit_ = size;
  const char* ptr = InitFromStream(stream);
  // Replaces the limit derived from INT_MAX. With size 100 and a first chunk of 40, buffer_end_ is
  // 24 bytes in and limit_ becomes 76. With size 10 it becomes -14, and limit_end_ falls inside
  // the buffer, at byte 10.
  limit_ = size - static_cast<int>(buffer_end_ - ptr);
  limit_end_ = buffer_end_ + std::min(0, limit_);
  return ptr;
}

// Moving between chunks ------------------------------------------------------------

const char* ChunkedParseInput::NextBuffer(int overrun, int depth) {
  // The pointer returned below is the place in the new buffer that stands for the old buffer_end_;
  // callers rely on this to carry over their offset and limit. Null means that the last buffer was
  // already handed out.
  if (next_chunk_ == nullptr) return nullptr;
  if (next_chunk_ != patch_buffer_) {
    // A stream chunk waits; its first 16 bytes were read through the patch
    // buffer, the rest is read in place.
    const char* chunk = next_chunk_;
    // A waiting chunk is longer than kSlopBytes, because shorter ones are copied whole, so this
    // end lies after the chunk's start. The chunk's own last bytes become the next slop.
    buffer_end_ = chunk + chunk_size_ - kSlopBytes;
    next_chunk_ = patch_buffer_;
    if (aliasing_.mode == AliasState::Mode::kPending) {
      aliasing_.mode = AliasState::Mode::kInPlace;
    }
    return chunk;
  }
  // This is memmove because buffer_end_ may lie inside patch_buffer_: after a 5-byte chunk it is
  // patch_buffer_ + 5 and the ranges overlap.
  std::memmove(patch_buffer_, buffer_end_, kSlopBytes);
  // A depth of 0 or more asks for a look at the slop first: when the message ends inside it, the
  // stream is not asked for another chunk, which could block or take bytes meant for a later
  // reader.
  if (overall_limit_ > 0 &&
      (depth < 0 || !ParseEndsInSlop(patch_buffer_, overrun, depth))) {
    const void* data;
    int size;
    while (stream_->Next(&data, &size)) {
      // A stream may hand out an empty chunk without being at its end.
      if (size == 0) continue;
      overall_limit_ -= size;
      // The patch buffer is about to join bytes of two chunks, so no single distance leads from it
      // back to the source.
      if (aliasing_.mode == AliasState::Mode::kInPlace ||
          aliasing_.mode == AliasState::Mode::kPatchCopy) {
        aliasing_.mode = AliasState::Mode::kPending;
      }
      if (size > kSlopBytes) {
        // The chunk's first 16 bytes go right after the old slop, so a field that crosses the
        // border is contiguous here. The next call switches to the chunk itself.
        std::memcpy(patch_buffer_ + kSlopBytes, data, kSlopBytes);
        next_chunk_ = static_cast<const char*>(data);
        chunk_size_ = size;
        buffer_end_ = patch_buffer_ + kSlopBytes;
      } else {
        // With a chunk of 5 bytes, 21 are valid and buffer_end_ is at 5, which leaves 16 real
        // bytes behind it as slop. The next call shifts by those 5.
        std::memcpy(patch_buffer_ + kSlopBytes, data, size);
        next_chunk_ = patch_buffer_;
        buffer_end_ = patch_buffer_ + size;
      }
      return patch_buffer_;
    }
    // The stream is exhausted, so later calls must not ask it again.
    overall_limit_ = 0;
  }
  // End of data: the old slop was the last of it.
  if (aliasing_.mode == AliasState::Mode::kInPlace) {
    // Must run before buffer_end_ is overwritten below: it still points at the source of the 16
    // bytes just moved.
    aliasing_ = {AliasState::Mode::kPatchCopy,
                 AddressDistance(buffer_end_, patch_buffer_)};
  }
  // The 16 remaining bytes now lie before buffer_end_, and what follows them is not input. The
  // null next_chunk_ makes the next call fail, and the zero chunk_size_ lets BackUp count just the
  // bytes before buffer_end_.
  next_chunk_ = nullptr;
  buffer_end_ = patch_buffer_ + kSlopBytes;
  chunk_size_ = 0;
  return patch_buffer_;
}

bool ChunkedParseInput::ParseEndsInSlop(const char* begin, int overrun,
                                        int depth) {
  // Walks the tags and skips the values without storing anything. False means that no end was
  // found here, and the caller fetches more; malformed data also gives false and is left for the
  // real parse to reject.
  const char* ptr = begin + overrun;
  const char* const end = begin + kSlopBytes;
  // Counted wide: up to 16 start tags may follow any open-group count.
  int64_t open_groups = depth;
  while (ptr < end) {
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr || ptr > end) return false;
    // A zero tag ends a message, whatever groups are open.
    if (tag == 0) return true;
    switch (tag & 7) {
      case 0: {
        uint64_t value;
        ptr = ParseVarint64(ptr, &value);
        if (ptr == nullptr) return false;
        break;
      }
      case 1:
        // The skip may pass `end`; the loop then stops and the answer is false.
        ptr += 8;
        break;
      case 2: {
        uint32_t size;
        ptr = ReadLength(ptr, &size);
        // Compared as signed 64-bit numbers, because ptr may already be beyond `end` and the
        // difference negative.
        if (ptr == nullptr || static_cast<int64_t>(size) > end - ptr) {
          return false;
        }
        ptr += size;
        break;
      }
      case 3:
        ++open_groups;
        break;
      case 4:
        // With a depth of 1 the first end tag closes the open group and the second one ends the
        // parse.
        if (--open_groups < 0) return true;
        break;
      case 5:
        ptr += 4;
        break;
      default:
        return false;
    }
  }
  return false;
}

std::pair<const char*, bool> ChunkedParseInput::AtEndSlow(int overrun,
                                                          int depth) {
  // Both numbers are distances from buffer_end_, so this says that the last read went past the
  // current limit.
  if (overrun > limit_) return {nullptr, true};
  const char* ptr;
  do {
    ptr = NextBuffer(overrun, depth);
    if (ptr == nullptr) {
      // The data ran out. Stopping exactly on buffer_end_ is a normal end; an overrun means that
      // the last field was cut off.
      if (overrun != 0) return {nullptr, true};
      // Marks the end of the data. A group's start tag has 3 in its low three bits, so this 1
      // cannot match one, and ParseGroup fails when the input ends inside a group.
      last_tag_minus_1_ = 1;
      limit_end_ = buffer_end_;
      return {buffer_end_, true};
    }
    // The limit keeps its place while its anchor moves to the new buffer.
    limit_ += static_cast<int>(ptr - buffer_end_);
    ptr += overrun;
    // An overrun of 7 into a buffer with 5 bytes before its end leaves 2, so another round is
    // needed.
    overrun = static_cast<int>(ptr - buffer_end_);
  } while (overrun >= 0);
  limit_end_ = buffer_end_ + std::min(0, limit_);
  return {ptr, false};
}

const char* ChunkedParseInput::AdvanceChunk() {
  // The depth of -1 skips the look at the slop: callers stand inside a value, whose bytes are not
  // tags.
  const char* ptr = NextBuffer(0, -1);
  if (ptr == nullptr) {
    last_tag_minus_1_ = 1;
    limit_end_ = buffer_end_;
    return nullptr;
  }
  // The same shift as in AtEndSlow: a limit_ of 50 becomes 26 when the new buffer has 24 bytes
  // before buffer_end_.
  limit_ -= static_cast<int>(buffer_end_ - ptr);
  limit_end_ = buffer_end_ + std::min(0, limit_);
  return ptr;
}

void ChunkedParseInput::BackUp(const char* ptr) {
  // Counts the fetched bytes that were not parsed. When next_chunk_ is the patch buffer, the slop
  // behind buffer_end_ is fetched data and is added. Otherwise a whole chunk may be waiting, whose
  // first byte stands at buffer_end_, so chunk_size_ is added instead; at the end of the data that
  // is 0.
  const int count = next_chunk_ == patch_buffer_
                        ? static_cast<int>(buffer_end_ - ptr) + kSlopBytes
                        : chunk_size_ + static_cast<int>(buffer_end_ - ptr);
  if (count > 0) {
    stream_->BackUp(count);
    // The returned bytes may be fetched again, so they go back into the allowance.
    overall_limit_ += count;
  }
}

// Decoding continuations ---------------------------------------------------------

namespace {

// The value of a varint whose bytes (at most eight) are the set bytes of
// `word`, first byte lowest: the seven-bit groups are packed together in
// three steps instead of one shift and add per byte.
uint64_t PackVarintWord(uint64_t word) {
  // Drops the continuation bits. The next steps join groups of 7 bits into 14, then 28, then 56.
  // For 150, sent as 0x96 0x01, the word 0x0196 becomes 0x0116, and the first step gives 0x16 |
  // 0x80, which is 0x96 or 150.
  word &= 0x7f7f7f7f7f7f7f7fULL;
  word = (word & 0x007f007f007f007fULL) | ((word & 0x7f007f007f007f00ULL) >> 1);
  word = (word & 0x00003fff00003fffULL) | ((word & 0x3fff00003fff0000ULL) >> 2);
  word = (word & 0x000000000fffffffULL) | ((word & 0x0fffffff00000000ULL) >> 4);
  return word;
}

}  // namespace

std::pair<const char*, uint64_t> ParseVarint64Tail(const char* ptr,
                                                   uint64_t first_two) {
  const uint64_t third = static_cast<uint8_t>(ptr[2]);
  if (third < 0x80) {
    // first_two still counts the second byte's continuation bit, worth 128 << 7 or 1 << 14, which
    // is taken off here. For 0x80 0x80 0x01 it is 16384; minus 16384 plus 1 << 14 gives 16384.
    return {ptr + 3, first_two - (uint64_t{1} << 14) + (third << 14)};
  }
  // Negative numbers take ten bytes: find where the varint stops in the
  // first eight at once. Nothing past the tenth byte is read, which the
  // slop always allows.
  const uint64_t word = io::LoadLittleEndian64(ptr);
  // The lowest set bit marks the first byte without a continuation bit. If that is the fourth
  // byte, stop_bit is 31: the mask keeps the low 32 bits and the pointer moves by 3 + 1 bytes.
  const uint64_t stops = ~word & 0x8080808080808080ULL;
  if (stops != 0) {
    const int stop_bit = std::countr_zero(stops);
    // 2 << 63 wraps to 0, so a stop in the eighth byte keeps all of `word`.
    const uint64_t kept = word & ((uint64_t{2} << stop_bit) - 1);
    return {ptr + (stop_bit >> 3) + 1, PackVarintWord(kept)};
  }
  // Eight bytes without a stop give 56 bits; the ninth adds bits 56 to 62.
  uint64_t value = PackVarintWord(word);
  const uint64_t ninth = static_cast<uint8_t>(ptr[8]);
  value += (ninth & 0x7f) << 56;
  if (ninth < 0x80) return {ptr + 9, value};
  // Only the lowest bit of the tenth byte fits in 64 bits.
  const uint64_t tenth = static_cast<uint8_t>(ptr[9]);
  value += (tenth & 0x7f) << 63;
  if (tenth < 0x80) return {ptr + 10, value};
  // The tenth byte asks for another one, which no 64-bit varint has.
  return {nullptr, 0};
}

std::pair<const char*, uint32_t> ParseVarint32Tail(const char* ptr,
                                                   uint32_t first_two) {
  // The low 32 bits of the whole varint: bytes past the fifth only end it.
  const std::pair<const char*, uint64_t> whole = ParseVarint64Tail(ptr, first_two);
  // A negative int32 arrives as ten bytes; for -1 the low half is 0xffffffff, which the caller
  // converts back.
  return {whole.first, static_cast<uint32_t>(whole.second)};
}

std::pair<const char*, uint32_t> ParseTagTail(const char* ptr,
                                              uint32_t first_two) {
  // The low 32 bits of a varint of at most 5 bytes.
  const std::pair<const char*, uint64_t> whole = ParseVarint64Tail(ptr, first_two);
  if (whole.first == nullptr || whole.first - ptr > 5) return {nullptr, 0};
  return {whole.first, static_cast<uint32_t>(whole.second)};
}

std::pair<const char*, uint32_t> ParseLengthTail(const char* ptr,
                                                 uint32_t /*first_byte*/) {
  // At most 5 bytes and at most kMaxLength.
  uint64_t length;
  // Reads again from the first byte, as the caller passes on no second one. The size test runs on
  // the full 64-bit value, before narrowing, so a length of 2^32 + 5 is refused and not taken for
  // 5.
  const char* end = ReadVarint64(ptr, &length);
  if (end == nullptr || end - ptr > 5 || length > ChunkedParseInput::kMaxLength) {
    return {nullptr, 0};
  }
  return {end, static_cast<uint32_t>(length)};
}

// Strings across chunks ------------------------------------------------------------

template <typename Append>
const char* ChunkedParseInput::WalkAcrossChunks(const char* ptr, int size,
                                                Append append) {
  // Callers come here when `size` exceeds what the buffer and its slop hold, so this first piece
  // is taken whole.
  int chunk = static_cast<int>(buffer_end_ + kSlopBytes - ptr);
  do {
    // The value reaches beyond the slop, so a limit inside the slop means that it is longer than
    // the message around it.
    if (next_chunk_ == nullptr || limit_ <= kSlopBytes) return nullptr;
    append(ptr, chunk);
    size -= chunk;
    const char* next = AdvanceChunk();
    if (next == nullptr) return nullptr;
    // The new buffer begins with a copy of the old slop, which was already handed to `append`.
    ptr = next + kSlopBytes;
    // Measured from ptr to the end of the new slop; the 16 skipped and the 16 of slop cancel out.
    chunk = static_cast<int>(buffer_end_ - next);
  } while (size > chunk);
  append(ptr, size);
  return ptr + size;
}

const char* ChunkedParseInput::ReadStringAcrossChunks(const char* ptr,
                                                      int size,
                                                      std::string* value) {
  value->clear();
  // Nothing is reserved from the declared length: a few bytes that claim a
  // huge length must not allocate it. The string grows as the chunks arrive.
  return AppendStringAcrossChunks(ptr, size, value);
}

const char* ChunkedParseInput::AppendStringAcrossChunks(const char* ptr,
                                                        int size,
                                                        std::string* value) {
  // Does not clear *value first: for unknown fields it already holds earlier fields and this one's
  // tag and length.
  return WalkAcrossChunks(ptr, size, [value](const char* data, int count) {
    value->append(data, static_cast<size_t>(count));
  });
}

const char* ChunkedParseInput::SkipAcrossChunks(const char* ptr, int size) {
  return WalkAcrossChunks(ptr, size, [](const char*, int) {});
}

const char* ChunkedParseInput::AppendUntilEnd(const char* ptr,
                                              std::string* value) {
  // The position is already past the limit, so there is no valid rest to take.
  if (ptr - buffer_end_ > limit_) return nullptr;
  // While the limit lies beyond the slop, the whole buffer belongs to the value.
  while (limit_ > kSlopBytes) {
    // Once no data follows, it ends at buffer_end_: the 16 bytes after it
    // are not input.
    const char* data_end =
        next_chunk_ == nullptr ? buffer_end_ : buffer_end_ + kSlopBytes;
    if (ptr > data_end) return nullptr;
    value->append(ptr, static_cast<size_t>(data_end - ptr));
    const char* next = AdvanceChunk();
    // AdvanceChunk has just set limit_end_ to buffer_end_, so this returns the end of the data.
    if (next == nullptr) return limit_end_;
    ptr = next + kSlopBytes;
  }
  // The limit is now within reach; it may be negative, which puts the end before buffer_end_.
  const char* end = buffer_end_ + limit_;
  value->append(ptr, static_cast<size_t>(end - ptr));
  return end;
}

// Nested messages ------------------------------------------------------------------

const char* ChunkedParseInput::ParseNestedMessage(MessageLite* message,
                                                  const char* ptr) {
  // ParseLengthDelimited reads the length, narrows the limit to it and restores the outer one
  // after the fields. ParseFields gets this same input, so the nested message shares its buffers
  // and depth budget.
  return ParseLengthDelimited(ptr, [message, this](const char* p) {
    return message->ParseFields(p, this);
  });
}

const char* ChunkedParseInput::ParseNestedFullMessage(MessageLite* message,
                                                      const char* ptr) {
  return ParseNestedMessage(message, ptr);
}

bool ChunkedParseInput::ParseBufferedMessage(MessageLite* message,
                                             const std::string& payload) {
  // The payload is a nested message: it spends one unit of the budget like
  // any other, so nested items cannot recurse without bound.
  if (depth_ <= 0) return false;
  ChunkedParseInput nested(depth_ - 1);
  // The nested input starts without a registry, so the outer one is passed on for extensions
  // inside the payload.
  nested.SetExtensionRegistry(extension_pool_, extension_factory_);
  const char* ptr =
      nested.InitFromFlat(payload.data(), static_cast<int>(payload.size()));
  ptr = message->ParseFields(ptr, &nested);
  // Passed on before the result is examined, so the outer input learns of it even when the payload
  // fails to parse.
  if (!nested.RequiredFieldsVerified()) NoteRequiredFieldsUnverified();
  return ptr != nullptr && nested.EndedAtLimit();
}

// Strings of string fields ------------------------------------------------------------

bool CheckNonAsciiParsedUtf8(const char* data, int size,
                             const char* field_name) {
  if (TVX_PREDICT_TRUE(Utf8WellFormedNonAscii(data, size))) return true;
  // Checks again, only to log the error.
  return WireFormatLite::CheckNonAsciiUtf8OrLog(
      data, size, WireFormatLite::UTF8_PARSE, field_name);
}

const char* ReadArenaString(ChunkedParseInput* input, const char* ptr,
                            ArenaStringPtr* field, Arena* arena) {
  uint32_t length;
  ptr = ReadLength(ptr, &length);
  if (ptr == nullptr) return nullptr;
  // The bytes are read into a new string and the field is changed after success, so a failed read
  // leaves the old value in place.
  std::string* value = ArenaStringPtr::CreateEmptyString(arena);
  ptr = input->ReadString(ptr, static_cast<int>(length), value);
  if (ptr == nullptr) {
    // On an arena the string belongs to the arena; on the heap nobody else
    // will ever see it.
    if (arena == nullptr) delete value;
    return nullptr;
  }
  // A heap message owns the string it replaces, unless that is a shared
  // default (the global empty string, or null for a declared default).
  std::string* previous = field->UnsafeMutablePointer();
  if (arena == nullptr && previous != nullptr &&
      previous != EmptyStringAddress()) {
    delete previous;
  }
  field->UnsafeSetDefault(value);
  return ptr;
}

// Packed repeated fields --------------------------------------------------------------

namespace {

// Appends `count` little-endian elements copied as raw bytes.
template <typename Element>
void AppendFixed(RepeatedField<Element>* out, const char* data, int count) {
  // A piece may hold no whole element, and an empty field has none at all.
  if (count <= 0) return;
  // Room for the whole block is made first, because AddReservedSlots is used for slots that
  // already exist.
  out->EnsureCapacity(out->Size() + count);
  // A raw copy gives the right values where memory is little-endian like the wire.
  std::memcpy(out->AddReservedSlots(count), data,
              static_cast<size_t>(count) * sizeof(Element));
}

}  // namespace

// sizeof(Element) is taken as the size on the wire, so a `long` element must have 64 bits.
template <typename Element>
const char* ChunkedParseInput::ReadPackedFixed(const char* ptr, int size,
                                               RepeatedField<Element>* out) {
  constexpr int kElement = static_cast<int>(sizeof(Element));
  int available = static_cast<int>(buffer_end_ + kSlopBytes - ptr);
  while (size > available) {
    // With 8-byte elements and 20 bytes available, two elements are copied and 4 bytes remain. ptr
    // is then set to next + 12, where the slop copy holds those 4 bytes followed by the rest of
    // the element.
    const int count = available / kElement;
    AppendFixed(out, ptr, count);
    size -= count * kElement;
    // More bytes are needed than the slop holds, so a limit within it means that the field
    // overruns its message.
    if (limit_ <= kSlopBytes) return nullptr;
    const char* next = AdvanceChunk();
    if (next == nullptr) return nullptr;
    // A partial element is read again from the slop copy at the start of
    // the new buffer.
    ptr = next + kSlopBytes - (available % kElement);
    available = static_cast<int>(buffer_end_ + kSlopBytes - ptr);
  }
  const int count = size / kElement;
  AppendFixed(out, ptr, count);
  // The length must be a multiple of the element size: 10 bytes of 4-byte elements append two and
  // then fail.
  if (count * kElement != size) return nullptr;
  return ptr + size;
}

namespace {

// The field pointer and the converter are captured by value; ReadPackedVarint calls the lambda
// once for each decoded varint. Elements added before an error stay in the field.
template <typename Element, typename Convert>
const char* PackedVarint(RepeatedField<Element>* field, const char* ptr,
                         ChunkedParseInput* input, Convert convert) {
  return input->ReadPackedVarint(
      ptr, [field, convert](uint64_t value) { field->Add(convert(value)); });
}

template <typename Element>
const char* PackedFixed(RepeatedField<Element>* field, const char* ptr,
                        ChunkedParseInput* input) {
  uint32_t length;
  ptr = ReadLength(ptr, &length);
  if (ptr == nullptr) return nullptr;
  return input->ReadPackedFixed(ptr, static_cast<int>(length), field);
}

// Keeps the low 32 bits, so a sign-extended ten-byte -1 comes back as -1.
int32_t LowSigned32(uint64_t value) { return static_cast<int32_t>(value); }

}  // namespace

const char* ParsePackedInt32(RepeatedField<int>* field, const char* ptr,
                             ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input, LowSigned32);
}
const char* ParsePackedEnum(RepeatedField<int>* field, const char* ptr,
                            ChunkedParseInput* input) {
  // Values are stored without a test against the enum's declared ones.
  return PackedVarint(field, ptr, input, LowSigned32);
}
const char* ParsePackedUInt32(RepeatedField<unsigned int>* field,
                              const char* ptr, ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input, [](uint64_t value) {
    return static_cast<unsigned int>(value);
  });
}
const char* ParsePackedInt64(RepeatedField<long>* field, const char* ptr,
                             ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input,
                      [](uint64_t value) { return static_cast<long>(value); });
}
const char* ParsePackedUInt64(RepeatedField<unsigned long>* field,
                              const char* ptr, ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input, [](uint64_t value) {
    return static_cast<unsigned long>(value);
  });
}
const char* ParsePackedSInt32(RepeatedField<int>* field, const char* ptr,
                              ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input, [](uint64_t value) {
    // ZigZag maps small negatives to small numbers, so 3 decodes to -2. The value is cut to 32
    // bits before decoding, not after.
    return WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(value));
  });
}
const char* ParsePackedSInt64(RepeatedField<long>* field, const char* ptr,
                              ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input, [](uint64_t value) {
    return static_cast<long>(WireFormatLite::ZigZagDecode64(value));
  });
}
const char* ParsePackedBool(RepeatedField<bool>* field, const char* ptr,
                            ChunkedParseInput* input) {
  return PackedVarint(field, ptr, input,
                      [](uint64_t value) { return value != 0; });
}
const char* ParsePackedFixed32(RepeatedField<unsigned int>* field,
                               const char* ptr, ChunkedParseInput* input) {
  return PackedFixed(field, ptr, input);
}
const char* ParsePackedSFixed32(RepeatedField<int>* field, const char* ptr,
                                ChunkedParseInput* input) {
  return PackedFixed(field, ptr, input);
}
const char* ParsePackedFixed64(RepeatedField<unsigned long>* field,
                               const char* ptr, ChunkedParseInput* input) {
  return PackedFixed(field, ptr, input);
}
const char* ParsePackedSFixed64(RepeatedField<long>* field, const char* ptr,
                                ChunkedParseInput* input) {
  return PackedFixed(field, ptr, input);
}
const char* ParsePackedFloat(RepeatedField<float>* field, const char* ptr,
                             ChunkedParseInput* input) {
  // The elements are copied as bytes, so the bit pattern of a NaN or a negative zero is kept.
  return PackedFixed(field, ptr, input);
}
const char* ParsePackedDouble(RepeatedField<double>* field, const char* ptr,
                              ChunkedParseInput* input) {
  return PackedFixed(field, ptr, input);
}

// Unknown fields ----------------------------------------------------------------------

const char* ChunkedParseInput::ParseUnknownFieldsLoop(std::string* unknown,
                                                      const char* ptr) {
  while (!AtEnd(&ptr)) {
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    // A terminating tag is not judged here; ParseGroup compares it with the start tag once the
    // loop returns.
    if (EndsFieldLoop(tag)) return ptr;
    ptr = ParseOneUnknownField(tag, unknown, ptr);
    if (ptr == nullptr) return nullptr;
  }
  // ptr may be null: AtEndSlow reports an overrun as an end with a null pointer.
  return ptr;
}

const char* ChunkedParseInput::ParseUnknownGroup(uint32_t tag,
                                                 std::string* unknown,
                                                 const char* ptr) {
  // A null `unknown` means that the fields are parsed and dropped. Otherwise the start tag goes
  // first, the loop appends the inner fields, and the end tag closes them; after a failure the
  // string keeps what was appended so far.
  if (unknown != nullptr) AppendVarint(tag, unknown);
  ptr = ParseGroup(tag, ptr, [unknown, this](const char* p) {
    return ParseUnknownFieldsLoop(unknown, p);
  });
  if (ptr == nullptr) return nullptr;
  // The end tag is one above the start tag: for field 5 they are 43 and 44.
  if (unknown != nullptr) AppendVarint(tag + 1, unknown);
  return ptr;
}

const char* ChunkedParseInput::ParseOneUnknownField(uint32_t tag,
                                                    std::string* unknown,
                                                    const char* ptr) {
  // Field number 0 is not valid, which rules out the tags 0 to 7.
  if ((tag >> 3) == 0) return nullptr;
  switch (tag & 7) {
    case 0: {
      uint64_t value;
      ptr = ReadVarint64(ptr, &value);
      if (ptr == nullptr) return nullptr;
      if (unknown != nullptr) {
        AppendVarint(tag, unknown);
        // The value is encoded anew, not copied from the input.
        AppendVarint(value, unknown);
      }
      return ptr;
    }
    case 1:
      if (unknown != nullptr) {
        AppendVarint(tag, unknown);
        // No bounds test is needed: a tag starts before buffer_end_ and takes at most 5 bytes, so
        // these 8 end at most 12 bytes past it, inside the slop. Passing the limit shows up at the
        // next end test.
        unknown->append(ptr, 8);
      }
      return ptr + 8;
    case 2: {
      uint32_t length;
      ptr = ReadLength(ptr, &length);
      if (ptr == nullptr) return nullptr;
      const int size = static_cast<int>(length);
      // Data in the slop counts as present, so a short string near buffer_end_ needs no move to
      // the next buffer.
      const bool in_buffer = size <= buffer_end_ + kSlopBytes - ptr;
      if (unknown == nullptr) {
        return in_buffer ? ptr + size : SkipAcrossChunks(ptr, size);
      }
      AppendVarint(tag, unknown);
      AppendVarint(length, unknown);
      if (in_buffer) {
        unknown->append(ptr, static_cast<size_t>(size));
        return ptr + size;
      }
      // ReadStringAcrossChunks would clear the fields saved so far, so the appending form is used.
      return AppendStringAcrossChunks(ptr, size, unknown);
    }
    case 3:
      return ParseUnknownGroup(tag, unknown, ptr);
    case 4:
      // Field loops stop on end-group tags before reaching here.
      TVX_LOG_AT(FATAL, 822).AppendText("Can't happen");
      return nullptr;
    case 5:
      if (unknown != nullptr) {
        AppendVarint(tag, unknown);
        unknown->append(ptr, 4);
      }
      return ptr + 4;
    default:
      // Wire types 6 and 7 do not exist, and the length of such a field cannot be known.
      return nullptr;
  }
}

const char* ParseUnknownFieldToString(uint32_t tag, std::string* unknown,
                                      const char* ptr,
                                      ChunkedParseInput* input) {
  return input->ParseOneUnknownField(tag, unknown, ptr);
}

const char* ParseUnknownFieldsToString(std::string* unknown, const char* ptr,
                                       ChunkedParseInput* input) {
  return input->ParseUnknownFieldsLoop(unknown, ptr);
}

void WriteVarintUnknownToString(uint32_t field_number, uint64_t value,
                                std::string* unknown) {
  // The low three bits stay 0, the wire type of a varint.
  AppendVarint(field_number << 3, unknown);
  AppendVarint(value, unknown);
}

void WriteLengthDelimitedUnknownToString(uint32_t field_number,
                                         const char* data, int size,
                                         std::string* unknown) {
  // The 2 is the wire type of length-delimited data: field 5 gives the tag 42.
  AppendVarint(field_number << 3 | 2, unknown);
  AppendVarint(static_cast<uint32_t>(size), unknown);
  unknown->append(data, static_cast<size_t>(size));
}

void ByteSwap32InPlace(void* word) {
  uint32_t value;
  // Copied through a local, so `word` need not be aligned.
  std::memcpy(&value, word, 4);
  value = __builtin_bswap32(value);
  std::memcpy(word, &value, 4);
}

void ByteSwap64InPlace(void* word) {
  uint64_t value;
  std::memcpy(&value, word, 8);
  value = __builtin_bswap64(value);
  std::memcpy(word, &value, 8);
}

}  // namespace veltra::tarvex::internal
