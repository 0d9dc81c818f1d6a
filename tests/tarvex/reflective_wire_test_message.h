// A message class without typed wire code, for the reflective wire format
// tests: SlotMessage keeps field i of its type in slot i (a scalar, a string
// word, a sub-message pointer or a repeated container, by the field's type)
// and relies on Message's reflective size, parse and write defaults.
//
//   file "rw/two.tvx" (tvx2), package rw:
//     enum Color { RED = 0; GREEN = 1; BLUE = 2; }
//     message All {
//       int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4;
//       sint32 s32 = 5; sint64 s64 = 6; fixed32 fx32 = 7; fixed64 fx64 = 8;
//       sfixed32 sf32 = 9; sfixed64 sf64 = 10; float f = 11; double d = 12;
//       bool b = 13; string s = 14; bytes by = 15; Color e = 16; All sub = 17;
//       group Grp = 18 { int32 a = 1; }
//       repeated (the same 16 scalar types) r_i32 = 21 .. r_e = 36;
//       repeated All r_sub = 37; repeated group RGrp = 38 (type Grp);
//       extensions 100 to 199;
//     }
//     extend All { int32 x_i32 = 100; repeated int32 x_r_i32 = 101;
//                  All x_sub = 102; Color x_e = 103; }
//     message MSet { option message_set_wire_format = true;
//                    extensions 4 to max; }
//     extend MSet { All ms_all = 1000; int32 ms_int = 1001; }
//
//   file "rw/three.tvx" (tvx3, repeated scalars packed), package rw3:
//     enum Open { ZERO = 0; ONE = 1; }
//     message Packed { repeated int32 p_i32 = 1; repeated sint64 p_s64 = 2;
//       repeated fixed32 p_fx32 = 3; repeated double p_d = 4;
//       repeated bool p_b = 5; repeated Open p_e = 6; string s = 7;
//       Open e = 8; }
//     message Wire {  // the fields of testing::WireTestMessage
//       int32 i32 = 1; int64 i64 = 2; sint64 s64 = 3; fixed32 f32 = 4;
//       fixed64 f64 = 5; string str = 6; Wire child = 7;
//       repeated int32 packed = 8; group Group = 9 (type Wire);
//       repeated fixed32 packed_fixed = 10; uint64 far = 100000;
//       bytes farthest = 536870911; }
#ifndef TESTS_TARVEX_REFLECTIVE_WIRE_TEST_MESSAGE_H_
#define TESTS_TARVEX_REFLECTIVE_WIRE_TEST_MESSAGE_H_

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_test_peer.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::rwire_test {

// The file maker leaves string defaults unset; this gives the fixture write
// access to that private descriptor member.
template <typename Tag, typename Tag::type Member>
struct MemberAccess {
  // Each explicit instantiation below defines a free function MemberOf for its own tag, which
  // hands back the member pointer given as the second template argument.
  friend typename Tag::type MemberOf(Tag) { return Member; }
};
// An empty tag type. Passing a value of it to MemberOf picks the overload that returns the pointer
// to the string default member.
struct DefaultStringMember {
  using type = const std::string* FieldDescriptor::*;
  // Declares the overload so that argument-dependent lookup can find it through the tag. Its body
  // comes from the MemberAccess instantiation with this tag, so the two must be kept as a pair.
  friend type MemberOf(DefaultStringMember);
};
// C++ does not apply access checks to names used in an explicit instantiation, which is why a
// private member can be named here but not in Env's own code.
template struct MemberAccess<DefaultStringMember, &FieldDescriptor::default_value_string_>;
// The same device for the options pointer of a message type, which Env uses to turn MSet into a
// message set.
struct MessageOptionsMember {
  using type = const MessageOptions* Descriptor::*;
  friend type MemberOf(MessageOptionsMember);
};
template struct MemberAccess<MessageOptionsMember, &Descriptor::options_>;

class SlotMessage;

// What all messages of one type share: the descriptor that says what each slot holds, and the
// tables that tell Reflection where the slots are. Messages keep a raw pointer to it, so it must
// stay at one address and outlive them.
struct TypeInfo {
  // Bounds the offset and presence tables here and the slot array in each message, all indexed by
  // the field's position in its type. The largest type, All, has 36 fields (16 + 2 + 16 + 2); a
  // type with more than 40 needs this raised.
  static constexpr int kMaxFields = 40;
  const Descriptor* type = nullptr;
  SlotMessage* prototype = nullptr;
  uint32_t offsets[kMaxFields] = {};
  // Bit index into has_bits_ for each field, or -1 for a field without a presence bit.
  int32_t presence[kMaxFields] = {};
  ReflectionLayout layout = {};
  Reflection* reflection = nullptr;
};

// The layout is chosen at run time from the descriptor: constructor and destructor walk the same
// field list and switch on the same types, so a change to what a slot holds has to be made in
// both.
class SlotMessage final : public Message {
 public:
  static constexpr int kSlotBytes = 32;
  struct alignas(8) Slot {
    unsigned char bytes[kSlotBytes];
  };
  // Containers are built in place inside a slot, so one larger than 32 bytes would run into the
  // slot of the next field. These checks stop the build instead.
  static_assert(sizeof(RepeatedPtrField<std::string>) <= kSlotBytes);
  static_assert(sizeof(RepeatedField<int64_t>) <= kSlotBytes);

  // Needs info->type set, but not the offsets or the reflection, because AddType creates the
  // prototype first and measures those on it. The message and its containers are built with a null
  // arena, so they live on the heap.
  explicit SlotMessage(const TypeInfo* info) : Message(nullptr, false), info_(info) {
    for (int i = 0; i < info->type->field_count(); ++i) {
      const FieldDescriptor* field = info->type->field(i);
      void* slot = slots_[i].bytes;
      // Zero is the starting state of the plain slots: scalars read as 0 and a sub-message pointer
      // is null, which the destructor counts on. Slots for strings and containers are then built
      // over the zeroed bytes.
      std::memset(slot, 0, kSlotBytes);
      if (field->is_repeated()) {
        switch (field->cpp_type()) {
          case FieldDescriptor::CPPTYPE_INT32:
          // Enum values are kept as int32_t, so both kinds share one container type.
          case FieldDescriptor::CPPTYPE_ENUM: new (slot) RepeatedField<int32_t>(nullptr); break;
          case FieldDescriptor::CPPTYPE_INT64: new (slot) RepeatedField<int64_t>(nullptr); break;
          case FieldDescriptor::CPPTYPE_UINT32: new (slot) RepeatedField<uint32_t>(nullptr); break;
          case FieldDescriptor::CPPTYPE_UINT64: new (slot) RepeatedField<uint64_t>(nullptr); break;
          case FieldDescriptor::CPPTYPE_FLOAT: new (slot) RepeatedField<float>(nullptr); break;
          case FieldDescriptor::CPPTYPE_DOUBLE: new (slot) RepeatedField<double>(nullptr); break;
          case FieldDescriptor::CPPTYPE_BOOL: new (slot) RepeatedField<bool>(nullptr); break;
          case FieldDescriptor::CPPTYPE_STRING:
            new (slot) RepeatedPtrField<std::string>(nullptr);
            break;
          // Held by the base class Message, since the element type is known only from the
          // descriptor at run time.
          case FieldDescriptor::CPPTYPE_MESSAGE: new (slot) RepeatedPtrField<Message>(nullptr); break;
        }
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        // A singular string is one ArenaStringPtr that starts at the shared default, so no string
        // is allocated until a value is written.
        new (slot) internal::ArenaStringPtr;
        static_cast<internal::ArenaStringPtr*>(slot)->InitDefault();
      }
    }
  }

  // Slots are raw bytes, so nothing in them is destroyed automatically. The walk reads
  // info_->type, hence the TypeInfo and its descriptor must still exist when a message dies.
  ~SlotMessage() override {
    for (int i = 0; i < info_->type->field_count(); ++i) {
      const FieldDescriptor* field = info_->type->field(i);
      void* slot = slots_[i].bytes;
      if (field->is_repeated()) {
        // Each case must name the same container type that the constructor built in the slot, as
        // the bytes themselves carry no type.
        switch (field->cpp_type()) {
          case FieldDescriptor::CPPTYPE_INT32:
          case FieldDescriptor::CPPTYPE_ENUM: Destroy<RepeatedField<int32_t>>(slot); break;
          case FieldDescriptor::CPPTYPE_INT64: Destroy<RepeatedField<int64_t>>(slot); break;
          case FieldDescriptor::CPPTYPE_UINT32: Destroy<RepeatedField<uint32_t>>(slot); break;
          case FieldDescriptor::CPPTYPE_UINT64: Destroy<RepeatedField<uint64_t>>(slot); break;
          case FieldDescriptor::CPPTYPE_FLOAT: Destroy<RepeatedField<float>>(slot); break;
          case FieldDescriptor::CPPTYPE_DOUBLE: Destroy<RepeatedField<double>>(slot); break;
          case FieldDescriptor::CPPTYPE_BOOL: Destroy<RepeatedField<bool>>(slot); break;
          case FieldDescriptor::CPPTYPE_STRING:
            Destroy<RepeatedPtrField<std::string>>(slot);
            break;
          case FieldDescriptor::CPPTYPE_MESSAGE: Destroy<RepeatedPtrField<Message>>(slot); break;
        }
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        // A string that was never written still points at the shared empty string, which this
        // message does not own and must not free.
        static_cast<internal::ArenaStringPtr*>(slot)->DestroyUnlessDefault(
            internal::EmptyStringAddress(), nullptr);
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        // A singular sub-message belongs to this message. A field that was never set holds null,
        // and deleting null does nothing.
        delete *static_cast<Message**>(slot);
      }
    }
    internal_metadata_.Delete<UnknownFieldSet>();
  }

  // The new message shares this one's TypeInfo, so it has the same type, layout and reflection.
  // Env::New takes ownership of the result.
  Message* NewInstance() const override { return new SlotMessage(info_); }
  // Reads the reflection through info_ at each call. The prototype is built before its Reflection
  // exists, yet reports it once AddType has stored it.
  TypeMetadataPair TypeMetadata() const override { return {info_->type, info_->reflection}; }
  int32_t CachedSize() const override { return cached_size_; }
  // Const like the override it implements, so the size it stores has to be mutable.
  void SetCachedSize(int32_t size) const override { cached_size_ = size; }

  // Two words give 64 presence bits, enough for one per slot at the limit of 40 fields.
  uint32_t has_bits_[2] = {0, 0};
  Slot slots_[TypeInfo::kMaxFields];
  // Present in every message to keep one object layout, but the reflection is told of it only for
  // types with extension ranges.
  internal::ExtensionSet extensions_{nullptr};

 private:
  template <typename T>
  static void Destroy(void* slot) {
    // Runs the destructor without freeing memory, because the slot is part of the message object.
    static_cast<T*>(slot)->~T();
  }

  const TypeInfo* info_;
  mutable int32_t cached_size_ = 0;
};

class SlotFactory : public MessageFactory {
 public:
  // Gives null for a type that AddType has not registered.
  const Message* GetPrototype(const Descriptor* type) override {
    auto it = prototypes.find(type);
    return it == prototypes.end() ? nullptr : it->second;
  }
  std::map<const Descriptor*, const Message*> prototypes;
};

// The two files, a TypeInfo per message type and the factory, built once.
class Env {
 public:
  // The object is never deleted, so descriptors, prototypes and reflections stay valid for every
  // message a test holds, whatever the order of destruction at exit.
  static Env& Get() {
    static Env* const env = new Env;
    return *env;
  }

  const Descriptor* Type(const std::string& full_name) const {
    return pool_.FindMessageTypeByName(full_name);
  }
  // A new, empty message of the type.
  std::unique_ptr<SlotMessage> New(const std::string& full_name) const {
    // The cast holds because each prototype is a SlotMessage whose NewInstance makes another one.
    // A type that is not in infos_ makes at() throw instead of yielding null.
    return std::unique_ptr<SlotMessage>(
        static_cast<SlotMessage*>(infos_.at(Type(full_name))->prototype->NewInstance()));
  }
  const FieldDescriptor* Extension(const std::string& full_name) const {
    return pool_.FindExtensionByName(full_name);
  }
  DescriptorPool* pool() { return &pool_; }
  SlotFactory* factory() { return &factory_; }

 private:
  // The order matters: files are built first, then AddType fills infos_ from their types, and the
  // defaults are patched last by walking infos_.
  Env() {
    internal::InitEmptyStringDefault();
    const FileDescriptor* files[] = {internal::DescriptorTestPeer::Build(&pool_, TwoSpec()),
                                     internal::DescriptorTestPeer::Build(&pool_, ThreeSpec())};
    for (const FileDescriptor* file : files) {
      for (int i = 0; i < file->message_type_count(); ++i) AddType(file->message_type(i));
    }
    // The descriptor keeps only a pointer to the options, so they are allocated once and never
    // freed.
    static MessageOptions* const message_set_options = [] {
      auto* options = new MessageOptions;
      options->set_message_set_wire_format(true);
      return options;
    }();
    // The specs passed to the file maker set no options, so the flag is written into the finished
    // descriptor. Pool lookups return const pointers, hence the cast.
    const_cast<Descriptor*>(Type("rw.MSet"))->*MemberOf(MessageOptionsMember{}) =
        message_set_options;
    // Fields store the address of this string, not a copy, so it has to be static.
    static const std::string kEmpty;
    // infos_ also holds nested types such as rw.All.Grp, so their fields are reached without
    // another recursion.
    for (auto& [type, info] : infos_) {
      for (int i = 0; i < type->field_count(); ++i) SetStringDefault(type->field(i), &kEmpty);
    }
    for (const FileDescriptor* file : files) {
      // Extensions are not among the fields of the type they extend, so the loop above misses
      // them.
      for (int i = 0; i < file->extension_count(); ++i) {
        SetStringDefault(file->extension(i), &kEmpty);
      }
    }
  }

  static void SetStringDefault(const FieldDescriptor* field, const std::string* value) {
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      const_cast<FieldDescriptor*>(field)->*MemberOf(DefaultStringMember{}) = value;
    }
  }

  // Registers nested types first, then builds the prototype, measures it, and creates the
  // reflection from the result.
  void AddType(const Descriptor* type) {
    for (int i = 0; i < type->nested_type_count(); ++i) AddType(type->nested_type(i));
    auto info = std::make_unique<TypeInfo>();
    info->type = type;
    info->prototype = new SlotMessage(info.get());
    SlotMessage& m = *info->prototype;
    // Distance in bytes from the start of the prototype. Every SlotMessage has the same C++
    // layout, so an offset measured here holds for all messages; field 17 lies 17 * 32 = 544 bytes
    // after field 0.
    auto at = [&m](const void* member) {
      return static_cast<int32_t>(static_cast<const char*>(member) -
                                  reinterpret_cast<const char*>(&m));
    };
    const bool tvx2 = type->file()->syntax() == FileDescriptor::SYNTAX_TVX2;
    for (int i = 0; i < type->field_count(); ++i) {
      info->offsets[i] = static_cast<uint32_t>(at(m.slots_[i].bytes));
      // The bit index equals the field's position: sub, at position 16 of All, uses bit 16.
      // Repeated fields and all tvx3 fields get -1.
      info->presence[i] = tvx2 && !type->field(i)->is_repeated() ? i : -1;
    }
    ReflectionLayout& layout = info->layout;
    layout.prototype = &m;
    // These pointers lead into the TypeInfo itself, another reason why it must not move.
    layout.field_offsets = info->offsets;
    layout.presence_bits = info->presence;
    layout.presence_words_offset = tvx2 ? at(m.has_bits_) : -1;
    // The metadata word is taken to follow the virtual table pointer directly, so a change to the
    // first members of Message has to be matched here.
    layout.metadata_word_offset = sizeof(void*);
    // Grp, Packed and Wire declare no extension ranges and get -1.
    layout.extension_set_offset = type->extension_range_count() > 0 ? at(&m.extensions_) : -1;
    layout.oneof_cases_offset = -1;
    layout.object_bytes = sizeof(SlotMessage);
    info->reflection = new Reflection(type, layout, &pool_, &factory_);
    factory_.prototypes[type] = &m;
    // Moves only the owning pointer. The TypeInfo stays at its heap address, so the pointers held
    // by the prototype and the layout remain good.
    infos_[type] = std::move(info);
  }

  static FieldSpec Field(std::string name, int number, FieldDescriptor::Type type,
                         std::string type_name = "", bool repeated = false) {
    return FieldSpec{.name = name, .number = number, .type = type,
                     .label = repeated ? FieldDescriptor::LABEL_REPEATED
                                       : FieldDescriptor::LABEL_OPTIONAL,
                     .type_name = type_name};
  }

  static FileSpec TwoSpec() {
    using F = FieldDescriptor;
    // Runs parallel to kNames: entry i gives singular field i + 1 and repeated field i + 21. Entry
    // 13, for example, yields s = 14 and r_s = 34. Both arrays must change together.
    const F::Type scalars[] = {F::TYPE_INT32,   F::TYPE_INT64,    F::TYPE_UINT32, F::TYPE_UINT64,
                               F::TYPE_SINT32,  F::TYPE_SINT64,   F::TYPE_FIXED32, F::TYPE_FIXED64,
                               F::TYPE_SFIXED32, F::TYPE_SFIXED64, F::TYPE_FLOAT,  F::TYPE_DOUBLE,
                               F::TYPE_BOOL,    F::TYPE_STRING,   F::TYPE_BYTES,  F::TYPE_ENUM};
    static const char* const kNames[] = {"i32", "i64", "u32",  "u64",  "s32", "s64",
                                         "fx32", "fx64", "sf32", "sf64", "f",   "d",
                                         "b",   "s",   "by",   "e"};
    MessageSpec all{.name = "All"};
    for (int i = 0; i < 16; ++i) {
      // Only the last entry, the enum, needs a type name.
      all.fields.push_back(Field(kNames[i], i + 1, scalars[i], i == 15 ? "rw.Color" : ""));
    }
    all.fields.push_back(Field("sub", 17, F::TYPE_MESSAGE, "rw.All"));
    all.fields.push_back(Field("grp", 18, F::TYPE_GROUP, "rw.All.Grp"));
    for (int i = 0; i < 16; ++i) {
      all.fields.push_back(Field(std::string("r_") + kNames[i], i + 21, scalars[i],
                                 i == 15 ? "rw.Color" : "", true));
    }
    all.fields.push_back(Field("r_sub", 37, F::TYPE_MESSAGE, "rw.All", true));
    all.fields.push_back(Field("rgrp", 38, F::TYPE_GROUP, "rw.All.Grp", true));
    all.nested_types = {MessageSpec{.name = "Grp", .fields = {Field("a", 1, F::TYPE_INT32)}}};
    // Range ends are exclusive: {100, 200} covers 100 to 199, and the MSet range ends one past
    // 536870911.
    all.extension_ranges = {{100, 200}};
    MessageSpec mset{.name = "MSet", .extension_ranges = {{4, 536870912}}};
    // An extension is an ordinary field spec that also names the type it extends.
    auto extension = [](const char* name, int number, F::Type type, std::string type_name,
                        const char* extendee, bool repeated = false) {
      FieldSpec spec = Field(name, number, type, type_name, repeated);
      spec.extendee = extendee;
      return spec;
    };
    return FileSpec{
        .name = "rw/two.tvx",
        .package = "rw",
        .syntax = FileDescriptor::SYNTAX_TVX2,
        .message_types = {all, mset},
        .enum_types = {{.name = "Color", .values = {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}}},
        .extensions = {extension("x_i32", 100, F::TYPE_INT32, "", "rw.All"),
                       extension("x_r_i32", 101, F::TYPE_INT32, "", "rw.All", true),
                       extension("x_sub", 102, F::TYPE_MESSAGE, "rw.All", "rw.All"),
                       extension("x_e", 103, F::TYPE_ENUM, "rw.Color", "rw.All"),
                       extension("ms_all", 1000, F::TYPE_MESSAGE, "rw.All", "rw.MSet"),
                       extension("ms_int", 1001, F::TYPE_INT32, "", "rw.MSet")}};
  }

  static FileSpec ThreeSpec() {
    using F = FieldDescriptor;
    MessageSpec packed{.name = "Packed",
                       .fields = {Field("p_i32", 1, F::TYPE_INT32, "", true),
                                  Field("p_s64", 2, F::TYPE_SINT64, "", true),
                                  Field("p_fx32", 3, F::TYPE_FIXED32, "", true),
                                  Field("p_d", 4, F::TYPE_DOUBLE, "", true),
                                  Field("p_b", 5, F::TYPE_BOOL, "", true),
                                  Field("p_e", 6, F::TYPE_ENUM, "rw3.Open", true),
                                  Field("s", 7, F::TYPE_STRING),
                                  Field("e", 8, F::TYPE_ENUM, "rw3.Open")}};
    // Both child and group refer back to Wire, so one registered type covers nesting by length and
    // by group.
    MessageSpec wire{.name = "Wire",
                     .fields = {Field("i32", 1, F::TYPE_INT32), Field("i64", 2, F::TYPE_INT64),
                                Field("s64", 3, F::TYPE_SINT64), Field("f32", 4, F::TYPE_FIXED32),
                                Field("f64", 5, F::TYPE_FIXED64), Field("str", 6, F::TYPE_STRING),
                                Field("child", 7, F::TYPE_MESSAGE, "rw3.Wire"),
                                Field("packed", 8, F::TYPE_INT32, "", true),
                                Field("group", 9, F::TYPE_GROUP, "rw3.Wire"),
                                Field("packed_fixed", 10, F::TYPE_FIXED32, "", true),
                                Field("far", 100000, F::TYPE_UINT64),
                                Field("farthest", 536870911, F::TYPE_BYTES)}};
    return FileSpec{.name = "rw/three.tvx",
                    .package = "rw3",
                    .syntax = FileDescriptor::SYNTAX_TVX3,
                    .message_types = {packed, wire},
                    .enum_types = {{.name = "Open", .values = {{"ZERO", 0}, {"ONE", 1}}}}};
  }

  DescriptorPool pool_;
  SlotFactory factory_;
  // Owned through unique_ptr so that each TypeInfo keeps its address while the map grows.
  std::map<const Descriptor*, std::unique_ptr<TypeInfo>> infos_;
};

}  // namespace veltra::tarvex::rwire_test

#endif  // TESTS_TARVEX_REFLECTIVE_WIRE_TEST_MESSAGE_H_
