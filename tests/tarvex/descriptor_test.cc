// Descriptor records: symbol handles and their kinds, positions, range
// lookups, source-location paths and the fatal texts of impossible kinds.
#include "veltra/tarvex/descriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tarvex/descriptor_fixture.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

using internal::DescriptorTestPeer;

// Checks what built descriptor records report about themselves: ranges, names, parents, positions,
// location paths and symbol handles. The fixture tests read records that SetUp builds from
// OuterFileSpec into a fresh pool, while the last two tests call static functions and need no
// pool. Several expectations depend on the order of elements in that spec, for instance that
// choice has field 7 as its first member, so reordering the spec changes indexes and paths here.
class DescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = DescriptorTestPeer::Build(&pool_, OuterFileSpec());
    outer_ = file_->message_type(0);
  }

  DescriptorPool pool_;
  const FileDescriptor* file_ = nullptr;
  const Descriptor* outer_ = nullptr;
};

TEST_F(DescriptorTest, RangeLookupsRespectTheirEnds) {
  // Message ranges are half-open. The extension range that starts at 100 and ends at 200 holds 100
  // and 199, but neither 99 nor 200; in the same way the reserved range ending at 10 holds 9 and
  // not 10.
  EXPECT_NE(outer_->FindExtensionRangeContainingNumber(100), nullptr);
  EXPECT_NE(outer_->FindExtensionRangeContainingNumber(199), nullptr);
  EXPECT_EQ(outer_->FindExtensionRangeContainingNumber(200), nullptr);
  EXPECT_EQ(outer_->FindExtensionRangeContainingNumber(99), nullptr);
  EXPECT_NE(outer_->FindReservedRangeContainingNumber(9), nullptr);
  EXPECT_EQ(outer_->FindReservedRangeContainingNumber(10), nullptr);
  // Enum reserved ranges include their end.
  const EnumDescriptor* e = outer_->enum_type(0);
  EXPECT_NE(e->FindReservedRangeContainingNumber(10), nullptr);
  EXPECT_EQ(e->FindReservedRangeContainingNumber(11), nullptr);
  EXPECT_EQ(e->FindReservedRangeContainingNumber(4), nullptr);
}

TEST_F(DescriptorTest, NamesParentsAndPositions) {
  const FieldDescriptor* foo_bar = outer_->field(0);
  EXPECT_EQ(foo_bar->full_name(), "p.Outer.foo_bar");
  EXPECT_EQ(foo_bar->camelcase_name(), "fooBar");
  EXPECT_EQ(foo_bar->json_name(), "fooBar");
  EXPECT_EQ(foo_bar->lowercase_name(), "foo_bar");
  EXPECT_EQ(outer_->field(1)->lowercase_name(), "foo");

  const EnumValueDescriptor* one = outer_->enum_type(0)->value(1);
  EXPECT_EQ(one->full_name(), "p.Outer.E_ONE");  // a sibling of its enum
  // The test's file maker stores no index in a record, so index() has to come from the record's
  // place in its parent's array.
  EXPECT_EQ(one->index(), 1);
  EXPECT_EQ(outer_->nested_type(1)->index(), 1);
  EXPECT_EQ(outer_->nested_type(1)->containing_type(), outer_);
  EXPECT_EQ(outer_->nested_type(1)->file(), file_);
  // Both extensions have index 0 because each is counted in its own list, one in the file and the
  // other in the message.
  EXPECT_EQ(file_->extension(0)->index(), 0);
  EXPECT_EQ(outer_->extension(0)->index(), 0);
  // The scope is where an extension is declared and the containing type is what it extends. They
  // agree here only because scoped_ext is declared inside the message it extends.
  EXPECT_EQ(outer_->extension(0)->extension_scope(), outer_);
  EXPECT_EQ(outer_->extension(0)->containing_type(), outer_);
  // A oneof numbers its members on its own: its member 0 is the message's field 7.
  EXPECT_EQ(outer_->oneof_decl(0)->field(0), outer_->field(7));
  EXPECT_EQ(outer_->field(7)->containing_oneof(), outer_->oneof_decl(0));
  EXPECT_EQ(outer_->map_key(), nullptr);
  EXPECT_EQ(outer_->map_value(), nullptr);
}

TEST_F(DescriptorTest, LocationPaths) {
  // A path is a run of pairs, a list tag followed by an index in that list. For {4, 0, 3, 1, 2, 2}
  // that reads: message 0 of the file, its nested type 1, that type's field 2. A tag has meaning
  // only at its level: 4 is a message in a file but an enum inside a message, and extensions are 7
  // in a file but 6 in a message.
  struct Case {
    const char* what;
    std::vector<int32_t> path;
    std::vector<int32_t> expected;
  };
  // AppendLocationPath adds to the vector it is given, so each call starts from an empty one. The
  // auto parameter lets one helper take every record type.
  auto path_of = [](const auto* record) {
    std::vector<int32_t> path;
    record->AppendLocationPath(&path);
    return path;
  };
  const Case kCases[] = {
      {"top-level message", path_of(outer_), {4, 0}},
      {"third field of second nested type", path_of(outer_->nested_type(1)->field(2)),
       {4, 0, 3, 1, 2, 2}},
      {"field", path_of(outer_->field(3)), {4, 0, 2, 3}},
      {"extension in a message", path_of(outer_->extension(0)), {4, 0, 6, 0}},
      {"file extension", path_of(file_->extension(0)), {7, 0}},
      {"oneof", path_of(outer_->oneof_decl(0)), {4, 0, 8, 0}},
      {"nested enum", path_of(outer_->enum_type(0)), {4, 0, 4, 0}},
      {"top-level enum", path_of(file_->enum_type(0)), {5, 0}},
      {"enum value", path_of(outer_->enum_type(0)->value(2)), {4, 0, 4, 0, 2, 2}},
      {"service", path_of(file_->service(0)), {6, 0}},
      {"method", path_of(file_->service(0)->method(0)), {6, 0, 2, 0}},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.path, c.expected) << c.what;
}

TEST_F(DescriptorTest, SymbolKindsNamesParentsAndFiles) {
  const EnumDescriptor* e = outer_->enum_type(0);
  const EnumValueDescriptor* value = e->value(1);
  struct Case {
    Symbol symbol;
    SymbolKind kind;
    const char* full_name;
    // Untyped because a parent may be a file, a message or a service; only the address is
    // compared.
    const void* parent;
    const FileDescriptor* file;
  };
  // Top-level records have the file as parent. An extension's parent is the scope it is declared
  // in, and an enum value's is the scope around its enum, which is why E_ONE lists outer_ and not
  // e.
  const Case kCases[] = {
      {Symbol(outer_), SymbolKind::MESSAGE, "p.Outer", file_, file_},
      {Symbol(outer_->nested_type(0)), SymbolKind::MESSAGE, "p.Outer.Inner", outer_, file_},
      {Symbol(outer_->field(0)), SymbolKind::FIELD, "p.Outer.foo_bar", outer_, file_},
      {Symbol(outer_->extension(0)), SymbolKind::FIELD, "p.Outer.scoped_ext", outer_, file_},
      {Symbol(file_->extension(0)), SymbolKind::FIELD, "p.file_ext", file_, file_},
      {Symbol(outer_->oneof_decl(0)), SymbolKind::ONEOF, "p.Outer.choice", outer_, file_},
      {Symbol(e), SymbolKind::ENUM, "p.Outer.E", outer_, file_},
      {Symbol(value), SymbolKind::ENUM_VALUE, "p.Outer.E_ONE", outer_, file_},
      {Symbol(file_->service(0)), SymbolKind::SERVICE, "p.Svc", file_, file_},
      {Symbol(file_->service(0)->method(0)), SymbolKind::METHOD, "p.Svc.Call",
       file_->service(0), file_},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.symbol.kind(), c.kind) << c.full_name;
    EXPECT_EQ(c.symbol.full_name(), c.full_name);
    EXPECT_EQ(c.symbol.parent_key().parent, c.parent) << c.full_name;
    EXPECT_EQ(c.symbol.GetFile(), c.file) << c.full_name;
  }

  // The in-enum handle is one byte further on and leads to the same record.
  Symbol in_enum = Symbol::ForEnumValueInEnum(value);
  EXPECT_EQ(in_enum.kind(), SymbolKind::ENUM_VALUE_IN_ENUM);
  EXPECT_EQ(in_enum.enum_value_descriptor(), value);
  // Through this handle the parent is the enum itself, unlike the plain handle in the table above,
  // so a value can be found both beside its enum and inside it.
  EXPECT_EQ(in_enum.parent_key().parent, e);
  EXPECT_EQ(in_enum.parent_key().name, "E_ONE");
  EXPECT_EQ(in_enum.GetFile(), nullptr);
  EXPECT_EQ(Symbol(value).enum_value_descriptor(), value);
  // Asking a handle for the wrong kind of record gives null and is not fatal.
  EXPECT_EQ(Symbol(value).message_descriptor(), nullptr);

  Symbol null_symbol;
  EXPECT_EQ(null_symbol.kind(), SymbolKind::NONE);
  EXPECT_EQ(null_symbol.message_descriptor(), nullptr);
  EXPECT_EQ(null_symbol.enum_value_descriptor(), nullptr);
  EXPECT_EQ(null_symbol.GetFile(), nullptr);
}

TEST_F(DescriptorTest, ImpossibleKindsAreFatal) {
  QuietLogScope quiet;
  // Runs the operation and compares both the message and the reported position of the failed
  // check. Moving those checks in the implementation changes e.line(), and the expected numbers
  // below must follow.
  auto expect_fatal = [](auto operation, int line) {
    try {
      operation();
      // Records a failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << "no FATAL record";
    } catch (const FatalException& e) {
      EXPECT_EQ(e.message(), "CHECK failed: false: ");
      EXPECT_EQ(e.line(), line);
    }
  };
  Symbol in_enum = Symbol::ForEnumValueInEnum(outer_->enum_type(0)->value(0));
  Symbol package = DescriptorTestPeer::Tables(&pool_).FindSymbol("p");
  // Stops the test if the handle is of another kind, as the later expectations hold only for a
  // package.
  ASSERT_EQ(package.kind(), SymbolKind::PACKAGE);
  EXPECT_EQ(package.full_name(), "p");
  EXPECT_EQ(package.GetFile(), file_);

  // The in-enum handle has a parent key but no full name; a package is the reverse, with a full
  // name but no parent key. A null handle has neither.
  expect_fatal([&] { in_enum.full_name(); }, 217);
  expect_fatal([] { Symbol().full_name(); }, 217);
  expect_fatal([&] { package.parent_key(); }, 252);
  expect_fatal([] { Symbol().parent_key(); }, 252);
}

TEST(FileDescriptorTest, SyntaxNames) {
  EXPECT_STREQ(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_UNKNOWN), "unknown");
  EXPECT_STREQ(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_TVX2), "tvx2");
  EXPECT_STREQ(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_TVX3), "tvx3");
  try {
    // A value between the known enumerators, reachable only by a cast, takes the path that no
    // valid syntax takes.
    FileDescriptor::SyntaxName(static_cast<FileDescriptor::Syntax>(1));
    ADD_FAILURE() << "no FATAL record";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.message(), "can't reach here.");
    EXPECT_EQ(e.line(), 340);
  }
}

TEST(FieldDescriptorTest, CppTypeOfEveryType) {
  using F = FieldDescriptor;
  // Indexed by type minus one, since types start at 1: type 14 reads entry 13, CPPTYPE_ENUM. The
  // table must hold MAX_TYPE entries, in the order of the type numbers, because the loop below
  // reads one for each type.
  const F::CppType kExpected[] = {
      F::CPPTYPE_DOUBLE, F::CPPTYPE_FLOAT,  F::CPPTYPE_INT64,   F::CPPTYPE_UINT64,
      F::CPPTYPE_INT32,  F::CPPTYPE_UINT64, F::CPPTYPE_UINT32,  F::CPPTYPE_BOOL,
      F::CPPTYPE_STRING, F::CPPTYPE_MESSAGE, F::CPPTYPE_MESSAGE, F::CPPTYPE_STRING,
      F::CPPTYPE_UINT32, F::CPPTYPE_ENUM,   F::CPPTYPE_INT32,   F::CPPTYPE_INT64,
      F::CPPTYPE_INT32,  F::CPPTYPE_INT64,
  };
  for (int type = 1; type <= F::MAX_TYPE; ++type) {
    EXPECT_EQ(F::TypeToCppType(static_cast<F::Type>(type)), kExpected[type - 1]) << type;
  }
}

}  // namespace
}  // namespace veltra::tarvex
