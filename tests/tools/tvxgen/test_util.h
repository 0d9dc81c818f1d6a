// Helpers shared by the tvxgen tests: loading inline schemas, reading
// description bytes back as text, taking stock of a folder on the disk, and
// running tvxgen in a child process as its main does.
#ifndef TESTS_TOOLS_TVXGEN_TEST_UTIL_H_
#define TESTS_TOOLS_TVXGEN_TEST_UTIL_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"

namespace tvxgen {

// Schemas held in memory, loaded, resolved and judged by the runtime's pool
// together, as tvxgen does.
struct InlineSchemas {
  MemorySourceTree tree;
  Diagnostics diagnostics;
  PoolJudge judge;
  std::unique_ptr<SchemaSet> set;

  // Adds the files, loads `root` and resolves. The returned file is null
  // when anything failed; `diagnostics` then says why.
  const File* Load(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& root) {
    for (const auto& [path, text] : files) tree.Add(path, text);
    set = std::make_unique<SchemaSet>(&tree, &diagnostics);
    const File* file = set->Load(root);
    if (file == nullptr || !set->Resolve(&judge)) return nullptr;
    return file;
  }
};

// The description bytes as nested text: "number:value" entries separated by
// blanks, sub-records in braces, strings in quotes. Which length-delimited
// fields hold records follows the descriptor schema.
std::string DumpDescription(const std::string& bytes);

// What a path on the disk is: for a regular file its bytes, inode and time
// of last change; for anything else, nothing.
struct PathState {
  std::string contents;
  ino_t inode = 0;
  int64_t mtime_ns = 0;
  bool operator==(const PathState&) const = default;
};

// Every path under `root`, by its path relative to `root`.
std::map<std::string, PathState> DiskState(const std::filesystem::path& root);

// Runs tvxgen on `args` as its main does (interrupt.h), in a child process
// that first enters `folder` and then runs `before` there; `during` runs in
// this process meanwhile, given the child's process id. The child's
// standard error goes to `err`; returns its wait status (-1 when no child
// could be started).
int RunTvxgenInChild(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::function<void()>& before, const std::function<void(pid_t)>& during,
                     std::string* err);

// For a test of what a user without rights on a file sees: whether a child
// process can run as such a user (it is not root, or it is root and may
// become the user "nobody"). Root reads every file whatever its mode.
bool CanRunUnprivileged();
// In such a child: becomes "nobody" when root; ends the child with status
// 123 when it cannot.
void BecomeUnprivileged();

}  // namespace tvxgen

#endif  // TESTS_TOOLS_TVXGEN_TEST_UTIL_H_
