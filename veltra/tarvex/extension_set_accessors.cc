// The typed accessors of ExtensionSet that are not inline: repeated scalar
// appends, strings, messages (with their arena rules) and the operations on
// any repeated extension.
#include <string>
#include <typeinfo>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_set_containers.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::internal {

const ExtensionSet::Extension* ExtensionSet::ExistingRepeated(
    int number, int line, bool nullptr_wording) const {
  const Extension* extension = FindOrNull(number);
  if (nullptr_wording) {
    TVX_CHECK_AT(extension != nullptr, line)
        .AppendText("Index out-of-bounds (field is empty).");
  } else {
    TVX_CHECK_AT(extension != NULL, line)
        .AppendText("Index out-of-bounds (field is empty).");
  }
  return extension;
}

template <typename T>
void ExtensionSet::AddScalar(int number, FieldType type, bool packed, T value,
                             const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = packed;
    extension->repeated_value = NewRepeatedOn<RepeatedField<T>>(arena_);
  }
  static_cast<RepeatedField<T>*>(extension->repeated_value)->Add(value);
}

template void ExtensionSet::AddScalar<int>(int, FieldType, bool, int,
                                           const FieldDescriptor*);
template void ExtensionSet::AddScalar<long>(int, FieldType, bool, long,
                                            const FieldDescriptor*);
template void ExtensionSet::AddScalar<unsigned int>(int, FieldType, bool,
                                                    unsigned int,
                                                    const FieldDescriptor*);
template void ExtensionSet::AddScalar<unsigned long>(int, FieldType, bool,
                                                     unsigned long,
                                                     const FieldDescriptor*);
template void ExtensionSet::AddScalar<float>(int, FieldType, bool, float,
                                             const FieldDescriptor*);
template void ExtensionSet::AddScalar<double>(int, FieldType, bool, double,
                                              const FieldDescriptor*);
template void ExtensionSet::AddScalar<bool>(int, FieldType, bool, bool,
                                            const FieldDescriptor*);

// Strings ------------------------------------------------------------------------

const std::string& ExtensionSet::GetString(
    int number, const std::string& default_value) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr || (extension->is_cleared & 1)) return default_value;
  return *extension->string_value;
}

std::string* ExtensionSet::MutableString(int number, FieldType type,
                                         const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = false;
    extension->string_value = ArenaStringPtr::CreateEmptyString(arena_);
  }
  extension->is_cleared = 0;
  return extension->string_value;
}

const std::string& ExtensionSet::GetRepeatedString(int number,
                                                   int index) const {
  return static_cast<const RepeatedPtrField<std::string>*>(
             ExistingRepeated(number, 584, false)->repeated_value)
      ->Get(index);
}

std::string* ExtensionSet::MutableRepeatedString(int number, int index) {
  return static_cast<RepeatedPtrField<std::string>*>(
             ExistingRepeated(number, 591, false)->repeated_value)
      ->Mutable(index);
}

std::string* ExtensionSet::AddString(int number, FieldType type,
                                     const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = false;
    extension->repeated_value =
        NewRepeatedOn<RepeatedPtrField<std::string>>(arena_);
  }
  return static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
      ->Add();
}

// Messages --------------------------------------------------------------------------

const Descriptor* ExtensionSet::DescriptorOf(const MessageLite& message) {
  const auto* full = dynamic_cast<const Message*>(&message);
  return full != nullptr ? full->GetDescriptor() : nullptr;
}

const Descriptor* ExtensionSet::MessageTypeOf(const FieldDescriptor* descriptor) {
  return descriptor != nullptr ? descriptor->message_type() : nullptr;
}

bool ExtensionSet::HoldsMessageOf(const Extension& extension, const MessageLite* prototype,
                                  const Descriptor* type) {
  if (ExtensionCppTypeOf(extension.type) != WireFormatLite::CPPTYPE_MESSAGE ||
      extension.is_repeated || extension.is_lazy || extension.message_value == nullptr) {
    return false;
  }
  const MessageLite& held = *extension.message_value;
  if (type != nullptr) return DescriptorOf(held) == type;
  if (prototype == nullptr || typeid(held) != typeid(*prototype)) return false;
  // A dynamic class stands for every type its factories build.
  return DescriptorOf(held) == DescriptorOf(*prototype);
}

bool ExtensionSet::HasMessage(int number, const MessageLite* prototype,
                              const Descriptor* type) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr || (extension->is_cleared & 1)) return false;
  if (extension->is_lazy) return true;
  // A null record descriptor is the registered type's (see the top of the
  // header), which is what a generated caller names; others are tested.
  if (TVX_PREDICT_TRUE(extension->descriptor == nullptr) && type == nullptr) return true;
  return HoldsMessageOf(*extension, prototype, type);
}

void ExtensionSet::ReplaceMessageValue(Extension* extension, FieldType type,
                                       const MessageLite& prototype) {
  if (arena_ == nullptr) extension->Free();
  extension->type = type;
  // Another pool may have declared the number repeated.
  extension->is_repeated = false;
  extension->is_packed = false;
  extension->message_value = prototype.NewInstanceOnArena(arena_);
  extension->item_has_no_required_fields = 0;
}

const MessageLite& ExtensionSet::GetMessage(
    int number, const MessageLite& default_value) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr) return default_value;
  if (extension->is_lazy) {
    return extension->lazymessage_value->GetMessage(default_value);
  }
  // A record made through a pool or reflection may hold another type under
  // this number: the caller's type has no value then.
  if (TVX_PREDICT_FALSE(extension->descriptor != nullptr) &&
      !HoldsMessageOf(*extension, &default_value, nullptr)) {
    return default_value;
  }
  return *extension->message_value;
}

MessageLite* ExtensionSet::MutableMessage(int number, FieldType type,
                                          const MessageLite& prototype,
                                          const FieldDescriptor* descriptor) {
  auto [extension, inserted] = Insert(number);
  if (inserted) {
    extension->type = type;
    extension->is_repeated = false;
    extension->is_lazy = 0;
    extension->message_value = prototype.NewInstanceOnArena(arena_);
    extension->is_cleared = 0;
    extension->descriptor = descriptor;
    return extension->message_value;
  }
  // A record of another field under this number (made through another
  // pool, or through reflection with messages of another class) is not the
  // caller's: its message is replaced by one of the caller's type, as a new
  // record would have.
  if (TVX_PREDICT_FALSE(extension->descriptor != descriptor) && !extension->is_lazy &&
      !HoldsMessageOf(*extension, &prototype, MessageTypeOf(descriptor))) {
    ReplaceMessageValue(extension, type, prototype);
  }
  extension->descriptor = descriptor;
  extension->is_cleared = 0;
  if (extension->is_lazy) {
    return extension->lazymessage_value->MutableMessage(prototype);
  }
  return extension->message_value;
}

void ExtensionSet::SetAllocatedMessage(int number, FieldType type,
                                       const FieldDescriptor* descriptor,
                                       MessageLite* message) {
  if (message == nullptr) {
    ClearExtension(number);
    return;
  }
  Arena* message_arena = message->GetOwningArena();
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = false;
    extension->is_lazy = 0;
  } else if (extension->is_lazy) {
    extension->lazymessage_value->SetAllocatedMessage(message);
    extension->is_cleared = 0;
    return;
  } else if (extension->message_value == message) {
    // Handing the set its own value again must not free it.
    extension->is_cleared = 0;
    return;
  } else if (arena_ == nullptr) {
    delete extension->message_value;
  }
  // The record may have held another field's value of this number: it is
  // the caller's field's now, group or message.
  extension->type = type;
  if (message_arena == arena_) {
    extension->message_value = message;
  } else if (message_arena == nullptr) {
    arena_->RegisterDestructor(message, &DeleteMessageObject);
    extension->message_value = message;
  } else {
    MessageLite* copy = message->NewInstanceOnArena(arena_);
    copy->MergeCheckedType(*message);
    extension->message_value = copy;
  }
  extension->is_cleared = 0;
}

void ExtensionSet::UnsafeArenaSetAllocatedMessage(
    int number, FieldType type, const FieldDescriptor* descriptor,
    MessageLite* message) {
  if (message == nullptr) {
    ClearExtension(number);
    return;
  }
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = false;
    extension->is_lazy = 0;
    extension->message_value = message;
  } else if (extension->is_lazy) {
    extension->lazymessage_value->UnsafeArenaSetAllocatedMessage(message);
  } else {
    if (arena_ == nullptr && extension->message_value != message) {
      delete extension->message_value;
    }
    extension->type = type;
    extension->message_value = message;
  }
  extension->is_cleared = 0;
}

bool ExtensionSet::ReleasesAsCallersType(const Extension& extension,
                                         const MessageLite& prototype,
                                         const FieldDescriptor* descriptor) {
  return extension.is_lazy || extension.descriptor == descriptor ||
         HoldsMessageOf(extension, &prototype, MessageTypeOf(descriptor));
}

MessageLite* ExtensionSet::ReleaseMessage(int number, const MessageLite& prototype,
                                          const FieldDescriptor* descriptor) {
  Extension* extension = LookupEntry(number);
  if (extension == nullptr) return nullptr;
  if (TVX_PREDICT_FALSE(!ReleasesAsCallersType(*extension, prototype, descriptor))) {
    return nullptr;
  }
  MessageLite* result;
  if (extension->is_lazy) {
    result = extension->lazymessage_value->ReleaseMessage(prototype);
    if (arena_ == nullptr) delete extension->lazymessage_value;
  } else if (arena_ == nullptr) {
    result = extension->message_value;
  } else {
    result = extension->message_value->NewInstance();
    result->MergeCheckedType(*extension->message_value);
  }
  Erase(number);
  return result;
}

MessageLite* ExtensionSet::UnsafeArenaReleaseMessage(int number, const MessageLite& prototype,
                                                     const FieldDescriptor* descriptor) {
  Extension* extension = LookupEntry(number);
  if (extension == nullptr) return nullptr;
  if (TVX_PREDICT_FALSE(!ReleasesAsCallersType(*extension, prototype, descriptor))) {
    return nullptr;
  }
  MessageLite* result;
  if (extension->is_lazy) {
    result = extension->lazymessage_value->UnsafeArenaReleaseMessage(prototype);
    if (arena_ == nullptr) delete extension->lazymessage_value;
  } else {
    result = extension->message_value;
  }
  Erase(number);
  return result;
}

const MessageLite& ExtensionSet::GetRepeatedMessage(int number,
                                                    int index) const {
  return static_cast<const RepeatedMessages*>(
             ExistingRepeated(number, 797, false)->repeated_value)
      ->Get(index);
}

MessageLite* ExtensionSet::MutableRepeatedMessage(int number, int index) {
  return static_cast<RepeatedMessages*>(
             ExistingRepeated(number, 804, false)->repeated_value)
      ->Mutable(index);
}

MessageLite* ExtensionSet::AddMessage(int number, FieldType type,
                                      const MessageLite& prototype,
                                      const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->repeated_value = NewRepeatedOn<RepeatedMessages>(arena_);
  }
  auto* messages = static_cast<RepeatedMessages*>(extension->repeated_value);
  if (MessageLite* reused = messages->ReuseClearedMessage()) return reused;
  MessageLite* message = prototype.NewInstanceOnArena(arena_);
  messages->AppendOwnedPointer(message);
  return message;
}

// Any repeated extension ------------------------------------------------------------

const void* ExtensionSet::GetRawRepeatedField(int number,
                                              const void* default_value) const {
  const Extension* extension = FindOrNull(number);
  return extension == nullptr ? default_value : extension->repeated_value;
}

ExtensionSet::Extension* ExtensionSet::RepeatedRecord(int number, FieldType type, bool packed,
                                                      const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = packed;
    extension->repeated_value = NewRepeatedContainer(type);
  }
  return extension;
}

void* ExtensionSet::RepeatedContainerToFill(int number, FieldType type, bool packed,
                                            const FieldDescriptor* descriptor) {
  return RepeatedRecord(number, type, packed, descriptor)->repeated_value;
}

void* ExtensionSet::HandOutRepeatedContainer(int number, FieldType type, bool packed,
                                             const FieldDescriptor* descriptor) {
  Extension* extension = RepeatedRecord(number, type, packed, descriptor);
  extension->container_handed_out = 1;
  return extension->repeated_value;
}

void* ExtensionSet::HandOutRepeatedContainer(int number) {
  Extension* extension = LookupEntry(number);
  TVX_CHECK_AT(extension != NULL, 467).AppendText("Extension not found.");
  if (extension->is_repeated) extension->container_handed_out = 1;
  return extension->repeated_value;
}

void ExtensionSet::RemoveLast(int number) {
  Extension* extension =
      const_cast<Extension*>(ExistingRepeated(number, 844, false));
  const int cpp_type = ExtensionCppTypeOf(extension->type);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
        ->RemoveLast();
  } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    static_cast<RepeatedMessages*>(extension->repeated_value)->RemoveLast();
  } else {
    WithScalarContainer(cpp_type, extension->repeated_value,
                        [](auto* field) { field->RemoveLast(); });
  }
}

MessageLite* ExtensionSet::ReleaseLast(int number) {
  // With an arena the caller receives a heap copy, so that it may always
  // delete what it receives.
  return static_cast<RepeatedMessages*>(
             ExistingRepeated(number, 883, false)->repeated_value)
      ->ReleaseLast();
}

MessageLite* ExtensionSet::UnsafeArenaReleaseLast(int number) {
  return static_cast<RepeatedMessages*>(
             ExistingRepeated(number, 891, true)->repeated_value)
      ->UnsafeArenaReleaseLast();
}

void ExtensionSet::SwapElements(int number, int index1, int index2) {
  const Extension* extension = ExistingRepeated(number, 899, false);
  const int cpp_type = ExtensionCppTypeOf(extension->type);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
        ->SwapElements(index1, index2);
  } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    static_cast<RepeatedMessages*>(extension->repeated_value)
        ->SwapElements(index1, index2);
  } else {
    WithScalarContainer(cpp_type, extension->repeated_value,
                        [index1, index2](auto* field) {
                          field->SwapElements(index1, index2);
                        });
  }
}

}  // namespace veltra::tarvex::internal
