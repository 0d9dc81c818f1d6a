// CodedInputStream and CodedOutputStream: the pull reader and the
// field-by-field writer of the wire format over zero-copy streams.
//
// CodedInputStream reads tags, varints, fixed-width values and byte runs
// buffer by buffer, enforcing a stack of byte limits for nested messages, a
// total-bytes limit and a recursion budget; on destruction it returns what it
// did not consume to the stream. CodedOutputStream wraps a
// ChunkedSerializeOutput with its current write position.
#ifndef VELTRA_TARVEX_IO_CODED_STREAM_H_
#define VELTRA_TARVEX_IO_CODED_STREAM_H_

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex {

class DescriptorPool;
class MessageFactory;

namespace internal {
// The recursion budget every parse starts with unless told otherwise.
extern int default_recursion_limit;
}  // namespace internal

namespace io {

class CodedInputStream {
 public:
  // A limit as returned by NarrowLimit, to hand back to RestoreLimit.
  using Limit = int;

  // Reads `input` from its current position; loads the first buffer.
  explicit CodedInputStream(ZeroCopyInputStream* input);
  // Reads a flat byte array; no stream behind it.
  CodedInputStream(const uint8_t* buffer, int size);
  CodedInputStream(const CodedInputStream&) = delete;
  CodedInputStream& operator=(const CodedInputStream&) = delete;
  ~CodedInputStream();

  // --- Tags -------------------------------------------------------------
  // The next tag, or 0 at the end of input, at a limit, or on a malformed
  // tag. A 0 from reaching a limit or the end sets the legitimate-end flag.
  uint32_t ReadTag() {
    if (__builtin_expect(buffer_ < buffer_end_ && buffer_[0] < 0x80, 1)) {
      last_tag_ = buffer_[0];
      ++buffer_;
      return last_tag_;
    }
    last_tag_ = ParseTagSlow(buffer_ < buffer_end_ ? buffer_[0] : 0);
    return last_tag_;
  }
  uint32_t ReadTagNoLastTag() {
    if (__builtin_expect(buffer_ < buffer_end_ && buffer_[0] < 0x80, 1)) {
      return *buffer_++;
    }
    return ParseTagSlow(buffer_ < buffer_end_ ? buffer_[0] : 0);
  }
  [[nodiscard]] bool ExpectTag(uint32_t expected);
  // True when the last tag read was 0 because input ended at a limit or at
  // the end of the stream (not because of a 0 byte or a bad tag).
  bool ConsumedEntireMessage() const { return legitimate_message_end_; }
  void SetConsumed() { legitimate_message_end_ = true; }
  bool LastTagWas(uint32_t expected) const { return last_tag_ == expected; }
  void SetLastTag(uint32_t tag) { last_tag_ = tag; }
  uint32_t last_tag() const { return last_tag_; }

  // --- Varints and fixed values ------------------------------------------
  [[nodiscard]] bool ReadVarint32(uint32_t* value) {
    if (__builtin_expect(buffer_ < buffer_end_ && buffer_[0] < 0x80, 1)) {
      *value = *buffer_++;
      return true;
    }
    const int64_t result =
        ParseVarint32Slow(buffer_ < buffer_end_ ? buffer_[0] : 0);
    *value = static_cast<uint32_t>(result);
    return result >= 0;
  }
  [[nodiscard]] bool ReadVarint64(uint64_t* value) {
    if (__builtin_expect(buffer_ < buffer_end_ && buffer_[0] < 0x80, 1)) {
      *value = *buffer_++;
      return true;
    }
    const std::pair<uint64_t, bool> result = ParseVarint64ByteWise();
    *value = result.first;
    return result.second;
  }
  // A length: false for a varint that is malformed or longer than 5 bytes,
  // or a value above INT_MAX.
  [[nodiscard]] bool ReadVarintSizeAsInt(int* value) {
    if (__builtin_expect(buffer_ < buffer_end_ && buffer_[0] < 0x80, 1)) {
      *value = *buffer_++;
      return true;
    }
    *value = ParseSizeAsIntSlow();
    return *value >= 0;
  }
  [[nodiscard]] bool ReadLittleEndian32(uint32_t* value) {
    if (__builtin_expect(buffer_end_ - buffer_ >= 4, 1)) {
      *value = LoadLittleEndian32(buffer_);
      buffer_ += 4;
      return true;
    }
    return ReadFixed32Slow(value);
  }
  [[nodiscard]] bool ReadLittleEndian64(uint64_t* value) {
    if (__builtin_expect(buffer_end_ - buffer_ >= 8, 1)) {
      *value = LoadLittleEndian64(buffer_);
      buffer_ += 8;
      return true;
    }
    return ReadFixed64Slow(value);
  }

  // --- Byte runs ---------------------------------------------------------
  [[nodiscard]] bool Skip(int count) {
    if (count < 0) return false;
    const int available = BufferSize();
    if (count <= available) {
      buffer_ += count;
      return true;
    }
    return SkipSlow(count, available);
  }
  // Copies `count` bytes; false when the input ends first.
  [[nodiscard]] bool ReadRaw(void* target, int count) { return CopyBytes(target, count); }
  [[nodiscard]] bool CopyBytes(void* target, int count);
  // Replaces `value` with the next `count` bytes; false on a negative count
  // or when the input ends first.
  [[nodiscard]] bool ReadString(std::string* value, int count) {
    return CopyIntoString(value, count);
  }
  [[nodiscard]] bool CopyIntoString(std::string* value, int count);
  // The unread rest of the current buffer (loading one when it is empty),
  // without consuming it.
  [[nodiscard]] bool DirectBuffer(const void** data, int* size);
  [[nodiscard]] bool GetDirectBufferPointer(const void** data, int* size) {
    return DirectBuffer(data, size);
  }

  // --- Limits ------------------------------------------------------------
  // Stops reading `count` bytes from here, unless that reaches past the
  // current limit (a wider limit never replaces a narrower one). Returns the
  // previous limit.
  Limit NarrowLimit(int count);
  Limit PushLimit(int count) { return NarrowLimit(count); }
  void RestoreLimit(Limit limit);
  void PopLimit(Limit limit) { RestoreLimit(limit); }
  // Reads a length and narrows the limit to it; false, with the limit
  // untouched, when the length cannot be read.
  [[nodiscard]] bool ReadLengthAndNarrowLimit(Limit* old_limit);

  // --- Nesting -------------------------------------------------------------
  // The only code on this input that enters a group or a length-delimited
  // value: budget, limit and end check live here, as ParseGroup and
  // ParseLengthDelimited do for the chunked input.
  //
  // A group body read by `body()` (true on success) on one unit of the
  // budget. True when the body succeeded and stopped on the end tag of the
  // start tag's own number; a group cut short by a limit or the end of the
  // input, or closed by another number, fails.
  template <typename Body>
  [[nodiscard]] bool ParseGroup(uint32_t start_tag, Body body) {
    if (!EnterLevel()) return false;
    const bool ok = body();
    LeaveLevel();
    return ok && last_tag_ == ((start_tag & ~7u) | kEndGroupWireType);
  }
  // Reads a length and runs `body()` on a sub-message of exactly that many
  // bytes, on one unit of the budget. True when the length fits the current
  // limit and the body succeeded and ended at the length's end (a 0 tag read
  // there, not a stray 0 byte or an end-group tag).
  template <typename Body>
  [[nodiscard]] bool ParseLengthDelimited(Body body) {
    Limit old_limit;
    if (!EnterLength(&old_limit)) return false;
    bool ok = false;
    if (EnterLevel()) {
      ok = body() && legitimate_message_end_ && AtLimit();
      LeaveLevel();
    }
    RestoreLimit(old_limit);
    return ok;
  }
  // The same for a run without tags (packed values, a saved payload): no
  // budget is spent, and the body must consume exactly the length.
  template <typename Body>
  [[nodiscard]] bool ReadLengthDelimited(Body body) {
    Limit old_limit;
    if (!EnterLength(&old_limit)) return false;
    const bool ok = body() && AtLimit();
    RestoreLimit(old_limit);
    return ok;
  }
  // Reads a length and makes its end the current limit; false, with nothing
  // changed but the length consumed, when the length cannot be read or
  // reaches past the current limit (NarrowLimit would keep the wider one).
  [[nodiscard]] bool EnterLength(Limit* old_limit);
  // Whether the position is at the current limit.
  bool AtLimit() const { return CurrentPosition() == current_limit_; }

  // Bytes before the current limit, -1 without one.
  int RemainingBeforeLimit() const;
  int BytesUntilLimit() const { return RemainingBeforeLimit(); }
  void SetTotalBytesLimit(int count);
  int RemainingBeforeTotalLimit() const;
  int CurrentPosition() const {
    return total_bytes_read_ - buffer_size_after_limit_ - BufferSize();
  }

  // --- Recursion ---------------------------------------------------------
  // Moves the budget by the change of the limit; the sum is clamped to the
  // int range, so that any limit (INT_MIN included) is safe.
  void SetRecursionLimit(int limit);
  // Takes one unit of the budget; false, with nothing taken, when none is
  // left (also for a budget set negative, down to INT_MIN).
  [[nodiscard]] bool IncrementRecursionDepth() { return EnterLevel(); }
  void DecrementRecursionDepth() {
    if (recursion_budget_ < recursion_limit_) ++recursion_budget_;
  }
  int recursion_budget() const { return recursion_budget_; }

  void SetExtensionRegistry(const DescriptorPool* pool,
                            MessageFactory* factory) {
    extension_pool_ = pool;
    extension_factory_ = factory;
  }
  const DescriptorPool* extension_pool() const { return extension_pool_; }
  MessageFactory* extension_factory() const { return extension_factory_; }
  void EnableAliasing(bool enabled) { aliasing_enabled_ = enabled; }
  bool aliasing_enabled() const { return aliasing_enabled_; }

  // --- Slow paths (out of line) -------------------------------------------
  [[nodiscard]] bool Refresh();
  [[nodiscard]] bool SkipSlow(int count, int available);
  [[nodiscard]] bool CopyIntoStringSlow(std::string* value, int count);
  [[nodiscard]] bool ReadFixed32Slow(uint32_t* value);
  [[nodiscard]] bool ReadFixed64Slow(uint64_t* value);
  // The low 32 bits zero-extended, or -1 on failure.
  int64_t ParseVarint32Slow(uint32_t first_byte);
  std::pair<uint64_t, bool> ParseVarint64ByteWise();
  [[nodiscard]] bool ReadVarint64Slow(uint64_t* value);
  // A varint of at most `max_bytes` bytes, one byte at a time across
  // buffers; false (and 0) when the input ends first or it runs longer.
  [[nodiscard]] bool ReadVarintAcrossBuffers(int max_bytes, uint64_t* value);
  [[nodiscard]] bool ReadVarint32Slow(uint32_t* value);
  // A size of at most 5 bytes and at most INT_MAX, or -1.
  int ParseSizeAsIntSlow();
  int ReadSizeAsIntByteWise();
  uint32_t ParseTagSlow(uint32_t first_byte_or_zero);
  uint32_t ReadTagAtBufferEnd();
  void ReturnUnreadToSource();
  void RecomputeBufferEnd();
  void ReportTotalBytesLimit();

  // Used by the adaptor that feeds this stream to a ChunkedParseInput:
  // consumes or un-consumes bytes of the current buffer.
  void AdvanceInBuffer(int count) { buffer_ += count; }
  void BackUpInBuffer(int count) { buffer_ -= count; }

  int BufferSize() const { return static_cast<int>(buffer_end_ - buffer_); }

 private:
  static constexpr uint32_t kEndGroupWireType = 4;

  bool EnterLevel() {
    if (__builtin_expect(recursion_budget_ <= 0, 0)) return false;
    --recursion_budget_;
    return true;
  }
  void LeaveLevel() { ++recursion_budget_; }

  // State, in this order.
  const uint8_t* buffer_ = nullptr;
  const uint8_t* buffer_end_ = nullptr;
  ZeroCopyInputStream* input_ = nullptr;
  int total_bytes_read_ = 0;
  int overflow_bytes_ = 0;
  uint32_t last_tag_ = 0;
  bool legitimate_message_end_ = false;
  bool aliasing_enabled_ = false;
  int current_limit_ = INT_MAX;
  int buffer_size_after_limit_ = 0;
  int total_bytes_limit_ = INT_MAX;
  int recursion_budget_;
  int recursion_limit_;
  const DescriptorPool* extension_pool_ = nullptr;
  MessageFactory* extension_factory_ = nullptr;

  // Decodes a varint at buffer_ when it must end inside the buffer.
  bool VarintEndsInBuffer() const {
    return BufferSize() >= 10 ||
           (buffer_end_ > buffer_ && (buffer_end_[-1] & 0x80) == 0);
  }
};

class CodedOutputStream {
 public:
  // Writes to `stream`; with `fetch_eagerly` the first block is taken now.
  explicit CodedOutputStream(ZeroCopyOutputStream* stream,
                             bool fetch_eagerly = true);
  CodedOutputStream(const CodedOutputStream&) = delete;
  CodedOutputStream& operator=(const CodedOutputStream&) = delete;
  // Unless an error occurred, gives unused space back: the stream then holds
  // exactly the bytes written.
  ~CodedOutputStream();

  bool HadError() const { return output_.HadError(); }
  // Gives unused space back to the stream now.
  void Trim() { cur_ = output_.Trim(cur_); }
  // Bytes written through this object.
  int64_t ByteCount() const { return output_.BytesWritten(cur_) - start_count_; }

  void WriteRaw(const void* data, int size) {
    cur_ = output_.WriteRaw(data, size, output_.MakeRoom(cur_));
  }
  void WriteRawMaybeAliased(const void* data, int size) {
    cur_ = output_.MakeRoom(cur_);
    cur_ = output_.aliasing_enabled()
               ? output_.WriteRawMaybeAliased(data, size, cur_)
               : output_.WriteRaw(data, size, cur_);
  }
  void WriteString(const std::string& value) {
    WriteRaw(value.data(), static_cast<int>(value.size()));
  }
  void WriteLittleEndian32(uint32_t value) {
    cur_ = StoreLittleEndian32(value, output_.MakeRoom(cur_));
  }
  void WriteLittleEndian64(uint64_t value) {
    cur_ = StoreLittleEndian64(value, output_.MakeRoom(cur_));
  }
  void WriteVarint32(uint32_t value) {
    cur_ = internal::WriteVarint32ToArray(value, output_.MakeRoom(cur_));
  }
  void WriteVarint64(uint64_t value) {
    cur_ = internal::WriteVarint64ToArray(value, output_.MakeRoom(cur_));
  }
  // Negative values take ten bytes, as the wire format requires.
  void WriteVarint32SignExtended(int32_t value) {
    WriteVarint64(static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  void WriteTag(uint32_t tag) { WriteVarint32(tag); }

  bool Skip(int count) { return output_.SkipBytes(count, &cur_); }
  bool GetDirectBufferPointer(void** data, int* size) {
    return output_.DirectBuffer(data, size, &cur_);
  }
  uint8_t* GetDirectBufferForNBytesAndAdvance(int count) {
    return output_.DirectBufferForBytes(count, &cur_);
  }

  void EnableAliasing(bool enabled) { output_.EnableAliasing(enabled); }
  bool IsSerializationDeterministic() const {
    return output_.IsSerializationDeterministic();
  }
  void SetSerializationDeterministic(bool value) {
    output_.SetSerializationDeterministic(value);
  }

  static size_t VarintSize32(uint32_t value) {
    return static_cast<size_t>(((31 - __builtin_clz(value | 1)) * 9 + 73) / 64);
  }
  static size_t VarintSize64(uint64_t value) {
    return static_cast<size_t>(((63 - __builtin_clzll(value | 1)) * 9 + 73) / 64);
  }

  // The writer and its position, for code that writes through the output
  // directly (generated writers, the entry points).
  internal::ChunkedSerializeOutput* output() { return &output_; }
  uint8_t* Cur() const { return cur_; }
  void SetCur(uint8_t* ptr) { cur_ = ptr; }

  internal::ChunkedSerializeOutput output_;
  uint8_t* cur_;
  int64_t start_count_;
};

}  // namespace io
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_IO_CODED_STREAM_H_
