// The zero-copy stream interfaces: byte sources and sinks that lend their
// caller blocks of memory instead of copying through a caller's buffer.
//
// Every parser and serializer of the runtime reads and writes through these
// two interfaces, so arrays, strings, files and standard streams all look
// the same to them.
#ifndef VELTRA_TARVEX_IO_ZERO_COPY_STREAM_H_
#define VELTRA_TARVEX_IO_ZERO_COPY_STREAM_H_

#include <cstdint>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

class ZeroCopyInputStream {
 public:
  ZeroCopyInputStream() = default;
  ZeroCopyInputStream(const ZeroCopyInputStream&) = delete;
  ZeroCopyInputStream& operator=(const ZeroCopyInputStream&) = delete;
  virtual ~ZeroCopyInputStream() = default;

  // Lends the next block of data. False at the end of input or on error; the
  // outputs are then undefined. The block stays valid until the next call.
  virtual bool Next(const void** data, int* size) = 0;
  // Gives back the last `count` bytes of the block from the last Next; they
  // are lent again. Only directly after a successful Next, 0 <= count <= size.
  virtual void BackUp(int count) = 0;
  // Skips `count` bytes; false when the input ends first or on error.
  virtual bool Skip(int count) = 0;
  // Bytes lent so far, less bytes given back.
  virtual int64_t ByteCount() const = 0;
};

class ZeroCopyOutputStream {
 public:
  ZeroCopyOutputStream() = default;
  ZeroCopyOutputStream(const ZeroCopyOutputStream&) = delete;
  ZeroCopyOutputStream& operator=(const ZeroCopyOutputStream&) = delete;
  virtual ~ZeroCopyOutputStream() = default;

  // Lends the next writable block. False on error.
  virtual bool Next(void** data, int* size) = 0;
  // The last `count` bytes of the last block were not written.
  virtual void BackUp(int count) = 0;
  // Bytes written so far.
  virtual int64_t ByteCount() const = 0;
  // Writes a run that the caller keeps alive until the stream is done with
  // it, without copying. Only valid when AllowsAliasing() is true: calling
  // the base version is a FATAL error.
  virtual bool WriteAliased(const void* data, int size);
  virtual bool AllowsAliasing() const { return false; }
};

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_ZERO_COPY_STREAM_H_
