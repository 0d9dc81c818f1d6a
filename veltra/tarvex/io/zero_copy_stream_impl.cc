// File-descriptor and standard-stream zero-copy streams.
#include "veltra/tarvex/io/zero_copy_stream_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "veltra/tarvex/io/system_calls.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::io {
namespace {

// close() retried on EINTR; returns 0 or -1 with errno set.
int CloseRetryingOnInterrupt(int fd) {
  int result;
  do {
    result = ActiveSystemCalls().close(fd);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

// FileInputStream ----------------------------------------------------------

FileInputStream::CopyingFileInputStream::CopyingFileInputStream(
    int file_descriptor)
    : fd_(file_descriptor) {
  // Non-blocking reads would turn "no data yet" into a read error.
  const int flags = ActiveSystemCalls().get_status_flags(fd_);
  // A descriptor whose flags can't be read (-1) is left as it is. The flag belongs to the open
  // file, so duplicates of the descriptor turn blocking too, and the destructor doesn't restore
  // it.
  if (flags != -1 && (flags & O_NONBLOCK) != 0) {
    ActiveSystemCalls().set_status_flags(fd_, flags & ~O_NONBLOCK);
  }
}

FileInputStream::CopyingFileInputStream::~CopyingFileInputStream() {
  if (close_on_delete_ && !Close()) {
    TVX_LOG(ERROR).AppendText("close() failed: ").AppendText(
        std::strerror(last_errno_));
  }
}

// May run only once: is_closed_ is set before the system call, so a failed close also counts as
// closed and isn't tried again. A stream with close_on_delete_ set must not be closed by hand as
// well, since the destructor calls this too.
bool FileInputStream::CopyingFileInputStream::Close() {
  TVX_CHECK(!is_closed_);
  is_closed_ = true;
  if (CloseRetryingOnInterrupt(fd_) != 0) {
    last_errno_ = errno;
    return false;
  }
  return true;
}

// Returns the bytes read, possibly fewer than `size`, 0 at the end of input or -1 on error.
// Without the EINTR loop a mere signal would look like an error, and the adaptor would refuse
// later reads.
int FileInputStream::CopyingFileInputStream::Read(void* buffer, int size) {
  TVX_CHECK(!is_closed_);
  ssize_t result;
  do {
    result = ActiveSystemCalls().read(fd_, buffer, static_cast<size_t>(size));
  } while (result < 0 && errno == EINTR);
  if (result < 0) last_errno_ = errno;
  return static_cast<int>(result);
}

int FileInputStream::CopyingFileInputStream::Skip(int count) {
  TVX_CHECK(!is_closed_);
  // A failed lseek leaves the file position where it was, so the read-through below starts at the
  // right byte.
  if (!seek_failed_ && ActiveSystemCalls().lseek(fd_, count, SEEK_CUR) != -1) {
    return count;
  }
  // Pipes and terminals cannot seek; read through them from now on.
  seek_failed_ = true;
  return CopyingInputStream::Skip(count);
}

// The adaptor keeps a pointer to copying_input_, which is declared first and so is built before
// the adaptor and destroyed after it.
FileInputStream::FileInputStream(int file_descriptor, int block_size)
    : copying_input_(file_descriptor), adaptor_(&copying_input_, block_size) {}

bool FileInputStream::Next(const void** data, int* size) {
  return adaptor_.Next(data, size);
}
void FileInputStream::BackUp(int count) { adaptor_.BackUp(count); }
bool FileInputStream::Skip(int count) { return adaptor_.Skip(count); }
int64_t FileInputStream::ByteCount() const { return adaptor_.ByteCount(); }

// FileOutputStream ---------------------------------------------------------

FileOutputStream::CopyingFileOutputStream::~CopyingFileOutputStream() {
  if (close_on_delete_ && !Close()) {
    TVX_LOG(ERROR).AppendText("close() failed: ").AppendText(
        std::strerror(last_errno_));
  }
}

bool FileOutputStream::CopyingFileOutputStream::Close() {
  TVX_CHECK(!is_closed_);
  is_closed_ = true;
  if (CloseRetryingOnInterrupt(fd_) != 0) {
    last_errno_ = errno;
    return false;
  }
  return true;
}

bool FileOutputStream::CopyingFileOutputStream::Write(const void* buffer,
                                                      int size) {
  TVX_CHECK(!is_closed_);
  const char* bytes = static_cast<const char*>(buffer);
  int written = 0;
  // write() may accept only part of the data. With size 8192 and a first write of 5000, the next
  // starts at bytes + 5000 and asks for 3192.
  while (written < size) {
    ssize_t result;
    do {
      result = ActiveSystemCalls().write(fd_, bytes + written,
                                         static_cast<size_t>(size - written));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      last_errno_ = errno;
      return false;
    }
    // A write of nothing would loop forever; treat it as failure.
    if (result == 0) return false;
    written += static_cast<int>(result);
  }
  return true;
}

// The base is constructed before copying_output_, but its constructor only stores the address.
FileOutputStream::FileOutputStream(int file_descriptor)
    : CopyingOutputStreamAdaptor(&copying_output_),
      copying_output_(file_descriptor) {}

// After Flush() the buffer is empty or failed_ is set, and in both cases the base destructor's
// WriteBuffer() returns before it touches the destroyed member.
FileOutputStream::~FileOutputStream() {
  // The base destructor would flush too, but copying_output_ is gone by then.
  Flush();
}

bool FileOutputStream::Close() {
  // The result is kept in a local so that the descriptor gets closed even when the flush failed.
  const bool flushed = Flush();
  return copying_output_.Close() && flushed;
}

// Standard streams ---------------------------------------------------------

int IstreamInputStream::CopyingIstreamInputStream::Read(void* buffer,
                                                        int size) {
  // A read that hits the end early sets failbit as well as eofbit, so failbit alone doesn't mean
  // an error. The bytes that did arrive are returned first; the next call then gets none and
  // returns 0 at the end of input, or -1 when eofbit is not set.
  input_->read(static_cast<char*>(buffer), size);
  const int count = static_cast<int>(input_->gcount());
  if (count == 0 && input_->fail() && !input_->eof()) return -1;
  return count;
}

IstreamInputStream::IstreamInputStream(std::istream* stream, int block_size)
    : copying_input_(stream), adaptor_(&copying_input_, block_size) {}

bool IstreamInputStream::Next(const void** data, int* size) {
  return adaptor_.Next(data, size);
}
void IstreamInputStream::BackUp(int count) { adaptor_.BackUp(count); }
bool IstreamInputStream::Skip(int count) { return adaptor_.Skip(count); }
int64_t IstreamInputStream::ByteCount() const { return adaptor_.ByteCount(); }

bool OstreamOutputStream::CopyingOstreamOutputStream::Write(const void* buffer,
                                                            int size) {
  output_->write(static_cast<const char*>(buffer), size);
  return output_->good();
}

OstreamOutputStream::OstreamOutputStream(std::ostream* stream, int block_size)
    : copying_output_(stream), adaptor_(&copying_output_, block_size) {}

// This hands the buffered bytes to the std::ostream, which must still be alive, but doesn't flush
// the ostream's own buffer.
OstreamOutputStream::~OstreamOutputStream() { adaptor_.Flush(); }

bool OstreamOutputStream::Next(void** data, int* size) {
  return adaptor_.Next(data, size);
}
void OstreamOutputStream::BackUp(int count) { adaptor_.BackUp(count); }
int64_t OstreamOutputStream::ByteCount() const { return adaptor_.ByteCount(); }

}  // namespace veltra::tarvex::io
