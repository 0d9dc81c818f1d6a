// Descriptor-driven extension access for Reflection, built on the extension
// set's own typed operations.
#include "veltra/tarvex/reflection_extensions.h"

#include <string>
#include <typeinfo>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex::internal {
namespace {

// Messages of the extension's type are made from this prototype; without
// one nothing can be made, which is a fault of the factory's setup.
const Message& PrototypeOf(const Descriptor* type, MessageFactory* factory) {
  const Message* prototype = factory != nullptr ? factory->GetPrototype(type) : nullptr;
  TVX_CHECK(prototype != nullptr)
      .AppendText("no prototype for ")
      .AppendString(type->full_name());
  return *prototype;
}

// The prototype new messages of the message extension `field` are made
// from: a generated extension's generated class, whatever the factory, so
// that the generated accessors (which cast) read what reflection wrote.
const Message& ExtensionPrototypeOf(const FieldDescriptor* field, MessageFactory* factory) {
  if (const Message* generated = GeneratedExtensionPrototype(field)) return *generated;
  return PrototypeOf(field->message_type(), factory);
}

// Appends `element` to the field's record. The record's elements are all of
// one class: an element of the field's type in another class is stored as a
// copy of that class (the caller's given up), as an element of another
// arena is.
template <typename Append>
void AddAllocatedElement(ExtensionSet* set, const FieldDescriptor* field, Message* element,
                         Append append) {
  auto* elements = static_cast<RepeatedPtrField<Message>*>(
      set->RepeatedContainerToFill(field->number(), field->type(), false, field));
  TVX_CHECK(element->GetDescriptor() == field->message_type())
      .AppendText("AddAllocatedMessage of a ")
      .AppendString(element->GetDescriptor()->full_name())
      .AppendText(" to ")
      .AppendString(field->full_name());
  if (elements->allocated_count() > 0) {
    const Message& model = *static_cast<const Message*>(elements->RawData()[0]);
    if (typeid(model) != typeid(*element)) {
      Message* copy = model.NewInstanceOnArena(set->GetArena());
      copy->MergeFromMessage(*element);
      if (element->GetOwningArena() == nullptr) delete element;
      elements->UnsafeArenaAddAllocated(copy);
      return;
    }
  }
  append(elements, element);
}

}  // namespace

const Message* GeneratedExtensionPrototype(const FieldDescriptor* field) {
  if (field->file()->pool() != DescriptorPool::GeneratedPool()) return nullptr;
  return MessageFactory::ForGeneratedTypes()->GetPrototype(field->message_type());
}

const Message& ExtensionMessageByType(const ExtensionSet& set, int number,
                                      const Descriptor* type, MessageFactory* factory) {
  const ExtensionSet::Extension* extension = set.FindOrNull(number);
  if (extension == nullptr || (extension->is_cleared & 1) != 0) {
    return PrototypeOf(type, factory);
  }
  if (extension->is_lazy) {
    return static_cast<const Message&>(
        extension->lazymessage_value->GetMessage(PrototypeOf(type, factory)));
  }
  // A record of another type under this number (another pool's field) has
  // no value of `type`.
  if (!ExtensionSet::HoldsMessageOf(*extension, nullptr, type)) return PrototypeOf(type, factory);
  return *static_cast<const Message*>(extension->message_value);
}

bool HasExtensionMessage(const ExtensionSet& set, const FieldDescriptor* field) {
  return set.HasMessage(field->number(), nullptr, field->message_type());
}

Message* MutableExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                 MessageFactory* factory) {
  return static_cast<Message*>(set->MutableMessage(
      field->number(), field->type(), ExtensionPrototypeOf(field, factory), field));
}

Message* UnsafeArenaReleaseExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                            MessageFactory* factory) {
  if (set->FindOrNull(field->number()) == nullptr) return nullptr;
  return static_cast<Message*>(set->UnsafeArenaReleaseMessage(
      field->number(), PrototypeOf(field->message_type(), factory), field));
}

Message* AddExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                             MessageFactory* factory) {
  return static_cast<Message*>(set->AddMessage(
      field->number(), field->type(), ExtensionPrototypeOf(field, factory), field));
}

void AddAllocatedExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                  Message* message) {
  AddAllocatedElement(set, field, message, [](RepeatedPtrField<Message>* elements,
                                              Message* element) {
    elements->AddAllocated(element);
  });
}

void UnsafeArenaAddAllocatedExtensionMessage(ExtensionSet* set, const FieldDescriptor* field,
                                             Message* message) {
  AddAllocatedElement(set, field, message, [](RepeatedPtrField<Message>* elements,
                                              Message* element) {
    elements->UnsafeArenaAddAllocated(element);
  });
}

void AppendSetExtensionDescriptors(const ExtensionSet& set, const Descriptor* extendee,
                                   const DescriptorPool* pool,
                                   std::vector<const FieldDescriptor*>* output) {
  set.ForEachLive([&](int number, const ExtensionSet::Extension& extension) {
    const bool present = extension.is_repeated ? extension.GetSize() > 0
                                               : (extension.is_cleared & 1) == 0;
    if (!present) return;
    const FieldDescriptor* field = extension.descriptor;
    if (field == nullptr && pool != nullptr) {
      field = pool->FindExtensionByNumber(extendee, number);
    }
    // A number no pool knows cannot be named to the caller.
    if (field != nullptr) output->push_back(field);
  });
}

uint64_t ExtensionSetOwnedSpaceBytes(const ExtensionSet& set) {
  uint64_t total = 0;
  set.ForEach([&total](int, const ExtensionSet::Extension& extension) {
    total += sizeof(ExtensionSet::KeyValue);
    const int cpp_type = ExtensionCppTypeOf(extension.type);
    if (!extension.is_repeated) {
      if (cpp_type == WireFormatLite::CPPTYPE_STRING && extension.string_value != nullptr) {
        total += sizeof(std::string) + internal::HeapBytesOfString(*extension.string_value);
      } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE && !extension.is_lazy &&
                 extension.message_value != nullptr) {
        total += static_cast<const Message*>(extension.message_value)->SpaceUsedBytes();
      }
      return;
    }
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      const auto* field = static_cast<const RepeatedPtrField<std::string>*>(
          extension.repeated_value);
      total += sizeof(*field) + field->SpaceUsedByElements();
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      const auto* field =
          static_cast<const RepeatedPtrField<Message>*>(extension.repeated_value);
      total += sizeof(*field) + uint64_t{sizeof(void*)} * field->Capacity();
      for (const Message& element : *field) total += element.SpaceUsedBytes();
    } else {
      // Scalar containers: the object, and the storage with its arena header.
      const auto* field = static_cast<const RepeatedField<int64_t>*>(extension.repeated_value);
      const int width = (cpp_type == WireFormatLite::CPPTYPE_INT64 ||
                         cpp_type == WireFormatLite::CPPTYPE_UINT64 ||
                         cpp_type == WireFormatLite::CPPTYPE_DOUBLE)
                            ? 8
                            : cpp_type == WireFormatLite::CPPTYPE_BOOL ? 1 : 4;
      total += sizeof(*field);
      if (field->Capacity() > 0) total += sizeof(void*) + uint64_t(width) * field->Capacity();
    }
  });
  return total;
}

}  // namespace veltra::tarvex::internal
