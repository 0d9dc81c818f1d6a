// MergeScope: when the oneof members that merges replace are freed.
//
// A merge's source may lie within the message it merges into (a message
// merged from its own oneof member, or from a message below one), and a
// merge replacing a oneof's message member on the heap would free it while
// it is still read: by that merge, or by an enclosing one whose source lies
// within the member a nested merge replaces. So a replaced member is only
// taken off its message during the merge, and deleted when the outermost
// merge on the thread returns, when no source is read any more.
#ifndef VELTRA_TARVEX_MERGE_SCOPE_H_
#define VELTRA_TARVEX_MERGE_SCOPE_H_

#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class MessageLite;

namespace internal {

// Opened by each merge that may replace a oneof member, itself or in the
// merges nested in it (the generated merges of types that reach a oneof
// with message members or an extension range, and the reflective merge).
class MergeScope {
 public:
  MergeScope() { ++depth_; }
  ~MergeScope() {
    if (--depth_ == 0 && replaced_ != nullptr) DeleteReplaced();
  }
  MergeScope(const MergeScope&) = delete;
  MergeScope& operator=(const MergeScope&) = delete;

  // Takes a heap member a merge has taken off its message; deletes it when
  // the outermost scope closes (at once outside any scope).
  static void Defer(MessageLite* member);

 private:
  static void DeleteReplaced();

  static inline thread_local constinit int depth_ = 0;
  // Null while nothing waits, so that a thread that never replaces a
  // member keeps no storage.
  static inline thread_local constinit std::vector<MessageLite*>* replaced_ = nullptr;
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MERGE_SCOPE_H_
