/*
 * Checks a database that indexes serialized file descriptions and answers lookups by file name,
 * symbol and extension. Tests build a description, turn it into bytes, hand those to Add or
 * AddCopy, then compare the lookups, listings or log records with exact expected values. Newly
 * added keys stay pending until a lookup merges them into the rest, so the order of additions and
 * lookups within a test matters, and several tests make a lookup just to force that merge. The
 * fixture gives each of its tests a new database, while the tests over the repository's schema
 * files build their own.
 */
#include "veltra/tarvex/encoded_descriptor_database.h"

#include <gtest/gtest.h>

#include <set>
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

// package a.b; message M { message N {} extend .x.Y { f = 5 } } enum E;
// extend .a.b.M { ext = 100 }; service S
FileDescriptorTvx RichFile() {
  FileDescriptorTvx file = MakeFile("a/b.tvx", "a.b", {"M"});
  DescriptorTvx* m = file.mutable_message_type(0);
  m->add_nested_type()->set_name("N");
  FieldDescriptorTvx* nested_ext = m->add_extension();
  nested_ext->set_name("f");
  nested_ext->set_extendee(".x.Y");
  nested_ext->set_number(5);
  file.add_enum_type()->set_name("E");
  AddExtension(&file, "ext", ".a.b.M", 100);
  file.add_service()->set_name("S");
  return file;
}

// Keeps the serialized bytes alive for as long as the database.
class EncodedDatabaseTest : public ::testing::Test {
 protected:
  bool Add(const FileDescriptorTvx& file) {
    stored_.push_back(Serialized(file));
    return database_.Add(stored_.back().data(), static_cast<int32_t>(stored_.back().size()));
  }
  std::string FileOfSymbol(const std::string& symbol) {
    FileDescriptorTvx out;
    return database_.FindFileContainingSymbol(symbol, &out) ? out.name() : "<none>";
  }
  // The list starts with "stale" so that an expected list without it also proves that
  // FindAllFileNames replaces what the output held. FindAllExtensionNumbers differs: it appends.
  std::vector<std::string> FileNames() {
    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(database_.FindAllFileNames(&names));
    return names;
  }

  std::vector<std::string> stored_{};  // bytes outlive the database below
  EncodedDescriptorDatabase database_;
};

TEST_F(EncodedDatabaseTest, FindsFilesByNameSymbolAndExtension) {
  ASSERT_TRUE(Add(RichFile()));
  ASSERT_TRUE(Add(MakeFile("top.tvx", "", {"M"})));

  FileDescriptorTvx out;
  ASSERT_TRUE(database_.FindFileByName("a/b.tvx", &out));
  // Comparing the bytes covers the whole description, nested types and extensions included, not
  // just its name.
  EXPECT_EQ(Serialized(out), Serialized(RichFile()));

  struct Case {
    const char* symbol;
    const char* file;
  };
  // A query matches an indexed symbol that equals it or encloses it up to a dot. So a.b.S.Call is
  // found through S although S declares no Call, while a.b.MN and a.b.M2 miss because M is
  // followed by no dot. Packages are not symbols, which is why a.b finds nothing, and a leading
  // dot is not stripped from the query.
  for (const Case& c : {Case{"a.b.M", "a/b.tvx"}, Case{"a.b.M.N", "a/b.tvx"},
                        Case{"a.b.M.f", "a/b.tvx"}, Case{"a.b.E", "a/b.tvx"},
                        Case{"a.b.ext", "a/b.tvx"}, Case{"a.b.S.Call", "a/b.tvx"},
                        Case{"M", "top.tvx"}, Case{"M.x", "top.tvx"}, Case{"a.b", "<none>"},
                        Case{"a", "<none>"}, Case{"a.b.MN", "<none>"}, Case{"a.b.M2", "<none>"},
                        Case{".M", "<none>"}, Case{"", "<none>"}}) {
    EXPECT_EQ(FileOfSymbol(c.symbol), c.file) << c.symbol;
  }

  // The description writes the extendee as .a.b.M, but the key has no leading dot, so callers must
  // drop it; the same query with the dot misses further down.
  EXPECT_TRUE(database_.FindFileContainingExtension("a.b.M", 100, &out));
  EXPECT_TRUE(database_.FindFileContainingExtension("x.Y", 5, &out));  // nested in M
  EXPECT_EQ(out.name(), "a/b.tvx");

  // A miss leaves the output as it was.
  out.set_name("untouched");
  EXPECT_FALSE(database_.FindFileContainingExtension("a.b.M", 101, &out));
  EXPECT_FALSE(database_.FindFileContainingExtension(".a.b.M", 100, &out));
  EXPECT_FALSE(database_.FindFileByName("a/b", &out));
  EXPECT_FALSE(database_.FindFileContainingSymbol("a.b.Q", &out));
  EXPECT_EQ(out.name(), "untouched");
}

TEST_F(EncodedDatabaseTest, ExtensionsWithoutLeadingDotAreNotIndexed) {
  FileDescriptorTvx file = MakeFile("f.tvx", "p");
  AddExtension(&file, "loose", "Foo", 1);
  ASSERT_TRUE(Add(file));
  FileDescriptorTvx out;
  // "oo" is what "Foo" would become if its first character were dropped without checking that it
  // is a dot. The file is accepted all the same, and the extension's own name p.loose is still
  // found.
  EXPECT_FALSE(database_.FindFileContainingExtension("oo", 1, &out));
  EXPECT_FALSE(database_.FindFileContainingExtension("Foo", 1, &out));
  EXPECT_TRUE(database_.FindFileContainingSymbol("p.loose", &out));
}

// Each case adds `first` (merged by a lookup when `merge_first`), then
// `second`, which must be refused with exactly `record`.
TEST_F(EncodedDatabaseTest, RefusedAdditionsLogWhy) {
  // The record is compared whole, including the number before the colon, so a change to either
  // part of a logged message has to be repeated here.
  struct Case {
    FileDescriptorTvx first;
    bool merge_first;
    FileDescriptorTvx second;
    std::string record;
  };
  // The extendee and number are the same for both files, while their packages p and q keep p.e and
  // q.e apart, so the extension key is the only thing left to collide.
  auto with_extension = [](FileDescriptorTvx file) {
    AddExtension(&file, "e", ".a.M", 7);
    return file;
  };
  const std::string conflict = "Symbol name \"a.b.M\" conflicts with the existing symbol ";
  std::vector<Case> cases;
  // Each conflict runs twice, because the existing key may still be pending or may already be
  // merged, and it has to be found in both states with the same message.
  for (bool merge : {false, true}) {
    cases.push_back({MakeFile("x", "p"), merge, MakeFile("x", "q"),
                     "641: File already exists in database: x"});
    // The new name a.b.M encloses the existing a.b.M.X, which is reported under 682. Where the
    // existing name equals or encloses the new one, as in the next two cases, the record starts
    // with 668.
    cases.push_back({MakeFile("x", "a.b.M", {"X"}), merge, MakeFile("y", "a.b", {"M"}),
                     "682: " + conflict + "\"a.b.M.X\"."});
    cases.push_back({MakeFile("x", "a.b", {"M"}), merge, MakeFile("y", "a.b.M", {"X"}),
                     "668: Symbol name \"a.b.M.X\" conflicts with the existing symbol "
                     "\"a.b.M\"."});
    cases.push_back({MakeFile("x", "a.b", {"M"}), merge, MakeFile("y", "a.b", {"M"}),
                     "668: " + conflict + "\"a.b.M\"."});
    // A message b in package a covers everything in package a.b, in either
    // order of addition.
    cases.push_back({MakeFile("x", "a", {"b"}), merge, MakeFile("y", "a.b", {"M"}),
                     "668: " + conflict + "\"a.b\"."});
    cases.push_back({MakeFile("y", "a.b", {"M"}), merge, MakeFile("x", "a", {"b"}),
                     "682: Symbol name \"a.b\" conflicts with the existing symbol \"a.b.M\"."});
    cases.push_back({with_extension(MakeFile("x", "p")), merge,
                     with_extension(MakeFile("y", "q")),
                     "756: Extension conflicts with extension already in database: "
                     "extend .a.M { e = 7 } from:y"});
  }
  cases.push_back({MakeFile("x", "p"), false, MakeFile("y", "a b"),
                   "631: Invalid package name: a b"});
  cases.push_back({MakeFile("x", "p"), false, MakeFile("y", "p", {"Ok", "M-1"}),
                   "703: Invalid symbol name: p.M-1"});

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A new database for each case keeps the names of one from colliding with the next, since the
    // cases reuse x, y and a.b.M.
    EncodedDescriptorDatabase database;
    const std::string first = Serialized(c.first);
    const std::string second = Serialized(c.second);
    ASSERT_TRUE(database.Add(first.data(), static_cast<int32_t>(first.size()))) << i;
    FileDescriptorTvx out;
    // Looking up a name that is not there is enough to merge, so the result is ignored.
    if (c.merge_first) database.FindFileByName("", &out);
    // Created only after the first addition and the lookup, so the records hold just what the
    // second addition logs.
    LogCapture log;
    EXPECT_FALSE(database.Add(second.data(), static_cast<int32_t>(second.size()))) << i;
    EXPECT_EQ(log.records(), std::vector<std::string>{c.record}) << i;
  }
}

// Only the keys right before and after a new name are checked; here they
// sit among many others, half merged and half still pending, with names
// that share all but their last characters.
TEST_F(EncodedDatabaseTest, ConflictsAreFoundAmongManyIndexedNames) {
  FileDescriptorTvx out;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(Add(MakeFile("crowd" + std::to_string(i), "p" + std::to_string(i % 4),
                             {"M" + std::to_string(i)})));
    if (i == 31) database_.FindFileByName("", &out);  // merges the first half
  }
  struct Case {
    const char* package;
    const char* message;
    const char* record;  // empty: accepted
  };
  // Message i sits in package p(i % 4), so M5 and M8 are merged, while M41 (41 % 4 = 1) is
  // pending. For p3 the pending names are M35, M39 and so on up to M63; M35 sorts first and is
  // reported although the merged p3.M11 sorts before it. The accepted names are near misses: p2.M1
  // is a prefix of p2.M10 but no dot follows, and M50 itself belongs to p2, not p1.
  const Case cases[] = {
      {"p1", "M5", "668: Symbol name \"p1.M5\" conflicts with the existing symbol \"p1.M5\"."},
      {"p1.M41", "X",
       "668: Symbol name \"p1.M41.X\" conflicts with the existing symbol \"p1.M41\"."},
      {"p0.M8", "Y", "668: Symbol name \"p0.M8.Y\" conflicts with the existing symbol \"p0.M8\"."},
      // The first pending key above is reported, before any merged one.
      {"", "p3", "682: Symbol name \"p3\" conflicts with the existing symbol \"p3.M35\"."},
      {"p1", "M50x", ""},
      {"p2", "M1", ""},
      {"p", "M0", ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // The package and message make each file name unique, so a refusal can only come from the
    // symbol. All cases share one database, and accepted names stay in it for the lookups below.
    const std::string file = std::string("new.") + c.package + "." + c.message;
    EXPECT_EQ(Add(MakeFile(file, c.package, {c.message})), c.record[0] == '\0') << file;
    EXPECT_EQ(log.records(), c.record[0] == '\0' ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.record})
        << file;
  }
  // The added ".f" makes each lookup go through the enclosing message: i = 41 asks for p1.M41.f
  // and must still get crowd41, which shows that the refused files displaced nothing.
  for (int i = 0; i < 64; ++i) {
    const std::string symbol = "p" + std::to_string(i % 4) + ".M" + std::to_string(i) + ".f";
    EXPECT_EQ(FileOfSymbol(symbol), "crowd" + std::to_string(i)) << symbol;
  }
  EXPECT_EQ(FileOfSymbol("p1.M50x.f"), "new.p1.M50x");
  EXPECT_EQ(FileOfSymbol("p2.M1"), "new.p2.M1");
  EXPECT_EQ(FileOfSymbol("p.M0"), "new.p.M0");
  EXPECT_EQ(FileOfSymbol("p3"), "<none>");
}

TEST_F(EncodedDatabaseTest, RefusedFileKeepsWhatWasIndexedBeforeTheFailure) {
  LogCapture log;
  // Keys go in one by one: the file name, then p.Ok, then p.M-1 fails and p.Later is never
  // reached. A false result therefore does not mean that nothing was indexed, and lookups may
  // still read the refused file's bytes.
  ASSERT_FALSE(Add(MakeFile("bad.tvx", "p", {"Ok", "M-1", "Later"})));
  EXPECT_EQ(FileOfSymbol("p.Ok"), "bad.tvx");
  EXPECT_EQ(FileOfSymbol("p.Later"), "<none>");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"bad.tvx"});

  // A package that is refused indexes nothing, not even the name.
  ASSERT_FALSE(Add(MakeFile("blank.tvx", "a b", {"M"})));
  FileDescriptorTvx out;
  EXPECT_FALSE(database_.FindFileByName("blank.tvx", &out));

  // The first of two files with one name stays the one handed out.
  ASSERT_TRUE(Add(MakeFile("twice.tvx", "first")));
  ASSERT_FALSE(Add(MakeFile("twice.tvx", "second")));
  ASSERT_TRUE(database_.FindFileByName("twice.tvx", &out));
  EXPECT_EQ(out.package(), "first");
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"bad.tvx", "twice.tvx"}));
}

TEST_F(EncodedDatabaseTest, MessageTypesWithoutANameAreRefusedWhenAdded) {
  // A nameless message type at the top and one nested in a named type.
  FileDescriptorTvx top = MakeFile("top.tvx", "p", {"Ok"});
  top.add_message_type();
  FileDescriptorTvx nested = MakeFile("nested.tvx", "q", {"Outer"});
  // The nameless type lies between Outer and Inner, both of which have names, so the check has to
  // descend into nested types to meet it.
  nested.mutable_message_type(0)->add_nested_type()->add_nested_type()->set_name("Inner");
  for (const FileDescriptorTvx& file : {top, nested}) {
    const std::string bytes = Serialized(file);
    LogCapture log;
    EXPECT_FALSE(database_.AddCopy(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(log.records(),
              std::vector<std::string>{"560: Message type without a name in file: " + file.name()});
  }
  // Nothing of either file was indexed, so the listings never meet them.
  ASSERT_TRUE(Add(MakeFile("fine.tvx", "r", {"M"})));
  EXPECT_EQ(FileNames(), std::vector<std::string>{"fine.tvx"});
  // p.Ok comes before the nameless type in its file, so its absence shows that the names are
  // checked before anything is indexed. An invalid name such as M-1 is met only during indexing
  // and leaves the earlier keys behind.
  EXPECT_EQ(FileOfSymbol("p.Ok"), "<none>");
  std::vector<std::string> messages;
  ASSERT_TRUE(database_.FindAllMessageNames(&messages));
  EXPECT_EQ(messages, std::vector<std::string>{"r.M"});
}

TEST_F(EncodedDatabaseTest, EmptyDatabaseAndEmptyFile) {
  FileDescriptorTvx out;
  std::vector<int32_t> numbers{9};
  EXPECT_FALSE(database_.FindFileByName("", &out));
  EXPECT_FALSE(database_.FindFileContainingSymbol("M", &out));
  EXPECT_FALSE(database_.FindFileContainingExtension("M", 1, &out));
  EXPECT_FALSE(database_.FindAllExtensionNumbers("M", &numbers));
  EXPECT_EQ(numbers, std::vector<int32_t>{9});
  EXPECT_TRUE(FileNames().empty());

  // Zero bytes are an empty description: a file with an empty name.
  EXPECT_TRUE(database_.Add("", 0));
  EXPECT_TRUE(database_.FindFileByName("", &out));
  LogCapture log;
  // A null pointer with size 0 counts as the same empty description, so it is refused for its
  // duplicate empty name and not as invalid data.
  EXPECT_FALSE(database_.Add(nullptr, 0));
  EXPECT_EQ(log.records(), std::vector<std::string>{"641: File already exists in database: "});
}

TEST_F(EncodedDatabaseTest, FileNamesListPendingThenMergedEntries) {
  FileDescriptorTvx out;
  ASSERT_TRUE(Add(MakeFile("b", "")));
  ASSERT_TRUE(Add(MakeFile("a", "")));
  database_.FindFileByName("a", &out);
  ASSERT_TRUE(Add(MakeFile("d", "")));
  ASSERT_TRUE(Add(MakeFile("c", "")));
  // Each group is sorted on its own: the pending c and d come first, then the merged a and b. The
  // listing itself does not merge.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"c", "d", "a", "b"}));
  // A symbol lookup that misses still merges the pending file names, so the next listing is one
  // sorted run.
  database_.FindFileContainingSymbol("x", &out);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(EncodedDatabaseTest, ExtensionNumbersAscendAfterWhatTheOutputHeld) {
  for (int number : {300, 100, 200, -4}) {
    FileDescriptorTvx file = MakeFile("f" + std::to_string(number), "");
    // Adding 4 keeps a minus sign out of the symbol name, where a hyphen is refused: -4 gives e0
    // and 300 gives e304. The file name f-4 has no such limit.
    AddExtension(&file, "e" + std::to_string(number + 4), ".p.T", number);
    // p.T2 shares its first characters with p.T and has the same numbers, so matching the extendee
    // by prefix alone would list each number twice.
    AddExtension(&file, "o" + std::to_string(number + 4), ".p.T2", number);
    ASSERT_TRUE(Add(file));
  }
  std::vector<int32_t> numbers{7};
  EXPECT_TRUE(database_.FindAllExtensionNumbers("p.T", &numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{7, 100, 200, 300}));  // negatives not listed
  EXPECT_FALSE(database_.FindAllExtensionNumbers("p", &numbers));
  EXPECT_EQ(numbers.size(), 4u);
}

TEST_F(EncodedDatabaseTest, FileNameOfSymbolWithOrWithoutTheNameFirst) {
  FileDescriptorTvx file = MakeFile("named.tvx", "p", {"M"});
  ASSERT_TRUE(Add(file));
  // The same description with the package written before the name.
  std::string late_name = "\x12\x01q" + Serialized(MakeFile("", "", {"N"}));
  // The name now follows the message, so it cannot be taken from the front of the bytes. A hex
  // escape runs on for as long as hex digits follow; it ends here only because "l" is not one, so
  // a name starting with a to f would need a split literal.
  late_name += "\x0a\x08late.tvx";
  stored_.push_back(late_name);
  ASSERT_TRUE(database_.Add(stored_.back().data(), static_cast<int32_t>(late_name.size())));

  std::string name;
  EXPECT_TRUE(database_.FindFileNameContainingSymbol("p.M.inner", &name));
  EXPECT_EQ(name, "named.tvx");
  EXPECT_TRUE(database_.FindFileNameContainingSymbol("q.N", &name));
  EXPECT_EQ(name, "late.tvx");
  EXPECT_FALSE(database_.FindFileNameContainingSymbol("q", &name));
  EXPECT_EQ(name, "late.tvx");
}

TEST_F(EncodedDatabaseTest, AddCopyKeepsItsOwnBytes) {
  std::string bytes = Serialized(RichFile());
  ASSERT_TRUE(database_.AddCopy(bytes.data(), static_cast<int32_t>(bytes.size())));
  // Overwrites the caller's buffer at the same size. A lookup that still read from it would fail
  // to parse.
  bytes.assign(bytes.size(), '\xff');
  FileDescriptorTvx out;
  ASSERT_TRUE(database_.FindFileContainingSymbol("a.b.M.N", &out));
  EXPECT_EQ(out.name(), "a/b.tvx");

  LogCapture log;
  EXPECT_FALSE(database_.AddCopy(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_EQ(log.records(),
            std::vector<std::string>{
                "559: Invalid file descriptor data passed to EncodedDescriptorDatabase::Add()."});
}

TEST_F(EncodedDatabaseTest, StoredBytesThatNoLongerParseAreNotHandedOut) {
  std::string bytes = Serialized(RichFile());
  ASSERT_TRUE(database_.Add(bytes.data(), static_cast<int32_t>(bytes.size())));
  bytes[bytes.size() - 1] = '\xff';  // now ends inside a varint
  FileDescriptorTvx out;
  // Both keys are still in the index. The lookup fails because it parses the stored bytes again,
  // and Add refers to the caller's buffer instead of copying it.
  EXPECT_FALSE(database_.FindFileByName("a/b.tvx", &out));
  EXPECT_FALSE(database_.FindFileContainingSymbol("a.b.E", &out));
}

// The descriptions of the repository's schema files, as the build writes
// them and as the programs embed them.
TEST(EncodedDatabaseSchemaFilesTest, IndexesEveryRealSchemaFile) {
  const std::vector<testing::SchemaDescription> schemas = testing::ReadSchemaDescriptions();
  EncodedDescriptorDatabase database;
  for (const auto& schema : schemas) {
    // Add keeps referring to these bytes. The vector is const and declared before the database, so
    // they stay in place until after the database is destroyed.
    ASSERT_TRUE(database.Add(schema.bytes.data(), static_cast<int32_t>(schema.bytes.size())))
        << schema.registered_name;
  }

  std::vector<std::string> names;
  ASSERT_TRUE(database.FindAllFileNames(&names));
  std::vector<std::string> expected_names;
  for (const auto& schema : schemas) expected_names.push_back(schema.registered_name);
  // Sets are compared because the listing is sorted by key while the expected names follow the
  // order in which the schemas were read.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            std::set<std::string>(expected_names.begin(), expected_names.end()));

  for (const auto& schema : schemas) {
    FileDescriptorTvx file;
    ASSERT_TRUE(database.FindFileByName(schema.registered_name, &file));
    EXPECT_EQ(Serialized(file), schema.bytes) << schema.registered_name;
    // Without a package the prefix must be empty, not ".", since a symbol with a leading dot is
    // never found.
    const std::string prefix = file.package().empty() ? "" : file.package() + ".";
    for (const DescriptorTvx& message : file.message_type()) {
      std::string found;
      ASSERT_TRUE(database.FindFileNameContainingSymbol(prefix + message.name(), &found));
      EXPECT_EQ(found, schema.registered_name);
      for (const FieldDescriptorTvx& field : message.field()) {
        ASSERT_TRUE(database.FindFileNameContainingSymbol(
            prefix + message.name() + "." + field.name(), &found));
        EXPECT_EQ(found, schema.registered_name);
      }
    }
    for (const FieldDescriptorTvx& extension : file.extension()) {
      FileDescriptorTvx containing;
      // substr(1) drops the leading dot to match the index key. It relies on each extendee being
      // fully qualified, and would throw on an empty one.
      ASSERT_TRUE(database.FindFileContainingExtension(extension.extendee().substr(1),
                                                       extension.number(), &containing));
      EXPECT_EQ(containing.name(), schema.registered_name);
    }
  }

  std::vector<std::string> messages;
  ASSERT_TRUE(database.FindAllMessageNames(&messages));
  // binary_search needs sorted input, so this also depends on the order of the listing. The name
  // is that of a nested type, which the listing must include.
  EXPECT_TRUE(std::binary_search(messages.begin(), messages.end(),
                                 "veltra.tarvex.DescriptorTvx.ExtensionRange"));
  std::vector<std::string> packages;
  ASSERT_TRUE(database.FindAllPackageNames(&packages));
  EXPECT_TRUE(std::binary_search(packages.begin(), packages.end(), "veltra.tarvex"));
  EXPECT_TRUE(std::is_sorted(packages.begin(), packages.end()));
}

TEST(EncodedDatabaseSchemaFilesTest, CutOrCorruptedDescriptionsAreRefusedOrIndexedSafely) {
  const std::vector<testing::SchemaDescription> schemas = testing::ReadSchemaDescriptions();
  std::string bytes;
  for (const auto& schema : schemas) {
    if (schema.registered_name == "veltra/tarvex/descriptor.tvx") bytes = schema.bytes;
  }
  // An empty string here would make the modulo operations below divide by zero.
  ASSERT_FALSE(bytes.empty());
  testing::LogCapture log;
  // The fixed start and the wrapping unsigned arithmetic give the same 400 mutations in every run,
  // so a failing round can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    std::string mutated = bytes;
    seed = seed * 1103515245u + 12345u;
    // Even rounds cut the bytes to between 0 and size - 1, so at least one is lost. Odd rounds
    // keep the length and overwrite three positions, which may coincide or receive the value they
    // already had.
    if (round % 2 == 0) {
      mutated.resize(seed % mutated.size());
    } else {
      for (int flips = 0; flips < 3; ++flips) {
        seed = seed * 1103515245u + 12345u;
        mutated[(seed >> 8) % mutated.size()] = static_cast<char>(seed >> 24);
      }
    }
    EncodedDescriptorDatabase database;
    // Refusal is an accepted outcome for a mutated description. If it is taken, though, exactly
    // one file must be listed, and its bytes must still parse when looked up by that name, even if
    // the mutation changed the name.
    if (database.AddCopy(mutated.data(), static_cast<int32_t>(mutated.size()))) {
      std::vector<std::string> names;
      FileDescriptorTvx out;
      database.FindAllFileNames(&names);
      ASSERT_EQ(names.size(), 1u);
      EXPECT_TRUE(database.FindFileByName(names[0], &out));
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
