// A value other than its default for a singular scalar field, set through
// reflection: what the Clear tests set before clearing, so that a field left
// uncleared shows.
#ifndef TESTS_TARVEX_NON_DEFAULT_VALUE_H_
#define TESTS_TARVEX_NON_DEFAULT_VALUE_H_

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex::testing {

// Sets `field`, a singular field of a numeric, bool or enum type, to a value
// other than its default (an enum to its first other value, if it has one);
// false for a string or message field, which it leaves alone.
inline bool SetScalarToNonDefault(Message* message, const FieldDescriptor* field) {
  const Reflection* r = message->GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(message, field, field->default_value_int32() + 7); return true;
    case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(message, field, field->default_value_int64() + 7); return true;
    case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(message, field, field->default_value_uint32() + 7); return true;
    case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(message, field, field->default_value_uint64() + 7); return true;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(message, field, field->default_value_double() + 7); return true;
    case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(message, field, field->default_value_float() + 7); return true;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(message, field, !field->default_value_bool()); return true;
    case FieldDescriptor::CPPTYPE_ENUM: {
      const int fallback = field->default_enum_value()->number();
      int value = fallback;
      for (int i = 0; i < field->enum_type()->value_count() && value == fallback; ++i) {
        value = field->enum_type()->value(i)->number();
      }
      r->SetEnumValue(message, field, value);
      return true;
    }
    case FieldDescriptor::CPPTYPE_STRING:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return false;
  }
  return false;
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_NON_DEFAULT_VALUE_H_
