// ImplicitWeakMessage: a message that keeps its serialized bytes unparsed.
//
// Repeated message fields whose element type is not linked in hold these in
// place of real messages; the bytes serialize back unchanged.
#ifndef VELTRA_TARVEX_IMPLICIT_WEAK_MESSAGE_H_
#define VELTRA_TARVEX_IMPLICIT_WEAK_MESSAGE_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::internal {

class ImplicitWeakMessage : public MessageLite {
 public:
  ImplicitWeakMessage() = default;
  explicit ImplicitWeakMessage(Arena* arena) : MessageLite(arena, false) {}
  ~ImplicitWeakMessage() override;

  // A new empty instance on `arena` (with a DestroyImplicitWeakMessage
  // cleanup) or on the heap when `arena` is null.
  static ImplicitWeakMessage* Create(Arena* arena);
  // The shared empty instance, built once.
  static const ImplicitWeakMessage* DefaultInstance();

  std::string TypeName() const override { return std::string(); }
  MessageLite* NewInstance() const override { return Create(nullptr); }
  MessageLite* NewInstanceOnArena(Arena* arena) const override {
    return Create(arena);
  }
  void Clear() override { data_.clear(); }
  bool IsInitialized() const override { return true; }
  void MergeCheckedType(const MessageLite& other) override {
    data_.append(static_cast<const ImplicitWeakMessage&>(other).data_);
  }
  uint64_t ByteSize() const override { return data_.size(); }
  int32_t CachedSize() const override {
    return static_cast<int32_t>(data_.size());
  }
  // Every byte up to the current limit becomes part of the message.
  const char* ParseFields(const char* ptr, ChunkedParseInput* input) override;
  // Writes the kept bytes unchanged.
  uint8_t* WriteFields(uint8_t* target,
                       ChunkedSerializeOutput* output) const override;

  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// Arena cleanup of an ImplicitWeakMessage: runs its destructor.
void DestroyImplicitWeakMessage(void* message);

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_IMPLICIT_WEAK_MESSAGE_H_
