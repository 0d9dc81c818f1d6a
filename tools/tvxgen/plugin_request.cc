/*
 * Writes the request with WireWriter one field after another, in the order of the field numbers.
 * The version is built in a writer of its own and then nested as a record, and schema files go in
 * as the bytes EncodeDescription returns, in the caller's order.
 */
#include "tools/tvxgen/plugin_request.h"

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/wire_writer.h"

namespace tvxgen {

namespace {

// Field numbers of plugin/plugin.tvx.
namespace request_tag {
constexpr int kFileToGenerate = 1, kParameter = 2, kCompilerVersion = 3, kSchemaFile = 4;
}
namespace version_tag {
constexpr int kMajor = 1, kMinor = 2, kPatch = 3, kSuffix = 4;
}

}  // namespace

std::string EncodePluginRequest(const std::vector<const File*>& schema_files,
                                const std::vector<const File*>& to_generate,
                                const std::string& parameter) {
  WireWriter out;
  for (const File* file : to_generate)
    out.Bytes(request_tag::kFileToGenerate, file->registered_path);
  if (!parameter.empty()) out.Bytes(request_tag::kParameter, parameter);
  WireWriter version;
  version.Int32(version_tag::kMajor, kTvxgenVersion.major);
  version.Int32(version_tag::kMinor, kTvxgenVersion.minor);
  version.Int32(version_tag::kPatch, kTvxgenVersion.patch);
  // With an empty suffix the version record ends after the patch number, with no suffix field at
  // all.
  if (kTvxgenVersion.suffix[0] != '\0') version.Bytes(version_tag::kSuffix, kTvxgenVersion.suffix);
  out.Record(request_tag::kCompilerVersion, version);
  for (const File* file : schema_files) {
    out.Bytes(request_tag::kSchemaFile, EncodeDescription(*file));
  }
  return out.bytes();
}

}  // namespace tvxgen
