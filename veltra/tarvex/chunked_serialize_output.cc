// Out-of-line paths of ChunkedSerializeOutput: block changes, flushing,
// trimming, cross-block copies and aliased writes.
#include "veltra/tarvex/chunked_serialize_output.h"

#include <algorithm>
#include <cstddef>

#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex::internal {

bool default_serialization_deterministic = false;

uint8_t* WriteLengthPrefixedToArray(const std::string& value, uint8_t* ptr) {
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(value.size()), ptr);
  std::memcpy(ptr, value.data(), value.size());
  return ptr + value.size();
}

uint8_t* ChunkedSerializeOutput::Error() {
  had_error_ = true;
  end_ = patch_buffer_ + kSlopBytes;
  return patch_buffer_;
}

uint8_t* ChunkedSerializeOutput::NextBlock() {
  // The patch buffer's bytes up to end_ belong at buffer_end_; those past
  // end_ are slop that already belongs to the next block.
  std::memcpy(buffer_end_, patch_buffer_, end_ - patch_buffer_);
  void* data;
  int size;
  do {
    if (!stream_->Next(&data, &size)) return Error();
  } while (size == 0);
  uint8_t* block = static_cast<uint8_t*>(data);
  if (size > kSlopBytes) {
    std::memcpy(block, end_, kSlopBytes);
    end_ = block + size - kSlopBytes;
    buffer_end_ = nullptr;
    return block;
  }
  std::memmove(patch_buffer_, end_, kSlopBytes);
  buffer_end_ = block;
  end_ = patch_buffer_ + size;
  return patch_buffer_;
}

uint8_t* ChunkedSerializeOutput::MakeRoomSlow(uint8_t* ptr) {
  do {
    if (had_error_) return patch_buffer_;
    const int overrun = static_cast<int>(ptr - end_);
    if (stream_ == nullptr) {
      ptr = Error() + overrun;
    } else if (buffer_end_ == nullptr) {
      // The block's last 16 bytes move to the patch buffer so that the
      // writer keeps its slop; they return to the block on the next change.
      std::memcpy(patch_buffer_, end_, kSlopBytes);
      buffer_end_ = end_;
      end_ = patch_buffer_ + kSlopBytes;
      ptr = patch_buffer_ + overrun;
    } else {
      ptr = NextBlock() + overrun;
    }
  } while (ptr >= end_);
  return ptr;
}

int ChunkedSerializeOutput::Flush(uint8_t* ptr) {
  while (buffer_end_ != nullptr && ptr > end_) {
    const int overrun = static_cast<int>(ptr - end_);
    ptr = NextBlock() + overrun;
    if (had_error_) return 0;
  }
  if (had_error_) return 0;
  if (buffer_end_ != nullptr) {
    const int used = static_cast<int>(ptr - patch_buffer_);
    std::memcpy(buffer_end_, patch_buffer_, used);
    buffer_end_ += used;
    return static_cast<int>(end_ - ptr);
  }
  buffer_end_ = ptr;
  return static_cast<int>(end_ + kSlopBytes - ptr);
}

uint8_t* ChunkedSerializeOutput::Trim(uint8_t* ptr) {
  if (had_error_) return ptr;
  const int unused = Flush(ptr);
  if (unused > 0) stream_->BackUp(unused);
  end_ = buffer_end_ = patch_buffer_;
  return patch_buffer_;
}

uint8_t* ChunkedSerializeOutput::Restart(uint8_t* ptr) {
  if (had_error_) return patch_buffer_;
  const int left = Flush(ptr);
  if (had_error_) return patch_buffer_;
  return ContinueIn(buffer_end_, left);
}

uint8_t* ChunkedSerializeOutput::ContinueIn(uint8_t* rest, int left) {
  if (left > kSlopBytes) {
    end_ = rest + left - kSlopBytes;
    buffer_end_ = nullptr;
    return rest;
  }
  end_ = patch_buffer_ + left;
  buffer_end_ = rest;
  return patch_buffer_;
}

bool ChunkedSerializeOutput::SkipBytes(int count, uint8_t** ptr) {
  if (count < 0 || had_error_) {
    *ptr = patch_buffer_;
    return false;
  }
  int left = Flush(*ptr);
  if (had_error_) {
    *ptr = patch_buffer_;
    return false;
  }
  uint8_t* rest = buffer_end_;
  while (count > left) {
    count -= left;
    void* data;
    if (!stream_->Next(&data, &left)) {
      *ptr = Error();
      return false;
    }
    rest = static_cast<uint8_t*>(data);
  }
  *ptr = ContinueIn(rest + count, left - count);
  return true;
}

bool ChunkedSerializeOutput::DirectBuffer(void** data, int* size,
                                          uint8_t** ptr) {
  if (had_error_) {
    *ptr = patch_buffer_;
    return false;
  }
  int left = Flush(*ptr);
  uint8_t* rest = buffer_end_;
  while (!had_error_ && left == 0) {
    void* block;
    if (!stream_->Next(&block, &left)) {
      Error();
      break;
    }
    rest = static_cast<uint8_t*>(block);
  }
  if (had_error_) {
    *ptr = patch_buffer_;
    return false;
  }
  *data = rest;
  *size = left;
  *ptr = ContinueIn(rest, left);
  return true;
}

uint8_t* ChunkedSerializeOutput::DirectBufferForBytes(int count,
                                                      uint8_t** ptr) {
  if (had_error_) {
    *ptr = patch_buffer_;
    return nullptr;
  }
  const int left = Flush(*ptr);
  if (had_error_) {
    *ptr = patch_buffer_;
    return nullptr;
  }
  uint8_t* rest = buffer_end_;
  uint8_t* result = nullptr;
  int room = left;
  if (count <= left) {
    result = rest;
    rest += count;
    room -= count;
  }
  *ptr = ContinueIn(rest, room);
  return result;
}

int64_t ChunkedSerializeOutput::BytesWritten(const uint8_t* ptr) const {
  int64_t count = stream_->ByteCount() - (end_ - ptr);
  if (buffer_end_ == nullptr) count -= kSlopBytes;
  return count;
}

void ChunkedSerializeOutput::EnableAliasing(bool enabled) {
  aliasing_enabled_ = enabled && stream_ != nullptr && stream_->AllowsAliasing();
}

uint8_t* ChunkedSerializeOutput::CopyBytesAcrossChunks(const void* data,
                                                       int size, uint8_t* ptr) {
  const uint8_t* source = static_cast<const uint8_t*>(data);
  if (stream_ == nullptr) {
    // A flat array has no slop past its end: copy what fits, then the
    // array is too small and the output errs.
    const int room = static_cast<int>(std::max<std::ptrdiff_t>(end_ - ptr, 0));
    if (!had_error_ && size <= room) {
      std::memcpy(ptr, source, size);
      return ptr + size;
    }
    if (!had_error_) std::memcpy(ptr, source, room);
    Error();
    return patch_buffer_;
  }
  int chunk = static_cast<int>(end_ + kSlopBytes - ptr);
  while (size > chunk) {
    std::memcpy(ptr, source, chunk);
    source += chunk;
    size -= chunk;
    ptr = MakeRoomSlow(end_ + kSlopBytes);
    chunk = static_cast<int>(end_ + kSlopBytes - ptr);
  }
  std::memcpy(ptr, source, size);
  return ptr + size;
}

uint8_t* ChunkedSerializeOutput::WriteRawMaybeAliased(const void* data,
                                                      int size, uint8_t* ptr) {
  if (size < end_ + kSlopBytes - ptr) {
    if (size <= end_ - ptr) {
      std::memcpy(ptr, data, size);
      return ptr + size;
    }
    return CopyBytesAcrossChunks(data, size, ptr);
  }
  ptr = Trim(ptr);
  if (had_error_) return patch_buffer_;
  if (!stream_->WriteAliased(data, size)) return Error();
  return ptr;
}

uint8_t* ChunkedSerializeOutput::WriteStringField(uint32_t field_number,
                                                  const std::string& value,
                                                  uint8_t* ptr) {
  ptr = MakeRoom(ptr);
  const int size = static_cast<int>(value.size());
  ptr = WriteVarint32ToArray(field_number << 3 | 2, ptr);
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(size), ptr);
  return WriteRaw(value.data(), size, ptr);
}

uint8_t* ChunkedSerializeOutput::WriteStringFieldMaybeAliased(
    uint32_t field_number, const std::string& value, uint8_t* ptr) {
  ptr = MakeRoom(ptr);
  const int size = static_cast<int>(value.size());
  ptr = WriteVarint32ToArray(field_number << 3 | 2, ptr);
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(size), ptr);
  if (aliasing_enabled_) return WriteRawMaybeAliased(value.data(), size, ptr);
  return WriteRaw(value.data(), size, ptr);
}

}  // namespace veltra::tarvex::internal
