// Reflection: the per-type object through which any message of the type is
// read and written field by field, without knowing its class.
//
// A Reflection holds the type's Descriptor and a ReflectionLayout: where a
// message object of the type keeps each field, its has-bit words, its oneof
// case words, its ExtensionSet and its metadata word. Generated types get
// one built from their file's layout words on first use; types built at run
// time get one with a computed layout. A Reflection never changes after
// construction and may be shared by any number of threads.
//
// Every accessor takes the message first and the FieldDescriptor second
// (the set-allocated operations take the sub-message before the field).
// The message must be of this reflection's own class; the accessors check
// only the field: that it belongs to the type, is singular or repeated as
// the operation needs and has the operation's value type. A failed check is
// a FATAL "Tarvex reflection usage error:" record, raised before anything
// changes. A null MessageFactory argument means the reflection's own.
//
// The work is split by concept: reflection_layout.cc (construction,
// presence, listing, oneofs, unknown fields, memory estimate),
// reflection_usage_checks.cc, reflection_singular.cc, reflection_repeated.cc,
// reflection_message_fields.cc and reflection_swap.cc.
#ifndef VELTRA_TARVEX_REFLECTION_H_
#define VELTRA_TARVEX_REFLECTION_H_

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex {

class DescriptorPool;
class MapFieldBase;
class MapKey;
class MapValueRef;
class MapValueConstRef;
class MapEntryCursor;
class MessageFactory;
class UnknownFieldSet;

namespace internal {
class ExtensionSet;
class RepeatedFieldAccessor;
}  // namespace internal

// Where a type keeps its fields inside a message object.
struct ReflectionLayout {
  // The type's default instance.
  const Message* prototype;
  // One offset word per field in declaration order, then one per real oneof
  // in declaration order. Bit 31 is never part of the offset; for string,
  // bytes and message fields bit 0 is a flag (for strings and bytes: the
  // string object is held in place rather than through a string word).
  const uint32_t* field_offsets;
  // One has-bit index per field in declaration order, -1 for a field
  // without one; read only when presence_words_offset is not -1.
  const int32_t* presence_bits;
  // Byte offset of the first 32-bit has-bit word; -1 without has-bits.
  int32_t presence_words_offset;
  // Byte offset of the InternalMetadata word.
  int32_t metadata_word_offset;
  // Byte offset of the ExtensionSet; -1 when the type has none.
  int32_t extension_set_offset;
  // Byte offset of the first 32-bit oneof case word; -1 without real oneofs.
  int32_t oneof_cases_offset;
  // sizeof one message object.
  int32_t object_bytes;
  // Reserved; never read.
  int32_t reserved_a;
  const int32_t* reserved_indices;
  int32_t reserved_b;
};

class Reflection {
 public:
  // Copies `layout`. A null pool means the generated pool.
  Reflection(const Descriptor* type, const ReflectionLayout& layout,
             const DescriptorPool* pool, MessageFactory* factory);
  Reflection(const Reflection&) = delete;
  Reflection& operator=(const Reflection&) = delete;

  const Descriptor* type() const { return type_; }
  const ReflectionLayout& layout() const { return layout_; }
  MessageFactory* SubMessageFactory() const { return factory_; }
  // True when the type's file is tvx3: open enums keep undeclared numbers.
  bool AcceptsUnknownEnumValues() const;

  // --- Presence and clearing ----------------------------------------------
  bool HasField(const Message& message, const FieldDescriptor* field) const;
  // Any field, singular or repeated. Repeated string and message elements
  // and, with has-bits, sub-messages stay allocated for reuse.
  void ClearField(Message* message, const FieldDescriptor* field) const;
  // Clears whichever member of the oneof is set.
  void ClearOneof(Message* message, const OneofDescriptor* oneof) const;
  // Stores the default in every singular float and double field that has
  // neither a has-bit nor a real oneof. Such a field holding -0.0 reads as
  // absent, so a walk over the set fields never reaches it; this is the
  // rest of clearing the whole message, one store per such field.
  void ResetFloatingFieldsWithoutPresence(Message* message) const;

  // --- Singular scalars ------------------------------------------------------
  int32_t GetInt32(const Message& message, const FieldDescriptor* field) const;
  int64_t GetInt64(const Message& message, const FieldDescriptor* field) const;
  uint32_t GetUInt32(const Message& message, const FieldDescriptor* field) const;
  uint64_t GetUInt64(const Message& message, const FieldDescriptor* field) const;
  float GetFloat(const Message& message, const FieldDescriptor* field) const;
  double GetDouble(const Message& message, const FieldDescriptor* field) const;
  bool GetBool(const Message& message, const FieldDescriptor* field) const;
  void SetInt32(Message* message, const FieldDescriptor* field, int32_t value) const;
  void SetInt64(Message* message, const FieldDescriptor* field, int64_t value) const;
  void SetUInt32(Message* message, const FieldDescriptor* field, uint32_t value) const;
  void SetUInt64(Message* message, const FieldDescriptor* field, uint64_t value) const;
  void SetFloat(Message* message, const FieldDescriptor* field, float value) const;
  void SetDouble(Message* message, const FieldDescriptor* field, double value) const;
  void SetBool(Message* message, const FieldDescriptor* field, bool value) const;

  // --- Singular strings ------------------------------------------------------
  std::string GetString(const Message& message, const FieldDescriptor* field) const;
  // The stored value or a default; `scratch` is never used.
  const std::string& GetStringReference(const Message& message,
                                        const FieldDescriptor* field,
                                        std::string* scratch) const;
  void SetString(Message* message, const FieldDescriptor* field,
                 std::string value) const;

  // --- Singular enums ----------------------------------------------------------
  int GetEnumValue(const Message& message, const FieldDescriptor* field) const;
  // Never null: an undeclared number gets a value created for it.
  const EnumValueDescriptor* GetEnum(const Message& message,
                                     const FieldDescriptor* field) const;
  // A number that a closed (tvx2) enum does not declare goes to the unknown
  // fields as a varint; the field is left as it was.
  void SetEnumValue(Message* message, const FieldDescriptor* field, int value) const;
  void SetEnum(Message* message, const FieldDescriptor* field,
               const EnumValueDescriptor* value) const;
  void SetEnumValueUnchecked(Message* message, const FieldDescriptor* field,
                             int value) const;

  // --- Singular messages ---------------------------------------------------------
  // Never null: an unset field answers its type's default instance.
  const Message& GetMessage(const Message& message, const FieldDescriptor* field,
                            MessageFactory* factory = nullptr) const;
  // The default sub-message of a message-typed field.
  const Message* DefaultMessageFor(const FieldDescriptor* field) const;
  Message* MutableMessage(Message* message, const FieldDescriptor* field,
                          MessageFactory* factory = nullptr) const;
  // Hands a sub-message (or null, which clears) to the field, respecting
  // arenas: a heap sub-message joins the message's arena; one on another
  // arena is copied.
  void SetAllocatedMessage(Message* message, Message* sub_message,
                           const FieldDescriptor* field) const;
  void UnsafeArenaSetAllocatedMessage(Message* message, Message* sub_message,
                                      const FieldDescriptor* field) const;
  // The sub-message, which the caller then owns (a heap copy when the
  // message is on an arena), or null.
  Message* ReleaseMessage(Message* message, const FieldDescriptor* field,
                          MessageFactory* factory = nullptr) const;
  Message* UnsafeArenaReleaseMessage(Message* message, const FieldDescriptor* field,
                                     MessageFactory* factory = nullptr) const;

  // --- Repeated fields -----------------------------------------------------------
  // Indexes are the caller's duty for ordinary fields: [0, FieldSize).
  int FieldSize(const Message& message, const FieldDescriptor* field) const;
  void RemoveLast(Message* message, const FieldDescriptor* field) const;
  void SwapRepeatedElements(Message* message, const FieldDescriptor* field,
                            int index1, int index2) const;

  int32_t GetRepeatedInt32(const Message& message, const FieldDescriptor* field, int index) const;
  int64_t GetRepeatedInt64(const Message& message, const FieldDescriptor* field, int index) const;
  uint32_t GetRepeatedUInt32(const Message& message, const FieldDescriptor* field,
                             int index) const;
  uint64_t GetRepeatedUInt64(const Message& message, const FieldDescriptor* field,
                             int index) const;
  float GetRepeatedFloat(const Message& message, const FieldDescriptor* field, int index) const;
  double GetRepeatedDouble(const Message& message, const FieldDescriptor* field, int index) const;
  bool GetRepeatedBool(const Message& message, const FieldDescriptor* field, int index) const;
  void SetRepeatedInt32(Message* message, const FieldDescriptor* field, int index,
                        int32_t value) const;
  void SetRepeatedInt64(Message* message, const FieldDescriptor* field, int index,
                        int64_t value) const;
  void SetRepeatedUInt32(Message* message, const FieldDescriptor* field, int index,
                         uint32_t value) const;
  void SetRepeatedUInt64(Message* message, const FieldDescriptor* field, int index,
                         uint64_t value) const;
  void SetRepeatedFloat(Message* message, const FieldDescriptor* field, int index,
                        float value) const;
  void SetRepeatedDouble(Message* message, const FieldDescriptor* field, int index,
                         double value) const;
  void SetRepeatedBool(Message* message, const FieldDescriptor* field, int index,
                       bool value) const;
  void AddInt32(Message* message, const FieldDescriptor* field, int32_t value) const;
  void AddInt64(Message* message, const FieldDescriptor* field, int64_t value) const;
  void AddUInt32(Message* message, const FieldDescriptor* field, uint32_t value) const;
  void AddUInt64(Message* message, const FieldDescriptor* field, uint64_t value) const;
  void AddFloat(Message* message, const FieldDescriptor* field, float value) const;
  void AddDouble(Message* message, const FieldDescriptor* field, double value) const;
  void AddBool(Message* message, const FieldDescriptor* field, bool value) const;

  std::string GetRepeatedString(const Message& message, const FieldDescriptor* field,
                                int index) const;
  const std::string& GetRepeatedStringReference(const Message& message,
                                                const FieldDescriptor* field, int index,
                                                std::string* scratch) const;
  void SetRepeatedString(Message* message, const FieldDescriptor* field, int index,
                         std::string value) const;
  // Reuses a cleared element before it allocates one.
  void AddString(Message* message, const FieldDescriptor* field, std::string value) const;

  int GetRepeatedEnumValue(const Message& message, const FieldDescriptor* field,
                           int index) const;
  const EnumValueDescriptor* GetRepeatedEnum(const Message& message,
                                             const FieldDescriptor* field, int index) const;
  void SetRepeatedEnumValue(Message* message, const FieldDescriptor* field, int index,
                            int value) const;
  void SetRepeatedEnum(Message* message, const FieldDescriptor* field, int index,
                       const EnumValueDescriptor* value) const;
  void AddEnumValue(Message* message, const FieldDescriptor* field, int value) const;
  void AddEnum(Message* message, const FieldDescriptor* field,
               const EnumValueDescriptor* value) const;
  void AddEnumValueUnchecked(Message* message, const FieldDescriptor* field, int value) const;
  void SetRepeatedEnumValueUnchecked(Message* message, const FieldDescriptor* field,
                                     int index, int value) const;

  const Message& GetRepeatedMessage(const Message& message, const FieldDescriptor* field,
                                    int index) const;
  Message* MutableRepeatedMessage(Message* message, const FieldDescriptor* field,
                                  int index) const;
  // Reuses a cleared element; otherwise makes one like the first element,
  // or from the factory's prototype when the field is empty.
  Message* AddMessage(Message* message, const FieldDescriptor* field,
                      MessageFactory* factory = nullptr) const;
  // Appends a message made by the caller: a heap message joins the field's
  // arena; one on another arena is copied.
  void AddAllocatedMessage(Message* message, const FieldDescriptor* field,
                           Message* element) const;
  void UnsafeArenaAddAllocatedMessage(Message* message, const FieldDescriptor* field,
                                      Message* element) const;
  // The last element, which the caller then owns (a heap copy when the
  // field is on an arena).
  Message* ReleaseLast(Message* message, const FieldDescriptor* field) const;
  Message* UnsafeArenaReleaseLast(Message* message, const FieldDescriptor* field) const;

  // The field's container: a RepeatedField<T>, a RepeatedPtrField of strings
  // or of messages (a map field's entries view). `ctype` is ignored by the
  // mutable form; a negative `ctype` skips the read form's ctype check.
  void* MutableRawRepeatedField(Message* message, const FieldDescriptor* field,
                                FieldDescriptor::CppType cpp_type, int ctype,
                                const Descriptor* message_type) const;
  const void* GetRawRepeatedField(const Message& message, const FieldDescriptor* field,
                                  FieldDescriptor::CppType cpp_type, int ctype,
                                  const Descriptor* message_type) const;
  // The repeated scalar `field`'s RepeatedField, for the library's own
  // parse, which fills it at once and keeps no pointer to it: unlike the
  // mutable form above, an extension's record is not marked handed out, so
  // a Clear that empties it may still set it aside. The caller has checked
  // that `field` is a repeated scalar of this type.
  void* RepeatedContainerToFill(Message* message, const FieldDescriptor* field) const;
  // The mutable form's container and checks, but only read: an absent
  // extension reads as a shared empty container instead of being created
  // in the const message.
  template <typename T>
  const RepeatedField<T>& GetRepeatedContainer(const Message& message,
                                               const FieldDescriptor* field) const {
    return *static_cast<const RepeatedField<T>*>(
        RepeatedContainerForRead(message, field, CppTypeOf<T>()));
  }
  template <typename T>
  RepeatedField<T>* MutableRepeatedContainer(Message* message,
                                             const FieldDescriptor* field) const {
    return static_cast<RepeatedField<T>*>(
        MutableRawRepeatedField(message, field, CppTypeOf<T>(), -1, nullptr));
  }
  const void* RepeatedContainerForRead(const Message& message, const FieldDescriptor* field,
                                      FieldDescriptor::CppType cpp_type) const;
  // The field's own storage object (a map field's MapFieldBase, not its
  // entries view), for the repeated-field accessors.
  void* RepeatedFieldStorage(Message* message, const FieldDescriptor* field,
                             FieldDescriptor::CppType cpp_type,
                             const Descriptor* message_type) const;
  // The shared accessor for the repeated field's value type (a map field
  // gets the map accessor, which works on its MapFieldBase).
  const internal::RepeatedFieldAccessor* RepeatedAccessorFor(const FieldDescriptor* field) const;

  // --- Listing and oneofs ----------------------------------------------------------
  // The fields that are set, extensions included, by ascending number. The
  // default instance lists nothing.
  void ListSetFields(const Message& message,
                     std::vector<const FieldDescriptor*>* output) const;
  void ListSetFieldsForOutput(const Message& message,
                              std::vector<const FieldDescriptor*>* output) const;
  // As ListSetFields, leaving out the extensions (which a whole-message
  // operation reaches through the extension set at once).
  void ListSetFieldsWithoutExtensions(const Message& message,
                                      std::vector<const FieldDescriptor*>* output) const;
  // Whether the type has an extension set (declares an extension range).
  bool HasExtensionSet() const { return layout_.extension_set_offset != -1; }
  // The member of the oneof that is set, or null.
  const FieldDescriptor* ActiveOneofField(const Message& message,
                                          const OneofDescriptor* oneof) const;
  bool OneofIsSet(const Message& message, const OneofDescriptor* oneof) const;

  // --- Map fields ------------------------------------------------------------------
  // Each first checks that the field is a map field. The key and value
  // operations belong to the map field layer, which defines them.
  bool MapHasKey(const Message& message, const FieldDescriptor* field,
                 const MapKey& key) const;
  bool InsertOrLookupMapValue(Message* message, const FieldDescriptor* field,
                              const MapKey& key, MapValueRef* value) const;
  bool LookupMapValue(const Message& message, const FieldDescriptor* field,
                      const MapKey& key, MapValueConstRef* value) const;
  bool DeleteMapValue(Message* message, const FieldDescriptor* field,
                      const MapKey& key) const;
  MapEntryCursor MapBegin(Message* message, const FieldDescriptor* field) const;
  MapEntryCursor MapEnd(Message* message, const FieldDescriptor* field) const;
  int MapSize(const Message& message, const FieldDescriptor* field) const;
  const MapFieldBase* GetMapData(const Message& message, const FieldDescriptor* field) const;
  MapFieldBase* MapDataForWrite(Message* message, const FieldDescriptor* field) const;

  // --- Unknown fields, extensions and inspection ------------------------------------
  // The shared empty set when the message has no container.
  const UnknownFieldSet& UnknownFieldsOrEmpty(const Message& message) const;
  // Creates the container when the message has none.
  UnknownFieldSet* UnknownFieldsForWrite(Message* message) const;
  internal::InternalMetadata* MutableMetadataWord(Message* message) const;
  // Meaningful only for types with an extension set.
  const internal::ExtensionSet& ExtensionSetOf(const Message& message) const;
  internal::ExtensionSet* MutableExtensionSetOf(Message* message) const;
  const FieldDescriptor* FindExtensionByNumber(int number) const;
  const FieldDescriptor* FindExtensionByTextName(const std::string& name) const;
  // An estimate of the memory the message uses, its own object included.
  uint64_t SpaceUsedBytes(const Message& message) const;
  static bool FieldHasLazyOption(const FieldDescriptor* field);
  static bool VerifiesLazyFieldEagerly(const FieldDescriptor* field);

  // --- Swapping ------------------------------------------------------------------------
  // Exchanges the whole contents of two messages of this reflection's
  // class. Across arenas the contents are copied, so each arena keeps
  // owning only what it allocated.
  void Swap(Message* message1, Message* message2) const;
  // Exchanges the listed fields (a oneof once, however many members are
  // listed), with their presence.
  void SwapFields(Message* message1, Message* message2,
                  const std::vector<const FieldDescriptor*>& fields) const;
  // Pointer-moving variants that ignore arenas; the caller vouches that both
  // messages live on the same arena.
  void SwapShallow(Message* message1, Message* message2) const;
  void SwapFieldsShallow(Message* message1, Message* message2,
                         const std::vector<const FieldDescriptor*>& fields) const;

  // --- Usage reports ----------------------------------------------------------------------
  // Each writes one FATAL record, which throws FatalException.
  [[noreturn]] static void ReportUsageError(const Descriptor* type,
                                            const FieldDescriptor* field,
                                            const char* method, const char* problem);
  [[noreturn]] static void ReportCppTypeError(const Descriptor* type,
                                              const FieldDescriptor* field,
                                              const char* method,
                                              FieldDescriptor::CppType expected);
  [[noreturn]] static void ReportEnumTypeError(const Descriptor* type,
                                               const FieldDescriptor* field,
                                               const char* method,
                                               const EnumValueDescriptor* value);

  // --- Layout mechanics, shared by the reflective layers -----------------------------------
  static uint32_t FieldOffset(const ReflectionLayout& layout, const FieldDescriptor* field);
  // Presence of a singular field outside extensions and real oneofs: its
  // has-bit, or, without one, a value other than the default zero.
  bool HasBit(const Message& message, const FieldDescriptor* field) const;
  void SetPresenceBit(Message* message, const FieldDescriptor* field) const;
  void ClearPresenceBit(Message* message, const FieldDescriptor* field) const;
  uint32_t OneofCaseWord(const Message& message, const OneofDescriptor* oneof) const;
  // Stores a singular scalar (enum numbers as int32) and records presence,
  // switching a real oneof to the field first.
  template <typename T>
  void StoreField(Message* message, const FieldDescriptor* field, T value) const;
  // A oneof of exactly one field marked tvx3 `optional`.
  static bool IsSyntheticOneof(const OneofDescriptor* oneof);
  // The field's real oneof, or null (no oneof, or a synthetic one).
  static const OneofDescriptor* RealOneofOf(const FieldDescriptor* field);

 private:
  template <typename T>
  static constexpr FieldDescriptor::CppType CppTypeOf();

  // The standard checks: containing type, then the label, then (when
  // `cpp_type` is not 0) the value type.
  void CheckSingular(const FieldDescriptor* field, const char* method,
                     int cpp_type) const {
    if (field->containing_type() != type_) {
      ReportUsageError(type_, field, method, "Field does not match message type.");
    }
    if (field->is_repeated()) {
      ReportUsageError(type_, field, method,
                       "Field is repeated; the method requires a singular field.");
    }
    if (cpp_type != 0 && field->cpp_type() != cpp_type) {
      ReportCppTypeError(type_, field, method, FieldDescriptor::CppType(cpp_type));
    }
  }
  void CheckRepeated(const FieldDescriptor* field, const char* method,
                     int cpp_type) const {
    if (field->containing_type() != type_) {
      ReportUsageError(type_, field, method, "Field does not match message type.");
    }
    if (!field->is_repeated()) {
      ReportUsageError(type_, field, method,
                       "Field is singular; the method requires a repeated field.");
    }
    if (cpp_type != 0 && field->cpp_type() != cpp_type) {
      ReportCppTypeError(type_, field, method, FieldDescriptor::CppType(cpp_type));
    }
  }
  void CheckEnumValueType(const FieldDescriptor* field, const char* method,
                          const EnumValueDescriptor* value) const;
  // The field must be a map field (FieldDescriptor::is_map).
  void CheckMapField(const FieldDescriptor* field, const char* method) const;

  // Raw storage at the field's offset.
  template <typename T>
  const T& GetRaw(const Message& message, const FieldDescriptor* field) const {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&message) +
                                       FieldOffset(layout_, field));
  }
  template <typename T>
  T* MutableRaw(Message* message, const FieldDescriptor* field) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(message) +
                                FieldOffset(layout_, field));
  }
  // The field's string when it holds one through its tagged word (tag bit
  // masked), else null.
  const std::string* StringWordPointer(const Message& message,
                                       const FieldDescriptor* field) const;
  // The default instance's string pointer at the field's offset (tag bit
  // masked): what an unset string word holds.
  const std::string* DefaultStringPointer(const FieldDescriptor* field) const;
  bool IsInlineString(const FieldDescriptor* field) const;
  uint32_t* MutableOneofCase(Message* message, const OneofDescriptor* oneof) const;
  uint32_t* MutablePresenceWords(Message* message) const;
  int32_t PresenceIndex(const FieldDescriptor* field) const {
    return layout_.presence_words_offset == -1 ? -1 : layout_.presence_bits[field->index()];
  }
  // The arena recorded in the message's metadata word (also one it owns).
  Arena* MessageArena(const Message& message) const;

  // Shared bodies of the typed accessors.
  template <typename T>
  T GetScalar(const Message& message, const FieldDescriptor* field, T default_value) const;
  template <typename T>
  RepeatedField<T>* MutableRepeatedScalars(Message* message,
                                           const FieldDescriptor* field) const {
    return MutableRaw<RepeatedField<T>>(message, field);
  }
  void StoreEnumNumber(Message* message, const FieldDescriptor* field, int value) const;
  // Sends a closed enum's undeclared number to the unknown fields; true when
  // it did.
  bool DivertUndeclaredEnumNumber(Message* message, const FieldDescriptor* field,
                                  int value) const;
  const std::string& StringReference(const Message& message,
                                     const FieldDescriptor* field) const;
  // The container repeated pointer operations work on: the write view of a
  // map field, else the field's own container.
  RepeatedPtrFieldBase* MutablePtrContainer(Message* message,
                                            const FieldDescriptor* field) const;
  const RepeatedPtrFieldBase& PtrContainer(const Message& message,
                                           const FieldDescriptor* field) const;
  void CollectSetFields(const Message& message, bool with_extensions,
                        std::vector<const FieldDescriptor*>* output) const;

  // Swap internals.
  void SwapField(Message* message1, Message* message2, const FieldDescriptor* field) const;
  void SwapFieldShallow(Message* message1, Message* message2,
                        const FieldDescriptor* field) const;
  void SwapOneofMembers(Message* message1, Message* message2,
                        const OneofDescriptor* oneof) const;
  void SwapOneofMembersShallow(Message* message1, Message* message2,
                               const OneofDescriptor* oneof) const;
  void SwapFieldsImpl(Message* message1, Message* message2,
                      const std::vector<const FieldDescriptor*>& fields, bool shallow) const;
  void SwapPresenceBit(Message* message1, Message* message2,
                       const FieldDescriptor* field) const;
  void SwapPresenceWords(Message* message1, Message* message2) const;
  void SwapMessageArrayField(Message* message1, Message* message2,
                             const FieldDescriptor* field) const;
  void SwapMessageArrayFieldShallow(Message* message1, Message* message2,
                                    const FieldDescriptor* field) const;
  void SwapInPlaceString(Message* message1, Message* message2,
                         const FieldDescriptor* field) const;
  void SwapStringField(Message* message1, Message* message2,
                       const FieldDescriptor* field) const;
  void SwapMessageField(Message* message1, Arena* arena1, Message* message2, Arena* arena2,
                        const FieldDescriptor* field) const;
  void SetStringByValue(Message* message, const FieldDescriptor* field,
                        std::string value) const {
    SetString(message, field, std::move(value));
  }
  void CheckSwapArgument(const Message* message, const char* operation, bool first) const;

  // Where ResetFloatingFieldsWithoutPresence stores, and what: each
  // field's offset and the bits of its default.
  struct FloatingDefaults {
    struct Double {
      uint32_t offset;
      uint64_t bits;
    };
    struct Float {
      uint32_t offset;
      uint32_t bits;
    };
    std::vector<Double> doubles;
    std::vector<Float> floats;
  };
  // The type's list, made once, on the first call. Not in the constructor:
  // the fields of a generated type may still wait for their types to be
  // resolved, which takes the pool's lock, and generated metadata is made
  // on paths that may hold that lock already.
  const FloatingDefaults& FloatingFieldsWithoutPresence() const {
    std::call_once(floating_defaults_once_, [this] { CollectFloatingDefaults(); });
    return floating_defaults_;
  }
  void CollectFloatingDefaults() const;

  const Descriptor* type_;
  ReflectionLayout layout_;
  const DescriptorPool* pool_;
  MessageFactory* factory_;
  int32_t last_field_index_;
  mutable std::once_flag floating_defaults_once_;
  mutable FloatingDefaults floating_defaults_;
};

inline void Reflection::ResetFloatingFieldsWithoutPresence(Message* message) const {
  // The default instance holds the defaults already, and may be shared.
  if (message == layout_.prototype) return;
  const FloatingDefaults& defaults = FloatingFieldsWithoutPresence();
  char* base = reinterpret_cast<char*>(message);
  for (const FloatingDefaults::Double& slot : defaults.doubles) {
    std::memcpy(base + slot.offset, &slot.bits, sizeof(slot.bits));
  }
  for (const FloatingDefaults::Float& slot : defaults.floats) {
    std::memcpy(base + slot.offset, &slot.bits, sizeof(slot.bits));
  }
}

template <typename T>
constexpr FieldDescriptor::CppType Reflection::CppTypeOf() {
  if constexpr (std::is_same_v<T, int32_t>) return FieldDescriptor::CPPTYPE_INT32;
  if constexpr (std::is_same_v<T, int64_t>) return FieldDescriptor::CPPTYPE_INT64;
  if constexpr (std::is_same_v<T, uint32_t>) return FieldDescriptor::CPPTYPE_UINT32;
  if constexpr (std::is_same_v<T, uint64_t>) return FieldDescriptor::CPPTYPE_UINT64;
  if constexpr (std::is_same_v<T, float>) return FieldDescriptor::CPPTYPE_FLOAT;
  if constexpr (std::is_same_v<T, double>) return FieldDescriptor::CPPTYPE_DOUBLE;
  if constexpr (std::is_same_v<T, bool>) return FieldDescriptor::CPPTYPE_BOOL;
  if constexpr (std::is_same_v<T, std::string>) return FieldDescriptor::CPPTYPE_STRING;
  return FieldDescriptor::CppType(0);
}

inline uint32_t Reflection::FieldOffset(const ReflectionLayout& layout,
                                        const FieldDescriptor* field) {
  const OneofDescriptor* oneof = RealOneofOf(field);
  const uint32_t word =
      oneof != nullptr
          ? layout.field_offsets[field->containing_type()->field_count() + oneof->index()]
          : layout.field_offsets[field->index()];
  switch (field->type()) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_BYTES:
      return word & 0x7FFFFFFEu;
    default:
      return word & 0x7FFFFFFFu;
  }
}

inline bool Reflection::IsSyntheticOneof(const OneofDescriptor* oneof) {
  return oneof->field_count() == 1 && oneof->field(0)->tvx3_optional();
}

inline const OneofDescriptor* Reflection::RealOneofOf(const FieldDescriptor* field) {
  const OneofDescriptor* oneof = field->containing_oneof();
  if (oneof == nullptr || IsSyntheticOneof(oneof)) return nullptr;
  return oneof;
}

inline uint32_t Reflection::OneofCaseWord(const Message& message,
                                          const OneofDescriptor* oneof) const {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&message) +
                                            layout_.oneof_cases_offset + 4 * oneof->index());
}

inline uint32_t* Reflection::MutableOneofCase(Message* message,
                                              const OneofDescriptor* oneof) const {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(message) +
                                     layout_.oneof_cases_offset + 4 * oneof->index());
}

template <typename T>
void Reflection::StoreField(Message* message, const FieldDescriptor* field, T value) const {
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    uint32_t* case_word = MutableOneofCase(message, oneof);
    if (*case_word != static_cast<uint32_t>(field->number())) ClearOneof(message, oneof);
    *MutableRaw<T>(message, field) = value;
    *case_word = static_cast<uint32_t>(field->number());
    return;
  }
  *MutableRaw<T>(message, field) = value;
  SetPresenceBit(message, field);
}

// Looks a value up by short name; stores its number and answers true when
// found.
bool EnumNumberForName(const EnumDescriptor* enum_type, const std::string& name, int* number);
// The short name of the value with that number, or the empty string.
const std::string& EnumNameForNumber(const EnumDescriptor* enum_type, int number);
bool FieldFileIsTvx3(const FieldDescriptor* field);
// Whether the field's strings must be valid UTF-8: a parse refuses an
// invalid value, and writing one reports it.
bool FieldChecksUtf8(const FieldDescriptor* field);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTION_H_
