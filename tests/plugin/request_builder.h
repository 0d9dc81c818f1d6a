// Small schema descriptions and requests for the genplug tests, built with
// the generated classes.
#ifndef TESTS_PLUGIN_REQUEST_BUILDER_H_
#define TESTS_PLUGIN_REQUEST_BUILDER_H_

#include <string>
#include <vector>

#include "plugin/plugin.tvx.h"
#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex::compiler {

// A schema file `name` in package "test" importing `imports`, with one
// message `message` (when not empty) holding "optional int32 value = 1".
FileDescriptorTvx SchemaFile(const std::string& name, const std::vector<std::string>& imports = {},
                             const std::string& message = "");

// A request carrying `files` in order and asking for `to_generate`.
CodeGeneratorRequest Request(const std::vector<FileDescriptorTvx>& files,
                             const std::vector<std::string>& to_generate,
                             const std::string& parameter = "");

}  // namespace veltra::tarvex::compiler

#endif  // TESTS_PLUGIN_REQUEST_BUILDER_H_
