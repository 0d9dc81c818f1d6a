// Running a plugin as a process, and tvxgen's reports of everything that can
// go wrong with one. The plugins here are small shell scripts written by the
// tests: tvxgen starts them directly, as it would any program.
#include "tools/tvxgen/plugin_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/plugin_driver.h"
#include "tools/tvxgen/wire_writer.h"

namespace tvxgen {
namespace {

namespace fs = std::filesystem;

class PluginProcessTest : public ::testing::Test {
 protected:
  PluginProcessTest() {
    dir_ = fs::temp_directory_path() /
           ("plugin_process_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PluginProcessTest() override { fs::remove_all(dir_); }

  // An executable script `name` in the test folder running `body`.
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A plugin that reads its request and answers with `response`.
  std::string Answering(const std::string& response) {
    const std::string bytes = WriteBytes("response.bin", response);
    return Script("answering_plugin", "cat >/dev/null\ncat '" + bytes + "'");
  }

  fs::path dir_;
};

TEST_F(PluginProcessTest, OutcomesOfAPluginRun) {
  // Megabytes each way: the request and the response both overflow their
  // pipes unless tvxgen writes and reads at once.
  const std::string big(8 << 20, 'r');
  struct Case {
    const char* what;
    std::string program;
    std::string input;
    size_t max_output;
    bool ok;
    std::string output_or_error;
  };
  const std::string unreadable = Script("unreadable", "exit 0");
  chmod(unreadable.c_str(), 0644);
  const Case cases[] = {
      {"echo of a big request", Script("echo", "exec cat"), big, big.size(), true, big},
      {"empty request and answer", Script("quiet", "exit 0"), "", 10, true, ""},
      {"ignores its input and exits", Script("deaf", "exit 0"), big, 10, true, ""},
      {"exit status", Script("exit3", "cat >/dev/null\nexit 3"), "x", 10, false,
       "exited with status 3"},
      {"signal", Script("killed", "kill -9 $$"), big, 10, false, "killed by signal 9 (Killed)"},
      {"answer over the limit", Script("flood", "exec head -c 1000000 /dev/zero"), "", 1000, false,
       "response larger than 1000 bytes"},
      {"answer just at the limit", Script("just", "exec head -c 1000 /dev/zero"), "", 1000, true,
       std::string(1000, '\0')},
      {"missing program", (dir_ / "missing").string(), "", 10, false,
       "cannot run: no such file or directory"},
      {"not executable", unreadable, "", 10, false, "cannot run: permission denied"},
      // Used as given: no search of PATH for a bare name.
      {"bare name", "true", "", 10, false, "cannot run: no such file or directory"},
      {"name with blanks and shell characters", Script("a b;echo $x", "printf done"), "", 10, true,
       "done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output, error;
    const bool ok = RunPluginProcess(c.program, c.input, c.max_output, &output, &error);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_TRUE(output == c.output_or_error) << output.size();
    } else {
      EXPECT_EQ(error, c.output_or_error);
    }
  }
}

// Whether process `pid` has ended: gone, or a zombie no one reaps yet.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0;
}

// Waits, a bounded while, until `done` holds; whether it does.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// A run interrupted before its plugin is started does not start it.
TEST_F(PluginProcessTest, AnInterruptedRunStartsNoPlugin) {
  const fs::path marker = dir_ / "ran";
  const std::string plugin = Script("touching", "touch '" + marker.string() + "'");
  const pid_t child = fork();
  if (child == 0) {
    InstallInterruptHandlers();
    raise(SIGTERM);
    std::string output, error;
    const bool ok = RunPluginProcess(plugin, "x", 10, &output, &error);
    _exit(!ok && error == "not started, as tvxgen was " + InterruptText(SIGTERM) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(marker));
}

// The process id a helper of a plugin wrote to `path`, once it is there.
pid_t HelperPid(const fs::path& path) {
  pid_t pid = 0;
  if (Eventually([&] { return fs::exists(path); })) std::ifstream(path) >> pid;
  return pid;
}

// A script line that starts `command` in the background and writes its
// process id to `path` whole.
std::string StartHelper(const std::string& command, const fs::path& path) {
  return command + " &\necho $! > '" + path.string() + ".new'\nmv '" + path.string() + ".new' '" +
         path.string() + "'\n";
}

// A process the plugin leaves running in a session of its own, with the
// plugin's standard output still open, is not waited for once the plugin
// has exited: its answer is taken as it stands.
TEST_F(PluginProcessTest, AnExitedPluginIsNotWaitedForThroughItsOutput) {
  if (system("command -v setsid >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setsid";
  const fs::path helper_pid = dir_ / "helper.pid";
  struct Case {
    const char* what;
    std::string before;  // what the plugin does before it starts the helper
    std::string expected;
  };
  const Case cases[] = {
      {"answer then helper", "cat >/dev/null\nprintf answer\n", "answer"},
      {"helper before reading the request", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(helper_pid);
    const std::string plugin = Script("leaving", c.before + StartHelper("setsid sleep 60", helper_pid));
    std::string output, error;
    // A request larger than a pipe holds: the helper holds its input open
    // too, and nobody reads it.
    const bool ok = RunPluginProcess(plugin, std::string(1 << 20, 'r'), 100, &output, &error);
    const pid_t helper = HelperPid(helper_pid);
    ASSERT_GT(helper, 0);
    // Returned while the helper runs on: it was not waited for.
    EXPECT_FALSE(Ended(helper));
    kill(helper, SIGKILL);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(output, c.expected);
  }
}

// When the plugin cannot be waited for (with SIGCHLD ignored it is reaped
// at once), its group is ended all the same.
TEST_F(PluginProcessTest, AFailedWaitStillEndsThePluginsGroup) {
  const fs::path helper_pid = dir_ / "helper.pid";
  const std::string plugin =
      Script("leaving", "cat >/dev/null\n" + StartHelper("sleep 60 >/dev/null", helper_pid));
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGCHLD, SIG_IGN);
    std::string output, error;
    const bool ok = RunPluginProcess(plugin, "x", 10, &output, &error);
    _exit(!ok && error.starts_with("cannot wait for it: ") ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const pid_t helper = HelperPid(helper_pid);
  ASSERT_GT(helper, 0);
  const bool helper_ended = Eventually([helper] { return Ended(helper); });
  if (!helper_ended) kill(helper, SIGKILL);
  EXPECT_TRUE(helper_ended);
}

// tvxgen in full over a schema file on disk, with scripted plugins.
class TvxgenPluginTest : public PluginProcessTest {
 protected:
  TvxgenPluginTest() {
    std::ofstream(dir_ / "a.tvx")
        << "syntax = \"tvx2\";\npackage a;\nmessage A { optional int32 v = 1; }\n";
    out_ = (dir_ / "out").string();
  }
  int Run(const std::string& plugin, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-I", dir_.string(), "--plugin=" + plugin,
                                     "--plugin_out=" + out_};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir_ / "a.tvx").string());
    err_.str("");
    return RunTvxgen(args, err_, &judge_);
  }

  std::string out_;
  std::ostringstream err_;
  PoolJudge judge_;
};

std::string ResponseWith(const std::string& error, const std::string& file_name) {
  WireWriter response;
  if (!error.empty()) response.Bytes(1, error);
  WireWriter file;
  file.Bytes(1, file_name);
  file.Bytes(3, "content");
  response.Record(3, file);
  return response.bytes();
}

TEST_F(TvxgenPluginTest, ReportsOfAFailedExchange) {
  struct Case {
    const char* what;
    std::string response;
    std::string report;
  };
  const Case cases[] = {
      {"the generator's error", ResponseWith("no luck", "x.txt"), "a.tvx: no luck\n"},
      {"an error that names its file", ResponseWith("a.tvx: line 3: no luck", "x.txt"),
       "a.tvx: line 3: no luck\n"},
      {"an error of two lines with a terminal command",
       ResponseWith("no luck\n\x1b[2Jat all\n", "x.txt"), "a.tvx: no luck\\n\\x1b[2Jat all\n"},
      {"an unparseable response", "\x0a\x09short",
       "malformed response: error text runs past the end\n"},
      {"a file outside the output folder", ResponseWith("", "../x.txt"),
       "refused output file \"../x.txt\": it climbs out of the output folder\n"},
      {"an absolute file name", ResponseWith("", "/tmp/x.txt"),
       "refused output file \"/tmp/x.txt\": it is an absolute path\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plugin = Answering(c.response);
    EXPECT_EQ(Run(plugin), 1);
    EXPECT_TRUE(err_.str().ends_with(c.report)) << err_.str();
    if (c.report.rfind("a.tvx:", 0) != 0) {
      EXPECT_EQ(err_.str().rfind("tvxgen: " + plugin + ": ", 0), 0u) << err_.str();
    }
    EXPECT_FALSE(fs::exists(out_));
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
}

TEST_F(TvxgenPluginTest, PluginFailuresAreReportedWithItsName) {
  const std::string crashing = Script("crashing", "cat >/dev/null\nkill -11 $$");
  EXPECT_EQ(Run(crashing), 1);
  EXPECT_EQ(err_.str(), "tvxgen: " + crashing + ": killed by signal 11 (Segmentation fault)\n");
  const std::string failing = Script("failing", "echo 'failing: it broke' >&2\nexit 1");
  EXPECT_EQ(Run(failing), 1);
  EXPECT_EQ(err_.str(), "tvxgen: " + failing + ": exited with status 1\n");
}

TEST_F(TvxgenPluginTest, WritesTheResponseFiles) {
  EXPECT_EQ(Run(Answering(ResponseWith("", "sub/x.txt"))), 0) << err_.str();
  std::ifstream in(fs::path(out_) / "sub/x.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "content");
}

// A plugin that answers with no file (a program that is no plugin, say)
// succeeds, and says so.
TEST_F(TvxgenPluginTest, AResponseWithoutFilesIsWarnedAbout) {
  const std::string silent = Script("silent", "cat >/dev/null");
  EXPECT_EQ(Run(silent), 0);
  EXPECT_EQ(err_.str(), "tvxgen: warning: " + silent +
                            ": the plugin's response holds no file, so nothing is written "
                            "under \"" + out_ + "\"\n");
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(TvxgenPluginTest, PluginFlagsGoTogether) {
  std::ostringstream err;
  EXPECT_EQ(RunTvxgen({"--plugin=p", (dir_ / "a.tvx").string()}, err, nullptr), 1);
  EXPECT_EQ(err.str().rfind("tvxgen: --plugin and --plugin_out go together\n", 0), 0u);
  EXPECT_EQ(RunTvxgen({"--plugin_out=o", (dir_ / "a.tvx").string()}, err, nullptr), 1);
  // A parameter, empty or not, is for a plugin: without one it is a mistake.
  for (const std::string parameter : {"--plugin_parameter=x", "--plugin_parameter="}) {
    std::ostringstream parameter_err;
    EXPECT_EQ(RunTvxgen({parameter, (dir_ / "a.tvx").string()}, parameter_err, nullptr), 1);
    EXPECT_EQ(parameter_err.str().rfind("tvxgen: --plugin_parameter needs --plugin\n", 0), 0u)
        << parameter_err.str();
  }
}

// Requests and responses over the size limit (2 GB, smaller here) fail
// whole: the plugin never sees a cut request, and tvxgen never writes a cut
// response.
TEST_F(TvxgenPluginTest, SizeLimitsFailCleanly) {
  InlineSchemas schemas;
  ASSERT_NE(schemas.Load({{"a.tvx", "syntax = \"tvx2\";\nmessage A { optional int32 v = 1; }\n"}},
                         "a.tvx"),
            nullptr);
  const std::string marker = (dir_ / "ran").string();
  PluginOptions options;
  options.program =
      Script("touching", "touch '" + marker + "'\ncat >/dev/null\nhead -c 5000 /dev/zero");
  options.out_dir = out_;
  options.max_request = 10;
  std::ostringstream err;
  OutputSet outputs;
  EXPECT_FALSE(RunPlugin(options, *schemas.set, {"a.tvx"}, &outputs, err));
  EXPECT_NE(err.str().find(": request of "), std::string::npos) << err.str();
  EXPECT_TRUE(err.str().ends_with(" bytes is over the limit of 10 bytes\n")) << err.str();
  EXPECT_FALSE(fs::exists(marker));

  options.max_request = 1 << 20;
  options.max_response = 4096;
  err.str("");
  EXPECT_FALSE(RunPlugin(options, *schemas.set, {"a.tvx"}, &outputs, err));
  EXPECT_EQ(err.str(), "tvxgen: " + options.program + ": response larger than 4096 bytes\n");
  EXPECT_FALSE(fs::exists(out_));
}

// SIGINT, SIGTERM or SIGHUP while tvxgen waits for its plugin, to take the
// request, to answer or to exit, ends the run at once: the plugin and every
// process it started are killed, nothing is written, and tvxgen ends with
// the signal.
TEST_F(TvxgenPluginTest, AnInterruptInEveryWaitForThePluginEndsItsWholeGroup) {
  // A request larger than a pipe holds: a plugin that does not read it
  // keeps tvxgen waiting to write.
  {
    std::ofstream big(dir_ / "big.tvx");
    big << "syntax = \"tvx2\";\npackage big;\n";
    for (int m = 0; m < 3000; ++m) {
      big << "message M" << m << " { optional int32 a = 1; optional string b = 2; }\n";
    }
  }
  const fs::path helper_pid = dir_ / "helper.pid";
  // Each plugin starts a helper that outlives it, says its process id once
  // it is where the case wants it, and then waits.
  struct Case {
    const char* wait;
    std::string before_waiting;
    std::string schema;
  };
  const Case cases[] = {
      {"to take the request", "", "big.tvx"},
      {"for the response", "cat >/dev/null\n", "a.tvx"},
      {"for the exit", "cat >/dev/null\nexec 1>&-\n", "a.tvx"},
  };
  for (const Case& c : cases) {
    const std::string plugin =
        Script("waiting", c.before_waiting + "sleep 60 &\necho $! > '" + helper_pid.string() +
                              ".new'\nmv '" + helper_pid.string() + ".new' '" +
                              helper_pid.string() + "'\nexec sleep 10");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.wait) + ", signal " + std::to_string(signal));
      fs::remove(helper_pid);
      pid_t helper = 0;
      std::string err;
      const int status = RunTvxgenInChild(
          {"-I", dir_.string(), "--plugin=" + plugin, "--plugin_out=" + out_,
           (dir_ / c.schema).string()},
          dir_, [] {},
          [&](pid_t tvxgen) {
            if (Eventually([&] { return fs::exists(helper_pid); })) {
              std::ifstream(helper_pid) >> helper;
            }
            // A moment for tvxgen to reach the wait after the plugin's last step.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(tvxgen, signal);
          },
          &err);
      ASSERT_GT(helper, 0);
      const bool helper_ended = Eventually([helper] { return Ended(helper); });
      if (!helper_ended) kill(helper, SIGKILL);
      EXPECT_TRUE(helper_ended);
      ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << err;
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(err, "tvxgen: " + plugin + ": stopped, as tvxgen was " + InterruptText(signal) +
                         "\ntvxgen: " + InterruptText(signal) + "; every output is as it was\n");
      EXPECT_FALSE(fs::exists(out_));
    }
  }
}

}  // namespace
}  // namespace tvxgen
