// The listings that every database offers on top of its own operations.
#include "veltra/tarvex/descriptor_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

using testing::MakeFile;

// Lists one more file name than it can hand out.
class ListsAGhost : public SimpleDescriptorDatabase {
 public:
  bool FindAllFileNames(std::vector<std::string>* output) override {
    SimpleDescriptorDatabase::FindAllFileNames(output);
    output->push_back("ghost");
    return true;
  }
};

TEST(DescriptorDatabaseListingTest, PackagesAndMessageNamesOfEveryFile) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx nested = MakeFile("n", "a", {"Outer"});
  DescriptorTvx* inner = nested.mutable_message_type(0)->add_nested_type();
  inner->set_name("Inner");
  inner->add_nested_type()->set_name("Deepest");
  nested.add_enum_type()->set_name("NotListed");
  ASSERT_TRUE(database.Add(nested));
  ASSERT_TRUE(database.Add(MakeFile("b", "b", {"Z", "Y"})));
  ASSERT_TRUE(database.Add(MakeFile("c", "", {"Top"})));
  ASSERT_TRUE(database.Add(MakeFile("d", "a")));

  std::vector<std::string> packages{"kept"};
  ASSERT_TRUE(database.FindAllPackageNames(&packages));
  EXPECT_EQ(packages, (std::vector<std::string>{"kept", "", "a", "b"}));

  std::vector<std::string> messages;
  ASSERT_TRUE(database.FindAllMessageNames(&messages));
  EXPECT_EQ(messages, (std::vector<std::string>{"Top", "a.Outer", "a.Outer.Inner",
                                                "a.Outer.Inner.Deepest", "b.Y", "b.Z"}));
}

TEST(DescriptorDatabaseListingTest, AListedFileThatCannotBeFetchedFailsTheListing) {
  ListsAGhost database;
  ASSERT_TRUE(database.Add(MakeFile("real", "p", {"M"})));
  std::vector<std::string> output{"kept"};
  testing::LogCapture log;
  EXPECT_FALSE(database.FindAllPackageNames(&output));
  EXPECT_FALSE(database.FindAllMessageNames(&output));
  EXPECT_EQ(output, std::vector<std::string>{"kept"});
  EXPECT_EQ(log.records(),
            std::vector<std::string>(2, "81: File not found in database (unexpected): ghost"));
}

TEST(DescriptorDatabaseListingTest, AMessageWithoutANameIsFatal) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx file = MakeFile("f", "p");
  file.add_message_type()->add_nested_type();
  ASSERT_TRUE(database.Add(file));
  std::vector<std::string> output;
  EXPECT_EQ(testing::FatalOf([&] { database.FindAllMessageNames(&output); }),
            "51: CHECK failed: desc_tvx.has_name(): ");
}

}  // namespace
}  // namespace veltra::tarvex
