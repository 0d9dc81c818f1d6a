// Copying built descriptors back into the descriptor schema's messages, and
// rendering a field's declared default as schema text.
//
// The copies trust the records, which the builder validated. They read the
// lazily resolved parts (imports, field types, method types) through their
// accessors, so a copy from a lazily building pool may load further files.
// Where such a part could not be resolved, the copy falls back on the name
// that the lazy record kept for it.
#include <string>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/number_text.h"

namespace veltra::tarvex {
namespace {

// An options pointer means "none given" when it is null or the default
// instance of its class.
template <typename Options>
bool HasOwnOptions(const Options* options) {
  return options != nullptr && options != &Options::default_instance();
}

// "." and the full name, or the bare full name for a placeholder whose name
// was given without a leading dot.
template <typename Type>
void SetQualifiedName(const Type* type, std::string* target) {
  target->assign(type->is_unqualified_placeholder() ? "" : ".");
  target->append(type->full_name());
}

void LogShapeMismatch() {
  TVX_LOG(ERROR).AppendText("Cannot copy json_name to a tvx of a different size.");
}

}  // namespace

// ---------------------------------------------------------------------- file

void FileDescriptor::CopyTo(FileDescriptorTvx* proto) const {
  proto->set_name(name());
  if (!package().empty()) proto->set_package(package());
  if (syntax() == SYNTAX_TVX3) proto->set_syntax(SyntaxName(SYNTAX_TVX3));

  for (int i = 0; i < dependency_count(); ++i) {
    const FileDescriptor* imported = dependency(i);
    if (imported != nullptr) {
      proto->add_dependency(imported->name());
    } else if (dependencies_once_ != nullptr && dependencies_once_->names[i] != nullptr) {
      proto->add_dependency(*dependencies_once_->names[i]);
    } else {
      proto->add_dependency(std::string());
    }
  }
  for (int i = 0; i < public_dependency_count(); ++i) {
    proto->add_public_dependency(public_dependencies_[i]);
  }
  for (int i = 0; i < weak_dependency_count(); ++i) {
    proto->add_weak_dependency(weak_dependencies_[i]);
  }

  for (int i = 0; i < message_type_count(); ++i) message_type(i)->CopyTo(proto->add_message_type());
  for (int i = 0; i < enum_type_count(); ++i) enum_type(i)->CopyTo(proto->add_enum_type());
  for (int i = 0; i < service_count(); ++i) service(i)->CopyTo(proto->add_service());
  for (int i = 0; i < extension_count(); ++i) extension(i)->CopyTo(proto->add_extension());

  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void FileDescriptor::CopySourceCodeInfoTo(FileDescriptorTvx* proto) const {
  if (!HasOwnOptions(source_code_info_)) return;
  proto->mutable_source_code_info()->CopyFrom(*source_code_info_);
}

void FileDescriptor::CopyJsonNameTo(FileDescriptorTvx* proto) const {
  if (message_type_count() != proto->message_type_size() ||
      extension_count() != proto->extension_size()) {
    LogShapeMismatch();
    return;
  }
  for (int i = 0; i < message_type_count(); ++i) {
    message_type(i)->CopyJsonNameTo(proto->mutable_message_type(i));
  }
  for (int i = 0; i < extension_count(); ++i) {
    extension(i)->CopyJsonNameTo(proto->mutable_extension(i));
  }
}

// -------------------------------------------------------------- message type

void Descriptor::CopyTo(DescriptorTvx* proto) const {
  proto->set_name(name());
  for (int i = 0; i < field_count(); ++i) field(i)->CopyTo(proto->add_field());
  for (int i = 0; i < oneof_decl_count(); ++i) oneof_decl(i)->CopyTo(proto->add_oneof_decl());
  for (int i = 0; i < nested_type_count(); ++i) nested_type(i)->CopyTo(proto->add_nested_type());
  for (int i = 0; i < enum_type_count(); ++i) enum_type(i)->CopyTo(proto->add_enum_type());
  for (int i = 0; i < extension_range_count(); ++i) {
    extension_range(i)->CopyTo(proto->add_extension_range());
  }
  for (int i = 0; i < extension_count(); ++i) extension(i)->CopyTo(proto->add_extension());
  for (int i = 0; i < reserved_range_count(); ++i) {
    DescriptorTvx_ReservedRange* range = proto->add_reserved_range();
    range->set_start(reserved_range(i)->start);
    range->set_end(reserved_range(i)->end);
  }
  for (int i = 0; i < reserved_name_count(); ++i) proto->add_reserved_name(reserved_name(i));
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void Descriptor::CopyJsonNameTo(DescriptorTvx* proto) const {
  if (field_count() != proto->field_size() || nested_type_count() != proto->nested_type_size() ||
      extension_count() != proto->extension_size()) {
    LogShapeMismatch();
    return;
  }
  for (int i = 0; i < field_count(); ++i) field(i)->CopyJsonNameTo(proto->mutable_field(i));
  for (int i = 0; i < nested_type_count(); ++i) {
    nested_type(i)->CopyJsonNameTo(proto->mutable_nested_type(i));
  }
  for (int i = 0; i < extension_count(); ++i) {
    extension(i)->CopyJsonNameTo(proto->mutable_extension(i));
  }
}

// --------------------------------------------------------------------- field

void FieldDescriptor::CopyTo(FieldDescriptorTvx* proto) const {
  proto->set_name(name());
  proto->set_number(number());
  if (has_json_name()) proto->set_json_name(json_name());
  if (tvx3_optional()) proto->set_tvx3_optional(true);
  proto->set_label(static_cast<FieldDescriptorTvx_Label>(label()));
  proto->set_type(static_cast<FieldDescriptorTvx_Type>(type()));

  if (is_extension() && containing_type() != nullptr) {
    SetQualifiedName(containing_type(), proto->mutable_extendee());
  }

  // A type that a lazily building pool could not resolve keeps the name
  // the schema gave it.
  const std::string* unresolved_name = type_once_ != nullptr ? type_once_->type_name : nullptr;
  const CppType value_type = cpp_type();
  if (value_type == CPPTYPE_MESSAGE) {
    const Descriptor* type = message_type();
    if (type != nullptr) {
      if (type->is_placeholder()) proto->clear_type();
      SetQualifiedName(type, proto->mutable_type_name());
    } else if (unresolved_name != nullptr) {
      proto->set_type_name(*unresolved_name);
    }
  } else if (value_type == CPPTYPE_ENUM) {
    const EnumDescriptor* type = enum_type();
    if (type != nullptr) {
      SetQualifiedName(type, proto->mutable_type_name());
    } else if (unresolved_name != nullptr) {
      proto->set_type_name(*unresolved_name);
    }
  }

  if (has_default_value()) proto->set_default_value(DefaultValueAsString(false));
  if (!is_extension() && containing_oneof() != nullptr) {
    proto->set_oneof_index(containing_oneof()->index());
  }
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void FieldDescriptor::CopyJsonNameTo(FieldDescriptorTvx* proto) const {
  proto->set_json_name(json_name());
}

std::string FieldDescriptor::DefaultValueAsString(bool quote_string_value) const {
  if (!has_default_value()) {
    TVX_LOG(FATAL).AppendText("CHECK failed: has_default_value(): ").AppendText("No default value");
  }
  switch (cpp_type()) {
    case CPPTYPE_INT32:
      return std::to_string(default_value_int32());
    case CPPTYPE_INT64:
      return std::to_string(default_value_int64());
    case CPPTYPE_UINT32:
      return std::to_string(default_value_uint32());
    case CPPTYPE_UINT64:
      return std::to_string(default_value_uint64());
    case CPPTYPE_DOUBLE:
      return FormatDoubleShortest(default_value_double());
    case CPPTYPE_FLOAT:
      return FormatFloatShortest(default_value_float());
    case CPPTYPE_BOOL:
      return default_value_bool() ? "true" : "false";
    case CPPTYPE_ENUM: {
      const EnumValueDescriptor* value = default_enum_value();
      if (value != nullptr) return value->name();
      // Unresolved in a lazily building pool: the name the schema gave.
      if (type_once_ != nullptr && type_once_->default_value_name != nullptr) {
        return *type_once_->default_value_name;
      }
      return std::string();
    }
    case CPPTYPE_STRING:
      if (quote_string_value) {
        return "\"" + EscapeBytesCStyle(default_value_string()) + "\"";
      }
      if (type() == TYPE_BYTES) return EscapeBytesCStyle(default_value_string());
      return default_value_string();
    case CPPTYPE_MESSAGE:
      TVX_LOG(ERROR).AppendText("Messages can't have default values!");
      break;
  }
  TVX_LOG(FATAL).AppendText("Can't get here: failed to get default value as string");
  return std::string();
}

// ------------------------------------------------------- oneof, enum, value

void OneofDescriptor::CopyTo(OneofDescriptorTvx* proto) const {
  proto->set_name(name());
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void EnumDescriptor::CopyTo(EnumDescriptorTvx* proto) const {
  proto->set_name(name());
  for (int i = 0; i < value_count(); ++i) value(i)->CopyTo(proto->add_value());
  for (int i = 0; i < reserved_range_count(); ++i) {
    EnumDescriptorTvx_EnumReservedRange* range = proto->add_reserved_range();
    range->set_start(reserved_range(i)->start);
    range->set_end(reserved_range(i)->end);
  }
  for (int i = 0; i < reserved_name_count(); ++i) proto->add_reserved_name(reserved_name(i));
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void EnumValueDescriptor::CopyTo(EnumValueDescriptorTvx* proto) const {
  proto->set_name(name());
  proto->set_number(number());
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

// ------------------------------------------------------- service and method

void ServiceDescriptor::CopyTo(ServiceDescriptorTvx* proto) const {
  proto->set_name(name());
  for (int i = 0; i < method_count(); ++i) method(i)->CopyTo(proto->add_method());
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
}

void MethodDescriptor::CopyTo(MethodDescriptorTvx* proto) const {
  proto->set_name(name());
  // A type that could not be resolved leaves its field unset.
  if (const Descriptor* input = input_type()) SetQualifiedName(input, proto->mutable_input_type());
  if (const Descriptor* output = output_type()) {
    SetQualifiedName(output, proto->mutable_output_type());
  }
  if (HasOwnOptions(options_)) proto->mutable_options()->CopyFrom(*options_);
  if (client_streaming()) proto->set_client_streaming(true);
  if (server_streaming()) proto->set_server_streaming(true);
}

}  // namespace veltra::tarvex
