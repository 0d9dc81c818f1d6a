// The parser's options record, the location tree and the default lookups.
#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {

TextFormat::Parser::Parser() {}
TextFormat::Parser::~Parser() {}

// Only the byte count is looked at, not the input itself. The largest size let through is
// 2147483647, the top of a 32-bit signed int; 2147483648 is refused.
bool TextFormat::Parser::CheckInputSize(const char*, size_t size, io::ErrorCollector* error_sink) {
  constexpr size_t kMaxInputSize = 2147483647;
  if (size <= kMaxInputSize) return true;
  const std::string message =
      ConcatPieces6("Input size too large: ", static_cast<unsigned long long>(size), " bytes",
                    " > ", "2147483647", " bytes.");
  // Without a sink the message goes to the log, so a refusal is reported either way.
  if (error_sink != nullptr) {
    error_sink->AddError(-1, 0, message);
  } else {
    TVX_LOG(ERROR).AppendString(message);
  }
  return false;
}

// --- Location tree ---------------------------------------------------------------

TextFormat::ParseLocationTree::ParseLocationTree() {}
TextFormat::ParseLocationTree::~ParseLocationTree() {}

void TextFormat::ParseLocationTree::AddLocation(const FieldDescriptor* field,
                                                TextLocationRange range) {
  // Each call appends, so the ranges must be added in the order of the field's values: the first
  // one added is what FindLocation returns for index 0, the second for index 1.
  locations_[field].push_back(range);
}

TextFormat::ParseLocationTree* TextFormat::ParseLocationTree::AddNested(
    const FieldDescriptor* field) {
  auto& trees = nested_[field];
  // The list holds owning pointers rather than the children themselves, so a pointer handed out
  // earlier stays good when the list grows. The child lives until Clear or until this tree is
  // destroyed.
  trees.push_back(std::make_unique<ParseLocationTree>());
  return trees.back().get();
}

namespace {

// Index -1 stands for a singular field. Anything else is a caller's
// mistake worth a log line; the lookup then answers "unknown".
bool CheckLocationIndex(const FieldDescriptor* field, int index) {
  // A null field is refused too, but without a log line.
  if (field == nullptr) return false;
  if (index == -1 && field->is_repeated()) {
    TVX_LOG(ERROR).AppendText("Index must be in range of repeated field values. Field: ")
        .AppendString(field->name());
    return false;
  }
  if (index != -1 && !field->is_repeated()) {
    TVX_LOG(ERROR).AppendText("Index must be -1 for singular fields. Field: ")
        .AppendString(field->name());
    return false;
  }
  return true;
}

}  // namespace

TextLocationRange TextFormat::ParseLocationTree::FindLocation(const FieldDescriptor* field,
                                                              int index) const {
  if (!CheckLocationIndex(field, index)) return TextLocationRange{};
  // A singular field's record sits in slot 0 of its list, so -1 becomes 0 before the lookup.
  if (index == -1) index = 0;
  auto it = locations_.find(field);
  // A field that was never recorded and an index past the end give the same default range. With
  // two ranges stored, index 2 is already past the end.
  if (it == locations_.end() || index >= static_cast<int>(it->second.size())) {
    return TextLocationRange{};
  }
  return it->second[index];
}

const TextFormat::ParseLocationTree* TextFormat::ParseLocationTree::FindNested(
    const FieldDescriptor* field, int index) const {
  if (!CheckLocationIndex(field, index)) return nullptr;
  if (index == -1) index = 0;
  auto it = nested_.find(field);
  if (it == nested_.end() || index >= static_cast<int>(it->second.size())) return nullptr;
  // The child still belongs to this tree; the caller must not delete it or use it after Clear.
  return it->second[index].get();
}

void TextFormat::ParseLocationTree::Clear() {
  locations_.clear();
  nested_.clear();
}

// --- Default lookups ------------------------------------------------------------------

TextFormat::Finder::~Finder() {}

const FieldDescriptor* TextFormat::Finder::LookupExtension(const Message* message,
                                                           const std::string& name) const {
  const Descriptor* type = message->GetDescriptor();
  // The search uses the pool that the message's own type came from, so message must not be null.
  return type->file()->pool()->FindExtensionByTextName(type, name);
}

const FieldDescriptor* TextFormat::Finder::LookupExtensionByNumber(const Descriptor* descriptor,
                                                                   int32_t number) const {
  return descriptor->file()->pool()->FindExtensionByNumber(descriptor, number);
}

const Descriptor* TextFormat::Finder::LookupAnyType(const Message* message,
                                                    const std::string& prefix,
                                                    const std::string& full_type_name) const {
  // With any other prefix the pool is not asked, even if it knows the type name.
  if (prefix != kAnyHostPrefix && prefix != kAnyAltHostPrefix) return nullptr;
  return message->GetDescriptor()->file()->pool()->FindMessageTypeByName(full_type_name);
}

MessageFactory* TextFormat::Finder::LookupExtensionFactory(const FieldDescriptor*) const {
  return nullptr;
}

}  // namespace veltra::tarvex
