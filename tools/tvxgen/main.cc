// tvxgen: reads .tvx schema files, lets the runtime's own descriptor pool
// judge them, and writes their serialized descriptions, the layout report
// of their message types, their C++ classes or a plugin's output.
#include <iostream>
#include <string>
#include <vector>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/pool_judge.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tvxgen::PoolJudge judge;
  return tvxgen::RunTvxgen(args, std::cerr, &judge);
}
