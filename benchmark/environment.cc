// The process side of the environment seam.
#include "benchmark/environment.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "benchmark/stream_init.h"

namespace benchmark::internal {
namespace {

// Answers environment questions from the running process unless a test has installed another
// source. CurrentEnvironment makes that choice on each call from one atomic pointer, where null
// stands for the process itself.
class ProcessEnvironment final : public EnvironmentSource {
 public:
  const char* GetVariable(const char* name) override { return std::getenv(name); }
  bool StdoutIsTerminal() override { return isatty(fileno(stdout)) != 0; }
};

std::atomic<EnvironmentSource*> replaced_environment{nullptr};

}  // namespace

EnvironmentSource& SystemEnvironment() {
  static ProcessEnvironment environment;
  return environment;
}

EnvironmentSource& CurrentEnvironment() {
  EnvironmentSource* replaced = replaced_environment.load(std::memory_order_acquire);
  return replaced != nullptr ? *replaced : SystemEnvironment();
}

EnvironmentSource* SetEnvironmentForTesting(EnvironmentSource* source) {
  // The source is not owned and must outlive its use; passing the returned pointer back restores
  // the earlier state.
  return replaced_environment.exchange(source, std::memory_order_acq_rel);
}

}  // namespace benchmark::internal
