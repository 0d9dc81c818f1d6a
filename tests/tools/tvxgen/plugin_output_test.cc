// Writing a plugin's files: names that would leave the output folder, by
// their text or through a symbolic link, are refused, insertion points land at
// their marker lines, appends at the end, temporary files never take the
// place of an output file, and a response with any bad entry writes nothing
// at all.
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

// Sets the insertion flag but leaves the point unnamed. That combination means an append: Whole
// leaves the flag alone, and Insertion sets it and names a point too.
PluginOutputFile Append(const std::string& name, const std::string& content) {
  PluginOutputFile file = Whole(name, content);
  file.has_insertion_point = true;
  return file;
}

PluginOutputFile Insertion(const std::string& name, const std::string& point,
                           const std::string& content) {
  PluginOutputFile file = Whole(name, content);
  file.has_insertion_point = true;
  file.insertion_point = point;
  return file;
}

// Gives each test a folder of its own, named by process id and test name so that tests running at
// once do not meet. The output folder sits one level inside it, so a file that climbs out with one
// ".." still lands where FilesWritten counts it and the destructor removes it.
class PluginOutputTest : public ::testing::Test {
 protected:
  PluginOutputTest() {
    root_ = fs::temp_directory_path() /
            ("plugin_output_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left; a folder that does not exist
    // is no error here.
    fs::remove_all(root_);
    out_ = root_ / "out";
    fs::create_directories(out_);
  }
  ~PluginOutputTest() override { fs::remove_all(root_); }

  // Takes a response through the three steps of a run, stopping at the first that fails, so
  // `error` holds that step's message. The set is new on each call and carries nothing over; only
  // the files on disk do. With the empty plugin name the messages have no prefix, while a plugin
  // "p" would put "p: " before them.
  bool Write(const std::vector<PluginOutputFile>& files, std::string* error) {
    PluginResponse response;
    response.files = files;
    OutputSet outputs;
    return AddPluginOutput(response, out_.string(), "", &outputs, error) &&
           outputs.Check(error) && outputs.Write(error);
  }
  // A missing file reads as "", the same as an empty one, so a test that expects an empty file
  // must also check that it exists.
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
      // Adds 1 for a regular file and 0 for a folder. Files a test put there itself count as well,
      // and so would a temporary left behind.
      count += entry.is_regular_file();
    }
    return count;
  }

  fs::path root_;
  fs::path out_;
};

TEST_F(PluginOutputTest, NamesOutsideTheOutputFolderAreRefused) {
  struct Case {
    // A std::string, not a C string, so that the name with a NUL inside keeps all 3 of its
    // characters.
    std::string name;
    const char* reason;
  };
  // The path is judged as a whole, not by its first part: "a/../../escaped.txt" goes down one
  // folder and up two, ending above the output folder, while "a/.." ends at the output folder
  // itself and so names no file.
  const Case cases[] = {
      {"/etc/passwd_copy", "is an absolute path"},
      {"../escaped.txt", "climbs out of the output folder"},
      {"a/../../escaped.txt", "climbs out of the output folder"},
      {"a/..", "names a folder, not a file"},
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
      Write({Whole("a.txt", "A"), Whole("deep/er/b.txt", ""), Whole("c/./d//e.txt", "E"),
             Whole("g/../f.txt", "F")},
            &error))
      << error;
  EXPECT_EQ(Read("a.txt"), "A");
  // Checked on disk because Read could not tell this empty file from a missing one.
  EXPECT_TRUE(fs::is_regular_file(out_ / "deep/er/b.txt"));
  EXPECT_EQ(Read("c/d/e.txt"), "E");
  EXPECT_EQ(Read("f.txt"), "F");
  EXPECT_FALSE(fs::exists(out_ / "g"));
  EXPECT_EQ(FilesWritten(), 4);
}

// The marker's two blanks go before "one" and "two" but not before the empty line between them,
// and "two" gets the newline it lacked. The marker stays in place, so a second insertion at the
// same point lands below the first: "three" follows "two". "./x.h" is the same file as "x.h". The
// tail marker ends the file without a newline, and the result keeps it so.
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

// Insertions into and appends to a file that tvxgen's own outputs write in
// the plugin's folder (a C++ header) go into that file, however the folder
// is spelled; an insertion point that file lacks fails the write, which then
// leaves everything as it was.
TEST_F(PluginOutputTest, InsertionsIntoTvxgensOwnFilesGoIntoThem) {
  const std::string header = "begin\n  // @@tvx_insertion_point(body)\nend\n";
  struct Case {
    std::vector<PluginOutputFile> files;
    std::string written;  // empty: the write fails with `error`
    std::string error;
  };
  const Case cases[] = {
      {{Insertion("m.tvx.h", "body", "inserted\n"), Append("m.tvx.h", "appended\n")},
       "begin\n  inserted\n  // @@tvx_insertion_point(body)\nend\nappended\n", ""},
      {{Append("./m.tvx.h", "appended\n"), Whole("other.txt", "x")}, header + "appended\n", ""},
      {{Insertion("m.tvx.h", "nowhere", "x"), Whole("other.txt", "x")}, "",
       "p: unknown insertion point \"nowhere\" in \"" + (out_ / "m.tvx.h").string() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front().insertion_point);
    // Each case starts from an empty folder; otherwise the files of the cases before would spoil
    // the count of 0 for the failing one.
    fs::remove_all(out_);
    fs::create_directories(out_);
    OutputSet outputs;
    outputs.SetProducer("--cpp_out");
    // The header is in the set before the plugin's response is added, so the response can edit a
    // file that it does not hold itself.
    outputs.Add((out_ / "m.tvx.h").string(), header);
    PluginResponse response;
    response.files = c.files;
    std::string error;
    // The folder is spelled "./out" here and without the dot for the header, so the edits reach
    // the header only if both spellings are taken as one place. This step and Check succeed even
    // for the point "nowhere"; only Write reports it.
    ASSERT_TRUE(AddPluginOutput(response, (root_ / "./out").string(), "p", &outputs, &error))
        << error;
    ASSERT_TRUE(outputs.Check(&error)) << error;
    EXPECT_EQ(outputs.Write(&error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(Read("m.tvx.h"), c.written);
    } else {
      EXPECT_EQ(FilesWritten(), 0);
    }
  }
}

TEST_F(PluginOutputTest, BadInsertionsAndDuplicatesWriteNothing) {
  struct Case {
    const char* what;
    std::vector<PluginOutputFile> files;
    const char* error;
  };
  // The order within the response matters: an insertion needs its file in an earlier entry.
  // on_disk.h does hold the marker "a", so that case is refused because the response never wrote
  // the file, not because the point is unknown.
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
    // The one file is on_disk.h, which the test made itself.
    EXPECT_EQ(FilesWritten(), 1);
  }
}

TEST_F(PluginOutputTest, NamesThatLookLikeTemporariesAreKept) {
  // Both orders are tried, since a temporary named "x.tmp" for "x" could overwrite the real file
  // or be overwritten by it, depending on which comes first.
  const std::vector<PluginOutputFile> orders[] = {
      {Whole("x.tmp", "temporary?"), Whole("x", "final")},
      {Whole("x", "final"), Whole("x.tmp", "temporary?")},
  };
  for (const auto& files : orders) {
    std::string error;
    ASSERT_TRUE(Write(files, &error)) << error;
    EXPECT_EQ(Read("x"), "final");
    EXPECT_EQ(Read("x.tmp"), "temporary?");
    EXPECT_EQ(FilesWritten(), 2);  // and no temporary left behind
  }
}

TEST_F(PluginOutputTest, SymbolicLinksInsideTheFolderAreNeverFollowed) {
  // Lies outside the output folder but inside the test's own, so anything written through a link
  // would show up here.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  { std::ofstream(elsewhere / "target.txt") << "keep"; }
  fs::create_directory_symlink(elsewhere, out_ / "link");
  fs::create_symlink(elsewhere / "target.txt", out_ / "file_link");
  fs::create_directories(out_ / "sub");
  fs::create_directory_symlink(elsewhere, out_ / "sub/deeper");
  struct Case {
    std::string name;
    std::string link;
  };
  // The message names the link itself, relative to the output folder, not the whole path: "sub" is
  // a real folder, so "sub/deeper/x.txt" is stopped at "sub/deeper". A link is refused as a folder
  // on the way and also as the last part of the name.
  const Case cases[] = {
      {"link/x.txt", "link"},
      {"link/new/x.txt", "link"},
      {"file_link", "file_link"},
      {"sub/deeper/x.txt", "sub/deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Write({Whole("fine.txt", "x"), Whole(c.name, "y")}, &error));
    EXPECT_EQ(error, "refused output file \"" + c.name +
                         "\": it would be written through the symbolic link \"" + c.link +
                         "\" in the output folder");
    EXPECT_FALSE(fs::exists(out_ / "fine.txt"));
  }
  // Only target.txt is there, so neither x.txt nor the folder "new" was made behind the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  std::ifstream target(elsewhere / "target.txt");
  std::string text;
  target >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(PluginOutputTest, APathThatMustBeBothFileAndFolderWritesNothing) {
  fs::create_directories(out_ / "disk_folder");
  { std::ofstream(out_ / "disk_file") << "on disk"; }
  struct Case {
    const char* what;
    std::vector<PluginOutputFile> files;
    std::string error;
  };
  // When two entries clash, the one that would have to be both is named first, whatever their
  // order: "a/b/c" followed by "a/b" is reported as "a/b" and "a/b/c". A clash with the disk names
  // the refused entry alone, and the sound "fine.txt" before it is not written either.
  const Case cases[] = {
      {"file, then a file inside it",
       {Whole("a", "1"), Whole("a/b", "2")},
       "output files \"a\" and \"a/b\": \"a\" would have to be both a file and a folder"},
      {"a file inside, then the file",
       {Whole("a/b/c", "1"), Whole("a/b", "2")},
       "output files \"a/b\" and \"a/b/c\": \"a/b\" would have to be both a file and a folder"},
      {"a file inside a file on the disk",
       {Whole("fine.txt", "1"), Whole("disk_file/x", "2")},
       "refused output file \"disk_file/x\": it needs \"disk_file\" as a folder, but the "
       "output folder holds a file there"},
      {"a file where the disk holds a folder",
       {Whole("fine.txt", "1"), Whole("disk_folder", "2")},
       "refused output file \"disk_folder\": it names something in the output folder that is "
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Write(c.files, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(FilesWritten(), 1);  // disk_file only
  }
}

TEST_F(PluginOutputTest, AppendsGoAtTheEndAndStartAFileWhenNeeded) {
  std::string error;
  // The insertion into x.h comes after the append but still lands at its marker, above "two". The
  // first append to new.txt starts the file with "a", and the second, spelled "./new.txt", adds
  // "b" to it.
  ASSERT_TRUE(Write({Whole("x.h", "one\n// @@tvx_insertion_point(p)\n"), Append("x.h", "two\n"),
                     Append("new.txt", "a"), Insertion("x.h", "p", "inserted\n"),
                     Append("./new.txt", "b")},
                    &error))
      << error;
  EXPECT_EQ(Read("x.h"), "one\ninserted\n// @@tvx_insertion_point(p)\ntwo\n");
  EXPECT_EQ(Read("new.txt"), "ab");

  // An append that starts a file counts as writing it, so a whole file of that name later in the
  // response is a second write.
  EXPECT_FALSE(Write({Append("y.h", "a"), Whole("y.h", "b")}, &error));
  EXPECT_EQ(error, "output file \"y.h\" written twice");
}

}  // namespace
}  // namespace tvxgen
