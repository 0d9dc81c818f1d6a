// The seven element types of repeated scalar fields, instantiated once so
// that generated code links against a single out-of-line EnsureCapacity,
// Swap and destructor per type.
#include "veltra/tarvex/repeated_field.h"

namespace veltra::tarvex {

template class RepeatedField<bool>;
template class RepeatedField<int>;
template class RepeatedField<unsigned int>;
template class RepeatedField<long>;
template class RepeatedField<unsigned long>;
template class RepeatedField<float>;
template class RepeatedField<double>;

}  // namespace veltra::tarvex
