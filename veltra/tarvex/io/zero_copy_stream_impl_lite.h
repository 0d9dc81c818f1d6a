// Zero-copy streams over memory and over plain readers and writers: arrays,
// strings, the buffering adaptors, and streams that chain or bound others.
//
// Wrapped arrays, strings and streams belong to the caller and must outlive
// the stream object.
#ifndef VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_LITE_H_
#define VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_LITE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "veltra/tarvex/io/array_block_cursor_internal.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex::io {

// Lends a byte array in blocks of `block_size` (<= 0: the whole array).
class ArrayInputStream final : public ZeroCopyInputStream {
 public:
  ArrayInputStream(const void* data, int size, int block_size = -1);

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

 private:
  const uint8_t* data_;
  internal::ArrayBlockCursor cursor_;
};

// Lends a writable array in blocks; Next fails once the array is full.
class ArrayOutputStream final : public ZeroCopyOutputStream {
 public:
  ArrayOutputStream(void* data, int size, int block_size = -1);

  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override;

 private:
  uint8_t* data_;
  internal::ArrayBlockCursor cursor_;
};

// Appends to a caller-owned string, growing it geometrically. After the last
// BackUp the string holds exactly the bytes written; the caller must not
// touch it between Next and BackUp.
class StringOutputStream final : public ZeroCopyOutputStream {
 public:
  static constexpr int kMinimumStringGrowth = 16;

  explicit StringOutputStream(std::string* target) : target_(target) {}

  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override;

 private:
  std::string* target_;
};

// A plain reader for CopyingInputStreamAdaptor.
class CopyingInputStream {
 public:
  virtual ~CopyingInputStream() = default;
  // Bytes read, 0 at the end of input, negative on error.
  virtual int Read(void* buffer, int size) = 0;
  // Bytes skipped. The default reads into a scratch buffer.
  virtual int Skip(int count);
};

// A plain writer for CopyingOutputStreamAdaptor.
class CopyingOutputStream {
 public:
  virtual ~CopyingOutputStream() = default;
  // True when all `size` bytes were written.
  virtual bool Write(const void* buffer, int size) = 0;
};

// Turns a CopyingInputStream into a zero-copy stream through one buffer,
// allocated on first use and freed at the end of input. A read error is
// remembered: every later Next fails without calling the reader again.
class CopyingInputStreamAdaptor : public ZeroCopyInputStream {
 public:
  static constexpr int kDefaultBlockSize = 8192;

  explicit CopyingInputStreamAdaptor(CopyingInputStream* copying_stream,
                                     int block_size = -1);
  ~CopyingInputStreamAdaptor() override;

  // Makes the destructor delete the copying stream.
  void SetOwnsCopyingStream(bool value) { owns_copying_stream_ = value; }

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

 private:
  void FreeBuffer();

  CopyingInputStream* copying_stream_;
  bool owns_copying_stream_ = false;
  bool failed_ = false;
  int64_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  int buffer_size_;
  int buffer_used_ = 0;
  int backup_bytes_ = 0;
};

// Turns a CopyingOutputStream into a zero-copy stream through one buffer.
// A write error is remembered; the destructor writes what is buffered.
class CopyingOutputStreamAdaptor : public ZeroCopyOutputStream {
 public:
  static constexpr int kDefaultBlockSize = 8192;

  explicit CopyingOutputStreamAdaptor(CopyingOutputStream* copying_stream,
                                      int block_size = -1);
  ~CopyingOutputStreamAdaptor() override;

  void SetOwnsCopyingStream(bool value) { owns_copying_stream_ = value; }

  // Writes the buffered bytes; false on a write error (now or earlier).
  bool Flush() { return WriteBuffer(); }

  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override;
  bool WriteAliased(const void* data, int size) override;
  bool AllowsAliasing() const override { return true; }

 private:
  bool WriteBuffer();
  void FreeBuffer();

  CopyingOutputStream* copying_stream_;
  bool owns_copying_stream_ = false;
  bool failed_ = false;
  int64_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  int buffer_size_;
  int buffer_used_ = 0;
};

// Reads several streams one after the other. The array of stream pointers
// and the streams belong to the caller.
class ConcatenatingInputStream final : public ZeroCopyInputStream {
 public:
  ConcatenatingInputStream(ZeroCopyInputStream* const streams[], int count)
      : streams_(streams), stream_count_(count) {}

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

 private:
  void RetireCurrent();

  ZeroCopyInputStream* const* streams_;
  int stream_count_;
  int64_t finished_bytes_ = 0;
};

// Reads at most `limit` bytes of another stream. On destruction the input is
// left exactly at the limit (or where reading stopped, when earlier).
class LimitingInputStream final : public ZeroCopyInputStream {
 public:
  LimitingInputStream(ZeroCopyInputStream* input, int64_t limit);
  ~LimitingInputStream() override;

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

 private:
  ZeroCopyInputStream* input_;
  int64_t bytes_left_;
  int64_t start_count_;
};

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_LITE_H_
