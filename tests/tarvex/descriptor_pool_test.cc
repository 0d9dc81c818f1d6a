// Pool lookups over the pool's own files, its underlay, and the failure
// caches of fallback loading.
#include "veltra/tarvex/descriptor_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tarvex/descriptor_fixture.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

using internal::DescriptorTestPeer;

// Checks which record each kind of pool lookup returns, from the pool's own tables, through an
// overlay, and after a fallback database comes up empty. gtest makes a new fixture for each test,
// so SetUp builds OuterFileSpec into a fresh pool and nothing carries over between tests. Expected
// values are pointers read from file_ and outer_, so a lookup passes only if it returns the same
// record, not an equal one.
class DescriptorPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = DescriptorTestPeer::Build(&pool_, OuterFileSpec());
    outer_ = file_->message_type(0);
  }

  // Owns the storage that file_ and outer_ point into, so neither pointer may be used once the
  // pool is gone.
  DescriptorPool pool_;
  const FileDescriptor* file_ = nullptr;
  const Descriptor* outer_ = nullptr;
};

TEST_F(DescriptorPoolTest, FullNameLookupsFilterByKind) {
  const EnumDescriptor* e = outer_->enum_type(0);
  EXPECT_EQ(pool_.FindMessageTypeByName("p.Outer.Inner"), outer_->nested_type(0));
  // The name exists, but as a field: the null result comes from the kind filter and not from a
  // failed search.
  EXPECT_EQ(pool_.FindMessageTypeByName("p.Outer.foo_bar"), nullptr);
  EXPECT_EQ(pool_.FindMessageTypeByName("p"), nullptr);  // a package
  EXPECT_EQ(pool_.FindMessageTypeByName("Outer"), nullptr);
  EXPECT_EQ(pool_.FindFieldByName("p.Outer.foo_bar"), outer_->field(0));
  // Fields and extensions share SymbolKind::FIELD, so these two lookups must also tell them apart
  // by the extension flag.
  EXPECT_EQ(pool_.FindFieldByName("p.Outer.scoped_ext"), nullptr);
  EXPECT_EQ(pool_.FindExtensionByName("p.Outer.scoped_ext"), outer_->extension(0));
  EXPECT_EQ(pool_.FindExtensionByName("p.Outer.foo_bar"), nullptr);
  EXPECT_EQ(pool_.FindOneofByName("p.Outer.choice"), outer_->oneof_decl(0));
  EXPECT_EQ(pool_.FindEnumTypeByName("p.Outer.E"), e);
  EXPECT_EQ(pool_.FindEnumValueByName("p.Outer.E_UNO"), e->value(2));
  // Enum values are named in the scope around their enum, so putting the enum's own name in the
  // path finds nothing.
  EXPECT_EQ(pool_.FindEnumValueByName("p.Outer.E.E_UNO"), nullptr);
  EXPECT_EQ(pool_.FindServiceByName("p.Svc"), file_->service(0));
  EXPECT_EQ(pool_.FindMethodByName("p.Svc.Call"), file_->service(0)->method(0));
  EXPECT_EQ(pool_.FindMethodByName("p.Svc"), nullptr);
}

TEST_F(DescriptorPoolTest, FilesByNameAndBySymbol) {
  EXPECT_EQ(pool_.FindFileByName("p/outer.tvx"), file_);
  EXPECT_EQ(pool_.FindFileByName("p/other.tvx"), nullptr);
  EXPECT_TRUE(pool_.InternalIsFileLoaded("p/outer.tvx"));
  // One name of each sort, the bare package included: its record carries a file pointer too.
  for (const char* name : {"p", "p.Outer", "p.Outer.E_ONE", "p.Outer.choice", "p.Svc.Call",
                           "p.file_ext"}) {
    EXPECT_EQ(pool_.FindFileContainingSymbol(name), file_) << name;
  }
  EXPECT_EQ(pool_.FindFileContainingSymbol("p.Nowhere"), nullptr);
}

TEST_F(DescriptorPoolTest, ExtensionsByNumber) {
  EXPECT_EQ(pool_.FindExtensionByNumber(outer_, 100), outer_->extension(0));
  EXPECT_EQ(pool_.FindExtensionByNumber(outer_, 101), file_->extension(0));
  // Message ranges may allow 102, but a lookup needs an extension registered under that number.
  EXPECT_EQ(pool_.FindExtensionByNumber(outer_, 102), nullptr);
  EXPECT_EQ(pool_.FindBuiltExtensionByNumber(outer_, 101), file_->extension(0));
  // Extensions are keyed by extended type and number together, so 100 on Inner does not find the
  // one on Outer.
  EXPECT_EQ(pool_.FindExtensionByNumber(outer_->nested_type(0), 100), nullptr);
}

TEST_F(DescriptorPoolTest, UnderlayIsConsultedAfterTheOwnTables) {
  DescriptorPool overlay(&pool_);
  const FileDescriptor* q = DescriptorTestPeer::Build(
      &overlay, FileSpec{.name = "q.tvx", .package = "q", .message_types = {{.name = "M"}}});
  EXPECT_EQ(overlay.FindMessageTypeByName("q.M"), q->message_type(0));
  EXPECT_EQ(overlay.FindMessageTypeByName("p.Outer"), outer_);
  EXPECT_EQ(overlay.FindFileByName("p/outer.tvx"), file_);
  EXPECT_EQ(overlay.FindFileContainingSymbol("p.Outer.E_ONE"), file_);
  EXPECT_EQ(overlay.FindExtensionByNumber(outer_, 100), outer_->extension(0));
  EXPECT_EQ(overlay.FindBuiltExtensionByNumber(outer_, 101), file_->extension(0));
  // This query looks only at the overlay's own tables, although FindFileByName above reaches the
  // same file through the underlay.
  EXPECT_FALSE(overlay.InternalIsFileLoaded("p/outer.tvx"));
  // The link runs one way: the underlay does not see what its overlay holds.
  EXPECT_EQ(pool_.FindMessageTypeByName("q.M"), nullptr);

  std::vector<const FieldDescriptor*> all;
  overlay.FindAllExtensions(outer_, &all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], outer_->extension(0));
  EXPECT_EQ(all[1], file_->extension(0));
}

TEST_F(DescriptorPoolTest, LazyNamesLoseOneLeadingDot) {
  EXPECT_EQ(pool_.LookupLazyName(".p.Outer").message_descriptor(), outer_);
  EXPECT_EQ(pool_.LookupLazyName("p.Outer").message_descriptor(), outer_);
  // One dot is removed, leaving ".p.Outer", which matches no symbol.
  EXPECT_TRUE(pool_.LookupLazyName("..p.Outer").IsNull());
  EXPECT_TRUE(pool_.LookupLazyName("").IsNull());
}

TEST_F(DescriptorPoolTest, FailureCachesLastForOneTopLevelLookup) {
  // An empty database: it is consulted only for names not yet known to be
  // bad, and a sub-symbol of a built type is never asked for.
  SimpleDescriptorDatabase empty_database;
  // The pool is handed a pointer, so the database must stay alive during the lookups below.
  DescriptorTestPeer::SetFallbackDatabase(&pool_, &empty_database);

  EXPECT_EQ(pool_.FindMessageTypeByName("p.Outer.Missing"), nullptr);
  EXPECT_EQ(DescriptorTestPeer::KnownBadSymbols(&pool_).count("p.Outer.Missing"), 1u);

  // The next top-level lookup starts with empty caches.
  EXPECT_EQ(pool_.FindFileByName("gone.tvx"), nullptr);
  EXPECT_EQ(DescriptorTestPeer::KnownBadSymbols(&pool_).size(), 0u);
  // Failed files and failed symbols are kept in separate sets.
  EXPECT_EQ(DescriptorTestPeer::KnownBadFiles(&pool_).count("gone.tvx"), 1u);

  // Built symbols are still found; the lookup clears the caches again.
  EXPECT_EQ(pool_.FindMessageTypeByName("p.Outer"), outer_);
  EXPECT_EQ(DescriptorTestPeer::KnownBadFiles(&pool_).size(), 0u);
}

}  // namespace
}  // namespace veltra::tarvex
