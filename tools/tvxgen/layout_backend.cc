#include "tools/tvxgen/layout_backend.h"

#include <vector>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/json_text.h"
#include "tools/tvxgen/layout.h"

namespace tvxgen {

std::string LayoutReportJson(const std::vector<const File*>& files) {
  std::string out = "{\"files\":[";
  for (size_t f = 0; f < files.size(); ++f) {
    const File& file = *files[f];
    if (f > 0) out += ",";
    out += "\n {\"name\":" + JsonString(file.registered_path) +
           ",\"package\":" + JsonString(file.package) +
           ",\"description_bytes\":" + std::to_string(EncodeDescription(file).size()) +
           ",\"types\":[";
    std::vector<MessageLayout> layouts = ComputeFileLayouts(file);
    for (size_t t = 0; t < layouts.size(); ++t) {
      const MessageLayout& layout = layouts[t];
      if (t > 0) out += ",";
      out += "\n  {\"full_name\":" + JsonString(layout.message->full_name) +
             ",\"table_index\":" + std::to_string(layout.table_index) + ",\"layout\":[";
      // Map fields are stored before the others.
      std::vector<const Field*> members = layout.maps;
      members.insert(members.end(), layout.order.begin(), layout.order.end());
      for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ",";
        out += JsonString(members[i]->name);
      }
      out += "],\"has_bits\":{";
      bool first = true;
      for (const Field* field : layout.order) {
        size_t index = static_cast<size_t>(field - layout.message->fields.data());
        if (layout.has_bits.empty() || layout.has_bits[index] < 0) continue;
        if (!first) out += ",";
        first = false;
        out += JsonString(field->name) + ":" + std::to_string(layout.has_bits[index]);
      }
      out += "}}";
    }
    out += "]}";
  }
  out += "\n]}\n";
  return out;
}

void LayoutBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  outputs->AddGenerated(out_path_, [targets] { return LayoutReportJson(targets); });
}

}  // namespace tvxgen
