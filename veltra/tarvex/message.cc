// Message's default operations: the record fast path of copy and merge, the
// reflective defaults and the FATAL misuse reports.
#include "veltra/tarvex/message.h"

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_ops.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Supplies the base class's default operations by forwarding to the reflective helpers, so a
// concrete class works without typed code for them. Copy and merge first compare the two messages'
// records and take the typed functions when both share one. The default size computation passes
// its result to SetCachedSize, whose own default is fatal, so a class has to override at least one
// of the two. The fatal reports take their type name from a helper that tolerates a null or
// non-message descriptor.
std::string DescriptorFullName(const Descriptor* type) {
  // Only a message record has a name to give; a record of another kind
  // begins with another tag byte and is not read further.
  if (type == nullptr || Symbol(type).kind() != SymbolKind::MESSAGE) return "unknown";
  return type->full_name();
}

}  // namespace

std::string Message::TypeName() const {
  return DescriptorFullName(GetDescriptor());
}

Message* Message::NewInstanceOnArena(Arena* arena) const {
  // The object comes from NewInstance either way; the arena receives just a cleanup that will
  // delete it, so with an arena the caller must not delete the message as well.
  Message* message = NewInstance();
  if (arena != nullptr && message != nullptr) {
    arena->RegisterDestructor(message, &internal::DeleteMessageObject);
  }
  return message;
}

void Message::Clear() { ReflectiveOps::Clear(this); }

bool Message::IsInitialized() const {
  return ReflectiveOps::IsInitialized(*this);
}

// Missing paths "a" and "b.c" give "a, b.c"; a message that lacks nothing gives an empty text.
std::string Message::MissingFieldsText() const {
  std::vector<std::string> paths;
  CollectMissingFieldPaths(*this, &paths);
  std::string text;
  JoinStrings(paths.begin(), paths.end(), ", ", &text);
  return text;
}

void Message::MergeCheckedType(const MessageLite& other) {
  MergeFromMessage(static_cast<const Message&>(other));
}

uint64_t Message::ByteSize() const {
  const uint64_t size = ReflectiveWireFormat::ByteSize(*this);
  SetCachedSize(static_cast<int32_t>(size));
  return size;
}

const char* Message::ParseFields(const char* ptr,
                                 internal::ChunkedParseInput* input) {
  return ReflectiveWireFormat::Parse(this, ptr, input);
}

uint8_t* Message::WriteFields(uint8_t* target,
                              internal::ChunkedSerializeOutput* output) const {
  return ReflectiveWireFormat::Write(*this, target, output);
}

void Message::CopyFrom(const Message& from) {
  if (&from == this) return;
  const CopyMergeRecord* record = CopyMergeTable();
  // The null test matters: two classes without a record both answer null, which would compare
  // equal and lead to a call through a null pointer.
  if (record != nullptr && record == from.CopyMergeTable()) {
    record->copy(*this, from);
    return;
  }
  const Descriptor* descriptor = GetDescriptor();
  // Reached when the records differ or are absent, as with two classes that share one descriptor.
  // Descriptors are compared by address, so two distinct ones with the same full name still fail
  // here.
  TVX_CHECK_EQ(from.GetDescriptor(), descriptor)
          .AppendText(": Tried to copy from a message with a different type. to: ")
          .AppendString(DescriptorFullName(descriptor))
          .AppendText(", from: ")
          .AppendString(DescriptorFullName(from.GetDescriptor()));
  ReflectiveOps::Copy(from, this);
}

// Unlike CopyFrom, this makes no descriptor check before the reflective path, and it does not
// return early when both arguments are the same message.
void Message::MergeFromMessage(const Message& from) {
  const CopyMergeRecord* record = CopyMergeTable();
  if (record != nullptr && record == from.CopyMergeTable()) {
    record->merge(*this, from);
    return;
  }
  ReflectiveOps::Merge(from, this);
}

void Message::DropUnknownFields() {
  ReflectiveOps::DropUnknownFields(this);
}

uint64_t Message::SpaceUsedBytes() const {
  const Reflection* reflection = GetReflection();
  // Covers a type whose metadata carries no Reflection; the fallback yields a reference, so the
  // call below has an object to work on.
  if (reflection == nullptr) reflection = &ReflectiveOps::RequireReflection(*this);
  return reflection->SpaceUsedBytes(*this);
}

// The default ByteSize ends up here when a class overrides neither function. A class with its own
// ByteSize that does not call this one can leave the default in place.
void Message::SetCachedSize(int32_t) const {
  TVX_LOG(FATAL)
      .AppendText("Message class \"")
      .AppendString(DescriptorFullName(GetDescriptor()))
      .AppendText(
          "\" implements neither SetCachedSize() nor ByteSize().  Must "
          "implement one or the other.");
}

// Null sends both CopyFrom and MergeFromMessage down their reflective paths.
const CopyMergeRecord* Message::CopyMergeTable() const { return nullptr; }

void Message::CollectMissingFieldPaths(const Message& message,
                                       std::vector<std::string>* paths) {
  ReflectiveOps::CollectMissingFieldPaths(message, "", paths);
}

void Message::AssertInitialized() const {
  TVX_CHECK(IsInitialized())
          .AppendText("Message of type \"")
          .AppendString(DescriptorFullName(GetDescriptor()))
          .AppendText("\" is missing required fields: ")
          .AppendString(MissingFieldsText());
}

// Needs `to` to have a record and `from` to be of the same generated class, since neither is
// checked here. CopyFrom meets both conditions by comparing the record addresses before it calls
// copy.
void Message::ClearThenMerge(Message& to, const Message& from) {
  // Clearing first would empty the source too.
  if (&to == &from) return;
  to.Clear();
  to.CopyMergeTable()->merge(to, from);
}

uint64_t Message::AddUnknownFieldsSizeAlways(const Message& message,
                                             uint64_t size,
                                             const internal::CachedSize* cached_size) {
  return UnknownFieldSet::AddSizeAndCache(message.internal_metadata_, size,
                                          cached_size);
}

// Defined here because it needs the complete UnknownFieldSet type, which the header only
// forward-declares. The inline size helper calls it after have_unknown_fields() has returned true,
// so messages without unknown fields skip the call.
uint64_t Message::UnknownFieldsByteSize(
    const internal::InternalMetadata& metadata) {
  return metadata.unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance)
      .ByteSize();
}

}  // namespace veltra::tarvex
