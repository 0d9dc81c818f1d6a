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
  // An object-like macro is replaced in parentheses too: the way
  // docs/tvxgen.md#reserved-words-and-macros spells it, and the names that
  // need none.
  const outside::words::Event& msg = parsed_holder.event();
#pragma push_macro("LOG_INFO")
#undef LOG_INFO
  const int32_t info = msg.LOG_INFO();                          // field LOG_INFO
  const outside::words::Level level = outside::words::LOG_INFO;  // enum value LOG_INFO
  const outside::words::Entry::Kind alias = outside::words::Entry::LOG_INFO;
#pragma pop_macro("LOG_INFO")
  outside::words::Event cleared = msg;
  cleared.clear_LOG_INFO();
  const bool object_like = info == 3 && level == 3 && msg.has_LOG_INFO() &&
                           !cleared.has_LOG_INFO() && alias == outside::words::Entry_Kind_LOG_INFO &&
                           outside::words::Entry().kind() == outside::words::Entry_Kind_LOG_INFO;
  const bool macros_kept = MIN(3, 4) == 3 && LOG_INFO == 6 && POLLIN == 0x001;
  std::printf("words %d, object-like %d, macros %d\n", words, object_like, macros_kept);
  return weight == 12 && round_trip && words && object_like && macros_kept ? 0 : 1;
}
