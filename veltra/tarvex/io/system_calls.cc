// The real system calls behind the file streams' seam.
#include "veltra/tarvex/io/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace veltra::tarvex::io {
namespace {

// Sends the file streams' POSIX calls through a pointer to a function table that starts at the
// real calls and can be swapped; the two wrappers give variadic fcntl the fixed signatures the
// table needs.
int GetStatusFlags(int fd) { return fcntl(fd, F_GETFL); }
int SetStatusFlags(int fd, int flags) { return fcntl(fd, F_SETFL, flags); }

// Entries are positional, so their order must follow the struct's fields.
const SystemCalls kRealSystemCalls = {&::read,  &::write,        &::close,
                                      &::lseek, &GetStatusFlags, &SetStatusFlags};

const SystemCalls* active_calls = &kRealSystemCalls;

}  // namespace

const SystemCalls& ActiveSystemCalls() { return *active_calls; }

const SystemCalls* ReplaceSystemCallsForTesting(const SystemCalls* calls) {
  const SystemCalls* previous = active_calls;
  active_calls = calls != nullptr ? calls : &kRealSystemCalls;
  return previous;
}

}  // namespace veltra::tarvex::io
