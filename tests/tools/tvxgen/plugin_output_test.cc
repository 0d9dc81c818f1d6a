// Writing a plugin's files: names that would leave the output folder are
// refused, insertion points land at their marker lines, and a response with
// any bad entry writes nothing at all.
#include "tools/tvxgen/plugin_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tvxgen {
namespace {

namespace fs = std::filesystem;

PluginOutputFile Whole(const std::string& name, const std::string& content) {
  PluginOutputFile file;
  file.name = name;
  file.content = content;
  return file;
}

PluginOutputFile Insertion(const std::string& name, const std::string& point,
                           const std::string& content) {
  PluginOutputFile file = Whole(name, content);
  file.has_insertion_point = true;
  file.insertion_point = point;
  return file;
}

class PluginOutputTest : public ::testing::Test {
 protected:
  PluginOutputTest() {
    root_ = fs::temp_directory_path() /
            ("plugin_output_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    out_ = root_ / "out";
    fs::create_directories(out_);
  }
  ~PluginOutputTest() override { fs::remove_all(root_); }

  bool Write(const std::vector<PluginOutputFile>& files, std::string* error) {
    PluginResponse response;
    response.files = files;
    return WritePluginOutput(response, out_.string(), error);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(out_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every regular file under the test's folder, output folder or not.
  int FilesWritten() const {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      count += entry.is_regular_file();
    }
    return count;
  }

  fs::path root_;
  fs::path out_;
};

TEST_F(PluginOutputTest, NamesOutsideTheOutputFolderAreRefused) {
  struct Case {
    std::string name;
    const char* reason;
  };
  const Case cases[] = {
      {"/etc/passwd_copy", "is an absolute path"},
      {"../escaped.txt", "climbs out of the output folder"},
      {"a/../../escaped.txt", "climbs out of the output folder"},
      {"a/..", "climbs out of the output folder"},
      {"", "has no name"},
      {std::string("a\0b", 3), "holds a NUL character"},
      {".", "names a folder, not a file"},
      {"dir/", "names a folder, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // A sound entry first: it must not be written either.
    EXPECT_FALSE(Write({Whole("fine.txt", "x"), Whole(c.name, "y")}, &error));
    EXPECT_EQ(error, "refused output file \"" + c.name + "\": it " + c.reason);
    EXPECT_EQ(FilesWritten(), 0);
  }
}

TEST_F(PluginOutputTest, FilesAreWrittenUnderTheFolder) {
  std::string error;
  ASSERT_TRUE(
      Write({Whole("a.txt", "A"), Whole("deep/er/b.txt", ""), Whole("c/./d//e.txt", "E")}, &error))
      << error;
  EXPECT_EQ(Read("a.txt"), "A");
  EXPECT_TRUE(fs::is_regular_file(out_ / "deep/er/b.txt"));
  EXPECT_EQ(Read("c/d/e.txt"), "E");
  EXPECT_EQ(FilesWritten(), 3);
}

TEST_F(PluginOutputTest, InsertionsGoBeforeTheMarkerLineWithItsIndent) {
  const std::string file =
      "begin\n"
      "  // @@tvx_insertion_point(body)\n"
      "end\n"
      "// @@tvx_insertion_point(tail)";
  std::string error;
  ASSERT_TRUE(Write({Whole("x.h", file), Insertion("x.h", "body", "one\n\ntwo"),
                     Insertion("./x.h", "body", "three\n"), Insertion("x.h", "tail", "last\n")},
                    &error))
      << error;
  EXPECT_EQ(Read("x.h"),
            "begin\n"
            "  one\n"
            "\n"
            "  two\n"
            "  three\n"
            "  // @@tvx_insertion_point(body)\n"
            "end\n"
            "last\n"
            "// @@tvx_insertion_point(tail)");
}

TEST_F(PluginOutputTest, BadInsertionsAndDuplicatesWriteNothing) {
  struct Case {
    const char* what;
    std::vector<PluginOutputFile> files;
    const char* error;
  };
  const Case cases[] = {
      {"unknown insertion point",
       {Whole("x.h", "// @@tvx_insertion_point(a)\n"), Insertion("x.h", "b", "text")},
       "unknown insertion point \"b\" in \"x.h\""},
      {"insertion into a file written later",
       {Insertion("x.h", "a", "text"), Whole("x.h", "// @@tvx_insertion_point(a)\n")},
       "insertion point \"a\" of \"x.h\": the file was not written earlier in the response"},
      {"insertion into a file of the disk only",
       {Insertion("on_disk.h", "a", "text")},
       "insertion point \"a\" of \"on_disk.h\": the file was not written earlier in the "
       "response"},
      {"the same file twice",
       {Whole("x.h", "1"), Whole("./x.h", "2")},
       "output file \"./x.h\" written twice"},
  };
  { std::ofstream(out_ / "on_disk.h") << "// @@tvx_insertion_point(a)\n"; }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Write(c.files, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(FilesWritten(), 1);
  }
}

}  // namespace
}  // namespace tvxgen
