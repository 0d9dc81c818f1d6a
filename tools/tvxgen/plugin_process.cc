#include "tools/tvxgen/plugin_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tools/tvxgen/interrupt.h"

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

std::string ErrnoText(int error) { return strerror(error); }

// A plugin that stops reading makes writes to its input fail with EPIPE;
// the signal that would come with it is held off while the exchange runs and
// swallowed afterwards, so it cannot end tvxgen.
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

// Starts `program` with its standard input and output on the given pipe
// ends. The child gets the caller's signal mask and a default SIGPIPE.
bool Spawn(const std::string& program, int child_stdin, int child_stdout,
           const sigset_t& child_mask, pid_t* pid, std::string* error) {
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  const int result = posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    *error = "cannot run: " + ErrnoText(result);
    return false;
  }
  return true;
}

// Writes `input` and reads the output until both are done. False when the
// output grows past `max_output`, a read fails or tvxgen is interrupted
// (interrupt.h); a reader that goes away early only ends the writing.
bool Exchange(Fd* writer, int from_child, const std::string& input, size_t max_output,
              std::string* output, std::string* error) {
  size_t written = 0;
  if (input.empty()) writer->Close();
  if (writer->get() >= 0) fcntl(writer->get(), F_SETFL, O_NONBLOCK);
  char buffer[65536];
  // Readable once a signal is caught, even one that came before the poll.
  const int interrupt = InterruptDescriptor();
  for (;;) {
    if (InterruptSignal() != 0) {
      *error = "stopped, as tvxgen was " + InterruptText(InterruptSignal());
      return false;
    }
    pollfd fds[3];
    int count = 0;
    fds[count++] = {from_child, POLLIN, 0};
    const int write_slot = writer->get() >= 0 ? count : -1;
    if (write_slot >= 0) fds[count++] = {writer->get(), POLLOUT, 0};
    if (interrupt >= 0) fds[count++] = {interrupt, POLLIN, 0};
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      *error = "poll failed: " + ErrnoText(errno);
      return false;
    }
    if (write_slot >= 0 && fds[write_slot].revents != 0) {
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
    if (fds[0].revents != 0) {
      const ssize_t n = read(from_child, buffer, sizeof(buffer));
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        *error = "cannot read its output: " + ErrnoText(errno);
        return false;
      }
      if (static_cast<size_t>(n) > max_output - output->size()) {
        *error = "response larger than " + std::to_string(max_output) + " bytes";
        return false;
      }
      output->append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

bool RunPluginProcess(const std::string& program, const std::string& input, size_t max_output,
                      std::string* output, std::string* error) {
  output->clear();
  SigpipeBlocked sigpipe_blocked;
  Fd stdin_read, stdin_write, stdout_read, stdout_write;
  if (!MakePipe(&stdin_read, &stdin_write) || !MakePipe(&stdout_read, &stdout_write)) {
    *error = "cannot create pipes: " + ErrnoText(errno);
    return false;
  }
  pid_t pid;
  if (!Spawn(program, stdin_read.get(), stdout_write.get(), sigpipe_blocked.old_mask(), &pid,
             error)) {
    return false;
  }
  // The child's ends belong to the child now; holding them would keep the
  // pipes open after it exits.
  stdin_read.Close();
  stdout_write.Close();

  std::string exchange_error;
  const bool exchanged =
      Exchange(&stdin_write, stdout_read.get(), input, max_output, output, &exchange_error);
  if (!exchanged) kill(pid, SIGKILL);
  stdin_write.Close();
  stdout_read.Close();

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "cannot wait for it: " + ErrnoText(errno);
      return false;
    }
  }
  if (!exchanged) {
    *error = exchange_error;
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
