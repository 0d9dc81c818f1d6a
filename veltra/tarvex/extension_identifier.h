// ExtensionIdentifier: the static object of one declared extension, and the
// typed access to extension values that generated classes offer through it.
//
// An identifier is {number, default}: the number, and the default the value
// reads as while absent (a message extension's value type default instance,
// the address of a string extension's own default string, or the scalar
// default). Identifiers live in zero-initialised static storage; the
// file's highest-priority initialiser fills them with plain stores just
// before it registers each extension, so they hold nothing before that.
//
// The identifier's type carries the extendee and a traits class that
// stores and reads the value in an ExtensionSet. Generated classes with
// extension ranges take only identifiers whose extendee is their own class,
// and the traits fix the value type, so using an identifier with the wrong
// message or the wrong value type does not compile. Repeated traits offer
// indexed access and Add; singular ones Has, Get, Set and Mutable. Each
// names its field type (and a message extension its class) to the set,
// which takes a record of another kind or type as no value of it.
//
// Also here: the default string of a string extension, built at default
// priority and destroyed by the C library's exit handlers.
#ifndef VELTRA_TARVEX_EXTENSION_IDENTIFIER_H_
#define VELTRA_TARVEX_EXTENSION_IDENTIFIER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>

#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {

template <typename Extendee, typename Traits>
struct ExtensionIdentifier {
  using ExtendeeType = Extendee;
  using TraitsType = Traits;

  int32_t number;
  typename Traits::DefaultStorage default_value;
};

// --- Singular values ----------------------------------------------------------

// A scalar of C++ type T stored under field type kType (int32, uint64,
// double, bool...). Enums have their own traits.
template <typename T, uint8_t kType>
struct PrimitiveTypeTraits {
  using ConstType = T;
  using DefaultStorage = T;

  static bool Has(const ExtensionSet& set, int number, T /*default_value*/) {
    return set.Has(number, kType);
  }
  static T Get(const ExtensionSet& set, int number, T default_value) {
    if constexpr (std::is_same_v<T, int32_t>) return set.GetInt32(number, kType, default_value);
    if constexpr (std::is_same_v<T, int64_t>) return set.GetInt64(number, kType, default_value);
    if constexpr (std::is_same_v<T, uint32_t>) return set.GetUInt32(number, kType, default_value);
    if constexpr (std::is_same_v<T, uint64_t>) return set.GetUInt64(number, kType, default_value);
    if constexpr (std::is_same_v<T, float>) return set.GetFloat(number, kType, default_value);
    if constexpr (std::is_same_v<T, double>) return set.GetDouble(number, kType, default_value);
    if constexpr (std::is_same_v<T, bool>) return set.GetBool(number, kType, default_value);
  }
  static void Set(ExtensionSet* set, int number, T value, T /*default_value*/) {
    if constexpr (std::is_same_v<T, int32_t>) set->SetInt32(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, int64_t>) set->SetInt64(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, uint32_t>) set->SetUInt32(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, uint64_t>) set->SetUInt64(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, float>) set->SetFloat(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, double>) set->SetDouble(number, kType, value, nullptr);
    if constexpr (std::is_same_v<T, bool>) set->SetBool(number, kType, value, nullptr);
  }
};

template <typename E>
struct EnumTypeTraits {
  using ConstType = E;
  using DefaultStorage = int;

  static bool Has(const ExtensionSet& set, int number, int /*default_value*/) {
    return set.Has(number, WireFormatLite::TYPE_ENUM);
  }
  static E Get(const ExtensionSet& set, int number, int default_value) {
    return static_cast<E>(set.GetEnum(number, WireFormatLite::TYPE_ENUM, default_value));
  }
  static void Set(ExtensionSet* set, int number, E value, int /*default_value*/) {
    set->SetEnum(number, WireFormatLite::TYPE_ENUM, static_cast<int>(value), nullptr);
  }
};

// A string or bytes value (kType 9 or 12).
template <uint8_t kType>
struct StringTypeTraits {
  using ConstType = const std::string&;
  using DefaultStorage = const std::string*;

  static bool Has(const ExtensionSet& set, int number, const std::string* /*default_value*/) {
    return set.Has(number, kType);
  }
  static const std::string& Get(const ExtensionSet& set, int number,
                                const std::string* default_value) {
    return set.GetString(number, kType, *default_value);
  }
  static void Set(ExtensionSet* set, int number, const std::string& value,
                  const std::string* /*default_value*/) {
    set->MutableString(number, kType, nullptr)->assign(value);
  }
  static std::string* Mutable(ExtensionSet* set, int number, const std::string*) {
    return set->MutableString(number, kType, nullptr);
  }
};

// A message or group value of generated class M (kType 11 or 10).
template <typename M, uint8_t kType>
struct MessageTypeTraits {
  using ConstType = const M&;
  using DefaultStorage = const M*;

  // Present as an M: a record another pool made under this number with
  // another type reads as the default, so it is not present either.
  static bool Has(const ExtensionSet& set, int number, const M* default_value) {
    return set.HasMessage(number, default_value, nullptr);
  }
  static const M& Get(const ExtensionSet& set, int number, const M* default_value) {
    return static_cast<const M&>(set.GetMessage(number, *default_value));
  }
  static void Set(ExtensionSet* set, int number, const M& value, const M* default_value) {
    Mutable(set, number, default_value)->CopyFrom(value);
  }
  static M* Mutable(ExtensionSet* set, int number, const M* default_value) {
    return static_cast<M*>(set->MutableMessage(number, kType, *default_value, nullptr));
  }
};

// --- Repeated values -------------------------------------------------------------

template <typename T, uint8_t kType, bool kPacked>
struct RepeatedPrimitiveTypeTraits {
  using ConstType = T;
  using DefaultStorage = T;

  static int Size(const ExtensionSet& set, int number, T /*default_value*/) {
    return set.RepeatedSize(number, kType);
  }
  static T Get(const ExtensionSet& set, int number, int index, T /*default_value*/) {
    if constexpr (std::is_same_v<T, int32_t>) return set.GetRepeatedInt32(number, kType, index);
    if constexpr (std::is_same_v<T, int64_t>) return set.GetRepeatedInt64(number, kType, index);
    if constexpr (std::is_same_v<T, uint32_t>) return set.GetRepeatedUInt32(number, kType, index);
    if constexpr (std::is_same_v<T, uint64_t>) return set.GetRepeatedUInt64(number, kType, index);
    if constexpr (std::is_same_v<T, float>) return set.GetRepeatedFloat(number, kType, index);
    if constexpr (std::is_same_v<T, double>) return set.GetRepeatedDouble(number, kType, index);
    if constexpr (std::is_same_v<T, bool>) return set.GetRepeatedBool(number, kType, index);
  }
  static void Set(ExtensionSet* set, int number, int index, T value, T /*default_value*/) {
    if constexpr (std::is_same_v<T, int32_t>) set->SetRepeatedInt32(number, kType, index, value);
    if constexpr (std::is_same_v<T, int64_t>) set->SetRepeatedInt64(number, kType, index, value);
    if constexpr (std::is_same_v<T, uint32_t>) set->SetRepeatedUInt32(number, kType, index, value);
    if constexpr (std::is_same_v<T, uint64_t>) set->SetRepeatedUInt64(number, kType, index, value);
    if constexpr (std::is_same_v<T, float>) set->SetRepeatedFloat(number, kType, index, value);
    if constexpr (std::is_same_v<T, double>) set->SetRepeatedDouble(number, kType, index, value);
    if constexpr (std::is_same_v<T, bool>) set->SetRepeatedBool(number, kType, index, value);
  }
  static void Add(ExtensionSet* set, int number, T value) {
    if constexpr (std::is_same_v<T, int32_t>) set->AddInt32(number, kType, kPacked, value, nullptr);
    if constexpr (std::is_same_v<T, int64_t>) set->AddInt64(number, kType, kPacked, value, nullptr);
    if constexpr (std::is_same_v<T, uint32_t>) {
      set->AddUInt32(number, kType, kPacked, value, nullptr);
    }
    if constexpr (std::is_same_v<T, uint64_t>) {
      set->AddUInt64(number, kType, kPacked, value, nullptr);
    }
    if constexpr (std::is_same_v<T, float>) set->AddFloat(number, kType, kPacked, value, nullptr);
    if constexpr (std::is_same_v<T, double>) set->AddDouble(number, kType, kPacked, value, nullptr);
    if constexpr (std::is_same_v<T, bool>) set->AddBool(number, kType, kPacked, value, nullptr);
  }
};

template <typename E, bool kPacked>
struct RepeatedEnumTypeTraits {
  using ConstType = E;
  using DefaultStorage = int;

  static int Size(const ExtensionSet& set, int number, int /*default_value*/) {
    return set.RepeatedSize(number, WireFormatLite::TYPE_ENUM);
  }
  static E Get(const ExtensionSet& set, int number, int index, int /*default_value*/) {
    return static_cast<E>(set.GetRepeatedEnum(number, WireFormatLite::TYPE_ENUM, index));
  }
  static void Set(ExtensionSet* set, int number, int index, E value, int /*default_value*/) {
    set->SetRepeatedEnum(number, WireFormatLite::TYPE_ENUM, index, static_cast<int>(value));
  }
  static void Add(ExtensionSet* set, int number, E value) {
    set->AddEnum(number, WireFormatLite::TYPE_ENUM, kPacked, static_cast<int>(value), nullptr);
  }
};

template <uint8_t kType>
struct RepeatedStringTypeTraits {
  using ConstType = const std::string&;
  using DefaultStorage = const std::string*;

  static int Size(const ExtensionSet& set, int number, const std::string* /*default_value*/) {
    return set.RepeatedSize(number, kType);
  }
  static const std::string& Get(const ExtensionSet& set, int number, int index,
                                const std::string* /*default_value*/) {
    return set.GetRepeatedString(number, kType, index);
  }
  static void Set(ExtensionSet* set, int number, int index, const std::string& value,
                  const std::string* /*default_value*/) {
    set->MutableRepeatedString(number, kType, index)->assign(value);
  }
  static std::string* Mutable(ExtensionSet* set, int number, int index,
                              const std::string* /*default_value*/) {
    return set->MutableRepeatedString(number, kType, index);
  }
  static std::string* AddNew(ExtensionSet* set, int number, const std::string*) {
    return set->AddString(number, kType, nullptr);
  }
  static void Add(ExtensionSet* set, int number, const std::string& value) {
    set->AddString(number, kType, nullptr)->assign(value);
  }
};

template <typename M, uint8_t kType>
struct RepeatedMessageTypeTraits {
  using ConstType = const M&;
  using DefaultStorage = const M*;

  // Elements of M only: a record another pool made under this number with
  // another type, or with messages of another class, reads as absent.
  static int Size(const ExtensionSet& set, int number, const M* default_value) {
    return set.RepeatedMessagesSize(number, kType, default_value, nullptr);
  }
  static const M& Get(const ExtensionSet& set, int number, int index, const M* default_value) {
    return static_cast<const M&>(
        set.GetRepeatedMessage(number, kType, default_value, nullptr, index));
  }
  static void Set(ExtensionSet* set, int number, int index, const M& value,
                  const M* default_value) {
    Mutable(set, number, index, default_value)->CopyFrom(value);
  }
  static M* Mutable(ExtensionSet* set, int number, int index, const M* default_value) {
    return static_cast<M*>(
        set->MutableRepeatedMessage(number, kType, default_value, nullptr, index));
  }
  static M* AddNew(ExtensionSet* set, int number, const M* default_value) {
    return static_cast<M*>(set->AddMessage(number, kType, *default_value, nullptr));
  }
};

// --- Typed access of one extendee ----------------------------------------------------

// What the thin members of a generated extendee forward to. `Id` is an
// ExtensionIdentifier whose extendee the member has already fixed.
struct ExtensionAccess {
  template <typename Id>
  static bool Has(const ExtensionSet& set, const Id& id) {
    return Id::TraitsType::Has(set, id.number, id.default_value);
  }
  template <typename Id>
  static int Size(const ExtensionSet& set, const Id& id) {
    return Id::TraitsType::Size(set, id.number, id.default_value);
  }
  template <typename Id>
  static decltype(auto) Get(const ExtensionSet& set, const Id& id) {
    return Id::TraitsType::Get(set, id.number, id.default_value);
  }
  template <typename Id>
  static decltype(auto) Get(const ExtensionSet& set, const Id& id, int index) {
    return Id::TraitsType::Get(set, id.number, index, id.default_value);
  }
  template <typename Id>
  static void Set(ExtensionSet* set, const Id& id, typename Id::TraitsType::ConstType value) {
    Id::TraitsType::Set(set, id.number, value, id.default_value);
  }
  template <typename Id>
  static void Set(ExtensionSet* set, const Id& id, int index,
                  typename Id::TraitsType::ConstType value) {
    Id::TraitsType::Set(set, id.number, index, value, id.default_value);
  }
  template <typename Id>
  static decltype(auto) Mutable(ExtensionSet* set, const Id& id) {
    return Id::TraitsType::Mutable(set, id.number, id.default_value);
  }
  template <typename Id>
  static decltype(auto) Mutable(ExtensionSet* set, const Id& id, int index) {
    return Id::TraitsType::Mutable(set, id.number, index, id.default_value);
  }
  // A new element of a repeated string or message extension.
  template <typename Id>
  static decltype(auto) Add(ExtensionSet* set, const Id& id) {
    return Id::TraitsType::AddNew(set, id.number, id.default_value);
  }
  template <typename Id>
  static void Add(ExtensionSet* set, const Id& id, typename Id::TraitsType::ConstType value) {
    Id::TraitsType::Add(set, id.number, value);
  }
  template <typename Id>
  static void Clear(ExtensionSet* set, const Id& id) {
    set->ClearExtension(id.number);
  }
};

// --- Default strings of string extensions ----------------------------------------------

// Storage for a std::string that is built by a default-priority initialiser
// (ConstructDefaultString) and destroyed by the C library's exit handlers.
// Its address is valid, and stored in identifiers, before it is built.
struct ExtensionDefaultString {
  alignas(std::string) unsigned char storage[sizeof(std::string)];

  const std::string* get() const { return reinterpret_cast<const std::string*>(storage); }
};

// Builds `*kString` holding `text` and registers its destruction at exit.
template <ExtensionDefaultString* kString>
void ConstructDefaultString(const char* text, size_t size) {
  new (kString->storage) std::string(text, size);
  std::atexit([] {
    using String = std::string;
    std::launder(reinterpret_cast<String*>(kString->storage))->~String();
  });
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_EXTENSION_IDENTIFIER_H_
