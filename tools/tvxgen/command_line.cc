#include "tools/tvxgen/command_line.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "tools/tvxgen/command_line_flags.h"
#include "tools/tvxgen/cpp_backend.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/layout_backend.h"
#include "tools/tvxgen/output_set.h"
#include "tools/tvxgen/plugin_driver.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "tools/tvxgen/tool_version.h"

namespace tvxgen {

namespace fs = std::filesystem;

namespace {

// Why a file named on the command line has no registered path.
std::string WhyUnregistered(const std::string& path, const std::vector<std::string>& roots) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  std::string names;
  for (size_t i = 0; i < roots.size(); ++i) {
    names += (i == 0 ? "\"" : i + 1 == roots.size() ? " and \"" : ", \"") + roots[i] + "\"";
  }
  return std::string("lies under no -I root (") +
         (roots.size() == 1 ? "the root is " : "the roots are ") + names + ")";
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
    // file of the same name under an earlier root would stand in for this one.
    std::optional<SourceText> found = tree.Open(*registered);
    std::error_code ec;
    if (found && fs::exists(path, ec) && !fs::equivalent(found->display_path, path, ec)) {
      diagnostics.Add(path, SourcePos{},
                      "is shadowed by \"" + found->display_path +
                          "\", found first under the registered path \"" + *registered + "\"");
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

  // Every output is made, then checked, then written, so that a run that
  // fails leaves each output as it was.
  std::vector<std::unique_ptr<Backend>> backends;
  if (!options.descriptor_out.empty()) {
    backends.push_back(std::make_unique<DescriptionBackend>(options.descriptor_out,
                                                            options.include_source_info));
  }
  if (!options.layout_out.empty()) {
    backends.push_back(std::make_unique<LayoutBackend>(options.layout_out));
  }
  if (!options.cpp_out.empty()) {
    backends.push_back(std::make_unique<CppBackend>(options.cpp_out, options.cpp));
  }
  OutputSet outputs;
  for (const auto& backend : backends) backend->Generate(files, &outputs);
  if (!options.plugin.program.empty() &&
      !RunPlugin(options.plugin, schemas, targets, &outputs, err)) {
    return 1;
  }
  std::string error;
  if (!outputs.Check(&error) || !outputs.Write(&error)) {
    err << "tvxgen: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tvxgen
