// The static tables every schema file hands to the runtime, their
// registration at start-up and the build of their metadata on first use.
//
// A schema file defines one GeneratedFileTable, a table getter returning its
// address, and a StartupFileRegistrar built by a highest-priority static
// initializer. Registration (once per file; imports first) puts the
// serialized schema into the generated database and the table into the
// generated message factory. The first time any metadata of the file is
// needed, its descriptors are built through the generated pool and one
// Reflection per message type fills the table's metadata slots; after that
// every TypeMetadata call is a once-flag test and a copy.
//
// Metadata order, used by `layouts`, `prototypes`, `metadata` and each
// class's index: a post-order walk of the file's message types (nested
// types, recursively, before the type that contains them; top-level types in
// declaration order).
#ifndef VELTRA_TARVEX_GENERATED_FILE_TABLE_H_
#define VELTRA_TARVEX_GENERATED_FILE_TABLE_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "veltra/tarvex/message.h"

namespace veltra::tarvex {

class Descriptor;
class EnumDescriptor;
class FileDescriptor;
class MessageFactory;
class Reflection;
class ServiceDescriptor;

namespace internal {

// Where one message type's layout words are and how big its objects are.
struct MessageLayoutEntry {
  // Index in `layout_words` of the type's first header word.
  int32_t words_start;
  // Index in `layout_words` of its first has-bit index; -1 without has-bits.
  int32_t presence_start;
  // Always -1.
  int32_t reserved_start;
  // sizeof one message object of the type.
  int32_t object_bytes;
};

// The layout words of one type, from `words_start`:
//   six header words: has-bit words offset (-1: none), metadata word offset,
//   ExtensionSet offset (-1: none), first oneof case offset (-1: none), two
//   reserved words (-1);
//   one storage offset per field, in declaration order (for string, bytes
//   and message fields bit 0 is a flag, and bit 31 is never offset);
//   one storage offset per real oneof;
//   from `presence_start`, when not -1: one has-bit index per field in
//   declaration order, -1 for fields without one.
inline constexpr int kLayoutHeaderWords = 6;

// One static record per schema file. Only `registered`, the once flag and
// the `metadata`, `enum_descriptors` and `service_descriptors` slots ever
// change; they live in zero-initialised storage.
struct GeneratedFileTable {
  // 0 until RegisterFileTable has run for the file.
  uint8_t registered;
  // 1: the file's metadata build first builds its dependencies' metadata.
  uint8_t build_dependencies_first;
  int32_t encoded_size;
  // The serialized FileDescriptorTvx of the file.
  const char* encoded_file;
  // The name under which the descriptor pool knows the file.
  const char* file_name;
  // Guards the file's metadata build.
  std::once_flag* once_flag;
  // The tables of the imported files, in import order; null entries are
  // skipped.
  GeneratedFileTable* const* dependencies;
  int32_t dependency_count;
  // Message types of the file, nested ones included.
  int32_t message_count;
  // The next four hold message_count entries, in metadata order.
  const MessageLayoutEntry* layouts;
  const Message* const* prototypes;  // the default instances
  const int32_t* layout_words;
  TypeMetadataPair* metadata;
  // Each message type's own enums in metadata order, then the file's
  // top-level enums; null when the file declares none.
  const EnumDescriptor** enum_descriptors;
  // Filled only when the file asks for generic services.
  const ServiceDescriptor** service_descriptors;
};

// The file's table getter, as generated files define it.
using FileTableGetter = GeneratedFileTable* (*)();

// Registers the table: marks it registered, makes sure the global empty
// string exists, registers every dependency first (in import order), then
// adds the serialized schema to the generated database and the table to the
// generated message factory. Later calls for the same table do nothing.
void RegisterFileTable(GeneratedFileTable* table);

// Every table RegisterFileTable has registered, in registration order.
const std::vector<const GeneratedFileTable*>& RegisteredFileTables();

// Builds the file's metadata once, then returns a copy of `entry`, the
// class's slot in the file's `metadata` array.
TypeMetadataPair FetchTypeMetadata(FileTableGetter table_getter,
                                   std::once_flag* once_flag,
                                   const TypeMetadataPair* entry);

// Builds the file's metadata once. Dependencies are built first when
// `force_dependencies_first` or the table's build_dependencies_first is set.
void EnsureFileMetadata(GeneratedFileTable* table,
                        bool force_dependencies_first);

// The metadata build itself; reached only through the file's once flag.
// Registers the file under the registration mutex in case its start-up
// registration did not run; FATAL when the generated pool cannot build the
// file.
void BuildFileMetadata(GeneratedFileTable* table, bool dependencies_first);

// Builds the file's metadata once, then gives the generated factory every
// type of the file with its default instance.
void RegisterFileTypes(GeneratedFileTable* table);

// Built by one highest-priority static initializer per schema file.
class StartupFileRegistrar {
 public:
  explicit StartupFileRegistrar(GeneratedFileTable* table) {
    RegisterFileTable(table);
  }
};

// Working state of one metadata build: the next entry of each array.
struct MetadataBuilder {
  // The factory every Reflection of the build is given.
  MessageFactory* factory;
  TypeMetadataPair* metadata_cursor;
  const EnumDescriptor** enum_cursor;
  const MessageLayoutEntry* layout_cursor;
  const Message* const* prototype_cursor;
  const int32_t* layout_words;

  // Builds the metadata of `type`'s nested types (recursively, in
  // declaration order), then of `type`, and appends its own enums. Defined
  // with Reflection's layout code (reflection_layout.cc), which makes the
  // type's Reflection from its layout words.
  static void AddMessageType(MetadataBuilder* builder, const Descriptor* type);
};

// Process-wide owner of the Reflection objects that metadata builds create;
// they are deleted only when the library's shutdown list runs.
class ReflectionKeeper {
 public:
  // Created on first use; its deleter goes to the shutdown registry.
  static ReflectionKeeper* Instance();

  // Records the entries [first, end) of one built file.
  void AddRange(TypeMetadataPair* first, TypeMetadataPair* end);

  // Deletes every Reflection of every recorded range.
  ~ReflectionKeeper();

 private:
  struct Range {
    TypeMetadataPair* first;
    TypeMetadataPair* end;
  };

  ReflectionKeeper() = default;
  static void Delete(void* keeper);

  std::mutex mutex_;
  std::vector<Range> ranges_;
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_GENERATED_FILE_TABLE_H_
