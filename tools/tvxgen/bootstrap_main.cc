// The bootstrap stage of tvxgen: the front end and back ends without the
// runtime's judgement. The build uses it only for the runtime's own
// descriptor schema, whose classes the runtime is built from.
#include <iostream>
#include <string>
#include <vector>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/interrupt.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tvxgen::InstallInterruptHandlers();
  const int status = tvxgen::RunTvxgen(args, std::cerr, /*judge=*/nullptr);
  if (const int signal = tvxgen::InterruptSignal()) tvxgen::EndWithSignal(signal);
  return status;
}
