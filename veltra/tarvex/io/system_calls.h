// The POSIX calls under the file streams, behind one replaceable table so
// tests can force EINTR, short writes and failures without real devices.
#ifndef VELTRA_TARVEX_IO_SYSTEM_CALLS_H_
#define VELTRA_TARVEX_IO_SYSTEM_CALLS_H_

#include <sys/types.h>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

struct SystemCalls {
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  int (*close)(int fd);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*get_status_flags)(int fd);             // fcntl(F_GETFL)
  int (*set_status_flags)(int fd, int flags);  // fcntl(F_SETFL)
};

// The table in use; the real system calls unless a test installed others.
const SystemCalls& ActiveSystemCalls();

// Installs `calls` (null restores the real ones) and returns the previous
// table. For tests only; not thread-safe.
const SystemCalls* ReplaceSystemCallsForTesting(const SystemCalls* calls);

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_SYSTEM_CALLS_H_
