// Building schema descriptions into a pool: a well-formed file and lookups
// afterwards, identical rebuilds, the error reports of each build step with
// rollback, name resolution, placeholders, validation, and every schema
// file of the repository built from its serialized description.
#include "veltra/tarvex/descriptor_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tarvex/message_set_record_type_test_messages.tvx.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/merged_descriptor_database.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace internal {

// Gives the tests the pool's internal switches, its placeholder factory and its symbol table. A
// test that flips a switch does so before the pool's first BuildFile, so that the whole build runs
// under that setting.
class DescriptorBuilderTestPeer {
 public:
  // With this set, a type or import that cannot be found becomes a placeholder descriptor and the
  // build goes on, where it would otherwise report an error and return null.
  static void AllowPlaceholders(DescriptorPool* pool) { pool->allow_placeholders_ = true; }
  // With this set, a weak import that is not loaded is an error like any other missing import;
  // without it the build puts a placeholder file in its place.
  static void StrictWeakImports(DescriptorPool* pool) { pool->strict_weak_imports_ = true; }
  // With this set, a file builds although its import is not there yet, and a field keeps its
  // message type by name until message_type() is first asked for.
  static void MakeLazy(DescriptorPool* pool) { pool->lazily_build_dependencies_ = true; }
  // Reaches the factory directly, so that names no built file would carry can be tried. A
  // malformed name gives a null Symbol, so a caller must check IsNull() before it takes the
  // descriptor.
  static Symbol MakePlaceholder(DescriptorPool* pool, const std::string& name,
                                DescriptorPool::PlaceholderKind kind) {
    return pool->MakePlaceholder(name, kind);
  }
  // Asks the symbol table itself, so that a package name such as "p" can be tested as well as a
  // type. The error tests use it to see that a failed build took back the packages it had entered.
  static bool HasSymbol(DescriptorPool* pool, const std::string& name) {
    return !pool->tables_->FindSymbol(name).IsNull();
  }
};

}  // namespace internal

namespace {

using internal::DescriptorBuilderTestPeer;
using Location = DescriptorPool::ErrorCollector::ErrorLocation;
using FieldTvx = FieldDescriptorTvx;

// Records every report as "element [location]: text".
class RecordingCollector : public DescriptorPool::ErrorCollector {
 public:
  // The file name and the description are dropped, so two reports that differ only in those
  // compare equal. Reports are kept in the order they arrive, and since tests compare whole
  // vectors, that order is part of what they check.
  void AddError(const std::string&, const std::string& element, const Message*,
                ErrorLocation location, const std::string& message) override {
    errors.push_back(Format(element, location, message));
  }
  void AddWarning(const std::string&, const std::string& element, const Message*,
                  ErrorLocation location, const std::string& message) override {
    warnings.push_back(Format(element, location, message));
  }
  // The location is printed as the enum's integer value, as in "p.M.a [1]: Field numbers must be
  // positive integers.", so renumbering ErrorLocation changes the expected texts throughout this
  // test. An empty element leaves the text starting with a space, as the MissingName case expects.
  static std::string Format(const std::string& element, ErrorLocation location,
                            const std::string& message) {
    return element + " [" + std::to_string(static_cast<int>(location)) + "]: " + message;
  }
  // Reports pile up over successive builds, as nothing here empties the lists. A test that passes
  // one collector to several builds must either clear it in between or expect the sum.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// Returns the new field, which the message owns, so that a caller can chain a default value,
// options or a oneof index onto it. A type name may be relative ("Status"), to be resolved from
// the message's scope outwards, or absolute with a leading dot (".shop.Order.Item").
FieldTvx* AddField(DescriptorTvx* message, const std::string& name, int number,
                   FieldTvx::Type type, FieldTvx::Label label = FieldTvx::LABEL_OPTIONAL,
                   const std::string& type_name = "") {
  FieldTvx* field = message->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_type(type);
  field->set_label(label);
  // Left unset for a scalar, not set to empty text, so that the description does not carry a type
  // name nobody gave.
  if (!type_name.empty()) field->set_type_name(type_name);
  return field;
}

// Fills an enum the caller has already added to its parent, so the same helper serves file-level
// and nested enums. The order of the values is kept and matters: the first is the default of a
// field that names none, and in tvx3 it must be zero.
EnumDescriptorTvx* AddEnum(EnumDescriptorTvx* enum_type, const std::string& name,
                           const std::vector<std::pair<std::string, int>>& values) {
  enum_type->set_name(name);
  for (const auto& [value_name, number] : values) {
    EnumValueDescriptorTvx* value = enum_type->add_value();
    value->set_name(value_name);
    value->set_number(number);
  }
  return enum_type;
}

// A tvx2 file in package shop: Order with a nested Item (group), an enum
// with a non-first default, a oneof, a packed field, an extension range
// extended by the file itself, and a service.
FileDescriptorTvx ShopFile() {
  FileDescriptorTvx file;
  file.set_name("shop.tvx");
  file.set_package("shop");
  AddEnum(file.add_enum_type(), "Status", {{"STATUS_UNKNOWN", 0}, {"STATUS_OPEN", 1}});

  DescriptorTvx* order = file.add_message_type();
  order->set_name("Order");
  // The fields card and voucher refer to this declaration by its index, 0. They stand next to each
  // other because the members of a oneof must be consecutive.
  order->add_oneof_decl()->set_name("payment");
  AddField(order, "id", 1, FieldTvx::TYPE_INT64, FieldTvx::LABEL_REQUIRED);
  // The relative name is searched from shop.Order outwards and found as shop.Status. The default
  // names the second value, so a builder that simply took the first one would be noticed.
  AddField(order, "status", 2, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "Status")
      ->set_default_value("STATUS_OPEN");
  AddField(order, "item", 3, FieldTvx::TYPE_GROUP, FieldTvx::LABEL_REPEATED, ".shop.Order.Item");
  AddField(order, "card", 4, FieldTvx::TYPE_STRING)->set_oneof_index(0);
  AddField(order, "voucher", 5, FieldTvx::TYPE_BYTES)->set_oneof_index(0);
  AddField(order, "weights", 6, FieldTvx::TYPE_INT32, FieldTvx::LABEL_REPEATED)
      ->mutable_options()
      ->set_packed(true);
  AddField(order, "ratio", 7, FieldTvx::TYPE_DOUBLE)->set_default_value("-inf");
  // A relative name of two parts: Item is found inside Order first, then Kind inside Item, which
  // gives shop.Order.Item.Kind. No default is set, so the field falls back to BOOK.
  AddField(order, "kind", 8, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "Item.Kind");
  DescriptorTvx* item = order->add_nested_type();
  item->set_name("Item");
  // The C++ literal holds the six characters a\x41, that is, the escape is still in the
  // description. The builder decodes it for a bytes field, and the built default is the two bytes
  // "aA".
  AddField(item, "sku", 1, FieldTvx::TYPE_BYTES)->set_default_value("a\\x41");
  AddEnum(item->add_enum_type(), "Kind", {{"BOOK", 0}, {"TOY", 1}});
  // The end is exclusive, so the range covers 100 to 199. The extension note below takes 100, the
  // first number it allows.
  DescriptorTvx_ExtensionRange* range = order->add_extension_range();
  range->set_start(100);
  range->set_end(200);

  // Declared at file level, so its full name is shop.note, not shop.Order.note; the message it
  // extends is given by the extendee alone.
  FieldTvx* note = file.add_extension();
  note->set_name("note");
  note->set_number(100);
  note->set_label(FieldTvx::LABEL_OPTIONAL);
  note->set_type(FieldTvx::TYPE_STRING);
  note->set_extendee(".shop.Order");

  ServiceDescriptorTvx* service = file.add_service();
  service->set_name("Orders");
  MethodDescriptorTvx* method = service->add_method();
  method->set_name("Place");
  // The input type is relative and the output type absolute, so that both forms are resolved from
  // a method's scope as well as from a field's.
  method->set_input_type("Order");
  method->set_output_type(".shop.Order.Item");
  method->set_server_streaming(true);
  return file;
}

// Walks the built file through the pool's lookups by name and through the descriptors' own links,
// and compares pointers where it can: a lookup and a link must lead to the same object, not to
// equal copies.
TEST(DescriptorBuilderTest, BuildsAFileAndAnswersLookupsAfterwards) {
  DescriptorPool pool;
  const FileDescriptorTvx proto = ShopFile();
  const FileDescriptor* file = pool.BuildFile(proto);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->finished_building());
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_TVX2);
  EXPECT_EQ(pool.FindFileByName("shop.tvx"), file);

  const Descriptor* order = pool.FindMessageTypeByName("shop.Order");
  ASSERT_NE(order, nullptr);
  const Descriptor* item = pool.FindMessageTypeByName("shop.Order.Item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->containing_type(), order);

  const FieldDescriptor* status = order->FindFieldByName("status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->enum_type(), pool.FindEnumTypeByName("shop.Status"));
  // Enum values are siblings of their type, so the lookup name is shop.STATUS_OPEN, without Status
  // in it.
  EXPECT_EQ(status->default_enum_value(), pool.FindEnumValueByName("shop.STATUS_OPEN"));
  const FieldDescriptor* kind = order->FindFieldByNumber(8);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->enum_type()->full_name(), "shop.Order.Item.Kind");
  EXPECT_EQ(kind->default_enum_value()->name(), "BOOK");  // first value without a default

  const FieldDescriptor* group = order->FindFieldByNumber(3);
  EXPECT_EQ(group->type(), FieldDescriptor::TYPE_GROUP);
  EXPECT_EQ(group->message_type(), item);
  EXPECT_TRUE(order->FindFieldByNumber(6)->is_packed());
  EXPECT_TRUE(std::isinf(order->FindFieldByNumber(7)->default_value_double()));
  EXPECT_LT(order->FindFieldByNumber(7)->default_value_double(), 0);
  EXPECT_EQ(item->field(0)->default_value_string(), "aA");  // C escapes decoded
  EXPECT_EQ(order->FindFieldByNumber(4)->default_value_string(), "");

  ASSERT_EQ(order->oneof_decl_count(), 1);
  const OneofDescriptor* payment = order->oneof_decl(0);
  ASSERT_EQ(payment->field_count(), 2);
  EXPECT_EQ(payment->field(1)->name(), "voucher");
  // This counts within the oneof, not within the message: voucher is the fifth field of Order
  // (index 4) but the second member of payment (index 1).
  EXPECT_EQ(payment->field(1)->index_in_oneof(), 1);
  EXPECT_EQ(order->real_oneof_decl_count(), 1);

  // The lookup by number needs the extended message as well, since numbers are only unique per
  // message. It must give the same object as the lookup by full name.
  const FieldDescriptor* note = pool.FindExtensionByNumber(order, 100);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note, pool.FindExtensionByName("shop.note"));
  EXPECT_EQ(note->containing_type(), order);

  const MethodDescriptor* place = pool.FindMethodByName("shop.Orders.Place");
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->input_type(), order);
  EXPECT_EQ(place->output_type(), item);
  EXPECT_TRUE(place->server_streaming());
  EXPECT_FALSE(place->client_streaming());

  // Options not given are the shared default instances.
  EXPECT_EQ(order->options_pointer(), &MessageOptions::default_instance());
  EXPECT_EQ(file->options_pointer(), &FileOptions::default_instance());
  // The packed field was given options, so it has to own an instance; sharing the default here
  // would mean that its packed setting was lost.
  EXPECT_NE(order->FindFieldByNumber(6)->options_pointer(), &FieldOptions::default_instance());
}


// ------------------------------------------------------------- error cases

// package p; message M { optional int32 a = 1; }
FileDescriptorTvx SmallFile() {
  // The common start of the error cases. They reach message M by index 0 and its field a likewise,
  // so both must stay first. No syntax is set, which makes the file tvx2.
  FileDescriptorTvx file;
  file.set_name("t.tvx");
  file.set_package("p");
  DescriptorTvx* message = file.add_message_type();
  message->set_name("M");
  AddField(message, "a", 1, FieldTvx::TYPE_INT32);
  return file;
}

// One way to break SmallFile() and what the build then has to say about it. The list is the
// complete output in order, so an extra, missing or reordered report fails the case.
struct ErrorCase {
  // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
  // underscores, and no duplicates.
  const char* name;
  // Changes a fresh SmallFile() in place. The cases do not see each other's changes, as each test
  // makes its own file and pool.
  std::function<void(FileDescriptorTvx*)> mutate;
  std::vector<std::string> errors;
};

// The returned pointer goes into the file, so changes through it are changes to the description
// about to be built.
DescriptorTvx* M(FileDescriptorTvx* file) { return file->mutable_message_type(0); }

void MakeTvx3(FileDescriptorTvx* file) { file->set_syntax("tvx3"); }

// One build reports as much as it can before it fails, so a case may hold several independent
// mistakes. The order of its texts follows the order in which the build comes upon them, which
// need not be the order of the changes above them.
const ErrorCase kErrorCases[] = {
    {"DuplicateMessage",
     [](FileDescriptorTvx* f) { f->add_message_type()->set_name("M"); },
     {"p.M [0]: \"M\" is already defined in \"p\"."}},
    {"InvalidIdentifier",
     [](FileDescriptorTvx* f) { AddField(M(f), "a-b-c", 2, FieldTvx::TYPE_INT32); },
     {"p.M.a-b-c [0]: \"a-b-c\" is not a valid identifier.",
      "p.M.a-b-c [0]: \"a-b-c\" is not a valid identifier."}},
    {"UndefinedType",
     [](FileDescriptorTvx* f) {
       // No scope from p.M outwards has the name, so the report quotes it as written. The next
       // case uses a name that does exist but is a field, and gets a different text.
       AddField(M(f), "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Nope");
     },
     {"p.M.b [2]: \"Nope\" is not defined."}},
    {"PrimitiveIsNotAMessage",
     [](FileDescriptorTvx* f) {
       AddField(M(f), "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "M.a");
     },
     {"p.M.b [2]: \"M.a\" is not a message type."}},
    {"ZeroNumber", [](FileDescriptorTvx* f) { M(f)->mutable_field(0)->set_number(0); },
     {"p.M.a [1]: Field numbers must be positive integers."}},
    {"NumberTooLarge", [](FileDescriptorTvx* f) { M(f)->mutable_field(0)->set_number(536870912); },
     {"p.M.a [1]: Field numbers cannot be greater than 536870911."}},
    {"ImplementationReservedNumber",
     [](FileDescriptorTvx* f) { M(f)->mutable_field(0)->set_number(19999); },
     {"p.M.a [1]: Field numbers 19000 through 19999 are reserved for the tarvex library "
      "implementation."}},
    {"DuplicateFieldNumber",
     [](FileDescriptorTvx* f) { AddField(M(f), "b", 1, FieldTvx::TYPE_STRING); },
     {"p.M.b [1]: Field number 1 has already been used in \"p.M\" by field \"a\"."}},
    {"ReservedNumberAndName",
     [](FileDescriptorTvx* f) {
       // The range is half-open, so 1 to 2 reserves only number 1. Field a breaks the number rule
       // and the name rule at once, and each gives its own report at its own location.
       DescriptorTvx_ReservedRange* range = M(f)->add_reserved_range();
       range->set_start(1);
       range->set_end(2);
       M(f)->add_reserved_name("a");
     },
     {"p.M.a [1]: Field \"a\" uses reserved number 1.", "p.M.a [0]: Field name \"a\" is reserved."}},
    {"OverlappingReservedRanges",
     [](FileDescriptorTvx* f) {
       // As half-open ranges these are 2 to 5 and 5 to 10 inclusive, so they share only the number
       // 5. The report prints the inclusive ends, hence 10 and 5 where the description says 11 and
       // 6.
       for (auto [start, end] : {std::pair{2, 6}, std::pair{5, 11}}) {
         DescriptorTvx_ReservedRange* range = M(f)->add_reserved_range();
         range->set_start(start);
         range->set_end(end);
       }
     },
     {"p.M [1]: Reserved range 5 to 10 overlaps with already-defined range 2 to 5."}},
    {"ExtensionRangeIncludesField",
     [](FileDescriptorTvx* f) {
       // Field a has number 1, the first of the range. The exclusive end 10 is printed as 9.
       DescriptorTvx_ExtensionRange* range = M(f)->add_extension_range();
       range->set_start(1);
       range->set_end(10);
     },
     {"p.M.a [1]: Extension range 1 to 9 includes field \"a\" (1)."}},
    {"EmptyExtensionRange",
     [](FileDescriptorTvx* f) { M(f)->add_extension_range(); },
     {"p.M [1]: Extension numbers must be positive integers.",
      "p.M [1]: Extension range end number must be greater than start number."}},
    {"ExtensionOutsideRange",
     [](FileDescriptorTvx* f) {
       // The range allows 100 to 199, and the extension asks for 5. Without any declared range the
       // number would be refused too, but here the check has a range to compare with.
       DescriptorTvx_ExtensionRange* range = M(f)->add_extension_range();
       range->set_start(100);
       range->set_end(200);
       FieldTvx* extension = f->add_extension();
       extension->set_name("e");
       extension->set_number(5);
       extension->set_type(FieldTvx::TYPE_INT32);
       extension->set_label(FieldTvx::LABEL_OPTIONAL);
       extension->set_extendee("M");
     },
     {"p.e [1]: \"p.M\" does not declare 5 as an extension number."}},
    {"ExtendeeIsNotAMessage",
     [](FileDescriptorTvx* f) {
       // Two mistakes in one extension: a required label, which extensions may not have, and an
       // extendee that resolves to a field. The label is reported first, and the extendee is still
       // resolved afterwards.
       FieldTvx* extension = f->add_extension();
       extension->set_name("e");
       extension->set_number(5);
       extension->set_type(FieldTvx::TYPE_INT32);
       extension->set_label(FieldTvx::LABEL_REQUIRED);
       extension->set_extendee("M.a");
     },
     {"p.e [2]: The extension p.e cannot be required.",
      "p.e [3]: \"M.a\" is not a message type."}},
    {"OneofNotConsecutive",
     [](FileDescriptorTvx* f) {
       // Field a opens the oneof, b stands outside it and c goes back into it. The report names b,
       // the field in between, not c.
       M(f)->add_oneof_decl()->set_name("x");
       M(f)->mutable_field(0)->set_oneof_index(0);
       AddField(M(f), "b", 2, FieldTvx::TYPE_INT32);
       AddField(M(f), "c", 3, FieldTvx::TYPE_INT32)->set_oneof_index(0);
     },
     {"p.M.b [2]: Fields in the same oneof must be defined consecutively. \"b\" cannot be "
      "defined before the completion of the \"x\" oneof definition."}},
    {"OneofIndexOutOfRange",
     [](FileDescriptorTvx* f) { M(f)->mutable_field(0)->set_oneof_index(0); },
     {"p.M.a [2]: FieldDescriptorTvx.oneof_index 0 is out of range for type \"M\"."}},
    {"BadDefaults",
     [](FileDescriptorTvx* f) {
       // Four bad defaults for four different reasons: trailing letters after a number, a boolean
       // not in lower case, a default on a message and a default on a repeated field. Each field
       // is checked on its own, so one build reports all four.
       M(f)->mutable_field(0)->set_default_value("12abc");
       AddField(M(f), "b", 2, FieldTvx::TYPE_BOOL)->set_default_value("True");
       AddField(M(f), "c", 3, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "M")
           ->set_default_value("x");
       AddField(M(f), "d", 4, FieldTvx::TYPE_INT32, FieldTvx::LABEL_REPEATED)
           ->set_default_value("1");
     },
     {"p.M.a [4]: Couldn't parse default value \"12abc\".",
      "p.M.b [4]: Boolean default must be true or false.",
      "p.M.c [4]: Messages can't have default values.",
      "p.M.d [4]: Repeated fields can't have default values."}},
    {"DecimalIntegerDefaultsBeyondTheirType",
     [](FileDescriptorTvx* f) {
       // Values just past or just at the limits of their types. 2147483648 is one more than int32
       // holds and fails; e and f sit exactly on the lower limit of int32 and the upper limit of
       // uint64, so they are missing from the expected list on purpose.
       M(f)->mutable_field(0)->set_default_value("2147483648");
       AddField(M(f), "b", 2, FieldTvx::TYPE_UINT32)->set_default_value("4294967296");
       AddField(M(f), "c", 3, FieldTvx::TYPE_UINT64)->set_default_value("-1");
       AddField(M(f), "d", 4, FieldTvx::TYPE_INT64)->set_default_value("9223372036854775808");
       AddField(M(f), "e", 5, FieldTvx::TYPE_INT32)->set_default_value("-2147483648");
       AddField(M(f), "f", 6, FieldTvx::TYPE_UINT64)->set_default_value("18446744073709551615");
       AddField(M(f), "g", 7, FieldTvx::TYPE_SFIXED32)->set_default_value("-2147483649");
       AddField(M(f), "h", 8, FieldTvx::TYPE_UINT32)->set_default_value("-1");
       // Hexadecimal, but beyond even the 64-bit conversion.
       AddField(M(f), "i", 9, FieldTvx::TYPE_INT32)->set_default_value("0x10000000000000000");
       // The 64-bit kinds read no bit pattern: this is beyond int64.
       AddField(M(f), "j", 10, FieldTvx::TYPE_SFIXED64)->set_default_value("0xFFFFFFFFFFFFFFFF");
     },
     {"p.M.a [4]: Couldn't parse default value \"2147483648\".",
      "p.M.b [4]: Couldn't parse default value \"4294967296\".",
      "p.M.c [4]: Couldn't parse default value \"-1\".",
      "p.M.d [4]: Couldn't parse default value \"9223372036854775808\".",
      "p.M.g [4]: Couldn't parse default value \"-2147483649\".",
      "p.M.h [4]: Couldn't parse default value \"-1\".",
      "p.M.i [4]: Couldn't parse default value \"0x10000000000000000\".",
      "p.M.j [4]: Couldn't parse default value \"0xFFFFFFFFFFFFFFFF\"."}},
    {"EnumDefaultOfAnotherEnum",
     [](FileDescriptorTvx* f) {
       // F0 exists as p.F0, but the default is looked for among the values of the field's own enum
       // E, so a value that merely resolves in the scope does not count.
       AddEnum(f->add_enum_type(), "E", {{"E0", 0}});
       AddEnum(f->add_enum_type(), "F", {{"F0", 0}});
       AddField(M(f), "b", 2, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "E")
           ->set_default_value("F0");
     },
     {"p.M.b [4]: Enum type \"p.E\" has no value named \"F0\"."}},
    {"EnumValueScoping",
     [](FileDescriptorTvx* f) { AddEnum(f->add_enum_type(), "E", {{"M", 0}}); },
     {"p.M [0]: \"M\" is already defined in \"p\".",
      "p.M [0]: Note that enum values use C++ scoping rules, meaning that enum values are "
      "siblings of their type, not children of it.  Therefore, \"M\" must be unique within "
      "\"p\", not just within \"E\"."}},
    {"EnumWithoutValuesAndBadReservedRange",
     [](FileDescriptorTvx* f) {
       // An enum's reserved range includes its end, so 3 to 3 would be one number, and the end has
       // to lie below the start, as 2 does here, to be wrong.
       EnumDescriptorTvx* enum_type = f->add_enum_type();
       enum_type->set_name("E");
       EnumDescriptorTvx_EnumReservedRange* range = enum_type->add_reserved_range();
       range->set_start(3);
       range->set_end(2);
     },
     {"p.E [0]: Enums must contain at least one value.",
      "p.E [1]: Reserved range end number must be greater than start number."}},
    {"EnumReservedOverlapAndUse",
     [](FileDescriptorTvx* f) {
       // Enum ranges include both ends, unlike those of messages: 1 to 5 and 5 to 9 overlap at 5.
       // The value 5 therefore lies in both, and its use is reported once for each range, which
       // gives the same text twice.
       EnumDescriptorTvx* enum_type = AddEnum(f->add_enum_type(), "E", {{"V", 5}});
       for (auto [start, end] : {std::pair{1, 5}, std::pair{5, 9}}) {
         EnumDescriptorTvx_EnumReservedRange* range = enum_type->add_reserved_range();
         range->set_start(start);
         range->set_end(end);
       }
     },
     {"p.E [1]: Reserved range 5 to 9 overlaps with already-defined range 1 to 5.",
      "p.V [1]: Enum value \"V\" uses reserved number 5.",
      "p.V [1]: Enum value \"V\" uses reserved number 5."}},
    {"EnumAliasWithoutAllowAlias",
     [](FileDescriptorTvx* f) { AddEnum(f->add_enum_type(), "E", {{"A", 1}, {"B", 1}, {"C", 1}}); },
     {"p.E [1]: \"p.B\" uses the same enum value as \"p.A\". If this is intended, set 'option "
      "allow_alias = true;' to the enum definition.",
      "p.E [1]: \"p.C\" uses the same enum value as \"p.A\". If this is intended, set 'option "
      "allow_alias = true;' to the enum definition."}},
    {"PackedString",
     [](FileDescriptorTvx* f) {
       AddField(M(f), "b", 2, FieldTvx::TYPE_STRING, FieldTvx::LABEL_REPEATED)
           ->mutable_options()
           ->set_packed(true);
     },
     {"p.M.b [2]: [packed = true] can only be specified for repeated primitive fields."}},
    {"ExplicitMapEntry",
     [](FileDescriptorTvx* f) {
       // A map field's entry type is named after the field in camel case, so foo_bar would need
       // FooBarEntry. Foo_barEntry does not match, and the build takes the entry for one written
       // by hand. The entry ByKindEntry for by_kind, further down, does match and gets as far as
       // the check of its key type.
       DescriptorTvx* entry = M(f)->add_nested_type();
       entry->set_name("Foo_barEntry");
       entry->mutable_options()->set_map_entry(true);
       AddField(entry, "key", 1, FieldTvx::TYPE_STRING);
       AddField(entry, "value", 2, FieldTvx::TYPE_INT32);
       AddField(M(f), "foo_bar", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_REPEATED,
                "Foo_barEntry");
     },
     {"p.M.foo_bar [2]: map_entry should not be set explicitly. Use map<KeyType, ValueType> "
      "instead."}},
    {"MapEntryNameConflictAfterAnotherError",
     [](FileDescriptorTvx* f) {
       // The field's number 0 gives the first error, and the nested type then takes the field's
       // name. The report about the map entry must still follow, although the build has already
       // failed by then.
       AddField(M(f), "FooEntry", 0, FieldTvx::TYPE_INT32);
       DescriptorTvx* entry = M(f)->add_nested_type();
       entry->set_name("FooEntry");
       entry->mutable_options()->set_map_entry(true);
     },
     {"p.M.FooEntry [1]: Field numbers must be positive integers.",
      "p.M.FooEntry [0]: \"FooEntry\" is already defined in \"p.M\".",
      "p.M [0]: Expanded map entry type FooEntry conflicts with an existing field."}},
    {"MapWithEnumKey",
     [](FileDescriptorTvx* f) {
       // The entry is well formed in every other way, with a matching name and the fields key and
       // value, so that the enum key is the only thing left to report.
       AddEnum(f->add_enum_type(), "E", {{"E0", 0}});
       DescriptorTvx* entry = M(f)->add_nested_type();
       entry->set_name("ByKindEntry");
       entry->mutable_options()->set_map_entry(true);
       AddField(entry, "key", 1, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "E");
       AddField(entry, "value", 2, FieldTvx::TYPE_INT32);
       AddField(M(f), "by_kind", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_REPEATED,
                "ByKindEntry");
     },
     {"p.M.by_kind [2]: Key in map fields cannot be enum types."}},
    {"ExtensionRangeTooLarge",
     [](FileDescriptorTvx* f) {
       // The end is exclusive, so the last number of the range is 536870912, one above the highest
       // field number 536870911. An end of 536870912 would still be allowed.
       DescriptorTvx_ExtensionRange* range = M(f)->add_extension_range();
       range->set_start(100);
       range->set_end(536870913);
     },
     {"p.M [1]: Extension numbers cannot be greater than 536870911."}},
    {"UnrecognizedSyntax", [](FileDescriptorTvx* f) { f->set_syntax("tvx4"); },
     {"t.tvx [10]: Unrecognized syntax: tvx4"}},
    {"MissingName", [](FileDescriptorTvx* f) { f->clear_name(); },
     {" [10]: Missing field: FileDescriptorTvx.name."}},
    {"MissingImportAndBadIndices",
     [](FileDescriptorTvx* f) {
       // The same missing import twice: the first gives one report, the second gives two, for
       // being listed again and for not being loaded. The valid indices are then 0 and 1, so 2 is
       // just past the end and -1 lies below the start.
       f->add_dependency("x.tvx");
       f->add_dependency("x.tvx");
       f->add_public_dependency(2);
       f->add_weak_dependency(-1);
     },
     {"x.tvx [9]: Import \"x.tvx\" has not been loaded.",
      "x.tvx [9]: Import \"x.tvx\" was listed twice.",
      "x.tvx [9]: Import \"x.tvx\" has not been loaded.",
      "t.tvx [10]: Invalid public dependency index.", "t.tvx [10]: Invalid weak dependency index."}},
    {"Tvx3OptionalInTvx2", [](FileDescriptorTvx* f) { M(f)->mutable_field(0)->set_tvx3_optional(true); },
     {"p.M.a [2]: The [tvx3_optional=true] option may only be set on tvx3fields, not p.M.a",
      "p.M [10]: Fields with tvx3_optional set must be a member of a one-field oneof"}},
    {"Tvx3Rules",
     [](FileDescriptorTvx* f) {
       // One file that breaks four tvx3 rules besides the syntax switch: a required field, a
       // group, two field names and a first enum value other than zero. foo_bar and fooBar differ
       // as names but both become fooBar in JSON.
       MakeTvx3(f);
       M(f)->mutable_field(0)->set_label(FieldTvx::LABEL_REQUIRED);
       AddField(M(f), "foo_bar", 2, FieldTvx::TYPE_INT32);
       AddField(M(f), "fooBar", 3, FieldTvx::TYPE_INT32);
       AddField(M(f), "g", 4, FieldTvx::TYPE_GROUP, FieldTvx::LABEL_OPTIONAL, "M");
       AddEnum(f->add_enum_type(), "E", {{"E1", 1}});
     },
     {"p.M.a [2]: Required fields are not allowed in tvx3.",
      "p.M.g [2]: Groups are not supported in tvx3 syntax.",
      "p.M [0]: The JSON camel-case name of field \"fooBar\" conflicts with field \"foo_bar\". "
      "This is not allowed in tvx3.",
      "p.E [1]: The first enum value must be zero in tvx3."}},
    {"Tvx3ExtensionsAndDefaults",
     [](FileDescriptorTvx* f) {
       // The extension range makes number 100 a declared one, so the extension is refused only
       // because p.M is not an options message, and not for its number. The range itself is then
       // reported as well.
       MakeTvx3(f);
       M(f)->mutable_field(0)->set_default_value("3");
       DescriptorTvx_ExtensionRange* range = M(f)->add_extension_range();
       range->set_start(100);
       range->set_end(200);
       FieldTvx* extension = f->add_extension();
       extension->set_name("e");
       extension->set_number(100);
       extension->set_type(FieldTvx::TYPE_INT32);
       extension->set_label(FieldTvx::LABEL_OPTIONAL);
       extension->set_extendee(".p.M");
     },
     {"p.e [3]: Extensions in tvx3 are only allowed for defining options.",
      "p.M.a [4]: Explicit default values are not allowed in tvx3.",
      "p.M [1]: Extension ranges are not allowed in tvx3."}},
    {"UninterpretedOptionMissingNameOrValue",
     [](FileDescriptorTvx* f) {
       // A name part without is_extension leaves the option uninitialized.
       M(f)->mutable_options()->add_uninterpreted_option()->add_name()->set_name_part("x");
     },
     {"p.M.p.M [7]: Uninterpreted option is missing name or value."}},
    {"Tvx3EnumNameCollision",
     [](FileDescriptorTvx* f) {
       // Without the prefix of its enum, COLOR_RED becomes RED, the name of the other value. The
       // two have different numbers, 0 and 1, so they do not count as aliases. In tvx2 the same
       // enum only gives a warning.
       MakeTvx3(f);
       AddEnum(f->add_enum_type(), "Color", {{"COLOR_RED", 0}, {"RED", 1}});
     },
     {"p.RED [0]: Enum name RED has the same name as COLOR_RED if you ignore case and strip out "
      "the enum name prefix (if any). This is error-prone and can lead to undefined behavior. "
      "Please avoid doing this. If you are using allow_alias, please assign the same numeric "
      "value to both enums."}},
};

class BuildErrorTest : public testing::TestWithParam<ErrorCase> {};

// Runs one case in a pool of its own: break the file, build it, compare the reports, then build
// the intact file in the same pool. The last step is the real proof of the rollback, since a
// leftover p.M or t.tvx would make it fail.
TEST_P(BuildErrorTest, ReportsExactlyAndRollsBack) {
  const ErrorCase& error_case = GetParam();
  DescriptorPool pool;
  FileDescriptorTvx proto = SmallFile();
  error_case.mutate(&proto);
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(proto, &collector), nullptr);
  EXPECT_EQ(collector.errors, error_case.errors);

  // Nothing of the failed build stays: the corrected file builds.
  EXPECT_FALSE(DescriptorBuilderTestPeer::HasSymbol(&pool, "p"));
  EXPECT_FALSE(DescriptorBuilderTestPeer::HasSymbol(&pool, "p.M"));
  // Asks by the broken file's own name, which a case may have changed; MissingName leaves it
  // empty.
  EXPECT_EQ(pool.FindFileByName(proto.name()), nullptr);
  const FileDescriptor* file = pool.BuildFile(SmallFile());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(pool.FindMessageTypeByName("p.M")->field(0)->name(), "a");
}

// The case's name replaces the running index GoogleTest would append, so a failing test says which
// rule it is about and keeps its name when cases are added.
INSTANTIATE_TEST_SUITE_P(Cases, BuildErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// Integer defaults of every width, as stored: a hexadecimal or octal text of
// a 32-bit kind is a bit pattern whose low 32 bits are kept; a decimal text
// must fit its type.
TEST(DescriptorBuilderTest, IntegerDefaultsKeepBitPatternsOfThirtyTwoBitKinds) {
  struct DefaultCase {
    FieldTvx::Type type;
    const char* text;
    // Lets one column serve signed and unsigned kinds: -1 in an int32 is listed as 0xFFFFFFFF, and
    // in a 64-bit kind as sixteen F digits.
    uint64_t stored;  // the value's bits, zero-extended from 32 for the 32-bit kinds
  };
  // Worked examples: "0x100000001" keeps only its low 32 bits, 1; "-0x80000000" negates to the
  // same 32 bits; " 010" skips the space and is octal, so 8; "-0x1" in a fixed32 wraps to all
  // ones. For sfixed64, "0xFFFFFFFF" stays 4294967295, as a 64-bit kind takes the number as it is
  // and does not read it as a 32-bit -1.
  const DefaultCase cases[] = {
      {FieldTvx::TYPE_INT32, "0xFFFFFFFF", 0xFFFFFFFFu},
      {FieldTvx::TYPE_INT32, "0x80000000", 0x80000000u},
      {FieldTvx::TYPE_INT32, "0X7fffffff", 0x7FFFFFFFu},
      {FieldTvx::TYPE_INT32, "037777777777", 0xFFFFFFFFu},
      {FieldTvx::TYPE_INT32, "0x100000001", 1},
      {FieldTvx::TYPE_INT32, "-0x80000000", 0x80000000u},
      {FieldTvx::TYPE_INT32, " 010", 8},
      {FieldTvx::TYPE_INT32, "-2147483648", 0x80000000u},
      {FieldTvx::TYPE_SFIXED32, "0xFFFFFFFF", 0xFFFFFFFFu},
      {FieldTvx::TYPE_SFIXED32, "0x80000000", 0x80000000u},
      {FieldTvx::TYPE_SINT32, "020000000000", 0x80000000u},
      {FieldTvx::TYPE_UINT32, "0xFFFFFFFF", 0xFFFFFFFFu},
      {FieldTvx::TYPE_UINT32, "0x1FFFFFFFF", 0xFFFFFFFFu},
      {FieldTvx::TYPE_UINT32, "4294967295", 0xFFFFFFFFu},
      {FieldTvx::TYPE_FIXED32, "-0x1", 0xFFFFFFFFu},
      {FieldTvx::TYPE_INT64, "0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFu},
      {FieldTvx::TYPE_INT64, "-9223372036854775808", 0x8000000000000000u},
      {FieldTvx::TYPE_SFIXED64, "0xFFFFFFFF", 0xFFFFFFFFu},
      {FieldTvx::TYPE_UINT64, "0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFu},
      {FieldTvx::TYPE_FIXED64, "01777777777777777777777", 0xFFFFFFFFFFFFFFFFu},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " " + c.text);
    FileDescriptorTvx proto = SmallFile();
    M(&proto)->mutable_field(0)->set_type(c.type);
    M(&proto)->mutable_field(0)->set_default_value(c.text);
    // A new pool for each case: the files all have the name t.tvx but different contents, and a
    // pool that already holds one would refuse the next.
    DescriptorPool pool;
    RecordingCollector collector;
    const FileDescriptor* file = pool.BuildFileWithCollector(proto, &collector);
    ASSERT_NE(file, nullptr) << testing::PrintToString(collector.errors);
    const FieldDescriptor* field = file->message_type(0)->field(0);
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        // The cast to uint32_t stops the sign extension. Compared directly, a stored -1 would
        // widen to sixteen F digits and not equal the 0xFFFFFFFF of the table.
        EXPECT_EQ(static_cast<uint32_t>(field->default_value_int32()), c.stored);
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        EXPECT_EQ(field->default_value_uint32(), c.stored);
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        EXPECT_EQ(static_cast<uint64_t>(field->default_value_int64()), c.stored);
        break;
      // Only the unsigned 64-bit kinds are left here. A case of a non-integer type added to the
      // table would also end up in this branch and need one of its own.
      default:
        EXPECT_EQ(field->default_value_uint64(), c.stored);
        break;
    }
  }
}


// ------------------------------------------------------- whole-build rules

TEST(DescriptorBuilderTest, IdenticalRebuildReturnsTheExistingFile) {
  // Written the way a built file copies back: full type names, options only
  // where given.
  FileDescriptorTvx canonical = SmallFile();
  // The leading dot matters: a built file writes its type names in full, so a relative "M" would
  // build just as well but differ from the copy it is compared with.
  AddField(M(&canonical), "self", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_REPEATED, ".p.M");
  AddField(M(&canonical), "n", 3, FieldTvx::TYPE_SINT64)->set_default_value("-7");
  M(&canonical)->mutable_field(2)->mutable_options()->set_deprecated(true);
  AddEnum(canonical.add_enum_type(), "E", {{"E0", 0}});

  DescriptorPool pool;
  const FileDescriptor* first = pool.BuildFile(canonical);
  ASSERT_NE(first, nullptr);
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(canonical, &collector), first);

  // A missing syntax and an explicit "tvx2" mean the same, so this description still counts as
  // identical. The collector is shared with the build before it, and the check for no errors
  // covers both.
  FileDescriptorTvx explicit_syntax = canonical;
  explicit_syntax.set_syntax("tvx2");
  EXPECT_EQ(pool.BuildFileWithCollector(explicit_syntax, &collector), first);
  EXPECT_TRUE(collector.errors.empty());

  // What the built file cannot give back makes the description differ.
  FileDescriptorTvx with_info = canonical;
  with_info.mutable_source_code_info()->add_location()->add_path(4);
  EXPECT_EQ(pool.BuildFileWithCollector(with_info, &collector), nullptr);
  EXPECT_EQ(collector.errors, std::vector<std::string>{
                                  "t.tvx [10]: A file with this name is already in the pool."});
  // The refused description neither replaces nor removes the file that was there; pointers handed
  // out earlier remain those the pool answers with.
  EXPECT_EQ(pool.FindFileByName("t.tvx"), first);
}

// The log handler is a plain function and cannot capture a test's local variables, so it finds its
// target through this pointer. The pointer does not own the vector; a test sets it to a local one
// and back to null before that goes out of scope.
std::vector<std::string>* captured_log = nullptr;
// Keeps the level as a number before the text and drops the source file and line, which would
// change with every edit of the builder. With no target set, the text is swallowed.
void CaptureLog(LogLevel level, const char*, int32_t, const std::string& text) {
  if (captured_log != nullptr) captured_log->push_back(std::to_string(level) + " " + text);
}

TEST(DescriptorBuilderTest, WithoutCollectorErrorsGoToTheLogUnderOneHeading) {
  FileDescriptorTvx proto = SmallFile();
  M(&proto)->mutable_field(0)->set_number(0);
  AddField(M(&proto), "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Nope");

  std::vector<std::string> log;
  captured_log = &log;
  // The target is set before the handler goes in, and the old handler is put back before the
  // target is reset, so no message arrives without a place to go.
  LogHandler previous = SetLogHandler(&CaptureLog);
  DescriptorPool pool;
  EXPECT_EQ(pool.BuildFile(proto), nullptr);
  SetLogHandler(previous);
  captured_log = nullptr;

  const std::string error = std::to_string(LOGLEVEL_ERROR) + " ";
  // Two errors of one file stand under a single heading, each indented by two spaces. The texts
  // are those a collector would get, but without the location number.
  EXPECT_EQ(log, (std::vector<std::string>{
                     error + "Invalid tvx descriptor for file \"t.tvx\":",
                     error + "  p.M.a: Field numbers must be positive integers.",
                     error + "  p.M.b: \"Nope\" is not defined.",
                 }));
}

// A nested build that fails between two errors of the build that started
// it: each error line stands under the heading of its own file, so the
// outer file's heading comes again after the nested file's errors. Here
// resolving Outer.b loads inner.tvx from the database, which fails.
TEST(DescriptorBuilderTest, ANestedBuildsErrorsDoNotTakeTheOuterFilesLaterErrors) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx inner;
  inner.set_name("inner.tvx");
  DescriptorTvx* in_inner = inner.add_message_type();
  in_inner->set_name("In_inner");
  AddField(in_inner, "f0", 1, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Undefined");
  ASSERT_TRUE(database.Add(inner));
  FileDescriptorTvx outer;
  outer.set_name("outer.tvx");
  DescriptorTvx* message = outer.add_message_type();
  message->set_name("Outer");
  AddField(message, "a", 1, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Undefined");
  // The outer file does not import inner.tvx; the name alone leads the pool to the database, where
  // inner.tvx is found and built in the middle of the outer build. Fields a and c fail without any
  // such load, which places one outer error before the nested ones and one after.
  AddField(message, "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "In_inner");
  AddField(message, "c", 3, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Undefined");
  ASSERT_TRUE(database.Add(outer));

  std::vector<std::string> log;
  captured_log = &log;
  LogHandler previous = SetLogHandler(&CaptureLog);
  // With no collector, the reports go to the log. The lookup below starts both builds, as nothing
  // is loaded from the database before it is asked for.
  DescriptorPool pool(&database, nullptr);
  EXPECT_EQ(pool.FindFileByName("outer.tvx"), nullptr);
  SetLogHandler(previous);
  captured_log = nullptr;

  const std::string error = std::to_string(LOGLEVEL_ERROR) + " ";
  // The outer heading comes a second time because the inner file's came in between, and only once
  // for b and c together. In_inner is reported as undefined in Outer.b because its own file did
  // not build.
  EXPECT_EQ(log, (std::vector<std::string>{
                     error + "Invalid tvx descriptor for file \"outer.tvx\":",
                     error + "  Outer.a: \"Undefined\" is not defined.",
                     error + "Invalid tvx descriptor for file \"inner.tvx\":",
                     error + "  In_inner.f0: \"Undefined\" is not defined.",
                     error + "Invalid tvx descriptor for file \"outer.tvx\":",
                     error + "  Outer.b: \"In_inner\" is not defined.",
                     error + "  Outer.c: \"Undefined\" is not defined.",
                 }));
}

TEST(DescriptorBuilderTest, TypesResolveInnermostScopeFirstAndOnlyThroughImports) {
  DescriptorPool pool;
  FileDescriptorTvx other;
  other.set_name("other.tvx");
  other.set_package("pkg");
  other.add_message_type()->set_name("Far");
  DescriptorTvx* inner = other.add_message_type();
  inner->set_name("Inner");
  inner->add_nested_type()->set_name("X");
  ASSERT_NE(pool.BuildFile(other), nullptr);

  // pkg.Outer has its own Inner without X; Inner.X therefore resolves to the
  // missing pkg.Outer.Inner.X even though pkg.Inner.X exists.
  FileDescriptorTvx proto;
  proto.set_name("user.tvx");
  proto.set_package("pkg");
  DescriptorTvx* outer = proto.add_message_type();
  outer->set_name("Outer");
  outer->add_nested_type()->set_name("Inner");
  AddField(outer, "a", 1, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Inner.X");
  // Far is found in the shared package pkg, but it lives in a file this one does not import, so
  // the report names that file and does not just say that the type is undefined.
  AddField(outer, "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, "Far");
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(proto, &collector), nullptr);
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{
                "pkg.Outer.a [2]: \"Inner.X\" is resolved to \"pkg.Outer.Inner.X\", which is not "
                "defined. The innermost scope is searched first in name resolution. Consider "
                "using a leading '.'(i.e., \".Inner.X\") to start from the outermost scope.",
                "pkg.Outer.b [2]: \"pkg.Far\" seems to be defined in \"other.tvx\", which is not "
                "imported by \"user.tvx\".  To use it here, please add the necessary import.",
            }));

  // Importing the file and naming the type from the top level resolves both.
  proto.add_dependency("other.tvx");
  // The pointer outer still leads into proto, so this corrects the description that failed. The
  // leading dot skips the search through pkg.Outer and its own Inner. The build can use the same
  // pool because the failed one left nothing in it.
  outer->mutable_field(0)->set_type_name(".pkg.Inner.X");
  const FileDescriptor* file = pool.BuildFile(proto);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->message_type(0)->field(0)->message_type()->full_name(), "pkg.Inner.X");
  EXPECT_EQ(file->message_type(0)->field(1)->message_type()->full_name(), "pkg.Far");
}

TEST(DescriptorBuilderTest, PackageClashesAndSharedPackages) {
  DescriptorPool pool;
  FileDescriptorTvx first;
  first.set_name("a.tvx");
  // Enters two packages, a and a.b. The clashes below hit one each way: a package name over the
  // message a.b.C, and a message name over the package a.b.
  first.set_package("a.b");
  first.add_message_type()->set_name("C");
  ASSERT_NE(pool.BuildFile(first), nullptr);

  FileDescriptorTvx second = first;
  second.set_name("b.tvx");
  // The copy keeps the package but must not keep the message name, or a.b.C would be defined twice
  // and the shared package would not be what is tested.
  second.mutable_message_type(0)->set_name("D");
  ASSERT_NE(pool.BuildFile(second), nullptr);  // a package may span files

  FileDescriptorTvx clash;
  clash.set_name("c.tvx");
  clash.set_package("a.b.C");
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(clash, &collector), nullptr);
  EXPECT_EQ(collector.errors,
            std::vector<std::string>{"a.b.C [0]: \"a.b.C\" is already defined (as something "
                                     "other than a package) in file \"a.tvx\"."});

  FileDescriptorTvx message_over_package;
  message_over_package.set_name("d.tvx");
  message_over_package.set_package("a");
  message_over_package.add_message_type()->set_name("b");
  // The collector still holds the report of the clash before, and the comparison below is with the
  // complete list.
  collector.errors.clear();
  EXPECT_EQ(pool.BuildFileWithCollector(message_over_package, &collector), nullptr);
  EXPECT_EQ(collector.errors,
            std::vector<std::string>{"a.b [0]: \"a.b\" is already defined in file \"a.tvx\"."});
}

// Each level of a package is entered in turn, without recursion and without
// a copy of its name: a package of 32,000 levels builds, a type inside it
// resolves, and a bad innermost level is reported and rolled back.
TEST(DescriptorBuilderTest, PackageOfManyLevelsBuildsAndRollsBack) {
  // The first level is already there and the loop adds 31,999 more, for 32,000 levels in a name of
  // 63,999 characters.
  std::string package = "p";
  for (int i = 1; i < 32000; ++i) package += ".p";
  DescriptorPool pool;
  FileDescriptorTvx deep;
  deep.set_name("deep.tvx");
  deep.set_package(package);
  DescriptorTvx* message = deep.add_message_type();
  message->set_name("M");
  // Filled by hand, since AddField would set a type. Here only the type name is given, and the
  // builder has to find out from the resolved symbol that the field is a message.
  FieldTvx* field = message->add_field();
  field->set_name("self");
  field->set_number(1);
  field->set_label(FieldTvx::LABEL_OPTIONAL);
  field->set_type_name("M");
  ASSERT_NE(pool.BuildFile(deep), nullptr);
  const Descriptor* built = pool.FindMessageTypeByName(package + ".M");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->field(0)->message_type(), built);
  EXPECT_TRUE(DescriptorBuilderTestPeer::HasSymbol(&pool, "p.p.p"));

  FileDescriptorTvx bad;
  bad.set_name("bad.tvx");
  // The first 32,000 levels exist already as packages of deep.tvx, so only the innermost one is
  // new, and the hyphen makes it invalid.
  bad.set_package(package + ".p-q");
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(bad, &collector), nullptr);
  EXPECT_EQ(collector.errors, std::vector<std::string>{package + ".p-q [0]: \"p-q\" is not a "
                                                                "valid identifier."});
  EXPECT_FALSE(DescriptorBuilderTestPeer::HasSymbol(&pool, package + ".p-q"));
  // The rollback must take back only what the failed file added. The outer levels belong to
  // deep.tvx as well and have to stay.
  EXPECT_TRUE(DescriptorBuilderTestPeer::HasSymbol(&pool, package));
}

// An import cycle is reported once, along the chain of files being built;
// an import nothing uses is a warning, or an error when the file is tracked
// as such.
TEST(DescriptorBuilderTest, ImportCycleAndUnusedImportReports) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx a;
  a.set_name("a.tvx");
  a.add_dependency("b.tvx");
  FileDescriptorTvx b;
  b.set_name("b.tvx");
  b.add_dependency("a.tvx");
  ASSERT_TRUE(database.Add(a));
  ASSERT_TRUE(database.Add(b));
  RecordingCollector cycle;
  DescriptorPool with_cycle(&database, &cycle);
  // The lookup builds a.tvx, which needs b.tvx, which asks for a.tvx again while it is still being
  // built. The reports then come from the inside out: the cycle first, then the failed import in
  // b.tvx, then the one in a.tvx.
  EXPECT_EQ(with_cycle.FindFileByName("a.tvx"), nullptr);
  // Each file of the chain then fails on its import.
  EXPECT_EQ(cycle.errors,
            (std::vector<std::string>{
                "b.tvx [9]: File recursively imports itself: a.tvx -> b.tvx -> a.tvx",
                "a.tvx [9]: Import \"a.tvx\" was not found or had errors.",
                "b.tvx [9]: Import \"b.tvx\" was not found or had errors."}));

  for (const bool as_error : {false, true}) {
    DescriptorPool pool;
    FileDescriptorTvx used;
    used.set_name("used.tvx");
    ASSERT_NE(pool.BuildFile(used), nullptr);
    FileDescriptorTvx importer;
    importer.set_name("importer.tvx");
    importer.add_dependency("used.tvx");
    // Only files named here are checked for unused imports, and the name has to be known before
    // the build. The flag decides whether the same text arrives as a warning with the file built,
    // or as an error with a null result.
    pool.AddUnusedImportTrackFile("importer.tvx", as_error);
    RecordingCollector collector;
    const FileDescriptor* built = pool.BuildFileWithCollector(importer, &collector);
    const std::vector<std::string> report{"used.tvx [9]: Import used.tvx is unused."};
    EXPECT_EQ(built == nullptr, as_error);
    EXPECT_EQ(as_error ? collector.errors : collector.warnings, report);
    EXPECT_TRUE((as_error ? collector.warnings : collector.errors).empty());
  }
}

TEST(DescriptorBuilderTest, PlaceholdersStandInForMissingTypesAndImports) {
  DescriptorPool pool;
  DescriptorBuilderTestPeer::AllowPlaceholders(&pool);
  FileDescriptorTvx proto = SmallFile();
  proto.add_dependency("missing.tvx");
  // The leading dot makes this a fully qualified name, so the placeholder is known to be q.Gone.
  // Shade, in the next field, has no dot, so its real scope is open and its placeholder is marked
  // as unqualified.
  AddField(M(&proto), "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, ".q.Gone");
  AddField(M(&proto), "c", 3, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "Shade")
      ->set_default_value("DARK");
  FieldTvx* extension = proto.add_extension();
  extension->set_name("e");
  extension->set_number(7);
  extension->set_type(FieldTvx::TYPE_INT32);
  extension->set_label(FieldTvx::LABEL_OPTIONAL);
  // The extendee is missing too. Number 7 is accepted without a declared range because a
  // placeholder made for an extendee brings an extension range of its own.
  extension->set_extendee(".q.Base");

  const FileDescriptor* file = pool.BuildFile(proto);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->dependency(0)->is_placeholder());
  EXPECT_EQ(file->dependency(0)->name(), "missing.tvx");
  const Descriptor* message = file->message_type(0);
  const Descriptor* gone = message->field(1)->message_type();
  EXPECT_TRUE(gone->is_placeholder());
  EXPECT_FALSE(gone->is_unqualified_placeholder());
  EXPECT_EQ(gone->file()->name(), "q.Gone.placeholder.tvx");
  const FieldDescriptor* shade = message->field(2);
  EXPECT_TRUE(shade->enum_type()->is_unqualified_placeholder());
  EXPECT_FALSE(shade->has_default_value());  // a placeholder enum drops the default
  EXPECT_EQ(shade->default_enum_value()->name(), "PLACEHOLDER_VALUE");
  EXPECT_EQ(file->extension(0)->containing_type()->full_name(), "q.Base");

  struct NameCase {
    const char* name;
    bool valid;
  };
  // One leading dot is allowed. An empty part in the middle or at the end, an empty name and a
  // character outside identifiers each give a null symbol.
  for (const NameCase& name_case : {NameCase{".a.b.C", true}, NameCase{"C", true},
                                    NameCase{"a..b", false}, NameCase{"a.", false},
                                    NameCase{"", false}, NameCase{"a-b", false}}) {
    Symbol symbol = DescriptorBuilderTestPeer::MakePlaceholder(
        &pool, name_case.name, DescriptorPool::PLACEHOLDER_EXTENDABLE_MESSAGE);
    EXPECT_EQ(!symbol.IsNull(), name_case.valid) << name_case.name;
  }
  const Descriptor* placeholder =
      DescriptorBuilderTestPeer::MakePlaceholder(&pool, ".a.b.C",
                                                 DescriptorPool::PLACEHOLDER_EXTENDABLE_MESSAGE)
          .message_descriptor();
  EXPECT_EQ(placeholder->full_name(), "a.b.C");
  // The package is the name without its last part, and the leading dot is dropped from both:
  // ".a.b.C" gives message C in package a.b.
  EXPECT_EQ(placeholder->file()->package(), "a.b");
  ASSERT_EQ(placeholder->extension_range_count(), 1);
  // The end is exclusive, so the range reaches 536870911, the highest field number there is.
  EXPECT_EQ(placeholder->extension_range(0)->end, 536870912);
}

TEST(DescriptorBuilderTest, MissingWeakImportIsAPlaceholderUnlessStrict) {
  FileDescriptorTvx proto = SmallFile();
  proto.add_dependency("weak.tvx");
  // The value is an index into the list of imports, not a name: 0 marks weak.tvx, the import added
  // just above.
  proto.add_weak_dependency(0);
  DescriptorPool lenient;
  const FileDescriptor* file = lenient.BuildFile(proto);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->weak_dependency(0)->is_placeholder());

  // A second pool is needed, as the first one already holds t.tvx and would answer the same
  // description with the existing file.
  DescriptorPool strict;
  DescriptorBuilderTestPeer::StrictWeakImports(&strict);
  RecordingCollector collector;
  EXPECT_EQ(strict.BuildFileWithCollector(proto, &collector), nullptr);
  EXPECT_EQ(collector.errors,
            std::vector<std::string>{"weak.tvx [9]: Import \"weak.tvx\" has not been loaded."});
}

TEST(DescriptorBuilderTest, SelfImportFailsWithoutAReport) {
  FileDescriptorTvx proto = SmallFile();
  proto.add_dependency("t.tvx");
  DescriptorPool pool;
  RecordingCollector collector;
  EXPECT_EQ(pool.BuildFileWithCollector(proto, &collector), nullptr);
  EXPECT_TRUE(collector.errors.empty());
  // The failed self-import must not leave the file marked as present or in progress; the same name
  // builds afterwards in the same pool.
  EXPECT_NE(pool.BuildFile(SmallFile()), nullptr);
}

TEST(DescriptorBuilderTest, Tvx2EnumNameCollisionIsOnlyAWarning) {
  FileDescriptorTvx proto = SmallFile();
  AddEnum(proto.add_enum_type(), "Color", {{"COLOR_RED", 0}, {"RED", 1}});
  // Aliases (same number) and names that stay whole pass.
  AddEnum(proto.add_enum_type(), "FooBar", {{"FOO_BAR_BAZ", 0}, {"FOO_BARBAZ", 0}, {"FOOBAR", 2}})
      ->mutable_options()
      ->set_allow_alias(true);
  DescriptorPool pool;
  RecordingCollector collector;
  EXPECT_NE(pool.BuildFileWithCollector(proto, &collector), nullptr);
  EXPECT_TRUE(collector.errors.empty());
  ASSERT_EQ(collector.warnings.size(), 1u);
  // Compares the first 62 characters, enough to fix the element, the location and both value names
  // without repeating the long explanation after them.
  EXPECT_EQ(collector.warnings[0].substr(0, 62),
            "p.RED [0]: Enum name RED has the same name as COLOR_RED if you");
}

// t.tvx with 100 to 199 as extension numbers of p.M, and a file `name`
// (importing t.tvx) that extends p.M with x_<first letter> = 150.
FileDescriptorTvx ExtendableBase() {
  FileDescriptorTvx base = SmallFile();
  DescriptorTvx_ExtensionRange* range = M(&base)->add_extension_range();
  // The end is exclusive, so 199 is the last extension number; the tests below use 150, well
  // inside.
  range->set_start(100);
  range->set_end(200);
  return base;
}
// The extended message must be in the imported file. The new file has no package, so the
// extension's full name is just x_ and the first letter, for example x_a for a.tvx. Two files
// whose names start with the same letter would therefore clash in one pool.
FileDescriptorTvx ExtendingFile(const std::string& name, const std::string& dependency,
                                const std::string& extendee, int number) {
  FileDescriptorTvx file;
  file.set_name(name);
  file.add_dependency(dependency);
  FieldTvx* extension = file.add_extension();
  extension->set_name("x_" + name.substr(0, 1));
  extension->set_number(number);
  extension->set_type(FieldTvx::TYPE_INT32);
  extension->set_label(FieldTvx::LABEL_OPTIONAL);
  extension->set_extendee(extendee);
  return file;
}

// b.tvx takes the number a.tvx's x_a has: the same warning, and the same
// answer to lookups by number (x_a, the first), whether a.tvx is in the
// same pool, an underlay (directly, two layers down, or loaded there from
// the underlay's database on the lookup), or loaded from the pool's own
// database; and with the generated pool as the underlay.
TEST(DescriptorBuilderTest, ExtensionNumberTakenInAnotherFileIsAWarningFromEveryKindOfPool) {
  const std::string taken_in_a =
      "x_b [1]: Extension number 150 has already been used in \"p.M\" by extension \"x_a\" "
      "defined in a.tvx.";
  const FileDescriptorTvx b = ExtendingFile("b.tvx", "t.tvx", ".p.M", 150);
  // Builds b.tvx with the collector; returns the pool holding it.
  using Setup = std::function<const DescriptorPool*(RecordingCollector*)>;
  struct Case {
    const char* name;
    Setup build_b;
  };
  // The pools and databases are declared from the bottom up. Locals are destroyed in reverse
  // order, so each pool goes before the underlay or database it points to.
  DescriptorPool one;
  DescriptorPool under;
  DescriptorPool layered(&under);
  DescriptorPool under_two;
  DescriptorPool middle(&under_two);
  DescriptorPool top(&middle);
  // One database refuses a second extension of a number: b.tvx has its own.
  SimpleDescriptorDatabase base_and_a;
  ASSERT_TRUE(base_and_a.Add(ExtendableBase()));
  ASSERT_TRUE(base_and_a.Add(ExtendingFile("a.tvx", "t.tvx", ".p.M", 150)));
  SimpleDescriptorDatabase only_b;
  ASSERT_TRUE(only_b.Add(b));
  MergedDescriptorDatabase all_three(&base_and_a, &only_b);
  RecordingCollector database_collector;
  // The builds in this pool are started by lookups, which take no collector, so the collector has
  // to be given when the pool is made.
  DescriptorPool from_database(&all_three, &database_collector);
  // Nothing is loaded into this pool in advance, unlike the other underlays. Its t.tvx and a.tvx
  // must come from the database when the pool above asks for them.
  DescriptorPool under_database(&base_and_a, nullptr);
  DescriptorPool over_database(&under_database);
  // The base comes first because a.tvx imports it. A failed ASSERT leaves only this lambda, not
  // the test around it.
  const auto base_and_a_into = [](DescriptorPool* pool) {
    ASSERT_NE(pool->BuildFile(ExtendableBase()), nullptr);
    ASSERT_NE(pool->BuildFile(ExtendingFile("a.tvx", "t.tvx", ".p.M", 150)), nullptr);
  };
  base_and_a_into(&one);
  base_and_a_into(&under);
  base_and_a_into(&under_two);
  const Case cases[] = {
      {"one pool",
       [&](RecordingCollector* collector) {
         EXPECT_NE(one.BuildFileWithCollector(b, collector), nullptr);
         return &one;
       }},
      {"layered",
       [&](RecordingCollector* collector) {
         EXPECT_NE(layered.BuildFileWithCollector(b, collector), nullptr);
         return &layered;
       }},
      {"two layers down",
       [&](RecordingCollector* collector) {
         EXPECT_NE(top.BuildFileWithCollector(b, collector), nullptr);
         return &top;
       }},
      {"own database",
       [&](RecordingCollector* collector) {
         // The order of these two lookups decides which extension holds the number: a.tvx is built
         // first, so the warning concerns x_b. The reports are then copied over from the pool's
         // own collector, so that the checks below can treat this case like the others.
         EXPECT_NE(from_database.FindFileByName("a.tvx"), nullptr);
         EXPECT_NE(from_database.FindFileByName("b.tvx"), nullptr);
         collector->errors = database_collector.errors;
         collector->warnings = database_collector.warnings;
         return &from_database;
       }},
      {"underlay with a database",
       [&](RecordingCollector* collector) {
         EXPECT_NE(over_database.BuildFileWithCollector(b, collector), nullptr);
         return &over_database;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCollector collector;
    const DescriptorPool* pool = c.build_b(&collector);
    EXPECT_TRUE(collector.errors.empty());
    EXPECT_EQ(collector.warnings, std::vector<std::string>{taken_in_a});
    const Descriptor* m = pool->FindMessageTypeByName("p.M");
    ASSERT_NE(m, nullptr);
    // The warning does not move the number: it still leads to the extension that had it first,
    // even where that one sits in a layer below.
    EXPECT_EQ(pool->FindExtensionByNumber(m, 150)->full_name(), "x_a");
    std::vector<const FieldDescriptor*> all;
    pool->FindAllExtensions(m, &all);
    // The number 150 is taken twice but listed once. The later extension is hidden from lookups by
    // number and can still be reached by its name, as the last check shows.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->full_name(), "x_a");
    EXPECT_EQ(pool->FindExtensionByName("x_b")->number(), 150);
  }

  // A generated extension's number (ItemA.ext_a, 1001 of ItemSet).
  const Descriptor* item_set = ::tvxmsrec::ItemSet::default_instance().GetDescriptor();
  const FieldDescriptor* ext_a =
      DescriptorPool::GeneratedPool()->FindExtensionByName("tvxmsrec.ItemA.ext_a");
  ASSERT_NE(ext_a, nullptr);
  DescriptorPool over_generated(DescriptorPool::GeneratedPool());
  // Uses the generated message set's real file name as the import, so the generated pool has to
  // supply both the file and the extended type. 1001 is the number ext_a already has.
  FileDescriptorTvx g = ExtendingFile("g.tvx", item_set->file()->name(), ".tvxmsrec.ItemSet", 1001);
  // A message set's extensions are messages.
  g.mutable_extension(0)->set_type(FieldTvx::TYPE_MESSAGE);
  // ExtendingFile makes an int32 extension, which a message set does not allow, so the type is
  // changed before the build. Otherwise an error would come in place of the warning.
  g.mutable_extension(0)->set_type_name(".tvxmsrec.ItemA");
  RecordingCollector collector;
  EXPECT_NE(over_generated.BuildFileWithCollector(g, &collector), nullptr);
  // The text after << is only evaluated when the check fails, so errors[0] is not read from an
  // empty list.
  EXPECT_TRUE(collector.errors.empty()) << collector.errors[0];
  EXPECT_EQ(collector.warnings,
            std::vector<std::string>{
                "x_g [1]: Extension number 1001 has already been used in \"tvxmsrec.ItemSet\" "
                "by extension \"tvxmsrec.ItemA.ext_a\" defined in " +
                item_set->file()->name() + "."});
  // Compared as pointers: the layered pool must hand out the generated pool's own descriptor, not
  // one it built itself.
  EXPECT_EQ(over_generated.FindExtensionByNumber(item_set, 1001), ext_a);
}

TEST(DescriptorBuilderTest, LazyPoolKeepsUnloadedTypesByName) {
  DescriptorPool pool;
  DescriptorBuilderTestPeer::MakeLazy(&pool);
  FileDescriptorTvx proto = SmallFile();
  proto.add_dependency("later.tvx");
  AddField(M(&proto), "b", 2, FieldTvx::TYPE_MESSAGE, FieldTvx::LABEL_OPTIONAL, ".q.Later");
  RecordingCollector collector;
  const FileDescriptor* file = pool.BuildFileWithCollector(proto, &collector);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(collector.errors.empty());
  // Reads only the field's number and name, which are known without its type. Asking for
  // message_type() here would resolve the type before later.tvx exists.
  EXPECT_EQ(file->message_type(0)->FindFieldByNumber(2)->name(), "b");

  // Once the type exists, first use resolves it.
  FileDescriptorTvx later;
  later.set_name("later.tvx");
  later.set_package("q");
  later.add_message_type()->set_name("Later");
  ASSERT_NE(pool.BuildFile(later), nullptr);
  // The descriptor was built before q.Later existed, and file is the same object as then. The link
  // is filled in on this call, without building t.tvx again.
  EXPECT_EQ(file->message_type(0)->field(1)->message_type()->full_name(), "q.Later");
  EXPECT_EQ(file->dependency(0)->name(), "later.tvx");
}

// ------------------------------------------------------ repository schemas

// The serialized descriptions that the build writes for every schema file
// of the repository, under the build tree; the tests run in <build>/tests.
std::vector<FileDescriptorTvx> LoadRepositorySchemas() {
  std::vector<FileDescriptorTvx> files;
  // Relative to the working directory, so the tests find the descriptions only when started from
  // the build's tests directory.
  const std::filesystem::path root = "../schema_descriptions";
  // A missing directory gives an empty list and not an exception; the minimum count in the test
  // below then turns it into an ordinary failure.
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".bin") continue;
    // Binary mode, since the files hold serialized messages and any translation of line ends would
    // damage them.
    std::ifstream input(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << input.rdbuf();
    FileDescriptorTvx file;
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. A file that does not parse is still added, and the failure is
    // recorded with its path.
    EXPECT_TRUE(file.ParseFromString(bytes.str())) << entry.path();
    files.push_back(file);
  }
  return files;
}

TEST(DescriptorBuilderTest, EveryRepositorySchemaBuildsInDependencyOrder) {
  std::vector<FileDescriptorTvx> pending = LoadRepositorySchemas();
  // Guards against a run that passes because it found nothing or only part of the files. It is a
  // lower bound, so new schemas do not break it.
  ASSERT_GE(pending.size(), 19u);
  DescriptorPool pool;
  // Build whatever has all its imports, until nothing is left.
  while (!pending.empty()) {
    std::vector<FileDescriptorTvx> blocked;
    for (const FileDescriptorTvx& file : pending) {
      bool ready = true;
      for (const std::string& dependency : file.dependency()) {
        // The pool has no database, so a lookup finds only what has been built, and a file built
        // earlier in the same pass already counts.
        ready = ready && pool.FindFileByName(dependency) != nullptr;
      }
      if (!ready) {
        blocked.push_back(file);
        continue;
      }
      RecordingCollector collector;
      // An EXPECT, so that one bad schema does not hide the reports on the others. Files that
      // import it stay blocked and are caught by the check after the pass.
      EXPECT_NE(pool.BuildFileWithCollector(file, &collector), nullptr) << file.name();
      EXPECT_EQ(collector.errors, std::vector<std::string>{}) << file.name();
    }
    // Each pass must build something. Without this check, an import that is missing or part of a
    // cycle would make the loop run forever. When it fails, blocked is as long as the non-empty
    // pending, so blocked[0] exists for the message.
    ASSERT_LT(blocked.size(), pending.size()) << "unresolvable imports: " << blocked[0].name();
    pending.swap(blocked);
  }
  EXPECT_NE(pool.FindMessageTypeByName("veltra.tarvex.DescriptorTvx.ExtensionRange"), nullptr);

  // Each description is also what its built file copies back to.
  for (const FileDescriptorTvx& file : LoadRepositorySchemas()) {
    RecordingCollector collector;
    EXPECT_EQ(pool.BuildFileWithCollector(file, &collector), pool.FindFileByName(file.name()))
        << file.name() << (collector.errors.empty() ? "" : collector.errors[0]);
  }
}

}  // namespace
}  // namespace veltra::tarvex
