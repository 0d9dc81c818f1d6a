// Services in C++ output. A service is carried by the file's description,
// which the generated file registers, so the generated pool answers for it
// and its methods; no RPC code is written. A file that asks for generic
// services (cc_generic_services = true) also gets one service-descriptor
// slot per service in its file table, which the runtime fills when it
// builds the file's metadata.
#ifndef TOOLS_TVXGEN_CPP_SERVICE_H_
#define TOOLS_TVXGEN_CPP_SERVICE_H_

#include <cstddef>

#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// The number of service-descriptor slots of the file's table: its services
// when it sets cc_generic_services to true, else 0.
size_t ServiceSlotCount(const File& file);

// The slot array `<stem>_service_descriptors_` (inside the file's anonymous
// namespace), when the file has slots.
void PrintServiceSlots(CppPrinter* p, const File& file, const std::string& stem);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_SERVICE_H_
