// The files one tvxgen run writes, written all or nothing. The back ends and
// the plugin add every file before any is written; Check then looks at the
// disk for anything in the way, changing nothing; Write puts each file's
// bytes in a temporary beside it (output_folder.h) before it renames any of
// them over its file. A back end's file is added with the means to make its
// bytes, which Write calls when it reaches the file, so that a run holds one
// generated file at a time however many it writes. When a step fails, every
// output is left as it was before the run: the temporaries go, each file the
// run replaced comes back (it is kept under a second name until every file
// is in place), and the folders the run made are removed again.
#ifndef TOOLS_TVXGEN_OUTPUT_SET_H_
#define TOOLS_TVXGEN_OUTPUT_SET_H_

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/tvxgen/output_folder.h"

namespace tvxgen {

class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // The file `path`, whose folders may be symbolic links (the user named
  // them). A file that already holds `contents` is left untouched, so that
  // the build does not recompile what includes it after every run.
  void Add(std::string path, std::string contents);
  // The same for a file whose bytes `generate` makes; it is called once,
  // by Write, and not at all when the run fails before.
  void AddGenerated(std::string path, std::function<std::string()> generate);
  // A file named by another program: `relative` (a relative path in normal
  // form: no ".", ".." or empty parts) under the folder `root`, below which no
  // symbolic link is followed, on the way or as the file. Problems with it
  // are reported as "<owner>: ..." (without a prefix when `owner` is empty).
  void AddUnderFolder(std::string root, std::string relative, std::string contents,
                      std::string owner);

  // Checks, changing nothing, that every file can be written where it goes
  // (see CheckPath and CheckPathUnderFolder in output_folder.h). False, with
  // one line naming the first file that cannot in `error`.
  [[nodiscard]] bool Check(std::string* error) const;

  // Writes every file; of two files with one path, the one added last. False,
  // with one line in `error`, when a file cannot be written: every output is
  // then as it was before.
  [[nodiscard]] bool Write(std::string* error);

 private:
  struct File {
    std::string root;  // AddUnderFolder: the output folder; Add: empty
    std::string path;  // Add: the path; AddUnderFolder: the relative path
    std::string contents;
    std::function<std::string()> generate;  // makes `contents` when set
    std::string owner;
    bool under_folder = false;
    // Set by Write.
    bool skipped = false;      // already as wanted, or replaced by a later file
    std::string temporary;     // the temporary holding the bytes, until renamed
    std::string kept;          // the replaced file's second name
    bool placed = false;       // renamed into place
  };

  // The line saying that `file` cannot be written, or (`checking`) is refused.
  static std::string Problem(const File& file, bool checking, const std::string& why);
  // The folder Write last opened, kept open while the next file lies in it.
  struct OpenedFolder {
    std::string key;  // FolderKey of the files in it
    Descriptor fd{-1};
  };

  // The open folder of `file`, made where missing when `made` is set; -1,
  // with the reason in `why`, when it cannot be opened.
  int OpenFolderOf(const File& file, std::vector<std::string>* made, std::string* why) const;
  // The same through `opened`, which owns the descriptor.
  int FolderOf(const File& file, std::vector<std::string>* made, std::string* why,
               OpenedFolder* opened) const;
  // Equal for files of one folder opened alike.
  static std::string FolderKey(const File& file);
  static std::string NameOf(const File& file);
  // Why what the disk holds at the file's name (`info`, not following a
  // link) cannot be replaced by it; "" when it can.
  static std::string InTheWay(const File& file, const struct stat& info);

  // Puts the file's bytes in a temporary beside its place (or marks it
  // skipped when its place holds them already).
  bool Stage(File* file, OpenedFolder* opened, std::string* error);
  // Renames the temporary over the file, keeping the file it replaces.
  bool Place(File* file, OpenedFolder* opened, std::string* error);
  // Takes back everything Write has done so far. Returns "" or the text
  // to add to the error when something could not be taken back.
  std::string Undo();

  std::vector<File> files_;
  std::vector<std::string> made_;  // folders Write made, outermost first
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTPUT_SET_H_
