#include "tools/tvxgen/layout_backend.h"

#include <vector>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/json_writer.h"
#include "tools/tvxgen/layout.h"

namespace tvxgen {

std::string LayoutReportJson(const std::vector<const File*>& files) {
  JsonWriter json;
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  for (const File* file : files) {
    json.LineBreak(1);
    json.BeginObject();
    json.Key("name");
    json.String(file->registered_path);
    json.Key("package");
    json.String(file->package);
    json.Key("description_bytes");
    json.Number(static_cast<int64_t>(EncodeDescription(*file).size()));
    json.Key("types");
    json.BeginArray();
    for (const MessageLayout& layout : ComputeFileLayouts(*file)) {
      json.LineBreak(2);
      json.BeginObject();
      json.Key("full_name");
      json.String(layout.message->full_name);
      json.Key("table_index");
      json.Number(layout.table_index);
      json.Key("layout");
      json.BeginArray();
      // Map fields are stored before the others.
      for (const Field* field : layout.maps) json.String(field->name);
      for (const Field* field : layout.order) json.String(field->name);
      json.EndArray();
      json.Key("has_bits");
      json.BeginObject();
      for (const Field* field : layout.order) {
        const size_t index = static_cast<size_t>(field - layout.message->fields.data());
        if (layout.has_bits.empty() || layout.has_bits[index] < 0) continue;
        json.Key(field->name);
        json.Number(layout.has_bits[index]);
      }
      json.EndObject();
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

void LayoutBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  outputs->AddGenerated(out_path_, [targets] { return LayoutReportJson(targets); });
}

}  // namespace tvxgen
