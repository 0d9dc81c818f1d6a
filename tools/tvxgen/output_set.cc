#include "tools/tvxgen/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "tools/tvxgen/errno_text.h"
#include "tools/tvxgen/insertion_point.h"
#include "tools/tvxgen/output_folder.h"
#include "tools/tvxgen/output_stream.h"

namespace tvxgen {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string OutputSet::InTheWay(const File& file, const struct stat& info) {
  // Renaming over a symbolic link would not follow it, but under a plugin's
  // folder the file would then no longer be where the link's owner expects
  // it: such a link is refused as one on the way is.
  if (file.under_folder && !S_ISREG(info.st_mode)) {
    return S_ISLNK(info.st_mode) ? ThroughLink(file.path) : std::string(kNotARegularFile);
  }
  return S_ISDIR(info.st_mode) ? "is a folder" : "";
}

void OutputSet::AddInput(FileIdentity identity, std::string shown) {
  inputs_.push_back(Input{identity, "the schema file " + Quoted(shown) + ", which this run reads"});
}

void OutputSet::AddProgram(FileIdentity identity, std::string shown) {
  inputs_.push_back(Input{identity, "the plugin program " + Quoted(shown) + ", which this run runs"});
}

void OutputSet::Add(std::string path, std::string contents) {
  File file;
  file.path = std::move(path);
  file.owner = producer_;
  file.contents = std::move(contents);
  files_.push_back(std::move(file));
  own_places_.clear();
}

void OutputSet::AddGenerated(std::string path, std::function<std::string()> generate) {
  File file;
  file.path = std::move(path);
  file.owner = producer_;
  file.generate = std::move(generate);
  files_.push_back(std::move(file));
  own_places_.clear();
}

void OutputSet::AddUnderFolder(std::string root, std::string relative, std::string contents,
                               std::string owner) {
  File file;
  file.root = std::move(root);
  file.path = std::move(relative);
  file.contents = std::move(contents);
  file.owner = std::move(owner);
  file.under_folder = true;
  files_.push_back(std::move(file));
}

std::string OutputSet::Problem(const File& file, bool checking, const std::string& why) {
  if (!file.under_folder) return "cannot write " + Quoted(file.path) + ": it " + why;
  const std::string owner = file.owner.empty() ? "" : file.owner + ": ";
  if (checking) return owner + "refused output file " + Quoted(file.path) + ": it " + why;
  return owner + "cannot write " + Quoted(file.root + "/" + file.path) + ": it " + why;
}

std::string OutputSet::Shown(const File& file) {
  return file.under_folder ? file.root + "/" + file.path : file.path;
}

std::string OutputSet::ProducerOf(const File& file) {
  if (file.under_folder) return file.owner.empty() ? "a plugin" : "the plugin " + Quoted(file.owner);
  return file.owner.empty() ? "an output" : file.owner;
}

std::string OutputSet::NameOf(const File& file) {
  if (file.under_folder) return PathComponents(file.path).back();
  return fs::path(file.path).filename().string();
}

int OutputSet::OpenFolderOf(const File& file, std::vector<std::string>* made,
                            std::string* why) const {
  if (!file.under_folder) return OpenFolder(fs::path(file.path).parent_path().string(), made, why);
  Descriptor root(OpenFolder(file.root, made, why));
  if (root.get() < 0) return -1;
  const std::vector<std::string> parts = PathComponents(file.path);
  return OpenFolderBelow(root.get(), file.root, parts, parts.size() - 1, made, why);
}

std::string OutputSet::FolderKey(const File& file) {
  if (!file.under_folder) return std::string("p", 2) + fs::path(file.path).parent_path().string();
  const size_t slash = file.path.rfind('/');
  return std::string("u", 2) + file.root + std::string(1, '\0') +
         (slash == std::string::npos ? "" : file.path.substr(0, slash));
}

int OutputSet::FolderOf(const File& file, std::vector<std::string>* made, std::string* why,
                        OpenedFolder* opened) const {
  std::string key = FolderKey(file);
  if (opened->fd.get() >= 0 && opened->key == key) return opened->fd.get();
  opened->fd.Reset(OpenFolderOf(file, made, why));
  opened->key = opened->fd.get() >= 0 ? std::move(key) : "";
  return opened->fd.get();
}

size_t OutputSet::OwnFileAt(const std::string& root, const std::string& relative) const {
  std::string why;
  if (!CheckPathUnderFolder(root, relative, &why)) return files_.size();
  // Indexed once, as a plugin may add to many files.
  if (own_places_.empty()) {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!files_[i].under_folder) own_places_.emplace(PlaceOf(files_[i].path), i);
    }
  }
  const auto found = own_places_.find(PlaceOf(root + "/" + relative));
  return found == own_places_.end() ? files_.size() : found->second;
}

bool OutputSet::WritesOwnFile(const std::string& root, const std::string& relative) const {
  return OwnFileAt(root, relative) < files_.size();
}

void OutputSet::AddToOwnFile(const std::string& root, const std::string& relative,
                             std::string point, std::string content, std::string owner) {
  const size_t i = OwnFileAt(root, relative);
  if (i == files_.size()) return;
  files_[i].additions.push_back(Addition{std::move(point), std::move(content), std::move(owner)});
}

bool OutputSet::Check(std::string* error) const {
  for (const File& file : files_) {
    std::string why;
    bool fine = file.under_folder ? CheckPathUnderFolder(file.root, file.path, &why)
                                  : CheckPath(file.path, &why);
    if (fine && !file.under_folder && OutputKindOf(file.path, &why) == OutputKind::kRefused) {
      fine = false;
    }
    if (!fine) {
      *error = Problem(file, /*checking=*/true, why);
      return false;
    }
    // Renaming over an input (or over a link to one) would replace the
    // schema, or the plugin program, with generated bytes. Under a plugin's
    // folder no link is followed, and CheckPathUnderFolder has refused any
    // there.
    if (inputs_.empty()) continue;
    const std::optional<FileIdentity> identity = IdentityOf(Shown(file));
    if (!identity) continue;
    for (const Input& input : inputs_) {
      if (input.identity == *identity) {
        *error = Problem(file, /*checking=*/true, "is " + input.what);
        return false;
      }
    }
  }
  return CheckDistinct(error);
}

bool OutputSet::CheckDistinct(std::string* error) const {
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < files_.size(); ++i) {
    const auto [at, is_new] = first.emplace(PlaceOf(Shown(files_[i])), i);
    if (is_new) continue;
    const File& earlier = files_[at->second];
    const File& later = files_[i];
    *error = ProducerOf(earlier) + " and " + ProducerOf(later) + " would both write " +
             Quoted(Shown(earlier));
    if (Shown(later) != Shown(earlier)) *error += " (the second as " + Quoted(Shown(later)) + ")";
    return false;
  }
  return CheckNoFileOnTheWay(first, error);
}

bool OutputSet::CheckNoFileOnTheWay(const std::map<std::string, size_t>& places,
                                    std::string* error) const {
  // In the order of places a folder comes right before what lies in it, and
  // the next place after a file's that starts with it and a slash lies
  // under it.
  for (auto it = places.begin(); it != places.end(); ++it) {
    const std::string folder = it->first + "/";
    const auto below = places.lower_bound(folder);
    if (below == places.end() || below->first.compare(0, folder.size(), folder) != 0) continue;
    const File& file = files_[it->second];
    const File& under = files_[below->second];
    *error = ProducerOf(file) + " would write the file " + Quoted(Shown(file)) + ", where " +
             ProducerOf(under) + " needs a folder for " + Quoted(Shown(under));
    return false;
  }
  return true;
}

bool OutputSet::CheckInterrupt(std::string* error) const {
  const int signal = interrupted_ ? interrupted_() : 0;
  if (signal == 0) return true;
  *error = InterruptText(signal);
  return false;
}

bool OutputSet::MakeContents(File* file, std::string* error) {
  if (file->generate) {
    file->contents = file->generate();
    file->generate = nullptr;
  }
  for (const Addition& addition : file->additions) {
    if (addition.point.empty()) {
      file->contents += addition.content;
    } else if (!InsertAtMarker(addition.point, addition.content, &file->contents)) {
      *error = (addition.owner.empty() ? "" : addition.owner + ": ") + "unknown insertion point " +
               Quoted(addition.point) + " in " + Quoted(file->path);
      return false;
    }
  }
  file->additions.clear();
  return true;
}

bool OutputSet::Stage(File* file, OpenedFolder* opened, std::string* error) {
  if (file->stream) return MakeContents(file, error);
  std::string why;
  const int folder = FolderOf(*file, &made_, &why, opened);
  if (folder < 0) {
    *error = Problem(*file, /*checking=*/false, why);
    return false;
  }
  const std::string name = NameOf(*file);
  if (!MakeContents(file, error)) return false;
  // A path the user named may be a symbolic link to the file that holds
  // the bytes: it stays a link.
  if (!file->under_folder && HoldsExactly(folder, name, file->contents, /*follow_link=*/true)) {
    file->skipped = true;
    std::string().swap(file->contents);
    return true;
  }
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) why = InTheWay(*file, info);
  if (why.empty() && WriteTemporaryAt(folder, file->contents, &file->temporary, &why)) {
    std::string().swap(file->contents);  // on the disk now
    return true;
  }
  *error = Problem(*file, /*checking=*/false, why);
  return false;
}

bool OutputSet::OpenStreams(std::string* error) {
  for (File& file : files_) {
    std::string why;
    if (file.under_folder || OutputKindOf(file.path, &why) != OutputKind::kStream) continue;
    // Opened now, before anything changes, and kept open: a FIFO's reader
    // would take an open and close as the end of its input.
    const int fd = OpenOutputStream(file.path, &why);
    if (fd < 0) {
      *error = Problem(file, /*checking=*/false, why);
      return false;
    }
    file.stream = std::make_shared<Descriptor>(fd);
  }
  return true;
}

bool OutputSet::WriteStream(File* file, bool* interrupted, std::string* error) {
  std::string why;
  int signal = 0;
  size_t bytes = 0;
  const bool written = WriteToStream(file->stream->get(), file->contents, interrupted_, &bytes,
                                     &signal, &why);
  file->streamed = bytes > 0;
  std::string().swap(file->contents);
  file->stream.reset();
  if (written) return true;
  if (signal != 0) {
    *interrupted = true;
    *error = InterruptText(signal);
  } else {
    *error = Problem(*file, /*checking=*/false, why);
  }
  return false;
}

bool OutputSet::Place(File* file, OpenedFolder* opened, std::string* error) {
  std::string why;
  const int folder = FolderOf(*file, nullptr, &why, opened);
  const std::string name = NameOf(*file);
  struct stat info;
  if (folder >= 0 && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    why = InTheWay(*file, info);
    if (why.empty()) (void)KeepFileAt(folder, name, &file->kept, &why);
  }
  if (why.empty()) {
    if (renameat(folder, file->temporary.c_str(), folder, name.c_str()) == 0) {
      file->temporary.clear();
      file->placed = true;
      return true;
    }
    why = "cannot be replaced: " + ErrnoText(errno);
    if (!file->kept.empty()) {
      // A kept file that stepped aside (no hard link) takes its name back.
      if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        unlinkat(folder, file->kept.c_str(), 0);
      } else {
        renameat(folder, file->kept.c_str(), folder, name.c_str());
      }
      file->kept.clear();
    }
  }
  *error = Problem(*file, /*checking=*/false, why);
  return false;
}

std::string OutputSet::Undo(bool interrupted) {
  std::vector<std::string> not_restored;  // outputs left with the run's bytes
  std::vector<std::string> left_over;     // temporaries left beside them
  // Latest first, so that each file gets back the bytes it had before.
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    File& file = *it;
    if (file.streamed) {
      not_restored.push_back(Quoted(Shown(file)) + " got the run's bytes: a device or FIFO " +
                             "written through cannot be taken back");
      continue;
    }
    if (!file.placed && file.temporary.empty()) continue;
    std::string why;
    Descriptor folder(OpenFolderOf(file, nullptr, &why));
    const std::string name = NameOf(file);
    bool undone = folder.get() >= 0;
    if (undone && !file.placed) {
      undone = unlinkat(folder.get(), file.temporary.c_str(), 0) == 0;
    } else if (undone && !file.kept.empty()) {
      undone = renameat(folder.get(), file.kept.c_str(), folder.get(), name.c_str()) == 0;
    } else if (undone) {
      undone = unlinkat(folder.get(), name.c_str(), 0) == 0;
    }
    if (undone) continue;
    if (folder.get() >= 0) why = ErrnoText(errno);
    const fs::path beside = fs::path(Shown(file)).parent_path();
    if (!file.placed) {
      left_over.push_back("the temporary " + Quoted((beside / file.temporary).string()) +
                          " could not be removed: " + why);
    } else if (!file.kept.empty()) {
      not_restored.push_back(Quoted(Shown(file)) + " holds the run's new bytes: its old ones " +
                             "could not be put back from " +
                             Quoted((beside / file.kept).string()) + ": " + why);
    } else {
      not_restored.push_back(Quoted(Shown(file)) + " holds the run's new bytes: it could not " +
                             "be removed: " + why);
    }
  }
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
  files_.clear();
  own_places_.clear();
  made_.clear();
  // What is said of the outputs holds for every one of them.
  std::string said;
  const auto more = [](size_t count, const char* what) {
    return count < 2 ? std::string() : " (and " + std::to_string(count - 1) + " more " + what + ")";
  };
  if (!not_restored.empty()) {
    said = "; " + not_restored.front() + more(not_restored.size(), "outputs");
  } else if (interrupted) {
    said = "; every output is as it was";
  }
  if (!left_over.empty()) said += "; " + left_over.front() + more(left_over.size(), "temporaries");
  return said;
}

bool OutputSet::Write(std::string* error) {
  warnings_.clear();
  if (!CheckDistinct(error) || !OpenStreams(error)) {
    for (File& file : files_) file.stream.reset();
    return false;
  }
  // Folder by folder, so that each folder is opened once for its files
  // (each path is written once, so the order is free).
  std::vector<size_t> order;
  std::vector<std::string> folders(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    order.push_back(i);
    folders[i] = FolderKey(files_[i]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&folders](size_t a, size_t b) { return folders[a] < folders[b]; });

  // An interruption is looked for before each step that changes the disk,
  // and once more after the last rename: up to there everything can be
  // taken back.
  bool written = true;
  bool interrupted = false;
  const auto go_on = [this, error, &interrupted] {
    interrupted = !CheckInterrupt(error);
    return !interrupted;
  };
  {
    OpenedFolder opened;
    for (size_t i : order) {
      if (!go_on() || !Stage(&files_[i], &opened, error)) {
        written = false;
        break;
      }
    }
  }
  if (written) {
    OpenedFolder opened;
    for (size_t i : order) {
      if (files_[i].skipped || files_[i].stream) continue;
      if (!go_on() || !Place(&files_[i], &opened, error)) {
        written = false;
        break;
      }
    }
  }
  // The streams last, once every other file is in place: a stream that
  // fails is the one thing that cannot be taken back whole.
  for (size_t i : order) {
    if (!written) break;
    if (!files_[i].stream) continue;
    if (!go_on() || !WriteStream(&files_[i], &interrupted, error)) written = false;
  }
  if (written && !go_on()) written = false;
  if (!written) {
    *error += Undo(interrupted);
    return false;
  }
  // Every file is in place: the ones it replaced go.
  OpenedFolder opened;
  for (size_t i : order) {
    if (files_[i].kept.empty()) continue;
    std::string why;
    const int folder = FolderOf(files_[i], nullptr, &why, &opened);
    if (folder >= 0 && unlinkat(folder, files_[i].kept.c_str(), 0) == 0) continue;
    if (folder >= 0) why = ErrnoText(errno);
    const fs::path beside = fs::path(Shown(files_[i])).parent_path() / files_[i].kept;
    warnings_.push_back("cannot remove " + Quoted(beside.string()) + ", the old " +
                        Quoted(Shown(files_[i])) + " it replaced: " + why);
  }
  files_.clear();
  own_places_.clear();
  made_.clear();
  return true;
}

}  // namespace tvxgen
