// DynamicMessage and DynamicMessageFactory: messages whose in-memory layout
// is computed at run time from a Descriptor, so a type known only from a
// schema built at run time can be created, read, written, copied and
// serialized with no generated class.
//
// The factory computes one DynamicTypeLayout per type on the first request,
// builds the type's Reflection and prototype from it, and owns all three
// until it is destroyed. New messages are made from the prototype with
// NewInstance or NewInstanceOnArena; every field access goes through the
// Reflection, and the generic operations are the Message defaults.
//
// A DynamicMessage is one allocation: the header below, then the fields at
// the offsets the layout gives, in declaration order. Messages made from a
// factory must be destroyed before the factory.
#ifndef VELTRA_TARVEX_DYNAMIC_MESSAGE_H_
#define VELTRA_TARVEX_DYNAMIC_MESSAGE_H_

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"

namespace veltra::tarvex {

class Descriptor;
class DescriptorPool;
class DynamicMessageFactory;
class DynamicMessage;
class FieldDescriptor;
class Reflection;

namespace internal {
class ExtensionSet;
}  // namespace internal

// Where one type keeps its fields inside a DynamicMessage; shared by the
// prototype and every message of the type.
struct DynamicTypeLayout {
  int32_t object_size;
  // -1 when no field has a has-bit.
  int32_t has_bits_offset;
  // Set only when the type has a real oneof.
  int32_t oneof_case_offset;
  // -1 when the type declares no extension range.
  int32_t extensions_offset;
  DynamicMessageFactory* factory;
  const DescriptorPool* pool;
  const Descriptor* type;
  // One per field in declaration order, then one per real oneof.
  uint32_t* offsets;
  // One per field (-1 without a has-bit), or null when no field has one.
  int32_t* has_bit_indices;
  Reflection* reflection;
  DynamicMessage* prototype;
  // Always -1: dynamic messages have no weak-field map.
  int32_t weak_map_offset;
};

class DynamicMessage final : public Message {
 public:
  // A heap message, and one on `arena`.
  explicit DynamicMessage(const DynamicTypeLayout* layout);
  DynamicMessage(const DynamicTypeLayout* layout, Arena* arena);
  // The prototype: records itself as the layout's prototype first. With
  // `lock_factory` false, map-entry prototypes are built under the
  // factory's already-held mutex.
  DynamicMessage(DynamicTypeLayout* layout, bool lock_factory);
  ~DynamicMessage() override;

  // The object is allocated with its field area; free it as raw memory.
  static void operator delete(void* memory) { ::operator delete(memory); }

  Message* NewInstance() const override;
  Message* NewInstanceOnArena(Arena* arena) const override;
  int32_t CachedSize() const override { return cached_size_.Get(); }
  void SetCachedSize(int32_t size) const override { cached_size_.Set(size); }
  TypeMetadataPair TypeMetadata() const override;

  // Points each singular message field of the prototype at the prototype of
  // its type. Prototype only.
  void LinkPrototypes();
  bool is_prototype() const {
    return layout_->prototype == this || layout_->prototype == nullptr;
  }

  // Storage addresses, by field index or descriptor.
  void* MutableFieldStorage(int index);
  void* MutableFieldStorage(const FieldDescriptor* field);
  internal::ExtensionSet* MutableExtensionSet();
  uint32_t* MutableOneofCase(int real_oneof_index);

  const DynamicTypeLayout* layout() const { return layout_; }

 private:
  friend class DynamicMessageFactory;

  void InitializeFields(bool lock_factory);
  void* At(uint32_t offset) { return reinterpret_cast<char*>(this) + offset; }
  const void* At(uint32_t offset) const { return reinterpret_cast<const char*>(this) + offset; }

  const DynamicTypeLayout* layout_;
  // Written by the const ByteSize, possibly from several threads at once.
  internal::CachedSize cached_size_;
};

class DynamicMessageFactory : public MessageFactory {
 public:
  // Serves each type in the pool that owns the type's file.
  DynamicMessageFactory();
  // Serves the types of `pool`.
  explicit DynamicMessageFactory(const DescriptorPool* pool);
  DynamicMessageFactory(const DynamicMessageFactory&) = delete;
  DynamicMessageFactory& operator=(const DynamicMessageFactory&) = delete;
  ~DynamicMessageFactory() override;

  // The type's prototype, built on the first request.
  const Message* GetPrototype(const Descriptor* type) override;

  // When set, types of the generated pool are answered by the generated
  // factory.
  void SetDelegateToGeneratedFactory(bool delegate) { delegates_generated_ = delegate; }

 private:
  friend class DynamicMessage;

  // GetPrototype without taking the mutex, which the caller holds.
  const Message* BuildPrototype(const Descriptor* type);

  const DescriptorPool* pool_;
  bool delegates_generated_;
  std::unordered_map<const Descriptor*, DynamicTypeLayout*> layouts_;
  std::mutex layouts_mutex_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DYNAMIC_MESSAGE_H_
