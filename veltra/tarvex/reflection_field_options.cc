// Field option reads for Reflection. Until the descriptor schema's classes
// are part of the build no options object can exist, so every field reads
// its options at their defaults.
#include "veltra/tarvex/reflection_field_options.h"

#if __has_include("veltra/tarvex/descriptor.tvx.h")
#include "veltra/tarvex/descriptor.tvx.h"
#define TVX_REFLECTION_HAVE_OPTIONS 1
#endif

namespace veltra::tarvex::internal {

#ifdef TVX_REFLECTION_HAVE_OPTIONS

bool PackedOptionAsWritten(const FieldDescriptor* field) {
  const FieldOptions* options = field->options_pointer();
  return options != nullptr && options->packed();
}
int CtypeOption(const FieldDescriptor* field) {
  const FieldOptions* options = field->options_pointer();
  return options != nullptr ? static_cast<int>(options->ctype()) : 0;
}
bool LazyOption(const FieldDescriptor* field) {
  const FieldOptions* options = field->options_pointer();
  return options != nullptr && options->lazy();
}
bool WeakOption(const FieldDescriptor* field) {
  const FieldOptions* options = field->options_pointer();
  return options != nullptr && options->weak();
}

#else

bool PackedOptionAsWritten(const FieldDescriptor*) { return false; }
int CtypeOption(const FieldDescriptor*) { return 0; }
bool LazyOption(const FieldDescriptor*) { return false; }
bool WeakOption(const FieldDescriptor*) { return false; }

#endif

}  // namespace veltra::tarvex::internal
