// The two wire slots of ImplicitWeakMessage.
//
// They need the chunked parse input and serialize output, which this tree
// does not have yet: parsing fails safely, and serializing writes the kept
// bytes only while there are none (nothing can store any without a parser).
#include "veltra/tarvex/implicit_weak_message.h"

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::internal {

const char* ImplicitWeakMessage::ParseFields(const char*, ChunkedParseInput*) {
  return nullptr;
}

uint8_t* ImplicitWeakMessage::WriteFields(uint8_t* target,
                                          ChunkedSerializeOutput*) const {
  TVX_CHECK(data_.empty());
  return target;
}

}  // namespace veltra::tarvex::internal
