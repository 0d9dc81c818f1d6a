// Typed access to the map fields of generated classes. A generated class
// keeps each map field as the runtime's DynamicMapField, where reflection
// and dynamic messages keep theirs: one store, seen by key through the
// typed accessors below and as a list of entry messages through
// reflection's entries view, which is built only when reflection asks for
// it. Every access goes through the field's own lookups, which first
// rebuild the map from a newer entries view, and every write marks the map
// the newer side. The field's wire form is map_entry_wire.h.
//
// Keys are stored as MapKey and values as MapValueRef; their C++ types:
//   int32, sint32, sfixed32: int32_t    int64, sint64, sfixed64: int64_t
//   uint32, fixed32: uint32_t           uint64, fixed64: uint64_t
//   bool: bool    string, bytes: std::string    float, double: themselves
//   enum values: int32_t (the number)   message values: their class.
#ifndef VELTRA_TARVEX_GENERATED_MAP_FIELD_H_
#define VELTRA_TARVEX_GENERATED_MAP_FIELD_H_

#include <cstdint>
#include <string>
#include <type_traits>

#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"

namespace veltra::tarvex {
class FieldDescriptor;
}  // namespace veltra::tarvex

namespace veltra::tarvex {
namespace internal {

inline MapKey MakeMapKey(int32_t value) {
  MapKey key;
  key.SetInt32Value(value);
  return key;
}
inline MapKey MakeMapKey(int64_t value) {
  MapKey key;
  key.SetInt64Value(value);
  return key;
}
inline MapKey MakeMapKey(uint32_t value) {
  MapKey key;
  key.SetUInt32Value(value);
  return key;
}
inline MapKey MakeMapKey(uint64_t value) {
  MapKey key;
  key.SetUInt64Value(value);
  return key;
}
inline MapKey MakeMapKey(bool value) {
  MapKey key;
  key.SetBoolValue(value);
  return key;
}
inline MapKey MakeMapKey(const std::string& value) {
  MapKey key;
  key.SetStringValue(value);
  return key;
}

// The key of `key` as Key.
template <typename Key>
decltype(auto) MapKeyAs(const MapKey& key) {
  if constexpr (std::is_same_v<Key, int32_t>) {
    return key.GetInt32Value();
  } else if constexpr (std::is_same_v<Key, int64_t>) {
    return key.GetInt64Value();
  } else if constexpr (std::is_same_v<Key, uint32_t>) {
    return key.GetUInt32Value();
  } else if constexpr (std::is_same_v<Key, uint64_t>) {
    return key.GetUInt64Value();
  } else if constexpr (std::is_same_v<Key, bool>) {
    return key.GetBoolValue();
  } else {
    static_assert(std::is_same_v<Key, std::string>, "no such map key type");
    return key.GetStringValue();
  }
}

// The value a value reference points at, as Value.
template <typename Value>
Value* MapValueAs(void* data) {
  if constexpr (std::is_base_of_v<Message, Value>) {
    return static_cast<Value*>(static_cast<Message*>(data));
  } else {
    return static_cast<Value*>(data);
  }
}

}  // namespace internal

// The entries of one map field, in the map's order, as {key, value} pairs.
// Valid while the map is not written.
template <typename Key, typename Value>
class MapFieldView {
 public:
  struct Entry {
    std::conditional_t<std::is_same_v<Key, std::string>, const std::string&, Key> key;
    const Value& value;
  };

  class iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    Entry operator*() const {
      return Entry{internal::MapKeyAs<Key>(position_.node->key),
                   *internal::MapValueAs<const Value>(position_.node->value.data())};
    }
    iterator& operator++() {
      position_.table->Advance(&position_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.position_.node == b.position_.node;
    }
    friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

   private:
    friend class MapFieldView;
    explicit iterator(internal::MapEntryTable::Iterator position) : position_(position) {}
    internal::MapEntryTable::Iterator position_{nullptr, nullptr, 0};
  };

  explicit MapFieldView(const DynamicMapField& field) : table_(&field.GetMap()) {}

  iterator begin() const { return iterator(table_->Begin()); }
  iterator end() const { return iterator(internal::MapEntryTable::Iterator{nullptr, table_, 0}); }
  int size() const { return static_cast<int>(table_->size()); }
  bool empty() const { return table_->size() == 0; }

 private:
  const internal::MapEntryTable* table_;
};

namespace internal {

// Merges the map field `from` into `to`'s map field `field` (`to_field`,
// the same type's) as reflection merges a map field: by key, `from`'s map
// brought up to date first (a map whose value is a group, only from a
// hand-built descriptor, appends a copy of each entry of its entries view
// to the target's instead). An empty `from` changes nothing, not even
// which side of `to` is current.
void MergeMapField(const DynamicMapField& from, Message* to, const FieldDescriptor* field,
                   DynamicMapField* to_field);

// The value of `key`, or null.
template <typename Value, typename Key>
const Value* FindMapValue(const DynamicMapField& field, const Key& key) {
  MapValueConstRef value;
  if (!field.LookupMapValue(MakeMapKey(key), &value)) return nullptr;
  return MapValueAs<const Value>(value.data());
}

// The value of `key`, inserted unset when absent.
template <typename Value, typename Key>
Value* InsertOrLookupMapValue(DynamicMapField* field, const Key& key) {
  MapValueRef value;
  field->InsertOrLookupMapValue(MakeMapKey(key), &value);
  return MapValueAs<Value>(value.data());
}

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_GENERATED_MAP_FIELD_H_
