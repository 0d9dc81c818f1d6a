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
#include "tools/tvxgen/plugin_driver.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "tools/tvxgen/tool_version.h"

namespace tvxgen {

namespace fs = std::filesystem;

int RunTvxgen(const std::vector<std::string>& args, std::ostream& err, SchemaJudge* judge) {
  return RunTvxgen(args, std::cout, err, judge);
}

int RunTvxgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              SchemaJudge* judge) {
  ToolOptions options;
  if (!ParseToolOptions(args, &options, err)) return 1;
  if (options.help) {
    out << HelpText();
    return 0;
  }
  if (options.version) {
    out << ToolVersionLine();
    return 0;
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
      diagnostics.Add(path, SourcePos{}, "cannot read file, or it lies under no -I root");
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
  for (const auto& backend : backends) {
    std::string error;
    if (!backend->Generate(files, &error)) {
      err << "tvxgen: " << error << "\n";
      return 1;
    }
  }
  if (!options.plugin.program.empty() && !RunPlugin(options.plugin, schemas, targets, err)) {
    return 1;
  }
  return 0;
}

}  // namespace tvxgen
