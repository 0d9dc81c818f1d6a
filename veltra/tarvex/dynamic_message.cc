// DynamicMessage: layout computation, field initialisation and destruction,
// and the factory that owns the layouts and prototypes.
#include "veltra/tarvex/dynamic_message.h"

#include <cstring>
#include <new>
#include <string>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_field_options.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/scalar_default.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Marks a real-oneof member's offset entry: the field has no slot of its own.
constexpr uint32_t kInOneofSlot = 0x40000000u;

// Such a field shares its oneof's slot and is tracked by the case word, so the layout,
// initialisation and linking loops skip it.
bool InRealOneof(const FieldDescriptor* field) {
  return Reflection::RealOneofOf(field) != nullptr;
}

// Rounds up to a multiple of alignment, which must not be zero: 45 with alignment 8 gives 52 / 8 *
// 8 = 48, and 48 stays 48.
uint32_t RoundUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Bytes of a field's own storage; 0 for a type with no storage kind.
uint32_t StorageBytes(const FieldDescriptor* field) {
  const FieldDescriptor::CppType cpp_type = field->cpp_type();
  // Maps are tested first because a map field also counts as repeated and would otherwise be given
  // the size of a plain repeated container. The sizes chosen here must match the types that
  // InitializeFields constructs in the same storage.
  if (field->is_map()) return sizeof(DynamicMapField);
  return internal::DispatchByCppType(
      cpp_type,
      [field](auto tag) -> uint32_t {
        if (field->is_repeated()) return sizeof(internal::RepeatedStorageOf<decltype(tag)>);
        if constexpr (decltype(tag)::cpp_type == FieldDescriptor::CPPTYPE_STRING) {
          return sizeof(internal::ArenaStringPtr);
        } else if constexpr (decltype(tag)::cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
          return sizeof(Message*);
        } else {
          return sizeof(typename decltype(tag)::type);
        }
      },
      []() -> uint32_t { return 0; });
}

// Decides which fields get a has-bit: explicit tvx3 optionals, tvx2 optionals outside a oneof, and
// required fields. A tvx2 oneof member needs none, since the case word already says whether it is
// set. Weak fields are left out even when they meet one of these conditions.
bool HasPresenceBit(const FieldDescriptor* field) {
  const bool wants_bit =
      field->tvx3_optional() ||
      (field->file()->syntax() == FileDescriptor::SYNTAX_TVX2 && field->is_optional() &&
       field->containing_oneof() == nullptr) ||
      field->is_required();
  return wants_bit && !internal::WeakOption(field);
}

// Runs the destructor without freeing memory, because the storage lies inside the message's own
// allocation.
template <typename T>
void DestroyAt(void* storage) {
  static_cast<T*>(storage)->~T();
}

}  // namespace

// --- DynamicMessage ----------------------------------------------------------------

DynamicMessage::DynamicMessage(const DynamicTypeLayout* layout)
    : Message(), layout_(layout), cached_size_(0) {
  InitializeFields(true);
}

DynamicMessage::DynamicMessage(const DynamicTypeLayout* layout, Arena* arena)
    : Message(arena), layout_(layout), cached_size_(0) {
  InitializeFields(true);
}

DynamicMessage::DynamicMessage(DynamicTypeLayout* layout, bool lock_factory)
    : Message(), layout_(layout), cached_size_(0) {
  // Must come before InitializeFields: building a map field can lead back to this type through the
  // map's value type, and that nested BuildPrototype call returns layout->prototype, which would
  // still be null.
  layout->prototype = this;
  InitializeFields(lock_factory);
}

// Uses the offsets entry as it stands. For a member of a real oneof that entry is the kInOneofSlot
// marker and not an offset, so pass the index of a field with its own slot, or field_count plus
// the oneof's index for the shared slot.
void* DynamicMessage::MutableFieldStorage(int index) { return At(layout_->offsets[index]); }

void* DynamicMessage::MutableFieldStorage(const FieldDescriptor* field) {
  return At(Reflection::FieldOffset(layout_->reflection->layout(), field));
}

internal::ExtensionSet* DynamicMessage::MutableExtensionSet() {
  if (layout_->extensions_offset == -1) return nullptr;
  return static_cast<internal::ExtensionSet*>(
      At(static_cast<uint32_t>(layout_->extensions_offset)));
}

// Case words are four bytes each and packed: with oneof_case_offset 48, index 2 is at 56. The type
// must have a real oneof, as the offset is -1 otherwise.
uint32_t* DynamicMessage::MutableOneofCase(int real_oneof_index) {
  return static_cast<uint32_t*>(
      At(static_cast<uint32_t>(layout_->oneof_case_offset + 4 * real_oneof_index)));
}

// Constructs the field objects in place, in memory the caller has already zeroed. Has-bits and
// oneof slots are not written here, so they depend on that zeroing to start out as unset.
void DynamicMessage::InitializeFields(bool lock_factory) {
  const Descriptor* type = layout_->type;
  Arena* arena = GetArena();
  // Real oneofs are counted apart from the loop index so that synthetic ones take no case word.
  // Zero means that no member is set.
  for (int i = 0, real = 0; i < type->oneof_decl_count(); ++i) {
    if (Reflection::IsSyntheticOneof(type->oneof_decl(i))) continue;
    *MutableOneofCase(real++) = 0;
  }
  if (layout_->extensions_offset != -1) new (MutableExtensionSet()) internal::ExtensionSet(arena);

  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    // A oneof member has nothing to construct until it is set, and its offsets entry is a marker.
    if (InRealOneof(field)) continue;
    void* storage = At(layout_->offsets[i]);
    const FieldDescriptor::CppType cpp_type = field->cpp_type();
    if (field->is_repeated()) {
      if (!field->is_map()) {
        internal::DispatchByCppType(
            cpp_type,
            [storage, arena](auto tag) {
              new (storage) internal::RepeatedStorageOf<decltype(tag)>(arena);
            },
            [] {});
        continue;
      }
      DynamicMessageFactory* factory = layout_->factory;
      // A message created by a user takes the factory's mutex through GetPrototype. A prototype is
      // built while that mutex is already held, and std::mutex is not recursive, so it must call
      // BuildPrototype directly or it would deadlock.
      const Message* entry_prototype = lock_factory
                                           ? factory->GetPrototype(field->message_type())
                                           : factory->BuildPrototype(field->message_type());
      auto* map = new (storage) DynamicMapField(entry_prototype, arena);
      // Memory from an arena is released without a delete of the message, so the map's destructor
      // has to be registered to run at arena cleanup. ~DynamicMessage skips maps on an arena for
      // the same reason; otherwise the map would be destroyed twice.
      if (arena != nullptr && !internal_metadata_.HasMessageOwnedArenaTag()) {
        arena->RegisterDestructor(map, &DynamicMapField::DestroyOnArena);
      }
      continue;
    }
    // Numeric and other plain values are finished here; strings and messages fall through to the
    // switch.
    if (internal::StoreScalarDefault(field, storage)) continue;
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_STRING: {
        // A non-empty declared default is read through the descriptor while
        // the word is null.
        const bool empty_default =
            !field->has_default_value() || field->default_value_string().empty();
        new (storage) internal::ArenaStringPtr(empty_default ? internal::EmptyStringAddress() : nullptr);
        if (empty_default) internal::GetEmptyString();
        break;
      }
      // An unset submessage is a null pointer. On the prototype, LinkPrototypes later replaces it
      // with the prototype of the field's type.
      case FieldDescriptor::CPPTYPE_MESSAGE:
        *static_cast<Message**>(storage) = nullptr;
        break;
      default:
        break;
    }
  }
}

DynamicMessage::~DynamicMessage() {
  // Read before the unknown-field container, which may record it, is freed.
  Arena* arena = GetArena();
  internal_metadata_.Delete<UnknownFieldSet>();
  if (layout_->extensions_offset != -1) MutableExtensionSet()->~ExtensionSet();

  const Descriptor* type = layout_->type;
  const bool prototype = is_prototype();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const FieldDescriptor::CppType cpp_type = field->cpp_type();
    if (const OneofDescriptor* oneof = Reflection::RealOneofOf(field)) {
      const uint32_t case_word = *static_cast<uint32_t*>(
          At(static_cast<uint32_t>(layout_->oneof_case_offset + 4 * oneof->index())));
      // Several members share one slot, so the case word picks the one to free: with members 4 and
      // 5 and a case word of 5, field 4 is skipped and field 5 releases the value. On an arena the
      // slot's value is left to the arena.
      if (case_word != static_cast<uint32_t>(field->number()) || arena != nullptr) continue;
      void* slot = At(layout_->offsets[type->field_count() + oneof->index()]);
      if (cpp_type == FieldDescriptor::CPPTYPE_STRING) {
        // The low bit of the word is a tag and is cleared to get the pointer. The shared empty
        // string is not owned by the message and must not be deleted.
        const uintptr_t word = *static_cast<uintptr_t*>(slot) & ~uintptr_t{1};
        const auto* value = reinterpret_cast<const std::string*>(word);
        if (value != nullptr && value != internal::EmptyStringAddress()) delete value;
      } else if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
        delete *static_cast<Message**>(slot);
      }
      continue;
    }
    void* storage = At(layout_->offsets[i]);
    if (field->is_repeated()) {
      if (field->is_map()) {
        // On an arena the arena's cleanup destroys it.
        if (arena == nullptr) static_cast<MapFieldBase*>(storage)->~MapFieldBase();
        continue;
      }
      // Unlike maps, repeated containers are destroyed here whether or not the message is on an
      // arena; they were given the arena when constructed.
      internal::DispatchByCppType(
          cpp_type,
          [storage](auto tag) { DestroyAt<internal::RepeatedStorageOf<decltype(tag)>>(storage); },
          [] {});
      continue;
    }
    if (cpp_type == FieldDescriptor::CPPTYPE_STRING) {
      // The prototype's word shows which string is the shared default, so a field still pointing
      // at it is not freed. For the prototype itself the two words are the same.
      const DynamicMessage* proto = layout_->prototype;
      const uintptr_t default_word =
          *static_cast<const uintptr_t*>(proto->At(layout_->offsets[i])) & ~uintptr_t{1};
      static_cast<internal::ArenaStringPtr*>(storage)->DestroyUnlessDefault(
          reinterpret_cast<const std::string*>(default_word), arena);
    } else if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
      // The prototype's submessage pointers refer to other types' prototypes, which it does not
      // own; deleting them here would free those objects twice.
      if (!prototype && arena == nullptr) delete *static_cast<Message**>(storage);
    }
  }
}

Message* DynamicMessage::NewInstance() const { return NewInstanceOnArena(nullptr); }

// The header and fields come from one block of object_size bytes, which is larger than
// sizeof(DynamicMessage), so a plain new expression would not do. Arena requests are rounded up to
// 8: a size of 52 asks for 56.
Message* DynamicMessage::NewInstanceOnArena(Arena* arena) const {
  const size_t size = static_cast<size_t>(layout_->object_size);
  void* memory = arena != nullptr ? arena->AllocateBytesUntyped((size + 7) & ~size_t{7})
                                  : ::operator new(size);
  // Must come before the constructor, which sets up the header and fields but leaves has-bits and
  // oneof slots as they are.
  std::memset(memory, 0, size);
  if (arena != nullptr) return new (memory) DynamicMessage(layout_, arena);
  return new (memory) DynamicMessage(layout_);
}

TypeMetadataPair DynamicMessage::TypeMetadata() const {
  return TypeMetadataPair{layout_->type, layout_->reflection};
}

// Lets a read of an unset submessage find a default instance through the prototype. Calls
// BuildPrototype, so the factory's mutex must be held.
void DynamicMessage::LinkPrototypes() {
  TVX_CHECK(is_prototype());
  const Descriptor* type = layout_->type;
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    // Oneof members have no slot to store a pointer in, and a repeated field's storage is a
    // container, which a raw pointer write would corrupt.
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || internal::WeakOption(field) ||
        InRealOneof(field) || field->is_repeated()) {
      continue;
    }
    *static_cast<const Message**>(At(layout_->offsets[i])) =
        layout_->factory->BuildPrototype(field->message_type());
  }
}

// --- DynamicMessageFactory ------------------------------------------------------------

DynamicMessageFactory::DynamicMessageFactory() : pool_(nullptr), delegates_generated_(false) {}

DynamicMessageFactory::DynamicMessageFactory(const DescriptorPool* pool)
    : pool_(pool), delegates_generated_(false) {}

// The prototype goes first because its destructor reads the layout and its offsets. Prototypes do
// not delete the submessages they link to, so one type's prototype does not free another's through
// those links.
DynamicMessageFactory::~DynamicMessageFactory() {
  for (auto& [type, layout] : layouts_) {
    delete layout->prototype;
    delete layout->reflection;
    delete[] layout->has_bit_indices;
    delete[] layout->offsets;
    delete layout;
  }
}

// Entry point for callers that do not hold the mutex. Nested requests made during a build go to
// BuildPrototype, since locking again would deadlock.
const Message* DynamicMessageFactory::GetPrototype(const Descriptor* type) {
  std::lock_guard<std::mutex> lock(layouts_mutex_);
  return BuildPrototype(type);
}

const Message* DynamicMessageFactory::BuildPrototype(const Descriptor* type) {
  // This also applies to nested requests, so a dynamic type can be linked to generated prototypes.
  // The result is null when there is no generated factory.
  if (delegates_generated_ && type->file()->pool() == DescriptorPool::InternalGeneratedPool()) {
    MessageFactory* generated = MessageFactory::ForGeneratedTypes();
    return generated != nullptr ? generated->GetPrototype(type) : nullptr;
  }
  DynamicTypeLayout*& entry = layouts_[type];
  if (entry != nullptr) return entry->prototype;

  // Stored before anything else is built, so that a nested request for this
  // type (a type that contains itself, a map whose values are this type)
  // finds it.
  auto* layout = new DynamicTypeLayout{};
  entry = layout;
  layout->type = type;
  layout->factory = this;
  // With no pool given to the factory, the type is served from the pool that owns its file.
  layout->pool = pool_ != nullptr ? pool_ : type->file()->pool();
  layout->weak_map_offset = -1;

  const int field_count = type->field_count();
  int real_oneofs = 0;
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    if (!Reflection::IsSyntheticOneof(type->oneof_decl(i))) ++real_oneofs;
  }
  // The slot for oneof k is entry field_count + k, with k the oneof's declaration index. This fits
  // the array because real oneofs are declared before synthetic ones; the destructor's use of
  // oneof->index() relies on the same order.
  layout->offsets = new uint32_t[static_cast<size_t>(field_count + real_oneofs)]();

  // Fields start right after the C++ object. The areas follow in this order: has-bits, oneof case
  // words, extension set, field storage, oneof slots.
  uint32_t size = sizeof(DynamicMessage);
  layout->has_bits_offset = -1;
  int has_bits = 0;
  for (int i = 0; i < field_count; ++i) {
    const FieldDescriptor* field = type->field(i);
    if (!HasPresenceBit(field)) continue;
    // The index array is created at the first field that needs a bit and filled with -1. If only
    // fields 0 and 2 of three need one, it ends up as {0, -1, 1}.
    if (layout->has_bits_offset == -1) {
      layout->has_bits_offset = static_cast<int32_t>(size);
      layout->has_bit_indices = new int32_t[static_cast<size_t>(field_count)];
      for (int j = 0; j < field_count; ++j) layout->has_bit_indices[j] = -1;
    }
    layout->has_bit_indices[i] = has_bits++;
  }
  // One 32-bit word holds 32 has-bits, rounded up: 32 fields take one word and 33 take two. The
  // end is then aligned to 8 for the areas that follow.
  if (has_bits > 0) size = RoundUp(size + 4 * static_cast<uint32_t>((has_bits + 31) / 32), 8);

  if (real_oneofs > 0) {
    layout->oneof_case_offset = static_cast<int32_t>(size);
    size = RoundUp(size + 4 * static_cast<uint32_t>(real_oneofs), 8);
  } else {
    layout->oneof_case_offset = -1;
  }

  if (type->extension_range_count() > 0) {
    layout->extensions_offset = static_cast<int32_t>(size);
    size = RoundUp(size + sizeof(internal::ExtensionSet), 8);
  } else {
    layout->extensions_offset = -1;
  }

  for (int i = 0; i < field_count; ++i) {
    const FieldDescriptor* field = type->field(i);
    if (InRealOneof(field)) continue;
    const uint32_t bytes = StorageBytes(field);
    if (bytes == 0) {
      TVX_LOG(ERROR).AppendText("Can't get here.");
      continue;
    }
    // Storage is aligned to its own size, up to 8. Starting at 40, a bool goes to 40, an int32
    // moves from 41 to 44, and a double goes to 48 and ends at 56. A zero size must not get this
    // far, as RoundUp would divide by it.
    size = RoundUp(size, bytes < 8 ? bytes : 8);
    layout->offsets[i] = size;
    size += bytes;
  }
  for (int k = 0; k < type->oneof_decl_count(); ++k) {
    if (Reflection::IsSyntheticOneof(type->oneof_decl(k))) continue;
    // The members of a oneof share one 8-byte slot, wide enough for the largest scalar or a
    // pointer.
    size = RoundUp(size, 8);
    layout->offsets[field_count + k] = size;
    size += 8;
  }
  layout->object_size = static_cast<int32_t>(size);
  for (int k = 0; k < type->oneof_decl_count(); ++k) {
    const OneofDescriptor* oneof = type->oneof_decl(k);
    if (Reflection::IsSyntheticOneof(oneof)) continue;
    for (int j = 0; j < oneof->field_count(); ++j) {
      // The marker goes in the member's own entry; the real position is in the oneof's entry after
      // the fields.
      layout->offsets[oneof->field(j)->index()] = kInOneofSlot;
    }
  }

  void* memory = ::operator new(size);
  // The prototype needs the same zeroed start as messages made by NewInstanceOnArena, as it goes
  // through the same InitializeFields.
  std::memset(memory, 0, size);
  // The Reflection is made before the prototype's fields are set up, so a
  // nested build that reaches this type's reflection finds it; its layout
  // refers to the prototype by address only.
  ReflectionLayout reflection_layout{};
  reflection_layout.prototype = static_cast<DynamicMessage*>(memory);
  // The Reflection is given the layout's own arrays, so they have to outlive it; the factory's
  // destructor deletes the Reflection before them.
  reflection_layout.field_offsets = layout->offsets;
  reflection_layout.presence_bits = layout->has_bit_indices;
  reflection_layout.presence_words_offset = layout->has_bits_offset;
  reflection_layout.metadata_word_offset = sizeof(void*);
  reflection_layout.extension_set_offset = layout->extensions_offset;
  reflection_layout.oneof_cases_offset = layout->oneof_case_offset;
  reflection_layout.object_bytes = layout->object_size;
  reflection_layout.reserved_a = -1;
  reflection_layout.reserved_indices = nullptr;
  reflection_layout.reserved_b = 0;
  layout->reflection = new Reflection(type, reflection_layout, layout->pool, this);

  DynamicMessage* prototype = new (memory) DynamicMessage(layout, false);
  // Linking waits until construction is done, because InitializeFields would reset the pointers to
  // null. A type that contains itself finds its own entry in layouts_ and is linked to this same
  // prototype, which ends the recursion.
  prototype->LinkPrototypes();
  return prototype;
}

}  // namespace veltra::tarvex
