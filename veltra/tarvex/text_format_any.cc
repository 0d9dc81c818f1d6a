// Any type URLs: building, splitting and testing them, and finding the two
// fields of an Any message by number.
#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {

bool SplitAnyTypeUrl(const std::string& type_url, std::string* prefix, std::string* full_name) {
  const size_t slash = type_url.rfind('/');
  // The npos test has to come first: npos + 1 wraps to 0, which the size test would catch only for
  // an empty URL. "x/y/pkg.T" splits into "x/y/" and "pkg.T", while "pkg.T/" fails.
  if (slash == std::string::npos || slash + 1 == type_url.size()) return false;
  // Written before the name is read from type_url, so prefix must not point at type_url itself.
  if (prefix != nullptr) prefix->assign(type_url, 0, slash + 1);
  full_name->assign(type_url, slash + 1, std::string::npos);
  return true;
}

bool AnyTypeName(const std::string& type_url, std::string* full_name) {
  return SplitAnyTypeUrl(type_url, nullptr, full_name);
}

std::string AnyTypeUrl(const std::string& full_name, const std::string& prefix) {
  // back() is undefined on an empty string, hence the order of the tests. An empty prefix gives
  // "/pkg.T", which HoldsType still matches.
  if (!prefix.empty() && prefix.back() == '/') return prefix + full_name;
  return prefix + "/" + full_name;
}

bool FindAnyFields(const Message& message, const FieldDescriptor** type_url_field,
                   const FieldDescriptor** value_field) {
  const Descriptor* type = message.GetDescriptor();
  if (type->full_name() != kAnyFullTypeName) return false;
  *type_url_field = type->FindFieldByNumber(1);
  *value_field = type->FindFieldByNumber(2);
  // type() resolves a lazily built field type first. The expansion reads
  // and writes each field as one value, which a repeated field is not.
  const auto singular_of_type = [](const FieldDescriptor* field, FieldDescriptor::Type wanted) {
    // The null test guards the calls after it, since a type of this name may lack field 1 or 2.
    return field != nullptr && !field->is_repeated() && field->type() == wanted;
  };
  return singular_of_type(*type_url_field, FieldDescriptor::TYPE_STRING) &&
         singular_of_type(*value_field, FieldDescriptor::TYPE_BYTES);
}

// --- AnyFieldPair ---------------------------------------------------------------

bool AnyFieldPair::PackNamed(Arena* arena, const MessageLite& message, const std::string& prefix,
                             const std::string& full_type_name) {
  // The URL is stored before the payload is serialized, so a false result leaves the new type name
  // in place.
  type_url_->Set(internal::ArenaStringPtr::EmptyDefault{}, AnyTypeUrl(full_type_name, prefix),
                 arena);
  return message.SerializeToString(value_->Mutable(internal::ArenaStringPtr::EmptyDefault{}, arena));
}

bool AnyFieldPair::Pack(Arena* arena, const Message& message, const std::string& prefix) {
  return PackNamed(arena, message, prefix, message.GetDescriptor()->full_name());
}

bool AnyFieldPair::PackDefault(Arena* arena, const Message& message) {
  return Pack(arena, message, kAnyHostPrefix);
}

bool AnyFieldPair::HoldsType(const std::string& full_type_name) const {
  const std::string& url = type_url_->Get();
  // Guarantees a byte before the name, so name_start - 1 cannot wrap.
  if (url.size() <= full_type_name.size()) return false;
  const size_t name_start = url.size() - full_type_name.size();
  // Any prefix matches. For "a.B", "t/a.B" has name_start 2 and a slash at 1; "t/xa.B" has 'x'
  // before the name and fails.
  return url[name_start - 1] == '/' && url.compare(name_start, std::string::npos, full_type_name) == 0;
}

bool AnyFieldPair::UnpackNamed(const std::string& full_type_name, MessageLite* message) const {
  // On a type mismatch the target stays untouched; the caller gets the same false as for a failed
  // parse.
  if (!HoldsType(full_type_name)) return false;
  return message->ParseFromString(value_->Get());
}

bool AnyFieldPair::Unpack(Message* message) const {
  return UnpackNamed(message->GetDescriptor()->full_name(), message);
}

}  // namespace veltra::tarvex
