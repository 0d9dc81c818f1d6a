// Cross-linking: the second pass over a file, once every record exists and
// every name is registered. It resolves type names, extendees, enum
// defaults and method types, fills oneof member lists, indexes fields by
// number, points options that were not given at their default instances,
// and reports the rules that need the resolved types. In a lazily building
// pool a type that is not loaded yet is kept by name and resolved on first
// use.
#include "veltra/tarvex/descriptor_builder.h"

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/io/tokenizer.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

// Walks the built records side by side with the declarations they came from, pairing them by
// index, so both must keep the same order and counts. Messages recurse into their nested types
// before their own fields; fields and extensions go through LinkField, then LinkFieldType if they
// name a type, and end in RegisterFieldNumber. Problems are reported and the walk goes on, but a
// field whose extendee or type cannot be used returns early and is not entered by number. Oneof
// member lists are built only after the fields of the message are linked.
void DescriptorBuilder::LinkFile(FileDescriptor* file, const FileDescriptorTvx& proto) {
  // Null means no options were declared. Pointing at the shared default instance lets readers use
  // options_ without a null test.
  if (file->options_ == nullptr) file->options_ = &FileOptions::default_instance();
  for (int i = 0; i < file->message_type_count_; ++i) {
    LinkMessage(&file->message_types_[i], proto.message_type(i));
  }
  for (int i = 0; i < file->extension_count_; ++i) {
    LinkField(&file->extensions_[i], proto.extension(i));
  }
  for (int i = 0; i < file->enum_type_count_; ++i) LinkEnumDefaults(&file->enum_types_[i]);
  for (int i = 0; i < file->service_count_; ++i) {
    ServiceDescriptor* service = &file->services_[i];
    if (service->options_ == nullptr) service->options_ = &ServiceOptions::default_instance();
    for (int j = 0; j < service->method_count_; ++j) {
      LinkMethod(&service->methods_[j], proto.service(i).method(j));
    }
  }
}

// Enums refer to no other types, so linking them only fills in options for the enum and its
// values.
void DescriptorBuilder::LinkEnumDefaults(EnumDescriptor* enum_type) {
  if (enum_type->options_ == nullptr) enum_type->options_ = &EnumOptions::default_instance();
  for (int i = 0; i < enum_type->value_count_; ++i) {
    EnumValueDescriptor* value = &enum_type->values_[i];
    if (value->options_ == nullptr) value->options_ = &EnumValueOptions::default_instance();
  }
}

// The order of the steps matters: oneof members are counted, then the arrays are allocated and
// filled, and only then are the checks run that read fields_[0]. The count in each oneof must be 0
// on entry, as it is incremented from there.
void DescriptorBuilder::LinkMessage(Descriptor* message, const DescriptorTvx& proto) {
  if (message->options_ == nullptr) message->options_ = &MessageOptions::default_instance();
  for (int i = 0; i < message->nested_type_count_; ++i) {
    LinkMessage(&message->nested_types_[i], proto.nested_type(i));
  }
  for (int i = 0; i < message->enum_type_count_; ++i) {
    LinkEnumDefaults(&message->enum_types_[i]);
  }
  for (int i = 0; i < message->field_count_; ++i) {
    LinkField(&message->fields_[i], proto.field(i));
  }
  for (int i = 0; i < message->extension_count_; ++i) {
    LinkField(&message->extensions_[i], proto.extension(i));
  }
  for (int i = 0; i < message->extension_range_count_; ++i) {
    Descriptor::ExtensionRange& range = message->extension_ranges_[i];
    if (range.options_ == nullptr) range.options_ = &ExtensionRangeOptions::default_instance();
  }

  // Count the members of each oneof; members must be declared together.
  for (int i = 0; i < message->field_count_; ++i) {
    const FieldDescriptor* field = &message->fields_[i];
    // The pointer was set in BuildField from this message's own oneof array. The cast gives write
    // access to that record for the count.
    auto* oneof = const_cast<OneofDescriptor*>(field->containing_oneof_);
    if (oneof == nullptr) continue;
    // A non-zero count means an earlier field was already counted, so i is at least 1 and i - 1 is
    // a valid index. For fields a (oneof x), b (no oneof), c (oneof x), the test fires at c, and
    // the error is placed on b, the field that interrupts the oneof.
    if (oneof->field_count_ > 0 && message->fields_[i - 1].containing_oneof_ != oneof) {
      const FieldDescriptor* previous = &message->fields_[i - 1];
      ReportError(message->full_name() + "." + previous->name(), proto.field(i - 1),
                  ErrorLocation::TYPE,
                  strings::Substitute("Fields in the same oneof must be defined consecutively. "
                                      "\"$0\" cannot be defined before the completion of the "
                                      "\"$1\" oneof definition.",
                                      previous->name(), oneof->name()));
    }
    ++oneof->field_count_;
  }
  for (int i = 0; i < message->oneof_decl_count_; ++i) {
    OneofDescriptor* oneof = &message->oneof_decls_[i];
    // The error does not end the loop: the empty oneof still gets its options and an array of
    // length 0, so later steps need no special case beyond the count.
    if (oneof->field_count_ == 0) {
      ReportError(message->full_name() + "." + oneof->name(), proto.oneof_decl(i),
                  ErrorLocation::NAME, "Oneof must have at least one field.");
    }
    // The first pass supplies the exact array length. It has to be read before the next line
    // resets it.
    oneof->fields_ = tables_->AllocateArray<const FieldDescriptor*>(oneof->field_count_);
    // The count now restarts as the write position for the second pass, which brings it back to
    // the same total.
    oneof->field_count_ = 0;
    if (oneof->options_ == nullptr) oneof->options_ = &OneofOptions::default_instance();
  }
  for (int i = 0; i < message->field_count_; ++i) {
    FieldDescriptor* field = &message->fields_[i];
    auto* oneof = const_cast<OneofDescriptor*>(field->containing_oneof_);
    if (oneof == nullptr) continue;
    // The position is taken before the increment: two members get indexes 0 and 1, and the count
    // ends at 2.
    field->index_in_oneof_ = oneof->field_count_;
    oneof->fields_[oneof->field_count_++] = field;
  }

  for (int i = 0; i < message->field_count_; ++i) {
    const FieldDescriptor* field = &message->fields_[i];
    if (!field->tvx3_optional_) continue;
    const OneofDescriptor* oneof = field->containing_oneof_;
    // The tests run from left to right for a reason: fields_[0] may be read only once the oneof is
    // known to exist and to have a member.
    if (oneof == nullptr || oneof->field_count_ != 1 || !oneof->fields_[0]->tvx3_optional_) {
      ReportError(message->full_name(), proto.field(i), ErrorLocation::OTHER,
                  "Fields with tvx3_optional set must be a member of a one-field oneof");
    }
  }

  // Synthetic oneofs (a single tvx3-optional member) come after the real
  // ones, so the real ones are a prefix of the array.
  int first_synthetic = -1;
  for (int i = 0; i < message->oneof_decl_count_; ++i) {
    const OneofDescriptor* oneof = &message->oneof_decls_[i];
    // The count is tested first because an empty oneof, already reported above, has no element 0.
    const bool synthetic = oneof->field_count_ == 1 && oneof->fields_[0]->tvx3_optional_;
    if (synthetic) {
      // Only the first synthetic position is kept. For the order real, synthetic, real it stays 1,
      // the last oneof is reported, and the real count becomes 1.
      if (first_synthetic == -1) first_synthetic = i;
    } else if (first_synthetic != -1) {
      ReportError(message->full_name(), proto.oneof_decl(i), ErrorLocation::OTHER,
                  "Synthetic oneofs must be after all other oneofs");
    }
  }
  // With no synthetic oneof all of them are real; otherwise the index of the first synthetic one
  // equals the number of real ones before it.
  message->real_oneof_decl_count_ =
      first_synthetic == -1 ? message->oneof_decl_count_ : first_synthetic;
}

// An extension must get its containing_type_ before its number is registered, since
// RegisterFieldNumber looks up and reports conflicts by that type. This is why the extendee is
// resolved ahead of the field's own type.
void DescriptorBuilder::LinkField(FieldDescriptor* field, const FieldDescriptorTvx& proto) {
  if (field->options_ == nullptr) field->options_ = &FieldOptions::default_instance();
  file_tables_->AddFieldNameVariants(field);

  if (proto.has_extendee()) {
    // Any kind of symbol is accepted, so that a name that exists but is not a message gets its own
    // error instead of "undefined". The extendee is built at once even in a lazily building pool,
    // because its extension ranges are needed just below.
    Symbol extendee =
        ResolveNameOrPlaceholder(proto.extendee(), field->full_name(),
                                 DescriptorPool::PLACEHOLDER_EXTENDABLE_MESSAGE, RESOLVE_ANY,
                                 /*build_it=*/true);
    if (extendee.IsNull()) {
      ReportUndefinedSymbol(field->full_name(), proto, ErrorLocation::EXTENDEE, proto.extendee());
      return;
    }
    if (extendee.kind() != SymbolKind::MESSAGE) {
      ReportError(field->full_name(), proto, ErrorLocation::EXTENDEE,
                  "\"" + proto.extendee() + "\" is not a message type.");
      return;
    }
    field->containing_type_ = extendee.message_descriptor();
    // The number must lie in a range the extendee declares: with a range covering 100 to 199,
    // extension 250 is reported. The exception needs both a pool that allows placeholders and this
    // exact spelling of the name. Linking continues after the error.
    if (field->containing_type_->FindExtensionRangeContainingNumber(field->number_) == nullptr &&
        !(pool_->allow_placeholders_ &&
          proto.extendee() == "veltra.tarvex.bridge.MessageSet")) {
      ReportError(field->full_name(), proto, ErrorLocation::NUMBER,
                  strings::Substitute("\"$0\" does not declare $1 as an extension number.",
                                      field->containing_type_->full_name(), field->number_));
    }
  }

  if (field->containing_oneof_ != nullptr && field->label_ != FieldDescriptor::LABEL_OPTIONAL) {
    ReportError(field->full_name(), proto, ErrorLocation::NAME,
                "Fields of oneofs must themselves have label LABEL_OPTIONAL.");
  }

  // From here LinkFieldType is responsible for registering the number too, so returning avoids a
  // second registration, which would look like a conflict of the field with itself.
  if (proto.has_type_name()) {
    LinkFieldType(field, proto);
    return;
  }
  if (field->type_ == FieldDescriptor::TYPE_MESSAGE || field->type_ == FieldDescriptor::TYPE_GROUP ||
      field->type_ == FieldDescriptor::TYPE_ENUM) {
    // There is no return after this error: the number is still registered, so a duplicate is
    // reported in the same build.
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "Field with message or enum type missing type_name.");
  }
  RegisterFieldNumber(field, proto);
}

// Resolves the field's type name; registers the field by number unless the
// field's type is unusable.
void DescriptorBuilder::LinkFieldType(FieldDescriptor* field, const FieldDescriptorTvx& proto) {
  // This only selects the kind of placeholder. Messages can't have defaults, so a field with a
  // type name, no declared type and a default is taken to be an enum.
  const bool expects_enum =
      proto.type() == FieldDescriptorTvx::TYPE_ENUM || proto.has_default_value();
  const bool is_weak = !pool_->strict_weak_imports_ && proto.options().weak();
  // A weak field is not deferred, so that a missing type is noticed now and can be replaced below.
  const bool is_lazy = pool_->lazily_build_dependencies_ && !is_weak;

  Symbol type = ResolveNameOrPlaceholder(
      proto.type_name(), field->full_name(),
      expects_enum ? DescriptorPool::PLACEHOLDER_ENUM : DescriptorPool::PLACEHOLDER_MESSAGE,
      RESOLVE_TYPES, /*build_it=*/!is_lazy);

  // An unresolved name has three outcomes: a lazy pool keeps the name, a weak field falls back to
  // an empty message type, and anything else is an error.
  if (type.IsNull()) {
    if (is_lazy) {
      // Kept by name, resolved on first use after the build.
      auto* lazy = tables_->AllocateLazyRecord<internal::LazyFieldType>();
      lazy->type_name =
          tables_->AllocateString(proto.type_name().data(), proto.type_name().size());
      // The default is kept as text because the enum that defines the name is not loaded; null
      // records that none was declared.
      lazy->default_value_name =
          proto.has_default_value()
              ? tables_->AllocateString(proto.default_value().data(),
                                        proto.default_value().size())
              : nullptr;
      // message_type_ and enum_type_ stay null from here on; a non-null type_once_ is what marks
      // the field as still to be resolved.
      field->type_once_ = lazy;
      // The number is entered now, as this path returns before RegisterFieldNumber, and lookups by
      // number do not need the type.
      file_tables_->AddFieldByNumber(field);
      if (field->is_extension_) tables_->AddExtension(field);
      return;
    }
    // If the replacement is not visible either, type stays null and the original name is reported
    // as undefined.
    if (is_weak) type = FindVisibleSymbol("veltra.tarvex.Empty", /*build_it=*/true);
    if (type.IsNull()) {
      ReportUndefinedSymbol(field->full_name(), proto, ErrorLocation::TYPE, proto.type_name());
      return;
    }
  }

  // A field declared with a bare type name learns here whether it is a message or an enum; the
  // switch below depends on type_ being right.
  if (!proto.has_type()) {
    if (type.kind() == SymbolKind::MESSAGE) {
      field->type_ = FieldDescriptor::TYPE_MESSAGE;
    } else if (type.kind() == SymbolKind::ENUM) {
      field->type_ = FieldDescriptor::TYPE_ENUM;
    } else {
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  "\"" + proto.type_name() + "\" is not a type.");
      return;
    }
  }

  switch (FieldDescriptor::TypeToCppType(static_cast<FieldDescriptor::Type>(field->type_))) {
    case FieldDescriptor::CPPTYPE_MESSAGE:
      field->message_type_ = type.message_descriptor();
      // A null descriptor means the name resolved to another kind of symbol, for example an enum
      // where the declaration says message.
      if (field->message_type_ == nullptr) {
        ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                    "\"" + proto.type_name() + "\" is not a message type.");
        return;
      }
      // This catches fields whose type was deduced just above. For a declared message or group,
      // ParseDefaultValue has already reported the default and cleared the flag.
      if (field->has_default_value_) {
        ReportError(field->full_name(), proto, ErrorLocation::DEFAULT_VALUE,
                    "Messages can't have default values.");
      }
      break;
    case FieldDescriptor::CPPTYPE_ENUM: {
      const EnumDescriptor* enum_type = type.enum_descriptor();
      field->enum_type_ = enum_type;
      if (enum_type == nullptr) {
        ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                    "\"" + proto.type_name() + "\" is not an enum type.");
        return;
      }
      // A placeholder stands for an enum whose definition is unknown, so the declared name can't
      // be checked. Dropping the flag leads to the branch that takes the first value, if there is
      // one.
      if (enum_type->is_placeholder_) field->has_default_value_ = false;
      field->default_value_enum_ = nullptr;
      if (field->has_default_value_) {
        if (!io::Tokenizer::IsIdentifierText(proto.default_value())) {
          ReportError(field->full_name(), proto, ErrorLocation::DEFAULT_VALUE,
                      "Default value for an enum field must be an identifier.");
        } else {
          Symbol value = ResolveName(proto.default_value(), enum_type->full_name(), RESOLVE_ANY,
                                     /*build_it=*/true);
          const EnumValueDescriptor* enum_value = value.enum_value_descriptor();
          // The lookup accepts any symbol, so the result may be something other than an enum
          // value, or a value of a different enum. Both tests are needed before it is stored.
          if (enum_value != nullptr && enum_value->type() == enum_type) {
            field->default_value_enum_ = enum_value;
          } else {
            ReportError(field->full_name(), proto, ErrorLocation::DEFAULT_VALUE,
                        "Enum type \"" + enum_type->full_name() + "\" has no value named \"" +
                            proto.default_value() + "\".");
          }
        }
      } else if (enum_type->value_count_ > 0) {
        // Without a declared default the first value in declaration order is used; an enum with no
        // values leaves the pointer null.
        field->default_value_enum_ = enum_type->value(0);
      }
      break;
    }
    default:
      // A type such as int32 with a type name lands here. The error does not stop the number from
      // being registered.
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  "Field with primitive type has type_name.");
      break;
  }
  RegisterFieldNumber(field, proto);
}

// Numbers are checked first within the file and then, for extensions, across the pool and its
// underlay. The first holder keeps the number in each case, and the later field is the one
// reported.
void DescriptorBuilder::RegisterFieldNumber(FieldDescriptor* field,
                                            const FieldDescriptorTvx& proto) {
  // If fields a and b of one message both use 5, a is entered, the call for b returns false, and
  // the lookup that follows finds a for the message.
  if (!file_tables_->AddFieldByNumber(field)) {
    const FieldDescriptor* conflict =
        file_tables_->FindFieldByNumber(field->containing_type_, field->number_);
    // The type can be null for an extension declared without an extendee: BuildField reports that
    // but still registers the record.
    const std::string containing_name = field->containing_type_ == nullptr
                                            ? std::string("unknown")
                                            : field->containing_type_->full_name();
    if (field->is_extension_) {
      ReportError(field->full_name(), proto, ErrorLocation::NUMBER,
                  strings::Substitute(
                      "Extension number $0 has already been used in \"$1\" by extension \"$2\".",
                      field->number_, containing_name, conflict->full_name()));
    } else {
      ReportError(field->full_name(), proto, ErrorLocation::NUMBER,
                  strings::Substitute(
                      "Field number $0 has already been used in \"$1\" by field \"$2\".",
                      field->number_, containing_name, conflict->name()));
    }
    return;
  }
  // A message's ordinary fields are all declared in its own file, so the file's table is enough
  // for them; extensions of one type can come from many files.
  if (!field->is_extension_) return;
  // An underlay's extension of its own type came first, as one of this
  // pool's earlier files would have: it keeps the number, so lookups and
  // reports do not depend on how the pools are stacked.
  const FieldDescriptor* conflict =
      field->containing_type_ == nullptr
          ? nullptr
          : UnderlayExtensionByNumber(field->containing_type_, field->number_);
  // AddExtension is skipped when the underlay already has the number, so this pool's table does
  // not gain a competing entry.
  if (conflict == nullptr && !tables_->AddExtension(field)) {
    conflict = tables_->FindExtension(field->containing_type_, field->number_);
  }
  if (conflict != nullptr) {
    // A conflict across files is only a warning, whereas the same conflict inside one file is an
    // error above.
    ReportWarning(field->full_name(), proto, ErrorLocation::NUMBER,
                  strings::Substitute("Extension number $0 has already been used in \"$1\" by "
                                      "extension \"$2\" defined in $3.",
                                      field->number_, field->containing_type_->full_name(),
                                      conflict->full_name(), conflict->file()->name()));
  }
}

// The two types are resolved independently, so a method with a bad input and a bad output type
// gets a report for each.
void DescriptorBuilder::LinkMethod(MethodDescriptor* method, const MethodDescriptorTvx& proto) {
  if (method->options_ == nullptr) method->options_ = &MethodOptions::default_instance();
  LinkMethodType(method, proto, proto.input_type(), &method->input_type_,
                 ErrorLocation::INPUT_TYPE);
  LinkMethodType(method, proto, proto.output_type(), &method->output_type_,
                 ErrorLocation::OUTPUT_TYPE);
}

// On return the reference holds either a resolved descriptor or a lazy record, or neither if an
// error was reported.
void DescriptorBuilder::LinkMethodType(MethodDescriptor* method, const MethodDescriptorTvx& proto,
                                       const std::string& type_name, LazyTypeRef* ref,
                                       ErrorLocation location) {
  const bool lazy = pool_->lazily_build_dependencies_;
  // As with extendees, any symbol is accepted so that a non-message can be named as such. Building
  // is suppressed in a lazy pool, which is what makes the null result below an expected case
  // there.
  Symbol type = ResolveNameOrPlaceholder(type_name, method->full_name(),
                                         DescriptorPool::PLACEHOLDER_MESSAGE, RESOLVE_ANY,
                                         /*build_it=*/!lazy);
  if (type.IsNull()) {
    if (lazy) {
      // Kept by name, resolved on first use after the build.
      // These guard the builder's own use of the reference, not the input.
      if (ref->descriptor_ != nullptr) TVX_LOG(FATAL).AppendText("CHECK failed: !descriptor_: ");
      if (ref->once_ != nullptr) TVX_LOG(FATAL).AppendText("CHECK failed: !once_: ");
      // file_ is tested before its pool_ is read; the checks after this one rely on both being
      // non-null.
      if (file_ == nullptr || file_->pool_ == nullptr) {
        TVX_LOG(FATAL).AppendText("CHECK failed: file && file->pool_: ");
      }
      if (!file_->pool_->lazily_build_dependencies_) {
        TVX_LOG(FATAL).AppendText("CHECK failed: file->pool_->lazily_build_dependencies_: ");
      }
      // Lazy records belong to the building stage, so creating one for a finished file is treated
      // as a fatal error.
      if (file_->finished_building_) {
        TVX_LOG(FATAL).AppendText("CHECK failed: !file->finished_building_: ");
      }
      auto* record = tables_->AllocateLazyRecord<internal::LazyTypeName>();
      // The record carries the file and the name because the builder's own state is not part of
      // the reference that gets resolved later.
      record->file = file_;
      record->name = tables_->AllocateString(type_name.data(), type_name.size());
      ref->once_ = record;
    } else {
      ReportUndefinedSymbol(method->full_name(), proto, location, type_name);
    }
    return;
  }
  if (type.kind() != SymbolKind::MESSAGE) {
    ReportError(method->full_name(), proto, location,
                "\"" + type_name + "\" is not a message type.");
    return;
  }
  if (ref->once_ != nullptr) TVX_LOG(FATAL).AppendText("CHECK failed: !once_: ");
  // Set only while once_ is null, so a reference never has both a descriptor and a pending name.
  ref->descriptor_ = type.message_descriptor();
}

}  // namespace veltra::tarvex
