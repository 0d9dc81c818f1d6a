// ChunkedSerializeOutput: the buffered writer under every generated field
// writer, over a flat array or the blocks of a zero-copy output stream.
//
// The writer keeps 16 bytes of slop: at any position below end(), 16 more
// bytes may be written without a check. Generated writers test for room once
// per field (MakeRoom: `ptr >= end_` -> MakeRoomSlow) and write tags, varints
// and fixed values inline. Near a block boundary the writer works in a 32-byte
// patch buffer and copies the bytes into the stream's blocks as they fill.
//
// A flat array is written directly with end_ at its true end; every caller
// sizes the array exactly to the message, so hitting end_ there is an error.
#ifndef VELTRA_TARVEX_CHUNKED_SERIALIZE_OUTPUT_H_
#define VELTRA_TARVEX_CHUNKED_SERIALIZE_OUTPUT_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "veltra/tarvex/io/byte_order.h"

namespace veltra::tarvex {
namespace io {
class ZeroCopyOutputStream;
}  // namespace io

namespace internal {

// The process-wide default for deterministic serialization; false, and
// nothing in the system sets it.
extern bool default_serialization_deterministic;

// Finishes a varint of `value` (>= 128) whose low byte the caller already
// stored at `ptr`: sets its continuation bit and writes the remaining 7-bit
// groups. Returns the position after the varint.
inline uint8_t* WriteVarint32Tail(uint32_t value, uint8_t* ptr) {
  ptr[0] |= 0x80;
  value >>= 7;
  ptr[1] = static_cast<uint8_t>(value);
  ptr += 1;
  while (value >= 0x80) {
    ptr[0] |= 0x80;
    value >>= 7;
    ptr[1] = static_cast<uint8_t>(value);
    ptr += 1;
  }
  return ptr + 1;
}

inline uint8_t* WriteVarint32ToArray(uint32_t value, uint8_t* ptr) {
  while (value >= 0x80) {
    *ptr++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *ptr++ = static_cast<uint8_t>(value);
  return ptr;
}

inline uint8_t* WriteVarint64ToArray(uint64_t value, uint8_t* ptr) {
  while (value >= 0x80) {
    *ptr++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *ptr++ = static_cast<uint8_t>(value);
  return ptr;
}

// Writes the length of `value` as a varint and its bytes into a flat buffer
// known to be large enough; returns the end.
uint8_t* WriteLengthPrefixedToArray(const std::string& value, uint8_t* ptr);

class ChunkedSerializeOutput {
 public:
  static constexpr int kSlopBytes = 16;
  static constexpr int kPatchBufferSize = 32;

  ChunkedSerializeOutput() = default;
  ChunkedSerializeOutput(const ChunkedSerializeOutput&) = delete;
  ChunkedSerializeOutput& operator=(const ChunkedSerializeOutput&) = delete;

  // Starts writing a flat array of exactly `size` bytes; returns the first
  // write position.
  uint8_t* InitFlat(void* target, int size) {
    end_ = static_cast<uint8_t*>(target) + size;
    buffer_end_ = nullptr;
    stream_ = nullptr;
    had_error_ = false;
    aliasing_enabled_ = false;
    deterministic_ = default_serialization_deterministic;
    return static_cast<uint8_t*>(target);
  }

  // Starts writing a stream; the first room test fetches the first block.
  uint8_t* InitStream(io::ZeroCopyOutputStream* stream) {
    end_ = buffer_end_ = patch_buffer_;
    stream_ = stream;
    had_error_ = false;
    aliasing_enabled_ = false;
    deterministic_ = default_serialization_deterministic;
    return patch_buffer_;
  }

  // The room test of every field: afterwards 16 bytes may be written.
  uint8_t* MakeRoom(uint8_t* ptr) {
    if (__builtin_expect(ptr >= end_, 0)) return MakeRoomSlow(ptr);
    return ptr;
  }
  // Continues at a position below end_; `ptr` is at most 16 past end_.
  uint8_t* MakeRoomSlow(uint8_t* ptr);

  uint8_t* WriteRaw(const void* data, int size, uint8_t* ptr) {
    if (__builtin_expect(end_ - ptr >= size, 1)) {
      std::memcpy(ptr, data, static_cast<size_t>(size));
      return ptr + size;
    }
    return CopyBytesAcrossChunks(data, size, ptr);
  }
  uint8_t* CopyBytesAcrossChunks(const void* data, int size, uint8_t* ptr);
  // Copies small runs; hands large ones to an aliasing stream uncopied.
  uint8_t* WriteRawMaybeAliased(const void* data, int size, uint8_t* ptr);

  // Tag (number, length-delimited), length and bytes of a string field.
  uint8_t* WriteStringField(uint32_t field_number, const std::string& value,
                            uint8_t* ptr);
  uint8_t* WriteStringFieldMaybeAliased(uint32_t field_number,
                                        const std::string& value,
                                        uint8_t* ptr);

  // Commits everything written up to `ptr`; returns the free bytes left in
  // the stream's current block (0 after a stream failure).
  int Flush(uint8_t* ptr);
  // Flushes and returns the free bytes to the stream: afterwards the stream
  // holds exactly the bytes written. Returns the patch buffer.
  uint8_t* Trim(uint8_t* ptr);
  // Flushes and continues in the free rest of the current block.
  uint8_t* Restart(uint8_t* ptr);
  // Leaves `count` bytes of the stream unwritten; false on a negative count
  // or a stream failure.
  bool SkipBytes(int count, uint8_t** ptr);
  // Hands out the free rest of the current block for direct writing.
  bool DirectBuffer(void** data, int* size, uint8_t** ptr);
  // The start of `count` contiguous free bytes, which then count as
  // written; null (nothing consumed) when the current block is too short.
  uint8_t* DirectBufferForBytes(int count, uint8_t** ptr);
  // Bytes committed to the stream so far, counting up to `ptr`.
  int64_t BytesWritten(const uint8_t* ptr) const;

  // Continues writing in `left` free bytes of the block at `rest`: directly
  // when they exceed the slop, else through the patch buffer.
  uint8_t* ContinueIn(uint8_t* rest, int left);

  void EnableAliasing(bool enabled);
  bool aliasing_enabled() const { return aliasing_enabled_; }
  bool HadError() const { return had_error_; }
  bool IsSerializationDeterministic() const { return deterministic_; }
  void SetSerializationDeterministic(bool value) { deterministic_ = value; }

  // The position up to which (plus the 16 slop bytes) writes need no room
  // test; writers that place a whole short field inline compare against it.
  uint8_t* end() const { return end_; }

 private:
  uint8_t* end_ = patch_buffer_;
  // Null while writing directly into a block (and for flat arrays); while
  // writing in the patch buffer, where in the block its bytes belong.
  uint8_t* buffer_end_ = nullptr;
  uint8_t patch_buffer_[kPatchBufferSize] = {};
  io::ZeroCopyOutputStream* stream_ = nullptr;
  bool had_error_ = false;
  bool aliasing_enabled_ = false;
  bool deterministic_ = false;

  // Commits the patch buffer and moves to the next stream block.
  uint8_t* NextBlock();
  // Enters the final error state; later writes land in the patch buffer.
  uint8_t* Error();
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_CHUNKED_SERIALIZE_OUTPUT_H_
