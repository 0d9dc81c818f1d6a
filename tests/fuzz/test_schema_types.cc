// The test schemas' types, looked up in the generated pool from the file
// list the build passes in (TARVEX_TEST_SCHEMAS, comma-separated).
#include "tests/fuzz/test_schema_types.h"

#include <algorithm>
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
  if (types.size() > 256) Disagree("more test schema types than one selector byte reaches");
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

const Descriptor* TestSchemaTypeOf(uint8_t selector) {
  const std::vector<const Descriptor*>& types = TestSchemaTypes();
  return types[selector % types.size()];
}

}  // namespace tarvex_fuzz
