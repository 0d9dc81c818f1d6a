/*
 * Builds descriptor and request messages and returns them by value, so a test can nest SchemaFile
 * calls inside Request and serialize the result. Neither function checks names, imports or order,
 * so a caller can also describe requests that the harness must reject.
 */
#include "tests/plugin/request_builder.h"

namespace veltra::tarvex::compiler {

FileDescriptorTvx SchemaFile(const std::string& name, const std::vector<std::string>& imports,
                             const std::string& message) {
  FileDescriptorTvx file;
  file.set_name(name);
  file.set_package("test");
  for (const std::string& import : imports) file.add_dependency(import);
  // With an empty name the file has no message type, just its name, package and dependencies.
  if (!message.empty()) {
    DescriptorTvx* type = file.add_message_type();
    type->set_name(message);
    FieldDescriptorTvx* field = type->add_field();
    field->set_name("value");
    field->set_number(1);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type(FieldDescriptorTvx::TYPE_INT32);
  }
  return file;
}

CodeGeneratorRequest Request(const std::vector<FileDescriptorTvx>& files,
                             const std::vector<std::string>& to_generate,
                             const std::string& parameter) {
  CodeGeneratorRequest request;
  for (const FileDescriptorTvx& file : files) request.add_schema_file()->CopyFrom(file);
  for (const std::string& name : to_generate) request.add_file_to_generate(name);
  // An empty parameter is left unset.
  if (!parameter.empty()) request.set_parameter(parameter);
  return request;
}

}  // namespace veltra::tarvex::compiler
