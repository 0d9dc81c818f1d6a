// Insertion points: a generated file marks a place where a plugin may add
// text with a line holding "@@tvx_insertion_point(<point>)". Shared by a
// plugin's own files (plugin_output.h) and the files of tvxgen's own
// outputs that a plugin adds to (output_set.h).
#ifndef TOOLS_TVXGEN_INSERTION_POINT_H_
#define TOOLS_TVXGEN_INSERTION_POINT_H_

#include <string>

namespace tvxgen {

// Inserts `content` before the line of `file` that holds the marker of
// `point`, indenting each inserted line as the marker line is indented;
// false, changing nothing, when no line holds it.
[[nodiscard]] bool InsertAtMarker(const std::string& point, const std::string& content,
                                  std::string* file);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_INSERTION_POINT_H_
