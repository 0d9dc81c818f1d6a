#include "tools/tvxgen/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "tools/tvxgen/command_line_flags.h"
#include "tools/tvxgen/cpp_backend.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/layout_backend.h"
#include "tools/tvxgen/outline_backend.h"
#include "tools/tvxgen/output_folder.h"
#include "tools/tvxgen/output_set.h"
#include "tools/tvxgen/plugin_driver.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/shown_text.h"
#include "tools/tvxgen/source_tree.h"
#include "tools/tvxgen/tool_version.h"

namespace tvxgen {

namespace fs = std::filesystem;

namespace {

// Why a file named on the command line has no registered path.
std::string WhyUnregistered(const std::string& path, const std::vector<std::string>& roots) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // A folder on the way that cannot be entered is no missing file.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return "no such file";
    return "cannot be read: " + ErrnoText(error);
  }
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  return "lies under no -I root (" + DescribeRoots(roots) + ")";
}

// The line a run ends with when it is interrupted before its outputs are
// written; the caller then ends with the signal's status (interrupt.h).
int Interrupted(std::ostream& err) {
  err << "tvxgen: " << InterruptText(InterruptSignal()) << "; every output is as it was\n";
  return 1;
}

}  // namespace

int RunTvxgen(const std::vector<std::string>& args, std::ostream& err, SchemaJudge* judge) {
  return RunTvxgen(args, std::cout, err, judge);
}

int RunTvxgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              SchemaJudge* judge) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options, err)) return 1;
  if (options.help) {
    out << HelpText() << std::flush;
    if (out) return 0;
    err << "tvxgen: cannot write the help text to standard output\n";
    return 1;
  }
  if (options.version) {
    out << ToolVersionLine() << std::flush;
    if (out) return 0;
    err << "tvxgen: cannot write the version to standard output\n";
    return 1;
  }
  WarnAboutMissingRoots(options, err);

  DiskSourceTree tree(options.roots);
  Diagnostics diagnostics;
  SchemaSet schemas(&tree, &diagnostics);
  std::vector<std::string> targets;
  std::set<std::string> seen;
  for (const std::string& path : options.files) {
    std::optional<std::string> registered = tree.RegisteredPathOf(path);
    if (!registered) {
      diagnostics.Add(path, SourcePos{}, WhyUnregistered(path, options.roots));
      continue;
    }
    // Imports find files by registered path through the roots in order; a
    // file of the same name under an earlier root would stand in for this
    // one, even one that cannot be read.
    const DiskSourceTree::Found found = tree.Find(*registered);
    std::error_code ec;
    const bool named_exists = fs::exists(path, ec);
    if (found.held && named_exists && !fs::equivalent(found.path, path, ec)) {
      diagnostics.Add(path, SourcePos{},
                      "is shadowed by \"" + found.path +
                          "\", found first under the registered path \"" + *registered + "\"" +
                          (found.text ? "" : ", which cannot be read: " + found.Problem()));
      continue;
    }
    if (found.held && !found.text) {
      diagnostics.Add(path, SourcePos{},
                      "cannot be read: " +
                          (named_exists ? ErrnoText(found.error) : found.Problem()));
      continue;
    }
    if (seen.insert(*registered).second) targets.push_back(*registered);
  }
  for (const std::string& registered : targets) schemas.Load(registered);
  if (judge != nullptr) judge->set_cpp_output(!options.cpp_out.empty());
  const bool resolved = diagnostics.empty() && schemas.Resolve(judge);
  std::vector<const File*> files;
  bool supported = true;
  if (resolved) {
    for (const std::string& registered : targets) files.push_back(schemas.Find(registered));
    supported = options.cpp_out.empty() || CheckCppSupport(files, &diagnostics);
  }
  err << diagnostics.WarningsToString();
  if (!resolved || !supported || !diagnostics.empty()) {
    err << diagnostics.ToString();
    return 1;
  }
  if (InterruptSignal() != 0) return Interrupted(err);

  // Every output is made, then checked, then written, so that a run that
  // fails leaves each output as it was.
  std::vector<std::pair<std::string, std::unique_ptr<Backend>>> backends;
  if (!options.descriptor_out.empty()) {
    backends.emplace_back("--descriptor_out",
                          std::make_unique<DescriptionBackend>(options.descriptor_out,
                                                               options.include_source_info));
  }
  if (!options.layout_out.empty()) {
    backends.emplace_back("--layout_out", std::make_unique<LayoutBackend>(options.layout_out));
  }
  if (!options.cpp_out.empty()) {
    backends.emplace_back("--cpp_out", std::make_unique<CppBackend>(options.cpp_out, options.cpp));
  }
  if (!options.outline_out.empty()) {
    backends.emplace_back("--outline_out", std::make_unique<OutlineBackend>(options.outline_out));
  }
  OutputSet outputs;
  for (const SourceText& input : schemas.read_files()) {
    outputs.AddInput(FileIdentity{input.device, input.inode}, input.display_path);
  }
  // The plugin program is run from its path: an output over it would
  // replace the program.
  if (!options.plugin.program.empty()) {
    if (const std::optional<FileIdentity> program = IdentityOf(options.plugin.program)) {
      outputs.AddProgram(*program, options.plugin.program);
    }
  }
  for (const auto& [flag, backend] : backends) {
    outputs.SetProducer(flag);
    backend->Generate(files, &outputs);
  }
  std::string error;
  if (!options.plugin.program.empty()) {
    // A run refused already does not start the plugin.
    if (!outputs.Check(&error)) {
      err << "tvxgen: " << ShownText(error) << "\n";
      return 1;
    }
    if (!RunPlugin(options.plugin, schemas, targets, &outputs, err)) {
      if (InterruptSignal() != 0) return Interrupted(err);
      return 1;
    }
  }
  if (!outputs.Check(&error) || !outputs.Write(&error)) {
    err << "tvxgen: " << ShownText(error) << "\n";
    return 1;
  }
  for (const std::string& warning : outputs.warnings()) {
    err << "tvxgen: warning: " << ShownText(warning) << "\n";
  }
  return 0;
}

}  // namespace tvxgen
