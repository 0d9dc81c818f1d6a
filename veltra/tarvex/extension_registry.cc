// The extension registry: a hash set of ExtensionInfo keyed by (containing
// type address, number), filled at start-up and read without a lock.
#include "veltra/tarvex/extension_registry.h"

#include <cstddef>
#include <functional>
#include <unordered_set>

#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {
namespace {

struct ExtensionKeyHash {
  size_t operator()(const ExtensionInfo& info) const {
    return std::hash<const MessageLite*>()(info.containing_type) ^
           static_cast<size_t>(static_cast<int64_t>(info.number));
  }
};

struct ExtensionKeyEqual {
  bool operator()(const ExtensionInfo& a, const ExtensionInfo& b) const {
    return a.containing_type == b.containing_type && a.number == b.number;
  }
};

using ExtensionRegistry =
    std::unordered_set<ExtensionInfo, ExtensionKeyHash, ExtensionKeyEqual>;

// Null until the first registration; read by every lookup.
ExtensionRegistry* registry_for_readers = nullptr;

void DeleteRegistry(void* registry) {
  delete static_cast<ExtensionRegistry*>(registry);
}

ExtensionRegistry* RegistryForWriting() {
  static ExtensionRegistry* const registry = [] {
    auto* created = new ExtensionRegistry();
    created->max_load_factor(1.0f);
    RegisterShutdownCallback(&DeleteRegistry, created);
    return created;
  }();
  return registry;
}

}  // namespace

bool CallEnumValidityFunction(const void* arg, int32_t value) {
  return reinterpret_cast<EnumValidityFunction*>(const_cast<void*>(arg))(value);
}

void RegisterExtensionInfo(const ExtensionInfo& info) {
  ExtensionRegistry* registry = RegistryForWriting();
  registry_for_readers = registry;
  if (!registry->insert(info).second) {
    TVX_LOG_AT(FATAL, 115)
        .AppendText("Multiple extension registrations for type ")
        .AppendChar('"')
        .AppendString(info.containing_type->TypeName())
        .AppendChar('"')
        .AppendText(", field number ")
        .AppendInt32(info.number)
        .AppendText(".");
  }
}

ExtensionFinder::~ExtensionFinder() = default;

bool GeneratedExtensionFinder::Find(int number, ExtensionInfo* output) {
  const ExtensionRegistry* registry = registry_for_readers;
  if (registry == nullptr || registry->bucket_count() == 0) return false;
  ExtensionInfo key;
  key.containing_type = containing_type_;
  key.number = number;
  auto it = registry->find(key);
  if (it == registry->end()) return false;
  *output = *it;
  return true;
}

// Registration entry points of generated code ----------------------------------

void ExtensionSet::RegisterExtension(const MessageLite* containing_type,
                                     int number, FieldType type,
                                     bool is_repeated, bool is_packed) {
  TVX_CHECK_OP_AT(type, !=, WireFormatLite::TYPE_ENUM, 154);
  TVX_CHECK_OP_AT(type, !=, WireFormatLite::TYPE_MESSAGE, 155);
  TVX_CHECK_OP_AT(type, !=, WireFormatLite::TYPE_GROUP, 156);
  ExtensionInfo info;
  info.containing_type = containing_type;
  info.number = number;
  info.type = type;
  info.is_repeated = is_repeated;
  info.is_packed = is_packed;
  RegisterExtensionInfo(info);
}

void ExtensionSet::RegisterEnumExtension(const MessageLite* containing_type,
                                         int number, FieldType type,
                                         bool is_repeated, bool is_packed,
                                         EnumValidityFunction* is_valid) {
  TVX_CHECK_OP_AT(type, ==, WireFormatLite::TYPE_ENUM, 178);
  ExtensionInfo info;
  info.containing_type = containing_type;
  info.number = number;
  info.type = type;
  info.is_repeated = is_repeated;
  info.is_packed = is_packed;
  info.enum_validity_check.func = &CallEnumValidityFunction;
  info.enum_validity_check.arg = reinterpret_cast<const void*>(is_valid);
  RegisterExtensionInfo(info);
}

void ExtensionSet::RegisterMessageExtension(const MessageLite* containing_type,
                                            int number, FieldType type,
                                            bool is_repeated, bool is_packed,
                                            const MessageLite* prototype) {
  TVX_CHECK_AT(
      type == WireFormatLite::TYPE_MESSAGE || type == WireFormatLite::TYPE_GROUP,
      191);
  ExtensionInfo info;
  info.containing_type = containing_type;
  info.number = number;
  info.type = type;
  info.is_repeated = is_repeated;
  info.is_packed = is_packed;
  info.message_info.prototype = prototype;
  RegisterExtensionInfo(info);
}

}  // namespace veltra::tarvex::internal
