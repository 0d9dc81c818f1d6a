// tvxgen: reads .tvx schema files and writes their serialized descriptions
// and the layout report of their message types.
#include <iostream>
#include <string>
#include <vector>

#include "tools/tvxgen/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tvxgen::RunTvxgen(args, std::cerr);
}
