// The listings that every database offers on top of its own operations.
#include "veltra/tarvex/descriptor_database.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
  // The ghost comes after the real names. Lookup by name is inherited unchanged, so fetching
  // "ghost" fails because no such file was added.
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

  // The existing entry shows that results are appended. The new ones follow in sorted order and
  // without duplicates: "a" appears once although files "n" and "d" both use it, and file "c"
  // contributes the empty package.
  std::vector<std::string> packages{"kept"};
  ASSERT_TRUE(database.FindAllPackageNames(&packages));
  EXPECT_EQ(packages, (std::vector<std::string>{"kept", "", "a", "b"}));

  std::vector<std::string> messages;
  ASSERT_TRUE(database.FindAllMessageNames(&messages));
  // Nested messages are listed at every depth under their full names, and the enum is left out.
  // File "c" has no package, so "Top" gets no leading dot. Z was added before Y, yet the names
  // come out sorted.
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
  // The file "real" could be fetched, yet neither its package nor its message shows up: a failed
  // listing leaves the output as it was.
  EXPECT_EQ(output, std::vector<std::string>{"kept"});
  // One equal record for each of the two calls. The leading 81 is the source line that logged it,
  // so moving that statement changes the expected text.
  EXPECT_EQ(log.records(),
            std::vector<std::string>(2, "81: File not found in database (unexpected): ghost"));
}

// Lists one file and hands it out as it is, without checking or indexing it.
class ServesOneFile : public DescriptorDatabase {
 public:
  explicit ServesOneFile(FileDescriptorTvx file) : file_(std::move(file)) {}
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    if (name != file_.name()) return false;
    output->CopyFrom(file_);
    return true;
  }
  // The symbol and extension lookups find nothing; the listing under test needs just the file
  // names and the lookup by name.
  bool FindFileContainingSymbol(const std::string&, FileDescriptorTvx*) override { return false; }
  bool FindFileContainingExtension(const std::string&, int32_t, FileDescriptorTvx*) override {
    return false;
  }
  bool FindAllFileNames(std::vector<std::string>* output) override {
    *output = {file_.name()};
    return true;
  }

 private:
  FileDescriptorTvx file_;
};

TEST(DescriptorDatabaseListingTest, AMessageWithoutANameIsRefusedWhenAdded) {
  FileDescriptorTvx file = MakeFile("f", "p", {"Named"});
  // The nested message gets no name, while its parent has one.
  file.mutable_message_type(0)->add_nested_type();
  SimpleDescriptorDatabase database;
  {
    testing::LogCapture log;
    EXPECT_FALSE(database.Add(file));
  }
  std::vector<std::string> output;
  EXPECT_TRUE(database.FindAllMessageNames(&output));
  // Not even "p.Named" is listed, so the refusal covers the whole file and not just the nameless
  // message.
  EXPECT_TRUE(output.empty());

  // A database of one's own that hands such a file out fails the listing's
  // check.
  ServesOneFile serving(file);
  // The failed check throws out of the listing, and FatalOf turns the exception into text. The 51
  // is again the source line of the check, and nothing follows the last colon because the check
  // adds no message of its own.
  EXPECT_EQ(testing::FatalOf([&] { serving.FindAllMessageNames(&output); }),
            "51: CHECK failed: desc_tvx.has_name(): ");
}

}  // namespace
}  // namespace veltra::tarvex
