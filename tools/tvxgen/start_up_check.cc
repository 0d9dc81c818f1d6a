#include "tools/tvxgen/start_up_check.h"

#include <cstdint>
#include <map>

#include "tools/tvxgen/description_backend.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/encoded_descriptor_database.h"
#include "veltra/tarvex/logging.h"

namespace tvxgen {
namespace {

namespace tx = veltra::tarvex;

}  // namespace

bool CheckStartUpRegistration(const std::vector<File*>& files, const tx::DescriptorPool& pool,
                              Diagnostics* diagnostics,
                              std::set<std::string>* refused_extensions) {
  std::map<std::string, const File*> by_name;
  for (const File* file : files) by_name[file->registered_path] = file;
  tx::EncodedDescriptorDatabase database;
  bool accepted = true;
  for (const File* file : files) {
    // The bytes the file's generated source embeds and registers.
    const std::string description = EncodeDescription(*file);
    bool added = false;
    {
      // The database says why in an ERROR record; tvxgen says it below, at
      // its place in the schema.
      tx::QuietLogScope quiet;
      added = database.AddCopy(description.data(), static_cast<int32_t>(description.size()));
    }
    if (added) continue;
    accepted = false;
    // The database keys extensions by extendee and number, as the pool's
    // table of extensions does, which holds the one registered first: an
    // extension of this file that the table does not hold is one the
    // database refused. (The database would say which file holds a key,
    // but only by parsing that file's description for each question.)
    bool located = false;
    for (const Field* field : ExtensionsOf(*file)) {
      const tx::FieldDescriptor* built = pool.FindExtensionByName(field->full_name);
      if (built == nullptr) continue;
      const tx::FieldDescriptor* holder =
          pool.FindExtensionByNumber(built->containing_type(), built->number());
      if (holder == nullptr || holder == built || holder->file() == built->file()) continue;
      std::string holder_file = holder->file()->name();
      if (auto found = by_name.find(holder_file); found != by_name.end()) {
        holder_file = found->second->display_path;
      }
      diagnostics->Add(
          file->display_path, field->number_pos.line > 0 ? field->number_pos : field->pos,
          "extension \"" + field->full_name + "\" of \"" +
              built->containing_type()->full_name() + "\" has number " +
              std::to_string(built->number()) + ", as extension \"" + holder->full_name() +
              "\" of " + holder_file +
              " has: a program linking the C++ classes of both files aborts at start-up, so "
              "give one of them another number (C++ output only, --cpp_out)");
      refused_extensions->insert(field->full_name);
      located = true;
    }
    if (!located) {
      diagnostics->Add(file->display_path, SourcePos{},
                       "the runtime's database of generated files refuses the file beside the "
                       "files before it: a program linking their C++ classes aborts at "
                       "start-up (C++ output only, --cpp_out)");
    }
  }
  return accepted;
}

}  // namespace tvxgen
