#include "tools/tvxgen/outline_backend.h"

#include "tools/tvxgen/json_writer.h"

namespace tvxgen {

namespace {

void PutPlace(SourcePos pos, JsonWriter* json) {
  json->Key("line");
  json->Number(pos.line);
  json->Key("column");
  json->Number(pos.column);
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
      json.String(field->extendee != nullptr ? field->extendee->full_name : "");
      json.Key("number");
      json.Number(field->number);
      PutPlace(field->number_pos.line > 0 ? field->number_pos : field->pos, &json);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.LineBreak(0);
  json.EndArray();
  json.EndObject();
  return json.Release();
}

void OutlineBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  outputs->AddGenerated(out_path_, [targets] { return OutlineJson(targets); });
}

}  // namespace tvxgen
