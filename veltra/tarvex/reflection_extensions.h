// Descriptor-driven access to the extensions of a message, for Reflection:
// message-typed extensions reached through a FieldDescriptor and a
// MessageFactory, and the listing of the extensions that are present.
#ifndef VELTRA_TARVEX_REFLECTION_EXTENSIONS_H_
#define VELTRA_TARVEX_REFLECTION_EXTENSIONS_H_

#include <cstdint>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class Descriptor;
class DescriptorPool;
class FieldDescriptor;
class Message;
class MessageFactory;

namespace internal {

class ExtensionSet;

// The prototype of a generated extension's message type: its generated
// class, which every message of such an extension is made from, whatever
// the factory a caller or a parse's registry names. Null for an extension
// no generated file declares.
const Message* GeneratedExtensionPrototype(const FieldDescriptor* field);
// The extension's message when present, not cleared and of `type`, else the
// factory's prototype of `type`.
const Message& ExtensionMessageByType(const ExtensionSet& set, int number,
                                      const Descriptor* type, MessageFactory* factory);
// Whether the singular message extension is present with a message of the
// field's type (a record another pool made with another type is not).
bool HasExtensionMessage(const ExtensionSet& set, const FieldDescriptor* field);
// The singular message extension, created from the factory's prototype on
// the set's arena when new.
Message* MutableExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                 MessageFactory* factory);
// Detaches the singular message extension and removes its entry; the
// message is returned as stored. Null when absent, and when the record holds
// another type (it then stays).
Message* UnsafeArenaReleaseExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                            MessageFactory* factory);
// Appends a new element to a repeated message extension.
Message* AddExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                             MessageFactory* factory);
// Appends a message made by the caller, respecting arenas, or (unsafe form)
// as it is.
void AddAllocatedExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                  Message* message);
void UnsafeArenaAddAllocatedExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                             Message* message);
// Appends, by ascending number, the descriptor of every present extension:
// repeated ones with elements, singular ones not marked cleared. An entry
// without a recorded descriptor is looked up in `pool`; one the pool does
// not know is skipped.
void AppendSetExtensionDescriptors(const ExtensionSet& set, const Descriptor* extendee,
                                   const DescriptorPool* pool,
                                   std::vector<const FieldDescriptor*>* output);
// An estimate of the memory the set owns beyond its own object.
uint64_t ExtensionSetOwnedSpaceBytes(const ExtensionSet& set);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTION_EXTENSIONS_H_
