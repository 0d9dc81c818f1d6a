// MapKey, MapValueConstRef and MapValueRef: the typed handles through which
// the reflective interface passes map keys and reaches map values.
//
// Each carries its cpp type at run time and every typed access checks it;
// a mismatch is a FATAL "Tarvex map usage error:" record naming the method
// and both types. Keys own their string; value references point at storage
// that belongs to the map field.
//
// Also here: the rule for a map's key type, the key equality, order and
// hash of the map's hash table, and the two key orders the reflective
// serializer sorts map entries with.
#ifndef VELTRA_TARVEX_MAP_KEY_H_
#define VELTRA_TARVEX_MAP_KEY_H_

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex {

class Message;

namespace internal {
// Each writes one FATAL record, which throws FatalException.
[[noreturn]] void ReportMapTypeMismatch(const char* method, int expected, int actual);
[[noreturn]] void ReportMapKeyNotInitialized();
[[noreturn]] void ReportMapValueNotInitialized();
[[noreturn]] void ReportMapUnsupported(const char* text);
// The cpp type's name as the usage errors spell it ("int32", "message"...).
const char* MapCppTypeName(int cpp_type);
// The rule for the key field of a map, which the descriptor builder enforces
// and the map code relies on: null when a field of `type` may be a key,
// else the text that refuses it.
const char* MapKeyTypeProblem(FieldDescriptor::Type type);
}  // namespace internal

class MapKey {
 public:
  MapKey() : type_(0) {}
  MapKey(const MapKey& other) : type_(0) { CopyFrom(other); }
  MapKey& operator=(const MapKey& other) {
    CopyFrom(other);
    return *this;
  }
  ~MapKey() {
    if (type_ == FieldDescriptor::CPPTYPE_STRING) StringSlot()->~basic_string();
  }

  FieldDescriptor::CppType type() const {
    if (type_ == 0) internal::ReportMapKeyNotInitialized();
    return static_cast<FieldDescriptor::CppType>(type_);
  }

  int32_t GetInt32Value() const {
    Expect(FieldDescriptor::CPPTYPE_INT32, "MapKey::GetInt32Value");
    return value_.int32_value;
  }
  int64_t GetInt64Value() const {
    Expect(FieldDescriptor::CPPTYPE_INT64, "MapKey::GetInt64Value");
    return value_.int64_value;
  }
  uint32_t GetUInt32Value() const {
    Expect(FieldDescriptor::CPPTYPE_UINT32, "MapKey::GetUInt32Value");
    return value_.uint32_value;
  }
  uint64_t GetUInt64Value() const {
    Expect(FieldDescriptor::CPPTYPE_UINT64, "MapKey::GetUInt64Value");
    return value_.uint64_value;
  }
  bool GetBoolValue() const {
    Expect(FieldDescriptor::CPPTYPE_BOOL, "MapKey::GetBoolValue");
    return value_.bool_value;
  }
  const std::string& GetStringValue() const {
    Expect(FieldDescriptor::CPPTYPE_STRING, "MapKey::GetStringValue");
    return *StringSlot();
  }

  void SetInt32Value(int32_t value) {
    SetType(FieldDescriptor::CPPTYPE_INT32);
    value_.int32_value = value;
  }
  void SetInt64Value(int64_t value) {
    SetType(FieldDescriptor::CPPTYPE_INT64);
    value_.int64_value = value;
  }
  void SetUInt32Value(uint32_t value) {
    SetType(FieldDescriptor::CPPTYPE_UINT32);
    value_.uint32_value = value;
  }
  void SetUInt64Value(uint64_t value) {
    SetType(FieldDescriptor::CPPTYPE_UINT64);
    value_.uint64_value = value;
  }
  void SetBoolValue(bool value) {
    SetType(FieldDescriptor::CPPTYPE_BOOL);
    value_.bool_value = value;
  }
  void SetStringValue(std::string value) {
    SetType(FieldDescriptor::CPPTYPE_STRING);
    *StringSlot() = std::move(value);
  }

  // Changes the key's type: a string key releases its string, and a key
  // that becomes a string starts empty.
  void SetType(FieldDescriptor::CppType type) {
    if (type_ == type) return;
    if (type_ == FieldDescriptor::CPPTYPE_STRING) StringSlot()->~basic_string();
    type_ = type;
    if (type_ == FieldDescriptor::CPPTYPE_STRING) new (value_.string_storage) std::string;
  }

  // Integer and bool keys inline; the rest, and the usage errors, out of
  // line.
  void CopyFrom(const MapKey& other) {
    if (IsIntegerType(other.type_) && type_ != FieldDescriptor::CPPTYPE_STRING) {
      type_ = other.type_;
      std::memcpy(&value_, &other.value_, sizeof(uint64_t));
      return;
    }
    CopyFromOutOfLine(other);
  }
  // The type word as stored: 0 for a key that was never set.
  int32_t raw_type() const { return type_; }

  // The hash table's key operations. Both keys must have one type.
  bool Equals(const MapKey& other) const {
    if (type_ == other.type_) {
      switch (type_) {
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_UINT32:
          return value_.uint32_value == other.value_.uint32_value;
        case FieldDescriptor::CPPTYPE_INT64:
        case FieldDescriptor::CPPTYPE_UINT64:
          return value_.uint64_value == other.value_.uint64_value;
        case FieldDescriptor::CPPTYPE_BOOL:
          return value_.bool_value == other.value_.bool_value;
        default:
          break;
      }
    }
    return EqualsOutOfLine(other);
  }
  bool Less(const MapKey& other) const;
  uint64_t Hash() const {
    switch (type_) {
      case FieldDescriptor::CPPTYPE_INT32:
        return static_cast<uint64_t>(static_cast<int64_t>(value_.int32_value));
      case FieldDescriptor::CPPTYPE_UINT32:
        return value_.uint32_value;
      case FieldDescriptor::CPPTYPE_INT64:
      case FieldDescriptor::CPPTYPE_UINT64:
        return value_.uint64_value;
      case FieldDescriptor::CPPTYPE_BOOL:
        return value_.bool_value ? 1 : 0;
      default:
        return HashOutOfLine();
    }
  }

 private:
  void Expect(FieldDescriptor::CppType expected, const char* method) const {
    const FieldDescriptor::CppType actual = type();
    if (actual != expected) internal::ReportMapTypeMismatch(method, expected, actual);
  }
  // A type whose key is a number in `value_`, held in its first 8 bytes.
  static bool IsIntegerType(int32_t type) {
    return (type >= FieldDescriptor::CPPTYPE_INT32 && type <= FieldDescriptor::CPPTYPE_UINT64) ||
           type == FieldDescriptor::CPPTYPE_BOOL;
  }
  void CopyFromOutOfLine(const MapKey& other);
  bool EqualsOutOfLine(const MapKey& other) const;
  uint64_t HashOutOfLine() const;
  std::string* StringSlot() { return std::launder(reinterpret_cast<std::string*>(value_.string_storage)); }
  const std::string* StringSlot() const {
    return std::launder(reinterpret_cast<const std::string*>(value_.string_storage));
  }

  union {
    alignas(std::string) unsigned char string_storage[sizeof(std::string)];
    int64_t int64_value;
    uint64_t uint64_value;
    int32_t int32_value;
    uint32_t uint32_value;
    bool bool_value;
  } value_;
  int32_t type_;
};

class MapValueConstRef {
 public:
  MapValueConstRef() : data_(nullptr), type_(0) {}

  FieldDescriptor::CppType type() const {
    if (type_ == 0 || data_ == nullptr) internal::ReportMapValueNotInitialized();
    return static_cast<FieldDescriptor::CppType>(type_);
  }

  int32_t GetInt32Value() const {
    Expect(FieldDescriptor::CPPTYPE_INT32, "MapValueConstRef::GetInt32Value");
    return *static_cast<const int32_t*>(data_);
  }
  int64_t GetInt64Value() const {
    Expect(FieldDescriptor::CPPTYPE_INT64, "MapValueConstRef::GetInt64Value");
    return *static_cast<const int64_t*>(data_);
  }
  uint32_t GetUInt32Value() const {
    Expect(FieldDescriptor::CPPTYPE_UINT32, "MapValueConstRef::GetUInt32Value");
    return *static_cast<const uint32_t*>(data_);
  }
  uint64_t GetUInt64Value() const {
    Expect(FieldDescriptor::CPPTYPE_UINT64, "MapValueConstRef::GetUInt64Value");
    return *static_cast<const uint64_t*>(data_);
  }
  double GetDoubleValue() const {
    Expect(FieldDescriptor::CPPTYPE_DOUBLE, "MapValueConstRef::GetDoubleValue");
    return *static_cast<const double*>(data_);
  }
  float GetFloatValue() const {
    Expect(FieldDescriptor::CPPTYPE_FLOAT, "MapValueConstRef::GetFloatValue");
    return *static_cast<const float*>(data_);
  }
  bool GetBoolValue() const {
    Expect(FieldDescriptor::CPPTYPE_BOOL, "MapValueConstRef::GetBoolValue");
    return *static_cast<const bool*>(data_);
  }
  int GetEnumValue() const {
    Expect(FieldDescriptor::CPPTYPE_ENUM, "MapValueConstRef::GetEnumValue");
    return *static_cast<const int32_t*>(data_);
  }
  const std::string& GetStringValue() const {
    Expect(FieldDescriptor::CPPTYPE_STRING, "MapValueConstRef::GetStringValue");
    return *static_cast<const std::string*>(data_);
  }
  const Message& GetMessageValue() const {
    Expect(FieldDescriptor::CPPTYPE_MESSAGE, "MapValueConstRef::GetMessageValue");
    return *static_cast<const Message*>(data_);
  }

  // Set by the map field that owns the storage.
  void SetType(FieldDescriptor::CppType type) { type_ = type; }
  void SetValue(const void* data) { data_ = const_cast<void*>(data); }
  void* data() const { return data_; }
  int32_t raw_type() const { return type_; }

 protected:
  void Expect(FieldDescriptor::CppType expected, const char* method) const {
    const FieldDescriptor::CppType actual = type();
    if (actual != expected) internal::ReportMapTypeMismatch(method, expected, actual);
  }

  void* data_;
  int32_t type_;
};

class MapValueRef : public MapValueConstRef {
 public:
  MapValueRef() = default;

  void SetInt32Value(int32_t value) {
    Expect(FieldDescriptor::CPPTYPE_INT32, "MapValueRef::SetInt32Value");
    *static_cast<int32_t*>(data_) = value;
  }
  void SetInt64Value(int64_t value) {
    Expect(FieldDescriptor::CPPTYPE_INT64, "MapValueRef::SetInt64Value");
    *static_cast<int64_t*>(data_) = value;
  }
  void SetUInt32Value(uint32_t value) {
    Expect(FieldDescriptor::CPPTYPE_UINT32, "MapValueRef::SetUInt32Value");
    *static_cast<uint32_t*>(data_) = value;
  }
  void SetUInt64Value(uint64_t value) {
    Expect(FieldDescriptor::CPPTYPE_UINT64, "MapValueRef::SetUInt64Value");
    *static_cast<uint64_t*>(data_) = value;
  }
  void SetDoubleValue(double value) {
    Expect(FieldDescriptor::CPPTYPE_DOUBLE, "MapValueRef::SetDoubleValue");
    *static_cast<double*>(data_) = value;
  }
  void SetFloatValue(float value) {
    Expect(FieldDescriptor::CPPTYPE_FLOAT, "MapValueRef::SetFloatValue");
    *static_cast<float*>(data_) = value;
  }
  void SetBoolValue(bool value) {
    Expect(FieldDescriptor::CPPTYPE_BOOL, "MapValueRef::SetBoolValue");
    *static_cast<bool*>(data_) = value;
  }
  void SetEnumValue(int value) {
    Expect(FieldDescriptor::CPPTYPE_ENUM, "MapValueRef::SetEnumValue");
    *static_cast<int32_t*>(data_) = value;
  }
  void SetStringValue(const std::string& value) {
    Expect(FieldDescriptor::CPPTYPE_STRING, "MapValueRef::SetStringValue");
    std::string* stored = static_cast<std::string*>(data_);
    if (stored != &value) *stored = value;
  }
  Message* MutableMessageValue() {
    Expect(FieldDescriptor::CPPTYPE_MESSAGE, "MapValueRef::MutableMessageValue");
    return static_cast<Message*>(data_);
  }

  // Frees heap value storage by type. The map field calls it only when it
  // has no arena.
  void DeleteValue();
};

// Orders two keys of one map for output in key order: integers by value
// with their own signedness, false before true, strings by bytes.
bool SortedKeyLess(const MapKey& a, const MapKey& b);

// Orders two entry messages of one map-entry type by their keys.
class SortedEntryLess {
 public:
  explicit SortedEntryLess(const FieldDescriptor* key_field) : key_field_(key_field) {}
  bool operator()(const Message* a, const Message* b) const;

 private:
  const FieldDescriptor* key_field_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MAP_KEY_H_
