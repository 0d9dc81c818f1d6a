// Reads a benchmark dataset file without the runtime: the container is one
// message with the dataset's name (field 1), its payloads' type name
// (field 2) and the payloads (field 3, repeated), and this tool has to stay
// free of the schema-driven code it is measured against.
#ifndef TOOLS_WIREWALK_DATASET_FILE_H_
#define TOOLS_WIREWALK_DATASET_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wirewalk {

struct DatasetFile {
  std::string name;
  std::string message_name;
  std::vector<std::string> payloads;
};

// Decodes the container's bytes; nullopt when they are not a well-formed
// container. Other fields of any wire type are skipped, as a parser of the
// container would keep them as unknown fields.
std::optional<DatasetFile> DecodeDatasetFile(std::string_view bytes);

// The whole content of the file at `path`; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace wirewalk

#endif  // TOOLS_WIREWALK_DATASET_FILE_H_
