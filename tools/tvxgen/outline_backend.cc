#include "tools/tvxgen/outline_backend.h"

#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/json_text.h"

namespace tvxgen {

namespace {

std::string Place(SourcePos pos) {
  return ",\"line\":" + std::to_string(pos.line) + ",\"column\":" + std::to_string(pos.column);
}

// What the file's generated C++ defines in its package's namespace, for the
// checks between calls: the package, the stem its per-file symbols are
// named after, and its top-level types and services with their places
// ("line:column"), in two lists of plain strings that a build step reads in
// one pass.
std::string CppSymbols(const File& file) {
  std::string names;
  std::string places;
  const auto add = [&names, &places](const std::string& full_name, SourcePos pos) {
    const char* separator = names.empty() ? "" : ",";
    names += separator + JsonString(full_name);
    places += separator + JsonString(std::to_string(pos.line) + ":" + std::to_string(pos.column));
  };
  for (const auto& message : file.messages) add(message->full_name, message->pos);
  for (const auto& type : file.enums) add(type->full_name, type->pos);
  for (const Service& service : file.services) add(service.full_name, service.pos);
  return ",\n  \"package\":" + JsonString(file.package) + ",\"stem\":" + JsonString(FileStem(file)) +
         ",\n  \"types\":[" + names + "],\n  \"type_places\":[" + places + "]";
}

}  // namespace

std::string OutlineJson(const std::vector<const File*>& files) {
  std::string out = "{\"files\":[";
  for (size_t f = 0; f < files.size(); ++f) {
    const File& file = *files[f];
    out += f > 0 ? ",\n" : "\n";
    out += " {\"name\":" + JsonString(file.registered_path) + ",\"imports\":[";
    for (size_t i = 0; i < file.imports.size(); ++i) {
      const Import& import = file.imports[i];
      out += i > 0 ? ",\n" : "\n";
      out += "  {\"name\":" + JsonString(import.path) + Place(import.pos) + "}";
    }
    out += "],\"extensions\":[";
    const std::vector<const Field*> extensions = ExtensionsOf(file);
    for (size_t i = 0; i < extensions.size(); ++i) {
      const Field& field = *extensions[i];
      out += i > 0 ? ",\n" : "\n";
      out += "  {\"name\":" + JsonString(field.full_name) + ",\"extendee\":" +
             JsonString(field.extendee != nullptr ? field.extendee->full_name : "") +
             ",\"number\":" + std::to_string(field.number) +
             Place(field.number_pos.line > 0 ? field.number_pos : field.pos) + "}";
    }
    out += "]" + CppSymbols(file) + "}";
  }
  out += "\n]}\n";
  return out;
}

void OutlineBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  outputs->AddGenerated(out_path_, [targets] { return OutlineJson(targets); });
}

}  // namespace tvxgen
