// Reads the custom option of custom_option.tvx back through the classes
// the installed tvxgen generated; exits 0 when it holds the schema's value.
#include <cstdio>

#include "custom_option.tvx.h"
#include "veltra/tarvex/descriptor.h"

int main() {
  const int weight =
      outside::Weighed::default_instance().GetDescriptor()->options().GetExtension(outside::weight);
  std::printf("weight %d\n", weight);
  return weight == 12 ? 0 : 1;
}
