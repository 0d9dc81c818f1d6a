#include "tools/tvxgen/interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>

namespace tvxgen {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t caught_signal = 0;
int wake_pipe[2] = {-1, -1};

// Async-signal-safe: a store to a sig_atomic_t and a write to a pipe.
void OnSignal(int signal) {
  const int saved_errno = errno;
  if (caught_signal == 0) caught_signal = signal;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    // A full pipe is readable already.
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

void InstallInterruptHandlers() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  // Other system calls go on where they were; the run looks at the note.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int InterruptSignal() { return caught_signal; }

int InterruptDescriptor() { return wake_pipe[0]; }

std::string InterruptText(int signal) {
  return "interrupted by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

void EndWithSignal(int signal) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Not reached for these signals; a status that still says failure.
  std::_Exit(128 + signal);
}

}  // namespace tvxgen
