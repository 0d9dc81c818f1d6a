// The message types of the test schemas (tests/tarvex/*.tvx and
// tests/tarvex/table_parse/*.tvx, whose classes are linked in whole): the
// types the differential target and its seeds run over. An input's first
// byte picks one: each type owns the byte its full name hashes to (or the
// next free one), and a byte no type owns picks the next type that owns one.
// A schema added later so moves few types, and a regression input keeps its
// type.
#ifndef TESTS_FUZZ_TEST_SCHEMA_TYPES_H_
#define TESTS_FUZZ_TEST_SCHEMA_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "veltra/tarvex/descriptor.h"

namespace tarvex_fuzz {

// Every message type those files declare, nested ones and groups included,
// ordered by full name. A schema file that is not compiled in stops the
// program: no file drops out of the check unnoticed.
const std::vector<const veltra::tarvex::Descriptor*>& TestSchemaTypes();

// The type that the selector byte `selector` picks.
const veltra::tarvex::Descriptor* TestSchemaTypeOf(uint8_t selector);

// The selector byte that `type`, one of TestSchemaTypes, owns.
uint8_t SelectorOfTestSchemaType(const veltra::tarvex::Descriptor* type);

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_TEST_SCHEMA_TYPES_H_
