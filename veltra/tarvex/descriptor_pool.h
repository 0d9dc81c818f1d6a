// DescriptorPool: the schema registry that owns built descriptors and
// answers lookups of files, symbols and extensions by name and number.
//
// A pool consults its own tables first, then an optional underlay pool, then
// an optional fallback database from which a missing file is fetched and
// built on the spot. A pool with a fallback database has a mutex, and all of
// its public lookups run under it; code that runs while it is held (the
// builder, fallback loading) uses the unlocked PoolTables lookups.
#ifndef VELTRA_TARVEX_DESCRIPTOR_POOL_H_
#define VELTRA_TARVEX_DESCRIPTOR_POOL_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/pool_tables.h"

namespace veltra::tarvex {

class DescriptorDatabase;
class FileDescriptorTvx;
class Message;

namespace internal {
class DescriptorBuilderTestPeer;
}  // namespace internal

class DescriptorPool {
 public:
  // Receives the problems of a file build.
  //
  // A pool with a lock (one over a fallback database) builds under it, and
  // the reports of a lookup's builds reach the collector once the lock is
  // released, together and in the order made, one lookup's reports at a
  // time: one pool never enters its collector from two threads at once, so
  // a collector of one pool needs no lock of its own (a collector given to
  // two pools is entered by both, each on its own thread). When the lookup
  // runs inside another pool's locked scope on the same thread (that pool
  // asked this one through its fallback database), its reports wait until
  // the thread's outermost pool lock is released, still before the
  // outermost lookup returns: no collector runs while its thread holds a
  // pool's lock. Reports of a pool destroyed before then are dropped.
  //
  // A collector of a pool with a lock may destroy that pool: it receives
  // the reports made before and none after, and the lookup that delivered
  // them returns null (FindAllExtensions appends nothing), touching nothing
  // of the pool on its way out (FindExtensionByTextName not even its
  // extendee); so may the log handler, for a pool without a collector.
  // What else the thread holds of the pool went with it: a collector must
  // not destroy the pool under a reflection call or a text parse on a
  // message of one of its types, which go on with that message.
  //
  // In a pool without a lock, BuildFile delivers a build's reports once
  // the build has ended (rolled back when it failed), so a collector given
  // to BuildFileWithCollector, or the log handler for BuildFile, may
  // destroy the pool too: BuildFile then returns null. A collector that
  // throws there leaves BuildFile with the build ended: a file that built
  // with warnings stays.
  //
  // Destroying a pool from a collector is destroying it as any other code
  // would: no other thread may be inside a lookup of the pool at the time,
  // or go on using what it holds. The promises above are about the thread
  // whose lookup or build delivers the reports; a pool shared between
  // threads is destroyed only once the others are done with it.
  //
  // A collector may look things up in any pool: a lookup that fails a
  // build hands that build's reports to the pool's collector before it
  // returns (to this very collector inside its own call, when the pool is
  // the same). It may throw: the exception leaves the lookup that delivered
  // the report, the reports of that lookup not delivered yet (of every pool
  // it reached) are dropped, and the pools answer the next lookup.
  //
  // As one lookup's reports are delivered one call at a time, a collector
  // must not wait for another thread that may be waiting for it:
  // - it must not start a thread and wait for it while that thread's
  //   lookup fails a build in the same pool (the thread's reports wait for
  //   this call to end);
  // - two collectors of two pools must not each look up, on two threads at
  //   once, a file that fails to build in the other's pool (each lookup's
  //   reports wait for the other collector's call to end).
  class ErrorCollector {
   public:
    // Which part of the element is wrong.
    enum class ErrorLocation {
      NAME = 0,
      NUMBER = 1,
      TYPE = 2,
      EXTENDEE = 3,
      DEFAULT_VALUE = 4,
      INPUT_TYPE = 5,
      OUTPUT_TYPE = 6,
      OPTION_NAME = 7,
      OPTION_VALUE = 8,
      IMPORT = 9,
      OTHER = 10,
    };

    ErrorCollector() = default;
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;
    virtual ~ErrorCollector();

    virtual void AddError(const std::string& filename, const std::string& element_name,
                          const Message* descriptor, ErrorLocation location,
                          const std::string& message) = 0;
    virtual void AddWarning(const std::string& filename, const std::string& element_name,
                            const Message* descriptor, ErrorLocation location,
                            const std::string& message);
    // An OPTION_VALUE error that the text parser found inside an option's
    // aggregate value (`descriptor` is its UninterpretedOption), at `line`
    // and `column` of the value's text: 0-based, counted as io::Tokenizer
    // counts them, from the first byte of `aggregate_value`. A collector
    // that can show the place in the schema text overrides this; the
    // default reports the error through AddError without the position.
    virtual void AddErrorInOptionValue(const std::string& filename,
                                       const std::string& element_name,
                                       const Message* descriptor, int32_t line, int32_t column,
                                       const std::string& message);
  };

  // What a placeholder stands for when the pool allows placeholders.
  enum PlaceholderKind {
    PLACEHOLDER_MESSAGE = 0,
    PLACEHOLDER_ENUM = 1,
    PLACEHOLDER_EXTENDABLE_MESSAGE = 2,
  };

  // No mutex, fallback database, error collector or underlay.
  DescriptorPool();
  // With a mutex of its own, loading missing files from `fallback_database`
  // and reporting their build problems to `error_collector` (neither owned).
  DescriptorPool(DescriptorDatabase* fallback_database, ErrorCollector* error_collector);
  // Consulting `underlay` (not owned) after its own tables.
  explicit DescriptorPool(const DescriptorPool* underlay);
  DescriptorPool(const DescriptorPool&) = delete;
  DescriptorPool& operator=(const DescriptorPool&) = delete;
  // Destroys every descriptor of the pool.
  ~DescriptorPool();

  // The process-wide pool that builds compiled-in schema files on first
  // lookup, resolving imports and field types lazily.
  static DescriptorPool* InternalGeneratedPool();
  // The same pool, handed out only once the descriptor schema's own types
  // are built in it.
  static const DescriptorPool* GeneratedPool();
  // Indexes one serialized schema file in the generated database; the bytes
  // must live as long as the process. A refused file is FATAL.
  static void AddGeneratedFile(const void* encoded_file_descriptor, int size);

  // Builds one schema description into a pool without a fallback database;
  // null when it failed. Problems go to the log, or to `error_collector`.
  const FileDescriptor* BuildFile(const FileDescriptorTvx& proto);
  const FileDescriptor* BuildFileWithCollector(const FileDescriptorTvx& proto,
                                               ErrorCollector* error_collector);

  void InternalDontEnforceDependencies() { enforce_dependencies_ = false; }
  void AddUnusedImportTrackFile(const std::string& file_name, bool is_error);
  void ClearUnusedImportTrackFiles();
  // Whether this pool's own tables hold the file (no underlay, no fallback).
  bool InternalIsFileLoaded(const std::string& name) const;

  // Lookups; each returns null when nothing is found.
  const FileDescriptor* FindFileByName(const std::string& name) const;
  const FileDescriptor* FindFileContainingSymbol(const std::string& full_name) const;
  const Descriptor* FindMessageTypeByName(const std::string& full_name) const;
  const FieldDescriptor* FindFieldByName(const std::string& full_name) const;
  const FieldDescriptor* FindExtensionByName(const std::string& full_name) const;
  const OneofDescriptor* FindOneofByName(const std::string& full_name) const;
  const EnumDescriptor* FindEnumTypeByName(const std::string& full_name) const;
  const EnumValueDescriptor* FindEnumValueByName(const std::string& full_name) const;
  const ServiceDescriptor* FindServiceByName(const std::string& full_name) const;
  const MethodDescriptor* FindMethodByName(const std::string& full_name) const;
  const FieldDescriptor* FindExtensionByNumber(const Descriptor* extendee, int number) const;
  // Among extensions already built here or in the underlays; no lock and
  // no fallback, for code that runs under the pool's mutex.
  const FieldDescriptor* FindBuiltExtensionByNumber(const Descriptor* extendee,
                                                    int number) const;
  // Appends every known extension of `extendee`; not de-duplicated.
  void FindAllExtensions(const Descriptor* extendee,
                         std::vector<const FieldDescriptor*>* output) const;
  // The extension that the text format names by `name` on `extendee`.
  const FieldDescriptor* FindExtensionByTextName(const Descriptor* extendee,
                                                 const std::string& name) const;

  // The lookup behind lazy resolution: one leading "." removed, then the
  // locked full-name lookup.
  Symbol LookupLazyName(TextPiece name) const;

  bool enforce_dependencies() const { return enforce_dependencies_; }
  bool lazily_build_dependencies() const { return lazily_build_dependencies_; }

 private:
  friend class DescriptorBuilder;
  friend class FieldDescriptor;
  friend class LazyTypeRef;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;
  friend class internal::DescriptorBuilderTestPeer;

  // Stand-ins for types and files that are missing, made when the pool
  // allows placeholders; they live in the pool's storage and enter no
  // table. MakePlaceholder returns the null symbol for a name that is not a
  // qualified name. The plain forms expect the pool's mutex to be held.
  Symbol MakePlaceholder(TextPiece name, PlaceholderKind kind) const;
  Symbol MakePlaceholderLocked(TextPiece name, PlaceholderKind kind) const;
  FileDescriptor* MakePlaceholderFile(TextPiece name) const;
  FileDescriptor* MakePlaceholderFileLocked(TextPiece name) const;

  // Where inside an option value in braces the text parser found an error
  // (its line and column in the value); unknown when `line` is negative.
  struct OptionValuePlace {
    int32_t line = -1;
    int32_t column = -1;
  };
  // One error or warning of a build, as it reaches a collector or the log.
  struct BuildReport {
    bool warning = false;
    std::string element_name;
    const Message* descriptor = nullptr;  // a part of the build's description
    ErrorCollector::ErrorLocation location = ErrorCollector::ErrorLocation::OTHER;
    OptionValuePlace value_place = {};  // known: the collector's AddErrorInOptionValue
    std::string text;
  };
  // What a build's reports share: its collector, its file name, its
  // number (unique in the process, telling the log which build an error
  // belongs to) and, in a pool with a lock, its description, which each
  // report's `descriptor` points into and which lives until the last of
  // them is delivered.
  struct ReportingBuild {
    ErrorCollector* collector = nullptr;
    std::string filename;
    std::shared_ptr<const FileDescriptorTvx> description;
    uint64_t serial = 0;
  };
  // The record for a build that makes its first report.
  static std::shared_ptr<const ReportingBuild> NewReportingBuild(
      ErrorCollector* collector, const std::string& filename,
      std::shared_ptr<const FileDescriptorTvx> description);
  // Hands one report of `build` to its collector, or logs it without one:
  // an error after the heading that names the build's file, written again
  // whenever another build's error was logged since this build's last (a
  // nested build's, or another thread's). Heading and error are records of
  // their own, handed to the log handler with no lock of the log's held, so
  // the records of threads logging at once may interleave.
  static void DeliverReport(const ReportingBuild& build, const BuildReport& report);

  // A build in a pool with a lock runs under the lock, and its reports wait
  // until the thread holds no pool lock: a collector or log handler may
  // look things up in any pool, and so does printing options that did not
  // parse back.
  struct DeferredReport {
    // Out of line, where Message is complete.
    DeferredReport(std::shared_ptr<const ReportingBuild> build, BuildReport report);
    DeferredReport(DeferredReport&&) noexcept;
    DeferredReport& operator=(DeferredReport&&) noexcept;
    ~DeferredReport();

    std::shared_ptr<const ReportingBuild> build;
    BuildReport report;
    // Options that did not parse back, printed on delivery after the text:
    // the unparsed options, then "\nParsing attempt:  " and the attempt.
    std::unique_ptr<Message> unparsed;
    std::unique_ptr<Message> attempt;
  };
  // The printed part of a report of options that did not parse back.
  static std::string UnparsedOptionsText(const Message& unparsed, const Message& attempt);

  // Runs `body` with the pool's mutex held, when the pool has one, and
  // returns what it returns; then, with the mutex released, hands the
  // reports of the builds it made on (HandOnReports). Every locked scope of
  // a pool goes through here. When a collector destroyed the pool, it
  // returns the value-initialized result (null) instead, as what `body`
  // found went with the pool. When `body` throws, the reports made before
  // are handed on all the same and the exception goes on; an exception
  // from a collector leaves through the caller, dropping the reports not
  // delivered yet.
  template <typename Body>
  auto WithLock(const char* entry_point, const Body& body) const -> decltype(body());

  // Holds the pool's mutex, when it has one, for one scope, naming the
  // entry point that takes it, and counts it among the pool locks its
  // thread holds (HandOnReports reads the count). Built with TARVEX_CHECK_POOL_LOCKS (the
  // sanitizer build) each thread also keeps a mark of which pool locks it
  // holds, and taking one it already holds is a FATAL naming both entry
  // points instead of a deadlock. Releasing the lock hands the reports its
  // builds deferred to `reports`, for WithLock to hand on.
  class MaybeLock {
   public:
    MaybeLock(const DescriptorPool* pool, const char* entry_point,
              std::vector<DeferredReport>* reports);
    ~MaybeLock();
    MaybeLock(const MaybeLock&) = delete;
    MaybeLock& operator=(const MaybeLock&) = delete;

   private:
    friend class DescriptorPool;  // reads the marks
    const DescriptorPool* pool_;
    std::vector<DeferredReport>* reports_;
#ifdef TARVEX_CHECK_POOL_LOCKS
    const char* entry_point_;
    const MaybeLock* outer_;
#endif
  };
  // FATAL (in the sanitizer build) when this thread already holds `pool`'s
  // lock; `entry_point` names the caller. No-op elsewhere.
  static void CheckLockNotHeld(const DescriptorPool* pool, const char* entry_point);

  // What a pool's reports are delivered under: its reporting lock, taken
  // for one call's reports at a time, so that the pool never enters its
  // collector from two threads at once. The lock is recursive, as a
  // collector's own lookup may fail a build whose reports are delivered on
  // the same thread, inside its call. Shared with the reports waiting for
  // delivery on any thread and with each delivery in progress, so that it
  // outlives a pool that a collector destroys; the pool's destructor closes
  // it (waiting for a delivery on another thread to end), and the reports
  // of a closed desk are dropped, as their collector may be gone with the
  // pool.
  struct ReportingDesk {
    std::recursive_mutex mutex;
    // Set under `mutex`; read under it by deliveries, and without it by
    // the lookup whose delivery ended, to learn whether its pool is gone.
    std::atomic<bool> closed{false};
  };
  // The reports of pools whose locked scopes ended while their thread still
  // held another pool's lock, per thread (null while nothing waits),
  // grouped by pool: one entry per pool, the entries in the order in which
  // each pool's first such scope ended, each entry's reports in the order
  // made. They are delivered entry by entry: reports made in P, then Q, then
  // P again reach the collectors as P's two, then Q's.
  struct WaitingReports;
  static std::vector<WaitingReports>*& ThisThreadsWaitingReports();
  // Moves `reports` to the end of their desk's entry, made when it has none.
  static void AddWaitingReports(std::vector<WaitingReports>* waiting,
                                const std::shared_ptr<ReportingDesk>& desk,
                                std::vector<DeferredReport>* reports);
  // Empties `reports`, with the pool's mutex released: while the thread
  // holds another pool's lock, into the thread's waiting reports; else
  // these join their pool's entry of the thread's waiting reports, which
  // are then delivered, each pool's under its reporting desk. When a
  // collector throws, the reports not delivered yet, of every pool, are
  // dropped and the exception goes on. False when a collector destroyed
  // this pool meanwhile: nothing of the pool is read after that collector's
  // call (the delivery holds its desk), and the caller must not touch it
  // either. With nothing to hand on, it reads nothing of the pool.
  [[nodiscard]] bool HandOnReports(std::vector<DeferredReport>* reports) const;
  // Delivers `reports` under `desk`, until it is closed.
  static void DeliverReports(ReportingDesk& desk, std::vector<DeferredReport>* reports);
  // In a pool without a lock, at the end of BuildFile: delivers the reports
  // its build deferred, under the pool's desk (made for the first build
  // that reports). False when a collector or the log handler destroyed the
  // pool meanwhile: nothing of the pool is read after that call, and the
  // caller must not touch it either.
  [[nodiscard]] bool DeliverBuildReports();

  // LookupLazyName for a caller that already holds the pool's mutex (the
  // lazy steps take it before their once flags).
  Symbol LookupLazyNameLocked(TextPiece name) const;

  // Forgets the failures of the previous top-level lookup; with the mutex
  // held.
  void ClearFailureCaches() const;
  Symbol FindSymbolOfKind(const std::string& full_name, const char* entry_point) const {
    return PoolTables::FindSymbolInPool(this, full_name, entry_point);
  }

  // Fallback loading, with the mutex held: true when a file was built that
  // may answer the lookup.
  bool TryLoadFileFromFallback(const std::string& name) const;
  bool TryLoadSymbolFromFallback(const std::string& full_name) const;
  bool TryLoadExtensionFromFallback(const Descriptor* extendee, int number) const;
  // Loads, once per type, every extension the database knows for it.
  void TryLoadAllExtensionsFromFallback(const Descriptor* extendee) const;
  // Builds one schema file into the pool (with the descriptor builder); the
  // reports of a failed build keep the description until they are
  // delivered.
  const FileDescriptor* BuildFileFromDatabase(
      std::shared_ptr<const FileDescriptorTvx> proto) const;
  // Whether a dotted prefix of the name is an already built symbol other
  // than a package.
  bool IsSubSymbolOfBuiltType(TextPiece full_name) const;

  std::unique_ptr<std::mutex> mutex_;
  DescriptorDatabase* fallback_database_ = nullptr;
  ErrorCollector* default_error_collector_ = nullptr;
  const DescriptorPool* underlay_ = nullptr;
  std::unique_ptr<PoolTables> tables_;
  bool enforce_dependencies_ = true;
  bool lazily_build_dependencies_ = false;
  bool allow_placeholders_ = false;
  bool strict_weak_imports_ = false;
  std::map<std::string, bool> unused_import_track_files_;
  // Filled by builds: under the mutex, emptied when it is released; in a
  // pool without one, emptied when BuildFile's build has ended.
  mutable std::vector<DeferredReport> deferred_reports_;
  // Taken while the pool's deferred reports are delivered (with no lock of
  // this pool held). Made with a pool that has a mutex, and by the first
  // BuildFile that reports in one without.
  std::shared_ptr<ReportingDesk> reporting_desk_;
};

template <typename Body>
auto DescriptorPool::WithLock(const char* entry_point, const Body& body) const
    -> decltype(body()) {
  std::vector<DeferredReport> reports;
  const auto locked = [&]() -> decltype(body()) {
    MaybeLock lock(this, entry_point, &reports);
    return body();
  };
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      locked();
      (void)HandOnReports(&reports);
    } else {
      auto result = locked();
      if (!HandOnReports(&reports)) return decltype(body()){};
      return result;
    }
  } catch (...) {
    // The lock is released by now. Reports a collector has not received
    // yet were taken out of `reports` and the thread's waiting reports
    // before delivery began, so a collector that throws is not called again
    // here, and nothing is left to read of a pool it destroyed before.
    (void)HandOnReports(&reports);
    throw;
  }
}

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_POOL_H_
