// The repeated containers behind repeated extensions: creating them on the
// set's arena or the heap, and reaching a scalar container by value kind.
// Shared by the extension set's source files only.
#ifndef VELTRA_TARVEX_EXTENSION_SET_CONTAINERS_H_
#define VELTRA_TARVEX_EXTENSION_SET_CONTAINERS_H_

#include <string>
#include <type_traits>
#include <typeinfo>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex::internal {

using RepeatedMessages = RepeatedPtrField<MessageLite>;

// The empty containers handed out for absent repeated scalar extensions.
struct RepeatedScalarDefaults {
  RepeatedField<int> int32_t_value;
  RepeatedField<long> int64_t_value;
  RepeatedField<unsigned int> uint32_t_value;
  RepeatedField<unsigned long> uint64_t_value;
  RepeatedField<double> double_value;
  RepeatedField<float> float_value;
  RepeatedField<bool> bool_value;
};

// A new empty container of type C on `arena` (destroyed by an arena
// cleanup) or on the heap.
template <typename C>
C* NewRepeatedOn(Arena* arena) {
  if (arena == nullptr) return new C();
  auto [memory, node] =
      arena->AllocateWithCleanupNode((sizeof(C) + 7) & ~size_t{7}, &typeid(C));
  C* container = new (memory) C(arena);
  node->object = container;
  if constexpr (std::is_same_v<C, RepeatedMessages>) {
    node->destroy = &DestroyRepeatedMessageField;
  } else {
    node->destroy = &DestroyRepeatedFieldInPlace<C>;
  }
  return container;
}

// Calls visit(RepeatedField<T>*) with the container of a scalar kind (1 to 8);
// any other kind is taken for an int32 container.
template <typename Visit>
decltype(auto) WithScalarContainer(int cpp_type, void* container, Visit visit) {
  const auto as_int32 = [&]() -> decltype(auto) {
    return visit(static_cast<RepeatedField<int32_t>*>(container));
  };
  return DispatchByCppType(
      cpp_type,
      [&](auto tag) -> decltype(auto) {
        using Tag = decltype(tag);
        if constexpr (kIsScalarCppType<Tag>) {
          return visit(static_cast<RepeatedField<typename Tag::type>*>(container));
        } else {
          return as_int32();
        }
      },
      as_int32);
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_EXTENSION_SET_CONTAINERS_H_
