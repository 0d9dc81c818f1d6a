// ZeroFieldsBase: the base of every generated message type that declares no
// fields. Such a message holds only unknown fields, so each operation is an
// operation on its UnknownFieldSet: parsing stores every field as unknown,
// writing writes them back in input order, the size is theirs, merging
// appends copies, and it is always initialized.
//
// Generated code also calls Clear, ParseFields, WriteFields, ByteSize and
// MergeFromSame directly (qualified, not through the virtual table) for
// field-less sub-messages, repeated elements and group bodies.
//
// Data: the metadata word, then the cached size. Derived classes add nothing
// and return a CopyMergeRecord of their own whose members are CopyFromSame
// and MergeFromSame.
#ifndef VELTRA_TARVEX_ZERO_FIELDS_BASE_H_
#define VELTRA_TARVEX_ZERO_FIELDS_BASE_H_

#include <cstdint>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class ZeroFieldsBase : public Message {
 public:
  // Frees a heap unknown-field container, then the MessageLite part (which
  // destroys an arena the message owns).
  ~ZeroFieldsBase() override;

  // Empties the unknown fields; a message without a container is untouched.
  void Clear() override {
    if (TVX_PREDICT_FALSE(internal_metadata_.have_unknown_fields())) {
      ClearUnknownFields();
    }
  }
  bool IsInitialized() const override { return true; }
  // The unknown fields' size (0 without a container), also cached. Inline:
  // field-less sub-messages are common and usually empty.
  uint64_t ByteSize() const override {
    if (TVX_PREDICT_TRUE(!internal_metadata_.have_unknown_fields())) {
      cached_size_.Set(0);
      return 0;
    }
    return ContainerByteSize();
  }
  int32_t CachedSize() const override { return cached_size_.Get(); }
  // Reads fields until the current limit, the end of input, a 0 tag or an
  // end-group tag (recorded as the input's last tag) and keeps each as an
  // unknown field. Null on malformed input; what was read before stays.
  const char* ParseFields(const char* ptr,
                          internal::ChunkedParseInput* input) override;
  // The unknown fields in stored order; the position unchanged without a
  // container.
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput* output) const override {
    if (TVX_PREDICT_TRUE(!internal_metadata_.have_unknown_fields())) return target;
    return WriteContainer(target, output);
  }
  void SetCachedSize(int32_t size) const override { cached_size_.Set(size); }

  // Appends copies of `from`'s unknown fields to `to`'s. Both are messages
  // of the same field-less class.
  static void MergeFromSame(Message& to, const Message& from);
  // Unless `to` is `from`: empties `to`'s unknown fields, then merges.
  static void CopyFromSame(Message& to, const Message& from);
  // The same operation under the name generated records may use.
  static void CopyUnknownFields(Message& to, const Message& from) {
    CopyFromSame(to, from);
  }
  // Exchanges the unknown fields of two field-less messages, creating the
  // missing container first.
  static void SwapUnknown(ZeroFieldsBase& a, ZeroFieldsBase& b);

 protected:
  constexpr ZeroFieldsBase() = default;
  explicit ZeroFieldsBase(Arena* arena, bool is_message_owned = false)
      : Message(arena, is_message_owned) {}

 private:
  void ClearUnknownFields();
  // ByteSize and WriteFields of a message that has a container.
  uint64_t ContainerByteSize() const;
  uint8_t* WriteContainer(uint8_t* target,
                              internal::ChunkedSerializeOutput* output) const;

  // Written by the const ByteSize, possibly from several threads at once.
  internal::CachedSize cached_size_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_ZERO_FIELDS_BASE_H_
