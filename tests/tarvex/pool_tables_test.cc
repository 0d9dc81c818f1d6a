// Pool storage, name forms, the pool-wide indexes with their checkpoints,
// and the per-file indexes.
#include "veltra/tarvex/pool_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/descriptor_test_peer.h"

namespace veltra::tarvex {
namespace {

using internal::DescriptorTestPeer;

// The two forms differ only in the first letter. Both drop underscores and raise the letter after
// one, so "_foo" becomes "Foo"; the JSON form stops there, while camel case with lower_first set
// lowers the first letter again and gives "foo".
TEST(NameFormsTest, CamelCaseAndJsonNames) {
  struct Case {
    const char* name;
    const char* camel;  // lower_first
    const char* json;
  };
  const Case kCases[] = {
      {"foo_bar_baz", "fooBarBaz", "fooBarBaz"},
      {"_foo", "foo", "Foo"},
      {"FooBar", "fooBar", "FooBar"},
      {"foo__bar", "fooBar", "fooBar"},
      {"foo_1", "foo1", "foo1"},
      {"foo_bar", "fooBar", "fooBar"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ToCamelCase(c.name, true), c.camel) << c.name;
    EXPECT_EQ(ToJsonName(c.name), c.json) << c.name;
  }
  // With lower_first false the first letter is raised instead, even though no underscore precedes
  // it.
  EXPECT_EQ(ToCamelCase("foo_bar", false), "FooBar");
}

// Entry 0 holds the short name and entry 1 the full name. Derived forms get entries from 2 on, and
// only when no existing entry can serve, so callers must read them through the three indexes and
// not at fixed positions.
TEST(PoolTablesTest, FieldNamesStoreEachDistinctFormOnce) {
  PoolTables tables;
  const std::string scope = "p.M";

  PoolTables::FieldNames foo = tables.AllocateFieldNames("foo", scope, nullptr);
  EXPECT_EQ(foo.names[0], "foo");
  EXPECT_EQ(foo.names[1], "p.M.foo");
  // "foo" is already its own lower-case, camel-case and JSON form, so all three indexes point back
  // at entry 0.
  EXPECT_EQ(foo.lowercase_index, 0);
  EXPECT_EQ(foo.camelcase_index, 0);
  EXPECT_EQ(foo.json_index, 0);

  // Camel-case and JSON share entry 2; the lower-case form is the name.
  PoolTables::FieldNames foo_bar = tables.AllocateFieldNames("foo_bar", scope, nullptr);
  EXPECT_EQ(foo_bar.lowercase_index, 0);
  EXPECT_EQ(foo_bar.camelcase_index, 2);
  EXPECT_EQ(foo_bar.json_index, 2);
  EXPECT_EQ(foo_bar.names[2], "fooBar");

  // An explicit JSON name equal to the camel-case name shares its entry.
  const std::string same_as_camel = "fooBar";
  EXPECT_EQ(tables.AllocateFieldNames("foo_bar", scope, &same_as_camel).json_index, 2);

  // All forms differ: five entries.
  const std::string json = "custom";
  // An empty scope adds no leading dot, so the full name equals the short one yet still keeps
  // entry 1. The derived forms then fill entries 2 to 4, with JSON last.
  PoolTables::FieldNames all = tables.AllocateFieldNames("Foo_Bar", "", &json);
  EXPECT_EQ(all.names[1], "Foo_Bar");
  EXPECT_EQ(all.names[all.lowercase_index], "foo_bar");
  EXPECT_EQ(all.names[all.camelcase_index], "fooBar");
  EXPECT_EQ(all.names[all.json_index], "custom");
  EXPECT_EQ(all.json_index, 4);
}

TEST(PoolArenaTest, AllocateBytesSizeBoundaries) {
  PoolTables tables;
  const PoolArena& arena = DescriptorTestPeer::Arena(tables);

  // A request for no bytes returns null and records nothing, so null here means empty, not
  // failure.
  EXPECT_EQ(tables.AllocateBytes(0), nullptr);
  EXPECT_EQ(arena.num_allocations(), 0);

  struct Case {
    size_t size;
    int allocations_added;  // a heap block adds its kind-0 record
  };
  // Each size must add exactly one allocation, on both sides of the step from 1912 to 1913 bytes.
  // The first and last byte are written to show that the full size was handed out.
  for (const Case& c : {Case{1, 1}, Case{1912, 1}, Case{1913, 1}, Case{10000, 1}}) {
    const int before = arena.num_allocations();
    auto* bytes = static_cast<unsigned char*>(tables.AllocateBytes(c.size));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 1;
    bytes[c.size - 1] = 2;  // the whole size is usable (ASan checks)
    EXPECT_EQ(arena.num_allocations() - before, c.allocations_added) << c.size;
  }
}

TEST(PoolArenaTest, CellsOfManySizesAreDistinctAndUsable) {
  PoolTables tables;
  std::vector<std::pair<unsigned char*, size_t>> cells;
  for (int i = 0; i < 600; ++i) {
    // Since 37 and 200 share no factor, the 600 rounds go through every size from 1 to 200 three
    // times in mixed order: i = 0 gives 1, i = 1 gives 38, i = 6 gives 23.
    size_t size = 1 + (i * 37) % 200;
    auto* cell = static_cast<unsigned char*>(tables.AllocateBytes(size));
    for (size_t j = 0; j < size; ++j) cell[j] = static_cast<unsigned char>(i);
    cells.emplace_back(cell, size);
  }
  // The check waits until every cell is filled, because an overlap shows only once a later cell
  // has written over an earlier one.
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t j = 0; j < cells[i].second; ++j) {
      ASSERT_EQ(cells[i].first[j], static_cast<unsigned char>(i)) << i;
    }
  }
  // A null source gives an empty string whatever length is passed. With a real source the length
  // decides, so 3 of the 6 characters are copied.
  std::string* text = tables.AllocateString(nullptr, 5);
  EXPECT_EQ(*text, "");
  EXPECT_EQ(*tables.AllocateString("abcdef", 3), "abc");
}

// Two stand-in records whose kind tag makes them symbols.
struct TestRecords {
  // The records live in storage owned by the tables, so this struct frees nothing and its pointers
  // are good only while the tables exist. The number after each name is its length, 3 for "a.b".
  explicit TestRecords(PoolTables* tables) {
    package_a = static_cast<PackageRecord*>(tables->AllocateBytes(sizeof(PackageRecord)));
    *package_a = {SymbolKind::PACKAGE, "a", 1, StringHash("a"), nullptr};
    package_b = static_cast<PackageRecord*>(tables->AllocateBytes(sizeof(PackageRecord)));
    *package_b = {SymbolKind::PACKAGE, "a.b", 3, StringHash("a.b"), nullptr};
  }
  PackageRecord* package_a;
  PackageRecord* package_b;
};

TEST(PoolTablesTest, SymbolsAreFoundByFullNameAndDuplicatesRefused) {
  PoolTables tables;
  TestRecords records(&tables);
  EXPECT_TRUE(tables.AddSymbol("a", Symbol(records.package_a)));
  EXPECT_TRUE(tables.AddSymbol("a.b", Symbol(records.package_b)));

  EXPECT_EQ(tables.FindSymbol("a").package_record(), records.package_a);
  EXPECT_EQ(tables.FindSymbol("a.b").package_record(), records.package_b);
  // Lookup needs the exact full name: "a.c" does not fall back to its registered parent "a".
  EXPECT_TRUE(tables.FindSymbol("a.c").IsNull());
  EXPECT_TRUE(tables.FindSymbol("").IsNull());
  // A lookup that brings its name's hash finds the same.
  EXPECT_EQ(tables.FindSymbol("a.b", StringHash("a.b")).package_record(), records.package_b);

  // A second record under a taken name is refused and the first stays.
  auto* again = static_cast<PackageRecord*>(tables.AllocateBytes(sizeof(PackageRecord)));
  *again = {SymbolKind::PACKAGE, "a", 1, StringHash("a"), nullptr};
  // The refused record has the same contents as the first, so only the pointer comparison below
  // can tell which of them stayed.
  EXPECT_FALSE(tables.AddSymbol("a", Symbol(again)));
  EXPECT_EQ(tables.FindSymbol("a").package_record(), records.package_a);
}

// Builds a file whose message M has field x and an extension range, plus one extension of that M.
// The package prefixes every symbol, so files with different packages fit in one pool without
// clashing.
FileSpec FileWithExtension(const std::string& name, const std::string& package, int number) {
  FileSpec file;
  file.name = name;
  file.package = package;
  MessageSpec message;
  message.name = "M";
  message.fields = {{.name = "x", .number = 1}};
  message.extension_ranges = {{100, 200}};
  file.message_types = {message};
  file.extensions = {{.name = "ext", .number = number, .extendee = package + ".M"}};
  return file;
}

TEST(PoolTablesTest, RollbackRestoresTablesAndStorage) {
  DescriptorPool pool;
  PoolTables& tables = DescriptorTestPeer::Tables(&pool);
  const FileDescriptor* kept = DescriptorTestPeer::Build(&pool, FileWithExtension("a.tvx", "a", 100));
  const PoolArena& arena = DescriptorTestPeer::Arena(tables);

  // The counts are taken after the first file is committed, so the rollback must return to this
  // state and not to an empty pool.
  const size_t symbols = DescriptorTestPeer::SymbolCount(tables);
  const size_t files = DescriptorTestPeer::FileCount(tables);
  const size_t extensions = DescriptorTestPeer::ExtensionCount(tables);
  const int allocations = arena.num_allocations();
  const int blocks = DescriptorTestPeer::BlockCount(arena);

  // A file large enough to need blocks of its own, then rolled back.
  FileSpec big = FileWithExtension("b.tvx", "b", 150);
  for (int i = 0; i < 200; ++i) {
    big.message_types[0].fields.push_back({.name = "field_" + std::to_string(i), .number = i + 2});
  }
  // With commit false the checkpoint stays open, yet the file can already be found. The rollback
  // releases its storage, so `failed` must not be used after that point.
  const FileDescriptor* failed = DescriptorTestPeer::Build(&pool, big, /*commit=*/false);
  EXPECT_EQ(tables.FindFile("b.tvx"), failed);
  // Without this growth the later block count comparison would pass even if rollback released no
  // blocks.
  EXPECT_GT(DescriptorTestPeer::BlockCount(arena), blocks);
  tables.RollbackToLastCheckpoint();

  EXPECT_EQ(DescriptorTestPeer::SymbolCount(tables), symbols);
  EXPECT_EQ(DescriptorTestPeer::FileCount(tables), files);
  EXPECT_EQ(DescriptorTestPeer::ExtensionCount(tables), extensions);
  EXPECT_EQ(arena.num_allocations(), allocations);
  EXPECT_EQ(DescriptorTestPeer::BlockCount(arena), blocks);
  EXPECT_EQ(tables.FindFile("b.tvx"), nullptr);
  EXPECT_TRUE(tables.FindSymbol("b.M").IsNull());
  // The package symbol was added along with the file and has to go too, not just the message.
  EXPECT_TRUE(tables.FindSymbol("b").IsNull());

  // What was committed before is untouched and the pool still grows.
  EXPECT_EQ(tables.FindFile("a.tvx"), kept);
  EXPECT_EQ(tables.FindSymbol("a.M.x").field_descriptor(), kept->message_type(0)->field(0));
  EXPECT_EQ(tables.FindExtension(kept->message_type(0), 100), kept->extension(0));
  // Building the same spec again also proves the rollback complete, since a leftover "b.M" would
  // be refused as a duplicate.
  EXPECT_NE(DescriptorTestPeer::Build(&pool, big), nullptr);
  EXPECT_NE(tables.FindSymbol("b.M.field_199").field_descriptor(), nullptr);
}

// Checkpoints nest like a stack. Clearing an inner one does not make its changes final; they pass
// to the checkpoint around it and can still be undone there.
TEST(PoolTablesTest, NestedCheckpointsCommitOnlyAtTheOutermost) {
  DescriptorPool pool;
  PoolTables& tables = DescriptorTestPeer::Tables(&pool);

  tables.AddCheckpoint();  // outer
  DescriptorTestPeer::Build(&pool, FileWithExtension("a.tvx", "a", 100));  // inner, cleared
  DescriptorTestPeer::Build(&pool, FileWithExtension("b.tvx", "b", 101), /*commit=*/false);
  tables.RollbackToLastCheckpoint();  // undoes b only
  EXPECT_NE(tables.FindFile("a.tvx"), nullptr);
  EXPECT_EQ(tables.FindFile("b.tvx"), nullptr);

  // a was added under the still-open outer checkpoint: rolling that back
  // removes it too.
  tables.RollbackToLastCheckpoint();
  EXPECT_EQ(tables.FindFile("a.tvx"), nullptr);
  EXPECT_TRUE(tables.FindSymbol("a.M").IsNull());
  EXPECT_EQ(DescriptorTestPeer::ExtensionCount(tables), 0u);
  // Nothing was allocated before the outer checkpoint, so undoing it brings the count back to
  // zero.
  EXPECT_EQ(DescriptorTestPeer::Arena(tables).num_allocations(), 0);

  // After the outermost clear, nothing can be undone any more.
  tables.AddCheckpoint();
  DescriptorTestPeer::Build(&pool, FileWithExtension("c.tvx", "c", 100));
  tables.ClearLastCheckpoint();
  // This new checkpoint starts with c already in the tables, so rolling it back has nothing to
  // undo.
  tables.AddCheckpoint();
  tables.RollbackToLastCheckpoint();
  EXPECT_NE(tables.FindFile("c.tvx"), nullptr);
  EXPECT_NE(tables.FindSymbol("c.M.x").field_descriptor(), nullptr);
}

// The extensions are declared as 150, 100, 199 and must be listed as 100, 150, 199, so the order
// comes from the number and not from insertion.
TEST(PoolTablesTest, ExtensionsAreKeyedByExtendeeAndListedInNumberOrder) {
  DescriptorPool pool;
  PoolTables& tables = DescriptorTestPeer::Tables(&pool);
  FileSpec spec = FileWithExtension("a.tvx", "a", 150);
  spec.extensions.push_back({.name = "ext_low", .number = 100, .extendee = "a.M"});
  spec.extensions.push_back({.name = "ext_high", .number = 199, .extendee = "a.M"});
  const FileDescriptor* file = DescriptorTestPeer::Build(&pool, spec);
  const Descriptor* m = file->message_type(0);

  std::vector<const FieldDescriptor*> all;
  tables.FindAllExtensions(m, &all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->name(), "ext_low");
  EXPECT_EQ(all[1]->name(), "ext");
  EXPECT_EQ(all[2]->name(), "ext_high");
  EXPECT_EQ(tables.FindExtension(m, 199), all[2]);
  // Number 101 lies in the declared extension range, but no extension uses it, so the result is
  // null.
  EXPECT_EQ(tables.FindExtension(m, 101), nullptr);
  // The same key again is refused.
  EXPECT_FALSE(tables.AddExtension(all[0]));
}

// The key is the parent's address together with the number. Both parents hold 0, yet -5 can be
// stored once under each of them.
TEST(FileTablesTest, NumberMapsKeepTheFirstEntry) {
  ParentNumberMap<int> map;
  const int first = 1, second = 2;
  int parent_a = 0, parent_b = 0;
  EXPECT_TRUE(map.InsertIfAbsent(&parent_a, -5, &first));
  EXPECT_FALSE(map.InsertIfAbsent(&parent_a, -5, &second));
  EXPECT_TRUE(map.InsertIfAbsent(&parent_b, -5, &second));
  EXPECT_EQ(map.Find(&parent_a, -5), &first);
  EXPECT_EQ(map.Find(&parent_b, -5), &second);
  // The sign is part of the key, so 5 does not match the stored -5.
  EXPECT_EQ(map.Find(&parent_a, 5), nullptr);
}

// Every call returns the same object, and its lookups report a miss for a parent it has never
// seen: a null Symbol from one, a null pointer from the other.
TEST(FileTablesTest, EmptyInstanceIsSharedAndEmpty) {
  const FileTables& empty = FileTables::EmptyInstance();
  EXPECT_EQ(&empty, &FileTables::EmptyInstance());
  int parent = 0;
  EXPECT_TRUE(empty.FindSymbolUnderParent(&parent, "x").IsNull());
  EXPECT_EQ(empty.FindFieldByLowercaseName(&parent, "x"), nullptr);
}

}  // namespace
}  // namespace veltra::tarvex
