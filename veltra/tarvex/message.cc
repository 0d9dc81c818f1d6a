// Message's default operations: the record fast path of copy and merge, the
// reflective defaults and the FATAL misuse reports.
#include "veltra/tarvex/message.h"

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection_seam.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

std::string Message::TypeName() const {
  return internal::DescriptorFullName(GetDescriptor());
}

Message* Message::NewInstanceOnArena(Arena* arena) const {
  Message* message = NewInstance();
  if (arena != nullptr && message != nullptr) {
    arena->RegisterDestructor(message, &internal::DeleteMessageObject);
  }
  return message;
}

void Message::Clear() { internal::ReflectiveClear(this); }

bool Message::IsInitialized() const {
  return internal::ReflectiveIsInitialized(*this);
}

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
  const uint64_t size = internal::ReflectiveByteSize(*this);
  SetCachedSize(static_cast<int32_t>(size));
  return size;
}

const char* Message::ParseFields(const char* ptr,
                                 internal::ChunkedParseInput* input) {
  return internal::ReflectiveParseFields(this, ptr, input);
}

uint8_t* Message::WriteFields(uint8_t* target,
                              internal::ChunkedSerializeOutput* output) const {
  return internal::ReflectiveWriteFields(*this, target, output);
}

void Message::CopyFrom(const Message& from) {
  if (&from == this) return;
  const CopyMergeRecord* record = CopyMergeTable();
  if (record != nullptr && record == from.CopyMergeTable()) {
    record->copy(*this, from);
    return;
  }
  const Descriptor* descriptor = GetDescriptor();
  TVX_CHECK_EQ(from.GetDescriptor(), descriptor)
          .AppendText(": Tried to copy from a message with a different type. to: ")
          .AppendString(internal::DescriptorFullName(descriptor))
          .AppendText(", from: ")
          .AppendString(internal::DescriptorFullName(from.GetDescriptor()));
  internal::ReflectiveCopy(from, this);
}

void Message::MergeFromMessage(const Message& from) {
  const CopyMergeRecord* record = CopyMergeTable();
  if (record != nullptr && record == from.CopyMergeTable()) {
    record->merge(*this, from);
    return;
  }
  internal::ReflectiveMerge(from, this);
}

void Message::DropUnknownFields() {
  internal::ReflectiveDropUnknownFields(this);
}

uint64_t Message::SpaceUsedBytes() const {
  return internal::ReflectionSpaceUsedBytes(GetReflection(), *this);
}

void Message::SetCachedSize(int32_t) const {
  TVX_LOG(FATAL)
      .AppendText("Message class \"")
      .AppendString(internal::DescriptorFullName(GetDescriptor()))
      .AppendText(
          "\" implements neither SetCachedSize() nor ByteSize().  Must "
          "implement one or the other.");
}

const CopyMergeRecord* Message::CopyMergeTable() const { return nullptr; }

void Message::CollectMissingFieldPaths(const Message& message,
                                       std::vector<std::string>* paths) {
  internal::ReflectiveCollectMissingFieldPaths(message, paths);
}

void Message::AssertInitialized() const {
  TVX_CHECK(IsInitialized())
          .AppendText("Message of type \"")
          .AppendString(internal::DescriptorFullName(GetDescriptor()))
          .AppendText("\" is missing required fields: ")
          .AppendString(MissingFieldsText());
}

void Message::ClearThenMerge(Message& to, const Message& from) {
  // Clearing first would empty the source too.
  if (&to == &from) return;
  to.Clear();
  to.CopyMergeTable()->merge(to, from);
}

uint64_t Message::AddUnknownFieldsSizeAlways(const Message& message,
                                             uint64_t size,
                                             int32_t* cached_size) {
  return UnknownFieldSet::AddSizeAndCache(message.internal_metadata_, size,
                                          cached_size);
}

uint64_t Message::UnknownFieldsByteSize(
    const internal::InternalMetadata& metadata) {
  return metadata.unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance)
      .ByteSize();
}

}  // namespace veltra::tarvex
