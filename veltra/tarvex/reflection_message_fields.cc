// Reflection of singular message fields: reading with a default, creating
// on demand, handing in a caller's sub-message and taking it out again.
//
// The arena rules: a message never ends up pointing at a sub-message that a
// different arena, or nobody, will free. A heap sub-message handed to a
// message on an arena is given to that arena; one on another arena is
// copied. On the heap the containing message deletes what it replaces.
#include <atomic>

#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_extensions.h"
#include "veltra/tarvex/reflection_field_options.h"

namespace veltra::tarvex {
namespace {

const Message* PrototypeFromFactory(MessageFactory* factory, const Descriptor* type) {
  const Message* prototype = factory != nullptr ? factory->GetPrototype(type) : nullptr;
  TVX_CHECK(prototype != nullptr)
      .AppendText("no prototype for ")
      .AppendString(type->full_name());
  return prototype;
}

}  // namespace

const Message* Reflection::DefaultMessageFor(const FieldDescriptor* field) const {
  MessageFactory* generated = MessageFactory::ForGeneratedTypes();
  if (factory_ != nullptr && factory_ == generated) {
    std::atomic<const Message*>& cache = field->default_message_cache();
    const Message* cached = cache.load(std::memory_order_acquire);
    if (cached == nullptr) {
      // Racing first uses store the same prototype.
      cached = PrototypeFromFactory(factory_, field->message_type());
      cache.store(cached, std::memory_order_release);
    }
    return cached;
  }
  if (!field->is_extension() && !internal::WeakOption(field) && !internal::LazyOption(field) &&
      RealOneofOf(field) == nullptr) {
    // Types built at run time link their default sub-messages into their
    // default instance.
    const Message* linked = GetRaw<const Message*>(*layout_.prototype, field);
    if (linked != nullptr) return linked;
  }
  return PrototypeFromFactory(factory_, field->message_type());
}

const Message& Reflection::GetMessage(const Message& message, const FieldDescriptor* field,
                                      MessageFactory* factory) const {
  CheckSingular(field, "GetMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (factory == nullptr) factory = factory_;
  if (field->is_extension()) {
    return internal::ExtensionMessageByType(ExtensionSetOf(message), field->number(),
                                            field->message_type(), factory);
  }
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    if (OneofCaseWord(message, oneof) != static_cast<uint32_t>(field->number())) {
      return *DefaultMessageFor(field);
    }
  }
  const Message* sub = GetRaw<const Message*>(message, field);
  return sub != nullptr ? *sub : *DefaultMessageFor(field);
}

Message* Reflection::MutableMessage(Message* message, const FieldDescriptor* field,
                                    MessageFactory* factory) const {
  CheckSingular(field, "MutableMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (factory == nullptr) factory = factory_;
  if (field->is_extension()) {
    return internal::MutableExtensionMessage(MutableExtensionSetOf(message), field, factory);
  }
  Message** sub = MutableRaw<Message*>(message, field);
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    uint32_t* case_word = MutableOneofCase(message, oneof);
    if (*case_word != static_cast<uint32_t>(field->number())) {
      ClearOneof(message, oneof);
      *case_word = static_cast<uint32_t>(field->number());
      *sub = DefaultMessageFor(field)->NewInstanceOnArena(MessageArena(*message));
      return *sub;
    }
  } else {
    SetPresenceBit(message, field);
  }
  if (*sub == nullptr) {
    *sub = DefaultMessageFor(field)->NewInstanceOnArena(MessageArena(*message));
  }
  return *sub;
}

void Reflection::UnsafeArenaSetAllocatedMessage(Message* message, Message* sub_message,
                                                const FieldDescriptor* field) const {
  CheckSingular(field, "SetAllocatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->UnsafeArenaSetAllocatedMessage(
        field->number(), field->type(), field, sub_message);
    return;
  }
  Message** sub = MutableRaw<Message*>(message, field);
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    // Handing the member the sub-message it already holds must not free it.
    if (sub_message != nullptr && *sub == sub_message &&
        OneofCaseWord(*message, oneof) == static_cast<uint32_t>(field->number())) {
      return;
    }
    ClearOneof(message, oneof);
    if (sub_message != nullptr) {
      *sub = sub_message;
      *MutableOneofCase(message, oneof) = static_cast<uint32_t>(field->number());
    }
    return;
  }
  if (sub_message != nullptr) {
    SetPresenceBit(message, field);
  } else {
    ClearPresenceBit(message, field);
  }
  // Handing the field the sub-message it already holds must not free it.
  if (MessageArena(*message) == nullptr && *sub != sub_message) delete *sub;
  *sub = sub_message;
}

void Reflection::SetAllocatedMessage(Message* message, Message* sub_message,
                                     const FieldDescriptor* field) const {
  if (sub_message != nullptr) {
    Arena* sub_arena = sub_message->OwningArena();
    Arena* arena = MessageArena(*message);
    if (sub_arena != arena) {
      if (sub_arena == nullptr) {
        // Check before the arena takes the sub-message, so that a misuse
        // leaves it with the caller.
        CheckSingular(field, "SetAllocatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
        arena->RegisterDestructor(sub_message, &internal::DeleteMessageObject);
      } else {
        // It belongs to another arena: keep a copy in our own memory.
        MutableMessage(message, field)->CopyFrom(*sub_message);
        return;
      }
    }
  }
  UnsafeArenaSetAllocatedMessage(message, sub_message, field);
}

Message* Reflection::UnsafeArenaReleaseMessage(Message* message, const FieldDescriptor* field,
                                               MessageFactory* factory) const {
  CheckSingular(field, "ReleaseMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (factory == nullptr) factory = factory_;
  if (field->is_extension()) {
    return internal::UnsafeArenaReleaseExtensionMessage(MutableExtensionSetOf(message), field,
                                                        factory);
  }
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    uint32_t* case_word = MutableOneofCase(message, oneof);
    if (*case_word != static_cast<uint32_t>(field->number())) return nullptr;
    *case_word = 0;
  } else {
    ClearPresenceBit(message, field);
  }
  Message** sub = MutableRaw<Message*>(message, field);
  Message* released = *sub;
  *sub = nullptr;
  return released;
}

Message* Reflection::ReleaseMessage(Message* message, const FieldDescriptor* field,
                                    MessageFactory* factory) const {
  Message* released = UnsafeArenaReleaseMessage(message, field, factory);
  if (released == nullptr || MessageArena(*message) == nullptr) return released;
  // The arena keeps the sub-message; the caller gets a heap copy to own.
  Message* copy = static_cast<Message*>(released->NewInstance());
  copy->CopyFrom(*released);
  return copy;
}

}  // namespace veltra::tarvex
