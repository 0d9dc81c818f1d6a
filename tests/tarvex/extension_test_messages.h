// Small hand-written message types for the extension-set tests:
//   TestPayload      fields 1 (int32 value) and 2 (string text); used as
//                    the type of message and group extensions;
//   TestExtendee     every field number is an extension; unknown fields are
//                    kept as wire bytes;
//   TestMessageSet   a message-set type: items only, unknown fields kept.
#ifndef TESTS_TARVEX_EXTENSION_TEST_MESSAGES_H_
#define TESTS_TARVEX_EXTENSION_TEST_MESSAGES_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::test {

// Builds hand-written messages around internal::ExtensionSet, plus the helpers that feed them wire
// bytes and read them back. RegisterTestExtensions ties extension numbers to types under the
// containing types' Default() objects, and the parse loops pass those same objects to the set, so
// registration has to come before a parse that should recognise an extension. ParseFlat drives
// ParseFields over one contiguous buffer, while SerializeFlat runs ByteSize and then WriteFields,
// which must agree byte for byte. The remaining helpers turn hex text into bytes and back, fill a
// set directly, and assemble message-set items by hand.
inline uint64_t VarintSize(uint64_t value) {
  return io::CodedOutputStream::VarintSize64(value);
}

// Creates T on `arena` so that the arena owns it and runs its destructor.
template <typename T>
T* NewOnArena(Arena* arena) {
  // Without an arena the object comes from plain new, and the caller has to delete it.
  if (arena == nullptr) return new T(nullptr);
  // The size is rounded up to a multiple of 8, so 41 would become 48 and 48 stays 48.
  void* memory = arena->AllocateBytes((sizeof(T) + 7) & ~size_t{7}, nullptr);
  T* message = new (memory) T(arena);
  // Registered only once construction has finished, so the arena never destroys a half-built
  // object. The call is needed because members such as std::string hold heap memory that releasing
  // the arena's own blocks would not free.
  arena->RegisterDestructor(message,
                            [](void* p) { static_cast<T*>(p)->~T(); });
  return message;
}

// Presence differs between the two fields: value has an explicit flag, so a set 0 is still
// written, while text counts as present only when it is not empty.
class TestPayload : public MessageLite {
 public:
  explicit TestPayload(Arena* arena = nullptr) : MessageLite(arena, false) {}

  static const TestPayload& Default() {
    static const TestPayload instance;
    return instance;
  }

  std::string TypeName() const override { return "tvxtest.Payload"; }
  MessageLite* NewInstance() const override { return new TestPayload(); }
  MessageLite* NewInstanceOnArena(Arena* arena) const override {
    return NewOnArena<TestPayload>(arena);
  }
  // require_value_ is left alone, because it is a setting of the object and not a field; a cleared
  // message that requires its value is therefore uninitialized again.
  void Clear() override {
    value_ = 0;
    has_value_ = false;
    text_.clear();
  }
  // Field 1 is required when `require_value` is set.
  bool IsInitialized() const override { return !require_value_ || has_value_; }
  // The cast is unchecked, so `other` must really be a TestPayload. Only fields present in `other`
  // overwrite: an empty text never erases an existing one, and require_value_ is not carried over.
  void MergeCheckedType(const MessageLite& other) override {
    const auto& from = static_cast<const TestPayload&>(other);
    if (from.has_value_) set_value(from.value_);
    if (!from.text_.empty()) text_ = from.text_;
  }
  uint64_t ByteSize() const override {
    uint64_t size = 0;
    if (has_value_) {
      // The value is sign-extended to 64 bits before sizing, so a negative number takes ten varint
      // bytes: -9 costs 1 tag byte + 10 = 11. WriteFields uses the same cast, and the two must
      // change together.
      size += 1 + VarintSize(static_cast<uint64_t>(int64_t{value_}));
    }
    if (!text_.empty()) size += 1 + VarintSize(text_.size()) + text_.size();
    cached_size_ = static_cast<int32_t>(size);
    return size;
  }
  // Holds the result of the latest ByteSize call, so it is stale after a field changes until
  // ByteSize runs again.
  int32_t CachedSize() const override { return cached_size_; }
  const char* ParseFields(const char* ptr,
                          internal::ChunkedParseInput* input) override {
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      if (ptr == nullptr) return nullptr;
      // A tag is (field number << 3) | wire type, giving 1 << 3 | 0 = 8 for value and 2 << 3 | 2 =
      // 18 for text. The wire type is part of the match: field 1 sent as fixed32 has tag 13 and is
      // handled as an unknown field.
      if (tag == 8) {
        uint64_t value;
        ptr = internal::ReadVarint64(ptr, &value);
        set_value(static_cast<int32_t>(value));
      } else if (tag == 18) {
        ptr = internal::ParseStringField(&text_, ptr, input);
      } else if (input->EndsFieldLoop(tag)) return ptr; else {
        // No destination string is passed and WriteFields emits fields 1 and 2 only, so unknown
        // fields do not survive a round trip through this type.
        ptr = internal::ParseUnknownFieldToString(tag, nullptr, ptr, input);
      }
      if (ptr == nullptr) return nullptr;
    }
    return ptr;
  }
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput* output) const override {
    if (has_value_) {
      // Room is requested before the direct writes below, which take at most 11 bytes: one for the
      // tag and ten for the varint.
      target = output->MakeRoom(target);
      *target++ = 8;
      target = internal::WriteVarint64ToArray(
          static_cast<uint64_t>(int64_t{value_}), target);
    }
    if (!text_.empty()) {
      target = output->MakeRoom(target);
      target = output->WriteStringField(2, text_, target);
    }
    return target;
  }

  void set_value(int32_t value) {
    value_ = value;
    has_value_ = true;
  }
  int32_t value() const { return value_; }
  bool has_value() const { return has_value_; }
  std::string* mutable_text() { return &text_; }
  const std::string& text() const { return text_; }
  // Applies to this object alone; instances made by NewInstance or NewInstanceOnArena start with
  // the requirement off.
  void set_require_value(bool require) { require_value_ = require; }

 private:
  int32_t value_ = 0;
  bool has_value_ = false;
  bool require_value_ = false;
  std::string text_;
  mutable int32_t cached_size_ = 0;
};

// Shared body of the two containing types: an extension set and unknown
// fields kept as wire bytes.
template <typename Derived>
class ExtendableTestMessage : public MessageLite {
 public:
  explicit ExtendableTestMessage(Arena* arena)
      : MessageLite(arena, false), extensions_(arena) {}
  ~ExtendableTestMessage() override {
    // The metadata is told the type of its unknown-field storage at each use, so the destructor
    // has to name the same std::string as the other calls here.
    internal_metadata_.Delete<std::string>();
  }

  static const Derived& Default() {
    // One instance per Derived, built on first use. Its address identifies the containing type
    // both at registration and in the parse and write calls, so another instance cannot stand in
    // for it.
    static const Derived instance(nullptr);
    return instance;
  }

  MessageLite* NewInstance() const override { return new Derived(nullptr); }
  MessageLite* NewInstanceOnArena(Arena* arena) const override {
    return NewOnArena<Derived>(arena);
  }
  void Clear() override {
    extensions_.Clear();
    if (internal_metadata_.have_unknown_fields()) {
      internal_metadata_.ResetUnknown<std::string>();
    }
  }
  bool IsInitialized() const override { return extensions_.IsInitialized(); }
  void MergeCheckedType(const MessageLite& other) override {
    const auto& from = static_cast<const Derived&>(other);
    extensions_.MergeFrom(from.extensions_);
    if (from.internal_metadata_.have_unknown_fields()) {
      internal_metadata_.MergeUnknown<std::string>(from.unknown_fields());
    }
  }
  int32_t CachedSize() const override { return cached_size_; }

  const std::string& unknown_fields() const {
    // The function passed here supplies the string to return when no unknown fields are stored, so
    // callers get a valid reference either way.
    return internal_metadata_.unknown_fields<std::string>(
        &internal::GetEmptyStringAlreadyInited);
  }
  internal::ExtensionSet& extensions() { return extensions_; }
  const internal::ExtensionSet& extensions() const { return extensions_; }

 protected:
  // Copies the stored bytes verbatim, tags included, which is why the ByteSize methods add just
  // their length. Both containing types call this after writing extensions, so unknown fields that
  // came between extensions in the input move to the end.
  uint8_t* WriteUnknown(uint8_t* target,
                        internal::ChunkedSerializeOutput* output) const {
    const std::string& unknown = unknown_fields();
    if (unknown.empty()) return target;
    return output->WriteRaw(unknown.data(), static_cast<int>(unknown.size()),
                            output->MakeRoom(target));
  }

  internal::ExtensionSet extensions_;
  mutable int32_t cached_size_ = 0;
};

class TestExtendee : public ExtendableTestMessage<TestExtendee> {
 public:
  explicit TestExtendee(Arena* arena = nullptr)
      : ExtendableTestMessage(arena) {}

  std::string TypeName() const override { return "tvxtest.Extendee"; }
  uint64_t ByteSize() const override {
    uint64_t size = extensions_.ByteSize() + unknown_fields().size();
    cached_size_ = static_cast<int32_t>(size);
    return size;
  }
  const char* ParseFields(const char* ptr,
                          internal::ChunkedParseInput* input) override {
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      if (ptr == nullptr) return nullptr;
      if (input->EndsFieldLoop(tag)) return ptr;
      // Every tag that does not end the loop goes to the set, whatever its number; the metadata is
      // passed along to receive what the set does not recognise.
      ptr = extensions_.ParseLiteField(tag, ptr, &Default(),
                                       &internal_metadata_, input);
      if (ptr == nullptr) return nullptr;
    }
    return ptr;
  }
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput* output) const override {
    if (extensions_.flat_size() != 0) {
      // The largest field number is 2^29 - 1 = 536870911, so this range covers every possible
      // extension.
      target = extensions_.WriteRange(&Default(), 1, 536870912, target, output);
    }
    return WriteUnknown(target, output);
  }
};

// Differs from TestExtendee in its wire form: extensions are sized and written as items, while
// parsing accepts both items and ordinary extension fields.
class TestMessageSet : public ExtendableTestMessage<TestMessageSet> {
 public:
  explicit TestMessageSet(Arena* arena = nullptr)
      : ExtendableTestMessage(arena) {}

  std::string TypeName() const override { return "tvxtest.MessageSet"; }
  uint64_t ByteSize() const override {
    uint64_t size = extensions_.MessageSetByteSize() + unknown_fields().size();
    cached_size_ = static_cast<int32_t>(size);
    return size;
  }
  const char* ParseFields(const char* ptr,
                          internal::ChunkedParseInput* input) override {
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      if (ptr == nullptr) return nullptr;
      // 11 is 1 << 3 | 3, the start of group 1, which opens an item. It has to be tested before
      // the general path, where the same tag would be taken for a group extension numbered 1.
      if (tag == 11) {
        // The item must end with its own end tag.
        ptr = input->ParseGroup(tag, ptr, [this, input](const char* p) {
          return extensions_.ParseLiteMessageSetItem(p, &Default(),
                                                     &internal_metadata_, input);
        });
        if (ptr == nullptr) return nullptr;
        continue;
      }
      if (input->EndsFieldLoop(tag)) return ptr;
      // Anything outside an item is parsed as an ordinary field, so an extension sent under its
      // own number is looked up here too.
      ptr = extensions_.ParseLiteField(tag, ptr, &Default(),
                                       &internal_metadata_, input);
      if (ptr == nullptr) return nullptr;
    }
    return ptr;
  }
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput* output) const override {
    target = extensions_.WriteMessageSetItems(&Default(), target, output);
    return WriteUnknown(target, output);
  }
};

// Parses `bytes` into `message` over a flat input with the usual budget;
// true when the fields consumed the whole input.
inline bool ParseFlat(MessageLite* message, const std::string& bytes,
                      int depth = 100) {
  // `depth` is the nesting budget given to the input; a test can pass a small one to reach the
  // limit with short bytes.
  internal::ChunkedParseInput input(depth);
  const char* ptr =
      input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
  // The message is not cleared first, so the parsed fields add to whatever it already holds.
  ptr = message->ParseFields(ptr, &input);
  // A non-null pointer is not enough, because the field loops also return one when they stop early
  // at a tag that ends them. EndedAtLimit separates that case from reaching the end of the bytes.
  return ptr != nullptr && input.EndedAtLimit();
}

// Sizes and writes `message` into a string of exactly that size.
inline std::string SerializeFlat(const MessageLite& message) {
  // ByteSize must run before WriteFields: it determines the buffer length and refreshes the cached
  // sizes.
  std::string out(message.ByteSize(), '\0');
  internal::ChunkedSerializeOutput output;
  uint8_t* begin = output.InitFlat(out.data(), static_cast<int>(out.size()));
  uint8_t* end = message.WriteFields(begin, &output);
  // If fewer bytes were written than ByteSize promised, the result is shortened, so the mismatch
  // shows as a shorter string and not as trailing zeros.
  out.resize(static_cast<size_t>(end - begin));
  return out;
}


// --- Fixtures shared by the wire tests ------------------------------------------

inline bool IsSmallEnum(int value) { return value >= 0 && value <= 3; }


// The extensions of the two containing types, registered once per process.
inline void RegisterTestExtensions() {
  // Initialising a function-local static runs the lambda once even with concurrent callers, so
  // tests may call this function repeatedly without registering a number twice.
  static const bool registered = [] {
    const MessageLite* e = &TestExtendee::Default();
    const MessageLite* payload = &TestPayload::Default();
    // The two flags after the type are repeated and packed: 1 is singular, 4 is repeated and
    // packed, 5 is repeated but not packed. FillEveryKind relies on these choices, so change both
    // together.
    internal::ExtensionSet::RegisterExtension(e, 1, internal::WireFormatLite::TYPE_INT32, false, false);
    internal::ExtensionSet::RegisterMessageExtension(e, 2, internal::WireFormatLite::TYPE_GROUP, true, false,
                                           payload);
    internal::ExtensionSet::RegisterExtension(e, 3, internal::WireFormatLite::TYPE_SINT64, false, false);
    internal::ExtensionSet::RegisterExtension(e, 4, internal::WireFormatLite::TYPE_INT32, true, true);
    internal::ExtensionSet::RegisterExtension(e, 5, internal::WireFormatLite::TYPE_INT32, true, false);
    internal::ExtensionSet::RegisterEnumExtension(e, 6, internal::WireFormatLite::TYPE_ENUM, false, false,
                                        &IsSmallEnum);
    internal::ExtensionSet::RegisterEnumExtension(e, 7, internal::WireFormatLite::TYPE_ENUM, true, true,
                                        &IsSmallEnum);
    internal::ExtensionSet::RegisterExtension(e, 8, internal::WireFormatLite::TYPE_STRING, true, false);
    internal::ExtensionSet::RegisterMessageExtension(e, 9, internal::WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    internal::ExtensionSet::RegisterExtension(e, 10, internal::WireFormatLite::TYPE_FIXED32, true, true);
    internal::ExtensionSet::RegisterExtension(e, 11, internal::WireFormatLite::TYPE_DOUBLE, false, false);
    internal::ExtensionSet::RegisterExtension(e, 12, internal::WireFormatLite::TYPE_BOOL, true, true);
    internal::ExtensionSet::RegisterMessageExtension(e, 13, internal::WireFormatLite::TYPE_GROUP, false, false,
                                           payload);
    internal::ExtensionSet::RegisterExtension(e, 14, internal::WireFormatLite::TYPE_UINT32, false, false);
    internal::ExtensionSet::RegisterExtension(e, 15, internal::WireFormatLite::TYPE_BYTES, false, false);
    internal::ExtensionSet::RegisterExtension(e, 16, internal::WireFormatLite::TYPE_SFIXED64, true, false);
    internal::ExtensionSet::RegisterExtension(e, 17, internal::WireFormatLite::TYPE_FLOAT, false, false);
    internal::ExtensionSet::RegisterExtension(e, 18, internal::WireFormatLite::TYPE_SINT32, true, true);

    const MessageLite* ms = &TestMessageSet::Default();
    internal::ExtensionSet::RegisterMessageExtension(ms, 100, internal::WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    // The extension's type is the message set itself, so items can nest inside items to any depth
    // the input's budget allows.
    internal::ExtensionSet::RegisterMessageExtension(ms, 101, internal::WireFormatLite::TYPE_MESSAGE, false, false,
                                           ms);
    // 102 and 103 give type ids whose registered type is not TYPE_MESSAGE, unlike 100, 101 and
    // 104.
    internal::ExtensionSet::RegisterMessageExtension(ms, 102, internal::WireFormatLite::TYPE_GROUP, false, false,
                                           payload);
    internal::ExtensionSet::RegisterExtension(ms, 103, internal::WireFormatLite::TYPE_INT32, false, false);
    internal::ExtensionSet::RegisterMessageExtension(ms, 104, internal::WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    return true;
  }();
  (void)registered;
}

// "0B 10 64" -> the three bytes.
inline std::string Bytes(const char* hex) {
  std::string out;
  unsigned value;
  int consumed;
  // The leading space skips whitespace, %2x takes up to two digits, and %n records the characters
  // used without counting toward the result, hence the comparison with 1. For "0B 10" the steps
  // are 2 and then 3 characters. The loop ends at the end of the text or at the first thing that
  // is not hex, keeping the bytes read so far.
  while (std::sscanf(hex, " %2x%n", &value, &consumed) == 1) {
    out.push_back(static_cast<char>(value));
    hex += consumed;
  }
  return out;
}

// Gives the notation Bytes reads, in upper case with single spaces; empty input gives an empty
// string.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  // Iterating as unsigned char matters: a negative char would be sign-extended and 0xFF would
  // print as FFFFFFFF. The four-byte buffer fits a space, two digits and the terminator exactly.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02X" : " %02X", c);
    out += buffer;
  }
  return out;
}

// Gives a value to each of the numbers 1 to 18, with types and packing that match
// RegisterTestExtensions. Pass an empty set, since a second call would append to the repeated ones
// again. Extension 8 gets a 200-byte string, whose length needs two varint bytes, and an empty one
// that still counts as an element.
inline void FillEveryKind(internal::ExtensionSet* s) {
  s->SetInt32(1, internal::WireFormatLite::TYPE_INT32, -5, nullptr);
  // The first group is added with no field set, so it holds nothing between its start and end
  // tags; the second holds value 22.
  s->AddMessage(2, internal::WireFormatLite::TYPE_GROUP, TestPayload::Default(), nullptr);
  static_cast<TestPayload*>(
      s->AddMessage(2, internal::WireFormatLite::TYPE_GROUP, TestPayload::Default(), nullptr))
      ->set_value(22);
  // Zigzag maps -n to 2n - 1, so this becomes 2^51 - 1 and takes eight varint bytes.
  s->SetInt64(3, internal::WireFormatLite::TYPE_SINT64, -(int64_t{1} << 50), nullptr);
  // The elements take 1, 2 and 10 varint bytes, which makes a packed body of 13 bytes.
  for (int v : {0, 300, -1}) s->AddInt32(4, internal::WireFormatLite::TYPE_INT32, true, v, nullptr);
  s->AddInt32(5, internal::WireFormatLite::TYPE_INT32, false, 7, nullptr);
  s->SetEnum(6, internal::WireFormatLite::TYPE_ENUM, 2, nullptr);
  s->AddEnum(7, internal::WireFormatLite::TYPE_ENUM, true, 3, nullptr);
  *s->AddString(8, internal::WireFormatLite::TYPE_STRING, nullptr) = std::string(200, 'z');
  *s->AddString(8, internal::WireFormatLite::TYPE_STRING, nullptr) = "";
  auto* nested = static_cast<TestPayload*>(
      s->MutableMessage(9, internal::WireFormatLite::TYPE_MESSAGE, TestPayload::Default(), nullptr));
  nested->set_value(-9);
  *nested->mutable_text() = "nested";
  s->AddUInt32(10, internal::WireFormatLite::TYPE_FIXED32, true, 0xDEADBEEF, nullptr);
  // Negative zero compares equal to 0.0 and differs only in the sign bit, so a check with ==
  // cannot tell whether the sign survived.
  s->SetDouble(11, internal::WireFormatLite::TYPE_DOUBLE, -0.0, nullptr);
  s->AddBool(12, internal::WireFormatLite::TYPE_BOOL, true, true, nullptr);
  s->AddBool(12, internal::WireFormatLite::TYPE_BOOL, true, false, nullptr);
  static_cast<TestPayload*>(
      s->MutableMessage(13, internal::WireFormatLite::TYPE_GROUP, TestPayload::Default(), nullptr))
      ->set_value(13);
  s->SetUInt32(14, internal::WireFormatLite::TYPE_UINT32, 1u << 31, nullptr);
  *s->MutableString(15, internal::WireFormatLite::TYPE_BYTES, nullptr) = std::string("\0\xff", 2);
  s->AddInt64(16, internal::WireFormatLite::TYPE_SFIXED64, false, INT64_MIN, nullptr);
  s->SetFloat(17, internal::WireFormatLite::TYPE_FLOAT, 1.5f, nullptr);
  // Zigzag turns INT32_MIN into 2^32 - 1, the largest 32-bit value, which takes five varint bytes.
  s->AddInt32(18, internal::WireFormatLite::TYPE_SINT32, true, INT32_MIN, nullptr);
}

// Wraps the body in the start and end tags of group 1: 1 << 3 | 3 = 0x0B and 1 << 3 | 4 = 0x0C.
// For example, Item(TypeId(100) + Payload(Bytes("08 07"))) is 0B 10 64 1A 02 08 07 0C, extension
// 100 with value 7.
inline std::string Item(const std::string& body) { return "\x0B" + body + "\x0C"; }
// Writes field 2 as a varint (tag 2 << 3 | 0 = 0x10), low seven bits first. For 300 the first pass
// emits 0xAC, the second has v = 2 and ends, giving 10 AC 02. The unsigned cast makes the shift
// fill with zeros, so a negative id ends too, after five bytes.
inline std::string TypeId(int id) {
  std::string out = "\x10";
  for (unsigned v = static_cast<unsigned>(id); ; v >>= 7) {
    if (v < 0x80) {
      out.push_back(static_cast<char>(v));
      break;
    }
    out.push_back(static_cast<char>(v | 0x80));
  }
  return out;
}
// Writes field 3 as length-delimited (tag 3 << 3 | 2 = 0x1A). The length is a single byte, so
// `bytes` must be shorter than 128.
inline std::string Payload(const std::string& bytes) {
  return "\x1A" + std::string(1, static_cast<char>(bytes.size())) + bytes;
}

}  // namespace veltra::tarvex::test

#endif  // TESTS_TARVEX_EXTENSION_TEST_MESSAGES_H_
