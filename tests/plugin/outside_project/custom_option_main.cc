// Reads the custom option of custom_option.tvx back through the classes
// the installed tvxgen generated, and round-trips a message whose field has
// the type of the imported schema; exits 0 when both hold what the schemas
// say.
#include <cstdio>
#include <string>

#include "custom_option.tvx.h"
#include "outside/unit.tvx.h"
#include "veltra/tarvex/descriptor.h"

int main() {
  const int weight =
      outside::Weighed::default_instance().GetDescriptor()->options().GetExtension(outside::weight);
  outside::Weighed weighed;
  weighed.mutable_unit()->set_symbol("kg");
  std::string bytes;
  outside::Weighed parsed;
  const bool round_trip = weighed.SerializeToString(&bytes) && parsed.ParseFromString(bytes) &&
                          parsed.unit().symbol() == "kg" && parsed.unit().scale() == 1.0;
  std::printf("weight %d, unit %s\n", weight, parsed.unit().symbol().c_str());
  return weight == 12 && round_trip ? 0 : 1;
}
