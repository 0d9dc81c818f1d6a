// The files one tvxgen run writes, written all or nothing. The back ends and
// the plugin add every file before any is written; Check then looks at the
// disk for anything in the way, changing nothing, and refuses a run whose
// outputs would replace one of its inputs or each other; Write puts each
// file's bytes in a temporary beside it (output_folder.h) before it renames
// any of them over its file. A back end's file is added with the means to
// make its bytes, which Write calls when it reaches the file, so that a run
// holds one generated file at a time however many it writes. When a step
// fails, or the run is interrupted (interrupt.h), every output is left as it
// was before the run: the temporaries go, each file the run replaced comes
// back (it is kept under a second name until every file is in place), and
// the folders the run made are removed again. An output path that names a
// device or a FIFO (or a link to one) is written through instead, after every
// other file is in place (output_stream.h): it keeps its kind, and what was
// written to it cannot be taken back.
#ifndef TOOLS_TVXGEN_OUTPUT_SET_H_
#define TOOLS_TVXGEN_OUTPUT_SET_H_

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/tvxgen/interrupt.h"
#include "tools/tvxgen/output_folder.h"

namespace tvxgen {

class OutputSet {
 public:
  OutputSet() : interrupted_(InterruptSignal) {}
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Who makes the files added from now on by Add and AddGenerated ("--cpp_out"),
  // for the line that refuses two outputs at one path.
  void SetProducer(std::string producer) { producer_ = std::move(producer); }
  // A schema file the run reads, shown as `shown`: no output may replace it.
  void AddInput(FileIdentity identity, std::string shown);
  // The plugin program the run starts, shown as `shown`: no output may
  // replace it either.
  void AddProgram(FileIdentity identity, std::string shown);

  // The file `path`, whose folders may be symbolic links (the user named
  // them). A file that already holds `contents` is left untouched (a
  // symbolic link to such a file stays one), so that the build does not
  // recompile what includes it after every run.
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

  // Whether a file added by Add or AddGenerated is at `relative` (as for
  // AddUnderFolder) under `root`, reached without a symbolic link below
  // `root`.
  bool WritesOwnFile(const std::string& root, const std::string& relative) const;
  // Text that `owner` (a plugin) adds to that file once its bytes are made:
  // before the line holding the marker of `point` (insertion_point.h), or at
  // the end when `point` is empty. An unknown point fails the Write.
  void AddToOwnFile(const std::string& root, const std::string& relative, std::string point,
                    std::string content, std::string owner);

  // Checks, changing nothing, that every file can be written where it goes
  // (see CheckPath and CheckPathUnderFolder in output_folder.h), that none
  // is a file the run reads or runs (AddInput, AddProgram), and that no two
  // files are at one path, however spelled. False, with one line naming the first file that cannot (and
  // the input or the other file) in `error`.
  [[nodiscard]] bool Check(std::string* error) const;

  // Writes every file. False, with one line in `error`, when two files are
  // at one path, when a file cannot be written or when the run is
  // interrupted before every file is in place: every output is then as it
  // was before.
  [[nodiscard]] bool Write(std::string* error);

  // What a Write that succeeded could not tidy up (a replaced file kept
  // under its second name that could not be removed), one line each.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Where Write looks for an interruption: the signal caught, or 0. Tests
  // interrupt it at a chosen step through this.
  void SetInterruptCheck(std::function<int()> check) { interrupted_ = std::move(check); }

 private:
  struct Addition {
    std::string point;
    std::string content;
    std::string owner;
  };
  struct File {
    std::string root;  // AddUnderFolder: the output folder; Add: empty
    std::string path;  // Add: the path; AddUnderFolder: the relative path
    std::string contents;
    std::function<std::string()> generate;  // makes `contents` when set
    std::vector<Addition> additions;         // a plugin's, made into `contents`
    std::string owner;         // a plugin, or the producer of an Add
    bool under_folder = false;
    // Set by Write.
    std::shared_ptr<Descriptor> stream;  // open when the path is a device or FIFO
    bool streamed = false;     // bytes went to the stream
    bool skipped = false;      // already as wanted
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
  // The path of the file as the user reads it.
  static std::string Shown(const File& file);
  // Who makes the file, as a message names it.
  static std::string ProducerOf(const File& file);
  // The index of the file added by Add or AddGenerated at `root`/`relative`,
  // or the number of files.
  size_t OwnFileAt(const std::string& root, const std::string& relative) const;
  // False, with the line in `error`, when two files are at one place, or
  // one file is where another needs a folder.
  bool CheckDistinct(std::string* error) const;
  // The second half of CheckDistinct, over the files by PlaceOf.
  bool CheckNoFileOnTheWay(const std::map<std::string, size_t>& places,
                           std::string* error) const;
  // False, with the signal in `error`, when the run was interrupted.
  bool CheckInterrupt(std::string* error) const;
  // Why what the disk holds at the file's name (`info`, not following a
  // link) cannot be replaced by it; "" when it can.
  static std::string InTheWay(const File& file, const struct stat& info);

  // Opens every file whose path names a device or a FIFO, before anything
  // is written; false, with the line in `error`, when one cannot be opened
  // (a FIFO without a reader).
  bool OpenStreams(std::string* error);
  // Makes the file's bytes: generated, with the plugins' additions.
  bool MakeContents(File* file, std::string* error);
  // Writes a stream file's bytes through to it.
  bool WriteStream(File* file, bool* interrupted, std::string* error);
  // Puts the file's bytes in a temporary beside its place (or marks it
  // skipped when its place holds them already); a stream file's are kept
  // for WriteStream.
  bool Stage(File* file, OpenedFolder* opened, std::string* error);
  // Renames the temporary over the file, keeping the file it replaces.
  bool Place(File* file, OpenedFolder* opened, std::string* error);
  // Takes back everything Write has done so far, which stopped because it
  // was `interrupted` or because a step failed. Returns the text to add to
  // the error: what could not be taken back, or, for an interruption taken
  // back whole, that every output is as it was.
  std::string Undo(bool interrupted);

  struct Input {
    FileIdentity identity;
    std::string what;  // completes "it is ...": the schema file "m.tvx", which this run reads
  };

  std::vector<File> files_;
  mutable std::map<std::string, size_t> own_places_;  // OwnFileAt's index
  std::vector<Input> inputs_;
  std::string producer_;
  std::vector<std::string> made_;  // folders Write made, outermost first
  std::vector<std::string> warnings_;
  std::function<int()> interrupted_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTPUT_SET_H_
