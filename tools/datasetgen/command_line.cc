/*
 * Parses the arguments into Options and passes them to WriteDatasets with a source tree over the
 * include roots. Parsing finishes before any schema is loaded or file written, so a bad argument
 * has no effect beyond a message, the usage text and status 1.
 */
#include "tools/datasetgen/command_line.h"

#include <charconv>
#include <cstdint>

#include "tools/datasetgen/datasets.h"
#include "tools/tvxgen/source_tree.h"

namespace datasetgen {

namespace {

constexpr char kUsage[] =
    "usage: datasetgen -I <root> [-I <root>...] --out_dir=<dir> [--seed=<n>]\n";

struct Options {
  std::vector<std::string> roots;
  std::string out_dir;
  uint64_t seed = kDefaultSeed;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// from_chars accepts no sign, blank or prefix for an unsigned type, and the whole text must be
// consumed: "-1", " 7" and "12x" fail, and so does 2^64, which is out of range.
bool ParseSeed(const std::string& text, uint64_t* seed) {
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, *seed);
  return ec == std::errc() && stop == end && !text.empty();
}

bool ParseArgs(const std::vector<std::string>& args, Options* options, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The exact match must come before the prefix test below, which would otherwise take a bare -I
    // as an empty root and leave its directory as an unexpected argument.
    if (arg == "-I") {
      if (i + 1 >= args.size()) {
        err << "datasetgen: -I needs a directory\n" << kUsage;
        return false;
      }
      options->roots.push_back(args[++i]);
    } else if (StartsWith(arg, "-I")) {
      options->roots.push_back(arg.substr(2));
    } else if (StartsWith(arg, "--out_dir=")) {
      // sizeof counts the terminating null, so 1 is taken off to get the prefix length, here 10.
      // When the flag is repeated the last value wins.
      options->out_dir = arg.substr(sizeof("--out_dir=") - 1);
    } else if (StartsWith(arg, "--seed=")) {
      const std::string text = arg.substr(sizeof("--seed=") - 1);
      if (!ParseSeed(text, &options->seed)) {
        err << "datasetgen: --seed needs a non-negative integer below 2^64, not \"" << text
            << "\"\n" << kUsage;
        return false;
      }
    } else if (StartsWith(arg, "-")) {
      err << "datasetgen: unknown flag \"" << arg << "\"\n" << kUsage;
      return false;
    } else {
      err << "datasetgen: unexpected argument \"" << arg << "\"\n" << kUsage;
      return false;
    }
  }
  // An empty value, as in a bare "--out_dir=", counts as missing.
  if (options->out_dir.empty()) {
    err << "datasetgen: --out_dir is required\n" << kUsage;
    return false;
  }
  if (options->roots.empty()) options->roots.push_back(".");
  return true;
}

}  // namespace

int RunDatasetgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  if (!ParseArgs(args, &options, err)) return 1;
  tvxgen::DiskSourceTree tree(options.roots);
  return WriteDatasets(tree, BenchmarkDatasets(), options.seed, options.out_dir, out, err) ? 0
                                                                                           : 1;
}

}  // namespace datasetgen
