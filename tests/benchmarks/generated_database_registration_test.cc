// Every dataset schema file linked into a program is in the generated
// database from start-up, byte for byte as embedded, and none is built into
// descriptors until it is looked up.
#include <gtest/gtest.h>

#include <string>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_database.h"

namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::GeneratedDatabase;
using veltra::tarvex::internal::GeneratedFileTable;

TEST(GeneratedDatabaseRegistrationTest, EveryLinkedSchemaFileIsIndexed) {
  for (GeneratedFileTable* table :
       {benchmarks::BenchmarksDescriptorTable(), benchmarks::tvx3::BenchmarkMessage1Tvx3DescriptorTable(),
        benchmarks::tvx2::BenchmarkMessage1Tvx2DescriptorTable(),
        benchmarks::tvx2::BenchmarkMessage2DescriptorTable(),
        veltra::tarvex::DescriptorDescriptorTable()}) {
    SCOPED_TRACE(table->file_name);
    ASSERT_TRUE(table->registered);
    FileDescriptorTvx file;
    ASSERT_TRUE(GeneratedDatabase()->FindFileByName(table->file_name, &file));
    std::string bytes;
    ASSERT_TRUE(file.SerializeToString(&bytes));
    EXPECT_EQ(bytes, std::string(table->encoded_file, table->encoded_size));
    const std::string prefix = file.package().empty() ? "" : file.package() + ".";
    for (int i = 0; i < file.message_type_size(); ++i) {
      std::string found;
      EXPECT_TRUE(GeneratedDatabase()->FindFileNameContainingSymbol(
          prefix + file.message_type(i).name(), &found));
      EXPECT_EQ(found, table->file_name);
    }
    EXPECT_FALSE(DescriptorPool::InternalGeneratedPool()->InternalIsFileLoaded(table->file_name));
  }
}

}  // namespace
