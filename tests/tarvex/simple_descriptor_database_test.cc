/*
 * Exercises a descriptor database that indexes whole files and answers lookups by file name,
 * symbol and extension. Each test adds small file descriptors to a new database, then queries it
 * or checks why an addition was refused. Lookups return a bool and fill an output argument, which
 * several tests prime with old values to show whether a call replaces, extends or leaves them.
 */
#include "veltra/tarvex/simple_descriptor_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex {
namespace {

using testing::AddExtension;
using testing::LogCapture;
using testing::MakeFile;
using testing::Serialized;

std::string FileOfSymbol(SimpleDescriptorDatabase* database, const std::string& symbol) {
  FileDescriptorTvx out;
  return database->FindFileContainingSymbol(symbol, &out) ? out.name() : "<none>";
}

TEST(SimpleDatabaseTest, FindsCopiesByNameSymbolAndExtension) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx file = MakeFile("a/b.tvx", "a.b", {"M"});
  // The extension sits inside a.b.M.N, so finding (x.Y, 9) below requires indexing to descend into
  // nested messages. The extendee is stored with a leading dot but queried without it.
  DescriptorTvx* nested_type = file.mutable_message_type(0)->add_nested_type();
  nested_type->set_name("N");
  FieldDescriptorTvx* nested = nested_type->add_extension();
  nested->set_name("deep");
  nested->set_extendee(".x.Y");
  nested->set_number(9);
  file.add_enum_type()->set_name("E");
  AddExtension(&file, "ext", ".a.b.M", 100);
  file.add_service()->set_name("S");
  ASSERT_TRUE(database.Add(file));
  // Renames only the caller's object; the lookups below still expect a/b.tvx, so Add must have
  // kept its own copy.
  file.set_name("changed after adding");
  ASSERT_TRUE(database.AddAndOwn(new FileDescriptorTvx(MakeFile("top.tvx", "", {"T"}))));

  // A name below a known symbol resolves to that symbol's file: V is never declared here, yet
  // a.b.E.V finds E's file. a.b.MN shares leading characters with a.b.M but has no dot after them,
  // so it finds nothing, and neither does the bare package a.b.
  for (const auto& [symbol, expected] : std::vector<std::pair<std::string, std::string>>{
           {"a.b.M", "a/b.tvx"}, {"a.b.M.f", "a/b.tvx"}, {"a.b.E.V", "a/b.tvx"},
           {"a.b.ext", "a/b.tvx"}, {"a.b.S", "a/b.tvx"}, {"T", "top.tvx"},
           {"a.b.MN", "<none>"}, {"a.b", "<none>"}, {"a.b.M2", "<none>"}, {"S", "<none>"}}) {
    EXPECT_EQ(FileOfSymbol(&database, symbol), expected) << symbol;
  }

  FileDescriptorTvx out;
  ASSERT_TRUE(database.FindFileByName("a/b.tvx", &out));
  EXPECT_EQ(out.enum_type(0).name(), "E");
  EXPECT_TRUE(database.FindFileContainingExtension("x.Y", 9, &out));
  EXPECT_EQ(out.name(), "a/b.tvx");
  // Marks the output so that the two failed lookups can be seen to leave it unchanged.
  out.set_name("untouched");
  EXPECT_FALSE(database.FindFileContainingExtension("a.b.M", 9, &out));
  EXPECT_FALSE(database.FindFileByName("a/b", &out));
  EXPECT_EQ(out.name(), "untouched");

  // Three old entries against two results show that the vector's contents are replaced, not
  // overwritten in part or extended.
  std::vector<std::string> names{"stale", "stale", "stale"};
  EXPECT_TRUE(database.FindAllFileNames(&names));
  EXPECT_EQ(names, (std::vector<std::string>{"a/b.tvx", "top.tvx"}));
}

TEST(SimpleDatabaseTest, ExtensionNumbersAscendAndOnlyForTheType) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx file = MakeFile("f", "");
  for (int number : {30, 10, 20}) AddExtension(&file, "e" + std::to_string(number), ".p.T", number);
  AddExtension(&file, "other", ".p.T2", 5);
  // Number 5 would turn up in the result for p.T if extendees were matched by prefix in either
  // direction.
  AddExtension(&file, "shorter", ".p", 5);
  ASSERT_TRUE(database.Add(file));
  // The 1 must survive because numbers are appended, unlike the file names in the test above; the
  // unknown type p.U then adds nothing.
  std::vector<int32_t> numbers{1};
  EXPECT_TRUE(database.FindAllExtensionNumbers("p.T", &numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 10, 20, 30}));
  EXPECT_FALSE(database.FindAllExtensionNumbers("p.U", &numbers));
  EXPECT_EQ(numbers.size(), 4u);
}

// Each case adds the `existing` files, then `refused`, which must fail with
// exactly `record`.
TEST(SimpleDatabaseTest, RefusedAdditionsLogWhy) {
  struct Case {
    std::vector<FileDescriptorTvx> existing;
    FileDescriptorTvx refused;
    std::string record;
  };
  FileDescriptorTvx with_extension = MakeFile("e1", "p");
  AddExtension(&with_extension, "e", ".a.M", 7);
  // File name and package differ from the first file's, so the pair (.a.M, 7) is the only thing
  // that can clash.
  FileDescriptorTvx same_extension = MakeFile("e2", "q");
  AddExtension(&same_extension, "e", ".a.M", 7);
  FileDescriptorTvx nameless_nested = MakeFile("n", "p", {"Outer"});
  nameless_nested.mutable_message_type(0)->add_nested_type();
  const std::vector<Case> cases = {
      {{MakeFile("x", "p")}, MakeFile("x", "q"), "120: File already exists in database: x"},
      {{}, nameless_nested, "121: Message type without a name in file: n"},
      {{}, MakeFile("x", "a b", {"M"}), "204: Invalid symbol name: a b.M"},
      {{}, MakeFile("x", "p", {"M-1"}), "204: Invalid symbol name: p.M-1"},
      {{MakeFile("x", "a.b", {"M"})},
       MakeFile("y", "a.b.M", {"X"}),
       "220: Symbol name \"a.b.M.X\" conflicts with the existing symbol \"a.b.M\"."},
      // a.B is the first key of the map and lies above "a".
      {{MakeFile("x", "a", {"B"})},
       MakeFile("y", "", {"a"}),
       "235: Symbol name \"a\" conflicts with the existing symbol \"a.B\"."},
      {{MakeFile("x", "a", {"B", "C"}), MakeFile("z", "0")},
       MakeFile("y", "", {"a"}),
       "235: Symbol name \"a\" conflicts with the existing symbol \"a.B\"."},
      {{with_extension},
       same_extension,
       "277: Extension conflicts with extension already in database: extend .a.M { e = 7 } "
       "from:e2"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SimpleDescriptorDatabase database;
    for (const FileDescriptorTvx& file : cases[i].existing) ASSERT_TRUE(database.Add(file)) << i;
    // Capturing starts after the existing files are in, so the records belong to the refused
    // addition alone.
    LogCapture log;
    EXPECT_FALSE(database.Add(cases[i].refused)) << i;
    EXPECT_EQ(log.records(), std::vector<std::string>{cases[i].record}) << i;
  }
}

TEST(SimpleDatabaseTest, RefusalsKeepTheFirstFileAndEarlierEntries) {
  SimpleDescriptorDatabase database;
  LogCapture log;
  ASSERT_TRUE(database.Add(MakeFile("twice", "first")));
  ASSERT_FALSE(database.Add(MakeFile("twice", "second")));
  FileDescriptorTvx out;
  ASSERT_TRUE(database.FindFileByName("twice", &out));
  EXPECT_EQ(out.package(), "first");

  // A package with a blank is not checked on its own.
  EXPECT_TRUE(database.Add(MakeFile("blank", "a b")));
  // Not transactional: symbols before the bad one stay and find the file.
  ASSERT_FALSE(database.Add(MakeFile("bad", "p", {"Ok", "M-1", "Later"})));
  // p.Ok was indexed before M-1 was rejected, so it is found although Add returned false; p.Later
  // was never reached.
  EXPECT_EQ(FileOfSymbol(&database, "p.Ok"), "bad");
  EXPECT_EQ(FileOfSymbol(&database, "p.Later"), "<none>");
}

}  // namespace
}  // namespace veltra::tarvex
