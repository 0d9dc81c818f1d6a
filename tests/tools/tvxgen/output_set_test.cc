// Writing a run's outputs all or nothing: a file that already holds its
// bytes keeps its time, and a write that fails part way takes back every
// file and folder the run wrote, restoring the very files it replaced.
#include "tools/tvxgen/output_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "tests/tools/tvxgen/test_util.h"

namespace tvxgen {
namespace {

namespace fs = std::filesystem;

class OutputSetTest : public ::testing::Test {
 protected:
  OutputSetTest() {
    root_ = fs::temp_directory_path() /
            ("output_set_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  ~OutputSetTest() override { fs::remove_all(root_); }

  std::string P(const std::string& relative) const { return (root_ / relative).string(); }
  void Put(const std::string& relative, const std::string& contents) const {
    std::ofstream(root_ / relative, std::ios::binary) << contents;
  }
  std::map<std::string, PathState> Disk() const { return DiskState(root_); }

  fs::path root_;
};

TEST_F(OutputSetTest, WritesEveryFileAndLeavesUnchangedOnesUntouched) {
  Put("out/same.txt", "same");
  Put("out/older.txt", "old");
  const auto before = Disk();
  OutputSet outputs;
  outputs.Add(P("out/same.txt"), "same");
  outputs.Add(P("out/older.txt"), "new");
  outputs.Add(P("out/made/deeper/new.txt"), "fresh");
  outputs.AddUnderFolder(P("plugin"), "sub/p.txt", "plugin's", "plugin");
  // Of two files with one path, the last one added.
  outputs.Add(P("out/twice.txt"), "first");
  outputs.Add(P("out/./twice.txt"), "second");
  std::string error;
  ASSERT_TRUE(outputs.Check(&error)) << error;
  ASSERT_TRUE(outputs.Write(&error)) << error;
  auto after = Disk();
  EXPECT_EQ(after.at("out/same.txt"), before.at("out/same.txt"));
  EXPECT_EQ(after.at("out/older.txt").contents, "new");
  EXPECT_EQ(after.at("out/made/deeper/new.txt").contents, "fresh");
  EXPECT_EQ(after.at("plugin/sub/p.txt").contents, "plugin's");
  EXPECT_EQ(after.at("out/twice.txt").contents, "second");
  // No temporary and no kept file is left.
  std::vector<std::string> names;
  for (const auto& [name, state] : after) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "out", "out/made", "out/made/deeper", "out/made/deeper/new.txt",
                       "out/older.txt", "out/same.txt", "out/twice.txt", "plugin", "plugin/sub",
                       "plugin/sub/p.txt"}));
}

// Write without Check, so that the failure comes at the step under test:
// a folder that cannot be made (while files are put beside their places),
// or a name the file system refuses (while they are renamed into place).
TEST_F(OutputSetTest, AFailedWriteTakesBackEverythingItDid) {
  Put("out/replaced.txt", "before");
  Put("plug/replaced.txt", "plugin's before");
  Put("a_file", "");
  struct Case {
    const char* what;
    std::string failing_path;
    std::string error;
  };
  const std::string long_name(300, 'n');
  const Case cases[] = {
      {"a folder on the way is a file", P("a_file/x.txt"),
       "cannot write \"" + P("a_file/x.txt") + "\": it cannot open the folder \"" + P("a_file") +
           "\": Not a directory"},
      {"a name too long to rename to", P("out/" + long_name),
       "cannot write \"" + P("out/" + long_name) + "\": it cannot be replaced: File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Disk();
    OutputSet outputs;
    outputs.Add(P("out/replaced.txt"), "after");
    outputs.Add(P("out/new/folders/made.txt"), "made");
    outputs.AddUnderFolder(P("plug"), "replaced.txt", "plugin's after", "plugin");
    outputs.AddUnderFolder(P("plug"), "new/made.txt", "plugin's made", "plugin");
    outputs.Add(c.failing_path, "fails");
    std::string error;
    EXPECT_FALSE(outputs.Write(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Disk(), before);
  }
}

}  // namespace
}  // namespace tvxgen
