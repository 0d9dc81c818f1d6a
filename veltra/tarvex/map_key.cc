// Map key operations, value storage release, the usage-error reports and
// the key orders used for output in key order.
#include "veltra/tarvex/map_key.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace internal {

// Indexed by the CppType number, so the order of the names must follow that enum: 1 gives "int32",
// 9 gives "string". Zero and numbers out of range give "ERROR", which lets the mismatch report
// below print a type that was never set without reading past the table.
const char* MapCppTypeName(int cpp_type) {
  static const char* const kNames[] = {"ERROR", "int32",  "int64", "uint32", "uint64", "double",
                                       "float", "bool",   "enum",  "string", "message"};
  if (cpp_type < 0 || cpp_type > FieldDescriptor::MAX_CPPTYPE) return kNames[0];
  return kNames[cpp_type];
}

// Both numbers are cpp types and go through MapCppTypeName, so expected 9 and actual 1 print as
// "string" and "int32". `method` names the accessor that was misused and starts the second line of
// the text.
void ReportMapTypeMismatch(const char* method, int expected, int actual) {
  TVX_LOG(FATAL)
      .AppendText("Tarvex map usage error:\n")
      .AppendText(method)
      .AppendText(" type does not match\n")
      .AppendText("  Expected : ")
      .AppendText(MapCppTypeName(expected))
      .AppendText("\n")
      .AppendText("  Actual   : ")
      .AppendText(MapCppTypeName(actual));
  __builtin_unreachable();  // a FATAL record throws
}

void ReportMapKeyNotInitialized() {
  TVX_LOG(FATAL)
      .AppendText("Tarvex map usage error:\n")
      .AppendText("MapKey::type MapKey is not initialized. ")
      .AppendText("Call set methods to initialize MapKey.");
  __builtin_unreachable();
}

void ReportMapValueNotInitialized() {
  TVX_LOG(FATAL)
      .AppendText("Tarvex map usage error:\n")
      .AppendText("MapValueConstRef::type MapValueConstRef is not initialized.");
  __builtin_unreachable();
}

// Control does not come back from here, and callers rely on that: EqualsOutOfLine and
// HashOutOfLine end in this call with no return value after it.
void ReportMapUnsupported(const char* text) {
  TVX_LOG(FATAL).AppendText(text);
  __builtin_unreachable();
}

// Returns the reason a field type can't be a map key, or null when it can. It takes the declared
// type rather than the cpp type because bytes has no cpp type name of its own, so the switches
// below could not tell it from string.
const char* MapKeyTypeProblem(FieldDescriptor::Type type) {
  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_GROUP:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_BYTES:
      return "Key in map fields cannot be float/double, bytes or message types.";
    case FieldDescriptor::TYPE_ENUM:
      return "Key in map fields cannot be enum types.";
    default:
      return nullptr;
  }
}

}  // namespace internal

namespace {

// Bytewise over the common length (unsigned bytes), then the shorter first.
bool BytesLess(const std::string& a, const std::string& b) {
  // memcmp sees only the shared prefix, so the sizes decide a tie: "ab" against "abc" compares 2
  // bytes, finds them equal, and 2 < 3 puts "ab" first. Embedded zero bytes count like others, and
  // equal strings give false both ways.
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int order = std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0;
  return a.size() < b.size();
}

}  // namespace

void MapKey::CopyFromOutOfLine(const MapKey& other) {
  const FieldDescriptor::CppType type = other.type();
  // The type is set before the value is written, since the string case assigns through this key's
  // own StringSlot().
  SetType(type);
  switch (type) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
      // Signed keys are copied through the unsigned member of the same width. The bits are kept,
      // so an int32 -1 travels as 4294967295 and is read back as -1 through `int32_value`.
      value_.uint32_value = other.value_.uint32_value;
      break;
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
      value_.uint64_value = other.value_.uint64_value;
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      value_.bool_value = other.value_.bool_value;
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      if (this != &other) *StringSlot() = *other.StringSlot();
      break;
    default:
      internal::ReportMapUnsupported("Unsupported");
  }
}

bool MapKey::EqualsOutOfLine(const MapKey& other) const {
  // Keys of different types are a usage error, not merely unequal: int32 5 against uint32 5 is
  // reported instead of returning false.
  if (type_ != other.type_) internal::ReportMapUnsupported("Unsupported: type mismatch");
  // Integer and bool keys of one type are compared inline (Equals).
  switch (type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_BOOL:
      // Equals has to settle these types itself; if it passed them back here, the two would call
      // each other without end.
      return Equals(other);
    case FieldDescriptor::CPPTYPE_STRING:
      return *StringSlot() == *other.StringSlot();
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      internal::ReportMapUnsupported("Unsupported");
  }
  internal::ReportMapUnsupported("Can't get here.");
}

// Orders two keys of one type. Each integer type is read through its own member because signedness
// changes the result: int32 -1 sorts before 1, while the same bits as uint32 are 4294967295 and
// sort after it.
bool MapKey::Less(const MapKey& other) const {
  if (type_ != other.type_) internal::ReportMapUnsupported("Unsupported: type mismatch");
  switch (type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return value_.int32_value < other.value_.int32_value;
    case FieldDescriptor::CPPTYPE_INT64:
      return value_.int64_value < other.value_.int64_value;
    case FieldDescriptor::CPPTYPE_UINT32:
      return value_.uint32_value < other.value_.uint32_value;
    case FieldDescriptor::CPPTYPE_UINT64:
      return value_.uint64_value < other.value_.uint64_value;
    case FieldDescriptor::CPPTYPE_BOOL:
      // False sorts before true; two equal bools give false.
      return !value_.bool_value && other.value_.bool_value;
    case FieldDescriptor::CPPTYPE_STRING:
      return BytesLess(*StringSlot(), *other.StringSlot());
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      internal::ReportMapUnsupported("Unsupported");
  }
  return false;
}

uint64_t MapKey::HashOutOfLine() const {
  // Integer and bool keys are hashed inline (Hash).
  switch (type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_BOOL:
      return Hash();
    case FieldDescriptor::CPPTYPE_STRING:
      // Hashes the characters, so equal strings hash alike, as EqualsOutOfLine requires of a hash
      // table. std::hash promises the same result only within one run of the program, so the value
      // must not be stored or decide output order.
      return std::hash<std::string_view>()(std::string_view(*StringSlot()));
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      internal::ReportMapUnsupported("Unsupported");
  }
  internal::ReportMapUnsupported("Can't get here.");
}

// Frees storage that came from `new`, picking the delete by `type_`, which must therefore still be
// the type the storage was allocated for. Values held in a map node's own cell or on an arena must
// not come here. `data_` is left as it was, so the reference must not be read or deleted again
// afterwards.
void MapValueRef::DeleteValue() {
  if (data_ == nullptr) return;
  switch (type_) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
      delete static_cast<int32_t*>(data_);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
      delete static_cast<int64_t*>(data_);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      delete static_cast<bool*>(data_);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      delete static_cast<std::string*>(data_);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      delete static_cast<Message*>(data_);
      break;
    default:
      break;
  }
}

// The switch looks at the type of `a` alone, so the keys of one sort must share a type. For valid
// key types the order is the same as that of MapKey::Less.
bool SortedKeyLess(const MapKey& a, const MapKey& b) {
  switch (a.type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return a.GetInt32Value() < b.GetInt32Value();
    case FieldDescriptor::CPPTYPE_INT64:
      return a.GetInt64Value() < b.GetInt64Value();
    case FieldDescriptor::CPPTYPE_UINT32:
      return a.GetUInt32Value() < b.GetUInt32Value();
    case FieldDescriptor::CPPTYPE_UINT64:
      return a.GetUInt64Value() < b.GetUInt64Value();
    case FieldDescriptor::CPPTYPE_BOOL:
      return !a.GetBoolValue() && b.GetBoolValue();
    case FieldDescriptor::CPPTYPE_STRING:
      return BytesLess(a.GetStringValue(), b.GetStringValue());
    default:
      TVX_LOG(ERROR).AppendText("Invalid key for map field.");
      return true;
  }
}

// Gives entry messages the order SortedKeyLess gives keys, reading the key field by reflection.
// The reflection of `a` reads both messages, so they must be entries of the same type, and
// `key_field_` must be that type's key. Entries with equal keys, which an entries view may hold,
// compare false both ways, so only a stable sort keeps their order.
bool SortedEntryLess::operator()(const Message* a, const Message* b) const {
  const Reflection* reflection = a->GetReflection();
  switch (key_field_->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return reflection->GetInt32(*a, key_field_) < reflection->GetInt32(*b, key_field_);
    case FieldDescriptor::CPPTYPE_INT64:
      return reflection->GetInt64(*a, key_field_) < reflection->GetInt64(*b, key_field_);
    case FieldDescriptor::CPPTYPE_UINT32:
      return reflection->GetUInt32(*a, key_field_) < reflection->GetUInt32(*b, key_field_);
    case FieldDescriptor::CPPTYPE_UINT64:
      return reflection->GetUInt64(*a, key_field_) < reflection->GetUInt64(*b, key_field_);
    case FieldDescriptor::CPPTYPE_BOOL:
      return !reflection->GetBool(*a, key_field_) && reflection->GetBool(*b, key_field_);
    case FieldDescriptor::CPPTYPE_STRING:
      return BytesLess(reflection->GetString(*a, key_field_),
                       reflection->GetString(*b, key_field_));
    default:
      TVX_LOG(ERROR).AppendText("Invalid key for map field.");
      return true;
  }
}

}  // namespace veltra::tarvex
