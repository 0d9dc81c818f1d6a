// Copying built descriptors back into descriptor schema messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/encoded_descriptor_database.h"

namespace veltra::tarvex {
namespace {

using testing::LogCapture;
using testing::MakeFile;
using testing::Serialized;

// The returned pointer refers to the entry inside the message's field list, and the message keeps
// ownership. Callers use it to add what only some fields need, such as a type name, a JSON name or
// a oneof index. The label defaults to optional, so only the repeated field passes one.
FieldDescriptorTvx* AddField(DescriptorTvx* message, const std::string& name, int number,
                             FieldDescriptorTvx_Type type,
                             FieldDescriptorTvx_Label label = FieldDescriptorTvx_Label_LABEL_OPTIONAL) {
  FieldDescriptorTvx* field = message->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_label(label);
  field->set_type(type);
  return field;
}

// Every schema file of the repository, built from its own description,
// copies back to exactly that description.
TEST(DescriptorCopyToTest, RealSchemaFilesCopyBackToTheirDescriptions) {
  const std::vector<testing::SchemaDescription> schemas = testing::ReadSchemaDescriptions();
  // All descriptions go into the database before the pool looks anything up, so a schema that
  // imports another finds it whatever order the two were added in.
  EncodedDescriptorDatabase database;
  for (const auto& schema : schemas) {
    ASSERT_TRUE(database.Add(schema.bytes.data(), static_cast<int32_t>(schema.bytes.size())));
  }
  // No file is built by hand here: FindFileByName makes the pool fetch the description from the
  // database and build it. The database is declared first, so it outlives the pool that points to
  // it.
  DescriptorPool pool(&database, nullptr);
  for (const auto& schema : schemas) {
    // Names the schema in any failure below. A byte mismatch lets the loop go on to the next
    // schema, while a failed lookup or parse ends the test.
    SCOPED_TRACE(schema.registered_name);
    const FileDescriptor* file = pool.FindFileByName(schema.registered_name);
    ASSERT_NE(file, nullptr);
    FileDescriptorTvx copy;
    file->CopyTo(&copy);
    FileDescriptorTvx source;
    // The source is parsed and serialized again instead of comparing with the stored bytes
    // directly, so both sides pass through the same serializer and only differences in content
    // count.
    ASSERT_TRUE(source.ParseFromString(schema.bytes));
    EXPECT_EQ(Serialized(copy), Serialized(source));
  }
}

// GoogleTest creates a new fixture object for each test, so each test starts with an empty pool
// and file or message names may recur between tests without clashing.
class CopyToFixture : public ::testing::Test {
 protected:
  // package p (tvx2):
  //   message M {
  //     optional int32 plain_name = 1; repeated string list = 2 [json_name = "L"];
  //     optional int32 maybe = 3;
  //     oneof choice { M sub = 4; E kind = 5; }
  //     enum E { E_ZERO = 0; reserved 5 to 9; }
  //     extensions 100 to 199; reserved 20 to 24; reserved "gone";
  //     extend M { int32 scoped = 100; }
  //   }
  //   extend M { int32 top = 101; }
  FileDescriptorTvx Schema() {
    FileDescriptorTvx file = MakeFile("p/m.tvx", "p", {"M"});
    DescriptorTvx* m = file.mutable_message_type(0);
    AddField(m, "plain_name", 1, FieldDescriptorTvx_Type_TYPE_INT32);
    AddField(m, "list", 2, FieldDescriptorTvx_Type_TYPE_STRING,
             FieldDescriptorTvx_Label_LABEL_REPEATED)
        ->set_json_name("L");
    AddField(m, "maybe", 3, FieldDescriptorTvx_Type_TYPE_INT32);
    FieldDescriptorTvx* sub = AddField(m, "sub", 4, FieldDescriptorTvx_Type_TYPE_MESSAGE);
    sub->set_type_name(".p.M");
    // An index into the message's oneof declarations. The declaration itself is added only after
    // both members, which works because the index is a plain number until the file is built.
    sub->set_oneof_index(0);
    FieldDescriptorTvx* kind = AddField(m, "kind", 5, FieldDescriptorTvx_Type_TYPE_ENUM);
    kind->set_type_name(".p.M.E");
    kind->set_oneof_index(0);
    m->add_oneof_decl()->set_name("choice");
    EnumDescriptorTvx* e = m->add_enum_type();
    e->set_name("E");
    e->add_value()->set_name("E_ZERO");
    e->mutable_value(0)->set_number(0);
    // Enum reserved ranges store an inclusive end, so "5 to 9" is 5 and 9. The message ranges
    // below store an exclusive end: "100 to 199" becomes 100 and 200, and "20 to 24" becomes 20
    // and 25.
    e->add_reserved_range()->set_start(5);
    e->mutable_reserved_range(0)->set_end(9);
    m->add_extension_range()->set_start(100);
    m->mutable_extension_range(0)->set_end(200);
    m->add_reserved_range()->set_start(20);
    m->mutable_reserved_range(0)->set_end(25);
    m->add_reserved_name("gone");
    FieldDescriptorTvx* scoped = m->add_extension();
    scoped->set_name("scoped");
    // This number and the 101 of "top" must lie in the extension range of M, from 100 up to but
    // not including 200.
    scoped->set_number(100);
    scoped->set_label(FieldDescriptorTvx_Label_LABEL_OPTIONAL);
    scoped->set_type(FieldDescriptorTvx_Type_TYPE_INT32);
    scoped->set_extendee(".p.M");
    testing::AddExtension(&file, "top", ".p.M", 101);
    return file;
  }

  // package o (tvx3): message O { int32 a = 1; optional int32 maybe = 2; }
  // where maybe lives in the synthetic oneof _maybe.
  FileDescriptorTvx Tvx3Schema() {
    FileDescriptorTvx file = MakeFile("o.tvx", "o", {"O"});
    file.set_syntax("tvx3");
    DescriptorTvx* o = file.mutable_message_type(0);
    AddField(o, "a", 1, FieldDescriptorTvx_Type_TYPE_INT32);
    FieldDescriptorTvx* maybe = AddField(o, "maybe", 2, FieldDescriptorTvx_Type_TYPE_INT32);
    maybe->set_tvx3_optional(true);
    maybe->set_oneof_index(0);
    o->add_oneof_decl()->set_name("_maybe");
    return file;
  }

  // Returns null when the pool rejects the description. The check is an EXPECT because a fatal
  // ASSERT cannot be used in a function that returns a value, so callers must test the pointer
  // before they use it.
  const FileDescriptor* Build(const FileDescriptorTvx& proto) {
    const FileDescriptor* file = pool_.BuildFile(proto);
    EXPECT_NE(file, nullptr) << proto.name();
    return file;
  }

  // Owns the descriptors that Build returns, which therefore stay valid until the test ends.
  DescriptorPool pool_;
};

// Comparing serialized bytes catches both a value that was lost and one that was added, since
// setting an extra field, even to its default, changes the output.
TEST_F(CopyToFixture, CopiesWhatTheSchemaGaveAndNothingDerived) {
  const FileDescriptorTvx schema = Schema();
  const FileDescriptor* file = Build(schema);
  ASSERT_NE(file, nullptr);
  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  EXPECT_EQ(Serialized(copy), Serialized(schema));

  // Spot checks of what the byte comparisons cover.
  EXPECT_FALSE(copy.has_syntax());
  const DescriptorTvx& m = copy.message_type(0);
  EXPECT_FALSE(m.field(0).has_json_name());  // derived, not given
  EXPECT_EQ(m.field(1).json_name(), "L");
  EXPECT_EQ(m.field(3).type_name(), ".p.M");
  EXPECT_EQ(m.field(4).oneof_index(), 0);
  EXPECT_EQ(m.reserved_range(0).end(), 25);              // exclusive, as stored
  EXPECT_EQ(m.enum_type(0).reserved_range(0).end(), 9);  // inclusive, as stored
  // Index 0 is a real oneof for "sub" and "kind", so only the presence of the field tells an
  // extension outside any oneof from a member of the first one.
  EXPECT_FALSE(m.extension(0).has_oneof_index());
  EXPECT_EQ(copy.extension(0).extendee(), ".p.M");

  const FileDescriptorTvx tvx3 = Tvx3Schema();
  const FileDescriptor* tvx3_file = Build(tvx3);
  ASSERT_NE(tvx3_file, nullptr);
  FileDescriptorTvx tvx3_copy;
  tvx3_file->CopyTo(&tvx3_copy);
  EXPECT_EQ(Serialized(tvx3_copy), Serialized(tvx3));
  EXPECT_EQ(tvx3_copy.syntax(), "tvx3");
  EXPECT_TRUE(tvx3_copy.message_type(0).field(1).tvx3_optional());
  EXPECT_EQ(tvx3_copy.message_type(0).field(1).oneof_index(), 0);

  // Copying again appends to the repeated fields.
  file->CopyTo(&copy);
  // The copy already held M and "top", so the second call makes two of each. A caller who wants an
  // exact copy must pass an empty message.
  EXPECT_EQ(copy.message_type_size(), 2);
  EXPECT_EQ(copy.extension_size(), 2);
}

TEST_F(CopyToFixture, FileWithoutPackageLeavesPackageUnset) {
  // MakeFile does not set the package when it is given an empty string, so a copy that wrote an
  // empty package would differ in both presence and bytes.
  FileDescriptorTvx schema = MakeFile("plain.tvx", "", {"Top"});
  const FileDescriptor* file = Build(schema);
  ASSERT_NE(file, nullptr);
  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  EXPECT_FALSE(copy.has_syntax());
  EXPECT_FALSE(copy.has_package());
  EXPECT_EQ(Serialized(copy), Serialized(schema));
}

TEST_F(CopyToFixture, SourceInformationIsCopiedOnlyOnRequestAndOnlyWhenPresent) {
  FileDescriptorTvx schema = MakeFile("src.tvx", "s", {"M"});
  SourceCodeInfo_Location* location = schema.mutable_source_code_info()->add_location();
  for (int step : {4, 0}) location->add_path(step);
  for (int position : {1, 0, 12}) location->add_span(position);
  location->set_leading_comments(" The one type.\n");
  location->add_leading_detached_comments(" detached\n");
  const FileDescriptor* file = Build(schema);
  // Both files share one pool and the package "s", so this message needs a name other than M: a
  // second "s.M" would be a conflict.
  const FileDescriptor* bare = Build(MakeFile("bare.tvx", "s", {"N"}));
  ASSERT_NE(file, nullptr);
  ASSERT_NE(bare, nullptr);

  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  EXPECT_FALSE(copy.has_source_code_info());
  // Adds to the same copy that CopyTo filled; only the two calls together reproduce the whole
  // schema.
  file->CopySourceCodeInfoTo(&copy);
  EXPECT_EQ(Serialized(copy), Serialized(schema));

  FileDescriptorTvx untouched;
  // A location placed here beforehand shows that copying from a file without source information
  // neither clears nor extends the target.
  untouched.mutable_source_code_info()->add_location()->add_path(7);
  bare->CopySourceCodeInfoTo(&untouched);
  ASSERT_EQ(untouched.source_code_info().location_size(), 1);
  EXPECT_EQ(untouched.source_code_info().location(0).path(0), 7);
}

TEST_F(CopyToFixture, JsonNamesGoOnlyIntoATargetOfTheSameShape) {
  const FileDescriptor* file = Build(Schema());
  ASSERT_NE(file, nullptr);
  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  // Fills names into entries that already exist, so CopyTo has to run first to give the target the
  // same messages, fields and extensions.
  file->CopyJsonNameTo(&copy);
  const DescriptorTvx& m = copy.message_type(0);
  // The derived name drops the underscore and capitalizes the letter after it, so "plain_name"
  // gives "plainName". The explicit "L" is kept as it is.
  EXPECT_EQ(m.field(0).json_name(), "plainName");
  EXPECT_EQ(m.field(1).json_name(), "L");
  EXPECT_EQ(m.extension(0).json_name(), "scoped");
  EXPECT_EQ(copy.extension(0).json_name(), "top");

  const std::string kMismatch = "Cannot copy json_name to a tvx of a different size.";
  FileDescriptorTvx bigger;
  file->CopyTo(&bigger);
  // The target now has two message types against the file's one. The mismatch is found at file
  // level, so even M, which still matches, gets no names.
  bigger.add_message_type();
  {
    LogCapture log;
    file->CopyJsonNameTo(&bigger);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_NE(log.records()[0].find(kMismatch), std::string::npos);
  }
  EXPECT_FALSE(bigger.message_type(0).field(0).has_json_name());

  // A message type of the wrong shape is skipped; the file's extensions
  // still get their names.
  FileDescriptorTvx nested_mismatch;
  file->CopyTo(&nested_mismatch);
  // M now has six fields in the target against five in the descriptor.
  nested_mismatch.mutable_message_type(0)->add_field();
  {
    LogCapture log;
    file->CopyJsonNameTo(&nested_mismatch);
    EXPECT_EQ(log.records().size(), 1u);
  }
  EXPECT_FALSE(nested_mismatch.message_type(0).field(0).has_json_name());
  EXPECT_EQ(nested_mismatch.extension(0).json_name(), "top");
}

TEST_F(CopyToFixture, DefaultValuesAsText) {
  FileDescriptorTvx schema = MakeFile("d.tvx", "d", {"D"});
  DescriptorTvx* d = schema.mutable_message_type(0);
  EnumDescriptorTvx* e = d->add_enum_type();
  e->set_name("E");
  for (const char* name : {"E_ZERO", "E_ONE"}) {
    EnumValueDescriptorTvx* value = e->add_value();
    value->set_name(name);
    // The size already includes the value just added, so E_ZERO gets 0 and E_ONE gets 1.
    value->set_number(e->value_size() - 1);
  }
  struct Case {
    FieldDescriptorTvx_Type type;
    const char* given;
    const char* unquoted;
    const char* quoted;
  };
  // In each row the given text equals the unquoted result. Quoting changes only strings and bytes:
  // a"b gains outer quotes and a backslash before its inner quote, while the bytes default stays
  // in its escaped form, a backslash followed by 001x. The integer rows include the lowest int64
  // and the highest uint64 and fixed32 values.
  const std::vector<Case> cases = {
      {FieldDescriptorTvx_Type_TYPE_STRING, "a\"b", "a\"b", "\"a\\\"b\""},
      {FieldDescriptorTvx_Type_TYPE_BYTES, "\\001x", "\\001x", "\"\\001x\""},
      {FieldDescriptorTvx_Type_TYPE_FLOAT, "0.1", "0.1", "0.1"},
      {FieldDescriptorTvx_Type_TYPE_DOUBLE, "-inf", "-inf", "-inf"},
      {FieldDescriptorTvx_Type_TYPE_INT64, "-9223372036854775808", "-9223372036854775808",
       "-9223372036854775808"},
      {FieldDescriptorTvx_Type_TYPE_UINT64, "18446744073709551615", "18446744073709551615",
       "18446744073709551615"},
      {FieldDescriptorTvx_Type_TYPE_SINT32, "-7", "-7", "-7"},
      {FieldDescriptorTvx_Type_TYPE_FIXED32, "4294967295", "4294967295", "4294967295"},
      {FieldDescriptorTvx_Type_TYPE_BOOL, "true", "true", "true"},
      {FieldDescriptorTvx_Type_TYPE_ENUM, "E_ONE", "E_ONE", "E_ONE"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The ten cases take field numbers 1 to 10, clear of the 100 used for "none". Fields are added
    // in case order, so field i of the built type belongs to case i.
    FieldDescriptorTvx* field = AddField(d, "f" + std::to_string(i), static_cast<int>(i) + 1,
                                         cases[i].type);
    field->set_default_value(cases[i].given);
    // The default E_ONE is a value name, which can be resolved only through the enum type.
    if (cases[i].type == FieldDescriptorTvx_Type_TYPE_ENUM) field->set_type_name(".d.D.E");
  }
  AddField(d, "none", 100, FieldDescriptorTvx_Type_TYPE_INT32);
  const FileDescriptor* file = Build(schema);
  ASSERT_NE(file, nullptr);
  const Descriptor* type = file->message_type(0);
  for (size_t i = 0; i < cases.size(); ++i) {
    const FieldDescriptor* field = type->field(static_cast<int>(i));
    EXPECT_EQ(field->DefaultValueAsString(false), cases[i].unquoted) << field->name();
    EXPECT_EQ(field->DefaultValueAsString(true), cases[i].quoted) << field->name();
  }
  FileDescriptorTvx copy;
  file->CopyTo(&copy);
  EXPECT_EQ(Serialized(copy), Serialized(schema));

  // FatalOf returns the record as "line: text". The search starts at the colon, so the test does
  // not depend on the line number.
  const std::string fatal =
      testing::FatalOf([&] { type->FindFieldByName("none")->DefaultValueAsString(true); });
  EXPECT_NE(fatal.find(": CHECK failed: has_default_value(): No default value"),
            std::string::npos)
      << fatal;
}

}  // namespace
}  // namespace veltra::tarvex
