// The process-wide extension registry: what a parser needs to know about each
// extension declared by the program's schema files, keyed by (containing
// type's default instance, field number).
//
// Schema files register their extensions from their start-up initializers;
// afterwards the registry is only read, without a lock. ExtensionFinder is
// the lookup interface of the extension parsers; GeneratedExtensionFinder
// answers it from this registry, and the descriptor-pool finder of the
// reflection layer derives from the same interface.
#ifndef VELTRA_TARVEX_EXTENSION_REGISTRY_H_
#define VELTRA_TARVEX_EXTENSION_REGISTRY_H_

#include <cstdint>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class MessageLite;
class FieldDescriptor;

namespace internal {

// The generated test whether a value belongs to an enum.
using EnumValidityFunction = bool(int32_t value);
// The form stored in an ExtensionInfo: (argument, value) -> known.
using EnumValidityFuncWithArg = bool(const void* arg, int32_t value);

// Treats `arg` as an EnumValidityFunction and returns its answer.
bool CallEnumValidityFunction(const void* arg, int32_t value);

// One extension, as a parser needs to know it. Copied by value.
struct ExtensionInfo {
  struct EnumValidityCheck {
    EnumValidityFuncWithArg* func;
    const void* arg;
  };
  struct MessageInfo {
    const MessageLite* prototype;
  };

  // Compared by address only.
  const MessageLite* containing_type = nullptr;
  int32_t number = 0;
  uint8_t type = 0;  // a wire field type, 1 to 18
  bool is_repeated = false;
  bool is_packed = false;
  // Enum extensions use enum_validity_check, message and group extensions
  // message_info; for other types the union is all zero.
  union {
    EnumValidityCheck enum_validity_check;
    MessageInfo message_info;
  };
  // Null for every registered extension; the descriptor-pool finder fills it.
  const FieldDescriptor* descriptor = nullptr;

  ExtensionInfo() : enum_validity_check{nullptr, nullptr} {}
};

// Inserts a copy of `info`. A (containing type, number) key that is already
// present is fatal, and the registry stays unchanged.
void RegisterExtensionInfo(const ExtensionInfo& info);

// The registered record of (containing_type, number), or null. Records are
// never changed or moved once start-up is over, so the parsers of generated
// types read them in place: no finder object, no virtual call, no copy.
const ExtensionInfo* FindRegisteredExtension(const MessageLite* containing_type,
                                             int number);

// The lookup from field number to extension record used by the parsers.
class ExtensionFinder {
 public:
  // Inline: finders live on the stack of every extension lookup.
  virtual ~ExtensionFinder() = default;
  // Fills `output` and returns true when `number` is a known extension;
  // otherwise returns false and leaves `output` alone.
  virtual bool Find(int number, ExtensionInfo* output) = 0;
};

// Finds the registered extensions of one containing type.
class GeneratedExtensionFinder final : public ExtensionFinder {
 public:
  explicit GeneratedExtensionFinder(const MessageLite* containing_type)
      : containing_type_(containing_type) {}
  ~GeneratedExtensionFinder() override = default;
  bool Find(int number, ExtensionInfo* output) override;

 private:
  const MessageLite* containing_type_;
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_EXTENSION_REGISTRY_H_
