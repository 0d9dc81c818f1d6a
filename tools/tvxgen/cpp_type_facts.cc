#include "tools/tvxgen/cpp_type_facts.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/layout.h"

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
  if (can_be_uninitialized_.count(&message) == 0) {
    JudgeReachedFrom(message, &can_be_uninitialized_, [this](const Message& type) {
      return HasExtensionRanges(type) || HasRequiredFields(type);
    });
  }
  return can_be_uninitialized_.at(&message);
}

bool CppTypeFacts::MergeCanReplaceMembers(const Message& message) const {
  if (merge_can_replace_.count(&message) == 0) {
    JudgeReachedFrom(message, &merge_can_replace_, [](const Message& type) {
      return HasExtensionRanges(type) ||
             std::any_of(type.fields.begin(), type.fields.end(), [](const Field& field) {
               return InDeclaredOneof(field) && IsSubMessageField(field);
             });
    });
  }
  return merge_can_replace_.at(&message);
}

void CppTypeFacts::JudgeReachedFrom(const Message& root,
                                    std::unordered_map<const Message*, bool>* judged_types,
                                    const std::function<bool(const Message&)>& holds) const {
  // The types not judged yet that `root` reaches, and for each the types
  // that reach it directly; types judged before are known ends.
  std::vector<const Message*> reached = {&root};
  std::unordered_map<const Message*, std::vector<const Message*>> reached_by = {{&root, {}}};
  std::vector<const Message*> holding;
  for (size_t i = 0; i < reached.size(); ++i) {
    const Message* type = reached[i];
    if (holds(*type)) {
      holding.push_back(type);
      continue;  // what it reaches cannot change its answer
    }
    for (const Field& field : type->fields) {
      const Message* sub = field.message_type;
      if (sub == nullptr) continue;
      const auto judged = judged_types->find(sub);
      if (judged != judged_types->end()) {
        if (judged->second) holding.push_back(type);
        continue;
      }
      auto [it, inserted] = reached_by.try_emplace(sub);
      if (inserted) reached.push_back(sub);
      it->second.push_back(type);
    }
  }
  for (const Message* type : reached) (*judged_types)[type] = false;
  // A type holds exactly when it reaches one that does.
  while (!holding.empty()) {
    const Message* type = holding.back();
    holding.pop_back();
    bool& judged = (*judged_types)[type];
    if (judged) continue;
    judged = true;
    for (const Message* by : reached_by[type]) holding.push_back(by);
  }
}

bool CppTypeFacts::ReachesItself(const Message& message) const {
  if (reaches_itself_.count(&message) == 0) FindCyclesFrom(message);
  return reaches_itself_.at(&message);
}

void CppTypeFacts::FindCyclesFrom(const Message& root) const {
  // The strongly connected components of the graph of types and the fields
  // between them (Tarjan's algorithm, with a stack of frames in place of
  // recursion): a type reaches itself when its component holds another type
  // or it has a field of its own type. A type judged by an earlier call
  // closed its component then, so none of the types reached now is in it.
  struct Frame {
    const Message* type;
    size_t next_field;
  };
  std::unordered_map<const Message*, size_t> order;  // when each type was reached
  std::unordered_map<const Message*, size_t> low;    // the earliest reached from it
  std::vector<const Message*> open;                  // of components not closed yet
  std::unordered_set<const Message*> is_open;
  std::vector<Frame> frames;
  const auto reach = [&](const Message* type) {
    const size_t at = order.size();
    order[type] = at;
    low[type] = at;
    open.push_back(type);
    is_open.insert(type);
    frames.push_back({type, 0});
  };
  reach(&root);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const Message* type = frame.type;
    if (frame.next_field < type->fields.size()) {
      const Message* sub = type->fields[frame.next_field++].message_type;
      if (sub == nullptr || reaches_itself_.count(sub) != 0) continue;
      if (order.count(sub) == 0) {
        reach(sub);
      } else if (is_open.count(sub) != 0) {
        low[type] = std::min(low[type], order[sub]);
      }
      continue;
    }
    frames.pop_back();
    if (!frames.empty()) {
      const Message* caller = frames.back().type;
      low[caller] = std::min(low[caller], low[type]);
    }
    if (low[type] != order[type]) continue;
    std::vector<const Message*> component;
    do {
      component.push_back(open.back());
      is_open.erase(open.back());
      open.pop_back();
    } while (component.back() != type);
    const bool cycle = component.size() > 1 ||
                       std::any_of(type->fields.begin(), type->fields.end(),
                                   [type](const Field& field) { return field.message_type == type; });
    for (const Message* member : component) reaches_itself_[member] = cycle;
  }
}

}  // namespace tvxgen
