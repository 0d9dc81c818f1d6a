// The real file system side of the system-files seam.
#include "benchmark/system_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "benchmark/stream_init.h"

namespace benchmark::internal {
namespace {

class RealFiles final : public FileSource {
 public:
  int Open(const char* path) override {
    int descriptor;
    do {
      descriptor = open(path, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
  }
  long Read(int descriptor, char* buffer, size_t size) override {
    ssize_t count;
    do {
      count = read(descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
  }
  void Close(int descriptor) override {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close an unrelated one.
    close(descriptor);
  }
};

std::atomic<FileSource*> replaced_files{nullptr};

}  // namespace

FileSource& SystemFiles() {
  static RealFiles files;
  return files;
}

FileSource& CurrentFileSource() {
  FileSource* replaced = replaced_files.load(std::memory_order_acquire);
  return replaced != nullptr ? *replaced : SystemFiles();
}

FileSource* SetFileSourceForTesting(FileSource* source) {
  return replaced_files.exchange(source, std::memory_order_acq_rel);
}

}  // namespace benchmark::internal
