// Field option reads for Reflection. A field without an options object
// reads its options at their defaults.
#include "veltra/tarvex/reflection_field_options.h"

#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex::internal {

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

}  // namespace veltra::tarvex::internal
