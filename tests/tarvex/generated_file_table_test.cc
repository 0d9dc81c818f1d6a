// Registration of schema file tables: once per file, imports first, at
// start-up or lazily from the first metadata request.
#include "veltra/tarvex/generated_file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex::internal {
namespace {

// A serialized schema file holding only its name (field 1), of 8 bytes.
#define TVX_TEST_SCHEMA(name) "\x0a" "\x08" name

// Constant-evaluated, so tables are ready before any initializer runs, as
// generated tables are.
constexpr GeneratedFileTable MakeTable(const char* encoded, const char* file_name,
                             std::once_flag* once,
                             GeneratedFileTable* const* dependencies,
                             int32_t dependency_count) {
  GeneratedFileTable table{};
  table.encoded_file = encoded;
  table.encoded_size = static_cast<int32_t>(std::char_traits<char>::length(encoded));
  table.file_name = file_name;
  table.once_flag = once;
  table.dependencies = dependencies;
  table.dependency_count = dependency_count;
  return table;
}

// The position of each table in the registration record; -1 when absent,
// -2 when recorded more than once.
std::vector<int> RegistrationPositions(
    const std::vector<const GeneratedFileTable*>& tables) {
  const std::vector<const GeneratedFileTable*>& record = RegisteredFileTables();
  std::vector<int> positions;
  for (const GeneratedFileTable* table : tables) {
    const auto count = std::count(record.begin(), record.end(), table);
    const auto found = std::find(record.begin(), record.end(), table);
    positions.push_back(count == 0   ? -1
                        : count > 1 ? -2
                                    : static_cast<int>(found - record.begin()));
  }
  return positions;
}

// --- A file registered by a start-up object, as generated files do -----------

std::once_flag base_once;
constinit GeneratedFileTable base_table =
    MakeTable(TVX_TEST_SCHEMA("base.tvx"), "base.tvx", &base_once, nullptr, 0);
GeneratedFileTable* const top_dependencies[] = {&base_table};
std::once_flag top_once;
constinit GeneratedFileTable top_table = MakeTable(TVX_TEST_SCHEMA("top0.tvx"),
                                         "top0.tvx", &top_once,
                                         top_dependencies, 1);
// Zero-initialised before any initializer runs, so it records whether
// registration ran before ordinary static objects.
std::atomic<int> registered_before_ordinary_statics;
StartupFileRegistrar top_registrar TVX_INIT_PRIORITY_HIGHEST(&top_table);
struct OrdinaryStatic {
  OrdinaryStatic() { registered_before_ordinary_statics = top_table.registered; }
} ordinary_static;

TEST(RegisterFileTableTest, StartupRegistrationRunsFirstWithImports) {
  EXPECT_EQ(registered_before_ordinary_statics.load(), 1);
  EXPECT_EQ(base_table.registered, 1);
  EXPECT_EQ(global_empty_string_ready.load(), 1);
  const std::vector<int> positions =
      RegistrationPositions({&base_table, &top_table});
  ASSERT_GE(positions[0], 0);
  EXPECT_GT(positions[1], positions[0]);
}

// --- Dependency graphs --------------------------------------------------------

TEST(RegisterFileTableTest, ImportsFirstAndEachFileOnce) {
  // d imports c and b; c imports a, a null slot and b; b imports a.
  static std::once_flag a_once, b_once, c_once, d_once;
  static GeneratedFileTable a =
      MakeTable(TVX_TEST_SCHEMA("dia1.tvx"), "dia1.tvx", &a_once, nullptr, 0);
  static GeneratedFileTable* const b_dependencies[] = {&a};
  static GeneratedFileTable b = MakeTable(TVX_TEST_SCHEMA("dia2.tvx"),
                                          "dia2.tvx", &b_once, b_dependencies, 1);
  static GeneratedFileTable* const c_dependencies[] = {&a, nullptr, &b};
  static GeneratedFileTable c = MakeTable(TVX_TEST_SCHEMA("dia3.tvx"),
                                          "dia3.tvx", &c_once, c_dependencies, 3);
  static GeneratedFileTable* const d_dependencies[] = {&c, &b};
  static GeneratedFileTable d = MakeTable(TVX_TEST_SCHEMA("dia4.tvx"),
                                          "dia4.tvx", &d_once, d_dependencies, 2);

  RegisterFileTable(&d);
  std::vector<int> positions = RegistrationPositions({&a, &b, &c, &d});
  ASSERT_GE(positions[0], 0);
  EXPECT_GT(positions[1], positions[0]);
  EXPECT_GT(positions[2], positions[1]);
  EXPECT_GT(positions[3], positions[2]);
  for (const GeneratedFileTable* table : {&a, &b, &c, &d}) {
    EXPECT_EQ(table->registered, 1);
  }

  // Again, directly and through another importer: nothing more happens.
  const size_t recorded = RegisteredFileTables().size();
  RegisterFileTable(&d);
  RegisterFileTable(&b);
  StartupFileRegistrar again(&c);
  EXPECT_EQ(RegisteredFileTables().size(), recorded);
  EXPECT_EQ(RegistrationPositions({&a, &b, &c, &d}), positions);
}

// --- Lazy registration from the first metadata request ------------------------

// The schema's own name differs from the table's file name, so the generated
// pool can never find the file and the build must fail after registering.
std::once_flag lazy_import_once;
GeneratedFileTable lazy_import = MakeTable(
    TVX_TEST_SCHEMA("lazi.tvx"), "lazi.tvx", &lazy_import_once, nullptr, 0);
GeneratedFileTable* const lazy_dependencies[] = {&lazy_import};
std::once_flag lazy_once;
GeneratedFileTable lazy_table =
    MakeTable(TVX_TEST_SCHEMA("lazt.tvx"), "not_in_any_pool.tvx",
              &lazy_once, lazy_dependencies, 1);
TypeMetadataPair lazy_metadata[1];
GeneratedFileTable* LazyTable() { return &lazy_table; }

class MutedLog {
 public:
  MutedLog() : previous_(SetLogHandler(nullptr)) {}
  ~MutedLog() { SetLogHandler(previous_); }

 private:
  LogHandler previous_;
};

TEST(FetchTypeMetadataTest, RegistersAnUnregisteredFileThenNeedsItsDescriptors) {
  MutedLog muted;
  ASSERT_EQ(lazy_table.registered, 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      FetchTypeMetadata(&LazyTable, &lazy_once, &lazy_metadata[0]);
      ADD_FAILURE() << "a file the pool cannot build must be fatal";
    } catch (const FatalException& error) {
      EXPECT_EQ(error.message(), "CHECK failed: file != nullptr: ");
    }
    // Registered (import first) before the build looked for descriptors;
    // the failed build leaves the once flag open, and a retry registers
    // nothing twice.
    EXPECT_EQ(lazy_table.registered, 1);
    const std::vector<int> positions =
        RegistrationPositions({&lazy_import, &lazy_table});
    ASSERT_GE(positions[0], 0);
    EXPECT_GT(positions[1], positions[0]);
  }
  EXPECT_THROW(EnsureFileMetadata(&lazy_table, false), FatalException);
  EXPECT_THROW(EnsureFileMetadata(&lazy_table, true), FatalException);
}

}  // namespace
}  // namespace veltra::tarvex::internal
