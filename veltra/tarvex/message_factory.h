// MessageFactory: maps a message type's Descriptor to its prototype, the
// default instance from which new messages of the type are made.
//
// Reflection asks a factory for the default sub-message of a field and for
// the prototype of new repeated elements and extension messages. The
// factory of compiled-in types is reached through ForGeneratedTypes; a
// factory that builds types at run time (DynamicMessageFactory) derives
// from this class as well.
#ifndef VELTRA_TARVEX_MESSAGE_FACTORY_H_
#define VELTRA_TARVEX_MESSAGE_FACTORY_H_

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class Descriptor;
class Message;

class MessageFactory {
 public:
  virtual ~MessageFactory() = default;

  // The prototype of `type`, or null when this factory does not know it.
  // The prototype lives as long as the factory.
  virtual const Message* GetPrototype(const Descriptor* type) = 0;

  // The process-wide factory of the compiled-in message types.
  static MessageFactory* ForGeneratedTypes();
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MESSAGE_FACTORY_H_
