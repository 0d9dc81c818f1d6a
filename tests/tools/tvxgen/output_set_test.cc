// Writing a run's outputs all or nothing: a file that already holds its
// bytes keeps its time (a link to it stays a link), two outputs at one path
// and an output over an input are refused, and a write that fails or is
// interrupted part way takes back every file and folder the run wrote,
// restoring the very files it replaced.
#include "tools/tvxgen/output_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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
  std::string error;
  ASSERT_TRUE(outputs.Check(&error)) << error;
  ASSERT_TRUE(outputs.Write(&error)) << error;
  auto after = Disk();
  EXPECT_EQ(after.at("out/same.txt"), before.at("out/same.txt"));
  EXPECT_EQ(after.at("out/older.txt").contents, "new");
  EXPECT_EQ(after.at("out/made/deeper/new.txt").contents, "fresh");
  EXPECT_EQ(after.at("plugin/sub/p.txt").contents, "plugin's");
  // No temporary and no kept file is left.
  std::vector<std::string> names;
  for (const auto& [name, state] : after) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "out", "out/made", "out/made/deeper", "out/made/deeper/new.txt",
                       "out/older.txt", "out/same.txt", "plugin", "plugin/sub",
                       "plugin/sub/p.txt"}));
  EXPECT_TRUE(outputs.warnings().empty());
}

// A path the user named that is a symbolic link to a file already holding
// the bytes stays that link, and the file keeps its time.
TEST_F(OutputSetTest, ALinkToAFileHoldingTheBytesIsLeftAsItIs) {
  Put("out/target.txt", "same");
  fs::create_symlink("target.txt", root_ / "out/link.txt");
  const auto before = Disk();
  OutputSet outputs;
  outputs.Add(P("out/link.txt"), "same");
  std::string error;
  ASSERT_TRUE(outputs.Check(&error) && outputs.Write(&error)) << error;
  EXPECT_TRUE(fs::is_symlink(root_ / "out/link.txt"));
  EXPECT_EQ(Disk(), before);
}

// Two outputs at one path, however spelled, are refused before anything is
// written, naming both producers; so is an output that is a file the run
// reads, whatever path leads to it.
TEST_F(OutputSetTest, RefusesTwoOutputsAtOnePathAndAnOutputOverAnInput) {
  Put("out/input.tvx", "syntax = \"tvx2\";");
  fs::create_symlink("out", root_ / "link");
  fs::create_hard_link(root_ / "out/input.tvx", root_ / "hard.tvx");
  struct stat info;
  ASSERT_EQ(stat(P("out/input.tvx").c_str(), &info), 0);
  const FileIdentity input{info.st_dev, info.st_ino};
  struct Case {
    const char* what;
    std::string first;   // of --descriptor_out; empty: none
    std::string second;  // of --layout_out
    std::string plugin_file;  // under out/, of the plugin "p"; empty: none
    std::string error;
  };
  const std::string both = "--descriptor_out and --layout_out would both write \"";
  const Case cases[] = {
      {"one spelling", P("out/x"), P("out/x"), "", both + P("out/x") + "\""},
      {"a dot", P("out/x"), P("out/./x"), "",
       both + P("out/x") + "\" (the second as \"" + P("out/./x") + "\")"},
      {"a linked folder", P("out/x"), P("link/x"), "",
       both + P("out/x") + "\" (the second as \"" + P("link/x") + "\")"},
      {"a folder not made yet", P("out/new/x"), P("out/new/deeper/../x"), "",
       both + P("out/new/x") + "\" (the second as \"" + P("out/new/deeper/../x") + "\")"},
      {"a plugin's file", "", P("out/sub/p.h"), "sub/p.h",
       "--layout_out and the plugin \"p\" would both write \"" + P("out/sub/p.h") + "\""},
      {"the input", "", P("out/input.tvx"), "",
       "cannot write \"" + P("out/input.tvx") + "\": it is the schema file \"in.tvx\", which "
       "this run reads"},
      {"the input through a linked folder and a folder not made yet", "",
       P("link/no/../input.tvx"), "",
       "cannot write \"" + P("link/no/../input.tvx") +
           "\": it is the schema file \"in.tvx\", which this run reads"},
      {"a hard link of the input", "", P("hard.tvx"), "",
       "cannot write \"" + P("hard.tvx") + "\": it is the schema file \"in.tvx\", which this "
       "run reads"},
      {"the input as a plugin's file", "", P("out/other"), "input.tvx",
       "p: refused output file \"input.tvx\": it is the schema file \"in.tvx\", which this run "
       "reads"},
      {"other paths", P("out/x"), P("out/y"), "z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Disk();
    OutputSet outputs;
    outputs.AddInput(input, "in.tvx");
    if (!c.first.empty()) {
      outputs.SetProducer("--descriptor_out");
      outputs.Add(c.first, "one");
    }
    outputs.SetProducer("--layout_out");
    outputs.Add(c.second, "two");
    if (!c.plugin_file.empty()) outputs.AddUnderFolder(P("out"), c.plugin_file, "three", "p");
    std::string error;
    EXPECT_EQ(outputs.Check(&error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) continue;
    EXPECT_EQ(Disk(), before);
    // Write alone refuses two files at one path too.
    if (c.first.empty()) continue;
    error.clear();
    EXPECT_FALSE(outputs.Write(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Disk(), before);
  }
}

// An interruption (a signal caught, interrupt.h) at any step before the last
// file is in place takes the run back; after that the run is complete.
// Every step is interrupted in turn: while files are staged, between the
// renames, and after the last one.
TEST_F(OutputSetTest, AnInterruptedWriteTakesBackEverythingItDid) {
  Put("out/replaced.txt", "before");
  Put("out/same.txt", "same");
  Put("plug/replaced.txt", "plugin's before");
  const auto before = Disk();
  for (int interrupt_at = 1;; ++interrupt_at) {
    SCOPED_TRACE(interrupt_at);
    OutputSet outputs;
    outputs.Add(P("out/replaced.txt"), "after");
    outputs.Add(P("out/same.txt"), "same");
    outputs.AddGenerated(P("out/new/folders/made.txt"), [] { return std::string("made"); });
    outputs.AddUnderFolder(P("plug"), "replaced.txt", "plugin's after", "plugin");
    outputs.AddUnderFolder(P("plug"), "new/made.txt", "plugin's made", "plugin");
    int calls = 0;
    outputs.SetInterruptCheck([&calls, interrupt_at] { return ++calls == interrupt_at ? SIGTERM : 0; });
    std::string error;
    if (outputs.Write(&error)) {
      // 5 staged, 4 renamed (one file holds its bytes), one look after.
      EXPECT_EQ(interrupt_at, 11);
      EXPECT_EQ(Disk().at("out/replaced.txt").contents, "after");
      EXPECT_EQ(Disk().at("plug/new/made.txt").contents, "plugin's made");
      break;
    }
    EXPECT_EQ(error, "interrupted by signal 15 (Terminated); every output is as it was");
    EXPECT_EQ(Disk(), before);
    ASSERT_LT(interrupt_at, 20);
  }
}

// A FIFO whose reader stops reading holds the write up until an interrupt,
// which then takes back the other outputs and says that the FIFO got bytes;
// a reader that goes away fails the write with EPIPE, not with the end of
// the process by SIGPIPE.
TEST_F(OutputSetTest, AFifoThatIsNotReadHoldsTheWriteUpUntilAnInterrupt) {
  ASSERT_EQ(mkfifo(P("out/fifo").c_str(), 0600), 0);
  const std::string big(1 << 20, 'x');  // more than a pipe holds
  for (const bool reader_goes : {false, true}) {
    SCOPED_TRACE(reader_goes ? "the reader goes away" : "the reader stops reading");
    int reader = open(P("out/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputSet outputs;
    outputs.Add(P("out/fifo"), big);
    outputs.Add(P("out/new.txt"), "new");
    int waits = 0;
    outputs.SetInterruptCheck([&] {
      // The looks before staging and renaming come first; then each wait.
      if (++waits == 6 && reader_goes) {
        close(reader);
        reader = -1;
      }
      return waits == 10 ? SIGINT : 0;
    });
    std::string error;
    EXPECT_FALSE(outputs.Write(&error));
    const std::string got = "; \"" + P("out/fifo") + "\" got the run's bytes: a device or FIFO "
                            "written through cannot be taken back";
    EXPECT_EQ(error, reader_goes ? "cannot write \"" + P("out/fifo") +
                                       "\": it could not be written in full: broken pipe" + got
                                 : "interrupted by signal 2 (Interrupt)" + got);
    EXPECT_FALSE(fs::exists(root_ / "out" / "new.txt"));
    struct stat info;
    ASSERT_EQ(lstat(P("out/fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    if (reader >= 0) close(reader);
  }
}

// The name of the one file in `folder` whose name ends with `suffix`, or "".
std::string OnlyFileEndingWith(const fs::path& folder, const std::string& suffix) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(suffix)) return entry.path().string();
  }
  return "";
}

// An interrupted write whose take-back fails says what is left: the output
// that holds the run's bytes, or the temporary beside one; that every output
// is as it was only when it is.
TEST_F(OutputSetTest, ATakeBackThatFailsSaysWhatIsLeft) {
  struct Case {
    const char* what;
    int interrupt_at;  // the look for an interruption that finds one
    const char* suffix;  // of the file the take-back then cannot handle
    std::string (*report)(const std::string& output, const std::string& file);
  };
  const Case cases[] = {
      // After the rename, the replaced file's second name is gone.
      {"an output that cannot be put back", 4, ".old",
       [](const std::string& output, const std::string& kept) {
         return "interrupted by signal 15 (Terminated); \"" + output +
                "\" holds the run's new bytes: its old ones could not be put back from \"" +
                kept + "\": no such file or directory";
       }},
      // Before the second file is staged, the first one's temporary is a
      // folder that holds a file.
      {"a temporary that cannot be removed", 2, ".tmp",
       [](const std::string&, const std::string& temporary) {
         return "interrupted by signal 15 (Terminated); every output is as it was; the "
                "temporary \"" + temporary + "\" could not be removed: is a directory";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("out/replaced.txt", "before");
    OutputSet outputs;
    outputs.Add(P("out/replaced.txt"), "after");
    outputs.Add(P("zzz/new.txt"), "new");
    std::string sabotaged;
    int calls = 0;
    outputs.SetInterruptCheck([&] {
      if (++calls != c.interrupt_at) return 0;
      sabotaged = OnlyFileEndingWith(root_ / "out", c.suffix);
      fs::remove(sabotaged);
      if (std::string(c.suffix) == ".tmp") fs::create_directories(fs::path(sabotaged) / "x");
      return SIGTERM;
    });
    std::string error;
    EXPECT_FALSE(outputs.Write(&error));
    ASSERT_FALSE(sabotaged.empty());
    EXPECT_EQ(error, c.report(P("out/replaced.txt"), sabotaged));
    fs::remove_all(sabotaged);
  }
}

// A replaced file kept under its second name that cannot be removed once
// every file is in place is said in a warning.
TEST_F(OutputSetTest, AKeptFileThatCannotBeRemovedIsWarnedAbout) {
  Put("out/replaced.txt", "before");
  OutputSet outputs;
  outputs.Add(P("out/replaced.txt"), "after");
  std::string kept;
  // At the look after the last rename, the kept file becomes a folder that
  // holds a file.
  outputs.SetInterruptCheck([this, &kept] {
    for (const auto& entry : fs::directory_iterator(root_ / "out")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".old") {
        kept = entry.path().string();
        fs::remove(entry.path());
        fs::create_directories(entry.path() / "in_the_way");
      }
    }
    return 0;
  });
  std::string error;
  ASSERT_TRUE(outputs.Write(&error)) << error;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(outputs.warnings(),
            std::vector<std::string>{"cannot remove \"" + kept + "\", the old \"" +
                                     P("out/replaced.txt") + "\" it replaced: is a directory"});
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
           "\": not a directory"},
      {"a name too long to rename to", P("out/" + long_name),
       "cannot write \"" + P("out/" + long_name) + "\": it cannot be replaced: file name too long"},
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
