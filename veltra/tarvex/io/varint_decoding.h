// The flat varint decoder: one loop over bytes that are all in memory, shared
// by the chunked parse input (whose slop makes ten bytes readable) and the
// coded stream (once it knows the varint ends inside its buffer). Reading
// across buffers is the coded stream's own byte-wise loop.
#ifndef VELTRA_TARVEX_IO_VARINT_DECODING_H_
#define VELTRA_TARVEX_IO_VARINT_DECODING_H_

#include <cstdint>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

// Decodes a varint of at most `max_bytes` bytes (10 for a 64-bit value, 5 for
// a tag) into `*value`, keeping the low 64 bits. Returns the position after
// its last byte, or null when it runs longer. Reads no byte past the varint's
// last, nor past `max_bytes`.
template <typename Byte>
[[nodiscard]] inline const Byte* DecodeVarint(const Byte* ptr, int max_bytes, uint64_t* value) {
  static_assert(sizeof(Byte) == 1);
  uint64_t result = 0;
  for (int i = 0; i < max_bytes; ++i) {
    const uint64_t byte = static_cast<uint8_t>(ptr[i]);
    result |= (byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      *value = result;
      return ptr + i + 1;
    }
  }
  return nullptr;
}

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_VARINT_DECODING_H_
