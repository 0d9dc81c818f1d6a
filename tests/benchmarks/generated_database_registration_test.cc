// Every dataset schema file linked into a program is in the generated
// database from start-up, byte for byte as embedded, and none is built into
// descriptors until it is looked up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_1.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_4.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_5.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_6.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_7.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_8.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_1.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_2.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_3.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_database.h"

namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::GeneratedDatabase;
using veltra::tarvex::internal::GeneratedFileTable;

namespace m3 = benchmarks::veltra_message3;
namespace m4 = benchmarks::veltra_message4;

// The list is kept by hand: a newly included schema file is covered by the loops over it only
// after its accessor is added here. The last entry is the library's own descriptor schema, which
// goes through the same checks as the datasets.
std::vector<GeneratedFileTable*> AllTables() {
  return {
           benchmarks::BenchmarksDescriptorTable(),
           benchmarks::tvx3::BenchmarkMessage1Tvx3DescriptorTable(),
           benchmarks::tvx2::BenchmarkMessage1Tvx2DescriptorTable(),
           benchmarks::tvx2::BenchmarkMessage2DescriptorTable(),
           m3::BenchmarkMessage3DescriptorTable(), m3::BenchmarkMessage31DescriptorTable(),
           m3::BenchmarkMessage32DescriptorTable(), m3::BenchmarkMessage33DescriptorTable(),
           m3::BenchmarkMessage34DescriptorTable(), m3::BenchmarkMessage35DescriptorTable(),
           m3::BenchmarkMessage36DescriptorTable(), m3::BenchmarkMessage37DescriptorTable(),
           m3::BenchmarkMessage38DescriptorTable(), m4::BenchmarkMessage4DescriptorTable(),
           m4::BenchmarkMessage41DescriptorTable(), m4::BenchmarkMessage42DescriptorTable(),
           m4::BenchmarkMessage43DescriptorTable(), veltra::tarvex::DescriptorDescriptorTable()};
}

// The generated pool is shared by the whole process and the tests below build files in it, so the
// not-loaded check holds only while this test runs before them, as gtest's definition order has
// it.
TEST(GeneratedDatabaseRegistrationTest, EveryLinkedSchemaFileIsIndexed) {
  for (GeneratedFileTable* table : AllTables()) {
    SCOPED_TRACE(table->file_name);
    ASSERT_TRUE(table->registered);
    FileDescriptorTvx file;
    ASSERT_TRUE(GeneratedDatabase()->FindFileByName(table->file_name, &file));
    std::string bytes;
    ASSERT_TRUE(file.SerializeToString(&bytes));
    // The length is passed because encoded bytes may hold zeros, where a plain C string would end.
    // Equality also needs the fields to be written back in the embedded order.
    EXPECT_EQ(bytes, std::string(table->encoded_file, table->encoded_size));
    // A file without a package must not give its symbols a leading dot: package benchmarks.tvx3
    // turns VeltraMessage1 into benchmarks.tvx3.VeltraMessage1, while an empty one leaves the bare
    // name. Only top-level messages are looked up, not nested ones.
    const std::string prefix = file.package().empty() ? "" : file.package() + ".";
    for (int i = 0; i < file.message_type_size(); ++i) {
      std::string found;
      EXPECT_TRUE(GeneratedDatabase()->FindFileNameContainingSymbol(
          prefix + file.message_type(i).name(), &found));
      EXPECT_EQ(found, table->file_name);
    }
    // Asked last, so it also shows that finding the file and its symbols in the database built
    // nothing in the pool.
    EXPECT_FALSE(DescriptorPool::InternalGeneratedPool()->InternalIsFileLoaded(table->file_name));
  }
}

// A lookup builds the type's file; its imports follow only when used.
TEST(GeneratedDatabaseRegistrationTest, TheGeneratedPoolBuildsFilesAndImportsOnDemand) {
  DescriptorPool* pool = DescriptorPool::InternalGeneratedPool();
  const GeneratedFileTable* main_file = m4::BenchmarkMessage4DescriptorTable();
  const GeneratedFileTable* first_import = m4::BenchmarkMessage41DescriptorTable();
  // Stops the test if the import is already built, since the later checks could then no longer
  // tell which call built it.
  ASSERT_FALSE(pool->InternalIsFileLoaded(first_import->file_name));

  const veltra::tarvex::Descriptor* type =
      pool->FindMessageTypeByName("benchmarks.veltra_message4.VeltraMessage4");
  ASSERT_NE(type, nullptr);
  const veltra::tarvex::FileDescriptor* file = type->file();
  EXPECT_EQ(file->name(), main_file->file_name);
  EXPECT_FALSE(pool->InternalIsFileLoaded(first_import->file_name));

  ASSERT_GT(file->dependency_count(), 0);
  // Asking for dependency(0) is what builds the import, so the not-loaded check has to stand
  // before this line and the loaded one after it. The count check above keeps index 0 in range.
  ASSERT_NE(file->dependency(0), nullptr);
  EXPECT_EQ(file->dependency(0)->name(), first_import->file_name);
  EXPECT_TRUE(pool->InternalIsFileLoaded(first_import->file_name));

  // Built lazily, the file still copies back to its embedded description.
  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  std::string bytes;
  ASSERT_TRUE(copy.SerializeToString(&bytes));
  EXPECT_EQ(bytes, std::string(main_file->encoded_file, main_file->encoded_size));
}

// Every compiled-in file, built lazily by the generated pool, copies back to
// the description it was registered with.
TEST(GeneratedDatabaseRegistrationTest, EveryFileBuiltByTheGeneratedPoolCopiesBack) {
  for (GeneratedFileTable* table : AllTables()) {
    SCOPED_TRACE(table->file_name);
    // Some message4 files may already have been built by the test above; the lookup must return a
    // file either way.
    const veltra::tarvex::FileDescriptor* file =
        DescriptorPool::InternalGeneratedPool()->FindFileByName(table->file_name);
    ASSERT_NE(file, nullptr);
    FileDescriptorTvx copy;
    // The copy is made from the built descriptors, not from the embedded bytes, so a detail lost
    // while building shows up as a byte difference.
    file->CopyTo(&copy);
    std::string bytes;
    ASSERT_TRUE(copy.SerializeToString(&bytes));
    EXPECT_EQ(bytes, std::string(table->encoded_file, table->encoded_size));
  }
}

}  // namespace
