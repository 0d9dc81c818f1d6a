/*
 * Reads a built schema model without changing it: recursive walks flatten a file's message tree
 * into lists of pointers the File still owns, and two lookups interpret an option setting and a
 * type word.
 */
#include "tools/tvxgen/schema.h"

namespace tvxgen {

namespace {

void AppendPostOrder(const Message& message, std::vector<const Message*>* out) {
  // Children go in first: for A holding B and C, with D inside B, the list is D, B, C, A.
  for (const auto& nested : message.nested) AppendPostOrder(*nested, out);
  out->push_back(&message);
}

void AppendExtensions(const Message& message, std::vector<const Field*>* out) {
  for (const Field& field : message.extensions) out->push_back(&field);
  for (const auto& nested : message.nested) AppendExtensions(*nested, out);
}

}  // namespace

std::vector<const Message*> PostOrderMessages(const File& file) {
  std::vector<const Message*> out;
  for (const auto& message : file.messages) AppendPostOrder(*message, &out);
  return out;
}

std::vector<const Field*> ExtensionsOf(const File& file) {
  // These point at Field objects stored by value, so growing an extensions vector afterwards can
  // leave them dangling.
  std::vector<const Field*> out;
  for (const Field& field : file.extensions) out.push_back(&field);
  for (const auto& message : file.messages) AppendExtensions(*message, &out);
  return out;
}

bool IsMessageSet(const Message& message) {
  for (const OptionSetting& option : message.options) {
    if (option.name == "message_set_wire_format") {
      // The first setting of this name decides, and later ones are not looked at; a quoted "true"
      // has kind kString and gives false.
      return option.value.kind == Constant::Kind::kIdentifier && option.value.text == "true";
    }
  }
  return false;
}

FieldType ScalarTypeFromWord(const std::string& word) {
  static const struct {
    const char* word;
    FieldType type;
  } kWords[] = {
      {"double", FieldType::kDouble},     {"float", FieldType::kFloat},
      {"int64", FieldType::kInt64},       {"uint64", FieldType::kUint64},
      {"int32", FieldType::kInt32},       {"fixed64", FieldType::kFixed64},
      {"fixed32", FieldType::kFixed32},   {"bool", FieldType::kBool},
      {"string", FieldType::kString},     {"bytes", FieldType::kBytes},
      {"uint32", FieldType::kUint32},     {"sfixed32", FieldType::kSfixed32},
      {"sfixed64", FieldType::kSfixed64}, {"sint32", FieldType::kSint32},
      {"sint64", FieldType::kSint64},
  };
  for (const auto& entry : kWords) {
    if (word == entry.word) return entry.type;
  }
  // Matching is exact and case-sensitive, so "Int32", "group" and message names all end here.
  return FieldType::kUnresolved;
}

}  // namespace tvxgen
