// DescriptorBuilder: turns one FileDescriptorTvx into a FileDescriptor with
// all its messages, fields, enums, services and extensions inside a
// DescriptorPool.
//
// A build runs in passes over the description: the first pass creates every
// record in the pool's storage and registers every name; cross-linking then
// resolves type names, extendees and enum defaults; a pool that builds
// eagerly finally validates the rules that depend on options and syntax.
// Every problem goes to the error collector (or the log) and marks the
// build as failed; a failed build is rolled back to the checkpoint taken
// before it, so the pool looks as if it had never started. Builds nest: a
// lookup during a build may load and build another file from the pool's
// fallback database with a builder of its own.
//
// The builder lives on its caller's stack for exactly one file.
#ifndef VELTRA_TARVEX_DESCRIPTOR_BUILDER_H_
#define VELTRA_TARVEX_DESCRIPTOR_BUILDER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/pool_tables.h"

namespace veltra::tarvex {

class Message;
class FileDescriptorTvx;
class DescriptorTvx;
class DescriptorTvx_ExtensionRange;
class FieldDescriptorTvx;
class OneofDescriptorTvx;
class EnumDescriptorTvx;
class EnumValueDescriptorTvx;
class ServiceDescriptorTvx;
class MethodDescriptorTvx;

class DescriptorBuilder {
 public:
  using ErrorLocation = DescriptorPool::ErrorCollector::ErrorLocation;

  // How a relative name must resolve: to anything, or (for the whole name)
  // to a message or enum type.
  enum ResolveMode { RESOLVE_ANY = 0, RESOLVE_TYPES = 1 };

  DescriptorBuilder(const DescriptorPool* pool, PoolTables* tables,
                    DescriptorPool::ErrorCollector* error_collector);
  DescriptorBuilder(const DescriptorBuilder&) = delete;
  DescriptorBuilder& operator=(const DescriptorBuilder&) = delete;
  ~DescriptorBuilder();

  // Builds the description into the pool; null when it failed (everything
  // it added is then gone again). An identical description of a file that
  // the pool already holds returns that file.
  const FileDescriptor* BuildFile(const FileDescriptorTvx& proto);
  // The same for a pool with a lock, whose reports wait for the lock to be
  // released: they point into the description, and keep it until then.
  const FileDescriptor* BuildFile(std::shared_ptr<const FileDescriptorTvx> proto);

 private:
  // Resolves uninterpreted options after cross-linking
  // (option_interpreter.h).
  class OptionInterpreter;

  // An options copy that still holds uninterpreted options, waiting for the
  // option interpreter.
  struct PendingOptions {
    std::string name_scope;
    std::string element_name;
    std::vector<int32_t> element_path;
    const Message* declared_options;
    Message* options;
  };

  // ------------------------------------------------------- build sequence
  const FileDescriptor* BuildFileBody(const FileDescriptorTvx& proto);
  // Whether the file already in the pool copies back to this description.
  bool IsSameAsExisting(const FileDescriptor* existing, const FileDescriptorTvx& proto);
  void ReportImportCycle(const FileDescriptorTvx& proto, size_t first_index);
  // The file record and its imports; false ends the build at once.
  bool BuildFileRecord(const FileDescriptorTvx& proto);
  void BuildImports(const FileDescriptorTvx& proto);
  void InterpretPendingOptions();
  void CheckMapEntryConflicts(const Descriptor* message, const DescriptorTvx& proto);
  void ReportUnusedImports(const FileDescriptorTvx& proto);

  // ------------------------------------------------------------ reporting
  // Every report goes through here, into the pool's deferred reports
  // (the report returned), which wait for the pool's lock to be released,
  // or, in a pool without one, for BuildFile's build to end.
  DescriptorPool::DeferredReport* Report(DescriptorPool::BuildReport report);
  void ReportError(const std::string& element_name, const Message& descriptor,
                   ErrorLocation location, const std::string& text);
  void ReportError(const std::string& element_name, const Message& descriptor,
                   ErrorLocation location, const char* text);
  void ReportWarning(const std::string& element_name, const Message& descriptor,
                     ErrorLocation location, const std::string& text);
  // An OPTION_VALUE error at `line`:`column` of the aggregate value of the
  // option `descriptor` (see ErrorCollector::AddErrorInOptionValue).
  void ReportErrorInOptionValue(const std::string& element_name, const Message& descriptor,
                                int32_t line, int32_t column, const std::string& text);
  void ReportWarning(const std::string& element_name, const Message& descriptor,
                     ErrorLocation location, const char* text);
  // Options that did not parse back: `prefix`, then the unparsed options
  // and the parse attempt printed short, on delivery: printing looks
  // extensions up, which a pool with a lock may not do under it.
  void ReportUnparsedOptions(const std::string& element_name, const Message& declared_options,
                             const std::string& prefix, std::unique_ptr<Message> unparsed,
                             std::unique_ptr<Message> attempt);

  // ------------------------------------------------- names and resolution
  bool RegisterSymbol(const std::string& full_name, const void* parent,
                      const std::string& short_name, const Message& proto, Symbol symbol);
  void RegisterPackage(const std::string& package, const Message& proto,
                       const FileDescriptor* file);
  void CheckIdentifier(const std::string& name, const std::string& full_name,
                       const Message& proto);
  const std::string* MakeNamePair(const std::string& scope, const std::string& name);
  void AddVisibleFile(const FileDescriptor* file);
  Symbol FindSymbolInPoolChain(const DescriptorPool* pool, const std::string& name,
                               bool build_it);
  Symbol FindSymbolAnywhere(const std::string& name, bool build_it);
  Symbol FindVisibleSymbol(const std::string& name, bool build_it);
  static bool FileInPackage(const FileDescriptor* file, const std::string& package);
  Symbol ResolveName(const std::string& name, const std::string& relative_to,
                     ResolveMode mode, bool build_it);
  Symbol ResolveNameOrPlaceholder(const std::string& name, const std::string& relative_to,
                                  DescriptorPool::PlaceholderKind kind, ResolveMode mode,
                                  bool build_it);
  void ReportUndefinedSymbol(const std::string& element_name, const Message& proto,
                             ErrorLocation location, const std::string& undefined_name);
  // An extension of `extendee` by number, through this build's own lookups
  // (its pool's tables and fallback unlocked, the underlays locked).
  const FieldDescriptor* FindExtensionByNumberAnywhere(const Descriptor* extendee, int number);
  // An extension of `extendee` by number in the underlays (through their
  // own locked lookups, fallbacks included), or null; always null for a
  // type of this pool.
  const FieldDescriptor* UnderlayExtensionByNumber(const Descriptor* extendee, int number);

  // ------------------------------------------------ lazy types in a build
  // A field of this pool whose type was kept by name gets it now, through
  // this build's own lookups: the lazy step would take the pool's lock,
  // which the build holds, and refuses a file not finished yet. Fields of
  // other pools resolve as usual (their own locks).
  void ResolveLazyFieldType(const FieldDescriptor* field);
  // The same for every field of `type` and of every message type they
  // reach, before anything walks those types (a dynamic message's layout,
  // the text parser).
  void ResolveLazyTypesReachableFrom(const Descriptor* type);

  // ----------------------------------------------------- element builders
  void BuildMessage(const DescriptorTvx& proto, const Descriptor* parent, Descriptor* result);
  void BuildOneof(const OneofDescriptorTvx& proto, Descriptor* parent, OneofDescriptor* result);
  void BuildExtensionRange(const DescriptorTvx_ExtensionRange& proto, const Descriptor* parent,
                           Descriptor::ExtensionRange* result);
  void CheckMessageRanges(const DescriptorTvx& proto, const Descriptor* message);
  void BuildEnum(const EnumDescriptorTvx& proto, const Descriptor* parent,
                 EnumDescriptor* result);
  void BuildEnumValue(const EnumValueDescriptorTvx& proto, const EnumDescriptor* parent,
                      EnumValueDescriptor* result);
  void CheckEnumValueNames(const EnumDescriptorTvx& proto, const EnumDescriptor* result);
  void CheckEnumReserved(const EnumDescriptorTvx& proto, const EnumDescriptor* result);
  void BuildService(const ServiceDescriptorTvx& proto, ServiceDescriptor* result);
  void BuildMethod(const MethodDescriptorTvx& proto, const ServiceDescriptor* parent,
                   MethodDescriptor* result);
  void BuildField(const FieldDescriptorTvx& proto, Descriptor* parent, FieldDescriptor* result,
                  bool is_extension);
  void ParseDefaultValue(const FieldDescriptorTvx& proto, FieldDescriptor* result);

  // -------------------------------------------------------------- options
  // Each copies the description's options into the pool through their wire
  // form and points the element at the copy.
  void CopyOptions(const MessageOptions& source, Descriptor* element);
  void CopyOptions(const FieldOptions& source, FieldDescriptor* element);
  void CopyOptions(const OneofOptions& source, OneofDescriptor* element);
  void CopyOptions(const EnumOptions& source, EnumDescriptor* element);
  void CopyOptions(const EnumValueOptions& source, EnumValueDescriptor* element);
  void CopyOptions(const ServiceOptions& source, ServiceDescriptor* element);
  void CopyOptions(const MethodOptions& source, MethodDescriptor* element);
  void CopyFileOptions(const FileOptions& source, FileDescriptor* file);
  void CopyExtensionRangeOptions(const ExtensionRangeOptions& source, const Descriptor* parent,
                                 int range_index, Descriptor::ExtensionRange* range);
  // The shared step: null when the source is not initialized (reported).
  template <typename OptionsType>
  const OptionsType* CopyOptionsInto(const std::string& name_scope,
                                     const std::string& element_name,
                                     const OptionsType& source, std::vector<int32_t> path,
                                     const char* options_type_name);
  // Counts a custom option that arrived already encoded as a use of the
  // import that declares it.
  void MarkImportsOfEncodedOptions(const std::string& options_type_name,
                                   const std::string& encoded);

  // --------------------------------------------------------- cross-linking
  void LinkFile(FileDescriptor* file, const FileDescriptorTvx& proto);
  void LinkMessage(Descriptor* message, const DescriptorTvx& proto);
  void LinkEnumDefaults(EnumDescriptor* enum_type);
  void LinkField(FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void LinkFieldType(FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void RegisterFieldNumber(FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void LinkMethod(MethodDescriptor* method, const MethodDescriptorTvx& proto);
  void LinkMethodType(MethodDescriptor* method, const MethodDescriptorTvx& proto,
                      const std::string& type_name, LazyTypeRef* ref, ErrorLocation location);

  // ------------------------------------------------------------ validation
  void CheckFileOptions(const FileDescriptor* file, const FileDescriptorTvx& proto);
  void CheckMessageOptions(const Descriptor* message, const DescriptorTvx& proto);
  void CheckEnumOptions(const EnumDescriptor* enum_type, const EnumDescriptorTvx& proto);
  void CheckFieldOptions(const FieldDescriptor* field, const FieldDescriptorTvx& proto);
  bool CheckMapEntryType(const FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void CheckJsType(const FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void CheckTvx3File(const FileDescriptor* file, const FileDescriptorTvx& proto);
  void CheckTvx3Message(const Descriptor* message, const DescriptorTvx& proto);
  void CheckTvx3Field(const FieldDescriptor* field, const FieldDescriptorTvx& proto);
  void CheckTvx3Enum(const EnumDescriptor* enum_type, const EnumDescriptorTvx& proto);

  const DescriptorPool* pool_;
  PoolTables* tables_;
  DescriptorPool::ErrorCollector* error_collector_;
  std::vector<PendingOptions> pending_options_;
  bool had_errors_ = false;
  std::string filename_;
  FileDescriptor* file_ = nullptr;
  FileTables* file_tables_ = nullptr;
  std::set<const FileDescriptor*> visible_files_;
  std::set<const FileDescriptor*> unused_imports_;
  const FileDescriptor* undeclared_file_ = nullptr;
  std::string undeclared_symbol_;
  std::string misresolved_name_;
  // Types whose reachable fields ResolveLazyTypesReachableFrom has resolved.
  std::set<const Descriptor*> lazy_types_resolved_;
  // In a pool with a lock, the description being built; and what this
  // build's reports share (made with the first of them).
  std::shared_ptr<const FileDescriptorTvx> description_;
  std::shared_ptr<const DescriptorPool::ReportingBuild> reporting_build_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_BUILDER_H_
