// The points where the message base and the file tables call into the
// descriptor pool, the generated database, the generated message factory and
// Reflection.
//
// Each function stands for one operation of those layers (named beside it).
// The layers that provide these operations define them; the message base
// only declares them, so it does not depend on those layers' headers.
// RegisteredFileTables, defined in reflection_seam.cc, records every
// registered file table in registration order.
#ifndef VELTRA_TARVEX_REFLECTION_SEAM_H_
#define VELTRA_TARVEX_REFLECTION_SEAM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace veltra::tarvex {

class Descriptor;
class FileDescriptor;
class Message;
class MessageFactory;
class Reflection;

namespace internal {

class ChunkedParseInput;
class ChunkedSerializeOutput;
struct GeneratedFileTable;
struct MetadataBuilder;

// --- Registration ----------------------------------------------------------
// DescriptorPool::AddGeneratedFile: the serialized schema into the generated
// database.
void AddGeneratedFileToDatabase(const char* encoded_file, int size);
// GeneratedMessageFactory::AddFileTable.
void AddFileTableToGeneratedFactory(const GeneratedFileTable* table);
// GeneratedMessageFactory::AddType.
void AddTypeToGeneratedFactory(const Descriptor* type,
                               const Message* prototype);
// The tables that reached the default AddFileTableToGeneratedFactory, in
// registration order.
const std::vector<const GeneratedFileTable*>& RegisteredFileTables();

// --- Metadata build ----------------------------------------------------------
// DescriptorPool::InternalGeneratedPool()->FindFileByName(file_name).
const FileDescriptor* FindFileInGeneratedPool(const char* file_name);
// MessageFactory::ForGeneratedTypes.
MessageFactory* GeneratedTypesFactory();
// Walks the built file: MetadataBuilder::AddMessageType for each top-level
// type, then the top-level enums at the enum cursor, then the services when
// the file's options ask for generic services.
void FillFileMetadata(const FileDescriptor* file, MetadataBuilder* builder,
                      GeneratedFileTable* table);
// The body of MetadataBuilder::AddMessageType.
void AddMessageTypeMetadata(MetadataBuilder* builder, const Descriptor* type);
// Deletes a Reflection made by a metadata build.
void DeleteGeneratedReflection(const Reflection* reflection);

// --- Reflective defaults of Message --------------------------------------------
// Descriptor::full_name.
std::string DescriptorFullName(const Descriptor* type);
// ReflectiveOps::Clear, IsInitialized, CollectMissingFieldPaths (with an
// empty prefix), Copy, Merge and DropUnknownFields.
void ReflectiveClear(Message* message);
bool ReflectiveIsInitialized(const Message& message);
void ReflectiveCollectMissingFieldPaths(const Message& message,
                                        std::vector<std::string>* paths);
void ReflectiveCopy(const Message& from, Message* to);
void ReflectiveMerge(const Message& from, Message* to);
void ReflectiveDropUnknownFields(Message* message);
// The reflective size, parse loop and serializer.
uint64_t ReflectiveByteSize(const Message& message);
const char* ReflectiveParseFields(Message* message, const char* ptr,
                                  ChunkedParseInput* input);
uint8_t* ReflectiveWriteFields(const Message& message, uint8_t* target,
                               ChunkedSerializeOutput* output);
// Reflection::SpaceUsedBytes.
uint64_t ReflectionSpaceUsedBytes(const Reflection* reflection,
                                  const Message& message);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTION_SEAM_H_
