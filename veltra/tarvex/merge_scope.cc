#include "veltra/tarvex/merge_scope.h"

#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::internal {

void MergeScope::Defer(MessageLite* member) {
  if (member == nullptr) return;
  if (depth_ == 0) {
    delete member;
    return;
  }
  if (replaced_ == nullptr) replaced_ = new std::vector<MessageLite*>();
  replaced_->push_back(member);
}

void MergeScope::DeleteReplaced() {
  // Taken first: deleting a member runs no merge, but keeps the list
  // consistent should a destructor ever open a scope.
  std::vector<MessageLite*>* const replaced = replaced_;
  replaced_ = nullptr;
  for (MessageLite* member : *replaced) delete member;
  delete replaced;
}

}  // namespace veltra::tarvex::internal
