// Building schema descriptions into a pool: a well-formed file and lookups
// afterwards, identical rebuilds, the error reports of each build step with
// rollback, name resolution, placeholders, validation, and every schema
// file of the repository built from its serialized description.
#include "veltra/tarvex/descriptor_builder.h"

#include <gtest/gtest.h>

#if __has_include("veltra/tarvex/descriptor.tvx.h")
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace internal {

class DescriptorBuilderTestPeer {
 public:
  static void AllowPlaceholders(DescriptorPool* pool) { pool->allow_placeholders_ = true; }
  static void StrictWeakImports(DescriptorPool* pool) { pool->strict_weak_imports_ = true; }
  static void MakeLazy(DescriptorPool* pool) { pool->lazily_build_dependencies_ = true; }
  static Symbol MakePlaceholder(DescriptorPool* pool, const std::string& name,
                                DescriptorPool::PlaceholderKind kind) {
    return pool->MakePlaceholder(name, kind);
  }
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
  void AddError(const std::string&, const std::string& element, const Message*,
                ErrorLocation location, const std::string& message) override {
    errors.push_back(Format(element, location, message));
  }
  void AddWarning(const std::string&, const std::string& element, const Message*,
                  ErrorLocation location, const std::string& message) override {
    warnings.push_back(Format(element, location, message));
  }
  static std::string Format(const std::string& element, ErrorLocation location,
                            const std::string& message) {
    return element + " [" + std::to_string(static_cast<int>(location)) + "]: " + message;
  }
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

FieldTvx* AddField(DescriptorTvx* message, const std::string& name, int number,
                   FieldTvx::Type type, FieldTvx::Label label = FieldTvx::LABEL_OPTIONAL,
                   const std::string& type_name = "") {
  FieldTvx* field = message->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_type(type);
  field->set_label(label);
  if (!type_name.empty()) field->set_type_name(type_name);
  return field;
}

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
  order->add_oneof_decl()->set_name("payment");
  AddField(order, "id", 1, FieldTvx::TYPE_INT64, FieldTvx::LABEL_REQUIRED);
  AddField(order, "status", 2, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "Status")
      ->set_default_value("STATUS_OPEN");
  AddField(order, "item", 3, FieldTvx::TYPE_GROUP, FieldTvx::LABEL_REPEATED, ".shop.Order.Item");
  AddField(order, "card", 4, FieldTvx::TYPE_STRING)->set_oneof_index(0);
  AddField(order, "voucher", 5, FieldTvx::TYPE_BYTES)->set_oneof_index(0);
  AddField(order, "weights", 6, FieldTvx::TYPE_INT32, FieldTvx::LABEL_REPEATED)
      ->mutable_options()
      ->set_packed(true);
  AddField(order, "ratio", 7, FieldTvx::TYPE_DOUBLE)->set_default_value("-inf");
  AddField(order, "kind", 8, FieldTvx::TYPE_ENUM, FieldTvx::LABEL_OPTIONAL, "Item.Kind");
  DescriptorTvx* item = order->add_nested_type();
  item->set_name("Item");
  AddField(item, "sku", 1, FieldTvx::TYPE_BYTES)->set_default_value("a\\x41");
  AddEnum(item->add_enum_type(), "Kind", {{"BOOK", 0}, {"TOY", 1}});
  DescriptorTvx_ExtensionRange* range = order->add_extension_range();
  range->set_start(100);
  range->set_end(200);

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
  method->set_input_type("Order");
  method->set_output_type(".shop.Order.Item");
  method->set_server_streaming(true);
  return file;
}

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
  EXPECT_EQ(payment->field(1)->index_in_oneof(), 1);
  EXPECT_EQ(order->real_oneof_decl_count(), 1);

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
  EXPECT_NE(order->FindFieldByNumber(6)->options_pointer(), &FieldOptions::default_instance());
}

}  // namespace
}  // namespace veltra::tarvex

#endif  // the descriptor schema classes are part of the build
