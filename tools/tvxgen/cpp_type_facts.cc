#include "tools/tvxgen/cpp_type_facts.h"

#include <algorithm>
#include <vector>

#include "tools/tvxgen/cpp_field.h"

namespace tvxgen {

namespace {

// Whether a file's classes write through the shared out-of-line writers of
// generated_message_support.h instead of inline code. Inline writes run the
// fewest instructions, but every field carries its own copy; a schema with
// many fields then has more serialize code than the instruction cache holds,
// and a payload that touches many types waits on instruction fetches. There
// the compact form is faster although it runs a few percent more
// instructions. The number of fields a file declares stands for that size.
constexpr size_t kCompactWritersFromFields = 150;

bool IsSubMessageField(const Field& field) {
  const FieldKind kind = KindOf(field);
  return kind == FieldKind::kMessage || kind == FieldKind::kGroup;
}

// The types of `file` held in lists: those of its types' repeated message
// fields, then every type of the file reached from those through singular
// message fields.
std::unordered_set<const Message*> HeldTypes(const File& file) {
  std::vector<const Message*> pending;
  std::unordered_set<const Message*> held;
  const auto hold = [&](const Message* type) {
    if (held.insert(type).second) pending.push_back(type);
  };
  for (const Message* message : PostOrderMessages(file)) {
    for (const Field& field : message->fields) {
      if (field.is_repeated() && IsSubMessageField(field)) hold(&SubMessageType(field));
    }
  }
  while (!pending.empty()) {
    const Message* type = pending.back();
    pending.pop_back();
    if (type->file != &file) continue;
    for (const Field& field : type->fields) {
      if (!field.is_repeated() && IsSubMessageField(field)) hold(&SubMessageType(field));
    }
  }
  return held;
}

}  // namespace

bool CppTypeFacts::CompactWriters(const File& file) const {
  auto [it, inserted] = compact_writers_.emplace(&file, false);
  if (inserted) {
    size_t fields = file.extensions.size();
    for (const Message* message : PostOrderMessages(file)) {
      fields += message->fields.size() + message->extensions.size();
    }
    it->second = fields >= kCompactWritersFromFields;
  }
  return it->second;
}

bool CppTypeFacts::HeldInLists(const Message& message) const {
  auto it = held_in_lists_.find(message.file);
  if (it == held_in_lists_.end()) {
    it = held_in_lists_.emplace(message.file, HeldTypes(*message.file)).first;
  }
  return it->second.count(&message) != 0;
}

bool CppTypeFacts::HasRequiredFields(const Message& message) const {
  auto [it, inserted] = has_required_.emplace(&message, false);
  if (inserted) {
    it->second = std::any_of(message.fields.begin(), message.fields.end(),
                             [](const Field& field) { return field.label == Label::kRequired; });
  }
  return it->second;
}

bool CppTypeFacts::CanBeUninitialized(const Message& message) const {
  if (can_be_uninitialized_.count(&message) == 0) JudgeReachedFrom(message);
  return can_be_uninitialized_.at(&message);
}

void CppTypeFacts::JudgeReachedFrom(const Message& root) const {
  // The types not judged yet that `root` reaches, and for each the types
  // that reach it directly; types judged before are known ends.
  std::vector<const Message*> reached = {&root};
  std::unordered_map<const Message*, std::vector<const Message*>> reached_by = {{&root, {}}};
  std::vector<const Message*> uninitialized;
  for (size_t i = 0; i < reached.size(); ++i) {
    const Message* type = reached[i];
    if (HasExtensionRanges(*type) || HasRequiredFields(*type)) {
      uninitialized.push_back(type);
      continue;  // what it reaches cannot change its answer
    }
    for (const Field& field : type->fields) {
      const Message* sub = field.message_type;
      if (sub == nullptr) continue;
      const auto judged = can_be_uninitialized_.find(sub);
      if (judged != can_be_uninitialized_.end()) {
        if (judged->second) uninitialized.push_back(type);
        continue;
      }
      auto [it, inserted] = reached_by.try_emplace(sub);
      if (inserted) reached.push_back(sub);
      it->second.push_back(type);
    }
  }
  for (const Message* type : reached) can_be_uninitialized_[type] = false;
  // A type can be uninitialized exactly when it reaches one that can.
  while (!uninitialized.empty()) {
    const Message* type = uninitialized.back();
    uninitialized.pop_back();
    bool& judged = can_be_uninitialized_[type];
    if (judged) continue;
    judged = true;
    for (const Message* by : reached_by[type]) uninitialized.push_back(by);
  }
}

}  // namespace tvxgen
