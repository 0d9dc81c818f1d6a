// The extension finder of parses whose context carries a descriptor pool:
// it answers from the pool's extensions of one containing type and creates
// message extensions from the context's message factory.
//
// The lookup itself belongs to the descriptor pool and factory layers, which
// define FindPoolExtension (with the reflective wire format).
#ifndef VELTRA_TARVEX_DESCRIPTOR_POOL_EXTENSION_FINDER_H_
#define VELTRA_TARVEX_DESCRIPTOR_POOL_EXTENSION_FINDER_H_

#include "veltra/tarvex/extension_registry.h"

namespace veltra::tarvex {

class Descriptor;
class DescriptorPool;
class Message;
class MessageFactory;

namespace internal {

class ChunkedParseInput;

// Fills `output` for extension `number` of `containing_type` in `pool`
// (field type, repeated, packed, the descriptor, the factory's prototype of
// a message type or the enum's validity check) and returns true; false when
// the pool declares no such extension.
bool FindPoolExtension(const DescriptorPool* pool, MessageFactory* factory,
                       const Descriptor* containing_type, int number,
                       ExtensionInfo* output);

class DescriptorPoolExtensionFinder : public ExtensionFinder {
 public:
  // All three are borrowed; the finder lives on the stack for one lookup.
  DescriptorPoolExtensionFinder(const DescriptorPool* pool,
                                MessageFactory* factory,
                                const Descriptor* containing_type)
      : pool_(pool), factory_(factory), containing_type_(containing_type) {}
  ~DescriptorPoolExtensionFinder() override = default;

  bool Find(int number, ExtensionInfo* output) override {
    return FindPoolExtension(pool_, factory_, containing_type_, number,
                             output);
  }

 private:
  const DescriptorPool* pool_;
  MessageFactory* factory_;
  const Descriptor* containing_type_;
};

// The extension lookup of the full-message parsers: through the context's
// pool when it carries one (the containing type taken from
// `default_instance`'s descriptor; the record is built in `pool_record`),
// else the registered record of `default_instance`, read in place; then
// the wire-type check of ExtensionSet::FindExtensionInfoForTag. Returns the
// record, or null when there is none or the wire type does not match.
const ExtensionInfo* FindExtensionForParse(int wire_type, int number,
                                           const Message* default_instance,
                                           ChunkedParseInput* input,
                                           ExtensionInfo* pool_record,
                                           bool* was_packed_on_wire);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_POOL_EXTENSION_FINDER_H_
