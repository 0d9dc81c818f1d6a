// The message types of the test schemas (tests/tarvex/*.tvx and
// tests/tarvex/table_parse/*.tvx, whose classes are linked in whole): the
// types the differential target and its seeds run over. An input's first
// byte picks one, modulo their count.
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

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_TEST_SCHEMA_TYPES_H_
