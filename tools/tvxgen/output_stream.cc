#include "tools/tvxgen/output_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/tvxgen/errno_text.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/sigpipe_blocked.h"

namespace tvxgen {

OutputKind OutputKindOf(const std::string& path, std::string* why) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return OutputKind::kFile;
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return OutputKind::kFile;
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return OutputKind::kStream;
  // A disk (or a partition of one) written through would lose what it holds:
  // no generated file is meant to go there.
  if (S_ISBLK(info.st_mode)) {
    *why = "is a block device, which tvxgen does not write";
  } else {
    *why = S_ISSOCK(info.st_mode) ? "is a socket, which cannot be written as a file"
                                  : "is not a regular file, a character device or a FIFO";
  }
  return OutputKind::kRefused;
}

int OpenOutputStream(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENXIO) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
      *why = "is a FIFO that no process has open for reading (tvxgen does not wait for a reader)";
      return -1;
    }
  }
  *why = "cannot be opened for writing: " + ErrnoText(errno);
  return -1;
}

bool WriteToStream(int fd, const std::string& contents, const std::function<int()>& interrupted,
                   size_t* written, int* signal, std::string* why) {
  // A FIFO whose reader ends gives EPIPE, not the end of tvxgen.
  SigpipeBlocked sigpipe_blocked;
  size_t& done = *written;
  done = 0;
  while (done < contents.size()) {
    const ssize_t count = write(fd, contents.data() + done, contents.size() - done);
    if (count > 0) {
      done += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      *why = "could not be written in full: " + ErrnoText(errno);
      return false;
    }
    if (count == 0) {
      *why = "could not be written in full: it took no bytes";
      return false;
    }
    // Full: wait until it takes bytes again. A caught signal ends the poll
    // early (poll is never restarted), and one caught just before it is
    // seen within the timeout.
    pollfd ready = {fd, POLLOUT, 0};
    if (poll(&ready, 1, 100) < 0 && errno != EINTR) {
      *why = "could not be written in full: " + ErrnoText(errno);
      return false;
    }
    if (const int caught = interrupted ? interrupted() : 0) {
      *signal = caught;
      *why = "could not be written in full: " + InterruptText(caught);
      return false;
    }
  }
  return true;
}

}  // namespace tvxgen
