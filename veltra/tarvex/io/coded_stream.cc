// Out-of-line paths of the coded streams: refreshing buffers, limits, the
// byte-wise varint and tag readers, and the output's start and end.
#include "veltra/tarvex/io/coded_stream.h"

#include <algorithm>
#include <cstring>

#include "veltra/tarvex/io/varint_decoding.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/recursion_limit.h"

namespace veltra::tarvex {
namespace internal {
int default_recursion_limit = kDefaultRecursionLimit;
}  // namespace internal

namespace io {
namespace {
// The most bytes of a tag and of a size: a 32-bit varint.
constexpr int kMaxTagBytes = 5;
constexpr int kMaxSizeBytes = 5;
constexpr int kMaxVarintBytes = 10;
}  // namespace

// CodedInputStream ---------------------------------------------------------

CodedInputStream::CodedInputStream(ZeroCopyInputStream* input)
    : input_(input),
      recursion_budget_(internal::default_recursion_limit),
      recursion_limit_(internal::default_recursion_limit) {
  (void)Refresh();  // an empty stream is read as empty input
}

CodedInputStream::CodedInputStream(const uint8_t* buffer, int size)
    : buffer_(buffer),
      buffer_end_(buffer + size),
      total_bytes_read_(size),
      recursion_budget_(internal::default_recursion_limit),
      recursion_limit_(internal::default_recursion_limit) {}

CodedInputStream::~CodedInputStream() {
  if (input_ != nullptr) ReturnUnreadToSource();
}

void CodedInputStream::ReturnUnreadToSource() {
  const int backup = BufferSize() + buffer_size_after_limit_ + overflow_bytes_;
  if (backup > 0) {
    input_->BackUp(backup);
    total_bytes_read_ -= BufferSize() + buffer_size_after_limit_;
    buffer_end_ = buffer_;
    buffer_size_after_limit_ = 0;
    overflow_bytes_ = 0;
  }
}

bool CodedInputStream::ExpectTag(uint32_t expected) {
  uint8_t encoded[5];
  const int length =
      static_cast<int>(internal::WriteVarint32ToArray(expected, encoded) - encoded);
  if (BufferSize() < length || std::memcmp(buffer_, encoded, length) != 0) {
    return false;
  }
  buffer_ += length;
  last_tag_ = expected;
  return true;
}

void CodedInputStream::RecomputeBufferEnd() {
  buffer_end_ += buffer_size_after_limit_;
  const int closest = std::min(current_limit_, total_bytes_limit_);
  if (closest < total_bytes_read_) {
    buffer_size_after_limit_ = total_bytes_read_ - closest;
    buffer_end_ -= buffer_size_after_limit_;
  } else {
    buffer_size_after_limit_ = 0;
  }
}

CodedInputStream::Limit CodedInputStream::NarrowLimit(int count) {
  const int position = CurrentPosition();
  const Limit old_limit = current_limit_;
  if (count >= 0 && count <= INT_MAX - position &&
      position + count < current_limit_) {
    current_limit_ = position + count;
    RecomputeBufferEnd();
  }
  return old_limit;
}

void CodedInputStream::RestoreLimit(Limit limit) {
  current_limit_ = limit;
  RecomputeBufferEnd();
  legitimate_message_end_ = false;
}

bool CodedInputStream::EnterLength(Limit* old_limit) {
  int length;
  if (!ReadVarintSizeAsInt(&length)) return false;
  // A length past the current limit would leave the wider limit in place
  // and let the value read bytes that belong to its parent.
  if (length > current_limit_ - CurrentPosition()) return false;
  *old_limit = NarrowLimit(length);
  return true;
}

void CodedInputStream::SetRecursionLimit(int limit) {
  const int64_t budget = static_cast<int64_t>(recursion_budget_) + limit -
                         recursion_limit_;
  recursion_budget_ = static_cast<int>(
      std::clamp<int64_t>(budget, INT_MIN, INT_MAX));
  recursion_limit_ = limit;
}

bool CodedInputStream::ReadLengthAndNarrowLimit(Limit* old_limit) {
  // A length that cannot be read must fail the sub-message; reading it as
  // 0 would accept an empty sub-message from truncated input.
  int length;
  if (!ReadVarintSizeAsInt(&length)) return false;
  *old_limit = NarrowLimit(length);
  return true;
}

int CodedInputStream::RemainingBeforeLimit() const {
  if (current_limit_ == INT_MAX) return -1;
  return current_limit_ - CurrentPosition();
}

void CodedInputStream::SetTotalBytesLimit(int count) {
  total_bytes_limit_ = std::max(count, CurrentPosition());
  RecomputeBufferEnd();
}

int CodedInputStream::RemainingBeforeTotalLimit() const {
  if (total_bytes_limit_ == INT_MAX) return -1;
  return total_bytes_limit_ - CurrentPosition();
}

void CodedInputStream::ReportTotalBytesLimit() {
  TVX_LOG_AT(ERROR, 193)
      .AppendText(
          "A protocol message was rejected because it was too big (more than ")
      .AppendInt32(total_bytes_limit_)
      .AppendText(
          " bytes).  To increase the limit (or to disable these warnings), see "
          "CodedInputStream::SetTotalBytesLimit() in third_party "
          "coded_stream");
}

bool CodedInputStream::Refresh() {
  if (buffer_size_after_limit_ > 0 || overflow_bytes_ > 0 ||
      total_bytes_read_ == current_limit_) {
    if (total_bytes_read_ - buffer_size_after_limit_ >= total_bytes_limit_ &&
        total_bytes_limit_ != current_limit_) {
      ReportTotalBytesLimit();
    }
    return false;
  }
  const void* data;
  int buffer_size;
  do {
    if (input_ == nullptr || !input_->Next(&data, &buffer_size)) {
      buffer_ = buffer_end_;
      return false;
    }
  } while (buffer_size == 0);
  TVX_CHECK_OP_AT(buffer_size, >=, 0, 638);

  buffer_ = static_cast<const uint8_t*>(data);
  buffer_end_ = buffer_ + buffer_size;
  if (total_bytes_read_ <= INT_MAX - buffer_size) {
    total_bytes_read_ += buffer_size;
  } else {
    // Positions are ints: cut the chunk at INT_MAX total bytes and give the
    // excess back when the reader is destroyed.
    overflow_bytes_ = total_bytes_read_ - (INT_MAX - buffer_size);
    buffer_end_ -= overflow_bytes_;
    total_bytes_read_ = INT_MAX;
  }
  RecomputeBufferEnd();
  return true;
}

bool CodedInputStream::DirectBuffer(const void** data, int* size) {
  if (BufferSize() == 0 && !Refresh()) return false;
  *data = buffer_;
  *size = BufferSize();
  return true;
}

bool CodedInputStream::SkipSlow(int count, int available) {
  if (buffer_size_after_limit_ > 0) {
    // The limit lies inside this buffer.
    buffer_ += available;
    return false;
  }
  count -= available;
  buffer_ = buffer_end_;
  if (input_ == nullptr) return false;
  const int closest = std::min(current_limit_, total_bytes_limit_);
  const int room = closest - total_bytes_read_;
  if (room < count) {
    if (room > 0) {
      total_bytes_read_ = closest;
      input_->Skip(room);
    }
    return false;
  }
  if (!input_->Skip(count)) {
    total_bytes_read_ = static_cast<int>(input_->ByteCount());
    return false;
  }
  total_bytes_read_ += count;
  return true;
}

bool CodedInputStream::CopyBytes(void* target, int count) {
  if (count < 0) return false;
  uint8_t* out = static_cast<uint8_t*>(target);
  int available;
  while ((available = BufferSize()) < count) {
    if (available > 0) {
      std::memcpy(out, buffer_, available);
      out += available;
      count -= available;
      buffer_ += available;
    }
    if (!Refresh()) return false;
  }
  if (count > 0) std::memcpy(out, buffer_, count);
  buffer_ += count;
  return true;
}

bool CodedInputStream::CopyIntoString(std::string* value, int count) {
  if (count < 0) return false;
  if (count <= BufferSize()) {
    value->resize(count);
    if (count > 0) std::memcpy(&(*value)[0], buffer_, count);
    buffer_ += count;
    return true;
  }
  return CopyIntoStringSlow(value, count);
}

bool CodedInputStream::CopyIntoStringSlow(std::string* value, int count) {
  value->clear();
  // The string grows only by bytes that have arrived: neither a declared
  // length nor a limit (itself only declared) proves the bytes exist.
  int available;
  while ((available = BufferSize()) < count) {
    if (available > 0) {
      value->append(reinterpret_cast<const char*>(buffer_), available);
      count -= available;
      buffer_ += available;
    }
    if (!Refresh()) return false;
  }
  value->append(reinterpret_cast<const char*>(buffer_), count);
  buffer_ += count;
  return true;
}

bool CodedInputStream::ReadFixed32Slow(uint32_t* value) {
  uint8_t bytes[4];
  if (!CopyBytes(bytes, 4)) return false;
  *value = LoadLittleEndian32(bytes);
  return true;
}

bool CodedInputStream::ReadFixed64Slow(uint64_t* value) {
  uint8_t bytes[8];
  if (!CopyBytes(bytes, 8)) return false;
  *value = LoadLittleEndian64(bytes);
  return true;
}

int64_t CodedInputStream::ParseVarint32Slow(uint32_t /*first_byte*/) {
  // The 64-bit decoder's low 32 bits: bytes 6 to 10 only end the varint.
  const std::pair<uint64_t, bool> result = ParseVarint64ByteWise();
  if (!result.second) return -1;
  return static_cast<uint32_t>(result.first);
}

std::pair<uint64_t, bool> CodedInputStream::ParseVarint64ByteWise() {
  if (VarintEndsInBuffer()) {
    uint64_t result;
    const uint8_t* end = DecodeVarint(buffer_, kMaxVarintBytes, &result);
    if (end == nullptr) return {0, false};
    buffer_ = end;
    return {result, true};
  }
  uint64_t value;
  const bool ok = ReadVarint64Slow(&value);
  return {value, ok};
}

bool CodedInputStream::ReadVarint64Slow(uint64_t* value) {
  return ReadVarintAcrossBuffers(kMaxVarintBytes, value);
}

bool CodedInputStream::ReadVarintAcrossBuffers(int max_bytes, uint64_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < max_bytes; ++i) {
    while (buffer_ == buffer_end_) {
      if (!Refresh()) {
        *value = 0;
        return false;
      }
    }
    const uint64_t byte = *buffer_++;
    result |= (byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      *value = result;
      return true;
    }
  }
  *value = 0;
  return false;
}

bool CodedInputStream::ReadVarint32Slow(uint32_t* value) {
  const std::pair<uint64_t, bool> result = ParseVarint64ByteWise();
  *value = static_cast<uint32_t>(result.first);
  return result.second;
}

int CodedInputStream::ParseSizeAsIntSlow() {
  // A size takes at most 5 bytes, as on the chunked input: no writer spends
  // more on a value below 2^31, so the same bytes get one verdict whichever
  // input reads them.
  uint64_t value;
  if (VarintEndsInBuffer()) {
    const uint8_t* end = DecodeVarint(buffer_, kMaxSizeBytes, &value);
    if (end == nullptr) return -1;
    buffer_ = end;
  } else if (!ReadVarintAcrossBuffers(kMaxSizeBytes, &value)) {
    return -1;
  }
  if (value > static_cast<uint64_t>(INT_MAX)) return -1;
  return static_cast<int>(value);
}

int CodedInputStream::ReadSizeAsIntByteWise() {
  uint64_t value;
  if (!ReadVarintAcrossBuffers(kMaxSizeBytes, &value) ||
      value > static_cast<uint64_t>(INT_MAX)) {
    return -1;
  }
  return static_cast<int>(value);
}

uint32_t CodedInputStream::ParseTagSlow(uint32_t first_byte_or_zero) {
  if (VarintEndsInBuffer()) {
    if (first_byte_or_zero == 0) {
      ++buffer_;
      return 0;
    }
    // A tag is a 32-bit varint of at most 5 bytes (bits above 32 of the
    // fifth are dropped); a longer one is malformed, as on the chunked
    // input, and nothing is consumed.
    uint64_t tag;
    const uint8_t* end = DecodeVarint(buffer_, kMaxTagBytes, &tag);
    if (end == nullptr) return 0;
    buffer_ = end;
    return static_cast<uint32_t>(tag);
  }
  if (BufferSize() == 0 &&
      (buffer_size_after_limit_ > 0 || total_bytes_read_ == current_limit_) &&
      total_bytes_read_ - buffer_size_after_limit_ < total_bytes_limit_) {
    // Hit a length limit, not the total-bytes limit.
    legitimate_message_end_ = true;
    return 0;
  }
  return ReadTagAtBufferEnd();
}

uint32_t CodedInputStream::ReadTagAtBufferEnd() {
  if (buffer_ == buffer_end_ && !Refresh()) {
    const int position = total_bytes_read_ - buffer_size_after_limit_;
    legitimate_message_end_ = position < total_bytes_limit_ ||
                              current_limit_ == total_bytes_limit_;
    return 0;
  }
  // One byte at a time across buffers, at most 5 bytes as above.
  uint64_t tag;
  if (!ReadVarintAcrossBuffers(kMaxTagBytes, &tag)) return 0;
  return static_cast<uint32_t>(tag);
}

// CodedOutputStream --------------------------------------------------------

CodedOutputStream::CodedOutputStream(ZeroCopyOutputStream* stream,
                                     bool fetch_eagerly) {
  cur_ = output_.InitStream(stream);
  start_count_ = stream->ByteCount();
  if (fetch_eagerly) {
    void* data;
    int size;
    if (stream->Next(&data, &size) && size > 0) {
      cur_ = output_.ContinueIn(static_cast<uint8_t*>(data), size);
    }
  }
}

CodedOutputStream::~CodedOutputStream() {
  if (!output_.HadError()) cur_ = output_.Trim(cur_);
}

}  // namespace io
}  // namespace veltra::tarvex
