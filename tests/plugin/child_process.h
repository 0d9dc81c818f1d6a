// Runs plugin code in a child process with its standard streams on files,
// so the tests see exactly what reaches standard output and standard error,
// the exit status, and whether standard input was read at all.
#ifndef TESTS_PLUGIN_CHILD_PROCESS_H_
#define TESTS_PLUGIN_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace veltra::tarvex::compiler {

struct ChildResult {
  // The exit status, or -1 when a signal ended the child.
  int status = -1;
  int signal = 0;
  std::string out;  // empty when standard output went to a given path
  std::string err;
  // How far the child read into its standard input.
  off_t input_consumed = 0;
};

// Runs `body` in a forked child whose standard input reads `input`, and
// whose standard output goes to a file (or to `stdout_path` when given). The
// child exits with what `body` returns, skipping exit handlers.
ChildResult RunInChild(const std::string& input, const std::function<int()>& body,
                       const char* stdout_path = nullptr);

// Runs the program at `path` with `args` (after the program name, which is
// `path`) the same way.
ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::string& input, const char* stdout_path = nullptr);

}  // namespace veltra::tarvex::compiler

#endif  // TESTS_PLUGIN_CHILD_PROCESS_H_
