#include "tools/tvxgen/command_line.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "tools/tvxgen/cpp_backend.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/layout_backend.h"
#include "tools/tvxgen/plugin_driver.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"

namespace tvxgen {

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: tvxgen --help\n"
    "       tvxgen -I <root> [-I <root>...] [--descriptor_out=<dir>] "
    "[--include_source_info] [--layout_out=<file.json>] [--cpp_out=<dir> "
    "[--cpp_table_parse_from=<fields>]] "
    "[--plugin=<program> --plugin_out=<dir> [--plugin_parameter=<text>]] <files.tvx...>\n";

struct Options {
  PluginOptions plugin;
  std::vector<std::string> roots;
  std::string descriptor_out;
  bool include_source_info = false;
  std::string layout_out;
  std::string cpp_out;
  CppOptions cpp;
  std::vector<std::string> files;
  bool help = false;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A field count: decimal digits, at least 1.
bool ParseFieldCount(const std::string& text, size_t* count) {
  if (text.empty() || text.size() > 9) return false;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  if (value == 0) return false;
  *count = value;
  return true;
}

bool ParseArgs(const std::vector<std::string>& args, Options* options, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options->help = true;
      return true;
    }
    if (ParsePluginFlag(arg, &options->plugin)) continue;
    if (arg == "-I") {
      if (i + 1 >= args.size()) {
        err << "tvxgen: -I needs a directory\n" << kUsage;
        return false;
      }
      options->roots.push_back(args[++i]);
    } else if (StartsWith(arg, "-I")) {
      options->roots.push_back(arg.substr(2));
    } else if (StartsWith(arg, "--descriptor_out=")) {
      options->descriptor_out = arg.substr(sizeof("--descriptor_out=") - 1);
    } else if (arg == "--include_source_info") {
      options->include_source_info = true;
    } else if (StartsWith(arg, "--layout_out=")) {
      options->layout_out = arg.substr(sizeof("--layout_out=") - 1);
    } else if (StartsWith(arg, "--cpp_out=")) {
      options->cpp_out = arg.substr(sizeof("--cpp_out=") - 1);
    } else if (StartsWith(arg, "--cpp_table_parse_from=")) {
      const std::string value = arg.substr(sizeof("--cpp_table_parse_from=") - 1);
      if (!ParseFieldCount(value, &options->cpp.table_parse_min_fields)) {
        err << "tvxgen: --cpp_table_parse_from needs a field count of at least 1, not \"" << value
            << "\"\n"
            << kUsage;
        return false;
      }
    } else if (StartsWith(arg, "-") && arg != "-") {
      err << "tvxgen: unknown flag \"" << arg << "\"\n" << kUsage;
      return false;
    } else {
      options->files.push_back(arg);
    }
  }
  if (options->files.empty()) {
    err << "tvxgen: no input files\n" << kUsage;
    return false;
  }
  if (options->roots.empty()) options->roots.push_back(".");
  return CheckPluginOptions(options->plugin, err);
}

}  // namespace

int RunTvxgen(const std::vector<std::string>& args, std::ostream& err, SchemaJudge* judge) {
  return RunTvxgen(args, std::cout, err, judge);
}

int RunTvxgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              SchemaJudge* judge) {
  Options options;
  if (!ParseArgs(args, &options, err)) return 1;
  if (options.help) {
    out << kUsage;
    return 0;
  }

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
