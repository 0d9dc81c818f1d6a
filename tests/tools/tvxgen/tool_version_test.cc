// One version everywhere: the runtime's (kTarvexRuntimeVersion) is the one
// `tvxgen --version` prints, the CMake project's, the package version
// file's and the pkg-config files'.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/pool_judge.h"
#include "veltra/tarvex/version_check.h"

namespace tvxgen {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kVersion = veltra::tarvex::VersionString(veltra::tarvex::kTarvexRuntimeVersion);

// --version prints the version on standard output and does nothing else,
// wherever it stands among the arguments.
TEST(ToolVersionTest, VersionFlagPrintsTheRuntimesVersion) {
  PoolJudge judge;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"},
        std::vector<std::string>{"-I", "no/such/root", "--cpp_out=no/such/out", "--version",
                                 "--frobnicate"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunTvxgen(args, out, err, &judge), 0);
    EXPECT_EQ(out.str(), "tvxgen " + kVersion + "\n");
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ToolVersionTest, PackageCarriesTheRuntimesVersion) {
  EXPECT_EQ(TARVEX_PROJECT_VERSION, kVersion);
  const std::string build = TARVEX_BUILD_DIR;
  EXPECT_NE(ReadFile(build + "/TarvexConfigVersion.cmake")
                .find("set(PACKAGE_VERSION \"" + kVersion + "\")"),
            std::string::npos);
  EXPECT_NE(ReadFile(build + "/pkgconfig/tarvex.pc").find("\nVersion: " + kVersion + "\n"),
            std::string::npos);
  const std::string genplug = ReadFile(build + "/pkgconfig/genplug.pc");
  EXPECT_NE(genplug.find("\nVersion: " + kVersion + "\n"), std::string::npos) << genplug;
  EXPECT_NE(genplug.find("\nRequires: tarvex = " + kVersion + "\n"), std::string::npos)
      << genplug;
}

}  // namespace
}  // namespace tvxgen
