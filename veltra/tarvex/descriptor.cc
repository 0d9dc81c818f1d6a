// The plain parts of the descriptor records: symbol handles, positions,
// range lookups, source-location paths, and the value type of each field
// type, tied to the wire helpers' own table.
#include "veltra/tarvex/descriptor.h"

#include <array>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

// ----------------------------------------------------------------- Symbol

TextPiece Symbol::full_name() const {
  // The typed getters return null when the kind does not match, so choosing the getter by kind()
  // is what keeps these dereferences valid. ENUM_VALUE_IN_ENUM has no case here: a caller holding
  // that handle must use the ENUM_VALUE one to get a full name.
  switch (kind()) {
    case SymbolKind::MESSAGE:
      return message_descriptor()->full_name();
    case SymbolKind::FIELD:
      return field_descriptor()->full_name();
    case SymbolKind::ONEOF:
      return oneof_descriptor()->full_name();
    case SymbolKind::ENUM:
      return enum_descriptor()->full_name();
    case SymbolKind::ENUM_VALUE:
      return enum_value_descriptor()->full_name();
    case SymbolKind::SERVICE:
      return service_descriptor()->full_name();
    case SymbolKind::METHOD:
      return method_descriptor()->full_name();
    case SymbolKind::PACKAGE:
      // The size has to be passed because the name is a prefix of a longer package text. For
      // package "a.b", the record of level "a" has name_size 1, and reading on to a terminator
      // would give "a.b".
      return TextPiece(package_record()->name, package_record()->name_size);
    case SymbolKind::LOOKUP_KEY: {
      // A lookup key has no typed getter. The cast works because kind is the key's first member,
      // so the tag address is also the address of the key.
      const auto* key = reinterpret_cast<const SymbolLookupKey*>(tag_);
      return TextPiece(key->name, key->name_size);
    }
    default:
      TVX_CHECK_AT(false, 217);
      return TextPiece();
  }
}

SymbolParentKey Symbol::parent_key() const {
  switch (kind()) {
    case SymbolKind::MESSAGE: {
      const Descriptor* message = message_descriptor();
      // The parent is kept as an untyped address so that a message or a file can fill the same
      // slot. A nested type is keyed under its enclosing message, a top-level one under its file.
      const void* parent = message->containing_type();
      if (parent == nullptr) parent = message->file();
      return {parent, message->name()};
    }
    case SymbolKind::FIELD: {
      const FieldDescriptor* field = field_descriptor();
      // An extension is keyed by the scope that declares it, not by containing_type(), so a lookup
      // by name finds it where it was written. One declared outside any message falls back to the
      // file.
      const void* parent =
          field->is_extension() ? field->extension_scope() : field->containing_type();
      if (parent == nullptr) parent = field->file();
      return {parent, field->name()};
    }
    case SymbolKind::ONEOF: {
      const OneofDescriptor* oneof = oneof_descriptor();
      return {oneof->containing_type(), oneof->name()};
    }
    case SymbolKind::ENUM: {
      const EnumDescriptor* enum_type = enum_descriptor();
      const void* parent = enum_type->containing_type();
      if (parent == nullptr) parent = enum_type->file();
      return {parent, enum_type->name()};
    }
    case SymbolKind::ENUM_VALUE: {
      const EnumValueDescriptor* value = enum_value_descriptor();
      // Under this handle a value is keyed as a sibling of its enum. With enum Color inside
      // message Palette, the value RED has Palette as its parent here; through the
      // ENUM_VALUE_IN_ENUM handle of the same record, its parent is Color.
      const void* parent = value->type()->containing_type();
      if (parent == nullptr) parent = value->type()->file();
      return {parent, value->name()};
    }
    case SymbolKind::ENUM_VALUE_IN_ENUM: {
      const EnumValueDescriptor* value = enum_value_descriptor();
      return {value->type(), value->name()};
    }
    case SymbolKind::SERVICE: {
      const ServiceDescriptor* service = service_descriptor();
      return {service->file(), service->name()};
    }
    case SymbolKind::METHOD: {
      const MethodDescriptor* method = method_descriptor();
      return {method->service(), method->name()};
    }
    case SymbolKind::LOOKUP_KEY: {
      const auto* key = reinterpret_cast<const SymbolLookupKey*>(tag_);
      return {key->parent, TextPiece(key->name, key->name_size)};
    }
    // PACKAGE and the null symbol end up here.
    default:
      TVX_CHECK_AT(false, 252);
      return {nullptr, TextPiece()};
  }
}

const FileDescriptor* Symbol::GetFile() const {
  // Unlike full_name() and parent_key(), a kind without a file gives null instead of a failed
  // check, and that includes LOOKUP_KEY. Oneofs, enum values and methods hold no file pointer, so
  // theirs is reached through the owning record.
  switch (kind()) {
    case SymbolKind::MESSAGE:
      return message_descriptor()->file();
    case SymbolKind::FIELD:
      return field_descriptor()->file();
    case SymbolKind::ONEOF:
      return oneof_descriptor()->containing_type()->file();
    case SymbolKind::ENUM:
      return enum_descriptor()->file();
    case SymbolKind::ENUM_VALUE:
      return enum_value_descriptor()->type()->file();
    case SymbolKind::SERVICE:
      return service_descriptor()->file();
    case SymbolKind::METHOD:
      return method_descriptor()->service()->file();
    case SymbolKind::PACKAGE:
      return package_record()->file;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------- FileDescriptor

const char* FileDescriptor::SyntaxName(Syntax syntax) {
  // syntax() casts a stored byte without checking it, so a value outside the enumerators, such as
  // 1, is possible and drops out of the switch to the fatal log.
  switch (syntax) {
    case SYNTAX_UNKNOWN:
      return "unknown";
    case SYNTAX_TVX2:
      return "tvx2";
    case SYNTAX_TVX3:
      return "tvx3";
  }
  TVX_LOG_AT(FATAL, 340).AppendText("can't reach here.");
  return nullptr;
}

// -------------------------------------------------------------- Descriptor

int Descriptor::index() const {
  // The position is not stored. Subtracting the array's first element gives it in whole records,
  // which relies on siblings lying contiguously in their parent's array: the third top-level
  // message gives 2.
  if (containing_type_ == nullptr) return static_cast<int>(this - file_->message_type(0));
  return static_cast<int>(this - containing_type_->nested_type(0));
}

const Descriptor::ExtensionRange* Descriptor::FindExtensionRangeContainingNumber(
    int number) const {
  for (int i = 0; i < extension_range_count_; ++i) {
    const ExtensionRange& range = extension_ranges_[i];
    // The end is exclusive: a range with start 100 and end 200 matches 100 and 199 but not 200,
    // and one whose start equals its end matches nothing.
    if (range.start <= number && number < range.end) return &range;
  }
  return nullptr;
}

const Descriptor::ReservedRange* Descriptor::FindReservedRangeContainingNumber(
    int number) const {
  for (int i = 0; i < reserved_range_count_; ++i) {
    const ReservedRange& range = reserved_ranges_[i];
    if (range.start <= number && number < range.end) return &range;
  }
  return nullptr;
}

void Descriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // The recursion writes the outer types first, so the path reads from the file inwards. The
  // second type nested in the first message gives 4, 0, 3, 1. Existing contents of the vector are
  // kept, so a caller wanting just this path must pass an empty one.
  if (containing_type_ != nullptr) {
    containing_type_->AppendLocationPath(path);
    path->push_back(3);  // DescriptorTvx.nested_type
  } else {
    path->push_back(4);  // FileDescriptorTvx.message_type
  }
  path->push_back(index());
}

// --------------------------------------------------------- FieldDescriptor

// The descriptor's field and value types are the wire helpers' ones under
// the descriptor's names; the value-type column is derived from theirs.
namespace {

using F = FieldDescriptor;
using W = internal::WireFormatLite;

// The enumerators compared as numbers: they are of two distinct enums.
constexpr bool Same(int a, int b) { return a == b; }

// Renumbering a type on one side alone stops the build here, since the table below is indexed by
// one enum's values and copied from the other's.
static_assert(Same(F::TYPE_DOUBLE, W::TYPE_DOUBLE) &&
              Same(F::TYPE_FLOAT, W::TYPE_FLOAT) &&
              Same(F::TYPE_INT64, W::TYPE_INT64) &&
              Same(F::TYPE_UINT64, W::TYPE_UINT64) &&
              Same(F::TYPE_INT32, W::TYPE_INT32) &&
              Same(F::TYPE_FIXED64, W::TYPE_FIXED64) &&
              Same(F::TYPE_FIXED32, W::TYPE_FIXED32) &&
              Same(F::TYPE_BOOL, W::TYPE_BOOL) &&
              Same(F::TYPE_STRING, W::TYPE_STRING) &&
              Same(F::TYPE_GROUP, W::TYPE_GROUP) &&
              Same(F::TYPE_MESSAGE, W::TYPE_MESSAGE) &&
              Same(F::TYPE_BYTES, W::TYPE_BYTES) &&
              Same(F::TYPE_UINT32, W::TYPE_UINT32) &&
              Same(F::TYPE_ENUM, W::TYPE_ENUM) &&
              Same(F::TYPE_SFIXED32, W::TYPE_SFIXED32) &&
              Same(F::TYPE_SFIXED64, W::TYPE_SFIXED64) &&
              Same(F::TYPE_SINT32, W::TYPE_SINT32) &&
              Same(F::TYPE_SINT64, W::TYPE_SINT64) &&
              Same(F::MAX_TYPE, W::MAX_FIELD_TYPE));
// These equalities are what make the static_cast in TypeToCppTypeFromWireTable keep its meaning,
// and let DispatchByCppType accept a value type from either enum.
static_assert(Same(F::CPPTYPE_INT32, W::CPPTYPE_INT32) &&
              Same(F::CPPTYPE_INT64, W::CPPTYPE_INT64) &&
              Same(F::CPPTYPE_UINT32, W::CPPTYPE_UINT32) &&
              Same(F::CPPTYPE_UINT64, W::CPPTYPE_UINT64) &&
              Same(F::CPPTYPE_DOUBLE, W::CPPTYPE_DOUBLE) &&
              Same(F::CPPTYPE_FLOAT, W::CPPTYPE_FLOAT) &&
              Same(F::CPPTYPE_BOOL, W::CPPTYPE_BOOL) &&
              Same(F::CPPTYPE_ENUM, W::CPPTYPE_ENUM) &&
              Same(F::CPPTYPE_STRING, W::CPPTYPE_STRING) &&
              Same(F::CPPTYPE_MESSAGE, W::CPPTYPE_MESSAGE) &&
              Same(F::MAX_CPPTYPE, W::MAX_CPPTYPE));

constexpr std::array<F::CppType, F::MAX_TYPE + 1> TypeToCppTypeFromWireTable() {
  std::array<F::CppType, F::MAX_TYPE + 1> map{};
  // Slot 0 is copied too, so that a type number indexes the array directly without subtracting
  // one.
  for (int type = 0; type <= F::MAX_TYPE; ++type) {
    map[type] = static_cast<F::CppType>(W::kFieldTypeToCppType[type]);
  }
  return map;
}

}  // namespace

// constinit requires the table to be filled at compile time, so cpp_type() can be called even from
// another file's static initializers.
constinit const std::array<FieldDescriptor::CppType, FieldDescriptor::MAX_TYPE + 1>
    FieldDescriptor::kTypeToCppTypeMap = TypeToCppTypeFromWireTable();

int FieldDescriptor::index() const {
  // The extension test must come first: an extension lives in the array of its scope or file, so
  // subtracting from containing_type_'s fields would mix unrelated arrays.
  if (!is_extension_) return static_cast<int>(this - containing_type_->field(0));
  if (extension_scope_ != nullptr) return static_cast<int>(this - extension_scope_->extension(0));
  return static_cast<int>(this - file_->extension(0));
}

void FieldDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // The branches mirror those of index(), and the two must change together, because the number
  // pushed names the list that the index counts in. Field 2 of the first message gives 4, 0, 2, 2;
  // the first file-level extension gives 7, 0.
  if (!is_extension_) {
    containing_type_->AppendLocationPath(path);
    path->push_back(2);  // DescriptorTvx.field
  } else if (extension_scope_ != nullptr) {
    extension_scope_->AppendLocationPath(path);
    path->push_back(6);  // DescriptorTvx.extension
  } else {
    path->push_back(7);  // FileDescriptorTvx.extension
  }
  path->push_back(index());
}

// --------------------------------------------------------- OneofDescriptor

int OneofDescriptor::index() const {
  // There is no file branch, as a oneof is declared inside a message.
  return static_cast<int>(this - containing_type_->oneof_decl(0));
}

void OneofDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  containing_type_->AppendLocationPath(path);
  path->push_back(8);  // DescriptorTvx.oneof_decl
  path->push_back(index());
}

// ---------------------------------------------------------- EnumDescriptor

int EnumDescriptor::index() const {
  if (containing_type_ == nullptr) return static_cast<int>(this - file_->enum_type(0));
  return static_cast<int>(this - containing_type_->enum_type(0));
}

const EnumDescriptor::ReservedRange* EnumDescriptor::FindReservedRangeContainingNumber(
    int number) const {
  for (int i = 0; i < reserved_range_count_; ++i) {
    const ReservedRange& range = reserved_ranges_[i];
    // Here the end is inclusive, unlike the ranges of Descriptor, so start 5 and end 5 reserves
    // the number 5, and a range can reach the largest int32_t.
    if (range.start <= number && number <= range.end) return &range;
  }
  return nullptr;
}

void EnumDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // A number in the path depends on its level: 4 means a message at the root but an enum inside a
  // message. The first enum of the first message gives 4, 0, 4, 0, a top-level one 5, 0.
  if (containing_type_ != nullptr) {
    containing_type_->AppendLocationPath(path);
    path->push_back(4);  // DescriptorTvx.enum_type
  } else {
    path->push_back(5);  // FileDescriptorTvx.enum_type
  }
  path->push_back(index());
}

// ----------------------------------------------------- EnumValueDescriptor

int EnumValueDescriptor::index() const { return static_cast<int>(this - type_->value(0)); }

void EnumValueDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // The path follows the declaration, so it runs through the enum even though the value's name
  // belongs to the enclosing scope. Value 3 of the first top-level enum gives 5, 0, 2, 3.
  type_->AppendLocationPath(path);
  path->push_back(2);  // EnumDescriptorTvx.value
  path->push_back(index());
}

// ------------------------------------------------------- ServiceDescriptor

int ServiceDescriptor::index() const { return static_cast<int>(this - file_->service(0)); }

void ServiceDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // Services are not nested, so the path starts here without a parent's prefix.
  path->push_back(6);  // FileDescriptorTvx.service
  path->push_back(index());
}

// -------------------------------------------------------- MethodDescriptor

int MethodDescriptor::index() const { return static_cast<int>(this - service_->method(0)); }

void MethodDescriptor::AppendLocationPath(std::vector<int32_t>* path) const {
  // The second method of the first service gives 6, 0, 2, 1.
  service_->AppendLocationPath(path);
  path->push_back(2);  // ServiceDescriptorTvx.method
  path->push_back(index());
}

}  // namespace veltra::tarvex
