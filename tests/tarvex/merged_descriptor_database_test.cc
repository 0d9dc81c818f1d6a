/*
 * Checks how a merged descriptor database combines the answers of an ordered list of sources. The
 * fixture fills three in-memory databases whose files and symbols overlap, and its tests ask the
 * merged view for files by name, symbol or extension number and check which source's answer came
 * back. Those sources also count the find calls they receive, which lets a test prove that a later
 * source was not consulted. Further tests build their own lists, to unite extension numbers and to
 * cover a list with no sources.
 */
#include "veltra/tarvex/merged_descriptor_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

using testing::AddExtension;
using testing::MakeFile;

// A simple database that counts the questions it is asked.
class CountingDatabase : public SimpleDescriptorDatabase {
 public:
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    ++questions;
    return SimpleDescriptorDatabase::FindFileByName(name, output);
  }
  bool FindFileContainingSymbol(const std::string& name, FileDescriptorTvx* output) override {
    ++questions;
    return SimpleDescriptorDatabase::FindFileContainingSymbol(name, output);
  }
  bool FindFileContainingExtension(const std::string& type, int32_t number,
                                   FileDescriptorTvx* output) override {
    ++questions;
    return SimpleDescriptorDatabase::FindFileContainingExtension(type, number, output);
  }

  // Public so that a test can set it back to zero just before the calls it measures.
  // FindAllExtensionNumbers is not overridden, so it is not counted.
  int questions = 0;
};

class MergedDatabaseTest : public ::testing::Test {
 protected:
  MergedDatabaseTest() {
    // a: shared.tvx (package a), only_a.tvx
    // b: shared.tvx (package b, defines b.Hidden, extension 5 of p.T),
    //    only_b.tvx (defines b.Visible, extension 6 of p.T)
    // c: other.tvx (defines b.Hidden too)
    a_.Add(MakeFile("shared.tvx", "a", {"A"}));
    a_.Add(MakeFile("only_a.tvx", "", {"OnlyA"}));
    FileDescriptorTvx shared_b = MakeFile("shared.tvx", "b", {"Hidden"});
    AddExtension(&shared_b, "hidden_ext", ".p.T", 5);
    b_.Add(shared_b);
    FileDescriptorTvx only_b = MakeFile("only_b.tvx", "b", {"Visible"});
    AddExtension(&only_b, "visible_ext", ".p.T", 6);
    b_.Add(only_b);
    c_.Add(MakeFile("other.tvx", "b", {"Hidden"}));
  }

  CountingDatabase a_, b_, c_;
  // Keeps pointers to the three sources, so it is declared after them: members are destroyed in
  // reverse order, and the sources outlive it. The order in the list is the order of precedence.
  MergedDescriptorDatabase merged_{std::vector<DescriptorDatabase*>{&a_, &b_, &c_}};
};

TEST_F(MergedDatabaseTest, EarlierSourcesTakePrecedence) {
  FileDescriptorTvx out;
  ASSERT_TRUE(merged_.FindFileByName("shared.tvx", &out));
  EXPECT_EQ(out.package(), "a");
  ASSERT_TRUE(merged_.FindFileByName("other.tvx", &out));
  // No file defines b.Visible.x; the lookup succeeds through the enclosing symbol b.Visible.
  ASSERT_TRUE(merged_.FindFileContainingSymbol("b.Visible.x", &out));
  EXPECT_EQ(out.name(), "only_b.tvx");
  ASSERT_TRUE(merged_.FindFileContainingExtension("p.T", 6, &out));
  EXPECT_EQ(out.name(), "only_b.tvx");
}

TEST_F(MergedDatabaseTest, ASymbolInAFileThatAnEarlierSourceHidesIsNotFound) {
  FileDescriptorTvx out;
  a_.questions = b_.questions = c_.questions = 0;
  // b_ finds b.Hidden in its shared.tvx, but a_ has a file of the same name that takes precedence.
  // The answer is therefore false, although c_ could offer other.tvx.
  EXPECT_FALSE(merged_.FindFileContainingSymbol("b.Hidden", &out));
  EXPECT_EQ(c_.questions, 0);  // the search stops at the source that found it
  EXPECT_EQ(out.package(), "b");  // the output keeps what that source wrote
  EXPECT_FALSE(merged_.FindFileContainingExtension("p.T", 5, &out));
  EXPECT_EQ(c_.questions, 0);
}

TEST_F(MergedDatabaseTest, ExtensionNumbersAreUnitedAscending) {
  SimpleDescriptorDatabase first, second, silent;
  FileDescriptorTvx f1 = MakeFile("f1", "");
  AddExtension(&f1, "e5", ".p.T", 5);
  AddExtension(&f1, "e3", ".p.T", 3);
  first.Add(f1);
  FileDescriptorTvx f2 = MakeFile("f2", "");
  AddExtension(&f2, "e3", ".p.T", 3);
  AddExtension(&f2, "e7", ".p.T", 7);
  second.Add(f2);
  MergedDescriptorDatabase merged(std::vector<DescriptorDatabase*>{&silent, &first, &second});
  std::vector<int32_t> numbers{100};
  EXPECT_TRUE(merged.FindAllExtensionNumbers("p.T", &numbers));
  // Only the appended part is sorted and freed of duplicates: 100 stays in front, while 5, 3 and
  // 3, 7 become 3, 5, 7.
  EXPECT_EQ(numbers, (std::vector<int32_t>{100, 3, 5, 7}));
  // A type that no source extends gives false and leaves the four earlier numbers in place.
  EXPECT_FALSE(merged.FindAllExtensionNumbers("p.U", &numbers));
  EXPECT_EQ(numbers.size(), 4u);
}

TEST(MergedDatabaseEmptyTest, NoSourcesAnswerNothingAndNothingIsListed) {
  MergedDescriptorDatabase merged(std::vector<DescriptorDatabase*>{});
  FileDescriptorTvx out;
  std::vector<int32_t> numbers;
  std::vector<std::string> names{"kept"};
  EXPECT_FALSE(merged.FindFileByName("x", &out));
  EXPECT_FALSE(merged.FindFileContainingSymbol("x", &out));
  EXPECT_FALSE(merged.FindFileContainingExtension("x", 1, &out));
  EXPECT_FALSE(merged.FindAllExtensionNumbers("x", &numbers));
  // Listing is not offered, so neither are the package and message lists.
  EXPECT_FALSE(merged.FindAllFileNames(&names));
  EXPECT_FALSE(merged.FindAllPackageNames(&names));
  EXPECT_FALSE(merged.FindAllMessageNames(&names));
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace veltra::tarvex
