// The tvxgen command line: include roots, registered paths, outputs and
// exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/command_line_flags.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/wire_writer.h"
#include "tests/tools/tvxgen/test_util.h"

namespace tvxgen {
namespace {

namespace fs = std::filesystem;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tvxgen_cli_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "benchmarks" / "datasets");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const fs::path& relative, const std::string& text) {
    std::ofstream(root_ / relative) << text;
  }
  std::string Read(const fs::path& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  int Run(std::vector<std::string> args) {
    err_.str("");
    return RunTvxgen(args, err_, &judge_);
  }
  std::string R(const fs::path& relative) { return (root_ / relative).string(); }
  // A plugin that reads its request and answers with `response`.
  std::string Plugin(const std::string& name, const std::string& response) {
    std::ofstream(root_ / (name + ".bin"), std::ios::binary) << response;
    std::ofstream(root_ / name) << "#!/bin/sh\ncat >/dev/null\ncat '" << R(name + ".bin") << "'\n";
    ::chmod(R(name).c_str(), 0755);
    return R(name);
  }
  // RunTvxgenInChild (test_util.h), its standard error in `err_`.
  int RunInChild(const std::vector<std::string>& args, const fs::path& folder,
                 const std::function<void()>& before, const std::function<void(pid_t)>& during) {
    std::string text;
    const int status = RunTvxgenInChild(args, folder, before, during, &text);
    err_.str(text);
    return status;
  }

  fs::path root_;
  std::ostringstream err_;
  PoolJudge judge_;
};

TEST_F(CommandLineTest, WritesDescriptionsAndLayoutUnderRegisteredPaths) {
  Write("benchmarks/datasets/d.tvx",
        "syntax = \"tvx3\"; package d; import \"benchmarks.tvx\"; message D { int32 x = 1; }");
  Write("benchmarks/benchmarks.tvx", "syntax = \"tvx2\"; package b; message B { }");
  // The deepest root that holds a file decides its registered path.
  ASSERT_EQ(Run({"-I", R(""), "-I" + R("benchmarks"), "--descriptor_out=" + R("out"),
                 "--layout_out=" + R("out/layout.json"), R("benchmarks/datasets/d.tvx"),
                 R("benchmarks/benchmarks.tvx")}),
            0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  const std::string description = Read("out/datasets/d.tvx.bin");
  EXPECT_EQ(description.substr(0, 12), std::string("\x0a\x0e") + "datasets/d");
  EXPECT_FALSE(Read("out/benchmarks.tvx.bin").empty());
  EXPECT_EQ(Read("out/layout.json"),
            "{\"files\":[\n"
            " {\"name\":\"datasets/d.tvx\",\"package\":\"d\",\"description_bytes\":" +
                std::to_string(description.size()) +
                ",\"types\":[\n"
                "  {\"full_name\":\"d.D\",\"table_index\":0,\"layout\":[\"x\"],\"has_bits\":{}}]},\n"
                " {\"name\":\"benchmarks.tvx\",\"package\":\"b\",\"description_bytes\":24,"
                "\"types\":[\n"
                "  {\"full_name\":\"b.B\",\"table_index\":0,\"layout\":[],\"has_bits\":{}}]}\n"
                "]}\n");
}

TEST_F(CommandLineTest, SourceInfoOnlyWithItsFlag) {
  Write("s.tvx", "syntax = \"tvx2\";\n// M\nmessage M { }\n");
  ASSERT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("plain"), R("s.tvx")}), 0) << err_.str();
  ASSERT_EQ(Run({"-I", R(""), "--include_source_info", "--descriptor_out=" + R("info"),
                 R("s.tvx")}),
            0)
      << err_.str();
  const std::string plain = Read("plain/s.tvx.bin");
  const std::string info = Read("info/s.tvx.bin");
  // The same description with field 9 (tag 0x4a) between the messages and
  // the syntax.
  EXPECT_EQ(plain.find('\x4a'), std::string::npos);
  ASSERT_NE(info.find('\x4a'), std::string::npos);
  EXPECT_EQ(info.substr(0, info.find('\x4a')), plain);
  EXPECT_NE(info.find(" M\n"), std::string::npos);  // the leading comment
}

TEST_F(CommandLineTest, FileWithoutSyntaxIsReadAsTvx2WithAWarning) {
  Write("empty.tvx", "");
  Write("plain.tvx", "\xEF\xBB\xBFmessage M { optional int32 a = 1; }\n");
  ASSERT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("out"), R("empty.tvx"), R("plain.tvx")}),
            0);
  const std::string warning =
      ": warning: No syntax specified for the tvx file. Please use 'syntax = \"tvx2\";' or "
      "'syntax = \"tvx3\";' to specify a syntax version. (Defaulted to tvx2 syntax.)\n";
  EXPECT_EQ(err_.str(), R("empty.tvx") + warning + R("plain.tvx") + warning);
  EXPECT_NE(Read("out/plain.tvx.bin").find("M"), std::string::npos);
}

TEST_F(CommandLineTest, FailuresExitWithOneAndOneLinePerProblem) {
  Write("bad.tvx", "syntax = \"tvx2\";\nmessage M {\n  optional Nope a = 1;\n"
                   "  optional int32 b = 0;\n}\n");
  const std::string out = "--descriptor_out=" + R("out");
  EXPECT_EQ(Run({"-I", R(""), out, R("bad.tvx")}), 1);
  EXPECT_EQ(err_.str(), R("bad.tvx") + ":4:3: Field numbers must be positive integers.\n" +
                            R("bad.tvx") + ":3:12: \"Nope\" is not defined.\n");

  // A named file that cannot be read says why.
  const std::pair<std::vector<std::string>, std::string> unread[] = {
      {{"-I", R(""), out, R("missing.tvx")}, R("missing.tvx") + ": no such file\n"},
      {{"-I", R(""), out, R("benchmarks")}, R("benchmarks") + ": is not a regular file\n"},
      {{"-I", R("benchmarks"), "-I", R("benchmarks/datasets"), out, R("bad.tvx")},
       R("bad.tvx") + ": lies under no -I root (the roots are \"" + R("benchmarks") +
           "\" and \"" + R("benchmarks/datasets") + "\")\n"},
  };
  for (const auto& [args, report] : unread) {
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_.str(), report);
  }

  EXPECT_EQ(Run({"-I", R(""), "--frobnicate", out, R("bad.tvx")}), 1);
  EXPECT_EQ(err_.str().substr(0, 36), "tvxgen: unknown flag \"--frobnicate\"\n");

  EXPECT_EQ(Run({"-I", R("")}), 1);
  EXPECT_EQ(err_.str().substr(0, 23), "tvxgen: no input files\n");

  // A file whose registered name an earlier root also holds would be
  // replaced by that other file wherever it is imported.
  Write("benchmarks/datasets/d.tvx", "syntax = \"tvx2\";");
  fs::create_directories(root_ / "datasets");
  Write("datasets/d.tvx", "syntax = \"tvx2\";");
  EXPECT_EQ(Run({"-I", R(""), "-I", R("benchmarks"), out, R("benchmarks/datasets/d.tvx")}), 1);
  EXPECT_EQ(err_.str(), R("benchmarks/datasets/d.tvx") + ": is shadowed by \"" +
                            (root_ / "datasets/d.tvx").lexically_normal().string() +
                            "\", found first under the registered path \"datasets/d.tvx\"\n");

  // An output that cannot be written is a failure too.
  Write("ok.tvx", "syntax = \"tvx2\";");
  Write("blocker", "");
  EXPECT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("blocker/sub"), R("ok.tvx")}), 1);
  EXPECT_NE(err_.str().find("tvxgen: "), std::string::npos);
}

// --help prints the usage on standard output and runs nothing else, wherever
// it stands among the arguments.
TEST_F(CommandLineTest, HelpPrintsTheUsageAndDoesNothingElse) {
  Write("ok.tvx", "syntax = \"tvx2\"; message M { }");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{"-I", R(""), "--descriptor_out=" + R("out"), R("ok.tvx"),
                                 "--help", "--frobnicate"}}) {
    std::ostringstream out;
    err_.str("");
    EXPECT_EQ(RunTvxgen(args, out, err_, &judge_), 0);
    EXPECT_EQ(out.str(), HelpText());
    EXPECT_EQ(err_.str(), "");
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
  // Standard output that takes nothing, as /dev/full.
  struct Full : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } full;
  std::ostream out(&full);
  for (const auto& [flag, what] : {std::pair<std::string, std::string>{"--help", "the help text"},
                                   {"--version", "the version"}}) {
    out.clear();
    err_.str("");
    EXPECT_EQ(RunTvxgen({flag}, out, err_, &judge_), 1) << flag;
    EXPECT_EQ(err_.str(), "tvxgen: cannot write " + what + " to standard output\n");
  }
}

// A slip on the command line is refused before anything is read or written,
// in one line naming the flag, followed by the synopsis; a missing -I root is
// a warning, and the run goes on.
TEST_F(CommandLineTest, UsageErrorsNameTheFlag) {
  Write("m.tvx", "syntax = \"tvx2\"; package m; message M { optional int32 a = 1; }");
  Write("a_file", "");
  fs::create_directories(root_ / "a_dir");
  const std::string m = R("m.tvx");
  const std::string out = "--cpp_out=" + R("out");
  struct Case {
    std::vector<std::string> args;  // after -I <root>
    std::string message;            // the first line, or all of it for a run
    bool usage_error;               // refused with the synopsis, exit status 1
  };
  const Case cases[] = {
      // An empty value, as an unset shell variable in --cpp_out=$OUT gives.
      {{"--cpp_out=", m}, "tvxgen: --cpp_out needs a directory, not an empty value", true},
      {{"--descriptor_out=", m},
       "tvxgen: --descriptor_out needs a directory, not an empty value", true},
      {{"--layout_out=", m}, "tvxgen: --layout_out needs a file name, not an empty value", true},
      {{"-I", "", out, m}, "tvxgen: -I needs a directory, not an empty value", true},
      {{"--plugin=", "--plugin_out=" + R("out"), m},
       "tvxgen: --plugin needs a program, not an empty value", true},
      {{"--plugin=p", "--plugin_out=", m},
       "tvxgen: --plugin_out needs a directory, not an empty value", true},
      {{out, "--cpp_table_parse_from=", m},
       "tvxgen: --cpp_table_parse_from needs a field count from 1 to 536870911, not an empty value",
       true},
      // A value that is missing or not wanted.
      {{"--cpp_out", m}, "tvxgen: --cpp_out needs a directory (--cpp_out=<dir>)", true},
      {{out, m, "-I"}, "tvxgen: -I needs a directory (-I <dir>)", true},
      {{out, "--cpp_table_parse_from", m},
       "tvxgen: --cpp_table_parse_from needs a field count from 1 to 536870911 "
       "(--cpp_table_parse_from=<fields>)",
       true},
      {{"--descriptor_out=" + R("out"), "--include_source_info=yes", m},
       "tvxgen: --include_source_info takes no value", true},
      // A flag where -I's value should be: the value was left out.
      {{"-I", out, m},
       "tvxgen: -I needs a directory, not the flag \"" + out + "\" that follows it", true},
      {{"-I", "-x", out, m}, "tvxgen: -I needs a directory, not the flag \"-x\" that follows it",
       true},
      {{out, "--cpp_table_parse_from=many", m},
       "tvxgen: --cpp_table_parse_from needs a field count from 1 to 536870911, not \"many\"",
       true},
      // A single-valued flag given twice; -I is meant to be repeated.
      {{"--cpp_out=" + R("o1"), "--cpp_out=" + R("o2"), m},
       "tvxgen: --cpp_out is given twice, as \"" + R("o1") + "\" and as \"" + R("o2") +
           "\": give it once",
       true},
      {{"--layout_out=" + R("out/a.json"), "--layout_out=" + R("out/a.json"), m},
       "tvxgen: --layout_out is given twice, as \"" + R("out/a.json") + "\" and as \"" +
           R("out/a.json") + "\": give it once",
       true},
      {{"--plugin=p", "--plugin_out=" + R("out"), "--plugin_parameter=",
        "--plugin_parameter=x", m},
       "tvxgen: --plugin_parameter is given twice, as \"\" and as \"x\": give it once", true},
      {{"-I", R(""), out, m}, "", false},
      {{"--descriptor_out=" + R("out"), "--include_source_info", "--include_source_info", m}, "",
       false},
      // Unknown flags, no input, no output, flags that mean nothing alone.
      {{out, "--cpp-out=" + R("out"), m}, "tvxgen: unknown flag \"--cpp-out=" + R("out") + "\"",
       true},
      {{out, "-o", m}, "tvxgen: unknown flag \"-o\"", true},
      {{out}, "tvxgen: no input files", true},
      {{m},
       "tvxgen: nothing to write: give --descriptor_out, --layout_out, --cpp_out, --outline_out "
       "or --plugin",
       true},
      {{"--include_source_info", m}, "tvxgen: --include_source_info needs --descriptor_out",
       true},
      {{"--descriptor_out=" + R("out"), "--cpp_table_parse_from=2", m},
       "tvxgen: --cpp_table_parse_from needs --cpp_out", true},
      {{"--plugin_out=" + R("out"), m}, "tvxgen: --plugin and --plugin_out go together", true},
      // Output paths of the wrong kind; a folder that does not exist is made.
      {{"--cpp_out=" + R("a_file"), m},
       "tvxgen: --cpp_out names \"" + R("a_file") + "\", which is not a directory", true},
      {{"--descriptor_out=" + R("a_file"), m},
       "tvxgen: --descriptor_out names \"" + R("a_file") + "\", which is not a directory", true},
      {{"--plugin=p", "--plugin_out=" + R("a_file"), m},
       "tvxgen: --plugin_out names \"" + R("a_file") + "\", which is not a directory", true},
      {{"--layout_out=" + R("a_dir"), m},
       "tvxgen: --layout_out names \"" + R("a_dir") + "\", which is a directory, not a file",
       true},
      // A folder that does not exist under a file cannot be made.
      {{"--cpp_out=" + R("a_file/x"), m},
       "tvxgen: --cpp_out names \"" + R("a_file/x") + "\", but \"" + R("a_file") +
           "\" is not a directory",
       true},
      {{"--descriptor_out=" + R("out"), "--layout_out=" + R("a_file/deeper/l.json"), m},
       "tvxgen: --layout_out names \"" + R("a_file/deeper/l.json") + "\", but \"" + R("a_file") +
           "\" is not a directory",
       true},
      {{"--cpp_out=" + R("out/new/deeper"), m}, "", false},
      // Roots that are not there are named; the run fails only when a named
      // file is then found under no root.
      {{"-I", R("no/such/root"), out, m},
       "tvxgen: warning: -I root \"" + R("no/such/root") + "\" does not exist\n", false},
      {{"-I" + R("a_file"), out, m},
       "tvxgen: warning: -I root \"" + R("a_file") + "\" is not a directory\n", false},
      // A value that starts with a flag is most likely two flags run together.
      {{"-I--layout_out=x", out, m},
       "tvxgen: warning: the value of -I, \"--layout_out=x\", starts with the flag "
       "--layout_out\ntvxgen: warning: -I root \"--layout_out=x\" does not exist\n",
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R("")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    for (const char* folder : {"out", "o1", "o2"}) fs::remove_all(root_ / folder);
    if (c.usage_error) {
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), c.message);
      EXPECT_EQ(err_.str().rfind(c.message + "\nusage: tvxgen [-I <dir>]... ", 0), 0u)
          << err_.str();
      for (const char* folder : {"out", "o1", "o2"}) EXPECT_FALSE(fs::exists(root_ / folder));
    } else {
      EXPECT_EQ(Run(args), 0);
      EXPECT_EQ(err_.str(), c.message);
    }
  }

  // Two flags run together write into a folder of the working folder named
  // after the second; the plugin's parameter is free text.
  const std::string run_together = "--layout_out=x.json";
  fs::remove_all(run_together);
  EXPECT_EQ(Run({"-I", R(""), "--cpp_out=" + run_together, m}), 0);
  EXPECT_EQ(err_.str(), "tvxgen: warning: the value of --cpp_out, \"--layout_out=x.json\", starts "
                        "with the flag --layout_out\n");
  EXPECT_TRUE(fs::is_directory(run_together));
  fs::remove_all(run_together);

  // With only a missing root, the file lies under none.
  EXPECT_EQ(Run({"-I", R("no/such/root"), out, m}), 1);
  EXPECT_EQ(err_.str(), "tvxgen: warning: -I root \"" + R("no/such/root") +
                            "\" does not exist\n" + m + ": lies under no -I root (the root is \"" +
                            R("no/such/root") + "\")\n");
}

// The manual's tvxgen page shows the help text as the tool prints it.
TEST_F(CommandLineTest, ManualShowsTheHelpText) {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/docs/tvxgen.md");
  std::ostringstream page;
  page << in.rdbuf();
  const std::string block = "```text\n$ $HOME/tarvex/bin/tvxgen --help\n" + HelpText() + "```\n";
  EXPECT_NE(page.str().find(block), std::string::npos)
      << HelpText();
}

// Generated C++ names its per-file symbols after the file stem (the file
// name without folder, ".tvx", "_", "-" and "."), in the package's namespace:
// two files of one run with one stem in one package are refused before any
// output of the run (descriptions and layout included) is written, naming
// both.
TEST_F(CommandLineTest, FilesSharingAStemInOnePackageAreRefusedForCpp) {
  fs::create_directories(root_ / "x");
  fs::create_directories(root_ / "y");
  Write("x/common.tvx", "syntax = \"tvx2\"; package p; message A { }");
  Write("y/common.tvx", "syntax = \"tvx2\"; package p; message B { }");
  Write("y/other.tvx", "syntax = \"tvx2\"; package q; message C { }");
  Write("x/other.tvx", "syntax = \"tvx2\"; package p; message D { }");
  Write("foo_1.tvx", "syntax = \"tvx2\"; package p; message E { }");
  Write("foo1.tvx", "syntax = \"tvx2\"; package p; message F { }");
  Write("importer.tvx",
        "syntax = \"tvx2\"; package p; import \"y/common.tvx\"; message G { }");
  Write("Common.tvx", "syntax = \"tvx2\"; package p; import \"importer.tvx\"; message H { }");
  struct Case {
    std::vector<std::string> files;
    std::string error;  // empty: generated
  };
  const auto clash = [this](const std::string& a, const std::string& b, const std::string& stem) {
    return R(b) + ": \"" + R(a) + "\" and \"" + R(b) +
           "\" would both define the C++ symbols of the file stem \"" + stem +
           "\" in package \"p\": rename one of them (the stem is the file name without the "
           "folder, \".tvx\", \"_\", \"-\" and \".\")\n";
  };
  const Case cases[] = {
      {{"x/common.tvx", "y/common.tvx"}, clash("x/common.tvx", "y/common.tvx", "Common")},
      {{"foo_1.tvx", "foo1.tvx"}, clash("foo_1.tvx", "foo1.tvx", "Foo1")},
      // An import is linked with its importer as much as a named file.
      {{"Common.tvx"}, clash("Common.tvx", "y/common.tvx", "Common")},
      // Another package is another namespace.
      {{"x/other.tvx", "y/other.tvx"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R(""), "--descriptor_out=" + R("out"),
                                     "--layout_out=" + R("out/layout.json"),
                                     "--cpp_out=" + R("out")};
    for (const std::string& file : c.files) args.push_back(R(file));
    SCOPED_TRACE(args.back());
    fs::remove_all(root_ / "out");
    EXPECT_EQ(Run(args), c.error.empty() ? 0 : 1);
    EXPECT_EQ(err_.str(), c.error);
    EXPECT_EQ(fs::exists(root_ / "out"), c.error.empty());
  }
  // Without C++ output the stems do not matter.
  EXPECT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("out"), R("x/common.tvx"),
                 R("y/common.tvx")}),
            0)
      << err_.str();
}

// Names that would collide in generated C++ refuse a run with C++ output
// before anything of it is written; the other outputs keep such files.
TEST_F(CommandLineTest, CppNameClashesAreRefusedBeforeAnyOutput) {
  Write("n.tvx", "syntax = \"tvx2\";\npackage p;\nmessage M {\n  repeated int32 foo = 1;\n"
                 "  optional int32 foo_size = 2;\n}\n");
  const std::string refused =
      R("n.tvx") + ":5:3: field \"foo_size\" of \"p.M\" and repeated field \"foo\" of \"p.M\" (" +
      R("n.tvx") + ":4:3) would both use the C++ name \"foo_size\" in class \"p::M\": rename "
      "one of them (C++ output only, --cpp_out)\n";
  EXPECT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("out"), "--layout_out=" + R("out/l.json"),
                 "--cpp_out=" + R("out"), R("n.tvx")}),
            1);
  EXPECT_EQ(err_.str(), refused);
  EXPECT_FALSE(fs::exists(root_ / "out"));
  ASSERT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("out"), "--layout_out=" + R("out/l.json"),
                 R("n.tvx")}),
            0)
      << err_.str();
  EXPECT_TRUE(fs::exists(root_ / "out/n.tvx.bin"));
  EXPECT_TRUE(fs::exists(root_ / "out/l.json"));

  // Generated files include each other by registered path.
  Write("q\"uote.tvx", "syntax = \"tvx2\"; package p; message Q { }");
  EXPECT_EQ(Run({"-I", R(""), "--cpp_out=" + R("quoted"), R("q\"uote.tvx")}), 1);
  EXPECT_EQ(err_.str(), R("q\"uote.tvx") +
                            ": the registered path \"q\"uote.tvx\" holds a quote, backslash or "
                            "control character, which C++ output (--cpp_out) cannot include: "
                            "rename the file\n");
  EXPECT_FALSE(fs::exists(root_ / "quoted"));
}

// A program that links the C++ classes of two files whose extensions of one
// type share a number aborts at start-up, when the runtime registers the
// second file: C++ output refuses such files, however they reach the run,
// at the second one's number. The pool only warns of them, so the other
// outputs keep them, with its warning, as they keep its other warnings.
TEST_F(CommandLineTest, ExtensionsOfOneNumberInTwoFilesAreRefusedForCpp) {
  Write("a.tvx", "syntax = \"tvx2\";\npackage a;\nmessage M { extensions 100 to 199; }\n"
                 "extend M { optional int32 x = 100; }\n");
  Write("b.tvx", "syntax = \"tvx2\";\npackage b;\nimport \"a.tvx\";\n"
                 "extend a.M { optional int32 y = 100; }\n");
  Write("c.tvx", "syntax = \"tvx2\";\npackage c;\nimport \"a.tvx\";\n"
                 "message H {\n  extend a.M { optional string z = 101; }\n}\n");
  Write("d.tvx", "syntax = \"tvx2\";\npackage d;\nimport \"a.tvx\";\nimport \"c.tvx\";\n"
                 "message H {\n  extend a.M { repeated int32 w = 101; }\n}\n");
  Write("user.tvx", "syntax = \"tvx2\"; package u; import \"b.tvx\"; message U { }");
  Write("e.tvx", "syntax = \"tvx2\";\npackage e;\nenum E {\n  E_FOO = 0;\n  Foo = 1;\n}\n");
  const std::string refused_b =
      R("b.tvx") + ":4:33: extension \"b.y\" of \"a.M\" has number 100, as extension \"a.x\" of " +
      R("a.tvx") + " has: a program linking the C++ classes of both files aborts at start-up, "
      "so give one of them another number (C++ output only, --cpp_out)\n";
  const std::string warned_b = R("b.tvx") +
                               ":4:14: warning: Extension number 100 has already been used in "
                               "\"a.M\" by extension \"a.x\" defined in a.tvx.\n";
  const std::string warned_e =
      R("e.tvx") + ":5:3: warning: Enum name Foo has the same name as E_FOO if you ignore case "
      "and strip out the enum name prefix (if any). This is error-prone and can lead to "
      "undefined behavior. Please avoid doing this. If you are using allow_alias, please "
      "assign the same numeric value to both enums.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool written;
  };
  const std::string cpp = "--cpp_out=" + R("out");
  const std::string descriptions = "--descriptor_out=" + R("out");
  const Case cases[] = {
      {{cpp, R("a.tvx"), R("b.tvx")}, refused_b, false},
      {{cpp, R("b.tvx"), R("a.tvx")}, refused_b, false},
      // The import is linked with its importer.
      {{cpp, R("b.tvx")}, refused_b, false},
      // Both files imports of the one named.
      {{cpp, R("user.tvx")}, refused_b, false},
      {{descriptions, cpp, R("b.tvx")}, refused_b, false},
      // Extensions declared in a type's scope.
      {{cpp, R("d.tvx")},
       R("d.tvx") + ":6:35: extension \"d.H.w\" of \"a.M\" has number 101, as extension "
                    "\"c.H.z\" of " + R("c.tvx") + " has: a program linking the C++ classes of "
                    "both files aborts at start-up, so give one of them another number (C++ "
                    "output only, --cpp_out)\n",
       false},
      // Distinct numbers register together.
      {{cpp, R("a.tvx"), R("c.tvx")}, "", true},
      {{descriptions, R("a.tvx"), R("b.tvx")}, warned_b, true},
      {{"--layout_out=" + R("out/l.json"), R("user.tvx")}, warned_b, true},
      {{cpp, R("e.tvx")}, warned_e, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R("")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    fs::remove_all(root_ / "out");
    EXPECT_EQ(Run(args), c.written ? 0 : 1);
    EXPECT_EQ(err_.str(), c.err);
    EXPECT_EQ(fs::exists(root_ / "out"), c.written);
  }
}

// Every output takes oneofs, nested ones too: C++ output gives each a case
// enum and accessor, and a tvx3 `optional` field (a oneof of its own only
// in the description) stays a field with presence.
TEST_F(CommandLineTest, OneofsCompileToEveryOutput) {
  Write("o.tvx", "syntax = \"tvx2\";\npackage p;\nmessage M {\n  optional int32 a = 1;\n"
                 "  oneof pick { int32 x = 2; string y = 3; }\n"
                 "  message N {\n    oneof inner { bool z = 1; }\n  }\n}\n");
  Write("opt.tvx", "syntax = \"tvx3\"; package q; message O { optional int32 v = 1; }");
  const std::string plugin = R("plugin.sh");
  // It keeps its request and answers with one empty file, "f".
  std::ofstream(plugin) << "#!/bin/sh\ncat > '" << R("request.bin")
                        << "'\nprintf '\\032\\003\\012\\001f'\n";
  ::chmod(plugin.c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted, and `written` holds `text`
    std::string written;
    std::string text;
  };
  const Case cases[] = {
      {{"--cpp_out=" + R("out"), R("o.tvx")}, "", "out/o.tvx.h", "PickCase pick_case() const;"},
      {{"--descriptor_out=" + R("out"), "--cpp_out=" + R("out"), R("o.tvx")}, "",
       "out/o.tvx.h", "InnerCase inner_case() const;"},
      {{"--descriptor_out=" + R("out"), R("o.tvx")}, "", "out/o.tvx.bin", "pick"},
      {{"--plugin=" + plugin, "--plugin_out=" + R("out"), R("o.tvx")}, "", "request.bin", "pick"},
      {{"--cpp_out=" + R("out"), R("opt.tvx")}, "", "out/opt.tvx.h", "class O "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R("")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front());
    fs::remove_all(root_ / "out");
    fs::remove(root_ / "request.bin");
    EXPECT_EQ(Run(args), c.error.empty() ? 0 : 1);
    EXPECT_EQ(err_.str(), c.error);
    if (c.error.empty()) {
      EXPECT_NE(Read(c.written).find(c.text), std::string::npos) << c.written;
    } else {
      EXPECT_FALSE(fs::exists(root_ / "out"));
    }
  }
}

// Options on a oneof and on an extension range, built-in names and custom
// ones, reach every output; the runtime's interpreter judges them, so a
// custom option of another options type or a name no options type has is
// refused with its words, at the option's place.
TEST_F(CommandLineTest, OneofAndExtensionRangeOptionsCompileToEveryOutput) {
  const std::string head =
      "syntax = \"tvx2\";\npackage p;\nimport \"veltra/tarvex/descriptor.tvx\";\n"
      "extend veltra.tarvex.OneofOptions { optional int32 weight = 50000; }\n"
      "extend veltra.tarvex.ExtensionRangeOptions { optional string owner = 50000; }\n";
  Write("ok.tvx", head + "message M {\n  oneof pick {\n    option (weight) = 3;\n"
                         "    int32 x = 1;\n  }\n"
                         "  extensions 100 to 199, 300 [(owner) = \"me\"];\n}\n");
  Write("swapped.tvx", head + "message M {\n  oneof pick {\n    option (owner) = \"me\";\n"
                              "    int32 x = 1;\n  }\n}\n");
  Write("plain.tvx", head + "message M {\n  extensions 100 [deprecated = true];\n}\n");
  const std::string plugin = R("plugin.sh");
  std::ofstream(plugin) << "#!/bin/sh\ncat > '" << R("request.bin")
                        << "'\nprintf '\\032\\003\\012\\001f'\n";
  ::chmod(plugin.c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string error;    // empty: accepted, and `written` holds `text`
    std::string written;
    std::string text;
  };
  const std::string cpp = "--cpp_out=" + R("out");
  const Case cases[] = {
      {{cpp, R("ok.tvx")}, "", "out/ok.tvx.h", "PickCase pick_case() const;"},
      // The options travel as uninterpreted ones; the names show in the bytes.
      {{"--descriptor_out=" + R("out"), R("ok.tvx")}, "", "out/ok.tvx.bin", "owner"},
      {{"--descriptor_out=" + R("out"), R("ok.tvx")}, "", "out/ok.tvx.bin", "weight"},
      {{"--layout_out=" + R("out/l.json"), R("ok.tvx")}, "", "out/l.json", "\"p.M\""},
      {{"--plugin=" + plugin, "--plugin_out=" + R("out"), R("ok.tvx")}, "", "request.bin",
       "owner"},
      {{cpp, R("swapped.tvx")},
       R("swapped.tvx") + ":8:5: Option field \"(owner)\" is not a field or extension of "
                          "message \"OneofOptions\".\n",
       "", ""},
      {{"--descriptor_out=" + R("out"), R("plain.tvx")},
       R("plain.tvx") + ":7:19: Option \"deprecated\" unknown. Ensure that your tvx definition "
                        "file imports the tvx which defines the option.\n",
       "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R(""), "-I", TARVEX_SOURCE_DIR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    fs::remove_all(root_ / "out");
    fs::remove(root_ / "request.bin");
    EXPECT_EQ(Run(args), c.error.empty() ? 0 : 1);
    EXPECT_EQ(err_.str(), c.error);
    if (c.error.empty()) {
      EXPECT_NE(Read(c.written).find(c.text), std::string::npos) << c.written;
    } else {
      EXPECT_FALSE(fs::exists(root_ / "out"));
    }
  }
}

// A field of a map-entry type declared by hand is a map to the runtime, and
// C++ output stores it as one, as it stores map<key, value>. The runtime
// refuses the other shapes of an explicit map_entry (the entry not nested
// beside its field, a singular field, an entry named for another field).
TEST_F(CommandLineTest, FieldsOfHandDeclaredMapEntriesAreMapsWhereTheRuntimeTakesThem) {
  const std::string entry =
      "message VEntry {\n  option map_entry = true;\n"
      "  optional int32 key = 1;\n  optional string value = 2;\n}\n";
  const std::string nested = "syntax = \"tvx2\";\npackage p;\nmessage M {\n" + entry;
  Write("nested.tvx", nested + "  repeated VEntry v = 1;\n}\n");
  Write("top.tvx", "syntax = \"tvx2\";\npackage p;\n" + entry +
                       "message M {\n  repeated VEntry v = 1;\n}\n");
  Write("single.tvx", nested + "  optional VEntry v = 1;\n}\n");
  Write("other.tvx", nested + "  repeated VEntry w = 1;\n}\n");
  const std::string explicit_entry =
      ": map_entry should not be set explicitly. Use map<KeyType, ValueType> instead.\n";
  struct Case {
    const char* out_flag;
    const char* file;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"--cpp_out=", "nested.tvx", ""},
      {"--descriptor_out=", "nested.tvx", ""},
      {"--cpp_out=", "top.tvx", R("top.tvx") + ":9:12" + explicit_entry},
      {"--descriptor_out=", "single.tvx", R("single.tvx") + ":9:12" + explicit_entry},
      {"--cpp_out=", "other.tvx", R("other.tvx") + ":9:12" + explicit_entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out_flag) + c.file);
    fs::remove_all(root_ / "out");
    EXPECT_EQ(Run({"-I", R(""), c.out_flag + R("out"), R(c.file)}), c.error.empty() ? 0 : 1);
    EXPECT_EQ(err_.str(), c.error);
    EXPECT_EQ(fs::exists(root_ / "out"), c.error.empty());
  }
}

TEST_F(CommandLineTest, TableParseFromTakesAFieldCount) {
  Write("t.tvx", "syntax = \"tvx2\"; package t; message T { optional int32 a = 1; optional int32 b = 2; }");
  for (const std::string value : {"0", "x", "-1", "2x", "536870912", "9999999999",
                                   "99999999999999999999999"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Run({"-I", R(""), "--cpp_out=" + R("out"), "--cpp_table_parse_from=" + value, R("t.tvx")}),
              1);
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')),
              "tvxgen: --cpp_table_parse_from needs a field count from 1 to 536870911, not \"" +
                  value + "\"");
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
  ASSERT_EQ(Run({"-I", R(""), "--cpp_out=" + R("out"), "--cpp_table_parse_from=2", R("t.tvx")}), 0)
      << err_.str();
  EXPECT_NE(Read("out/t.tvx.cc").find("TableParseFields(this"), std::string::npos);
  for (const std::string value : {"3", "536870911"}) {
    ASSERT_EQ(Run({"-I", R(""), "--cpp_out=" + R("out"), "--cpp_table_parse_from=" + value,
                   R("t.tvx")}),
              0);
    EXPECT_EQ(Read("out/t.tvx.cc").find("TableParseFields(this"), std::string::npos);
  }
}

// A run that fails, however late, leaves every output as it was before it:
// absent where there was none, and where a good run wrote them, that run's
// files, their bytes, inodes and times, though the schema has changed since.
TEST_F(CommandLineTest, AFailedRunLeavesEveryOutputAsItWas) {
  fs::create_directories(root_ / "s/sub");
  Write("s/sub/b.tvx", "syntax = \"tvx2\"; package b; message B { }");
  Write("a_file", "");
  // Plugins answering with `response` after reading their request.
  const auto plugin = [this](const std::string& name, const std::string& response) {
    std::ofstream(root_ / (name + ".bin"), std::ios::binary) << response;
    std::ofstream(root_ / name) << "#!/bin/sh\ncat >/dev/null\ncat '" << R(name + ".bin") << "'\n";
    ::chmod(R(name).c_str(), 0755);
    return R(name);
  };
  WireWriter file;
  file.Bytes(1, "p.txt");
  file.Bytes(3, "the plugin's output");
  WireWriter answer, answer_with_error;
  answer.Record(3, file);
  answer_with_error.Bytes(1, "no luck");
  answer_with_error.Record(3, file);
  const std::string answering = plugin("answering", answer.bytes());
  const std::string erring = plugin("erring", answer_with_error.bytes());
  const std::string failing = R("failing");
  std::ofstream(failing) << "#!/bin/sh\ncat >/dev/null\nexit 3\n";
  ::chmod(failing.c_str(), 0755);

  const std::vector<std::string> outputs = {"-I", R("s"), "--descriptor_out=" + R("w/d"),
                                            "--layout_out=" + R("w/l.json")};
  const auto with = [&outputs](std::vector<std::string> more) {
    more.insert(more.begin(), outputs.begin(), outputs.end());
    return more;
  };
  const std::string plugin_out = "--plugin_out=" + R("p");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string first_line;
    bool file_in_the_way;  // o/sub is a file
  };
  const Case cases[] = {
      {"a plugin that exits with status 3",
       with({"--cpp_out=" + R("o"), "--plugin=" + failing, plugin_out, R("s/a.tvx")}),
       "tvxgen: " + failing + ": exited with status 3", false},
      {"a plugin's response with an error beside a file",
       with({"--cpp_out=" + R("o"), "--plugin=" + erring, plugin_out, R("s/a.tvx")}),
       "a.tvx: no luck", false},
      {"a folder under a file",
       with({"--cpp_out=" + R("a_file/x"), R("s/a.tvx")}),
       "tvxgen: --cpp_out names \"" + R("a_file/x") + "\", but \"" + R("a_file") +
           "\" is not a directory",
       false},
      {"a file where a named file's folder goes",
       with({"--cpp_out=" + R("o"), "--plugin=" + answering, plugin_out, R("s/a.tvx"),
             R("s/sub/b.tvx")}),
       "tvxgen: cannot write \"" + R("o") + "/sub/b.tvx.h\": it needs \"" + R("o/sub") +
           "\" as a folder, but it is not one",
       true},
  };
  for (const bool after_a_good_run : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (after_a_good_run ? ", after a good run" : ""));
      for (const char* folder : {"w", "o", "p"}) fs::remove_all(root_ / folder);
      Write("s/a.tvx", "syntax = \"tvx2\"; package a; message A { optional int32 x = 1; }");
      if (after_a_good_run) {
        ASSERT_EQ(Run(with({"--cpp_out=" + R("o"), "--plugin=" + answering, plugin_out,
                            R("s/a.tvx")})),
                  0)
            << err_.str();
      }
      Write("s/a.tvx", "syntax = \"tvx2\"; package a; message A { optional int64 y = 2; }");
      if (c.file_in_the_way) {
        fs::create_directories(root_ / "o");
        Write("o/sub", "");
      }
      const auto before = DiskState(root_);
      EXPECT_EQ(Run(c.args), 1);
      EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), c.first_line);
      EXPECT_EQ(DiskState(root_), before);
    }
  }
}

// No output may replace a file the run reads or the plugin program it runs,
// whoever writes it and however it is spelled, and no two outputs may share
// a path: such a run is refused before it writes, naming both, with every
// input and output as it was.
TEST_F(CommandLineTest, OutputsOverInputsOrOverEachOtherAreRefused) {
  Write("m.tvx", "syntax = \"tvx2\"; package m; import \"imp.tvx\"; message M { }");
  Write("imp.tvx", "syntax = \"tvx2\"; package i; message I { }");
  const auto answering = [this](const std::string& name, const std::string& file) {
    WireWriter entry;
    entry.Bytes(1, file);
    entry.Bytes(3, "the plugin's output");
    WireWriter response;
    response.Record(3, entry);
    return Plugin(name, response.bytes());
  };
  const std::string schema_writer = answering("schema_writer", "m.tvx");
  const std::string header_writer = answering("header_writer", "m.tvx.h");
  const std::string self_writer = answering("self_writer", "self_writer");
  const std::string climbing_writer = answering("climbing_writer", "sub/../m.tvx");
  fs::create_symlink(header_writer, root_ / "linked_plugin");
  struct Case {
    std::vector<std::string> args;  // before the named file
    std::string error;
  };
  const auto reads = [this](const std::string& output, const std::string& input) {
    return "tvxgen: cannot write \"" + output + "\": it is the schema file \"" + R(input) +
           "\", which this run reads\n";
  };
  const auto runs = [](const std::string& output, const std::string& program) {
    return "cannot write \"" + output + "\": it is the plugin program \"" + program +
           "\", which this run runs\n";
  };
  const Case cases[] = {
      {{"--layout_out=" + R("m.tvx")}, reads(R("m.tvx"), "m.tvx")},
      {{"--layout_out=" + header_writer, "--plugin=" + header_writer, "--plugin_out=" + R("o")},
       "tvxgen: " + runs(header_writer, header_writer)},
      {{"--layout_out=" + header_writer, "--plugin=" + R("linked_plugin"),
        "--plugin_out=" + R("o")},
       "tvxgen: " + runs(header_writer, R("linked_plugin"))},
      {{"--plugin=" + climbing_writer, "--plugin_out=" + R("")},
       "tvxgen: " + climbing_writer + ": refused output file \"m.tvx\": it is the schema file \"" +
           R("m.tvx") + "\", which this run reads\n"},
      {{"--plugin=" + self_writer, "--plugin_out=" + R("")},
       "tvxgen: " + self_writer + ": refused output file \"self_writer\": it is the plugin "
       "program \"" + self_writer + "\", which this run runs\n"},
      {{"--layout_out=" + R("o/../imp.tvx")}, reads(R("o/../imp.tvx"), "imp.tvx")},
      {{"--plugin=" + schema_writer, "--plugin_out=" + R("")},
       "tvxgen: " + schema_writer + ": refused output file \"m.tvx\": it is the schema file \"" +
           R("m.tvx") + "\", which this run reads\n"},
      {{"--descriptor_out=" + R("o"), "--layout_out=" + R("o/m.tvx.bin")},
       "tvxgen: --descriptor_out and --layout_out would both write \"" + R("o/m.tvx.bin") +
           "\"\n"},
      {{"--cpp_out=" + R("o"), "--plugin=" + header_writer, "--plugin_out=" + R("o/.")},
       "tvxgen: --cpp_out and the plugin \"" + header_writer + "\" would both write \"" +
           R("o") + "/m.tvx.h\" (the second as \"" + R("o/.") + "/m.tvx.h\")\n"},
      // Neither path exists yet: the fault is that one is the other's folder.
      {{"--outline_out=" + R("nd/x.json"), "--layout_out=" + R("nd/x.json/y")},
       "tvxgen: --outline_out would write the file \"" + R("nd/x.json") +
           "\", where --layout_out needs a folder for \"" + R("nd/x.json/y") + "\"\n"},
      {{"--cpp_out=" + R("o"), "--plugin=" + header_writer, "--plugin_out=" + R("o/m.tvx.cc")},
       "tvxgen: --cpp_out would write the file \"" + R("o") + "/m.tvx.cc\", where the plugin \"" +
           header_writer + "\" needs a folder for \"" + R("o/m.tvx.cc") + "/m.tvx.h\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-I", R("")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(R("m.tvx"));
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto before = DiskState(root_);
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_.str(), c.error);
    EXPECT_EQ(DiskState(root_), before);
  }

  // An append to the C++ header is the protocol's own use: it goes into the
  // header.
  WireWriter append;
  append.Bytes(1, "m.tvx.h");
  append.Bytes(2, "");
  append.Bytes(3, "// appended\n");
  WireWriter appending;
  appending.Record(3, append);
  const std::string appender = Plugin("appender", appending.bytes());
  ASSERT_EQ(Run({"-I", R(""), "--cpp_out=" + R("o"), "--plugin=" + appender,
                 "--plugin_out=" + R("o"), R("m.tvx")}),
            0)
      << err_.str();
  const std::string header = Read("o/m.tvx.h");
  EXPECT_NE(header.find("class M "), std::string::npos);
  EXPECT_TRUE(header.ends_with("\n// appended\n"));
}

// An output path that names a device or a FIFO (or a link to one) is
// written through and keeps its kind; a FIFO that no process reads is
// refused before anything is written, and a device that takes no bytes
// fails the run, which takes the other outputs back.
TEST_F(CommandLineTest, OutputsThatAreDevicesOrFifosAreWrittenThrough) {
  Write("m.tvx", "syntax = \"tvx2\";\npackage m;\nmessage M { optional int32 x = 1; }\n");
  const std::string outline = "{\"version\":1,\"files\":[\n {\"name\":\"m.tvx\"";
  // Reads what the run wrote to a stream opened before it.
  const auto drain = [](int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
    return text;
  };
  const auto kind = [this](const std::string& relative) {
    struct stat info;
    if (::lstat(R(relative).c_str(), &info) != 0) return 0u;
    return static_cast<unsigned>(info.st_mode & S_IFMT);
  };
  fs::create_symlink("/dev/null", root_ / "null_link");
  ASSERT_EQ(::mkfifo(R("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(R("unread_fifo").c_str(), 0600), 0);
  fs::create_directories(root_ / "o");
  ASSERT_EQ(::mkfifo(R("o/m.tvx.h").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", root_ / "o" / "m.tvx.bin");
  const bool device_made = ::mknod(R("mynull").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                           ::mknod(R("disk").c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0;

  // The FIFOs are read from before the run, the pipe behind a link to
  // /proc/self/fd/<n> too.
  const int fifo = ::open(R("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  const int header_fifo = ::open(R("o/m.tvx.h").c_str(), O_RDONLY | O_NONBLOCK);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC), 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[1]), root_ / "pipe_link");
  std::vector<std::string> args = {"-I", R(""), "--outline_out=" + R("fifo"),
                                   "--layout_out=" + R("pipe_link"), "--cpp_out=" + R("o"),
                                   "--descriptor_out=" + R("o"), R("m.tvx")};
  EXPECT_EQ(Run(args), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(drain(fifo).starts_with(outline));
  EXPECT_TRUE(drain(pipe_ends[0]).starts_with("{"));
  EXPECT_NE(drain(header_fifo).find("class M "), std::string::npos);
  ::close(fifo);
  ::close(header_fifo);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_EQ(kind("fifo"), S_IFIFO);
  EXPECT_EQ(kind("o/m.tvx.h"), S_IFIFO);
  EXPECT_EQ(kind("pipe_link"), S_IFLNK);
  EXPECT_EQ(kind("o/m.tvx.bin"), S_IFLNK);
  EXPECT_TRUE(fs::is_regular_file(root_ / "o" / "m.tvx.cc"));
  fs::remove_all(root_ / "o");

  EXPECT_EQ(Run({"-I", R(""), "--outline_out=" + R("null_link"), R("m.tvx")}), 0) << err_.str();
  EXPECT_EQ(kind("null_link"), S_IFLNK);
  struct stat null_info;
  ASSERT_EQ(::stat("/dev/null", &null_info), 0);
  EXPECT_TRUE(S_ISCHR(null_info.st_mode));
  if (device_made) {
    EXPECT_EQ(Run({"-I", R(""), "--layout_out=" + R("mynull"), R("m.tvx")}), 0) << err_.str();
    EXPECT_EQ(kind("mynull"), S_IFCHR);
  }

  // Refused or failed runs leave every other output as it was: none is made.
  fs::create_symlink("/dev/full", root_ / "full_link");
  std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
      {{"--outline_out=" + R("unread_fifo")},
       "tvxgen: cannot write \"" + R("unread_fifo") + "\": it is a FIFO that no process has open "
       "for reading (tvxgen does not wait for a reader)\n"},
      {{"--layout_out=" + R("full_link")},
       "tvxgen: cannot write \"" + R("full_link") + "\": it could not be written in full: no "
       "space left on device\n"},
  };
  if (device_made) {
    failures.push_back({{"--layout_out=" + R("disk")},
                        "tvxgen: cannot write \"" + R("disk") + "\": it is a block device, which "
                        "tvxgen does not write\n"});
  }
  for (const auto& [flags, error] : failures) {
    SCOPED_TRACE(flags[0]);
    std::vector<std::string> failing = {"-I", R(""), "--descriptor_out=" + R("d")};
    failing.insert(failing.end(), flags.begin(), flags.end());
    failing.push_back(R("m.tvx"));
    const auto before = DiskState(root_);
    EXPECT_EQ(Run(failing), 1);
    EXPECT_EQ(err_.str(), error);
    EXPECT_EQ(DiskState(root_), before);
    EXPECT_EQ(kind("unread_fifo"), S_IFIFO);
    if (device_made) {
      EXPECT_EQ(kind("disk"), S_IFBLK);
    }
  }
}

// A file that cannot be read says why: an import that is in none of the
// roots names them, one that is there but cannot be read says what stops
// it, and a run from a folder the user may not enter says so instead of
// calling what is there missing.
TEST_F(CommandLineTest, AnUnreadFileSaysWhy) {
  fs::create_directories(root_ / "book");
  fs::create_directories(root_ / "a_folder.tvx");
  Write("card.tvx", "syntax = \"tvx2\";\n\nimport \"book/person.tvx\";\n");
  Write("looped.tvx", "syntax = \"tvx2\";\nimport \"loop.tvx\";\n");
  Write("folder_importer.tvx", "syntax = \"tvx2\";\nimport \"a_folder.tvx\";\n");
  fs::create_symlink("loop.tvx", root_ / "loop.tvx");
  const std::string out = "--descriptor_out=" + R("out");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-I", R(""), out, R("card.tvx")},
       R("card.tvx") + ":3:1: imported file \"book/person.tvx\" is not found under any -I root "
       "(the root is \"" + R("") + "\")\n"},
      {{"-I", R(""), "-I", R("book"), out, R("card.tvx")},
       R("card.tvx") + ":3:1: imported file \"book/person.tvx\" is not found under any -I root "
       "(the roots are \"" + R("") + "\" and \"" + R("book") + "\")\n"},
      {{"-I", R(""), out, R("looped.tvx")},
       R("looped.tvx") + ":2:1: imported file \"loop.tvx\" cannot be read: \"" + R("loop.tvx") +
           "\": too many levels of symbolic links\n"},
      {{"-I", R(""), out, R("loop.tvx")},
       R("loop.tvx") + ": cannot be read: too many levels of symbolic links\n"},
      {{"-I", R(""), out, R("folder_importer.tvx")},
       R("folder_importer.tvx") + ":2:1: imported file \"a_folder.tvx\" cannot be read: \"" +
           R("a_folder.tvx") + "\" is a folder\n"},
  };
  for (const auto& [args, report] : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_.str(), report);
  }
}

// One file is one file however an import spells it: "./a.tvx" and
// "sub//b.tvx" name the files "a.tvx" and "sub/b.tvx", in the descriptions,
// the generated #include and the outline too. A spelling no registered path
// has (an absolute path, a ".." part) is refused, saying so and what to
// write instead.
TEST_F(CommandLineTest, ImportsNameOneFileHoweverSpelled) {
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / "lib");
  Write("a.tvx", "syntax = \"tvx2\";\npackage a;\nmessage M { optional int32 x = 1; }\n");
  Write("sub/b.tvx", "syntax = \"tvx2\";\npackage b;\nmessage B { }\n");
  Write("plain.tvx", "syntax = \"tvx2\";\npackage p;\nimport \"a.tvx\";\nimport \"sub/b.tvx\";\n");
  Write("dot.tvx", "syntax = \"tvx2\";\npackage d;\nimport \"./a.tvx\";\nimport \"sub//./b.tvx\";\n"
                   "message D { optional a.M m = 1; optional b.B b = 2; }\n");
  ASSERT_EQ(Run({"-I", R(""), "--descriptor_out=" + R("out"), "--cpp_out=" + R("out"),
                 "--outline_out=" + R("outline.json"), R("plain.tvx"), R("dot.tvx")}),
            0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  const std::string description = DumpDescription(Read("out/dot.tvx.bin"));
  EXPECT_NE(description.find("3:\"a.tvx\" 3:\"sub/b.tvx\""), std::string::npos) << description;
  const std::string header = Read("out/dot.tvx.h");
  EXPECT_NE(header.find("#include \"a.tvx.h\"\n#include \"sub/b.tvx.h\"\n"), std::string::npos);
  EXPECT_NE(Read("outline.json").find("{\"name\":\"dot.tvx\",\"imports\":[\n"
                                      "  {\"name\":\"a.tvx\",\"line\":3,\"column\":1},\n"
                                      "  {\"name\":\"sub/b.tvx\",\"line\":4,\"column\":1}]"),
            std::string::npos)
      << Read("outline.json");

  const std::string below = "is refused: an import names a file by its path below an -I root, ";
  struct Case {
    std::string import;
    std::vector<std::string> roots;
    std::string why;  // after "imported file "<import>" "
  };
  const Case cases[] = {
      {"sub/../a.tvx", {R("")}, below + "which holds no \"..\" part: write \"a.tvx\""},
      {"sub/../gone.tvx", {R("")}, below + "which holds no \"..\" part: write \"gone.tvx\""},
      {"../a.tvx", {R("lib"), R("")}, below + "which holds no \"..\" part: write \"a.tvx\""},
      {"../../a.tvx", {R("")},
       below + "which holds no \"..\" part (the root is \"" + R("") +
           "\"): write the file's path below a root, adding the folder that holds it as one"},
      {R("sub/b.tvx"), {R("")}, below + "not by an absolute path: write \"sub/b.tvx\""},
      {R("a.tvx"), {R("lib")},
       below + "not by an absolute path, and the file lies under no -I root (the root is \"" +
           R("lib") + "\"): write the file's path below a root, adding the folder that holds it "
           "as one"},
      {"", {R("")}, "is refused: an import names a file by its path below an -I root, not by an "
                    "empty text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import);
    Write("lib/use.tvx", "syntax = \"tvx2\";\n\nimport \"" + c.import + "\";\n");
    std::vector<std::string> args;
    for (const std::string& root : c.roots) args.insert(args.end(), {"-I", root});
    args.insert(args.end(), {"--descriptor_out=" + R("refused"), R("lib/use.tvx")});
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_.str(), R("lib/use.tvx") + ":3:1: imported file \"" + c.import + "\" " + c.why +
                              "\n");
    EXPECT_FALSE(fs::exists(root_ / "refused"));
  }
}

// What a user who may not read a file, or enter its folder, is told: the
// same form for each, and never a file of a later root in place of the one
// an earlier root holds, which would make the run's input depend on who
// runs it. Each case runs as a user without rights on these files.
TEST_F(CommandLineTest, AFileTheUserMayNotReadIsRefusedAndNotPassedOver) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no way to run as a user without rights";
  for (const char* folder : {"locked", "lib3", "lib4"}) fs::create_directories(root_ / folder);
  const std::string text = "syntax = \"tvx2\"; package d; message D { }";
  Write("locked/m.tvx", text);
  Write("secret.tvx", text);
  Write("lib3/dep.tvx", text);
  Write("lib4/dep.tvx", text);
  Write("uses.tvx", "syntax = \"tvx2\";\nimport \"dep.tvx\";\n");
  for (const char* file : {"locked", "secret.tvx", "lib3/dep.tvx"}) {
    fs::permissions(root_ / file, fs::perms::none);
  }
  const std::string out = "--descriptor_out=" + R("out");
  const std::vector<std::string> libs = {"-I", R("lib3"), "-I", R("lib4")};
  const auto with_libs = [&libs](std::vector<std::string> more) {
    more.insert(more.begin(), libs.begin(), libs.end());
    return more;
  };
  struct Case {
    const char* what;
    fs::path folder;  // where tvxgen runs
    std::vector<std::string> args;
    std::string report;
  };
  const Case cases[] = {
      {"a run in a folder the user may not enter", root_ / "locked", {out, "m.tvx"},
       "tvxgen: warning: -I root \".\" cannot be looked at: permission denied\n"
       "m.tvx: cannot be read: permission denied\n"},
      {"a named file the user may not read", root_, {"-I", R(""), out, R("secret.tvx")},
       R("secret.tvx") + ": cannot be read: permission denied\n"},
      {"an import the first root holds unreadable", root_,
       with_libs({"-I", R(""), out, R("uses.tvx")}),
       R("uses.tvx") + ":2:1: imported file \"dep.tvx\" cannot be read: \"" + R("lib3/dep.tvx") +
           "\": permission denied\n"},
      {"a named file shadowed by an unreadable one", root_, with_libs({out, R("lib4/dep.tvx")}),
       R("lib4/dep.tvx") + ": is shadowed by \"" + R("lib3/dep.tvx") +
           "\", found first under the registered path \"dep.tvx\", which cannot be read: \"" +
           R("lib3/dep.tvx") + "\": permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = RunInChild(c.args, c.folder, BecomeUnprivileged, [](pid_t) {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(err_.str(), c.report);
  }
  for (const char* file : {"locked", "secret.tvx", "lib3/dep.tvx"}) {
    fs::permissions(root_ / file, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

// SIGINT, SIGTERM or SIGHUP while a plugin runs, or once the first output
// is staged, leaves every output as it was (no temporary beside it) and ends
// tvxgen with the signal's status; a running plugin is stopped. Each step of
// the writing is interrupted in turn in output_set_test.cc.
TEST_F(CommandLineTest, AnInterruptedRunLeavesEveryOutputAsItWasAndEndsWithTheSignal) {
  // Files large enough that staging them all takes a while.
  const auto schema = [this](int version) {
    for (int f = 0; f < 4; ++f) {
      std::string text = "syntax = \"tvx2\"; package p" + std::to_string(f) + ";\n";
      for (int m = 0; m < 150; ++m) {
        text += "message M" + std::to_string(m) + " { optional int" +
                (version == 0 ? "32" : "64") + " a = 1; repeated string b = 2; }\n";
      }
      Write("s" + std::to_string(f) + ".tvx", text);
    }
  };
  const std::string plugin = R("slow.sh");
  std::ofstream(plugin) << "#!/bin/sh\ncat >/dev/null\n: > '" << R("started")
                        << "'\nexec sleep 60\n";
  ::chmod(plugin.c_str(), 0755);
  std::vector<std::string> args = {"-I", R(""), "--descriptor_out=" + R("out"),
                                   "--cpp_out=" + R("out")};
  for (int f = 0; f < 4; ++f) args.push_back(R("s" + std::to_string(f) + ".tvx"));
  std::vector<std::string> with_plugin = args;
  with_plugin.insert(with_plugin.begin(), {"--plugin=" + plugin, "--plugin_out=" + R("out")});
  schema(0);
  ASSERT_EQ(Run(args), 0) << err_.str();
  schema(1);
  // Until the plugin has started, or a temporary of the run is in "out".
  const auto started = [this] { return fs::exists(root_ / "started"); };
  const auto staging = [this] {
    for (const auto& entry : fs::directory_iterator(root_ / "out")) {
      if (entry.path().filename().string().starts_with(".tvxgen-")) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    const std::vector<std::string>& args;
    std::function<bool()> ready;
    bool plugin_stopped;
  };
  const Case cases[] = {
      {"while the plugin runs", with_plugin, started, true},
      {"while the outputs are staged", args, staging, false},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
      fs::remove(root_ / "started");
      const auto before = DiskState(root_ / "out");
      const int status = RunInChild(c.args, root_, [] {}, [&c, signal](pid_t child) {
        for (int i = 0; i < 60000 && !c.ready(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, signal);
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << err_.str();
      EXPECT_EQ(WTERMSIG(status), signal);
      const std::string stopped =
          "tvxgen: " + plugin + ": stopped, as tvxgen was " + InterruptText(signal) + "\n";
      EXPECT_EQ(err_.str(), (c.plugin_stopped ? stopped : "") + "tvxgen: " +
                                InterruptText(signal) + "; every output is as it was\n");
      EXPECT_EQ(DiskState(root_ / "out"), before);
    }
  }
}

}  // namespace
}  // namespace tvxgen
