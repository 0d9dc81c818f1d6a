// Walks over the set fields of any message through its Reflection.
#include "veltra/tarvex/reflective_ops.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/merge_scope.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

using Fields = std::vector<const FieldDescriptor*>;

// A map whose entry's value field holds messages.
bool MapHoldsMessages(const FieldDescriptor* field) {
  const FieldDescriptor* value = field->message_type()->map_value();
  return value != nullptr && value->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
}

bool IsGeneratedFactory(const Reflection& reflection) {
  return reflection.SubMessageFactory() == MessageFactory::ForGeneratedTypes();
}

void EmptyUnknownFields(const Reflection& reflection, Message* message) {
  UnknownFieldSet* unknown = reflection.UnknownFieldsForWrite(message);
  if (!unknown->empty()) unknown->RemoveAll();
}

// Whether a message of the type can hold sub-messages at all: a message
// field or an extension range.
bool MayHoldMessages(const Descriptor* type) {
  if (type->extension_range_count() > 0) return true;
  for (int i = 0; i < type->field_count(); ++i) {
    if (type->field(i)->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) return true;
  }
  return false;
}

// Takes off `to` the message members of its oneofs that the merge from
// `from` replaces, leaving those oneofs unset, for the merge scope to delete
// once the outermost merge is done: `from` may be one of them or lie within
// one (a message merged from a message it holds). On an arena nothing is
// freed, so nothing is taken. Out of line, so that its locals stay off the
// frame Merge repeats on the stack for each level of nesting.
TVX_NOINLINE void TakeReplacedOneofMembers(const Message& from, const Reflection& from_reflection,
                                           Message* to, const Reflection& to_reflection) {
  if (to->GetArena() != nullptr) return;
  const Descriptor* type = to_reflection.type();
  if (type->real_oneof_decl_count() == 0) return;
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    const OneofDescriptor* oneof = type->oneof_decl(i);
    if (Reflection::IsSyntheticOneof(oneof)) continue;
    const FieldDescriptor* held = to_reflection.ActiveOneofField(*to, oneof);
    if (held == nullptr || held->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    const FieldDescriptor* incoming = from_reflection.ActiveOneofField(from, oneof);
    if (incoming == nullptr || incoming == held) continue;
    internal::MergeScope::Defer(to_reflection.UnsafeArenaReleaseMessage(to, held));
  }
}

}  // namespace

const Reflection& ReflectiveOps::RequireReflection(const Message& message) {
  const TypeMetadataPair metadata = message.TypeMetadata();
  if (metadata.reflection == nullptr) {
    TVX_LOG(FATAL)
        .AppendText("Message does not support reflection (type ")
        .AppendString(metadata.descriptor != nullptr ? metadata.descriptor->full_name()
                                                     : std::string("unknown"))
        .AppendText(").");
  }
  return *metadata.reflection;
}

void ReflectiveOps::Copy(const Message& from, Message* to) {
  if (&from == to) return;
  if (MayHoldMessages(to->GetDescriptor()) && Holds(*to, from)) {
    // Clear would empty or free `from`: copy it aside first.
    std::unique_ptr<Message> copy(from.NewInstance());
    Merge(from, copy.get());
    Clear(to);
    Merge(*copy, to);
    return;
  }
  Clear(to);
  Merge(from, to);
}

bool ReflectiveOps::Holds(const Message& root, const Message& target) {
  std::vector<const Message*> pending = {&root};
  Fields fields;
  while (!pending.empty()) {
    const Message* message = pending.back();
    pending.pop_back();
    const Reflection* reflection = message->GetReflection();
    if (reflection == nullptr) continue;
    fields.clear();
    reflection->ListSetFields(*message, &fields);
    for (const FieldDescriptor* field : fields) {
      if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_map()) continue;
      if (!field->is_repeated()) {
        const Message* sub = &reflection->GetMessage(*message, field);
        if (sub == &target) return true;
        pending.push_back(sub);
        continue;
      }
      const int count = reflection->FieldSize(*message, field);
      for (int i = 0; i < count; ++i) {
        const Message* element = &reflection->GetRepeatedMessage(*message, field, i);
        if (element == &target) return true;
        pending.push_back(element);
      }
    }
  }
  return false;
}

namespace internal {
bool MessageHolds(const Message& root, const Message& target) {
  return ReflectiveOps::Holds(root, target);
}
}  // namespace internal

namespace {

// Out of line: the checks' log records would otherwise take room in the
// frame that Merge repeats on the stack for each level of nesting.
TVX_NOINLINE void CheckMergeable(const Message& from, const Message* to) {
  TVX_CHECK_NE(&from, to);
  const Descriptor* descriptor = from.GetDescriptor();
  TVX_CHECK_EQ(to->GetDescriptor(), descriptor)
      .AppendText("Tried to merge messages of different types ")
      .AppendText("(merge ")
      .AppendString(descriptor->full_name())
      .AppendText(" to ")
      .AppendString(to->GetDescriptor()->full_name())
      .AppendText(")");
}

// One set field of `from` merged into `to`, of any kind. Merge handles the
// fields that hold messages (not maps) itself and leaves the rest to this
// function, whose locals then stay off the frame each level repeats.
TVX_NOINLINE void MergeOneField(const Message& from, Message* to, const FieldDescriptor* field,
                                const Reflection& from_reflection,
                                const Reflection& to_reflection, bool same_kind,
                                bool same_reflection) {
  if (field->is_repeated()) {
    // A map merges by key, map into map, in either kind of message (both
    // keep the runtime's map field): from's map is brought up to date
    // first (values edited in place through a value reference reach only
    // the map), and so is the target's before it merges.
    if (field->is_map() && ReflectiveWireFormat::ReadsMapDirectly(field)) {
      const auto& from_map = static_cast<const DynamicMapField&>(*from_reflection.GetMapData(from, field));
      from_map.GetMap();
      to_reflection.MapDataForWrite(to, field)->MergeFrom(from_map);
      return;
    }
    const int count = from_reflection.FieldSize(from, field);
    for (int i = 0; i < count; ++i) {
      switch (field->cpp_type()) {
#define TVX_MERGE_REPEATED(CPPTYPE, NAME)                                           \
  case FieldDescriptor::CPPTYPE_##CPPTYPE:                                           \
    to_reflection.Add##NAME(to, field, from_reflection.GetRepeated##NAME(from, field, i)); \
    break;
        TVX_MERGE_REPEATED(INT32, Int32)
        TVX_MERGE_REPEATED(INT64, Int64)
        TVX_MERGE_REPEATED(UINT32, UInt32)
        TVX_MERGE_REPEATED(UINT64, UInt64)
        TVX_MERGE_REPEATED(FLOAT, Float)
        TVX_MERGE_REPEATED(DOUBLE, Double)
        TVX_MERGE_REPEATED(BOOL, Bool)
        TVX_MERGE_REPEATED(ENUM, Enum)
        TVX_MERGE_REPEATED(STRING, String)
#undef TVX_MERGE_REPEATED
        case FieldDescriptor::CPPTYPE_MESSAGE: {
          const Message& element = from_reflection.GetRepeatedMessage(from, field, i);
          MessageFactory* factory =
              same_reflection ? element.GetReflection()->SubMessageFactory() : nullptr;
          to_reflection.AddMessage(to, field, factory)->MergeFromMessage(element);
          break;
        }
      }
    }
    return;
  }
  switch (field->cpp_type()) {
#define TVX_MERGE_SINGULAR(CPPTYPE, NAME)                                         \
  case FieldDescriptor::CPPTYPE_##CPPTYPE:                                         \
    to_reflection.Set##NAME(to, field, from_reflection.Get##NAME(from, field));     \
    break;
    TVX_MERGE_SINGULAR(INT32, Int32)
    TVX_MERGE_SINGULAR(INT64, Int64)
    TVX_MERGE_SINGULAR(UINT32, UInt32)
    TVX_MERGE_SINGULAR(UINT64, UInt64)
    TVX_MERGE_SINGULAR(FLOAT, Float)
    TVX_MERGE_SINGULAR(DOUBLE, Double)
    TVX_MERGE_SINGULAR(BOOL, Bool)
    TVX_MERGE_SINGULAR(ENUM, Enum)
    TVX_MERGE_SINGULAR(STRING, String)
#undef TVX_MERGE_SINGULAR
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const Message& source = from_reflection.GetMessage(from, field);
      MessageFactory* factory =
          same_reflection ? source.GetReflection()->SubMessageFactory() : nullptr;
      to_reflection.MutableMessage(to, field, factory)->MergeFromMessage(source);
      break;
    }
  }
}

}  // namespace

void ReflectiveOps::Merge(const Message& from, Message* to) {
  CheckMergeable(from, to);
  const Reflection& from_reflection = RequireReflection(from);
  const Reflection& to_reflection = RequireReflection(*to);
  const bool same_kind = IsGeneratedFactory(from_reflection) == IsGeneratedFactory(to_reflection);
  const bool same_reflection = &from_reflection == &to_reflection;
  const internal::MergeScope merge_scope;
  TakeReplacedOneofMembers(from, from_reflection, to, to_reflection);

  Fields fields;
  from_reflection.ListSetFields(from, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_map()) {
      MergeOneField(from, to, field, from_reflection, to_reflection, same_kind, same_reflection);
      continue;
    }
    if (!field->is_repeated()) {
      const Message& source = from_reflection.GetMessage(from, field);
      MessageFactory* factory =
          same_reflection ? source.GetReflection()->SubMessageFactory() : nullptr;
      to_reflection.MutableMessage(to, field, factory)->MergeFromMessage(source);
      continue;
    }
    const int count = from_reflection.FieldSize(from, field);
    for (int i = 0; i < count; ++i) {
      const Message& element = from_reflection.GetRepeatedMessage(from, field, i);
      MessageFactory* factory =
          same_reflection ? element.GetReflection()->SubMessageFactory() : nullptr;
      to_reflection.AddMessage(to, field, factory)->MergeFromMessage(element);
    }
  }
  to_reflection.UnknownFieldsForWrite(to)->AppendCopiesFrom(
      from_reflection.UnknownFieldsOrEmpty(from));
}

void ReflectiveOps::Clear(Message* message) {
  const Reflection& reflection = RequireReflection(*message);
  Fields fields;
  reflection.ListSetFieldsWithoutExtensions(*message, &fields);
  for (const FieldDescriptor* field : fields) reflection.ClearField(message, field);
  // The set's own Clear keeps every record, as ClearField does, but visits
  // only those that may hold a value and sets the cleared ones aside, so a
  // reused message that has seen many numbers pays for what it last held.
  // It also clears records no pool can name, which a listing leaves out.
  if (reflection.HasExtensionSet()) reflection.MutableExtensionSetOf(message)->Clear();
  // A floating field without presence that holds -0.0 is absent, so it is
  // not listed; its default is stored from the type's list of such fields.
  reflection.ResetFloatingFieldsWithoutPresence(message);
  EmptyUnknownFields(reflection, message);
}

namespace {

// The fields whose message values the initialized test and the missing
// paths walk: those the message writes. These are the set fields, and every
// field of a map entry: an entry's absent value stands for its type's
// default instance, which the entry is written with, parsed back with, and
// which a map built from the entry holds.
void FieldsToJudge(const Reflection& reflection, const Message& message, Fields* fields) {
  ReflectiveWireFormat::FieldsForOutput(reflection.type(), &reflection, message, fields);
}

// What a walk of the values is for: the verdict, which ends at the first
// counted value known to lack something, or the names of every such value.
enum class WalkPurpose { kVerdict, kNaming };

// Hands each message value of the message-typed `field` that the message's
// verdict counts to `lacks(value, index, entry_field)`, which says whether
// the value lacks a required field at any depth (and may record where).
// `index` is the value's place in the field as the repeated-field calls read
// it (-1 for a singular field); `entry_field` is the entry's value field when
// the value was read from a map rather than from an entry (null otherwise),
// which the missing-fields path names between the field's place and the
// value. False when a counted value lacks one; for the verdict the walk ends
// there. The initialized test and the missing-fields text both walk through
// here, so they cannot disagree, and each value is walked once.
//
// A map field is read through a side that is current. The map holds one
// value per key, the last entry's of each key; the entries view may hold a
// key more than once, and an entry a later one replaces does not count.
//  - Only the map current: its values are walked, in the map's order (the
//    order of the entries view built from it).
//  - The view current: its entries are walked, in order, whether or not the
//    map is current too: they lie in order in memory, where the map's hash
//    order over a large map costs more than twice as much, and an index
//    then names an element of the view. When the map is current too and as
//    long as the view, no key repeats, and every entry counts. Otherwise
//    the verdict stops at the first entry whose value lacks something and
//    reads the keys after it, compared where they lie, up to the first of
//    its key: with none, that entry counts and the verdict is false; with
//    one, the entry does not count, and the walk goes on to the next
//    lacking entry. Once the keys so read pass the number of entries, the
//    rest is walked as for the names. The names walk every entry's value
//    first; only when some lack something are keys read (those of the
//    lacking entries and of the entries after the first of them that no
//    later lacking entry replaces), and then `forget(replaced)` takes back
//    what `lacks` recorded for each lacking entry that a later one
//    replaces (`replaced` holds one flag per value that lacked, in walk
//    order).
// A map whose values are all initialized so costs what a repeated field
// does. Over the entries view, a failing verdict costs 0.2 to 1 times the
// passing one whether one value lacks something or all do; a true verdict
// whose one lacking value a later entry replaces, 1 to 1.3 times (a key
// read per entry after it); and one where each of N lacking entries is
// replaced by one of N more, so that 2N values are judged and N keys looked
// up, about 4 times (map_verdict_bench's vs_complete, N = 10,000 to
// 400,000).
template <typename Lacks, typename Forget>
bool WalkCountedValues(const Reflection& reflection, const Message& message,
                       const FieldDescriptor* field, WalkPurpose purpose, Lacks lacks,
                       Forget forget) {
  const bool verdict = purpose == WalkPurpose::kVerdict;
  if (!field->is_repeated()) return !lacks(reflection.GetMessage(message, field), -1, nullptr);
  bool complete = true;
  if (field->is_map()) {
    if (!MapHoldsMessages(field)) return true;
    const auto* map = static_cast<const DynamicMapField*>(reflection.GetMapData(message, field));
    if (!map->EntriesViewCurrent()) {
      const internal::MapEntryTable& table = map->GetMap();
      const FieldDescriptor* value_field = field->message_type()->map_value();
      int index = 0;
      for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it), ++index) {
        if (!lacks(it.node->value.GetMessageValue(), index, value_field)) continue;
        if (verdict) return false;
        complete = false;
      }
      return complete;
    }
    const RepeatedPtrField<Message>& entries = map->EntriesView();
    const bool keys_may_repeat = !map->MapCurrent() || entries.Size() != map->MapSize();
    std::vector<int> lacking;
    int i = 0;
    if (verdict && keys_may_repeat) {
      // Each lacking entry another replaces costs the keys read up to that
      // one; past about a key per entry, the rest goes to the key index.
      int keys_to_read = entries.Size();
      for (;; ++i) {
        while (i < entries.Size() && !lacks(entries.Get(i), i, nullptr)) ++i;
        if (i == entries.Size()) return true;
        if (keys_to_read <= 0) {
          lacking.push_back(i++);
          break;
        }
        const int next = map->NextEntryOfKey(i);
        if (next == -1) return false;
        keys_to_read -= next - i;
      }
    }
    for (; i < entries.Size(); ++i) {
      if (!lacks(entries.Get(i), i, nullptr)) continue;
      if (keys_may_repeat) {
        lacking.push_back(i);
        continue;
      }
      if (verdict) return false;
      complete = false;
    }
    if (lacking.empty()) return complete;
    const std::vector<bool> replaced = map->EntriesReplacedLater(lacking);
    forget(replaced);
    return std::find(replaced.begin(), replaced.end(), false) == replaced.end();
  }
  const int count = reflection.FieldSize(message, field);
  for (int i = 0; i < count; ++i) {
    if (!lacks(reflection.GetRepeatedMessage(message, field, i), i, nullptr)) continue;
    if (verdict) return false;
    complete = false;
  }
  return complete;
}

bool FieldMessagesInitialized(const Reflection& reflection, const Message& message,
                              const FieldDescriptor* field) {
  return WalkCountedValues(
      reflection, message, field, WalkPurpose::kVerdict,
      [](const Message& value, int, const FieldDescriptor*) { return !value.IsInitialized(); },
      [](const std::vector<bool>&) {});
}

// Step 2 of the initialized tests: every set message value must be
// initialized.
bool SetSubMessagesInitialized(const Reflection& reflection, const Message& message) {
  Fields fields;
  FieldsToJudge(reflection, message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!FieldMessagesInitialized(reflection, message, field)) return false;
  }
  return true;
}

bool RequiredFieldsPresent(const Reflection& reflection, const Message& message) {
  const Descriptor* type = reflection.type();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_required() && !reflection.HasField(message, field)) return false;
  }
  return true;
}

}  // namespace

bool ReflectiveOps::IsInitialized(const Message& message) {
  const Reflection& reflection = RequireReflection(message);
  return RequiredFieldsPresent(reflection, message) &&
         SetSubMessagesInitialized(reflection, message);
}

bool ReflectiveOps::FieldValuesInitialized(const Message& message,
                                           const FieldDescriptor* field) {
  return FieldMessagesInitialized(RequireReflection(message), message, field);
}

bool ReflectiveOps::IsInitializedSelective(const Message& message, bool check_fields,
                                           bool check_descendants) {
  const Reflection& reflection = RequireReflection(message);
  if (check_fields && !RequiredFieldsPresent(reflection, message)) return false;
  if (!check_descendants) return true;
  const Descriptor* type = reflection.type();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!field->is_repeated() && !reflection.HasField(message, field) &&
        !ReflectiveWireFormat::IsMapEntryType(type)) {
      continue;
    }
    if (!FieldMessagesInitialized(reflection, message, field)) return false;
  }
  if (reflection.layout().extension_set_offset != -1) {
    return reflection.ExtensionSetOf(message).IsInitialized();
  }
  return true;
}

void ReflectiveOps::DropUnknownFields(Message* message) {
  const Reflection& reflection = RequireReflection(*message);
  EmptyUnknownFields(reflection, message);
  Fields fields;
  reflection.ListSetFieldsForOutput(*message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_map() && MapHoldsMessages(field)) {
      MapFieldBase* map = reflection.MapDataForWrite(message, field);
      if (map->MapCurrent()) {
        internal::DropUnknownFieldsOfMapValues(map);
        continue;
      }
      // The entries view is the newer side, and the one written: its
      // entries are cleaned as any repeated message field's elements.
    }
    if (field->is_repeated()) {
      const int count = reflection.FieldSize(*message, field);
      for (int i = 0; i < count; ++i) {
        reflection.MutableRepeatedMessage(message, field, i)->DropUnknownFields();
      }
    } else {
      reflection.MutableMessage(message, field)->DropUnknownFields();
    }
  }
}

void ReflectiveOps::CollectMissingFieldPaths(const Message& message, const std::string& prefix,
                                             std::vector<std::string>* output) {
  const Reflection& reflection = RequireReflection(message);
  const Descriptor* type = reflection.type();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_required() && !reflection.HasField(message, field)) {
      output->push_back(prefix + field->name());
    }
  }
  Fields fields;
  FieldsToJudge(reflection, message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    // Each value is walked once, recording as it goes; the records of
    // replaced entries are taken back together, in one pass.
    std::vector<std::pair<size_t, size_t>> spans;  // records of each lacking value
    WalkCountedValues(
        reflection, message, field, WalkPurpose::kNaming,
        [&](const Message& value, int index, const FieldDescriptor* entry_field) {
          std::string path = SubMessagePath(prefix, field, index);
          if (entry_field != nullptr) path += entry_field->name() + ".";
          const size_t begin = output->size();
          CollectMissingFieldPaths(value, path, output);
          if (output->size() == begin) return false;
          spans.emplace_back(begin, output->size());
          return true;
        },
        [&](const std::vector<bool>& replaced) {
          size_t kept = spans.front().first;
          for (size_t k = 0; k < spans.size(); ++k) {
            if (replaced[k]) continue;
            for (size_t r = spans[k].first; r < spans[k].second; ++r, ++kept) {
              if (kept != r) (*output)[kept] = std::move((*output)[r]);
            }
          }
          output->resize(kept);
        });
  }
}

std::string ReflectiveOps::SubMessagePath(const std::string& prefix,
                                          const FieldDescriptor* field, int index) {
  std::string path = prefix;
  if (field->is_extension()) {
    path += "(";
    path += field->full_name();
    path += ")";
  } else {
    path += field->name();
  }
  if (index != -1) {
    path += "[";
    path += std::to_string(index);
    path += "]";
  }
  path += ".";
  return path;
}

void ReflectiveOps::SwapThroughTemporary(Message* a, Message* b) {
  Arena* arena = b->OwningArena();
  if (arena == nullptr) {
    std::swap(a, b);
    arena = b->OwningArena();
  }
  // b lives on `arena`; the temporary is made there, so that the final
  // exchange with b stays on one arena.
  Message* temporary = b->NewInstanceOnArena(arena);
  temporary->MergeCheckedType(*a);
  a->Clear();
  a->MergeCheckedType(*b);
  RequireReflection(*b).Swap(temporary, b);
  // Two heap messages: the temporary is nobody's but ours.
  if (arena == nullptr) delete temporary;
}

}  // namespace veltra::tarvex
