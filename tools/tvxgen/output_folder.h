// Writing generated files, one folder at a time: opening the folder a file
// goes in (making the missing ones), checking the way to it, and writing a
// file's bytes to a temporary of a unique name in that folder, which
// output_set.h later renames over the file. A temporary can never stand in
// for another output file, and an interrupted run leaves no half file. For a
// folder whose file names come from another program (a plugin's), no
// symbolic link below the folder is followed: each folder on the way is
// opened with O_NOFOLLOW.
#ifndef TOOLS_TVXGEN_OUTPUT_FOLDER_H_
#define TOOLS_TVXGEN_OUTPUT_FOLDER_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tvxgen {

// A file itself, whatever path names it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What `path` names, following symbolic links, as a write through it would
// find it (a ".." after a folder not made yet included); nothing when it
// names nothing that can be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The place `path` names, equal for every spelling of one place ("o/m",
// "o/./m", "link-to-o/m", "/abs/o/m"): the identity of the deepest folder on
// the way that exists, and the rest of the path in normal form.
std::string PlaceOf(const std::string& path);

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  void Reset(int fd);
  // Hands the descriptor over, open.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// "a/b/c" as {"a", "b", "c"}.
std::vector<std::string> PathComponents(const std::string& relative);

// Opens the folder `path`, following symbolic links (a folder the user names
// may be one). With `made` not null, the missing folders on the way are made
// and appended to `made`, outermost first. -1, with the reason in `why`
// (completing "it ..."), when it cannot.
int OpenFolder(const std::string& path, std::vector<std::string>* made, std::string* why);

// Opens the folder made of the first `count` of `parts` below the open folder
// `root_fd` (whose path is `root`), following no symbolic link; `made` as
// for OpenFolder. -1, with the reason in `why` ("it ..."), when it cannot.
int OpenFolderBelow(int root_fd, const std::string& root, const std::vector<std::string>& parts,
                    size_t count, std::vector<std::string>* made, std::string* why);

// Whether `name` in the open folder is a regular file holding exactly
// `contents`; with `follow_link`, a symbolic link to such a file counts.
bool HoldsExactly(int folder_fd, const std::string& name, const std::string& contents,
                  bool follow_link);

// Writes `contents` to a new file of a unique name in the open folder and
// sets `temporary` to that name. False, with the reason in `why`, when it
// cannot; nothing is then left behind.
[[nodiscard]] bool WriteTemporaryAt(int folder_fd, const std::string& contents,
                                    std::string* temporary, std::string* why);

// Gives the file `name` of the open folder a second, unique name (a hard
// link, or a rename where the file system has none), under which it can be
// put back; sets `kept` to it. False, with the reason in `why`.
[[nodiscard]] bool KeepFileAt(int folder_fd, const std::string& name, std::string* kept,
                              std::string* why);

// Checks, changing nothing, that a file can be written at `path` (its
// folders may be symbolic links): every folder on the way is a folder or
// absent, and the file is no folder. On failure, `why` completes "it ...".
[[nodiscard]] bool CheckPath(const std::string& path, std::string* why);

// Checks, changing nothing, that `relative` (a relative path in normal
// form: no ".", "..", or empty parts) can be written under `root` without
// following a symbolic link below it: `root` is a folder or absent, every
// folder on the way is a folder or absent, and the file is a regular file or
// absent. On failure, `why` completes the sentence "it ...".
[[nodiscard]] bool CheckPathUnderFolder(const std::string& root, const std::string& relative,
                                        std::string* why);

// The reasons a file under a plugin's folder is refused, completing "it ...".
std::string ThroughLink(const std::string& shown);
extern const char kNotARegularFile[];

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTPUT_FOLDER_H_
