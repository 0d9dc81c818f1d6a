// The base DescriptorDatabase: the optional listing operations and the
// package and message-name listings built on them.
#include "veltra/tarvex/descriptor_database.h"

#include <set>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

void CollectMessageNames(const DescriptorTvx& desc_tvx, const std::string& prefix,
                         std::set<std::string>* names) {
  TVX_CHECK_AT(desc_tvx.has_name(), 51);
  std::string full_name = prefix.empty() ? desc_tvx.name() : prefix + "." + desc_tvx.name();
  for (int i = 0; i < desc_tvx.nested_type_size(); ++i) {
    CollectMessageNames(desc_tvx.nested_type(i), full_name, names);
  }
  names->insert(std::move(full_name));
}

// Fetches every listed file and hands it to `collect`; false, with nothing
// collected into `output`, when a file cannot be listed or fetched.
template <typename Collect>
bool CollectFromEveryFile(DescriptorDatabase* database, std::vector<std::string>* output,
                          Collect collect) {
  std::vector<std::string> file_names;
  if (!database->FindAllFileNames(&file_names)) return false;
  std::set<std::string> names;
  FileDescriptorTvx file;
  for (const std::string& file_name : file_names) {
    file.Clear();
    if (!database->FindFileByName(file_name, &file)) {
      TVX_LOG_AT(ERROR, 81)
          .AppendText("File not found in database (unexpected): ")
          .AppendString(file_name);
      return false;
    }
    collect(file, &names);
  }
  output->insert(output->end(), names.begin(), names.end());
  return true;
}

}  // namespace

DescriptorDatabase::~DescriptorDatabase() = default;

bool DescriptorDatabase::FindAllExtensionNumbers(const std::string&, std::vector<int32_t>*) {
  return false;
}

bool DescriptorDatabase::FindAllFileNames(std::vector<std::string>*) { return false; }

bool DescriptorDatabase::FindAllPackageNames(std::vector<std::string>* output) {
  return CollectFromEveryFile(this, output,
                              [](const FileDescriptorTvx& file, std::set<std::string>* names) {
                                names->insert(file.package());
                              });
}

bool DescriptorDatabase::FindAllMessageNames(std::vector<std::string>* output) {
  return CollectFromEveryFile(this, output,
                              [](const FileDescriptorTvx& file, std::set<std::string>* names) {
                                for (int i = 0; i < file.message_type_size(); ++i) {
                                  CollectMessageNames(file.message_type(i), file.package(),
                                                      names);
                                }
                              });
}

namespace internal {

bool CheckMessageTypesNamed(const FileDescriptorTvx& file, int line) {
  // A work list, not recursion: the nesting is as deep as the bytes say.
  std::vector<const DescriptorTvx*> pending;
  for (const DescriptorTvx& message : file.message_type()) pending.push_back(&message);
  while (!pending.empty()) {
    const DescriptorTvx* message = pending.back();
    pending.pop_back();
    if (!message->has_name()) {
      TVX_LOG_AT(ERROR, line)
          .AppendText("Message type without a name in file: ")
          .AppendString(file.name());
      return false;
    }
    for (const DescriptorTvx& nested : message->nested_type()) pending.push_back(&nested);
  }
  return true;
}

bool IsValidSymbolName(TextPiece name) {
  for (int64_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool valid = c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                       (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!valid) return false;
  }
  return true;
}

}  // namespace internal
}  // namespace veltra::tarvex
