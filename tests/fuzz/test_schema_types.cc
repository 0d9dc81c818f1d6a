// The test schemas' types, looked up in the generated pool from the file
// list the build passes in (TARVEX_TEST_SCHEMAS, comma-separated).
#include "tests/fuzz/test_schema_types.h"

#include <algorithm>
#include <array>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Descriptor;

void AddWithNested(const Descriptor* type, std::vector<const Descriptor*>* types) {
  types->push_back(type);
  for (int i = 0; i < type->nested_type_count(); ++i) AddWithNested(type->nested_type(i), types);
}

std::vector<const Descriptor*> Collect() {
  std::vector<const Descriptor*> types;
  const std::string list = TARVEX_TEST_SCHEMAS;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    start = end + 1;
    const veltra::tarvex::FileDescriptor* file =
        veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName(name);
    if (file == nullptr) Disagree(("test schema not compiled in: " + name).c_str());
    for (int i = 0; i < file->message_type_count(); ++i) AddWithNested(file->message_type(i), &types);
  }
  if (types.empty()) Disagree("no test schema types");
  // One selector byte picks the type; past 256 types some could not be
  // reached, and the selector would need a second byte.
  if (types.size() > 256) Disagree("more test schema types than selector bytes");
  std::sort(types.begin(), types.end(), [](const Descriptor* a, const Descriptor* b) {
    return a->full_name() < b->full_name();
  });
  return types;
}

}  // namespace

const std::vector<const Descriptor*>& TestSchemaTypes() {
  static const auto* types = new std::vector<const Descriptor*>(Collect());
  return *types;
}

namespace {

// FNV-1a: the same on every machine.
uint8_t HashOf(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<uint8_t>(hash ^ (hash >> 8) ^ (hash >> 16) ^ (hash >> 24));
}

// The type owning each selector byte, or null.
using SelectorTable = std::array<const Descriptor*, 256>;

const SelectorTable& Owners() {
  static const SelectorTable* table = [] {
    auto* made = new SelectorTable{};
    for (const Descriptor* type : TestSchemaTypes()) {
      uint8_t slot = HashOf(type->full_name());
      while ((*made)[slot] != nullptr) ++slot;  // wraps at 256
      (*made)[slot] = type;
    }
    return made;
  }();
  return *table;
}

}  // namespace

const Descriptor* TestSchemaTypeOf(uint8_t selector) {
  const SelectorTable& owners = Owners();
  while (owners[selector] == nullptr) ++selector;
  return owners[selector];
}

uint8_t SelectorOfTestSchemaType(const Descriptor* type) {
  const SelectorTable& owners = Owners();
  for (int slot = 0; slot < 256; ++slot) {
    if (owners[slot] == type) return static_cast<uint8_t>(slot);
  }
  Disagree(("not a test schema type: " + type->full_name()).c_str());
}

}  // namespace tarvex_fuzz
