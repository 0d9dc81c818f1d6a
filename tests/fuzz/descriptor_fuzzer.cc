// Descriptor building from bytes: the input is parsed as a FileDescriptorTvx
// and built into a fresh pool (its imports first, from the compiled-in
// schemas). Every message type of a file that builds then becomes a dynamic
// message, which parses the input bytes as wire data; whatever parses must
// serialize, parse back and serialize to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "tests/fuzz/dataset_types.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/generated_database.h"
#include "veltra/tarvex/message.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::FileDescriptor;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::Message;

class QuietCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string&, const std::string&, const Message*, ErrorLocation,
                const std::string&) override {}
  void AddWarning(const std::string&, const std::string&, const Message*, ErrorLocation,
                  const std::string&) override {}
};

// Builds the compiled-in file `name` and its imports into `pool`.
void BuildImport(const std::string& name, DescriptorPool* pool, std::set<std::string>* seen,
                 QuietCollector* collector) {
  if (!seen->insert(name).second) return;
  FileDescriptorTvx file;
  if (!veltra::tarvex::GeneratedDatabase()->FindFileByName(name, &file)) return;
  for (const std::string& dependency : file.dependency()) {
    BuildImport(dependency, pool, seen, collector);
  }
  pool->BuildFileWithCollector(file, collector);
}

// Touches every dataset type, so that their schema files are linked in and
// registered in the generated database, which serves imports. The descriptor
// is asked for because that calls into the generated source; the inline
// default instance alone is dropped by an optimised build, and the file with
// it.
struct TouchType {
  template <typename T>
  void operator()() const {
    (void)T::default_instance().GetDescriptor();
  }
};

void CheckType(const Descriptor* type, DynamicMessageFactory* factory, const uint8_t* data,
               size_t size, int depth) {
  const Message* prototype = factory->GetPrototype(type);
  if (prototype == nullptr) Disagree("no prototype for a built type");
  std::unique_ptr<Message> message(prototype->NewInstance());
  if (message->ParsePartialFromArray(data, static_cast<int>(size))) {
    std::string bytes;
    if (!message->SerializePartialToString(&bytes)) Disagree("serialize failed");
    std::unique_ptr<Message> again(prototype->NewInstance());
    if (!again->ParsePartialFromString(bytes)) Disagree("serialized bytes do not parse");
    std::string bytes_again;
    if (!again->SerializePartialToString(&bytes_again) || bytes_again != bytes) {
      Disagree("dynamic round trip changed the bytes");
    }
  }
  if (depth < 2) {
    for (int i = 0; i < type->nested_type_count(); ++i) {
      CheckType(type->nested_type(i), factory, data, size, depth + 1);
    }
  }
}

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvex_fuzz;
  static const bool ready = [] {
    SilenceLogs();
    // Map entries in key order: a map parsed back from its own bytes may
    // iterate in another order.
    veltra::tarvex::internal::default_serialization_deterministic = true;
    for (int i = 0; i < kDatasetTypeCount; ++i) VisitDatasetType(static_cast<uint8_t>(i), TouchType{});
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;
  FileDescriptorTvx proto;
  if (!proto.ParseFromArray(data, static_cast<int>(size))) return 0;
  DescriptorPool pool;
  QuietCollector collector;
  std::set<std::string> seen = {proto.name()};
  for (const std::string& dependency : proto.dependency()) {
    BuildImport(dependency, &pool, &seen, &collector);
  }
  const FileDescriptor* file = pool.BuildFileWithCollector(proto, &collector);
  if (file == nullptr) return 0;
  DynamicMessageFactory factory(&pool);
  for (int i = 0; i < file->message_type_count() && i < 16; ++i) {
    CheckType(file->message_type(i), &factory, data, size, 0);
  }
  return 0;
}
