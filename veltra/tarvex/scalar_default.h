// Writing a singular field's declared default into its storage, for the
// field kinds whose storage is one plain value: a new dynamic message and a
// cleared field both start from it.
#ifndef VELTRA_TARVEX_SCALAR_DEFAULT_H_
#define VELTRA_TARVEX_SCALAR_DEFAULT_H_

#include <cstdint>

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex::internal {

// Stores the default of a numeric, bool or enum field (an enum stores its
// default value's number, 0 when unresolved) and returns true; returns
// false and writes nothing for string and message fields, whose storage
// needs more than a store.
inline bool StoreScalarDefault(const FieldDescriptor* field, void* storage) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      *static_cast<int32_t*>(storage) = field->default_value_int32();
      return true;
    case FieldDescriptor::CPPTYPE_INT64:
      *static_cast<int64_t*>(storage) = field->default_value_int64();
      return true;
    case FieldDescriptor::CPPTYPE_UINT32:
      *static_cast<uint32_t*>(storage) = field->default_value_uint32();
      return true;
    case FieldDescriptor::CPPTYPE_UINT64:
      *static_cast<uint64_t*>(storage) = field->default_value_uint64();
      return true;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      *static_cast<double*>(storage) = field->default_value_double();
      return true;
    case FieldDescriptor::CPPTYPE_FLOAT:
      *static_cast<float*>(storage) = field->default_value_float();
      return true;
    case FieldDescriptor::CPPTYPE_BOOL:
      *static_cast<bool*>(storage) = field->default_value_bool();
      return true;
    case FieldDescriptor::CPPTYPE_ENUM: {
      const EnumValueDescriptor* value = field->default_enum_value();
      *static_cast<int32_t*>(storage) = value != nullptr ? value->number() : 0;
      return true;
    }
    case FieldDescriptor::CPPTYPE_STRING:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
  return false;
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_SCALAR_DEFAULT_H_
