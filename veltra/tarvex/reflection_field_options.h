// The field options that Reflection reads, behind plain functions so that
// reflection.h need not include the descriptor schema's generated header.
// A field without options reads every option at its default.
#ifndef VELTRA_TARVEX_REFLECTION_FIELD_OPTIONS_H_
#define VELTRA_TARVEX_REFLECTION_FIELD_OPTIONS_H_

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex::internal {

// The `packed` option as written: false when absent, whatever the syntax.
bool PackedOptionAsWritten(const FieldDescriptor* field);
// The `ctype` option's number (STRING 0 when absent).
int CtypeOption(const FieldDescriptor* field);
bool LazyOption(const FieldDescriptor* field);
bool WeakOption(const FieldDescriptor* field);

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_REFLECTION_FIELD_OPTIONS_H_
