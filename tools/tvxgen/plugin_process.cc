#include "tools/tvxgen/plugin_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "tools/tvxgen/errno_text.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/sigpipe_blocked.h"

extern char** environ;

namespace tvxgen {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  return true;
}

// While a plugin is started: SIGTTOU and SIGTTIN ignored, so that the
// plugin starts with them ignored. In a process group of its own the plugin
// is a background job of the terminal tvxgen may run in, and a background
// job that writes its messages to the terminal (under `stty tostop`) or
// reads from it is stopped, where tvxgen would then wait for it for ever;
// ignoring both lets such a write through and fails such a read.
class TerminalStopsIgnored {
 public:
  TerminalStopsIgnored() {
    struct sigaction ignore;
    memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &ignore, &old_[i]);
  }
  ~TerminalStopsIgnored() {
    for (size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }

 private:
  static constexpr int kSignals[2] = {SIGTTOU, SIGTTIN};
  struct sigaction old_[2];
};

// The plugin's process, the leader of a process group of its own, so that
// tvxgen can end it together with every process it started (the commands of
// a shell plugin). A child still running when this goes out of scope is
// ended with its group and reaped: no way out of a run leaves it behind.
class PluginChild {
 public:
  PluginChild() = default;
  PluginChild(const PluginChild&) = delete;
  PluginChild& operator=(const PluginChild&) = delete;
  ~PluginChild() {
    if (pid_ <= 0) return;
    StopGroup();
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // Starts `program` with its standard input and output on the given pipe
  // ends. The child gets the caller's signal mask and a default SIGPIPE.
  bool Start(const std::string& program, int child_stdin, int child_stdout,
             const sigset_t& child_mask, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, child_stdin, 0);
    posix_spawn_file_actions_adddup2(&actions, child_stdout, 1);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &child_mask);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = -1;
    int result;
    {
      TerminalStopsIgnored terminal_stops_ignored;
      result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
      *error = "cannot run: " + ErrnoText(result);
      return false;
    }
    pid_ = pid;
#ifdef SYS_pidfd_open
    // Readable once the child has exited; without it (an older kernel) the
    // exit is looked for at short intervals.
    exit_notice_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
#endif
    return true;
  }

  // Ends the child and every process of its group. The child is not reaped
  // yet, so its number still names the group.
  void StopGroup() { kill(-pid_, SIGKILL); }

  // Whether the child has exited, without reaping it (its number keeps
  // naming the group). A child that is no longer tvxgen's to wait for
  // (SIGCHLD ignored reaps it at once) has exited too.
  bool HasExited() const {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno == ECHILD;
    }
    return info.si_pid == pid_;
  }
  // Readable once the child has exited; -1 where the kernel gives no such
  // descriptor, and HasExited is then asked at short intervals.
  int exit_notice() const { return exit_notice_.get(); }
  static constexpr int kLookAgainMs = 10;

  enum class Waited { kExited, kInterrupted, kFailed };
  // Waits until the child exits and reaps it (kExited, `status` set), or
  // until tvxgen is interrupted (interrupt.h; the child runs on). kFailed,
  // with the cause in `error`, when the child cannot be waited for.
  Waited WaitForExit(int* status, std::string* error) {
    const int interrupt = InterruptDescriptor();
    for (;;) {
      const pid_t done = waitpid(pid_, status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return Waited::kExited;
      }
      if (done < 0 && errno != EINTR) {
        // The number is kept: the destructor still ends the group, whose
        // other processes may run on whatever became of the plugin.
        *error = "cannot wait for it: " + ErrnoText(errno);
        return Waited::kFailed;
      }
      if (InterruptSignal() != 0) return Waited::kInterrupted;
      pollfd fds[2];
      int count = 0;
      if (exit_notice_.get() >= 0) fds[count++] = {exit_notice_.get(), POLLIN, 0};
      if (interrupt >= 0) fds[count++] = {interrupt, POLLIN, 0};
      // A signal caught just before the poll makes the interrupt readable;
      // without both descriptors, the poll ends on its own.
      const int timeout = exit_notice_.get() >= 0 && interrupt >= 0 ? -1 : kLookAgainMs;
      if (poll(fds, count, timeout) < 0 && errno != EINTR) {
        *error = "poll failed: " + ErrnoText(errno);
        return Waited::kFailed;
      }
    }
  }

 private:
  pid_t pid_ = -1;
  Fd exit_notice_;
};

// How long the output is read on once the plugin has exited: everything the
// plugin wrote is in the pipe by then, and a process that keeps the pipe open
// (one in a session of its own, which the plugin's group does not hold) is
// waited for only while it writes, for at most kAfterExitMaxMs in all.
constexpr int kAfterExitQuietMs = 200;
constexpr int kAfterExitMaxMs = 2000;

// Milliseconds from `from` to `to` on the monotonic clock.
int64_t MsBetween(const timespec& from, const timespec& to) {
  return (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1000 +
         (static_cast<int64_t>(to.tv_nsec) - from.tv_nsec) / 1000000;
}

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// Writes `input` and reads the output until both are done: until the output
// ends, or until the plugin has exited and no more output comes (see
// kAfterExitQuietMs). False when the output grows past `max_output`, a read
// fails or tvxgen is interrupted (interrupt.h); a reader that goes away early
// only ends the writing.
bool Exchange(const PluginChild& child, Fd* writer, int from_child, const std::string& input,
              size_t max_output, std::string* output, std::string* error) {
  size_t written = 0;
  if (input.empty()) writer->Close();
  if (writer->get() >= 0) fcntl(writer->get(), F_SETFL, O_NONBLOCK);
  fcntl(from_child, F_SETFL, O_NONBLOCK);
  char buffer[65536];
  // Readable once a signal is caught, even one that came before the poll.
  const int interrupt = InterruptDescriptor();
  bool exited = false;
  timespec exit_time{}, last_output{};
  for (;;) {
    if (InterruptSignal() != 0) {
      *error = "stopped, as tvxgen was " + InterruptText(InterruptSignal());
      return false;
    }
    int timeout = -1;
    if (exited) {
      const timespec now = Now();
      const int64_t left = std::min(kAfterExitQuietMs - MsBetween(last_output, now),
                                    kAfterExitMaxMs - MsBetween(exit_time, now));
      if (left <= 0) return true;
      timeout = static_cast<int>(left);
    } else if (child.exit_notice() < 0) {
      timeout = PluginChild::kLookAgainMs;
    }
    pollfd fds[4];
    int count = 0;
    fds[count++] = {from_child, POLLIN, 0};
    const int write_slot = writer->get() >= 0 ? count : -1;
    if (write_slot >= 0) fds[count++] = {writer->get(), POLLOUT, 0};
    const int exit_slot = !exited && child.exit_notice() >= 0 ? count : -1;
    if (exit_slot >= 0) fds[count++] = {child.exit_notice(), POLLIN, 0};
    if (interrupt >= 0) fds[count++] = {interrupt, POLLIN, 0};
    if (poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      *error = "poll failed: " + ErrnoText(errno);
      return false;
    }
    if (!exited && (exit_slot < 0 || fds[exit_slot].revents != 0) && child.HasExited()) {
      // Nobody reads the rest of the input now.
      exited = true;
      exit_time = last_output = Now();
      writer->Close();
    }
    if (writer->get() >= 0 && fds[write_slot].revents != 0) {
      const ssize_t n = write(writer->get(), input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        if (written == input.size()) writer->Close();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        // The plugin closed its input; whether it answered anyway shows in
        // its exit status and its output.
        writer->Close();
      }
    }
    // After the exit the pipe is read even without a poll saying so: what
    // the plugin wrote is there.
    if (fds[0].revents != 0 || exited) {
      for (;;) {
        const ssize_t n = read(from_child, buffer, sizeof(buffer));
        if (n == 0) return true;
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == EAGAIN) break;
          *error = "cannot read its output: " + ErrnoText(errno);
          return false;
        }
        if (static_cast<size_t>(n) > max_output - output->size()) {
          *error = "response larger than " + std::to_string(max_output) + " bytes";
          return false;
        }
        output->append(buffer, static_cast<size_t>(n));
        if (exited) last_output = Now();
        if (!exited) break;  // back to the poll, so the writing goes on
      }
    }
  }
}

}  // namespace

bool RunPluginProcess(const std::string& program, const std::string& input, size_t max_output,
                      std::string* output, std::string* error) {
  output->clear();
  // A run interrupted already starts nothing more.
  if (InterruptSignal() != 0) {
    *error = "not started, as tvxgen was " + InterruptText(InterruptSignal());
    return false;
  }
  SigpipeBlocked sigpipe_blocked;
  Fd stdin_read, stdin_write, stdout_read, stdout_write;
  if (!MakePipe(&stdin_read, &stdin_write) || !MakePipe(&stdout_read, &stdout_write)) {
    *error = "cannot create pipes: " + ErrnoText(errno);
    return false;
  }
  // Declared after the pipes: on every way out it stops and reaps a child
  // still running while the pipes are still open.
  PluginChild child;
  if (!child.Start(program, stdin_read.get(), stdout_write.get(), sigpipe_blocked.old_mask(),
                   error)) {
    return false;
  }
  // The child's ends belong to the child now; holding them would keep the
  // pipes open after it exits.
  stdin_read.Close();
  stdout_write.Close();

  if (!Exchange(child, &stdin_write, stdout_read.get(), input, max_output, output, error)) {
    return false;
  }
  stdin_write.Close();
  stdout_read.Close();

  int status = 0;
  switch (child.WaitForExit(&status, error)) {
    case PluginChild::Waited::kExited:
      break;
    case PluginChild::Waited::kInterrupted:
      *error = "stopped, as tvxgen was " + InterruptText(InterruptSignal());
      return false;
    case PluginChild::Waited::kFailed:
      return false;
  }
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    *error =
        "killed by signal " + std::to_string(signal_number) + " (" + strsignal(signal_number) + ")";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "exited with status " + std::to_string(WEXITSTATUS(status));
    return false;
  }
  return true;
}

}  // namespace tvxgen
