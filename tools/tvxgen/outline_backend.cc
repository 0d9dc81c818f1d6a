/*
 * Writes the target files into one JSON object as it walks them, gathering nothing beforehand but
 * a file's list of types. OutlineJson holds the nesting: PutPlace and PutCppSymbols add keys to
 * the object that is open when they are called, so a call belongs between its BeginObject and
 * EndObject. Generate just queues the work, and the text is built when the output set calls the
 * stored function.
 */
#include "tools/tvxgen/outline_backend.h"

#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/json_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace tvxgen {

namespace {

void PutPlace(SourcePos pos, JsonWriter* json) {
  json->Key("line");
  json->Number(pos.line);
  json->Key("column");
  json->Number(pos.column);
}

// What the file's generated C++ defines in its package's namespace, for the
// checks between calls: the package, the stem its per-file symbols are
// named after, and its top-level types and services with their places
// ("line:column"), in two lists of plain strings that a build step reads in
// one pass.
void PutCppSymbols(const File& file, JsonWriter* json) {
  std::vector<std::pair<const std::string*, SourcePos>> types;
  for (const auto& message : file.messages) types.emplace_back(&message->full_name, message->pos);
  for (const auto& type : file.enums) types.emplace_back(&type->full_name, type->pos);
  for (const Service& service : file.services) types.emplace_back(&service.full_name, service.pos);
  json->LineBreak(2);
  json->Key("package");
  json->String(file.package);
  json->Key("stem");
  json->String(FileStem(file));
  json->LineBreak(2);
  json->Key("types");
  json->BeginArray();
  for (const auto& [name, pos] : types) json->String(*name);
  json->EndArray();
  json->LineBreak(2);
  json->Key("type_places");
  json->BeginArray();
  for (const auto& [name, pos] : types) {
    json->String(std::to_string(pos.line) + ":" + std::to_string(pos.column));
  }
  json->EndArray();
}

}  // namespace

std::string OutlineJson(const std::vector<const File*>& files) {
  JsonWriter json;
  json.BeginObject();
  json.Key("version");
  json.Number(kOutlineVersion);
  json.Key("files");
  json.BeginArray();
  for (const File* file : files) {
    json.LineBreak(1);
    json.BeginObject();
    json.Key("name");
    json.String(file->registered_path);
    json.Key("imports");
    json.BeginArray();
    for (const Import& import : file->imports) {
      json.LineBreak(2);
      json.BeginObject();
      json.Key("name");
      json.String(import.path);
      PutPlace(import.pos, &json);
      json.EndObject();
    }
    json.EndArray();
    json.Key("extensions");
    json.BeginArray();
    for (const Field* field : ExtensionsOf(*file)) {
      json.LineBreak(2);
      json.BeginObject();
      json.Key("name");
      json.String(field->full_name);
      json.Key("extendee");
      // An extension without an extendee still gets the key, with an empty string.
      json.String(field->extendee != nullptr ? field->extendee->full_name : "");
      json.Key("number");
      json.Number(field->number);
      // Lines count from 1, so a line of 0 means the number has no place of its own, and the
      // field's place stands in.
      PutPlace(field->number_pos.line > 0 ? field->number_pos : field->pos, &json);
      json.EndObject();
    }
    json.EndArray();
    PutCppSymbols(*file, &json);
    json.EndObject();
  }
  json.LineBreak(0);
  json.EndArray();
  json.EndObject();
  return json.Release();
}

void OutlineBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  // The lambda copies the list, but its elements are plain pointers: the File objects must live
  // until the output set calls it.
  outputs->AddGenerated(out_path_, [targets] { return OutlineJson(targets); });
}

}  // namespace tvxgen
