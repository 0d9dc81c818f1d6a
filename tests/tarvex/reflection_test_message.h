// A hand-written message class with hand-built descriptors and layouts, for
// the reflection tests. One C++ class serves two schema types:
//
//   file "refl/two.tvx" (tvx2), package refl, and the same in
//   "refl/three.tvx" (tvx3), package refl3:
//   enum Color { RED = 0; GREEN = 1; BLUE = 2; }
//   message TestMessage {
//     int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4;
//     float f = 5; double d = 6; bool b = 7; string s = 8;
//     string ds = 9 [default = "abc"];          // tvx2 only
//     Color e = 10; TestMessage sub = 11;
//     repeated int32 r_i32 = 12; ... repeated bool r_b = 18;
//     repeated string r_s = 19; repeated Color r_e = 20;
//     repeated TestMessage r_m = 21;
//     oneof choice { int32 o_int = 30 [default = 5];  // default: tvx2 only
//                    string o_str = 31; TestMessage o_msg = 32; }
//     int32 opt = 33;        // tvx3: `optional`, a synthetic oneof
//     extensions 100 to 199;                     // tvx2 only
//   }
//   extend TestMessage { int32 ext_i32 = 100; repeated int32 ext_r_i32 = 101;
//                        TestMessage ext_msg = 102; }   // tvx2 only
//
// The tvx2 type keeps a has-bit for every singular field outside the
// oneof; the tvx3 type has none, so presence is the non-default test.
#ifndef TESTS_TARVEX_REFLECTION_TEST_MESSAGE_H_
#define TESTS_TARVEX_REFLECTION_TEST_MESSAGE_H_

#include <cstddef>
#include <map>
#include <string>

#include "tests/tarvex/descriptor_test_peer.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::reflection_test {

// The file maker leaves default values and the tvx3 `optional` mark unset;
// these give the tests write access to those private descriptor members.
template <typename Tag, typename Tag::type Member>
struct MemberAccess {
  // Defined inside the class template, so each instantiation creates one free function MemberOf
  // for its tag that returns the member pointer given as the second argument. Access rules are not
  // applied to the arguments of an explicit instantiation, which is what lets a private member be
  // named there.
  friend typename Tag::type MemberOf(Tag) { return Member; }
};
// A tag: `type` states the kind of member pointer, and the friend declaration makes
// MemberOf(DefaultStringMember{}) findable through its argument. The definition comes from the
// matching instantiation below.
struct DefaultStringMember {
  using type = const std::string* FieldDescriptor::*;
  friend type MemberOf(DefaultStringMember);
};
struct DefaultInt32Member {
  using type = int32_t FieldDescriptor::*;
  friend type MemberOf(DefaultInt32Member);
};
struct Tvx3OptionalMember {
  using type = bool FieldDescriptor::*;
  friend type MemberOf(Tvx3OptionalMember);
};
// Each tag may be instantiated with one member only; a second line for the same tag would define
// the same MemberOf again.
template struct MemberAccess<DefaultStringMember, &FieldDescriptor::default_value_string_>;
template struct MemberAccess<DefaultInt32Member, &FieldDescriptor::default_value_int32_>;
template struct MemberAccess<Tvx3OptionalMember, &FieldDescriptor::tvx3_optional_>;

// The values double as indexes into the two-element arrays of Env, and loops run over 0 and 1, so
// they must stay dense and start at 0.
enum Variant { kTvx2 = 0, kTvx3 = 1 };

// Holds the storage for either schema type, chosen by `variant`. Reflection reaches the members by
// the byte offsets that Env::BuildLayout records, so a new or changed member must be matched there
// and in Env::Spec.
class TestMessage final : public Message {
 public:
  // The arena, which may be null, is passed on to every container, so that their elements live
  // where the message does.
  TestMessage(Arena* arena, bool owned, int variant)
      : Message(arena, owned),
        r_i32(arena), r_i64(arena), r_u32(arena), r_u64(arena), r_f(arena), r_d(arena),
        r_b(arena), r_s(arena), r_e(arena), r_m(arena), extensions(arena), variant(variant) {
    s.InitDefault();
    if (variant == kTvx2) {
      ds.UnsafeSetDefault(nullptr);  // non-empty declared default
    } else {
      ds.InitDefault();
    }
    // Gives the union a defined value. With oneof_case at 0 no member is active, so nothing reads
    // or deletes this pointer.
    choice.o_msg = nullptr;
  }
  // Needed by RepeatedPtrField<TestMessage>; reflection never uses it.
  TestMessage(Arena* arena, bool owned) : TestMessage(arena, owned, kTvx2) {}

  // Releases by hand what the raw members own: both strings, the submessage, the active oneof
  // member and the unknown fields. The containers and the extension set have destructors of their
  // own.
  ~TestMessage() override {
    // On an arena these objects belong to the arena, and deleting them here would release them
    // twice.
    if (GetArena() != nullptr) return;
    s.DestroyUnlessDefault(internal::EmptyStringAddress(), nullptr);
    // The default named here must match the one the constructor chose for the variant. With the
    // wrong one, an untouched field would look owned and the shared empty string would be
    // destroyed.
    ds.DestroyUnlessDefault(variant == kTvx2 ? nullptr : internal::EmptyStringAddress(),
                            nullptr);
    delete sub;
    // The case word holds the number of the active field. Only 31 and 32 own an object; at 30 the
    // same bytes are an integer, and deleting them as a pointer would be undefined behaviour.
    if (oneof_case[0] == 31) delete choice.o_str;
    if (oneof_case[0] == 32) delete choice.o_msg;
    internal_metadata_.Delete<UnknownFieldSet>();
  }

  // Passes the variant on, so the new message has the same descriptor and reflection as this one.
  Message* NewInstance() const override { return new TestMessage(nullptr, false, variant); }
  Message* NewInstanceOnArena(Arena* arena) const override {
    if (arena == nullptr) return NewInstance();
    // Rounds the size up to a multiple of 8: 1001 bytes would become 1008, while 1008 stays as it
    // is.
    void* memory = arena->AllocateBytes((sizeof(TestMessage) + 7) & ~size_t{7},
                                        &typeid(TestMessage));
    return new (memory) TestMessage(arena, false, variant);
  }
  TypeMetadataPair TypeMetadata() const override;
  int32_t CachedSize() const override { return 0; }
  void SetCachedSize(int32_t) const override {}

  // One word gives 32 bits, of which the tvx2 type uses 12. The tvx3 layout does not expose it.
  uint32_t has_bits[1] = {0};
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  internal::ArenaStringPtr s;
  internal::ArenaStringPtr ds;
  // Kept as a plain integer, so that the open tvx3 enum can hold numbers outside Color.
  int32_t e = 0;
  TestMessage* sub = nullptr;
  RepeatedField<int32_t> r_i32;
  RepeatedField<int64_t> r_i64;
  RepeatedField<uint32_t> r_u32;
  RepeatedField<uint64_t> r_u64;
  RepeatedField<float> r_f;
  RepeatedField<double> r_d;
  RepeatedField<bool> r_b;
  RepeatedPtrField<std::string> r_s;
  RepeatedField<int32_t> r_e;
  RepeatedPtrField<TestMessage> r_m;
  int32_t opt = 0;
  // The three members share one address, so a read or release is valid only for the member that
  // oneof_case names.
  union {
    int32_t o_int;
    std::string* o_str;
    TestMessage* o_msg;
  } choice;
  // One entry, for `choice`. The synthetic oneof of `opt` in tvx3 has no case word here.
  uint32_t oneof_case[1] = {0};
  // Present in both variants, but only the tvx2 layout gives its offset to reflection.
  internal::ExtensionSet extensions;
  int variant;
};

// Maps the two descriptors to their default instances.
class TestFactory : public MessageFactory {
 public:
  // Returns null for a type that Env has not registered. The prototypes are owned elsewhere; the
  // map only points to them.
  const Message* GetPrototype(const Descriptor* type) override {
    auto it = prototypes.find(type);
    return it == prototypes.end() ? nullptr : it->second;
  }
  std::map<const Descriptor*, const Message*> prototypes;
};

// Everything the tests share, built once.
struct Env {
  DescriptorPool pool;
  TestFactory factory;
  const FileDescriptor* files[2];
  const Descriptor* types[2];
  TestMessage* prototypes[2];
  // Entries 0 to 24 belong to the fields in declaration order, and entry 25 to the oneof `choice`.
  // The layouts point into this array and into `presence`, so an Env must not be copied or moved.
  uint32_t offsets[2][26];
  int32_t presence[2][25];
  ReflectionLayout layouts[2];
  Reflection* reflections[2];
  TypeMetadataPair metadata[2];

  static Env& Get() {
    // Built on first use and never destroyed, so descriptors, prototypes and reflections stay
    // valid until the process ends. Nothing run by the constructor may call
    // TestMessage::TypeMetadata, which would come back here while the static is still being
    // initialised.
    static Env* const env = new Env;
    return *env;
  }

  const Reflection* reflection(int variant) const { return reflections[variant]; }
  const FieldDescriptor* field(int variant, const char* name) const {
    return types[variant]->FindFieldByName(name);
  }
  const FieldDescriptor* extension(const char* name) const {
    return files[kTvx2]->FindExtensionByName(name);
  }

 private:
  // The order matters: descriptors are built, then patched, and only then are the prototypes,
  // layouts and reflections made from them.
  Env() {
    internal::InitEmptyStringDefault();
    // Both files go into one pool. Their packages, refl and refl3, keep the equal message and enum
    // names apart.
    for (int v = 0; v < 2; ++v) files[v] = internal::DescriptorTestPeer::Build(&pool, Spec(v));
    // Static, because the descriptors keep pointers to these strings after the constructor has
    // returned.
    static const std::string kEmpty;
    static const std::string kAbc = "abc";
    for (int v = 0; v < 2; ++v) {
      types[v] = files[v]->message_type(0);
      for (int i = 0; i < types[v]->field_count(); ++i) {
        auto* field = const_cast<FieldDescriptor*>(types[v]->field(i));
        // Covers every string field of both types, the repeated one and `ds` included. The tvx2
        // `ds` is then changed to "abc" below, so that assignment has to come after this loop.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
          field->*MemberOf(DefaultStringMember{}) = &kEmpty;
        }
      }
    }
    for (int i = 0; i < files[kTvx2]->extension_count(); ++i) {
      auto* field = const_cast<FieldDescriptor*>(files[kTvx2]->extension(i));
      field->*MemberOf(DefaultInt32Member{}) = 0;
    }
    const_cast<FieldDescriptor*>(field(kTvx2, "ds"))->*MemberOf(DefaultStringMember{}) = &kAbc;
    const_cast<FieldDescriptor*>(field(kTvx2, "o_int"))->*MemberOf(DefaultInt32Member{}) = 5;
    // Marks the field as declared `optional`, which its membership in the oneof `_opt` does not do
    // by itself.
    const_cast<FieldDescriptor*>(field(kTvx3, "opt"))->*MemberOf(Tvx3OptionalMember{}) = true;

    for (int v = 0; v < 2; ++v) {
      prototypes[v] = new TestMessage(nullptr, false, v);
      factory.prototypes[types[v]] = prototypes[v];
      // Must come before the Reflection is built, since that is constructed from the finished
      // layout.
      BuildLayout(v);
      reflections[v] = new Reflection(types[v], layouts[v], &pool, &factory);
      metadata[v] = {types[v], reflections[v]};
    }
  }

  // Describes the memory of TestMessage to reflection, measured on the prototype. Both variants
  // share the member offsets and differ in presence bits and extensions.
  void BuildLayout(int v) {
    TestMessage& m = *prototypes[v];
    // The distance in bytes from the start of the prototype. It holds for every TestMessage, since
    // all have the same C++ type.
    auto at = [&m](const void* member) {
      return static_cast<uint32_t>(static_cast<const char*>(member) -
                                   reinterpret_cast<const char*>(&m));
    };
    // Must follow the order of the fields in Spec, because entry i is used for field(i). The three
    // members of the oneof repeat the address of the union.
    const void* members[] = {&m.i32,   &m.i64,   &m.u32,   &m.u64,   &m.f,     &m.d,
                             &m.b,     &m.s,     &m.ds,    &m.e,     &m.sub,   &m.r_i32,
                             &m.r_i64, &m.r_u32, &m.r_u64, &m.r_f,   &m.r_d,   &m.r_b,
                             &m.r_s,   &m.r_e,   &m.r_m,   &m.choice, &m.choice, &m.choice,
                             &m.opt};
    for (int i = 0; i < 25; ++i) offsets[v][i] = at(members[i]);
    offsets[v][25] = at(&m.choice);  // the real oneof's shared storage
    int next_bit = 0;
    for (int i = 0; i < 25; ++i) {
      const FieldDescriptor* field = types[v]->field(i);
      const bool has_bit = v == kTvx2 && !field->is_repeated() && field->containing_oneof() == nullptr;
      // Bits are handed out without gaps to singular tvx2 fields outside the oneof: i32 to sub
      // take 0 to 10, the repeated and oneof fields get -1, and opt, at index 24, takes bit 11. In
      // tvx3 every entry is -1.
      presence[v][i] = has_bit ? next_bit++ : -1;
    }
    ReflectionLayout& layout = layouts[v];
    layout = {};
    layout.prototype = &m;
    layout.field_offsets = offsets[v];
    layout.presence_bits = presence[v];
    layout.presence_words_offset = v == kTvx2 ? static_cast<int32_t>(at(&m.has_bits)) : -1;
    // Written as a constant, unlike the measured offsets: the metadata word is expected one
    // pointer into the object, right behind the virtual table pointer. A change to the front of
    // the Message base class would make this wrong.
    layout.metadata_word_offset = sizeof(void*);
    layout.extension_set_offset = v == kTvx2 ? static_cast<int32_t>(at(&m.extensions)) : -1;
    layout.oneof_cases_offset = static_cast<int32_t>(at(&m.oneof_case));
    layout.object_bytes = sizeof(TestMessage);
  }

  // Builds the schema of one variant as data. Both have the same 25 fields in the same order; the
  // names of the types they refer to carry the variant's package.
  static FileSpec Spec(int v) {
    using F = FieldDescriptor;
    const std::string package = v == kTvx2 ? "refl" : "refl3";
    const std::string message = package + ".TestMessage";
    const std::string color = package + ".Color";
    auto repeated = [](const char* name, int number, F::Type type, std::string type_name = "") {
      return FieldSpec{.name = name, .number = number, .type = type,
                       .label = F::LABEL_REPEATED, .type_name = type_name};
    };
    // Position counts here, not just the number: o_int has number 30 but index 21, and the offset
    // and presence tables go by index. In tvx3, `opt` joins oneof 1, which holds it alone; in tvx2
    // its index of -1 means no oneof.
    MessageSpec spec{
        .name = "TestMessage",
        .fields = {{.name = "i32", .number = 1, .type = F::TYPE_INT32},
                   {.name = "i64", .number = 2, .type = F::TYPE_INT64},
                   {.name = "u32", .number = 3, .type = F::TYPE_UINT32},
                   {.name = "u64", .number = 4, .type = F::TYPE_UINT64},
                   {.name = "f", .number = 5, .type = F::TYPE_FLOAT},
                   {.name = "d", .number = 6, .type = F::TYPE_DOUBLE},
                   {.name = "b", .number = 7, .type = F::TYPE_BOOL},
                   {.name = "s", .number = 8, .type = F::TYPE_STRING},
                   {.name = "ds", .number = 9, .type = F::TYPE_STRING},
                   {.name = "e", .number = 10, .type = F::TYPE_ENUM, .type_name = color},
                   {.name = "sub", .number = 11, .type = F::TYPE_MESSAGE, .type_name = message},
                   repeated("r_i32", 12, F::TYPE_INT32),
                   repeated("r_i64", 13, F::TYPE_INT64),
                   repeated("r_u32", 14, F::TYPE_UINT32),
                   repeated("r_u64", 15, F::TYPE_UINT64),
                   repeated("r_f", 16, F::TYPE_FLOAT),
                   repeated("r_d", 17, F::TYPE_DOUBLE),
                   repeated("r_b", 18, F::TYPE_BOOL),
                   repeated("r_s", 19, F::TYPE_STRING),
                   repeated("r_e", 20, F::TYPE_ENUM, color),
                   repeated("r_m", 21, F::TYPE_MESSAGE, message),
                   {.name = "o_int", .number = 30, .type = F::TYPE_INT32, .oneof_index = 0},
                   {.name = "o_str", .number = 31, .type = F::TYPE_STRING, .oneof_index = 0},
                   {.name = "o_msg", .number = 32, .type = F::TYPE_MESSAGE, .type_name = message,
                    .oneof_index = 0},
                   {.name = "opt", .number = 33, .type = F::TYPE_INT32,
                    .oneof_index = v == kTvx3 ? 1 : -1}},
        .oneofs = v == kTvx3 ? std::vector<std::string>{"choice", "_opt"}
                             : std::vector<std::string>{"choice"},
    };
    FileSpec file{.name = v == kTvx2 ? "refl/two.tvx" : "refl/three.tvx",
                  .package = package,
                  .syntax = v == kTvx2 ? FileDescriptor::SYNTAX_TVX2 : FileDescriptor::SYNTAX_TVX3,
                  .enum_types = {{.name = "Color",
                                  .values = {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}}}};
    if (v == kTvx2) {
      // The end is exclusive, so this is the schema's "100 to 199".
      spec.extension_ranges = {{100, 200}};
      file.extensions = {
          {.name = "ext_i32", .number = 100, .type = F::TYPE_INT32, .extendee = message},
          {.name = "ext_r_i32", .number = 101, .type = F::TYPE_INT32,
           .label = F::LABEL_REPEATED, .extendee = message},
          {.name = "ext_msg", .number = 102, .type = F::TYPE_MESSAGE, .type_name = message,
           .extendee = message}};
    }
    // Copies the message spec, so the extension ranges must have been added before this line to
    // reach the file.
    file.message_types = {spec};
    return file;
  }
};

// Defined down here because it needs the complete Env. The variant selects the descriptor and
// reflection, so one C++ class can answer as either schema type.
inline TypeMetadataPair TestMessage::TypeMetadata() const { return Env::Get().metadata[variant]; }

}  // namespace veltra::tarvex::reflection_test

#endif  // TESTS_TARVEX_REFLECTION_TEST_MESSAGE_H_
