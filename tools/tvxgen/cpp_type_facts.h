// Facts the C++ code of one type depends on beyond the type itself: how
// large its file is, whether the file's lists hold it, whether the types it
// reaches can be uninitialized. Each is found once, in one pass over the
// file or over the types reached, and then looked up, so that generating a
// file costs time in proportion to its size instead of its size for each
// of its types.
#ifndef TOOLS_TVXGEN_CPP_TYPE_FACTS_H_
#define TOOLS_TVXGEN_CPP_TYPE_FACTS_H_

#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

// Filled as it is asked; the schema it is asked about must outlive it and
// stay unchanged. Not for use by two threads at once.
class CppTypeFacts {
 public:
  // Whether the file's classes write through the shared out-of-line writers
  // (see kCompactWritersFromFields in cpp_type_facts.cc).
  bool CompactWriters(const File& file) const;
  // Whether the type is held by a repeated field of a type of its file, or
  // by a singular field of such a held type, and so has many instances in a
  // message.
  bool HeldInLists(const Message& message) const;
  // Whether the type has required fields of its own.
  bool HasRequiredFields(const Message& message) const;
  // Whether a message of this type can fail IsInitialized: it has required
  // fields or extension ranges, or reaches such a type through its fields.
  bool CanBeUninitialized(const Message& message) const;
  // Whether a merge into a message of this type can replace a oneof's
  // message member, in the message or below it: the type reaches (or is) a
  // type with such a oneof or with extension ranges, whose extensions may
  // hold one.
  bool MergeCanReplaceMembers(const Message& message) const;
  // Whether a message of this type can hold another of its type: the type
  // reaches itself through its fields (sub-messages, groups, map values).
  bool ReachesItself(const Message& message) const;

 private:
  // Finds, for every type reachable from `root` that `judged` holds no
  // answer for yet, whether it reaches (or is) a type for which `holds` is
  // true.
  void JudgeReachedFrom(const Message& root, std::unordered_map<const Message*, bool>* judged,
                        const std::function<bool(const Message&)>& holds) const;
  // Finds ReachesItself for every type reachable from `root` that no earlier
  // call has judged.
  void FindCyclesFrom(const Message& root) const;

  mutable std::unordered_map<const File*, bool> compact_writers_;
  mutable std::unordered_map<const File*, std::unordered_set<const Message*>> held_in_lists_;
  mutable std::unordered_map<const Message*, bool> has_required_;
  mutable std::unordered_map<const Message*, bool> can_be_uninitialized_;
  mutable std::unordered_map<const Message*, bool> reaches_itself_;
  mutable std::unordered_map<const Message*, bool> merge_can_replace_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_TYPE_FACTS_H_
