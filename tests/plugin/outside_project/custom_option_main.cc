// Reads the custom option of custom_option.tvx back through the classes
// the installed tvxgen generated, round-trips a message whose field has
// the type of the imported schema, and one whose names (ERROR, MIN,
// LOG_INFO, POLLIN) the C headers included first define as macros; exits 0
// when all hold what the schemas say and the macros are still the headers'.
#include <poll.h>
#include <sys/param.h>
#include <syslog.h>

#include <cstdio>
#include <string>

#include "custom_option.tvx.h"
#include "outside/unit.tvx.h"
#include "outside/words.tvx.h"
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

  // The accessors' names are the macros' too: set_ and has_ spell other
  // tokens, and a parenthesised name is no macro call.
  outside::words::MAX holder;
  outside::words::Event* event = holder.mutable_event();
  event->set_ERROR(1);
  event->set_MIN(2);
  event->set_LOG_INFO(3);
  event->set_POLLIN(4);
  outside::words::MAX parsed_holder;
  const bool words = holder.SerializeToString(&bytes) && parsed_holder.ParseFromString(bytes) &&
                     (parsed_holder.event().MIN)() == 2 && parsed_holder.event().has_POLLIN() &&
                     parsed_holder.event().level() ==
                         outside::words::Level_Descriptor()->FindValueByName("LOG_INFO")->number();
  const bool macros_kept = MIN(3, 4) == 3 && LOG_INFO == 6 && POLLIN == 0x001;
  std::printf("words %d, macros %d\n", words, macros_kept);
  return weight == 12 && round_trip && words && macros_kept ? 0 : 1;
}
