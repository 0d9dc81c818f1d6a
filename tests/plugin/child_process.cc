#include "tests/plugin/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace veltra::tarvex::compiler {

namespace {

// An unnamed temporary file, open for reading and writing.
int TemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/plugin_test_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) std::abort();
  unlink(path.c_str());
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

ChildResult RunInChild(const std::string& input, const std::function<int()>& body,
                       const char* stdout_path) {
  const int in = TemporaryFile();
  if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  lseek(in, 0, SEEK_SET);
  const int out = stdout_path != nullptr ? open(stdout_path, O_WRONLY) : TemporaryFile();
  const int err = TemporaryFile();
  // Buffered output of the parent must not be written twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    _exit(body());
  }
  ChildResult result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.input_consumed = lseek(in, 0, SEEK_CUR);
  if (stdout_path == nullptr) result.out = ReadBack(out);
  result.err = ReadBack(err);
  close(in);
  close(out);
  close(err);
  return result;
}

ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::string& input, const char* stdout_path) {
  return RunInChild(
      input,
      [&] {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        return 127;
      },
      stdout_path);
}

}  // namespace veltra::tarvex::compiler
