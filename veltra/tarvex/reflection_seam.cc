// Weak defaults of the calls into descriptors, the generated database and
// factory, and Reflection. A strong definition elsewhere replaces each one.
#include "veltra/tarvex/reflection_seam.h"

#include <mutex>

#include "veltra/tarvex/logging.h"

#define TVX_SEAM_DEFAULT __attribute__((weak))

namespace veltra::tarvex::internal {
namespace {

std::mutex& RegisteredTablesMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

std::vector<const GeneratedFileTable*>& MutableRegisteredFileTables() {
  static auto* const tables = new std::vector<const GeneratedFileTable*>;
  return *tables;
}

[[noreturn]] void ReflectionMissing(const char* operation) {
  TVX_LOG(FATAL)
      .AppendText(operation)
      .AppendText(" needs descriptors and reflection, which this program "
                  "does not contain.");
  throw FatalException("", 0, operation);  // not reached: FATAL throws
}

}  // namespace

TVX_SEAM_DEFAULT void AddGeneratedFileToDatabase(const char*, int) {}

TVX_SEAM_DEFAULT void AddFileTableToGeneratedFactory(
    const GeneratedFileTable* table) {
  std::lock_guard<std::mutex> lock(RegisteredTablesMutex());
  MutableRegisteredFileTables().push_back(table);
}

TVX_SEAM_DEFAULT void AddTypeToGeneratedFactory(const Descriptor*,
                                                const Message*) {}

const std::vector<const GeneratedFileTable*>& RegisteredFileTables() {
  return MutableRegisteredFileTables();
}

TVX_SEAM_DEFAULT const FileDescriptor* FindFileInGeneratedPool(const char*) {
  return nullptr;
}

TVX_SEAM_DEFAULT MessageFactory* GeneratedTypesFactory() { return nullptr; }

TVX_SEAM_DEFAULT void FillFileMetadata(const FileDescriptor*,
                                       MetadataBuilder*,
                                       GeneratedFileTable*) {
  ReflectionMissing("Building file metadata");
}

TVX_SEAM_DEFAULT void AddMessageTypeMetadata(MetadataBuilder*,
                                             const Descriptor*) {
  ReflectionMissing("Building type metadata");
}

TVX_SEAM_DEFAULT void DeleteGeneratedReflection(const Reflection*) {}

TVX_SEAM_DEFAULT std::string DescriptorFullName(const Descriptor*) {
  ReflectionMissing("Naming a message type");
}

TVX_SEAM_DEFAULT void ReflectiveClear(Message*) {
  ReflectionMissing("Message::Clear");
}

TVX_SEAM_DEFAULT bool ReflectiveIsInitialized(const Message&) {
  ReflectionMissing("Message::IsInitialized");
}

TVX_SEAM_DEFAULT void ReflectiveCollectMissingFieldPaths(
    const Message&, std::vector<std::string>*) {
  ReflectionMissing("Message::CollectMissingFieldPaths");
}

TVX_SEAM_DEFAULT void ReflectiveCopy(const Message&, Message*) {
  ReflectionMissing("Message::CopyFrom");
}

TVX_SEAM_DEFAULT void ReflectiveMerge(const Message&, Message*) {
  ReflectionMissing("Message::MergeFromMessage");
}

TVX_SEAM_DEFAULT void ReflectiveDropUnknownFields(Message*) {
  ReflectionMissing("Message::DropUnknownFields");
}

TVX_SEAM_DEFAULT uint64_t ReflectiveByteSize(const Message&) {
  ReflectionMissing("Message::ByteSize");
}

TVX_SEAM_DEFAULT const char* ReflectiveParseFields(Message*, const char*,
                                                   ChunkedParseInput*) {
  ReflectionMissing("Message::ParseFields");
}

TVX_SEAM_DEFAULT uint8_t* ReflectiveWriteFields(const Message&, uint8_t*,
                                                ChunkedSerializeOutput*) {
  ReflectionMissing("Message::WriteFields");
}

TVX_SEAM_DEFAULT uint64_t ReflectionSpaceUsedBytes(const Reflection*,
                                                   const Message&) {
  ReflectionMissing("Message::SpaceUsedBytes");
}

}  // namespace veltra::tarvex::internal
