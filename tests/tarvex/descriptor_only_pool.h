// Types of the schemas in tests/tarvex/descriptor_only/: types with a oneof,
// which C++ output refuses. They get no classes; the tests reach them through
// a pool built once at run time from the schema files (through tvxgen's
// front end and description back end) and dynamic messages of its types.
#ifndef TESTS_TARVEX_DESCRIPTOR_ONLY_POOL_H_
#define TESTS_TARVEX_DESCRIPTOR_ONLY_POOL_H_

#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace veltra::tarvex::testing {

// The pool of every descriptor_only/*.tvx file, under its path from the
// source root ("tests/tarvex/descriptor_only/<name>.tvx"). A schema that does
// not build stops the program with the reason.
const DescriptorPool& DescriptorOnlyPool();

// The message type `full_name` of that pool; stops the program when absent.
const Descriptor* DescriptorOnlyType(const std::string& full_name);

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_DESCRIPTOR_ONLY_POOL_H_
