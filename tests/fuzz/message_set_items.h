// The one place where the generated and the reflective parse of the same
// bytes may keep different fields: inside a message-set item, the generated
// parser reads a field other than the type id and the message as a field of
// the message set, while the reflective parser drops it. The differential
// targets compare such inputs by verdict only.
#ifndef TESTS_FUZZ_MESSAGE_SET_ITEMS_H_
#define TESTS_FUZZ_MESSAGE_SET_ITEMS_H_

#include "veltra/tarvex/descriptor.h"

namespace tarvex_fuzz {

// True when the reflective parse of `data` as a `type` may drop what the
// generated parse keeps: a message-set item, reached through typed fields,
// that holds a field other than its type id and its message.
bool HoldsItemWithOtherFields(const veltra::tarvex::Descriptor* type, const char* data, int size);

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_MESSAGE_SET_ITEMS_H_
