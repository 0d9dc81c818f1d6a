// The two wire slots of ImplicitWeakMessage: it keeps its bytes unparsed, so
// parsing appends everything up to the current limit and writing copies the
// kept bytes back unchanged.
#include "veltra/tarvex/implicit_weak_message.h"

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"

namespace veltra::tarvex::internal {

const char* ImplicitWeakMessage::ParseFields(const char* ptr,
                                             ChunkedParseInput* input) {
  return input->AppendUntilEnd(ptr, &data_);
}

uint8_t* ImplicitWeakMessage::WriteFields(uint8_t* target,
                                          ChunkedSerializeOutput* output) const {
  return output->WriteRaw(data_.data(), static_cast<int>(data_.size()), target);
}

}  // namespace veltra::tarvex::internal
