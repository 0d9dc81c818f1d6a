// Loading files into a pool from its fallback database.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/descriptor_pool_database.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

using testing::MakeFile;

// A simple database that counts the questions asked of each kind, per key.
class CountingDatabase : public SimpleDescriptorDatabase {
 public:
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    ++by_name[name];
    return SimpleDescriptorDatabase::FindFileByName(name, output);
  }
  bool FindFileContainingSymbol(const std::string& name, FileDescriptorTvx* output) override {
    ++by_symbol[name];
    if (wrong_answer != nullptr) return SimpleDescriptorDatabase::FindFileByName(
        wrong_answer, output);
    return SimpleDescriptorDatabase::FindFileContainingSymbol(name, output);
  }
  bool FindAllExtensionNumbers(const std::string& type, std::vector<int32_t>* output) override {
    ++all_extensions[type];
    return SimpleDescriptorDatabase::FindAllExtensionNumbers(type, output);
  }

  std::map<std::string, int> by_name, by_symbol, all_extensions;
  const char* wrong_answer = nullptr;  // a file name every symbol query answers with
};

class CollectErrors : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element_name, const Message*,
                ErrorLocation, const std::string& message) override {
    errors.push_back(filename + " " + element_name + ": " + message);
  }
  std::vector<std::string> errors;
};

FieldDescriptorTvx* AddMessageField(DescriptorTvx* message, const std::string& name, int number,
                                    const std::string& type_name) {
  FieldDescriptorTvx* field = message->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_label(FieldDescriptorTvx_Label_LABEL_OPTIONAL);
  field->set_type(FieldDescriptorTvx_Type_TYPE_MESSAGE);
  field->set_type_name(type_name);
  return field;
}

// base.tvx: package p; message Base { extensions 100 to 199; }
// user.tvx: import base.tvx; message User { Base base = 1; }
// ext_a.tvx, ext_b.tvx: import base.tvx; extend Base { a = 100 } / { b = 150 }
// broken.tvx: message Broken { Nowhere field = 1; }
// needs_missing.tvx: import missing.tvx; message Orphan {}
class FallbackTest : public ::testing::Test {
 protected:
  FallbackTest() {
    FileDescriptorTvx base = MakeFile("base.tvx", "p", {"Base"});
    base.mutable_message_type(0)->add_extension_range()->set_start(100);
    base.mutable_message_type(0)->mutable_extension_range(0)->set_end(200);
    database_.Add(base);
    FileDescriptorTvx user = MakeFile("user.tvx", "p", {"User"});
    user.add_dependency("base.tvx");
    AddMessageField(user.mutable_message_type(0), "base", 1, ".p.Base");
    database_.Add(user);
    for (const auto& [name, number] : {std::pair<const char*, int>{"a", 100}, {"b", 150}}) {
      FileDescriptorTvx ext = MakeFile(std::string("ext_") + name + ".tvx", "p");
      ext.add_dependency("base.tvx");
      testing::AddExtension(&ext, name, ".p.Base", number);
      database_.Add(ext);
    }
    FileDescriptorTvx broken = MakeFile("broken.tvx", "q", {"Broken"});
    AddMessageField(broken.mutable_message_type(0), "field", 1, ".q.Nowhere");
    database_.Add(broken);
    FileDescriptorTvx orphan = MakeFile("needs_missing.tvx", "r", {"Orphan"});
    orphan.add_dependency("missing.tvx");
    database_.Add(orphan);
  }

  CountingDatabase database_;
  CollectErrors errors_;
  DescriptorPool pool_{&database_, &errors_};
};

TEST_F(FallbackTest, AFileIsLoadedWithItsImports) {
  EXPECT_FALSE(pool_.InternalIsFileLoaded("base.tvx"));
  const FileDescriptor* user = pool_.FindFileByName("user.tvx");
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(pool_.InternalIsFileLoaded("base.tvx"));
  ASSERT_EQ(user->dependency_count(), 1);
  EXPECT_EQ(user->dependency(0), pool_.FindFileByName("base.tvx"));
  EXPECT_EQ(user->message_type(0)->field(0)->message_type(),
            pool_.FindMessageTypeByName("p.Base"));
  EXPECT_EQ(pool_.FindFileByName("user.tvx"), user);  // built once
  EXPECT_EQ(database_.by_name["user.tvx"], 1);
  EXPECT_TRUE(errors_.errors.empty());
}

TEST_F(FallbackTest, SymbolsLoadTheFileThatDefinesThem) {
  const Descriptor* user = pool_.FindMessageTypeByName("p.User");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->file()->name(), "user.tvx");
  EXPECT_EQ(pool_.FindFieldByName("p.User.base"), user->field(0));
  const FileDescriptor* base = pool_.FindFileContainingSymbol("p.Base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->name(), "base.tvx");
}

TEST_F(FallbackTest, ExtensionsLoadByNumberAndAllAtOnce) {
  const Descriptor* base = pool_.FindMessageTypeByName("p.Base");
  ASSERT_NE(base, nullptr);
  const FieldDescriptor* a = pool_.FindExtensionByNumber(base, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->file()->name(), "ext_a.tvx");
  EXPECT_EQ(pool_.FindExtensionByNumber(base, 101), nullptr);
  EXPECT_FALSE(pool_.InternalIsFileLoaded("ext_b.tvx"));

  std::vector<const FieldDescriptor*> all;
  pool_.FindAllExtensions(base, &all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1]->full_name(), "p.b");
  // The database is asked for the type's numbers once.
  pool_.FindAllExtensions(base, &all);
  EXPECT_EQ(database_.all_extensions["p.Base"], 1);
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(FallbackTest, FailuresAreRememberedForOneTopLevelLookupOnly) {
  // The import cannot be found: the file fails to build, and the missing
  // name is asked for once during this lookup.
  EXPECT_EQ(pool_.FindFileByName("needs_missing.tvx"), nullptr);
  EXPECT_EQ(database_.by_name["missing.tvx"], 1);
  EXPECT_FALSE(errors_.errors.empty());
  EXPECT_FALSE(pool_.InternalIsFileLoaded("needs_missing.tvx"));
  // The next top-level lookup asks again.
  EXPECT_EQ(pool_.FindMessageTypeByName("r.Orphan"), nullptr);
  EXPECT_EQ(database_.by_name["missing.tvx"], 2);

  // A file that the builder refuses leaves no trace.
  EXPECT_EQ(pool_.FindMessageTypeByName("q.Broken"), nullptr);
  EXPECT_FALSE(pool_.InternalIsFileLoaded("broken.tvx"));
  EXPECT_EQ(pool_.FindFileByName("absent.tvx"), nullptr);
}

TEST_F(FallbackTest, TheDatabaseIsNotAskedForWhatABuiltTypeAlreadyAnswers) {
  ASSERT_NE(pool_.FindMessageTypeByName("p.Base"), nullptr);
  EXPECT_EQ(pool_.FindMessageTypeByName("p.Base.Nested"), nullptr);
  EXPECT_EQ(database_.by_symbol.count("p.Base.Nested"), 0u);
  // A package alone does not answer: the database is asked.
  EXPECT_EQ(pool_.FindMessageTypeByName("p.Unknown"), nullptr);
  EXPECT_EQ(database_.by_symbol["p.Unknown"], 1);
}

TEST_F(FallbackTest, AnAnswerNamingALoadedFileIsNoAnswer) {
  ASSERT_NE(pool_.FindFileByName("base.tvx"), nullptr);
  database_.wrong_answer = "base.tvx";
  EXPECT_EQ(pool_.FindMessageTypeByName("p.User"), nullptr);
  EXPECT_EQ(database_.by_symbol["p.User"], 1);
}

// On a message set, a text name is an extension's full name or the name of
// its message type; the one lookup of the name answers both, so a name whose
// file fails to build is asked for, built and reported once.
// set.tvx: package s; message Set { option message_set_wire_format = true;
//   extensions 4 to max; } message Item { extend Set { Item item = 1000; } }
TEST_F(FallbackTest, AMessageSetsTextNameIsLookedUpOnce) {
  FileDescriptorTvx set = MakeFile("set.tvx", "s", {"Set", "Item"});
  DescriptorTvx* set_type = set.mutable_message_type(0);
  set_type->mutable_options()->set_message_set_wire_format(true);
  set_type->add_extension_range()->set_start(4);
  set_type->mutable_extension_range(0)->set_end(2147483647);
  FieldDescriptorTvx* item = set.mutable_message_type(1)->add_extension();
  item->set_name("item");
  item->set_number(1000);
  item->set_extendee(".s.Set");
  item->set_label(FieldDescriptorTvx_Label_LABEL_OPTIONAL);
  item->set_type(FieldDescriptorTvx_Type_TYPE_MESSAGE);
  item->set_type_name(".s.Item");
  database_.Add(set);
  const Descriptor* message_set = pool_.FindMessageTypeByName("s.Set");
  ASSERT_NE(message_set, nullptr);

  EXPECT_EQ(pool_.FindExtensionByTextName(message_set, "q.Broken"), nullptr);
  EXPECT_EQ(database_.by_symbol["q.Broken"], 1);
  EXPECT_EQ(errors_.errors.size(), 1u);

  const FieldDescriptor* found = pool_.FindExtensionByTextName(message_set, "s.Item");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->full_name(), "s.Item.item");
  EXPECT_EQ(pool_.FindExtensionByTextName(message_set, "s.Item.item"), found);
}

TEST_F(FallbackTest, APoolBackedDatabaseAnswersThroughItsPool) {
  DescriptorPoolDatabase database(pool_);
  FileDescriptorTvx out;
  ASSERT_TRUE(database.FindFileByName("user.tvx", &out));
  FileDescriptorTvx source;
  ASSERT_TRUE(database_.SimpleDescriptorDatabase::FindFileByName("user.tvx", &source));
  EXPECT_EQ(testing::Serialized(out), testing::Serialized(source));
  ASSERT_TRUE(database.FindFileContainingSymbol("p.Base", &out));
  EXPECT_EQ(out.name(), "base.tvx");
  EXPECT_FALSE(out.has_syntax());  // cleared before the copy
  ASSERT_TRUE(database.FindFileContainingExtension("p.Base", 150, &out));
  EXPECT_EQ(out.name(), "ext_b.tvx");

  out.set_name("untouched");
  EXPECT_FALSE(database.FindFileByName("absent.tvx", &out));
  EXPECT_FALSE(database.FindFileContainingSymbol("p.Absent", &out));
  EXPECT_FALSE(database.FindFileContainingExtension("p.Base", 199, &out));
  EXPECT_FALSE(database.FindFileContainingExtension("p.Absent", 100, &out));
  EXPECT_EQ(out.name(), "untouched");

  std::vector<int32_t> numbers{1};
  EXPECT_TRUE(database.FindAllExtensionNumbers("p.Base", &numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 100, 150}));
  EXPECT_TRUE(database.FindAllExtensionNumbers("p.User", &numbers));  // none, but known
  EXPECT_FALSE(database.FindAllExtensionNumbers("p.Absent", &numbers));
  EXPECT_EQ(numbers.size(), 3u);
  std::vector<std::string> names;
  EXPECT_FALSE(database.FindAllFileNames(&names));
}

// The generated pool builds a compiled-in schema file on its first lookup.
TEST(GeneratedPoolTest, BuildsTheDescriptorSchemaOnFirstLookup) {
  DescriptorPool* pool = DescriptorPool::InternalGeneratedPool();
  EXPECT_EQ(pool, DescriptorPool::InternalGeneratedPool());
  const Descriptor* type = pool->FindMessageTypeByName("veltra.tarvex.FieldDescriptorTvx");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(pool->InternalIsFileLoaded(DescriptorDescriptorTable()->file_name));
  const FieldDescriptor* options = type->FindFieldByName("options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->message_type()->full_name(), "veltra.tarvex.FieldOptions");

  FileDescriptorTvx copy;
  type->file()->CopyTo(&copy);
  const internal::GeneratedFileTable* table = DescriptorDescriptorTable();
  EXPECT_EQ(testing::Serialized(copy), std::string(table->encoded_file, table->encoded_size));
}

}  // namespace
}  // namespace veltra::tarvex
