// Zero-copy streams over file descriptors and standard C++ streams.
//
// Reads, writes and closes retry on EINTR; the system calls go through the
// seam of system_calls.h.
#ifndef VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_H_
#define VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_H_

#include <cstdint>
#include <istream>
#include <ostream>

#include "veltra/tarvex/io/zero_copy_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex::io {

// Reads a file descriptor. The descriptor is put in blocking mode.
class FileInputStream final : public ZeroCopyInputStream {
 public:
  explicit FileInputStream(int file_descriptor, int block_size = -1);

  // Closes the descriptor; false with LastErrno() set when close fails.
  bool Close() { return copying_input_.Close(); }
  void SetCloseOnDelete(bool value) { copying_input_.SetCloseOnDelete(value); }
  // The errno of the last failed call, 0 when none failed.
  int LastErrno() const { return copying_input_.last_errno(); }

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

  class CopyingFileInputStream final : public CopyingInputStream {
   public:
    explicit CopyingFileInputStream(int file_descriptor);
    ~CopyingFileInputStream() override;

    bool Close();
    void SetCloseOnDelete(bool value) { close_on_delete_ = value; }
    int last_errno() const { return last_errno_; }

    int Read(void* buffer, int size) override;
    int Skip(int count) override;

   private:
    int fd_;
    bool close_on_delete_ = false;
    bool is_closed_ = false;
    int last_errno_ = 0;
    bool seek_failed_ = false;
  };

 private:
  CopyingFileInputStream copying_input_;
  CopyingInputStreamAdaptor adaptor_;
};

// Writes a file descriptor through an 8 KB buffer.
class FileOutputStream final : public CopyingOutputStreamAdaptor {
 public:
  explicit FileOutputStream(int file_descriptor);
  ~FileOutputStream() override;

  // Flushes, then closes; true only when both succeed.
  bool Close();
  void SetCloseOnDelete(bool value) { copying_output_.SetCloseOnDelete(value); }
  int LastErrno() const { return copying_output_.last_errno(); }

  class CopyingFileOutputStream final : public CopyingOutputStream {
   public:
    explicit CopyingFileOutputStream(int file_descriptor)
        : fd_(file_descriptor) {}
    ~CopyingFileOutputStream() override;

    bool Close();
    void SetCloseOnDelete(bool value) { close_on_delete_ = value; }
    int last_errno() const { return last_errno_; }

    bool Write(const void* buffer, int size) override;

   private:
    int fd_;
    bool close_on_delete_ = false;
    bool is_closed_ = false;
    int last_errno_ = 0;
  };

 private:
  CopyingFileOutputStream copying_output_;
};

// Reads a std::istream.
class IstreamInputStream final : public ZeroCopyInputStream {
 public:
  explicit IstreamInputStream(std::istream* stream, int block_size = -1);

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  int64_t ByteCount() const override;

 private:
  class CopyingIstreamInputStream final : public CopyingInputStream {
   public:
    explicit CopyingIstreamInputStream(std::istream* input) : input_(input) {}
    int Read(void* buffer, int size) override;

   private:
    std::istream* input_;
  };

  CopyingIstreamInputStream copying_input_;
  CopyingInputStreamAdaptor adaptor_;
};

// Writes a std::ostream. Does not allow aliasing.
class OstreamOutputStream final : public ZeroCopyOutputStream {
 public:
  explicit OstreamOutputStream(std::ostream* stream, int block_size = -1);
  ~OstreamOutputStream() override;

  // Writes what is buffered; false when the stream failed.
  bool Flush() { return adaptor_.Flush(); }

  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override;

 private:
  class CopyingOstreamOutputStream final : public CopyingOutputStream {
   public:
    explicit CopyingOstreamOutputStream(std::ostream* output)
        : output_(output) {}
    bool Write(const void* buffer, int size) override;

   private:
    std::ostream* output_;
  };

  CopyingOstreamOutputStream copying_output_;
  CopyingOutputStreamAdaptor adaptor_;
};

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_ZERO_COPY_STREAM_IMPL_H_
