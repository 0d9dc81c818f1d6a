// Writing generated files. Every file is written to a temporary of a unique
// name in its own folder and renamed over the file, so that an interrupted
// run leaves no half file and a temporary can never stand in for another
// output file. For a folder whose file names come from another program (a
// plugin's), the writer also never follows a symbolic link below the folder:
// each folder on the way is opened with O_NOFOLLOW.
#ifndef TOOLS_TVXGEN_OUTPUT_FOLDER_H_
#define TOOLS_TVXGEN_OUTPUT_FOLDER_H_

#include <string>

namespace tvxgen {

// Writes `contents` as the file `name` (one path component) of the folder
// open as `folder_fd`, replacing a file of that name. False, with the reason
// in `error` (not naming the file), when it cannot.
[[nodiscard]] bool ReplaceFileAt(int folder_fd, const std::string& name,
                                 const std::string& contents, std::string* error);

// Checks, changing nothing, that `relative` (a relative path in normal
// form: no ".", "..", or empty parts) can be written under `root` without
// following a symbolic link: every folder on the way is a folder or absent,
// and the file is a regular file or absent. On failure, `why` completes the
// sentence "it ...".
[[nodiscard]] bool CheckPathUnderFolder(const std::string& root, const std::string& relative,
                                        std::string* why);

// Writes `contents` to `relative` (as above) under `root`, creating `root`
// and the folders on the way. A symbolic link met on the way, or as the file
// itself, is refused, also one that appeared after CheckPathUnderFolder.
[[nodiscard]] bool WriteUnderFolder(const std::string& root, const std::string& relative,
                                    const std::string& contents, std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTPUT_FOLDER_H_
