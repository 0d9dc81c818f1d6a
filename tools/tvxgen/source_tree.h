// Where schema files come from. A file is known by its registered path, the
// path relative to the include root it was found under; the disk tree looks
// registered paths up in its roots in order.
#ifndef TOOLS_TVXGEN_SOURCE_TREE_H_
#define TOOLS_TVXGEN_SOURCE_TREE_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/tvxgen/errno_text.h"

namespace tvxgen {

struct SourceText {
  std::string contents;
  std::string display_path;  // how diagnostics name the file
  // The file read, so that no output of the run replaces it; both 0 for a
  // file that is not on a disk.
  dev_t device = 0;
  ino_t inode = 0;
};

class SourceTree {
 public:
  virtual ~SourceTree() = default;
  // The file registered under `registered_path`, or nothing when no root
  // holds a readable file of that name.
  virtual std::optional<SourceText> Open(const std::string& registered_path) const = 0;
  // Why Open found nothing for `registered_path`, completing the sentence
  // "<the file> ...": it is in none of the places looked in, or one of them
  // holds it but it cannot be read.
  virtual std::string WhyNotOpened(const std::string& registered_path) const {
    (void)registered_path;
    return "is not found";
  }

  // The registered path that an import statement's `written` path names:
  // its normal form, so that "./a.tvx", "sub//b.tvx" and "sub/./b.tvx" name
  // the files "a.tvx" and "sub/b.tvx" as their plain spellings do. Nothing
  // for a spelling no registered path has (empty, absolute, or with a ".."
  // part), with `why` completing the sentence `imported file "<written>"
  // ...`: what is wrong with the spelling and the form to write.
  std::optional<std::string> ImportedPath(const std::string& written, std::string* why) const;

 protected:
  // The registered path of the file that `written` (an absolute path, or a
  // path with ".." parts below a root) leads to, for the form to write, or
  // nothing when it leads to none.
  virtual std::optional<std::string> RegisteredPathFor(const std::string& written) const {
    (void)written;
    return std::nullopt;
  }
  // The roots, as a message names them ("the root is "a""); empty for a
  // tree without roots.
  virtual std::string DescribedRoots() const { return ""; }
};

// `roots` for a message: `the root is "a"`, `the roots are "a", "b" and "c"`.
std::string DescribeRoots(const std::vector<std::string>& roots);

// Files on disk under a list of include roots (-I). A registered path is
// the file of the first root that holds anything of that name: a file there
// that cannot be read (or is no regular file) fails the lookup rather than
// let a later root stand in, so that which file a run reads does not depend
// on who runs it.
class DiskSourceTree : public SourceTree {
 public:
  explicit DiskSourceTree(std::vector<std::string> roots) : roots_(std::move(roots)) {}

  std::optional<SourceText> Open(const std::string& registered_path) const override;
  // "is not found under any -I root (the root is "a")", or why the file of
  // the first root that holds one cannot be read: `cannot be read:
  // "a/m.tvx": permission denied`, `cannot be read: "a/m.tvx" is a folder`.
  std::string WhyNotOpened(const std::string& registered_path) const override;

  // Where the lookup of a registered path stops.
  struct Found {
    bool held = false;  // a root holds something of that name
    std::string path;   // its path, in normal form, when held
    std::optional<SourceText> text;  // the file when it could be read
    int error = 0;      // otherwise why not (EISDIR: a folder, EINVAL: not a regular file)
    // Why the file held cannot be read, naming it: `"a/m.tvx": permission
    // denied`, `"a/m.tvx" is a folder`.
    std::string Problem() const;
  };
  Found Find(const std::string& registered_path) const;

  // The registered path of a file named on the command line: its path
  // relative to the deepest root that contains it. A path that is not under
  // any root, but names a file inside one, is taken as a registered path.
  std::optional<std::string> RegisteredPathOf(const std::string& path) const;

 protected:
  std::optional<std::string> RegisteredPathFor(const std::string& written) const override;
  std::string DescribedRoots() const override { return DescribeRoots(roots_); }

 private:
  std::vector<std::string> roots_;
};

// Files held in memory, keyed by registered path (tests use it).
class MemorySourceTree : public SourceTree {
 public:
  void Add(const std::string& registered_path, std::string contents) {
    files_[registered_path] = std::move(contents);
  }
  std::optional<SourceText> Open(const std::string& registered_path) const override;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SOURCE_TREE_H_
