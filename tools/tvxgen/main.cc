// tvxgen: reads .tvx schema files, lets the runtime's own descriptor pool
// judge them, and writes their serialized descriptions, the layout report
// of their message types, their C++ classes or a plugin's output.
#include <iostream>
#include <string>
#include <vector>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/pool_judge.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // An interrupted run is taken back as a failed one is, then ends as the
  // signal would have ended it.
  tvxgen::InstallInterruptHandlers();
  tvxgen::PoolJudge judge;
  const int status = tvxgen::RunTvxgen(args, std::cerr, &judge);
  if (const int signal = tvxgen::InterruptSignal()) tvxgen::EndWithSignal(signal);
  return status;
}
