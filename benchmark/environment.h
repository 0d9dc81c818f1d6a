// The seam between the harness and its process environment: environment
// variables and whether standard output is a terminal.
#ifndef BENCHMARK_ENVIRONMENT_H_
#define BENCHMARK_ENVIRONMENT_H_

namespace benchmark::internal {

class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  // The value of the variable, or null when it is unset.
  virtual const char* GetVariable(const char* name) = 0;
  // True when standard output is a terminal.
  virtual bool StdoutIsTerminal() = 0;
};

EnvironmentSource& SystemEnvironment();
EnvironmentSource& CurrentEnvironment();
// Replaces the environment in use and returns the previous replacement; null
// restores the process environment.
EnvironmentSource* SetEnvironmentForTesting(EnvironmentSource* source);

}  // namespace benchmark::internal

#endif  // BENCHMARK_ENVIRONMENT_H_
