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

namespace {
// Whether the record is a singular message one (of any type).
bool HoldsAnyMessage(const ExtensionSet::Extension& extension) {
  // A lazy record passes too, since is_lazy is not consulted; callers that go on to read
  // message_value have to branch on is_lazy first.
  return !extension.is_repeated &&
         ExtensionCppTypeOf(extension.type) == WireFormatLite::CPPTYPE_MESSAGE;
}

// Fatal at `line` when `extension` is null, with one of two wordings.
void CheckExisting(const ExtensionSet::Extension* extension, int line, bool nullptr_wording) {
  if (nullptr_wording) {
    TVX_CHECK_AT(extension != nullptr, line)
        .AppendText("Index out-of-bounds (field is empty).");
  } else {
    TVX_CHECK_AT(extension != NULL, line)
        .AppendText("Index out-of-bounds (field is empty).");
  }
}
}  // namespace

// Finds the record for a read or edit of an element and never returns null to a caller, which is
// why callers here dereference the result at once. The line argument is a fixed number supplied by
// the caller for the failure report, not the position of the call.
const ExtensionSet::Extension* ExtensionSet::ExistingRepeated(
    int number, FieldType type, int line, bool nullptr_wording) const {
  const Extension* extension = FindOrNull(number);
  // A record of another kind holds no element of the caller's field.
  if (extension != nullptr && !IsOfKind(*extension, type, true)) extension = nullptr;
  // A record of the wrong kind was turned into null above, so it fails with the same message as an
  // absent one.
  CheckExisting(extension, line, nullptr_wording);
  return extension;
}

// Non-fatal lookup behind RepeatedMessagesSize and ExistingMessages: null means no record or
// elements that are not the caller's. With no descriptor on either side the kind alone decides; as
// soon as one side has a descriptor, the stored elements are compared through HoldsMessagesOf.
const ExtensionSet::Extension* ExtensionSet::FindMessages(int number, FieldType type,
                                                          const MessageLite* prototype,
                                                          const Descriptor* message_type) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr) return nullptr;
  // A record without a descriptor is the registered type's, which is what
  // a generated caller names.
  if (TVX_PREDICT_TRUE(extension->descriptor == nullptr && message_type == nullptr)) {
    return IsOfKind(*extension, type, true) ? extension : nullptr;
  }
  return HoldsMessagesOf(*extension, type, prototype, message_type) ? extension : nullptr;
}

// Fatal counterpart of FindMessages: what that reports as null stops the program here, so the
// accessors can use the result without a test.
const ExtensionSet::Extension* ExtensionSet::ExistingMessages(
    int number, FieldType type, const MessageLite* prototype, const Descriptor* message_type,
    int line, bool nullptr_wording) const {
  const Extension* extension = FindMessages(number, type, prototype, message_type);
  CheckExisting(extension, line, nullptr_wording);
  return extension;
}

// Turns an existing record into an empty one of the given kind, dropping its old value and
// resetting its flags. The descriptor is left alone, so a caller for whom it matters has to set it
// separately.
void ExtensionSet::ReplaceRecord(Extension* extension, FieldType type, bool repeated,
                                 bool packed) {
  // Free() has to run while type and the flags still describe the old value; after the assignments
  // below the record would be freed as something it does not hold. With an arena the old value is
  // left to the arena.
  if (arena_ == nullptr) extension->Free();
  extension->uint64_t_value = 0;
  extension->type = type;
  extension->is_repeated = repeated;
  extension->is_packed = packed;
  extension->is_cleared = 0;
  extension->item_has_no_required_fields = 0;
  extension->container_handed_out = 0;
  extension->is_emptied = 0;
  extension->is_lazy = 0;
  extension->cached_size.Set(0);
  // A singular message type matches neither branch, so the record comes back without a message.
  // Callers such as ReplaceMessageValue and SetAllocatedMessage must store message_value before
  // anyone reads it.
  if (repeated) {
    extension->repeated_value = NewRepeatedContainer(type);
  } else if (ExtensionCppTypeOf(type) == WireFormatLite::CPPTYPE_STRING) {
    extension->string_value = ArenaStringPtr::CreateEmptyString(arena_);
  }
}

// Appends one value, creating or replacing the record as needed. T must be the element type that
// belongs to the field type, because the container is cast to RepeatedField<T> and IsOfKind looks
// at the type argument, not at T.
template <typename T>
void ExtensionSet::AddScalar(int number, FieldType type, bool packed, T value,
                             const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    // The packed flag is taken when the record is created or replaced. If a first call passes true
    // and a second passes false, the second value is appended and is_packed stays true.
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = packed;
    extension->repeated_value = NewRepeatedOn<RepeatedField<T>>(arena_);
  } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, type, true))) {
    ReplaceRecord(extension, type, true, packed);
  }
  static_cast<RepeatedField<T>*>(extension->repeated_value)->Add(value);
}

// The template body lives in this source file, so other files can link against the element types
// instantiated here and no others. C++ treats long and long long as different types even at equal
// size, so a call with long long would need an instantiation of its own.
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
    int number, FieldType type, const std::string& default_value) const {
  // The result may be a reference to default_value itself, so the caller's default must live as
  // long as the result is used.
  const Extension* extension = FindOrNull(number);
  // The null test must come first, as the other two read the record. Absent, cleared and
  // wrong-kind records all look the same to the caller: each yields the default.
  if (extension == nullptr || (extension->is_cleared & 1) || !IsOfKind(*extension, type, false)) {
    return default_value;
  }
  return *extension->string_value;
}

// Asking for the string is enough to make the field present, even if the caller never writes to
// it.
std::string* ExtensionSet::MutableString(int number, FieldType type,
                                         const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = false;
    extension->string_value = ArenaStringPtr::CreateEmptyString(arena_);
  } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, type, false))) {
    ReplaceRecord(extension, type, false, false);
  }
  // A cleared record keeps its string object, and resetting the flag makes that same string
  // visible to GetString again.
  extension->is_cleared = 0;
  return extension->string_value;
}

const std::string& ExtensionSet::GetRepeatedString(int number, FieldType type,
                                                   int index) const {
  // What is checked here is that a repeated record of this type exists; the index goes on
  // unchanged to the container's Get.
  return static_cast<const RepeatedPtrField<std::string>*>(
             ExistingRepeated(number, type, 584, false)->repeated_value)
      ->Get(index);
}

std::string* ExtensionSet::MutableRepeatedString(int number, FieldType type, int index) {
  // ExistingRepeated returns a pointer to a const record, but that constness covers the
  // repeated_value pointer and not the container it points to, so the container can be edited
  // without a const_cast.
  return static_cast<RepeatedPtrField<std::string>*>(
             ExistingRepeated(number, type, 591, false)->repeated_value)
      ->Mutable(index);
}

// Appends an element and returns it for the caller to fill. Strings are recorded as unpacked both
// when the record is created and when it is replaced.
std::string* ExtensionSet::AddString(int number, FieldType type,
                                     const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = false;
    extension->repeated_value =
        NewRepeatedOn<RepeatedPtrField<std::string>>(arena_);
  } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, type, true))) {
    ReplaceRecord(extension, type, true, false);
  }
  return static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
      ->Add();
}

// Messages --------------------------------------------------------------------------

const Descriptor* ExtensionSet::DescriptorOf(const MessageLite& message) {
  // The cast gives null for a message that does not derive from Message, so a null result means
  // that the object carries no descriptor, not that an error occurred.
  const auto* full = dynamic_cast<const Message*>(&message);
  return full != nullptr ? full->GetDescriptor() : nullptr;
}

// A null field descriptor becomes a null message type, which makes IsMessageOf compare classes
// instead of descriptors.
const Descriptor* ExtensionSet::MessageTypeOf(const FieldDescriptor* descriptor) {
  return descriptor != nullptr ? descriptor->message_type() : nullptr;
}

// With a type, the test is descriptor identity: equally named types from two pools have different
// descriptor objects and do not match. Without one, the message must have exactly the prototype's
// class, so a subclass is refused, and the same descriptor. For two messages without descriptors
// both sides of that last comparison are null and the class alone decides.
bool ExtensionSet::IsMessageOf(const MessageLite& message, const MessageLite* prototype,
                               const Descriptor* type) {
  if (type != nullptr) return DescriptorOf(message) == type;
  // With neither a type nor a prototype there is nothing to compare against, and the answer is
  // false.
  if (prototype == nullptr || typeid(message) != typeid(*prototype)) return false;
  // A dynamic class stands for every type its factories build.
  return DescriptorOf(message) == DescriptorOf(*prototype);
}

bool ExtensionSet::HoldsMessageOf(const Extension& extension, const MessageLite* prototype,
                                  const Descriptor* type) {
  // The flags are tested before message_value is read, because a repeated or lazy record stores a
  // different kind of pointer. A lazy record therefore gets false here, so callers such as
  // HasMessage and GetMessage deal with is_lazy before asking.
  if (ExtensionCppTypeOf(extension.type) != WireFormatLite::CPPTYPE_MESSAGE ||
      extension.is_repeated || extension.is_lazy || extension.message_value == nullptr) {
    return false;
  }
  return IsMessageOf(*extension.message_value, prototype, type);
}

// Judges the whole container by its first element. That suffices as long as a container holds
// elements of one type, which AddMessage preserves by modelling each newly created message on
// element 0.
bool ExtensionSet::HoldsMessagesOf(const Extension& extension, FieldType field_type,
                                   const MessageLite* prototype, const Descriptor* type) {
  if (!IsOfKind(extension, field_type, true)) return false;
  const auto* messages = static_cast<const RepeatedMessages*>(extension.repeated_value);
  // With no element to contradict it, a container fits any message type. This test also guards the
  // read of RawData()[0] below.
  if (messages->allocated_count() == 0) return true;
  return IsMessageOf(*static_cast<const MessageLite*>(messages->RawData()[0]), prototype, type);
}

bool ExtensionSet::HasMessage(int number, const MessageLite* prototype,
                              const Descriptor* type) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr || (extension->is_cleared & 1)) return false;
  // A lazy record is reported as present without comparing types, since HoldsMessageOf would
  // answer false for it.
  if (extension->is_lazy) return true;
  // A null record descriptor is the registered type's (see the top of the
  // header), which is what a generated caller names; others are tested.
  if (TVX_PREDICT_TRUE(extension->descriptor == nullptr) && type == nullptr) return true;
  return HoldsMessageOf(*extension, prototype, type);
}

// Stores a fresh message in the gap ReplaceRecord leaves for singular messages. The old message
// and its contents are gone afterwards, so pointers to it must not be used.
void ExtensionSet::ReplaceMessageValue(Extension* extension, FieldType type,
                                       const MessageLite& prototype) {
  // Another pool may have declared the number repeated, or of another kind.
  ReplaceRecord(extension, type, false, false);
  extension->message_value = prototype.NewInstanceOnArena(arena_);
}

const MessageLite& ExtensionSet::GetMessage(
    int number, const MessageLite& default_value) const {
  // Unlike GetString this does not look at is_cleared: a cleared record still answers with its own
  // message object. As default_value may be returned by reference, it must outlive the result.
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
  // Insert is used without passing the descriptor, because the record's old descriptor must still
  // be there for the comparison with the caller's further down.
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
  if (TVX_PREDICT_FALSE(extension->descriptor != descriptor) && !extension->is_lazy) {
    // Differing descriptors do not by themselves cost the value. If the record was made with field
    // A and the caller passes field B, and both have the same message type, the message stays and
    // just type and descriptor change; if the message types differ, a new message takes its place.
    if (!HoldsMessageOf(*extension, &prototype, MessageTypeOf(descriptor))) {
      ReplaceMessageValue(extension, type, prototype);
    }
    // A group and a message of one type: the record is the writer's kind.
    extension->type = type;
  }
  // Stored after the comparison above, which would otherwise always find the descriptors equal.
  extension->descriptor = descriptor;
  extension->is_cleared = 0;
  if (extension->is_lazy) {
    return extension->lazymessage_value->MutableMessage(prototype);
  }
  return extension->message_value;
}

// Gives the set ownership of the message, with null meaning that the field is cleared. The stored
// object may be a copy, so a caller should fetch the message again instead of going on with its
// old pointer.
void ExtensionSet::SetAllocatedMessage(int number, FieldType type,
                                       const FieldDescriptor* descriptor,
                                       MessageLite* message) {
  if (message == nullptr) {
    ClearExtension(number);
    return;
  }
  // A null arena means that the message is on the heap. This value selects one of the three ways
  // of storing it at the end.
  Arena* message_arena = message->GetOwningArena();
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = false;
    extension->is_lazy = 0;
  } else if (TVX_PREDICT_FALSE(!HoldsAnyMessage(*extension))) {
    // A record of another kind, freed as what it holds.
    ReplaceRecord(extension, type, false, false);
  } else if (extension->is_lazy) {
    // The lazy holder takes the message itself, so this path returns before the arena handling
    // below.
    extension->lazymessage_value->SetAllocatedMessage(message);
    extension->is_cleared = 0;
    return;
  } else if (extension->message_value == message) {
    // Handing the set its own value again must not free it.
    extension->is_cleared = 0;
    return;
  } else if (arena_ == nullptr) {
    // Reached when the set has no arena and the old message is a different object; with an arena
    // the old one must not be deleted here.
    delete extension->message_value;
  }
  // The record may have held another field's value of this number: it is
  // the caller's field's now, group or message.
  extension->type = type;
  // Equal owners, including both null, let the pointer be stored as it is. A heap message in an
  // arena set is registered so that the arena destroys it; arena_ cannot be null there, because
  // the two values differ and the message's is null. Anything else is copied: with arena_ null and
  // a message on arena X, the set keeps a heap copy and X keeps the original.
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

// Like SetAllocatedMessage, but the pointer is stored with no arena comparison, copy or destructor
// registration. The caller must make sure that the message's owner matches the set's: the same
// arena, or the heap for a set without one.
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
  } else if (TVX_PREDICT_FALSE(!HoldsAnyMessage(*extension))) {
    ReplaceRecord(extension, type, false, false);
    extension->message_value = message;
  } else if (extension->is_lazy) {
    extension->lazymessage_value->UnsafeArenaSetAllocatedMessage(message);
  } else {
    // The pointer comparison keeps a message that is handed back to its own record from being
    // deleted just before it is stored.
    if (arena_ == nullptr && extension->message_value != message) {
      delete extension->message_value;
    }
    extension->type = type;
    extension->message_value = message;
  }
  extension->is_cleared = 0;
}

// Decides whether a release may hand the value out. Lazy records pass first, as HoldsMessageOf
// would refuse them; equal descriptors, including two nulls, pass without looking at the message.
bool ExtensionSet::ReleasesAsCallersType(const Extension& extension,
                                         const MessageLite& prototype,
                                         const FieldDescriptor* descriptor) {
  return extension.is_lazy || extension.descriptor == descriptor ||
         HoldsMessageOf(extension, &prototype, MessageTypeOf(descriptor));
}

// Takes the message out and removes the record. Null means that there was no record or that it
// holds another type, and in the latter case the record stays untouched.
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
    // The message has already been taken out, so just the holder is deleted, and with an arena not
    // even that.
    if (arena_ == nullptr) delete extension->lazymessage_value;
  } else if (arena_ == nullptr) {
    result = extension->message_value;
  } else {
    // An arena's message cannot be given away, so the caller gets a separate copy made without the
    // arena. The original stays behind as arena memory.
    result = extension->message_value->NewInstance();
    result->MergeCheckedType(*extension->message_value);
  }
  // Erasing comes last, because the branches above still read the value through the record.
  Erase(number);
  return result;
}

// Differs from ReleaseMessage in returning the stored message without copying it. In a set with an
// arena a non-lazy message still belongs to that arena, so the caller must not delete it or use it
// after the arena is gone.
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

// Counts 0 for an absent record and for one whose elements are of another type, so a loop bounded
// by this size never reaches the fatal check in GetRepeatedMessage.
int ExtensionSet::RepeatedMessagesSize(int number, FieldType type, const MessageLite* prototype,
                                       const Descriptor* message_type) const {
  const Extension* extension = FindMessages(number, type, prototype, message_type);
  return extension == nullptr ? 0 : static_cast<const RepeatedMessages*>(
                                        extension->repeated_value)->Size();
}

const MessageLite& ExtensionSet::GetRepeatedMessage(int number, FieldType type,
                                                    const MessageLite* prototype,
                                                    const Descriptor* message_type,
                                                    int index) const {
  return static_cast<const RepeatedMessages*>(
             ExistingMessages(number, type, prototype, message_type, 797, false)->repeated_value)
      ->Get(index);
}

MessageLite* ExtensionSet::MutableRepeatedMessage(int number, FieldType type,
                                                  const MessageLite* prototype,
                                                  const Descriptor* message_type, int index) {
  return static_cast<RepeatedMessages*>(
             ExistingMessages(number, type, prototype, message_type, 804, false)->repeated_value)
      ->Mutable(index);
}

MessageLite* ExtensionSet::AddMessage(int number, FieldType type,
                                      const MessageLite& prototype,
                                      const FieldDescriptor* descriptor) {
  auto [extension, inserted] = Insert(number);
  // The field the record was made for, before it takes the caller's.
  const FieldDescriptor* const held_descriptor = extension->descriptor;
  // Overwritten at once, so the type test below has to use held_descriptor to learn whether the
  // record was made with a descriptor.
  extension->descriptor = descriptor;
  if (inserted) {
    extension->type = type;
    extension->is_repeated = true;
    extension->repeated_value = NewRepeatedOn<RepeatedMessages>(arena_);
  } else if (TVX_PREDICT_FALSE(held_descriptor != nullptr || descriptor != nullptr)
                 ? !HoldsMessagesOf(*extension, type, &prototype, MessageTypeOf(descriptor))
                 : !IsOfKind(*extension, type, true)) {
    // Elements of another type (another pool's field, or a class the
    // caller cannot cast to) are not the caller's.
    ReplaceRecord(extension, type, true, false);
  }
  auto* messages = static_cast<RepeatedMessages*>(extension->repeated_value);
  // A cleared element is handed out again before anything new is allocated. The type test above
  // has already established that the elements suit the caller.
  if (MessageLite* reused = messages->ReuseClearedMessage()) return reused;
  // Like the record's other elements, which are of the caller's type.
  const MessageLite& model = messages->allocated_count() > 0
                                 ? *static_cast<const MessageLite*>(messages->RawData()[0])
                                 : prototype;
  // Two classes can share one descriptor, so the prototype's class may differ from that of the
  // stored elements. Creating from element 0 keeps the container uniform, which the first-element
  // test in HoldsMessagesOf depends on.
  MessageLite* message = model.NewInstanceOnArena(arena_);
  // The container takes over the pointer, which is why the message is created on the set's own
  // arena, or on the heap when there is none.
  messages->AppendOwnedPointer(message);
  return message;
}

// Any repeated extension ------------------------------------------------------------

const void* ExtensionSet::GetRawRepeatedField(int number, FieldType type,
                                              const Descriptor* message_type,
                                              const void* default_value) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr || !IsOfKind(*extension, type, true)) return default_value;
  // With a null message_type the element test is skipped, and a repeated message record is
  // accepted on its kind alone.
  if (message_type != nullptr && !HoldsMessagesOf(*extension, type, nullptr, message_type)) {
    return default_value;
  }
  return extension->repeated_value;
}

// Finds or creates the record for callers that know the element type just at run time, so the
// container is chosen from type by NewRepeatedContainer instead of by a template argument. For
// messages the stored elements are also compared, provided there is a descriptor to compare with;
// a mismatch empties the record.
ExtensionSet::Extension* ExtensionSet::RepeatedRecord(int number, FieldType type, bool packed,
                                                      const FieldDescriptor* descriptor) {
  Extension* extension;
  if (InsertOrFind(number, descriptor, &extension)) {
    extension->type = type;
    extension->is_repeated = true;
    extension->is_packed = packed;
    extension->repeated_value = NewRepeatedContainer(type);
  } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, type, true)) ||
             (ExtensionCppTypeOf(type) == WireFormatLite::CPPTYPE_MESSAGE &&
              descriptor != nullptr &&
              !HoldsMessagesOf(*extension, type, nullptr, descriptor->message_type()))) {
    ReplaceRecord(extension, type, true, packed);
  }
  return extension;
}

// Returns the container without setting container_handed_out; that is the one difference from
// HandOutRepeatedContainer.
void* ExtensionSet::RepeatedContainerToFill(int number, FieldType type, bool packed,
                                            const FieldDescriptor* descriptor) {
  return RepeatedRecord(number, type, packed, descriptor)->repeated_value;
}

void* ExtensionSet::HandOutRepeatedContainer(int number, FieldType type, bool packed,
                                             const FieldDescriptor* descriptor) {
  Extension* extension = RepeatedRecord(number, type, packed, descriptor);
  // Must follow RepeatedRecord, because ReplaceRecord resets this flag to 0.
  extension->container_handed_out = 1;
  return extension->repeated_value;
}

// This overload never creates a record, and an absent or singular one is fatal. The element type
// is not checked, so the caller must already know which container to cast the result to.
void* ExtensionSet::HandOutRepeatedContainer(int number) {
  Extension* extension = LookupEntry(number);
  // A singular record holds no container.
  if (extension != nullptr && !extension->is_repeated) extension = nullptr;
  TVX_CHECK_AT(extension != NULL, 467).AppendText("Extension not found.");
  extension->container_handed_out = 1;
  return extension->repeated_value;
}

void ExtensionSet::RemoveLast(int number, FieldType type) {
  // ExistingRepeated is a const method, so its result is const; casting that away is allowed
  // because this method is not const and the set is being changed anyway.
  Extension* extension =
      const_cast<Extension*>(ExistingRepeated(number, type, 844, false));
  const int cpp_type = ExtensionCppTypeOf(extension->type);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
        ->RemoveLast();
  } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    static_cast<RepeatedMessages*>(extension->repeated_value)->RemoveLast();
  } else {
    // The generic lambda is compiled once for each container type WithScalarContainer passes it,
    // so the scalar types need no branches of their own.
    WithScalarContainer(cpp_type, extension->repeated_value,
                        [](auto* field) { field->RemoveLast(); });
  }
}

MessageLite* ExtensionSet::ReleaseLast(int number, FieldType type,
                                      const Descriptor* message_type) {
  // With an arena the caller receives a heap copy, so that it may always
  // delete what it receives.
  return static_cast<RepeatedMessages*>(
             ExistingMessages(number, type, nullptr, message_type, 883, false)->repeated_value)
      ->ReleaseLast();
}

MessageLite* ExtensionSet::UnsafeArenaReleaseLast(int number, FieldType type,
                                                  const Descriptor* message_type) {
  // Passes true for nullptr_wording, so the failed condition is spelled with nullptr, where the
  // other accessors here use NULL. No prototype is passed: if the record has a descriptor and the
  // container has elements, message_type must be given, or IsMessageOf has nothing to compare and
  // the check fails.
  return static_cast<RepeatedMessages*>(
             ExistingMessages(number, type, nullptr, message_type, 891, true)->repeated_value)
      ->UnsafeArenaReleaseLast();
}

void ExtensionSet::SwapElements(int number, FieldType type, int index1, int index2) {
  // A pointer to a const record is enough, since the swap changes the container behind
  // repeated_value and not the record.
  const Extension* extension = ExistingRepeated(number, type, 899, false);
  const int cpp_type = ExtensionCppTypeOf(extension->type);
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
        ->SwapElements(index1, index2);
  } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    static_cast<RepeatedMessages*>(extension->repeated_value)
        ->SwapElements(index1, index2);
  } else {
    // Both indices are captured by value and passed on as they came; this method does not compare
    // them with the container's size.
    WithScalarContainer(cpp_type, extension->repeated_value,
                        [index1, index2](auto* field) {
                          field->SwapElements(index1, index2);
                        });
  }
}

}  // namespace veltra::tarvex::internal
