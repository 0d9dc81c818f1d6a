// Shared pieces of the extension-set tests: the generated types they run on
// under short names, the extensions they register, parse and write helpers,
// byte notation, and the field loop of a lite containing type.
//
// The extensions are registered here, number by number, rather than
// declared in extension_test_messages.tvx: the tests need group extensions
// whose type is Payload, enum extensions with their own validity checks and
// control over what the registry holds.
#ifndef TESTS_TARVEX_EXTENSION_TEST_UTIL_H_
#define TESTS_TARVEX_EXTENSION_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/tarvex/extension_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::test {

// Fields 1 (int32 value) and 2 (string text); the type of message and
// group extensions.
using TestPayload = ::tvxtest::Payload;
// As TestPayload with field 1 required.
using TestRequiredPayload = ::tvxtest::RequiredPayload;
// Every field number is an extension.
using TestExtendee = ::tvxtest::Extendee;
// A message-set type.
using TestMessageSet = ::tvxtest::MessageSet;

// Creates T on `arena` (on the heap when null).
template <typename T>
T* NewOnArena(Arena* arena) {
  return Arena::CreateMaybeMessage<T>(arena);
}

// Parses `bytes` into `message` over a flat input with the usual budget;
// true when the fields consumed the whole input.
inline bool ParseFlat(MessageLite* message, const std::string& bytes, int depth = 100) {
  internal::ChunkedParseInput input(depth);
  const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
  ptr = message->ParseFields(ptr, &input);
  return ptr != nullptr && input.EndedAtLimit();
}

// Sizes and writes `message` into a string of exactly that size.
inline std::string SerializeFlat(const MessageLite& message) {
  std::string out(message.ByteSize(), '\0');
  internal::ChunkedSerializeOutput output;
  uint8_t* begin = output.InitFlat(out.data(), static_cast<int>(out.size()));
  uint8_t* end = message.WriteFields(begin, &output);
  out.resize(static_cast<size_t>(end - begin));
  return out;
}

// Unknown fields as wire bytes.
inline std::string UnknownBytes(const UnknownFieldSet& unknown) {
  std::string out(unknown.ByteSize(), '\0');
  internal::ChunkedSerializeOutput output;
  uint8_t* begin = output.InitFlat(out.data(), static_cast<int>(out.size()));
  uint8_t* end = unknown.WriteToBuffer(begin, &output);
  out.resize(static_cast<size_t>(end - begin));
  return out;
}
inline std::string UnknownBytes(const Message& message) {
  return UnknownBytes(message.GetReflection()->UnknownFieldsOrEmpty(message));
}

// The extension set and unknown fields of a containing type whose code
// parses like lite generated code would: extensions through ParseLiteField
// and ParseLiteMessageSetItem, unknown fields kept as wire bytes. The
// generator writes full classes only, so this loop stands in for one.
class LiteFields {
 public:
  explicit LiteFields(const MessageLite* containing_type, bool message_set)
      : containing_type_(containing_type), message_set_(message_set) {}
  ~LiteFields() { metadata_.Delete<std::string>(); }

  // True when the fields consumed the whole of `bytes`.
  bool Parse(const std::string& bytes) {
    internal::ChunkedParseInput input(100);
    const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
    while (!input.AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      if (ptr == nullptr) return false;
      if (message_set_ && tag == 11) {
        // An item is a group, closed only by its own end tag.
        ptr = input.ParseGroup(tag, ptr, [&](const char* p) {
          return set_.ParseLiteMessageSetItem(p, containing_type_, &metadata_, &input);
        });
        if (ptr == nullptr) return false;
        continue;
      }
      if (tag == 0 || (tag & 7) == 4) return false;
      ptr = set_.ParseLiteField(tag, ptr, containing_type_, &metadata_, &input);
      if (ptr == nullptr) return false;
    }
    return input.EndedAtLimit();
  }

  const internal::ExtensionSet& extensions() const { return set_; }
  const std::string& unknown() const {
    return metadata_.unknown_fields<std::string>(&internal::GetEmptyStringAlreadyInited);
  }

 private:
  const MessageLite* containing_type_;
  bool message_set_;
  internal::ExtensionSet set_;
  internal::InternalMetadata metadata_;
};

inline bool IsSmallEnum(int value) { return value >= 0 && value <= 3; }

// The extensions of the two containing types, registered once per process.
inline void RegisterTestExtensions() {
  static const bool registered = [] {
    using internal::ExtensionSet;
    using internal::WireFormatLite;
    const MessageLite* e = &TestExtendee::default_instance();
    const MessageLite* payload = &TestPayload::default_instance();
    ExtensionSet::RegisterExtension(e, 1, WireFormatLite::TYPE_INT32, false, false);
    ExtensionSet::RegisterMessageExtension(e, 2, WireFormatLite::TYPE_GROUP, true, false, payload);
    ExtensionSet::RegisterExtension(e, 3, WireFormatLite::TYPE_SINT64, false, false);
    ExtensionSet::RegisterExtension(e, 4, WireFormatLite::TYPE_INT32, true, true);
    ExtensionSet::RegisterExtension(e, 5, WireFormatLite::TYPE_INT32, true, false);
    ExtensionSet::RegisterEnumExtension(e, 6, WireFormatLite::TYPE_ENUM, false, false,
                                        &IsSmallEnum);
    ExtensionSet::RegisterEnumExtension(e, 7, WireFormatLite::TYPE_ENUM, true, true, &IsSmallEnum);
    ExtensionSet::RegisterExtension(e, 8, WireFormatLite::TYPE_STRING, true, false);
    ExtensionSet::RegisterMessageExtension(e, 9, WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    ExtensionSet::RegisterExtension(e, 10, WireFormatLite::TYPE_FIXED32, true, true);
    ExtensionSet::RegisterExtension(e, 11, WireFormatLite::TYPE_DOUBLE, false, false);
    ExtensionSet::RegisterExtension(e, 12, WireFormatLite::TYPE_BOOL, true, true);
    ExtensionSet::RegisterMessageExtension(e, 13, WireFormatLite::TYPE_GROUP, false, false,
                                           payload);
    ExtensionSet::RegisterExtension(e, 14, WireFormatLite::TYPE_UINT32, false, false);
    ExtensionSet::RegisterExtension(e, 15, WireFormatLite::TYPE_BYTES, false, false);
    ExtensionSet::RegisterExtension(e, 16, WireFormatLite::TYPE_SFIXED64, true, false);
    ExtensionSet::RegisterExtension(e, 17, WireFormatLite::TYPE_FLOAT, false, false);
    ExtensionSet::RegisterExtension(e, 18, WireFormatLite::TYPE_SINT32, true, true);

    const MessageLite* ms = &TestMessageSet::default_instance();
    ExtensionSet::RegisterMessageExtension(ms, 100, WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    ExtensionSet::RegisterMessageExtension(ms, 101, WireFormatLite::TYPE_MESSAGE, false, false, ms);
    ExtensionSet::RegisterMessageExtension(ms, 102, WireFormatLite::TYPE_GROUP, false, false,
                                           payload);
    ExtensionSet::RegisterExtension(ms, 103, WireFormatLite::TYPE_INT32, false, false);
    ExtensionSet::RegisterMessageExtension(ms, 104, WireFormatLite::TYPE_MESSAGE, false, false,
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
  while (std::sscanf(hex, " %2x%n", &value, &consumed) == 1) {
    out.push_back(static_cast<char>(value));
    hex += consumed;
  }
  return out;
}

inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02X" : " %02X", c);
    out += buffer;
  }
  return out;
}

inline void FillEveryKind(internal::ExtensionSet* s) {
  s->SetInt32(1, internal::WireFormatLite::TYPE_INT32, -5, nullptr);
  s->AddMessage(2, internal::WireFormatLite::TYPE_GROUP, TestPayload::default_instance(), nullptr);
  static_cast<TestPayload*>(s->AddMessage(2, internal::WireFormatLite::TYPE_GROUP,
                                          TestPayload::default_instance(), nullptr))
      ->set_value(22);
  s->SetInt64(3, internal::WireFormatLite::TYPE_SINT64, -(int64_t{1} << 50), nullptr);
  for (int v : {0, 300, -1}) s->AddInt32(4, internal::WireFormatLite::TYPE_INT32, true, v, nullptr);
  s->AddInt32(5, internal::WireFormatLite::TYPE_INT32, false, 7, nullptr);
  s->SetEnum(6, internal::WireFormatLite::TYPE_ENUM, 2, nullptr);
  s->AddEnum(7, internal::WireFormatLite::TYPE_ENUM, true, 3, nullptr);
  *s->AddString(8, internal::WireFormatLite::TYPE_STRING, nullptr) = std::string(200, 'z');
  *s->AddString(8, internal::WireFormatLite::TYPE_STRING, nullptr) = "";
  auto* nested = static_cast<TestPayload*>(s->MutableMessage(
      9, internal::WireFormatLite::TYPE_MESSAGE, TestPayload::default_instance(), nullptr));
  nested->set_value(-9);
  *nested->mutable_text() = "nested";
  s->AddUInt32(10, internal::WireFormatLite::TYPE_FIXED32, true, 0xDEADBEEF, nullptr);
  s->SetDouble(11, internal::WireFormatLite::TYPE_DOUBLE, -0.0, nullptr);
  s->AddBool(12, internal::WireFormatLite::TYPE_BOOL, true, true, nullptr);
  s->AddBool(12, internal::WireFormatLite::TYPE_BOOL, true, false, nullptr);
  static_cast<TestPayload*>(s->MutableMessage(13, internal::WireFormatLite::TYPE_GROUP,
                                              TestPayload::default_instance(), nullptr))
      ->set_value(13);
  s->SetUInt32(14, internal::WireFormatLite::TYPE_UINT32, 1u << 31, nullptr);
  *s->MutableString(15, internal::WireFormatLite::TYPE_BYTES, nullptr) = std::string("\0\xff", 2);
  s->AddInt64(16, internal::WireFormatLite::TYPE_SFIXED64, false, INT64_MIN, nullptr);
  s->SetFloat(17, internal::WireFormatLite::TYPE_FLOAT, 1.5f, nullptr);
  s->AddInt32(18, internal::WireFormatLite::TYPE_SINT32, true, INT32_MIN, nullptr);
}

inline std::string Item(const std::string& body) { return "\x0B" + body + "\x0C"; }
inline std::string TypeId(int id) {
  std::string out = "\x10";
  for (unsigned v = static_cast<unsigned>(id);; v >>= 7) {
    if (v < 0x80) {
      out.push_back(static_cast<char>(v));
      break;
    }
    out.push_back(static_cast<char>(v | 0x80));
  }
  return out;
}
inline std::string Payload(const std::string& bytes) {
  return "\x1A" + std::string(1, static_cast<char>(bytes.size())) + bytes;
}

}  // namespace veltra::tarvex::test

#endif  // TESTS_TARVEX_EXTENSION_TEST_UTIL_H_
