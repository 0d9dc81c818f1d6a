// MergedDescriptorDatabase: asking the sources in order of precedence.
#include "veltra/tarvex/merged_descriptor_database.h"

#include <set>

#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex {

// Answers every lookup from a list of borrowed source pointers, kept in the order the constructor
// received them, which is also the order of precedence. A lookup by name stops at the first source
// that succeeds. Symbol and extension lookups hand a small callable to one shared helper, which
// checks a hit against the earlier sources. The query for extension numbers is the one that asks
// every source and combines the answers.
MergedDescriptorDatabase::MergedDescriptorDatabase(DescriptorDatabase* source1,
                                                   DescriptorDatabase* source2)
    : sources_{source1, source2} {}

MergedDescriptorDatabase::MergedDescriptorDatabase(
    const std::vector<DescriptorDatabase*>& sources)
    : sources_(sources) {}

MergedDescriptorDatabase::~MergedDescriptorDatabase() = default;

bool MergedDescriptorDatabase::FindFileByName(const std::string& filename,
                                              FileDescriptorTvx* output) {
  for (DescriptorDatabase* source : sources_) {
    if (source->FindFileByName(filename, output)) return true;
  }
  return false;
}

template <typename Find>
bool MergedDescriptorDatabase::FindUnhidden(FileDescriptorTvx* output, Find find) {
  // With three sources and a first hit at index 2, sources 0 and 1 are asked for the found file's
  // name, and either having it ends the lookup with false. A hit at index 0 has nothing before it
  // to check.
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (!find(sources_[i], output)) continue;
    // An earlier source's file of the same name takes precedence and does
    // not define what was asked for.
    FileDescriptorTvx scratch(nullptr, false);
    // Only the existence of the file matters, so what lands in scratch is never read. On this
    // false return *output already holds the later source's file, so callers must go by the
    // result.
    for (size_t j = 0; j < i; ++j) {
      if (sources_[j]->FindFileByName(output->name(), &scratch)) return false;
    }
    return true;
  }
  return false;
}

bool MergedDescriptorDatabase::FindFileContainingSymbol(const std::string& symbol_name,
                                                        FileDescriptorTvx* output) {
  return FindUnhidden(output, [&](DescriptorDatabase* source, FileDescriptorTvx* out) {
    return source->FindFileContainingSymbol(symbol_name, out);
  });
}

bool MergedDescriptorDatabase::FindFileContainingExtension(const std::string& containing_type,
                                                           int32_t field_number,
                                                           FileDescriptorTvx* output) {
  return FindUnhidden(output, [&](DescriptorDatabase* source, FileDescriptorTvx* out) {
    return source->FindFileContainingExtension(containing_type, field_number, out);
  });
}

bool MergedDescriptorDatabase::FindAllExtensionNumbers(const std::string& extendee_type,
                                                       std::vector<int32_t>* output) {
  std::set<int32_t> numbers;
  std::vector<int32_t> scratch;
  bool found = false;
  for (DescriptorDatabase* source : sources_) {
    if (source->FindAllExtensionNumbers(extendee_type, &scratch)) {
      numbers.insert(scratch.begin(), scratch.end());
      found = true;
    }
    // Cleared after a failed source too, so numbers it may have left behind are not counted for
    // the next one.
    scratch.clear();
  }
  // Appends after whatever the caller already had in *output. Sources giving 5, 3 and 3, 9 add 3,
  // 5, 9.
  output->insert(output->end(), numbers.begin(), numbers.end());
  return found;
}

}  // namespace veltra::tarvex
