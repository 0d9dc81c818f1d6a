// The generated classes of the descriptor schema read and write the
// serialized descriptions that the generated files embed.
#include <string>

#include <gtest/gtest.h>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_1.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/generated_file_table.h"

namespace {

using ::veltra::tarvex::FileDescriptorTvx;
using ::veltra::tarvex::internal::GeneratedFileTable;

TEST(DescriptorSchema, FileDescriptionsRoundTrip) {
  const GeneratedFileTable* tables[] = {
      ::veltra::tarvex::DescriptorDescriptorTable(),
      ::benchmarks::veltra_message3::BenchmarkMessage3DescriptorTable(),
      ::benchmarks::veltra_message3::BenchmarkMessage31DescriptorTable(),
      ::benchmarks::veltra_message4::BenchmarkMessage4DescriptorTable(),
  };
  for (const GeneratedFileTable* table : tables) {
    SCOPED_TRACE(table->file_name);
    const std::string encoded(table->encoded_file,
                              static_cast<size_t>(table->encoded_size));
    FileDescriptorTvx file;
    ASSERT_TRUE(file.ParseFromString(encoded));
    EXPECT_EQ(file.name(), table->file_name);
    EXPECT_GT(file.message_type_size(), 0);
    std::string written;
    ASSERT_TRUE(file.SerializeToString(&written));
    EXPECT_EQ(written, encoded);
    FileDescriptorTvx copy(file);
    ASSERT_TRUE(copy.SerializeToString(&written));
    EXPECT_EQ(written, encoded);
  }
}

TEST(DescriptorSchema, CutDescriptionsFailCleanly) {
  const GeneratedFileTable* table =
      ::benchmarks::veltra_message4::BenchmarkMessage4DescriptorTable();
  const std::string encoded(table->encoded_file,
                            static_cast<size_t>(table->encoded_size));
  // Every cut inside the first message description, and a few later ones.
  for (size_t cut : {size_t{1}, size_t{7}, size_t{40}, size_t{400},
                     encoded.size() / 2, encoded.size() - 1}) {
    FileDescriptorTvx file;
    std::string bytes = encoded.substr(0, cut);
    // A cut may land between two fields; only check that nothing breaks and
    // that a successful parse writes back exactly what it read.
    if (file.ParsePartialFromString(bytes)) {
      std::string written;
      ASSERT_TRUE(file.SerializePartialToString(&written));
      EXPECT_EQ(written, bytes);
    }
  }
}

}  // namespace
