// Writes to pipes that cannot end tvxgen: the SIGPIPE a write to a pipe
// without a reader raises is held off and swallowed, so that the write fails
// with EPIPE and the run is taken back as after any failed write.
#ifndef TOOLS_TVXGEN_SIGPIPE_BLOCKED_H_
#define TOOLS_TVXGEN_SIGPIPE_BLOCKED_H_

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace tvxgen {

// Holds SIGPIPE off for as long as it lives and swallows one that came
// meanwhile, so that a write to a pipe whose reader went away (a plugin that
// stops reading, a FIFO output whose reader ended) fails with EPIPE instead
// of ending tvxgen. A SIGPIPE that was pending before stays pending.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask_);
  }
  ~SigpipeBlocked() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec no_wait = {0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  // The mask the caller had, for the child to start with.
  const sigset_t& old_mask() const { return old_mask_; }

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SIGPIPE_BLOCKED_H_
