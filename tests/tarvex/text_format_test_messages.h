// Small hand-written message types for the text-format tests, next to the
// all-field-types TestMessage of the reflection tests. One C++ class,
// SmallMessage, serves three schema types; each object carries its type.
//
//   file "tf/any.tvx" (tvx3), package veltra.tarvex:
//     message Any { string type_url = 1; bytes value = 2; }
//   file "tf/small.tvx" (tvx2), package tf, importing tf/any.tvx:
//     message Holder {
//       required int32 req = 1;
//       optional group Group1 = 2 { optional int32 a = 1; }
//       optional veltra.tarvex.Any any = 3;
//       repeated Holder children = 4;
//       reserved 10 to 19;
//     }
//
// The wire form is hand-written for field 1 only (an int32, `req` or `a`):
// enough for Group1 payloads inside an Any. Any other field makes parsing
// fail.
#ifndef TESTS_TARVEX_TEXT_FORMAT_TEST_MESSAGES_H_
#define TESTS_TARVEX_TEXT_FORMAT_TEST_MESSAGES_H_

#include <map>
#include <memory>
#include <string>

#include "tests/tarvex/reflection_test_message.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::text_format_test {

using reflection_test::DefaultStringMember;

// Builds descriptors, prototypes and reflection tables by hand so that reflection can read and
// write plain C++ members. The first call to SmallEnv::Get() builds everything, and
// SmallMessage::TypeMetadata() makes that call, picking the entry for the object's kind. The enum
// values index every array in SmallEnv, so they must stay 0 to 2. The member offsets and presence
// bits recorded there must agree with the members of SmallMessage, and has_a(), ByteSize,
// WriteFields and ParseFields use bit 0 directly.
enum Kind { kHolder = 0, kGroup1 = 1, kAny = 2 };

class SmallMessage : public Message {
 public:
  // The strings must point at the shared default before anything reads them, because the
  // destructor compares against that same address.
  SmallMessage(Arena* arena, bool owned, int kind)
      : Message(arena, owned), children(arena), kind(kind) {
    s1.InitDefault();
    s2.InitDefault();
  }
  // Without a kind the object is a Holder, which is also the type of the elements of children.
  SmallMessage(Arena* arena, bool owned) : SmallMessage(arena, owned, kHolder) {}
  ~SmallMessage() override {
    // On an arena the strings and submessages are left alone; off it the object owns m1 and m2,
    // and deleting a null one does nothing.
    if (GetArena() != nullptr) return;
    s1.DestroyUnlessDefault(internal::EmptyStringAddress(), nullptr);
    s2.DestroyUnlessDefault(internal::EmptyStringAddress(), nullptr);
    delete m1;
    delete m2;
    internal_metadata_.Delete<UnknownFieldSet>();
  }

  // Passing kind on keeps the new object on the same descriptor and reflection as this one.
  Message* NewInstance() const override { return new SmallMessage(nullptr, false, kind); }
  Message* NewInstanceOnArena(Arena* arena) const override {
    if (arena == nullptr) return NewInstance();
    // Rounds the size up to a multiple of 8, so 100 would become 104 and 104 would stay.
    void* memory =
        arena->AllocateBytes((sizeof(SmallMessage) + 7) & ~size_t{7}, &typeid(SmallMessage));
    return new (memory) SmallMessage(arena, false, kind);
  }
  TypeMetadataPair TypeMetadata() const override;
  int32_t CachedSize() const override { return cached_size; }
  void SetCachedSize(int32_t size) const override { cached_size = size; }

  bool has_a() const { return (has_bits[0] & 1) != 0; }
  // Presence decides, not the value: a set a of 0 still takes two bytes, and 300 takes three (one
  // tag byte, two varint bytes). The result is also stored for CachedSize().
  uint64_t ByteSize() const override {
    const uint64_t size = has_a() ? 1 + internal::WireFormatLite::Int32Size(a) : 0;
    cached_size = static_cast<int32_t>(size);
    return size;
  }
  uint8_t* WriteFields(uint8_t* ptr, internal::ChunkedSerializeOutput* out) const override {
    if (!has_a()) return ptr;
    ptr = out->MakeRoom(ptr);
    *ptr++ = 1 << 3;
    // Sign extension to 64 bits makes a negative value such as -1 a ten-byte varint; the tag byte
    // before it is 8, field 1 with wire type varint.
    return internal::WriteVarint64ToArray(static_cast<uint64_t>(static_cast<int64_t>(a)), ptr);
  }
  const char* ParseFields(const char* ptr, internal::ChunkedParseInput* input) override {
    // AtEnd receives the address of ptr and may move it, so ptr must not be copied across this
    // call.
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      // Only tag 8 is accepted. If field 1 occurs twice, the later value wins, and values read
      // before a failure stay set.
      if (ptr == nullptr || tag != (1 << 3)) return nullptr;
      uint32_t value;
      ptr = internal::ReadVarint32(ptr, &value);
      if (ptr == nullptr) return nullptr;
      a = static_cast<int32_t>(value);
      has_bits[0] |= 1;
    }
    return ptr;
  }

  // Bit 0 stands for a, bit 1 for m1 and bit 2 for m2, as the presence table in SmallEnv says.
  uint32_t has_bits[1] = {0};
  int32_t a = 0;  // req, or Group1.a
  internal::ArenaStringPtr s1;  // Any.type_url
  internal::ArenaStringPtr s2;  // Any.value
  SmallMessage* m1 = nullptr;   // group1
  SmallMessage* m2 = nullptr;   // any
  RepeatedPtrField<SmallMessage> children;
  int kind;
  // Mutable because the const methods ByteSize and SetCachedSize write it.
  mutable int32_t cached_size = 0;
};

class SmallFactory : public MessageFactory {
 public:
  // Uses find, so asking for an unregistered type gives null and adds no entry.
  const Message* GetPrototype(const Descriptor* type) override {
    auto it = prototypes.find(type);
    return it == prototypes.end() ? nullptr : it->second;
  }
  std::map<const Descriptor*, const Message*> prototypes;
};

struct SmallEnv {
  DescriptorPool pool;
  SmallFactory factory;
  const FileDescriptor* any_file;
  const FileDescriptor* small_file;
  const Descriptor* types[3];
  SmallMessage* prototypes[3];
  // The second index is the field's position in its descriptor, not its number; four columns fit
  // Holder, and the other kinds fill only the first ones.
  uint32_t offsets[3][4];
  int32_t presence[3][4];
  ReflectionLayout layouts[3];
  Reflection* reflections[3];
  TypeMetadataPair metadata[3];

  // Created once and never deleted, so descriptors and reflections outlive every message. The
  // constructor must not reach TypeMetadata(), which would re-enter this initialization.
  static SmallEnv& Get() {
    static SmallEnv* const env = new SmallEnv;
    return *env;
  }

  const FieldDescriptor* field(int kind, const char* name) const {
    return types[kind]->FindFieldByName(name);
  }

 private:
  SmallEnv() {
    // Comes before the prototypes, whose constructors point their strings at the default.
    internal::InitEmptyStringDefault();
    using F = FieldDescriptor;
    FileSpec any{.name = "tf/any.tvx",
                 .package = "veltra.tarvex",
                 .syntax = FileDescriptor::SYNTAX_TVX3,
                 .message_types = {{.name = "Any",
                                    .fields = {{.name = "type_url", .number = 1,
                                                .type = F::TYPE_STRING},
                                               {.name = "value", .number = 2,
                                                .type = F::TYPE_BYTES}}}}};
    MessageSpec group1{.name = "Group1", .fields = {{.name = "a", .number = 1}}};
    // The end of a reserved range is exclusive, so {10, 20} covers 10 to 19.
    FileSpec small{
        .name = "tf/small.tvx",
        .package = "tf",
        .syntax = FileDescriptor::SYNTAX_TVX2,
        .dependencies = {"tf/any.tvx"},
        .message_types = {{.name = "Holder",
                           .fields = {{.name = "req", .number = 1, .label = F::LABEL_REQUIRED},
                                      {.name = "group1", .number = 2, .type = F::TYPE_GROUP,
                                       .type_name = "tf.Holder.Group1"},
                                      {.name = "any", .number = 3, .type = F::TYPE_MESSAGE,
                                       .type_name = "veltra.tarvex.Any"},
                                      {.name = "children", .number = 4, .type = F::TYPE_MESSAGE,
                                       .label = F::LABEL_REPEATED, .type_name = "tf.Holder"}},
                           .nested_types = {group1},
                           .reserved_ranges = {{10, 20}}}}};
    // The order matters: tf/small.tvx names tf/any.tvx as a dependency.
    any_file = internal::DescriptorTestPeer::Build(&pool, any);
    small_file = internal::DescriptorTestPeer::Build(&pool, small);
    types[kHolder] = small_file->message_type(0);
    types[kGroup1] = types[kHolder]->nested_type(0);
    types[kAny] = any_file->message_type(0);
    // Static because the descriptors keep a pointer to it for the life of the process.
    static const std::string kEmpty;
    for (int i = 0; i < 2; ++i) {
      const_cast<FieldDescriptor*>(types[kAny]->field(i))->*MemberOf(DefaultStringMember{}) =
          &kEmpty;
    }
    for (int k = 0; k < 3; ++k) {
      prototypes[k] = new SmallMessage(nullptr, false, k);
      factory.prototypes[types[k]] = prototypes[k];
    }
    SmallMessage& m = *prototypes[kHolder];
    // Measures offsets on a live object, since offsetof is not guaranteed for a class with virtual
    // functions. One object serves all kinds because they share one class.
    auto at = [&m](const void* member) {
      return static_cast<uint32_t>(static_cast<const char*>(member) -
                                   reinterpret_cast<const char*>(&m));
    };
    const uint32_t holder[] = {at(&m.a), at(&m.m1), at(&m.m2), at(&m.children)};
    const uint32_t group[] = {at(&m.a)};
    const uint32_t any_fields[] = {at(&m.s1), at(&m.s2)};
    // In field order; -1 marks a field without a presence bit, here the repeated children.
    const int32_t holder_bits[] = {0, 1, 2, -1};
    std::copy(std::begin(holder), std::end(holder), offsets[kHolder]);
    std::copy(std::begin(group), std::end(group), offsets[kGroup1]);
    std::copy(std::begin(any_fields), std::end(any_fields), offsets[kAny]);
    std::copy(std::begin(holder_bits), std::end(holder_bits), presence[kHolder]);
    presence[kGroup1][0] = 0;
    presence[kAny][0] = presence[kAny][1] = -1;
    for (int k = 0; k < 3; ++k) {
      ReflectionLayout& layout = layouts[k];
      layout = {};
      layout.prototype = prototypes[k];
      layout.field_offsets = offsets[k];
      layout.presence_bits = presence[k];
      // Any has no presence bits at all, so it gets no offset for them either.
      layout.presence_words_offset = k == kAny ? -1 : static_cast<int32_t>(at(&m.has_bits));
      // Relies on the metadata word of the base class coming straight after the vtable pointer.
      layout.metadata_word_offset = sizeof(void*);
      layout.extension_set_offset = -1;
      layout.oneof_cases_offset = -1;
      layout.object_bytes = sizeof(SmallMessage);
      reflections[k] = new Reflection(types[k], layout, &pool, &factory);
      metadata[k] = {types[k], reflections[k]};
    }
  }
};

inline TypeMetadataPair SmallMessage::TypeMetadata() const {
  return SmallEnv::Get().metadata[kind];
}

}  // namespace veltra::tarvex::text_format_test

#endif  // TESTS_TARVEX_TEXT_FORMAT_TEST_MESSAGES_H_
