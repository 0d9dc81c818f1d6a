#include "tools/tvxgen/cpp_service.h"

#include <string>

namespace tvxgen {

size_t ServiceSlotCount(const File& file) {
  bool generic = false;
  // The last plain setting counts; a repeated one is the runtime's builder
  // to refuse.
  for (const OptionSetting& option : file.options) {
    if (option.IsPlain() && option.name == "cc_generic_services") {
      generic = option.value.kind == Constant::Kind::kIdentifier && option.value.text == "true";
    }
  }
  return generic ? file.services.size() : 0;
}

void PrintServiceSlots(CppPrinter* p, const File& file, const std::string& stem) {
  const size_t count = ServiceSlotCount(file);
  if (count == 0) return;
  p->Print("const ::veltra::tarvex::ServiceDescriptor* $stem$_service_descriptors_[$count$];\n",
           {{"stem", stem}, {"count", count}});
}

}  // namespace tvxgen
