// Array, string, adaptor, concatenating and limiting streams.
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {

// internal::ArrayBlockCursor ----------------------------------------------
// Defined beside the two streams that use it, so that their calls of it
// can be inlined.

namespace internal {

// Works in offsets only and never touches the array. With size_ 10 and block_size_ 4 it yields
// offsets 0, 4 and 8 with lengths 4, 4 and 2, then false.
bool ArrayBlockCursor::Next(int* offset, int* length) {
  if (position_ < size_) {
    last_returned_size_ = std::min(block_size_, size_ - position_);
    *offset = position_;
    *length = last_returned_size_;
    position_ += last_returned_size_;
    return true;
  }
  // Makes a BackUp after a failed Next trip its check.
  last_returned_size_ = 0;
  return false;
}

// Works once per Next, since it clears last_returned_size_; even BackUp(0) uses up the turn. With
// size_ 10 and blocks of 4, BackUp(3) after the second block moves position_ from 8 to 5, and the
// next block is 4 bytes from offset 5.
void ArrayBlockCursor::BackUp(int count) {
  TVX_CHECK_GT(last_returned_size_, 0)
      .AppendText("BackUp() can only be called after a successful Next().");
  TVX_CHECK_LE(count, last_returned_size_);
  TVX_CHECK_GE(count, 0);
  position_ -= count;
  last_returned_size_ = 0;
}

bool ArrayBlockCursor::Skip(int count) {
  TVX_CHECK_GE(count, 0);
  last_returned_size_ = 0;
  // Comparing with what is left, instead of adding count to position_, keeps a large count from
  // overflowing int. Skipping too far still moves to the end.
  if (count > size_ - position_) {
    position_ = size_;
    return false;
  }
  position_ += count;
  return true;
}

}  // namespace internal

namespace io {

// ArrayInputStream ---------------------------------------------------------

ArrayInputStream::ArrayInputStream(const void* data, int size, int block_size)
    : data_(static_cast<const uint8_t*>(data)), cursor_(size, block_size) {}

// The cursor writes the length straight into *size; *data is set only on success.
bool ArrayInputStream::Next(const void** data, int* size) {
  int offset;
  if (!cursor_.Next(&offset, size)) return false;
  *data = data_ + offset;
  return true;
}

void ArrayInputStream::BackUp(int count) { cursor_.BackUp(count); }

bool ArrayInputStream::Skip(int count) { return cursor_.Skip(count); }

int64_t ArrayInputStream::ByteCount() const { return cursor_.position(); }

// ArrayOutputStream --------------------------------------------------------

ArrayOutputStream::ArrayOutputStream(void* data, int size, int block_size)
    : data_(static_cast<uint8_t*>(data)), cursor_(size, block_size) {}

// The block is the caller's array itself, so written bytes are in place at once and there is
// nothing to flush.
bool ArrayOutputStream::Next(void** data, int* size) {
  int offset;
  if (!cursor_.Next(&offset, size)) return false;
  *data = data_ + offset;
  return true;
}

void ArrayOutputStream::BackUp(int count) { cursor_.BackUp(count); }

int64_t ArrayOutputStream::ByteCount() const { return cursor_.position(); }

// StringOutputStream -------------------------------------------------------

bool StringOutputStream::Next(void** data, int* size) {
  TVX_CHECK(target_ != NULL);
  const size_t old_size = target_->size();
  // Spare capacity is used up before the string grows. Size 100 with capacity 120 lends 20 bytes
  // without reallocating; with capacity 100 it grows to 200 and lends 100.
  size_t new_size = old_size < target_->capacity() ? target_->capacity()
                                                   : 2 * old_size;
  // *size is an int, so one block may add at most INT_MAX bytes.
  new_size = std::min<size_t>(new_size, old_size + INT_MAX);
  // Doubling an empty string gives 0, so this minimum is what makes its first block non-empty.
  new_size = std::max<size_t>(new_size, kMinimumStringGrowth);
  // Resizing may move the characters, so pointers from an earlier Next are no longer valid.
  target_->resize(new_size);
  *data = &(*target_)[old_size];
  *size = static_cast<int>(new_size - old_size);
  return true;
}

// The string's length is the write position, so cutting the tail is all it takes. The count is
// checked against the whole string, not the last block; staying within that block is up to the
// caller.
void StringOutputStream::BackUp(int count) {
  TVX_CHECK_GE(count, 0);
  TVX_CHECK(target_ != NULL);
  TVX_CHECK_LE(static_cast<size_t>(count), target_->size());
  target_->resize(target_->size() - count);
}

// Includes text the string held before the stream was made; compare two counts to learn how much
// was written between them.
int64_t StringOutputStream::ByteCount() const {
  TVX_CHECK(target_ != NULL);
  return static_cast<int64_t>(target_->size());
}

// CopyingInputStream -------------------------------------------------------

int CopyingInputStream::Skip(int count) {
  char scratch[4096];
  int skipped = 0;
  // Loops because Read may return less than asked. Skipping 10000 bytes with full reads takes
  // 4096, 4096 and 1808. An error ends the loop just as the end of input does, so the caller sees
  // only a short count.
  while (skipped < count) {
    const int bytes = Read(scratch, std::min(count - skipped, 4096));
    if (bytes <= 0) break;
    skipped += bytes;
  }
  return skipped;
}

// CopyingInputStreamAdaptor ------------------------------------------------

CopyingInputStreamAdaptor::CopyingInputStreamAdaptor(
    CopyingInputStream* copying_stream, int block_size)
    : copying_stream_(copying_stream),
      buffer_size_(block_size > 0 ? block_size : kDefaultBlockSize) {}

CopyingInputStreamAdaptor::~CopyingInputStreamAdaptor() {
  if (owns_copying_stream_) delete copying_stream_;
}

bool CopyingInputStreamAdaptor::Next(const void** data, int* size) {
  if (failed_) return false;
  if (buffer_ == nullptr) buffer_.reset(new uint8_t[buffer_size_]);

  // Bytes given back are lent again before the reader is asked for more. After a read of 100 and
  // BackUp(30), this lends 30 bytes from offset 70. position_ stays put, because ByteCount()
  // already subtracts backup_bytes_.
  if (backup_bytes_ > 0) {
    *data = buffer_.get() + buffer_used_ - backup_bytes_;
    *size = backup_bytes_;
    backup_bytes_ = 0;
    return true;
  }

  buffer_used_ = copying_stream_->Read(buffer_.get(), buffer_size_);
  if (buffer_used_ <= 0) {
    if (buffer_used_ < 0) failed_ = true;
    // Without a buffer, a BackUp after this failure trips its check. The end of input doesn't set
    // failed_, so a later Next allocates again and asks the reader once more.
    FreeBuffer();
    return false;
  }
  position_ += buffer_used_;
  *data = buffer_.get();
  *size = buffer_used_;
  return true;
}

void CopyingInputStreamAdaptor::BackUp(int count) {
  TVX_CHECK(backup_bytes_ == 0 && buffer_.get() != NULL)
      .AppendText(" BackUp() can only be called after Next().");
  TVX_CHECK_LE(count, buffer_used_).AppendText(
      " Can't back up over more bytes than were returned by the last call"
      " to Next().");
  TVX_CHECK_GE(count, 0).AppendText(
      " Parameter to BackUp() can't be negative.");
  backup_bytes_ = count;
}

bool CopyingInputStreamAdaptor::Skip(int count) {
  TVX_CHECK_GE(count, 0);
  if (failed_) return false;
  // Given-back bytes are used first. With 30 of them, Skip(20) leaves 10 without calling the
  // reader, while Skip(50) drops all 30 and asks the reader for 20.
  if (backup_bytes_ >= count) {
    backup_bytes_ -= count;
    return true;
  }
  count -= backup_bytes_;
  backup_bytes_ = 0;
  const int skipped = copying_stream_->Skip(count);
  position_ += skipped;
  return skipped == count;
}

int64_t CopyingInputStreamAdaptor::ByteCount() const {
  return position_ - backup_bytes_;
}

void CopyingInputStreamAdaptor::FreeBuffer() {
  // Given-back bytes have already left the reader, so freeing the buffer now would lose them.
  TVX_CHECK_EQ(backup_bytes_, 0);
  buffer_used_ = 0;
  buffer_.reset();
}

// CopyingOutputStreamAdaptor -----------------------------------------------

CopyingOutputStreamAdaptor::CopyingOutputStreamAdaptor(
    CopyingOutputStream* copying_stream, int block_size)
    : copying_stream_(copying_stream),
      buffer_size_(block_size > 0 ? block_size : kDefaultBlockSize) {}

CopyingOutputStreamAdaptor::~CopyingOutputStreamAdaptor() {
  // A failure here is remembered in failed_ but has nobody to report to;
  // callers that care call Flush() first.
  WriteBuffer();
  // Must follow WriteBuffer(), which still writes through this stream.
  if (owns_copying_stream_) delete copying_stream_;
}

bool CopyingOutputStreamAdaptor::Next(void** data, int* size) {
  if (buffer_used_ == buffer_size_) {
    if (!WriteBuffer()) return false;
  }
  if (buffer_ == nullptr) buffer_.reset(new uint8_t[buffer_size_]);
  *data = buffer_.get() + buffer_used_;
  *size = buffer_size_ - buffer_used_;
  // The whole block counts as written until BackUp says otherwise, so an unused tail must be given
  // back before a flush. After a first block of 8192 and BackUp(8000), buffer_used_ is 192, and
  // the next call lends the other 8000 bytes without writing anything.
  buffer_used_ = buffer_size_;
  return true;
}

void CopyingOutputStreamAdaptor::BackUp(int count) {
  TVX_CHECK_GE(count, 0);
  // Next leaves the buffer marked full, so a full buffer stands for "Next came last"; giving back
  // a non-zero count ends that state.
  TVX_CHECK_EQ(buffer_used_, buffer_size_)
      .AppendText(" BackUp() can only be called after Next().");
  TVX_CHECK_LE(count, buffer_used_).AppendText(
      " Can't back up over more bytes than were returned by the last call"
      " to Next().");
  buffer_used_ -= count;
}

int64_t CopyingOutputStreamAdaptor::ByteCount() const {
  return position_ + buffer_used_;
}

bool CopyingOutputStreamAdaptor::WriteAliased(const void* data, int size) {
  if (size < buffer_size_) {
    // Small runs are cheaper to copy into the buffer than to write alone.
    const uint8_t* source = static_cast<const uint8_t*>(data);
    void* block;
    int block_size;
    while (true) {
      if (!Next(&block, &block_size)) return false;
      // With an 8192-byte buffer holding 8000 bytes, a run of 500 first fills the 192 free bytes.
      // The next Next writes the buffer out and lends all 8192; the last 308 go there and 7884 are
      // given back.
      if (size <= block_size) break;
      std::memcpy(block, source, block_size);
      source += block_size;
      size -= block_size;
    }
    std::memcpy(block, source, size);
    BackUp(block_size - size);
    return true;
  }
  if (failed_) return false;
  // Earlier buffered bytes must go out first, or the output would be out of order.
  if (!WriteBuffer()) return false;
  if (!copying_stream_->Write(data, size)) {
    failed_ = true;
    return false;
  }
  position_ += size;
  return true;
}

bool CopyingOutputStreamAdaptor::WriteBuffer() {
  if (failed_) return false;
  if (buffer_used_ == 0) return true;
  if (copying_stream_->Write(buffer_.get(), buffer_used_)) {
    // Moving the count from buffer_used_ to position_ leaves ByteCount() unchanged. The buffer
    // itself is kept for reuse.
    position_ += buffer_used_;
    buffer_used_ = 0;
    return true;
  }
  failed_ = true;
  // The unwritten bytes are dropped, so ByteCount() falls back to what was written successfully.
  FreeBuffer();
  return false;
}

void CopyingOutputStreamAdaptor::FreeBuffer() {
  buffer_used_ = 0;
  buffer_.reset();
}

// ConcatenatingInputStream -------------------------------------------------

void ConcatenatingInputStream::RetireCurrent() {
  // The count must be taken before streams_ advances, because streams_[0] is then the next stream.
  finished_bytes_ += streams_[0]->ByteCount();
  ++streams_;
  --stream_count_;
}

bool ConcatenatingInputStream::Next(const void** data, int* size) {
  while (stream_count_ > 0) {
    if (streams_[0]->Next(data, size)) return true;
    RetireCurrent();
  }
  return false;
}

void ConcatenatingInputStream::BackUp(int count) {
  // A stream is retired only when its Next or Skip fails, so the last lent block always belongs to
  // streams_[0].
  if (stream_count_ > 0) {
    streams_[0]->BackUp(count);
  } else {
    TVX_LOG(ERROR).AppendText("Can't BackUp() after failed Next().");
  }
}

bool ConcatenatingInputStream::Skip(int count) {
  while (stream_count_ > 0) {
    // The target tells how much is left for the next stream. If this one is at 70 of 100 bytes,
    // Skip(50) aims at 120; it stops at 100, and 20 bytes remain to skip.
    const int64_t target = streams_[0]->ByteCount() + count;
    if (streams_[0]->Skip(count)) return true;
    count = static_cast<int>(target - streams_[0]->ByteCount());
    RetireCurrent();
  }
  return false;
}

int64_t ConcatenatingInputStream::ByteCount() const {
  return stream_count_ > 0 ? finished_bytes_ + streams_[0]->ByteCount()
                           : finished_bytes_;
}

// LimitingInputStream ------------------------------------------------------

LimitingInputStream::LimitingInputStream(ZeroCopyInputStream* input,
                                         int64_t limit)
    : input_(input), bytes_left_(limit), start_count_(input->ByteCount()) {}

// A negative bytes_left_ is the part of the last block beyond the limit, which the caller never
// saw. It goes back to the input, so nothing else may use the input between the last Next and
// this.
LimitingInputStream::~LimitingInputStream() {
  if (bytes_left_ < 0) input_->BackUp(static_cast<int>(-bytes_left_));
}

bool LimitingInputStream::Next(const void** data, int* size) {
  if (bytes_left_ <= 0) return false;
  if (!input_->Next(data, size)) return false;
  // With a limit of 10 and input blocks of 8, bytes_left_ goes 10, 2, -6, and the second block is
  // cut to 2 bytes. The negative value stays as a record of the hidden 6 bytes.
  bytes_left_ -= *size;
  if (bytes_left_ < 0) *size += static_cast<int>(bytes_left_);
  return true;
}

void LimitingInputStream::BackUp(int count) {
  if (bytes_left_ < 0) {
    // The hidden excess goes back together with the caller's bytes. With bytes_left_ at -6,
    // BackUp(1) returns 7 bytes to the input and leaves 1 byte to read.
    input_->BackUp(static_cast<int>(count - bytes_left_));
    bytes_left_ = count;
  } else {
    input_->BackUp(count);
    bytes_left_ += count;
  }
}

bool LimitingInputStream::Skip(int count) {
  if (count > bytes_left_) {
    if (bytes_left_ < 0) return false;
    // The cast keeps the value, as bytes_left_ lies between 0 and count here.
    input_->Skip(static_cast<int>(bytes_left_));
    bytes_left_ = 0;
    return false;
  }
  if (!input_->Skip(count)) return false;
  bytes_left_ -= count;
  return true;
}

int64_t LimitingInputStream::ByteCount() const {
  const int64_t count = input_->ByteCount() - start_count_;
  // Hidden bytes don't count: 16 bytes taken from the input with bytes_left_ at -6 give 10.
  return bytes_left_ < 0 ? count + bytes_left_ : count;
}

}  // namespace io
}  // namespace veltra::tarvex
