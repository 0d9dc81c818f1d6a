// Lookups inside a descriptor's scope, lazy resolution in a lazily building
// pool, and enum values created for undeclared numbers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/tarvex/descriptor_fixture.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

using F = FieldDescriptor;
using internal::DescriptorTestPeer;

class ScopedLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = DescriptorTestPeer::Build(&pool_, OuterFileSpec());
    outer_ = file_->message_type(0);
    e_ = outer_->enum_type(0);
  }

  DescriptorPool pool_;
  const FileDescriptor* file_ = nullptr;
  const Descriptor* outer_ = nullptr;
  const EnumDescriptor* e_ = nullptr;
};

TEST_F(ScopedLookupTest, FieldsByNumberAndNameLeaveExtensionsOut) {
  EXPECT_EQ(outer_->FindFieldByNumber(3), outer_->field(2));
  EXPECT_EQ(outer_->FindFieldByNumber(9), nullptr);
  // 100 and 101 are used only by extensions of Outer, in this file.
  EXPECT_EQ(outer_->FindFieldByNumber(100), nullptr);
  EXPECT_EQ(outer_->FindFieldByNumber(101), nullptr);

  EXPECT_EQ(outer_->FindFieldByName("inner"), outer_->field(6));
  EXPECT_EQ(outer_->FindFieldByName("scoped_ext"), nullptr);
  EXPECT_EQ(outer_->FindExtensionByName("scoped_ext"), outer_->extension(0));
  EXPECT_EQ(outer_->FindExtensionByName("inner"), nullptr);
  EXPECT_EQ(file_->FindExtensionByName("file_ext"), file_->extension(0));
  // Extensions are found in the scope that declares them, not the extendee.
  EXPECT_EQ(outer_->FindExtensionByName("file_ext"), nullptr);
}

TEST_F(ScopedLookupTest, StylizedNamesBindTheFirstFieldDeclared) {
  // "Foo" (declared first) and "foo" share lower-case and camel-case forms.
  EXPECT_EQ(outer_->FindFieldByLowercaseName("foo"), outer_->field(1));
  EXPECT_EQ(outer_->FindFieldByCamelcaseName("foo"), outer_->field(1));
  EXPECT_EQ(outer_->FindFieldByCamelcaseName("fooBar"), outer_->field(0));
  EXPECT_EQ(outer_->FindFieldByLowercaseName("foo_bar"), outer_->field(0));
  EXPECT_EQ(outer_->FindFieldByLowercaseName("Foo"), nullptr);
  EXPECT_EQ(outer_->FindFieldByCamelcaseName("scopedExt"), nullptr);

  EXPECT_EQ(outer_->FindExtensionByCamelcaseName("scopedExt"), outer_->extension(0));
  EXPECT_EQ(outer_->FindExtensionByLowercaseName("scoped_ext"), outer_->extension(0));
  EXPECT_EQ(outer_->FindExtensionByLowercaseName("foo"), nullptr);
  EXPECT_EQ(file_->FindExtensionByCamelcaseName("fileExt"), file_->extension(0));
  EXPECT_EQ(file_->FindExtensionByLowercaseName("file_ext"), file_->extension(0));
  EXPECT_EQ(outer_->nested_type(0)->FindFieldByCamelcaseName("x"),
            outer_->nested_type(0)->field(0));
}

TEST_F(ScopedLookupTest, ByNameLookupsFilterByKind) {
  EXPECT_EQ(outer_->FindNestedTypeByName("Inner"), outer_->nested_type(0));
  EXPECT_EQ(outer_->FindNestedTypeByName("E"), nullptr);
  EXPECT_EQ(outer_->FindEnumTypeByName("E"), e_);
  EXPECT_EQ(outer_->FindEnumTypeByName("Inner"), nullptr);
  EXPECT_EQ(outer_->FindOneofByName("choice"), outer_->oneof_decl(0));
  EXPECT_EQ(outer_->FindOneofByName("pick"), nullptr);
  EXPECT_EQ(file_->FindMessageTypeByName("Outer"), outer_);
  EXPECT_EQ(file_->FindMessageTypeByName("Inner"), nullptr);
  EXPECT_EQ(file_->FindEnumTypeByName("Color"), file_->enum_type(0));
  EXPECT_EQ(file_->FindServiceByName("Svc"), file_->service(0));
  EXPECT_EQ(file_->FindServiceByName("Outer"), nullptr);
  EXPECT_EQ(file_->service(0)->FindMethodByName("Call"), file_->service(0)->method(0));
  EXPECT_EQ(file_->service(0)->FindMethodByName("Svc"), nullptr);
}

TEST_F(ScopedLookupTest, EnumValuesThroughTheEnumAndItsScope) {
  const EnumValueDescriptor* one = e_->value(1);
  EXPECT_EQ(e_->FindValueByName("E_ONE"), one);
  EXPECT_EQ(outer_->FindEnumValueByName("E_ONE"), one);
  EXPECT_EQ(file_->FindEnumValueByName("RED"), file_->enum_type(0)->value(0));
  EXPECT_EQ(file_->FindEnumValueByName("E_ONE"), nullptr);
  EXPECT_EQ(e_->FindValueByName("RED"), nullptr);
  // E_ONE and E_UNO share 1: the first declared answers.
  EXPECT_EQ(e_->FindValueByNumber(1), one);
  EXPECT_EQ(e_->FindValueByNumber(2), nullptr);
}

TEST_F(ScopedLookupTest, PackedEncodingByTypeLabelAndSyntax) {
  EXPECT_TRUE(outer_->field(3)->is_packed());   // repeated int32, tvx3
  EXPECT_FALSE(outer_->field(4)->is_packed());  // repeated string
  EXPECT_FALSE(outer_->field(0)->is_packed());  // not repeated

  FileSpec tvx2 = OuterFileSpec();
  tvx2.name = "p2/outer.tvx";
  tvx2.package = "p2";
  tvx2.syntax = FileDescriptor::SYNTAX_TVX2;
  tvx2.message_types[0].fields.resize(5);
  tvx2.message_types[0].extensions.clear();
  tvx2.extensions.clear();
  tvx2.services.clear();
  const FileDescriptor* file2 = DescriptorTestPeer::Build(&pool_, tvx2);
  EXPECT_FALSE(file2->message_type(0)->field(3)->is_packed());
}

TEST_F(ScopedLookupTest, TextNamesOfExtensions) {
  EXPECT_EQ(file_->extension(0)->ExtensionTextName(), "p.file_ext");
  EXPECT_EQ(outer_->field(0)->ExtensionTextName(), "p.Outer.foo_bar");

  EXPECT_EQ(pool_.FindExtensionByTextName(outer_, "p.file_ext"), file_->extension(0));
  EXPECT_EQ(pool_.FindExtensionByTextName(outer_, "p.Outer.scoped_ext"), outer_->extension(0));
  EXPECT_EQ(pool_.FindExtensionByTextName(outer_, "p.Outer.foo_bar"), nullptr);
  // Without message-set wire format a message name names no extension.
  EXPECT_EQ(pool_.FindExtensionByTextName(outer_, "p.Outer"), nullptr);
  // A type without extension ranges has no extensions at all.
  EXPECT_EQ(pool_.FindExtensionByTextName(outer_->nested_type(0), "p.file_ext"), nullptr);
}

TEST_F(ScopedLookupTest, UnknownEnumValuesAreCreatedOncePerNumber) {
  EXPECT_EQ(e_->FindValueByNumberCreatingUnknown(1), e_->value(1));

  const EnumValueDescriptor* created = e_->FindValueByNumberCreatingUnknown(7);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->name(), "UNKNOWN_ENUM_VALUE_E_7");
  EXPECT_EQ(created->full_name(), "p.Outer.E.UNKNOWN_ENUM_VALUE_E_7");
  EXPECT_EQ(created->number(), 7);
  EXPECT_EQ(created->type(), e_);
  EXPECT_EQ(e_->FindValueByNumberCreatingUnknown(7), created);
  EXPECT_EQ(e_->FindValueByNumberCreatingUnknown(-3)->name(), "UNKNOWN_ENUM_VALUE_E_-3");
  // Created values are entered in no table.
  EXPECT_EQ(e_->FindValueByNumber(7), nullptr);
  EXPECT_EQ(e_->FindValueByName("UNKNOWN_ENUM_VALUE_E_7"), nullptr);

  // Racing threads all get the one record.
  std::vector<const EnumValueDescriptor*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { seen[i] = e_->FindValueByNumberCreatingUnknown(42); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const EnumValueDescriptor* value : seen) EXPECT_EQ(value, seen[0]);
}

// A lazily building pool leaves field types, default enum values, imports
// and method types to their first use.
class LazyResolutionTest : public ::testing::Test {
 protected:
  LazyResolutionTest() { DescriptorTestPeer::MakeLazy(&pool_); }

  DescriptorPool pool_;
};

TEST_F(LazyResolutionTest, FieldTypesAndDefaultsResolveOnFirstUse) {
  FileSpec spec = OuterFileSpec();
  std::vector<FieldSpec>& fields = spec.message_types[0].fields;
  fields.push_back({.name = "kind_one", .number = 9, .type = F::TYPE_ENUM,
                    .type_name = "p.Outer.E", .default_enum_value = "E_ONE"});
  fields.push_back({.name = "kind_bad_default", .number = 10, .type = F::TYPE_ENUM,
                    .type_name = "p.Outer.E", .default_enum_value = "NOPE"});
  fields.push_back({.name = "unresolved", .number = 11, .type = F::TYPE_MESSAGE,
                    .type_name = "p.Nowhere"});
  fields.push_back({.name = "group", .number = 12, .type = F::TYPE_GROUP,
                    .type_name = "p.Outer.Inner"});
  const Descriptor* outer = DescriptorTestPeer::Build(&pool_, spec)->message_type(0);

  const FieldDescriptor* kind = outer->FindFieldByName("kind");
  EXPECT_EQ(kind->enum_type(), outer->enum_type(0));
  EXPECT_EQ(kind->type(), F::TYPE_ENUM);
  EXPECT_EQ(kind->cpp_type(), F::CPPTYPE_ENUM);
  EXPECT_EQ(kind->default_enum_value(), outer->enum_type(0)->value(0));  // none declared

  EXPECT_EQ(outer->FindFieldByName("kind_one")->default_enum_value()->name(), "E_ONE");
  EXPECT_EQ(outer->FindFieldByName("kind_bad_default")->default_enum_value()->name(), "E_ZERO");

  const FieldDescriptor* inner = outer->FindFieldByName("inner");
  EXPECT_EQ(inner->message_type(), outer->nested_type(0));
  EXPECT_EQ(inner->type(), F::TYPE_MESSAGE);

  const FieldDescriptor* unresolved = outer->FindFieldByName("unresolved");
  EXPECT_EQ(unresolved->message_type(), nullptr);
  EXPECT_EQ(unresolved->type(), F::TYPE_MESSAGE);

  // A group keeps its type when its message type resolves.
  const FieldDescriptor* group = outer->FindFieldByName("group");
  EXPECT_EQ(group->type(), F::TYPE_GROUP);
  EXPECT_EQ(group->message_type(), outer->nested_type(0));

  const MethodDescriptor* call = outer->file()->service(0)->method(0);
  EXPECT_EQ(call->input_type(), outer);
  EXPECT_EQ(call->output_type(), outer->nested_type(0));
}

TEST_F(LazyResolutionTest, ImportsResolveOnFirstUse) {
  const FileDescriptor* base = DescriptorTestPeer::Build(&pool_, OuterFileSpec());
  FileSpec user{.name = "user.tvx", .package = "u", .dependencies = {"p/outer.tvx", "gone.tvx"}};
  const FileDescriptor* file = DescriptorTestPeer::Build(&pool_, user);
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0), base);
  EXPECT_EQ(file->dependency(1), nullptr);
}

TEST_F(LazyResolutionTest, ConcurrentFirstUsesAgree) {
  const Descriptor* outer = DescriptorTestPeer::Build(&pool_, OuterFileSpec())->message_type(0);
  const FieldDescriptor* kind = outer->FindFieldByName("kind");
  std::vector<const EnumValueDescriptor*> defaults(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] { defaults[i] = kind->default_enum_value(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const EnumValueDescriptor* value : defaults) EXPECT_EQ(value, outer->enum_type(0)->value(0));
}

TEST_F(LazyResolutionTest, FatalChecks) {
  auto expect_fatal = [](auto operation, const char* text, int line) {
    try {
      operation();
      ADD_FAILURE() << "no FATAL record for " << text;
    } catch (const FatalException& e) {
      EXPECT_EQ(e.message(), text);
      EXPECT_EQ(e.line(), line);
    }
  };

  // Lazy steps run only on committed files.
  FileSpec unfinished = OuterFileSpec();
  unfinished.dependencies = {"x.tvx"};
  const FileDescriptor* file = DescriptorTestPeer::Build(&pool_, unfinished);
  DescriptorTestPeer::SetFinishedBuilding(file, false);
  const Descriptor* outer = file->message_type(0);
  expect_fatal([&] { outer->FindFieldByName("kind")->type(); },
               "CHECK failed: file()->finished_building_ == true: ", 7774);
  expect_fatal([&] { file->dependency(0); }, "CHECK failed: finished_building_ == true: ", 7849);
  expect_fatal([&] { file->service(0)->method(0)->input_type(); },
               "CHECK failed: file->finished_building_: ", 7911);

  // An enum field whose enum has no values has no default to take.
  FileSpec empty_enum{.name = "empty.tvx", .package = "q"};
  empty_enum.enum_types = {{.name = "Empty"}};
  empty_enum.message_types = {
      {.name = "M",
       .fields = {{.name = "e", .number = 1, .type = F::TYPE_ENUM, .type_name = "q.Empty"}}}};
  const FieldDescriptor* e =
      DescriptorTestPeer::Build(&pool_, empty_enum)->message_type(0)->field(0);
  expect_fatal([&] { e->default_enum_value(); }, "CHECK failed: enum_type_->value_count(): ",
               7805);
}

}  // namespace
}  // namespace veltra::tarvex
