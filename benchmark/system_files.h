// The seam between the harness and the system information files under /proc
// and /sys: opening, reading and closing go through one replaceable object, so
// tests can present any file content, a missing file or a failing read.
#ifndef BENCHMARK_SYSTEM_FILES_H_
#define BENCHMARK_SYSTEM_FILES_H_

#include <cstddef>

namespace benchmark::internal {

class FileSource {
 public:
  virtual ~FileSource() = default;
  // Opens `path` read-only: a descriptor, or -1 with errno set.
  virtual int Open(const char* path) = 0;
  // Reads at most `size` bytes: the count read, 0 at the end of the file, or
  // -1 with errno set. Interrupted reads are retried inside.
  virtual long Read(int descriptor, char* buffer, size_t size) = 0;
  virtual void Close(int descriptor) = 0;
};

FileSource& SystemFiles();
FileSource& CurrentFileSource();
// Replaces the files in use and returns the previous replacement; null
// restores the real file system.
FileSource* SetFileSourceForTesting(FileSource* source);

}  // namespace benchmark::internal

#endif  // BENCHMARK_SYSTEM_FILES_H_
