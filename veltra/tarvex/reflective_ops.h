// ReflectiveOps: copy, merge, clear, the required-field check, dropping
// unknown fields and collecting missing-field paths for any message,
// through its Reflection alone.
//
// They are the defaults of Message's virtual operations, so messages
// without typed code of their own use them, and copies and merges between
// messages of different classes fall back on them. Every walk visits only
// the fields that are set; sub-messages are handled through their own
// virtual operations, so generated sub-messages take their fast paths.
#ifndef VELTRA_TARVEX_REFLECTIVE_OPS_H_
#define VELTRA_TARVEX_REFLECTIVE_OPS_H_

#include <string>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class FieldDescriptor;
class Message;
class Reflection;

class ReflectiveOps {
 public:
  // The reflection of the message's type; FATAL when it has none.
  static const Reflection& RequireReflection(const Message& message);

  // Clear, then Merge; nothing when `from` is `to`. A `from` that lies
  // within `to` (a message copied from one of its own sub-messages) is
  // copied aside first, since Clear would empty or free it.
  static void Copy(const Message& from, Message* to);
  // FATAL when `from` is `to` or the two types differ. A oneof member of
  // `to` that the merge replaces is freed only once all of `from` has been
  // read, so that `from` may be that member or lie within it.
  static void Merge(const Message& from, Message* to);
  // Whether `target` is a sub-message of `root` at any depth: through
  // singular, repeated and oneof message fields and message extensions
  // (map values are not walked). Iterative, so any depth is walked.
  static bool Holds(const Message& root, const Message& target);
  // Clears every set field (keeping storage for reuse) and the unknown
  // fields.
  static void Clear(Message* message);
  static bool IsInitialized(const Message& message);
  // Whether every value of the message-typed `field` that the message
  // writes is initialized, each judged once through its own IsInitialized:
  // for a map, the values of its current side, an entry that a later one of
  // its key replaces not counting. A generated class judges its map fields
  // through here and every other field itself.
  static bool FieldValuesInitialized(const Message& message, const FieldDescriptor* field);
  static bool IsInitializedSelective(const Message& message, bool check_fields,
                                     bool check_descendants);
  // At every depth of the message.
  static void DropUnknownFields(Message* message);
  // Appends `prefix` + the path of every missing required field, like
  // a.b[2].c, and (pkg.ext).x inside an extension.
  static void CollectMissingFieldPaths(const Message& message, const std::string& prefix,
                                       std::vector<std::string>* output);
  // `prefix`, the field's name (an extension's full name in parentheses),
  // "[index]" unless `index` is -1, then ".".
  static std::string SubMessagePath(const std::string& prefix, const FieldDescriptor* field,
                                    int index);
  // Exchanges two messages on different arenas by copying through a
  // temporary on one of them.
  static void SwapThroughTemporary(Message* a, Message* b);
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTIVE_OPS_H_
