// The extension registry: the records of every registered extension, found
// by (containing type address, number) through an open-addressing table,
// filled at start-up and read without a lock.
//
// The table is what every extension field of every parse goes through, so it
// is laid out for that lookup: one multiply-and-shift hash, then a linear
// probe over an array of record indexes kept at most half full, usually one
// step. Records are never removed.
#include "veltra/tarvex/extension_registry.h"

#include <cstddef>
#include <vector>

#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {
namespace {

class ExtensionRegistry {
 public:
  // The stored record of (containing_type, number), or null.
  const ExtensionInfo* Find(const MessageLite* containing_type, int32_t number) const {
    for (size_t slot = Hash(containing_type, number) & mask_;; slot = (slot + 1) & mask_) {
      const uint32_t index = slots_[slot];
      if (index == kEmptySlot) return nullptr;
      const ExtensionInfo& record = records_[index - 1];
      if (record.containing_type == containing_type && record.number == number) return &record;
    }
  }

  // Adds a copy of `info`; false when its key is already present.
  bool Insert(const ExtensionInfo& info) {
    if (Find(info.containing_type, info.number) != nullptr) return false;
    records_.push_back(info);
    if (2 * records_.size() > slots_.size()) {
      Rehash(2 * slots_.size());
    } else {
      Place(records_.size());
    }
    return true;
  }

 private:
  static constexpr uint32_t kEmptySlot = 0;  // other slots hold record index + 1

  static size_t Hash(const MessageLite* containing_type, int32_t number) {
    // Negative numbers are taken sign-extended, as everywhere else.
    uint64_t h = reinterpret_cast<uintptr_t>(containing_type) * 0x9E3779B97F4A7C15u ^
                 static_cast<uint64_t>(static_cast<int64_t>(number)) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<size_t>(h ^ (h >> 31));
  }

  void Place(size_t index_plus_one) {
    const ExtensionInfo& record = records_[index_plus_one - 1];
    size_t slot = Hash(record.containing_type, record.number) & mask_;
    while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask_;
    slots_[slot] = static_cast<uint32_t>(index_plus_one);
  }

  void Rehash(size_t slot_count) {
    slots_.assign(slot_count, kEmptySlot);
    mask_ = slot_count - 1;
    for (size_t i = 1; i <= records_.size(); ++i) Place(i);
  }

  std::vector<ExtensionInfo> records_;
  // A power of two in size, never more than half full, so probes end.
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(16, kEmptySlot);
  size_t mask_ = 15;
};

// Null until the first registration; read by every lookup.
ExtensionRegistry* registry_for_readers = nullptr;

void DeleteRegistry(void* registry) {
  delete static_cast<ExtensionRegistry*>(registry);
}

ExtensionRegistry* RegistryForWriting() {
  static ExtensionRegistry* const registry = [] {
    auto* created = new ExtensionRegistry();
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
  if (!registry->Insert(info)) {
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

const ExtensionInfo* FindRegisteredExtension(const MessageLite* containing_type,
                                             int number) {
  const ExtensionRegistry* registry = registry_for_readers;
  if (registry == nullptr) return nullptr;
  return registry->Find(containing_type, number);
}

bool GeneratedExtensionFinder::Find(int number, ExtensionInfo* output) {
  const ExtensionInfo* found = FindRegisteredExtension(containing_type_, number);
  if (found == nullptr) return false;
  *output = *found;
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
