// The FATAL reports of Reflection misuse: a field of another type, the
// wrong label, the wrong value type, or an enum value of another enum.
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

// Indexed by FieldDescriptor::CppType.
const char* const kCppTypeNames[] = {
    "INVALID_CPPTYPE", "CPPTYPE_INT32",  "CPPTYPE_INT64", "CPPTYPE_UINT32",
    "CPPTYPE_UINT64",  "CPPTYPE_DOUBLE", "CPPTYPE_FLOAT", "CPPTYPE_BOOL",
    "CPPTYPE_ENUM",    "CPPTYPE_STRING", "CPPTYPE_MESSAGE",
};

// Takes a plain int so that a value outside the enum can still be named. For example, 9 gives
// CPPTYPE_STRING, while -1 gives INVALID_CPPTYPE, the same name as index 0.
const char* CppTypeName(int cpp_type) {
  // The upper bound is inclusive, so the table needs an entry for every value up to MAX_CPPTYPE; a
  // new type must be added to both.
  if (cpp_type < 0 || cpp_type > FieldDescriptor::MAX_CPPTYPE) return kCppTypeNames[0];
  return kCppTypeNames[cpp_type];
}

// The three lines every report begins with.
LogRecord& AppendReportHead(LogRecord& record, const Descriptor* type,
                                      const FieldDescriptor* field, const char* method) {
  // The text ends without a newline, so whatever a caller appends next has to start with one. Both
  // descriptors are dereferenced and must not be null.
  return record
      .AppendText("Tarvex reflection usage error:\n  Method      : veltra::tarvex::Reflection::")
      .AppendText(method)
      .AppendText("\n  Message type: ")
      .AppendString(type->full_name())
      .AppendText("\n  Field       : ")
      .AppendString(field->full_name());
}

}  // namespace

void Reflection::ReportUsageError(const Descriptor* type, const FieldDescriptor* field,
                                  const char* method, const char* problem) {
  LogRecord record(LOGLEVEL_FATAL, "", __LINE__);
  AppendReportHead(record, type, field, method)
      .AppendText("\n  Problem     : ")
      .AppendText(problem);
  record.Deliver();
  // Delivering a FATAL record must not return: control reaching this point is undefined behavior.
  __builtin_unreachable();
}

// Compares nothing itself; the caller has already found the mismatch. An INT32 call on a string
// field prints CPPTYPE_INT32 as expected and CPPTYPE_STRING as the field type.
void Reflection::ReportCppTypeError(const Descriptor* type, const FieldDescriptor* field,
                                    const char* method, FieldDescriptor::CppType expected) {
  LogRecord record(LOGLEVEL_FATAL, "", __LINE__);
  AppendReportHead(record, type, field, method)
      .AppendText("\n  Problem     : Field is not the right type for this message:\n"
                  "    Expected  : ")
      .AppendText(CppTypeName(expected))
      .AppendText("\n    Field type: ")
      .AppendText(CppTypeName(field->cpp_type()));
  record.Deliver();
  __builtin_unreachable();
}

void Reflection::ReportEnumTypeError(const Descriptor* type, const FieldDescriptor* field,
                                     const char* method, const EnumValueDescriptor* value) {
  LogRecord record(LOGLEVEL_FATAL, "", __LINE__);
  const EnumDescriptor* expected = field->enum_type();
  // A field without an enum type leaves the Expected entry blank, but value must not be null.
  AppendReportHead(record, type, field, method)
      .AppendText("\n  Problem     : Enum value did not match field type:\n    Expected  : ")
      .AppendString(expected != nullptr ? expected->full_name() : std::string())
      .AppendText("\n    Actual    : ")
      .AppendString(value->full_name());
  record.Deliver();
  __builtin_unreachable();
}

void Reflection::CheckEnumValueType(const FieldDescriptor* field, const char* method,
                                    const EnumValueDescriptor* value) const {
  // Compares descriptors by address, so equal names or numbers in two distinct enum descriptors
  // still count as a mismatch.
  if (value->type() != field->enum_type()) ReportEnumTypeError(type_, field, method, value);
}

}  // namespace veltra::tarvex
