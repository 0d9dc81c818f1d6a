// The identical-rebuild test: a description whose name is already built is
// no new build when the built file, written back as a description, encodes
// to the same bytes. The write-back follows the descriptor copy order (file,
// then messages, enums, services, extensions; options only when not the
// default instance), without source information or derived JSON names.
#include "veltra/tarvex/descriptor_builder.h"

#if __has_include("veltra/tarvex/descriptor.tvx.h")
#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/number_text.h"

namespace veltra::tarvex {
namespace {

// "." and the full name, or the bare name for a placeholder named without
// a leading dot.
std::string TypeReference(const std::string& full_name, bool unqualified_placeholder) {
  return unqualified_placeholder ? full_name : "." + full_name;
}

std::string DefaultValueText(const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(field->default_value_int32());
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(field->default_value_int64());
    case FieldDescriptor::CPPTYPE_UINT32:
      return std::to_string(field->default_value_uint32());
    case FieldDescriptor::CPPTYPE_UINT64:
      return std::to_string(field->default_value_uint64());
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return FormatDoubleShortest(field->default_value_double());
    case FieldDescriptor::CPPTYPE_FLOAT:
      return FormatFloatShortest(field->default_value_float());
    case FieldDescriptor::CPPTYPE_BOOL:
      return field->default_value_bool() ? "true" : "false";
    case FieldDescriptor::CPPTYPE_ENUM:
      return field->default_enum_value() != nullptr ? field->default_enum_value()->name() : "";
    case FieldDescriptor::CPPTYPE_STRING:
      return field->type() == FieldDescriptor::TYPE_BYTES
                 ? EscapeBytesCStyle(field->default_value_string())
                 : field->default_value_string();
    default:
      return "";
  }
}

void CopyField(const FieldDescriptor* field, FieldDescriptorTvx* proto) {
  proto->set_name(field->name());
  proto->set_number(field->number());
  if (field->has_json_name()) proto->set_json_name(field->json_name());
  if (field->tvx3_optional()) proto->set_tvx3_optional(true);
  proto->set_label(static_cast<FieldDescriptorTvx_Label>(field->label()));
  proto->set_type(static_cast<FieldDescriptorTvx_Type>(field->type()));
  if (field->is_extension() && field->containing_type() != nullptr) {
    proto->set_extendee(TypeReference(field->containing_type()->full_name(),
                                      field->containing_type()->is_unqualified_placeholder()));
  }
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && field->message_type() != nullptr) {
    const Descriptor* type = field->message_type();
    if (type->is_placeholder()) proto->clear_type();
    proto->set_type_name(TypeReference(type->full_name(), type->is_unqualified_placeholder()));
  } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM &&
             field->enum_type() != nullptr) {
    const EnumDescriptor* type = field->enum_type();
    proto->set_type_name(TypeReference(type->full_name(), type->is_unqualified_placeholder()));
  }
  if (field->has_default_value()) proto->set_default_value(DefaultValueText(field));
  if (!field->is_extension() && field->containing_oneof() != nullptr) {
    proto->set_oneof_index(field->containing_oneof()->index());
  }
  if (field->options_pointer() != &FieldOptions::default_instance()) {
    proto->mutable_options()->CopyFrom(field->options());
  }
}

void CopyEnum(const EnumDescriptor* enum_type, EnumDescriptorTvx* proto) {
  proto->set_name(enum_type->name());
  for (int i = 0; i < enum_type->value_count(); ++i) {
    const EnumValueDescriptor* value = enum_type->value(i);
    EnumValueDescriptorTvx* value_proto = proto->add_value();
    value_proto->set_name(value->name());
    value_proto->set_number(value->number());
    if (value->options_pointer() != &EnumValueOptions::default_instance()) {
      value_proto->mutable_options()->CopyFrom(value->options());
    }
  }
  for (int i = 0; i < enum_type->reserved_range_count(); ++i) {
    EnumDescriptorTvx_EnumReservedRange* range = proto->add_reserved_range();
    range->set_start(enum_type->reserved_range(i)->start);
    range->set_end(enum_type->reserved_range(i)->end);
  }
  for (int i = 0; i < enum_type->reserved_name_count(); ++i) {
    proto->add_reserved_name(enum_type->reserved_name(i));
  }
  if (enum_type->options_pointer() != &EnumOptions::default_instance()) {
    proto->mutable_options()->CopyFrom(enum_type->options());
  }
}

void CopyMessage(const Descriptor* message, DescriptorTvx* proto) {
  proto->set_name(message->name());
  for (int i = 0; i < message->field_count(); ++i) CopyField(message->field(i), proto->add_field());
  for (int i = 0; i < message->oneof_decl_count(); ++i) {
    const OneofDescriptor* oneof = message->oneof_decl(i);
    OneofDescriptorTvx* oneof_proto = proto->add_oneof_decl();
    oneof_proto->set_name(oneof->name());
    if (oneof->options_pointer() != &OneofOptions::default_instance()) {
      oneof_proto->mutable_options()->CopyFrom(oneof->options());
    }
  }
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CopyMessage(message->nested_type(i), proto->add_nested_type());
  }
  for (int i = 0; i < message->enum_type_count(); ++i) {
    CopyEnum(message->enum_type(i), proto->add_enum_type());
  }
  for (int i = 0; i < message->extension_range_count(); ++i) {
    const Descriptor::ExtensionRange* range = message->extension_range(i);
    DescriptorTvx_ExtensionRange* range_proto = proto->add_extension_range();
    range_proto->set_start(range->start);
    range_proto->set_end(range->end);
    if (range->options_ != nullptr &&
        range->options_ != &ExtensionRangeOptions::default_instance()) {
      range_proto->mutable_options()->CopyFrom(*range->options_);
    }
  }
  for (int i = 0; i < message->extension_count(); ++i) {
    CopyField(message->extension(i), proto->add_extension());
  }
  for (int i = 0; i < message->reserved_range_count(); ++i) {
    DescriptorTvx_ReservedRange* range = proto->add_reserved_range();
    range->set_start(message->reserved_range(i)->start);
    range->set_end(message->reserved_range(i)->end);
  }
  for (int i = 0; i < message->reserved_name_count(); ++i) {
    proto->add_reserved_name(message->reserved_name(i));
  }
  if (message->options_pointer() != &MessageOptions::default_instance()) {
    proto->mutable_options()->CopyFrom(message->options());
  }
}

void CopyService(const ServiceDescriptor* service, ServiceDescriptorTvx* proto) {
  proto->set_name(service->name());
  for (int i = 0; i < service->method_count(); ++i) {
    const MethodDescriptor* method = service->method(i);
    MethodDescriptorTvx* method_proto = proto->add_method();
    method_proto->set_name(method->name());
    if (const Descriptor* input = method->input_type()) {
      method_proto->set_input_type(
          TypeReference(input->full_name(), input->is_unqualified_placeholder()));
    }
    if (const Descriptor* output = method->output_type()) {
      method_proto->set_output_type(
          TypeReference(output->full_name(), output->is_unqualified_placeholder()));
    }
    if (method->options_pointer() != &MethodOptions::default_instance()) {
      method_proto->mutable_options()->CopyFrom(method->options());
    }
    if (method->client_streaming()) method_proto->set_client_streaming(true);
    if (method->server_streaming()) method_proto->set_server_streaming(true);
  }
  if (service->options_pointer() != &ServiceOptions::default_instance()) {
    proto->mutable_options()->CopyFrom(service->options());
  }
}

void CopyFile(const FileDescriptor* file, FileDescriptorTvx* proto) {
  proto->set_name(file->name());
  if (!file->package().empty()) proto->set_package(file->package());
  if (file->syntax() == FileDescriptor::SYNTAX_TVX3) {
    proto->set_syntax(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_TVX3));
  }
  for (int i = 0; i < file->dependency_count(); ++i) {
    const FileDescriptor* dependency = file->dependency(i);
    proto->add_dependency(dependency != nullptr ? dependency->name() : std::string());
  }
  for (int i = 0; i < file->message_type_count(); ++i) {
    CopyMessage(file->message_type(i), proto->add_message_type());
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    CopyEnum(file->enum_type(i), proto->add_enum_type());
  }
  for (int i = 0; i < file->service_count(); ++i) {
    CopyService(file->service(i), proto->add_service());
  }
  for (int i = 0; i < file->extension_count(); ++i) {
    CopyField(file->extension(i), proto->add_extension());
  }
  if (file->options_pointer() != &FileOptions::default_instance()) {
    proto->mutable_options()->CopyFrom(file->options());
  }
}

}  // namespace

bool DescriptorBuilder::IsSameAsExisting(const FileDescriptor* existing,
                                         const FileDescriptorTvx& proto) {
  FileDescriptorTvx existing_proto;
  CopyFile(existing, &existing_proto);
  // The import indices are private to the record; the encoding is in field
  // order, so adding them last changes nothing.
  for (int i = 0; i < existing->public_dependency_count_; ++i) {
    existing_proto.add_public_dependency(existing->public_dependencies_[i]);
  }
  for (int i = 0; i < existing->weak_dependency_count_; ++i) {
    existing_proto.add_weak_dependency(existing->weak_dependencies_[i]);
  }
  if (existing->syntax() == FileDescriptor::SYNTAX_TVX2 && proto.has_syntax()) {
    existing_proto.set_syntax(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_TVX2));
  }
  return existing_proto.SerializeToNewString() == proto.SerializeToNewString();
}

}  // namespace veltra::tarvex

#endif  // the descriptor schema classes are part of the build
