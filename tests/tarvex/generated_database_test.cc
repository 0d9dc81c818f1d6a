// The process-wide generated database, filled by the start-up registration
// of the schema files linked into this program (here the descriptor schema).
#include "veltra/tarvex/generated_database.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace veltra::tarvex {
namespace {

TEST(GeneratedDatabaseTest, HoldsTheDescriptorSchemaFromStartUp) {
  const internal::GeneratedFileTable* table = DescriptorDescriptorTable();
  ASSERT_TRUE(table->registered);
  FileDescriptorTvx file;
  ASSERT_TRUE(GeneratedDatabase()->FindFileByName(table->file_name, &file));
  // Parsing the embedded bytes and serializing the result must give the same bytes back. The size
  // is passed because the encoded data may contain NULs.
  EXPECT_EQ(testing::Serialized(file), std::string(table->encoded_file, table->encoded_size));

  std::string name;
  // An enum value nested inside a message must still lead to the file that declares it.
  EXPECT_TRUE(GeneratedDatabase()->FindFileNameContainingSymbol(
      "veltra.tarvex.FieldDescriptorTvx.Type.TYPE_INT32", &name));
  EXPECT_EQ(name, table->file_name);
  EXPECT_EQ(GeneratedDatabase(), GeneratedDatabase());
}

TEST(GeneratedDatabaseTest, ARefusedRegistrationIsFatal) {
  const internal::GeneratedFileTable* table = DescriptorDescriptorTable();
  // Both refusals below must produce exactly this text: the first adds a file that start-up
  // already registered, the second adds bytes that do not parse.
  const std::string expected =
      "1936: CHECK failed: GeneratedDatabase()->Add(encoded_file_descriptor, size): ";
  EXPECT_EQ(testing::FatalOf([&] {
              DescriptorPool::AddGeneratedFile(table->encoded_file, table->encoded_size);
            }),
            expected);
  // Both bytes have the varint continuation bit set, so the first tag never ends within the size
  // of 2, which leaves out the literal's own NUL.
  static const char kGarbage[] = "\xff\xff";
  EXPECT_EQ(testing::FatalOf([&] { DescriptorPool::AddGeneratedFile(kGarbage, 2); }), expected);
}

TEST(GeneratedDatabaseTest, NewFilesAreIndexedWithoutBeingBuilt) {
  // Never freed, because the database goes on pointing at these bytes after the test returns.
  static const std::string* const bytes =
      new std::string(testing::Serialized(testing::MakeFile("extra/gen.tvx", "extra", {"M"})));
  DescriptorPool::AddGeneratedFile(bytes->data(), static_cast<int>(bytes->size()));
  FileDescriptorTvx file;
  EXPECT_TRUE(GeneratedDatabase()->FindFileContainingSymbol("extra.M", &file));
  // The lookup above went to the database alone; a lookup through the pool would be what builds
  // the file.
  EXPECT_FALSE(DescriptorPool::InternalGeneratedPool()->InternalIsFileLoaded("extra/gen.tvx"));
}

// Files may register (on first use of their metadata) while another thread
// looks files up through the generated pool; every lookup reorganizes the
// database's index, so the two must not overlap.
TEST(GeneratedDatabaseTest, RegistrationDuringGeneratedPoolLookups) {
  static auto* const registered = new std::deque<std::string>;
  // All files are serialized before the thread starts, so it spends its time registering, and the
  // deque is only read from then on.
  for (int i = 0; i < 1000; ++i) {
    registered->push_back(testing::Serialized(testing::MakeFile(
        "race/f" + std::to_string(i) + ".tvx", "race", {"M" + std::to_string(i)})));
  }
  std::thread adder([] {
    for (const std::string& bytes : *registered) {
      DescriptorPool::AddGeneratedFile(bytes.data(), static_cast<int>(bytes.size()));
    }
  });
  DescriptorPool* pool = DescriptorPool::InternalGeneratedPool();
  // The results are ignored, since this loop is there to overlap with the registrations. The
  // message name changes on each pass, so a miss remembered from an earlier pass cannot answer for
  // it.
  for (int i = 0; i < 1000; ++i) {
    pool->FindFileByName("race/absent.tvx");
    pool->FindMessageTypeByName("race.Absent" + std::to_string(i));
  }
  // The last file, race/f999.tvx, is certain to be registered only after the join. Finding its
  // message then shows that the many earlier misses did not hide files added later.
  adder.join();
  EXPECT_NE(pool->FindMessageTypeByName("race.M999"), nullptr);
}

}  // namespace
}  // namespace veltra::tarvex
