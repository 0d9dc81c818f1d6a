// ExtensionSet: the extension fields present in one message, each an
// Extension record under its field number.
//
// Storage is a flat array of (number, record) kept sorted by number, grown
// 1, 4, 16, 64, 256; a set that needs more than 256 entries moves to map
// mode for good. Both modes iterate in ascending number order, which the
// writers rely on. `flat_size_` == 0xFFFF marks map mode, and generated
// writers test `flat_size_` != 0 to see whether any entry exists.
//
// A set keeps every record it ever held, cleared or not, so a reused message
// set holds a record for every type id it ever read. So that Clear need not
// walk them all, the flat array's records are split in 32 classes by index
// modulo 32, and `visit_mask_` has a class's bit clear only while every record
// of the class holds nothing (a singular one marked cleared, or a repeated
// one emptied whose container no caller holds, see map mode below): Clear
// visits only the classes whose bit is set. Every way to a record that can be changed
// (LookupEntry, Insert, the parse's ItemRecord) sets the record's bit;
// inserting or removing moves records to other indices, so it sets them all.
// Those same ways clear a repeated record's `is_emptied`, which Clear sets
// when it empties one no caller holds: the size and write walks step over
// such a record as over a cleared singular one.
//
// Map mode keeps every record in one store (LargeStore): the records in the
// order they came (Erase moves the last one into the gap), a hash index from
// number to record, and `live`, the records that may hold a value, sorted
// by number. The others are dormant: records that Clear emptied (singular
// ones cleared, repeated ones without elements) kept only for their
// storage. Clear takes the records of `live` out of it, but for a repeated
// record whose container was handed out (HandOutRepeatedContainer): its
// holder may fill it later without asking the set, so it stays live. Every
// way to a record that can be changed puts it back in `live`, the record
// staying where it is. So Clear, the sizes, the writers and the
// initialization check walk `live` alone, and a reused set that has seen
// many numbers pays for the records its last payload set.
//
// With a null arena the set owns its storage and every value; with an arena
// everything it allocates (map mode's store excepted) comes from that arena.
//
// One number may be declared by several declarations of different kinds:
// registered for the containing type, and declared again by other pools
// (each with its own field type, label and message type, maybe of one
// name). A record remembers what declared it: its kind (`type` and
// `is_repeated`, see IsOfKind) and, for messages, the type of the messages
// it holds. Every accessor, the merges and the parses compare their
// caller's declaration with it: a read of another kind or type sees the
// field absent (the default, size 0; an element of it is fatal as of a
// missing extension), a write or a parse replaces the record with a new one
// of the caller's kind (ReplaceRecord), and a merge gives it the source's;
// nothing of one kind is ever read as another. The kind costs a compare of
// two bytes; the message type a test of the held message's class.
//
// A null descriptor says that the number is an extension registered for the
// containing type: generated identifiers and the parsers' registry route
// pass null, reflection and the pool-driven parses the field's descriptor.
// The message-set item parse relies on it (ItemRecord). One test,
// HoldsMessageOf (HoldsMessagesOf for repeated records), decides whether a
// record holds the caller's message type; an accessor skips it only for a
// record made for the caller's very field (or, both without a descriptor,
// for the registered type), and every message accessor acts on its answer
// alike. Singular message records compare the message type only: a group
// and a message of one type read each other's value, a writer makes the
// record its own kind.
// When the record does not hold the caller's type, the reads (GetMessage,
// reflection's GetMessage) give the caller's default, the presence tests
// (HasMessage, and so HasExtension and reflection's HasField) say false, the
// writers and the parses (MutableMessage, ItemRecord) give the record a new
// message of the caller's type, as a new record would have,
// SetAllocatedMessage replaces the value, the releases give null and leave
// the record as it is, and MergeFrom gives the record a new message of the
// source's type before merging. No accessor hands out a message of another
// type, and none aborts on one. The record serializes as what it holds.
#ifndef VELTRA_TARVEX_EXTENSION_SET_H_
#define VELTRA_TARVEX_EXTENSION_SET_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/cached_size.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

class Descriptor;
class FieldDescriptor;
class Message;
class MessageLite;
class UnknownFieldSet;

namespace io {
class CodedInputStream;
class CodedOutputStream;
}  // namespace io

namespace internal {

class ChunkedParseInput;
class ChunkedSerializeOutput;
class InternalMetadata;
class MessageSetFieldSkipper;

// The value kind and wire type of a field type; 0 and -1 outside 1 to 18.
inline int ExtensionCppTypeOf(uint8_t type) {
  return type <= WireFormatLite::MAX_FIELD_TYPE
             ? WireFormatLite::kFieldTypeToCppType[type]
             : 0;
}
inline int ExtensionWireTypeOf(uint8_t type) {
  return type <= WireFormatLite::MAX_FIELD_TYPE
             ? WireFormatLite::kFieldTypeToWireType[type]
             : -1;
}

// Number of bytes of the four one-byte tags of a message-set item.
inline constexpr int kMessageSetItemTagsSize = 4;

class ExtensionSet {
 public:
  using FieldType = uint8_t;
  class LazyMessageExtension;

  // One extension field.
  struct Extension {
    union {
      int32_t int32_t_value;
      int64_t int64_t_value;
      uint32_t uint32_t_value;
      uint64_t uint64_t_value;
      float float_value;
      double double_value;
      bool bool_value;
      int enum_value;
      std::string* string_value;
      MessageLite* message_value;
      LazyMessageExtension* lazymessage_value;
      // Any repeated container; its kind follows from `type`.
      void* repeated_value;
    };
    FieldType type;
    bool is_repeated;
    // Singular extensions only: the value was cleared (bit 0 is tested).
    uint8_t is_cleared : 1;
    // Singular message records only, and only read while `descriptor` is
    // null: the number's registered message type is known to have no
    // required fields, so an empty item of it parses to nothing and is
    // stepped over (set by ItemRecord, kept by Clear).
    uint8_t item_has_no_required_fields : 1;
    // Repeated records only: the container was handed to a caller that may
    // keep it (HandOutRepeatedContainer), so Clear keeps the record live.
    uint8_t container_handed_out : 1;
    // Repeated records only: Clear emptied the container, and no way to the
    // record that can change it (LookupEntry, Insert) was taken since.
    uint8_t is_emptied : 1;
    // Singular message extensions only: the value is a LazyMessageExtension.
    uint8_t is_lazy : 4;
    bool is_packed;
    // Payload size of a packed extension, stored by the set's const ByteSize
    // (possibly from several threads at once).
    CachedSize cached_size;
    const FieldDescriptor* descriptor;

    // Whether the walks over values step over the record: a cleared
    // singular one, or a repeated one Clear emptied (is_emptied).
    bool IsSetAside() const {
      return is_repeated ? is_emptied != 0 : (is_cleared & 1) != 0;
    }
    // Element count of a repeated record.
    int GetSize() const;
    // Repeated: empties the container, keeping string and message elements
    // for reuse. Singular: marks the record cleared, keeping its value.
    void Clear();
    // Frees what the record owns; only for sets without an arena.
    void Free();
    bool IsInitialized() const;

    uint64_t ByteSize(int number);
    uint8_t* WriteTo(const MessageLite* extendee, int number, uint8_t* target,
                     ChunkedSerializeOutput* output) const;
    uint64_t MessageSetItemByteSize(int number);
    uint8_t* WriteMessageSetItem(const MessageLite* extendee, int number,
                                 uint8_t* target,
                                 ChunkedSerializeOutput* output) const;
  };

  // One slot of the flat array.
  struct KeyValue {
    int number;
    Extension extension;
  };

  // Map mode's storage (see the top of this file).
  struct LargeStore {
    struct Entry {
      int number;
      // In `live`.
      bool live;
      Extension extension;
    };
    // A number and the index of its record in `records`.
    struct Ref {
      int number;
      uint32_t index;
    };
    std::deque<Entry> records;
    // Open addressing, linear probing, over a power of two of slots at least
    // twice the records; a slot holds index + 1, 0 when empty.
    std::vector<Ref> slots;
    // Ascending number.
    std::vector<Ref> live;
  };

  static constexpr uint16_t kMapModeSize = 0xFFFF;
  static constexpr int kMaximumFlatCapacity = 256;

  constexpr ExtensionSet() : ExtensionSet(nullptr) {}
  explicit constexpr ExtensionSet(Arena* arena)
      : arena_(arena),
        flat_capacity_(0),
        flat_size_(0),
        visit_mask_(0),
        flat_(nullptr) {}
  ExtensionSet(const ExtensionSet&) = delete;
  ExtensionSet& operator=(const ExtensionSet&) = delete;
  ~ExtensionSet();

  // --- Registration (start-up only) -----------------------------------------
  static void RegisterExtension(const MessageLite* containing_type, int number,
                                FieldType type, bool is_repeated,
                                bool is_packed);
  static void RegisterEnumExtension(const MessageLite* containing_type,
                                    int number, FieldType type,
                                    bool is_repeated, bool is_packed,
                                    EnumValidityFunction* is_valid);
  static void RegisterMessageExtension(const MessageLite* containing_type,
                                       int number, FieldType type,
                                       bool is_repeated, bool is_packed,
                                       const MessageLite* prototype);

  // --- Storage ----------------------------------------------------------------
  Arena* GetArena() const { return arena_; }
  bool is_large() const { return flat_size_ == kMapModeSize; }
  uint16_t flat_size() const { return flat_size_; }
  uint16_t flat_capacity() const { return flat_capacity_; }

  // The record under `number` (cleared ones included), or null.
  const Extension* FindOrNull(int number) const;
  // The record to change under `number`, or null.
  Extension* LookupEntry(int number) {
    if (TVX_PREDICT_FALSE(is_large())) return LookupLargeEntry(number);
    Extension* extension = const_cast<Extension*>(FindOrNull(number));
    if (extension != nullptr) {
      MarkToVisit(extension);
      extension->is_emptied = 0;
    }
    return extension;
  }
  // Finds or creates the record; a new record is all zero.
  std::pair<Extension*, bool> Insert(int number);
  // Insert, then records `descriptor`. Returns whether the record is new.
  bool InsertOrFind(int number, const FieldDescriptor* descriptor,
                    Extension** result) {
    auto [extension, inserted] = Insert(number);
    extension->descriptor = descriptor;
    *result = extension;
    return inserted;
  }
  // Makes room for `minimum` entries, moving to map mode beyond 256.
  void GrowCapacity(size_t minimum);
  // Removes the entry without freeing its value.
  void Erase(int number);
  // Whether a singular record is present, whatever its kind.
  bool Has(int number) const;
  // Whether a singular record of field type `type` is present (not for
  // messages: HasMessage).
  bool Has(int number, FieldType type) const {
    const Extension* extension = FindOrNull(number);
    return extension != nullptr && (extension->is_cleared & 1) == 0 &&
           IsOfKind(*extension, type, false);
  }
  int NumExtensions() const;
  // The element count of a repeated record of field type `type`; 0 for a
  // record of another kind (not for messages: RepeatedMessagesSize).
  int RepeatedSize(int number, FieldType type) const;
  FieldType ExtensionType(int number) const;
  void ClearExtension(int number);

  // Calls visit(number, record) in ascending number order.
  template <typename Visit>
  void ForEach(Visit visit);
  template <typename Visit>
  void ForEach(Visit visit) const;
  // As ForEach in ascending number order, leaving out records that hold no
  // value and that no walk over values needs (the dormant ones of map mode);
  // the walks still test each record visited for being set aside.
  template <typename Visit>
  void ForEachLive(Visit visit);
  template <typename Visit>
  void ForEachLive(Visit visit) const;

  // --- Kinds ------------------------------------------------------------------------
  // A record's kind is what declared it: its field type and whether it is
  // repeated (see the top of this file). Every accessor compares it with its
  // caller's declaration.
  static bool IsOfKind(const Extension& extension, FieldType type, bool repeated) {
    return extension.type == type && extension.is_repeated == repeated;
  }

  // --- Scalar accessors ---------------------------------------------------------
  int32_t GetInt32(int number, FieldType type, int32_t default_value) const {
    return GetScalar<int32_t>(number, type, default_value);
  }
  int64_t GetInt64(int number, FieldType type, int64_t default_value) const {
    return GetScalar<int64_t>(number, type, default_value);
  }
  uint32_t GetUInt32(int number, FieldType type, uint32_t default_value) const {
    return GetScalar<uint32_t>(number, type, default_value);
  }
  uint64_t GetUInt64(int number, FieldType type, uint64_t default_value) const {
    return GetScalar<uint64_t>(number, type, default_value);
  }
  float GetFloat(int number, FieldType type, float default_value) const {
    return GetScalar<float>(number, type, default_value);
  }
  double GetDouble(int number, FieldType type, double default_value) const {
    return GetScalar<double>(number, type, default_value);
  }
  bool GetBool(int number, FieldType type, bool default_value) const {
    return GetScalar<bool>(number, type, default_value);
  }
  int GetEnum(int number, FieldType type, int default_value) const {
    return GetScalar<int32_t>(number, type, default_value);
  }

  const int32_t& GetInt32Reference(int number, FieldType type, const int32_t& d) const {
    return GetScalarReference<int32_t>(number, type, d);
  }
  const int64_t& GetInt64Reference(int number, FieldType type, const int64_t& d) const {
    return GetScalarReference<int64_t>(number, type, d);
  }
  const uint32_t& GetUInt32Reference(int number, FieldType type, const uint32_t& d) const {
    return GetScalarReference<uint32_t>(number, type, d);
  }
  const uint64_t& GetUInt64Reference(int number, FieldType type, const uint64_t& d) const {
    return GetScalarReference<uint64_t>(number, type, d);
  }
  const float& GetFloatReference(int number, FieldType type, const float& d) const {
    return GetScalarReference<float>(number, type, d);
  }
  const double& GetDoubleReference(int number, FieldType type, const double& d) const {
    return GetScalarReference<double>(number, type, d);
  }
  const bool& GetBoolReference(int number, FieldType type, const bool& d) const {
    return GetScalarReference<bool>(number, type, d);
  }
  const int& GetEnumReference(int number, FieldType type, const int& d) const {
    return GetScalarReference<int32_t>(number, type, d);
  }

  void SetInt32(int number, FieldType type, int32_t value,
                const FieldDescriptor* descriptor) {
    SetScalar<int32_t>(number, type, value, descriptor);
  }
  void SetInt64(int number, FieldType type, int64_t value,
                const FieldDescriptor* descriptor) {
    SetScalar<int64_t>(number, type, value, descriptor);
  }
  void SetUInt32(int number, FieldType type, uint32_t value,
                 const FieldDescriptor* descriptor) {
    SetScalar<uint32_t>(number, type, value, descriptor);
  }
  void SetUInt64(int number, FieldType type, uint64_t value,
                 const FieldDescriptor* descriptor) {
    SetScalar<uint64_t>(number, type, value, descriptor);
  }
  void SetFloat(int number, FieldType type, float value,
                const FieldDescriptor* descriptor) {
    SetScalar<float>(number, type, value, descriptor);
  }
  void SetDouble(int number, FieldType type, double value,
                 const FieldDescriptor* descriptor) {
    SetScalar<double>(number, type, value, descriptor);
  }
  void SetBool(int number, FieldType type, bool value,
               const FieldDescriptor* descriptor) {
    SetScalar<bool>(number, type, value, descriptor);
  }
  void SetEnum(int number, FieldType type, int value,
               const FieldDescriptor* descriptor) {
    SetScalar<int32_t>(number, type, value, descriptor);
  }

  // Repeated elements: a missing extension, or a record of another kind,
  // is fatal (the line names the family); the index is not checked.
  int32_t GetRepeatedInt32(int number, FieldType type, int index) const {
    return Elements<int>(number, type, 380, false)->Get(index);
  }
  int64_t GetRepeatedInt64(int number, FieldType type, int index) const {
    return Elements<long>(number, type, 381, false)->Get(index);
  }
  uint32_t GetRepeatedUInt32(int number, FieldType type, int index) const {
    return Elements<unsigned int>(number, type, 382, false)->Get(index);
  }
  uint64_t GetRepeatedUInt64(int number, FieldType type, int index) const {
    return Elements<unsigned long>(number, type, 383, false)->Get(index);
  }
  float GetRepeatedFloat(int number, FieldType type, int index) const {
    return Elements<float>(number, type, 384, false)->Get(index);
  }
  double GetRepeatedDouble(int number, FieldType type, int index) const {
    return Elements<double>(number, type, 385, false)->Get(index);
  }
  bool GetRepeatedBool(int number, FieldType type, int index) const {
    return Elements<bool>(number, type, 386, false)->Get(index);
  }
  int GetRepeatedEnum(int number, FieldType type, int index) const {
    return Elements<int>(number, type, 515, true)->Get(index);
  }

  const int32_t& GetRepeatedInt32Reference(int number, FieldType type, int index) const {
    return Elements<int>(number, type, 380, false)->Get(index);
  }
  const int64_t& GetRepeatedInt64Reference(int number, FieldType type, int index) const {
    return Elements<long>(number, type, 381, false)->Get(index);
  }
  const uint32_t& GetRepeatedUInt32Reference(int number, FieldType type, int index) const {
    return Elements<unsigned int>(number, type, 382, false)->Get(index);
  }
  const uint64_t& GetRepeatedUInt64Reference(int number, FieldType type, int index) const {
    return Elements<unsigned long>(number, type, 383, false)->Get(index);
  }
  const float& GetRepeatedFloatReference(int number, FieldType type, int index) const {
    return Elements<float>(number, type, 384, false)->Get(index);
  }
  const double& GetRepeatedDoubleReference(int number, FieldType type, int index) const {
    return Elements<double>(number, type, 385, false)->Get(index);
  }
  const bool& GetRepeatedBoolReference(int number, FieldType type, int index) const {
    return Elements<bool>(number, type, 386, false)->Get(index);
  }
  const int& GetRepeatedEnumReference(int number, FieldType type, int index) const {
    return Elements<int>(number, type, 522, true)->Get(index);
  }

  void SetRepeatedInt32(int number, FieldType type, int index, int32_t value) {
    Elements<int>(number, type, 380, false)->Set(index, value);
  }
  void SetRepeatedInt64(int number, FieldType type, int index, int64_t value) {
    Elements<long>(number, type, 381, false)->Set(index, value);
  }
  void SetRepeatedUInt32(int number, FieldType type, int index, uint32_t value) {
    Elements<unsigned int>(number, type, 382, false)->Set(index, value);
  }
  void SetRepeatedUInt64(int number, FieldType type, int index, uint64_t value) {
    Elements<unsigned long>(number, type, 383, false)->Set(index, value);
  }
  void SetRepeatedFloat(int number, FieldType type, int index, float value) {
    Elements<float>(number, type, 384, false)->Set(index, value);
  }
  void SetRepeatedDouble(int number, FieldType type, int index, double value) {
    Elements<double>(number, type, 385, false)->Set(index, value);
  }
  void SetRepeatedBool(int number, FieldType type, int index, bool value) {
    Elements<bool>(number, type, 386, false)->Set(index, value);
  }
  void SetRepeatedEnum(int number, FieldType type, int index, int value) {
    Elements<int>(number, type, 529, true)->Set(index, value);
  }

  void AddInt32(int number, FieldType type, bool packed, int32_t value,
                const FieldDescriptor* descriptor) {
    AddScalar<int>(number, type, packed, value, descriptor);
  }
  void AddInt64(int number, FieldType type, bool packed, int64_t value,
                const FieldDescriptor* descriptor) {
    AddScalar<long>(number, type, packed, value, descriptor);
  }
  void AddUInt32(int number, FieldType type, bool packed, uint32_t value,
                 const FieldDescriptor* descriptor) {
    AddScalar<unsigned int>(number, type, packed, value, descriptor);
  }
  void AddUInt64(int number, FieldType type, bool packed, uint64_t value,
                 const FieldDescriptor* descriptor) {
    AddScalar<unsigned long>(number, type, packed, value, descriptor);
  }
  void AddFloat(int number, FieldType type, bool packed, float value,
                const FieldDescriptor* descriptor) {
    AddScalar<float>(number, type, packed, value, descriptor);
  }
  void AddDouble(int number, FieldType type, bool packed, double value,
                 const FieldDescriptor* descriptor) {
    AddScalar<double>(number, type, packed, value, descriptor);
  }
  void AddBool(int number, FieldType type, bool packed, bool value,
               const FieldDescriptor* descriptor) {
    AddScalar<bool>(number, type, packed, value, descriptor);
  }
  void AddEnum(int number, FieldType type, bool packed, int value,
               const FieldDescriptor* descriptor) {
    AddScalar<int>(number, type, packed, value, descriptor);
  }

  // --- Strings ------------------------------------------------------------------
  const std::string& GetString(int number, FieldType type,
                               const std::string& default_value) const;
  std::string* MutableString(int number, FieldType type,
                             const FieldDescriptor* descriptor);
  const std::string& GetRepeatedString(int number, FieldType type, int index) const;
  std::string* MutableRepeatedString(int number, FieldType type, int index);
  std::string* AddString(int number, FieldType type,
                         const FieldDescriptor* descriptor);

  // --- Messages -----------------------------------------------------------------
  // Whether the singular message record holds a message of the type its
  // caller asks for. A caller that reaches the message only through
  // reflection and its virtual operations names the type by its descriptor
  // (`type`, not null): any message of that descriptor is of it, whatever
  // its class. A caller that casts the message (generated code, `type`
  // null) names the class by its `prototype`: the message must be of that
  // class and, where one class serves several types (dynamic messages), of
  // the prototype's descriptor too.
  static bool HoldsMessageOf(const Extension& extension, const MessageLite* prototype,
                             const Descriptor* type);
  // Whether `message` is of the type a caller names as for HoldsMessageOf.
  static bool IsMessageOf(const MessageLite& message, const MessageLite* prototype,
                          const Descriptor* type);
  // Whether the repeated message record of field type `field_type` holds
  // messages of the type its caller names (as for HoldsMessageOf): every
  // element of a record, cleared ones kept for reuse included, is of one
  // class and type, so the first one answers; a record without elements
  // holds any type.
  static bool HoldsMessagesOf(const Extension& extension, FieldType field_type,
                              const MessageLite* prototype, const Descriptor* type);
  // Whether a singular message extension is present as the caller's type
  // (named as for HoldsMessageOf): Has, and false for a record of another
  // type.
  bool HasMessage(int number, const MessageLite* prototype, const Descriptor* type) const;
  const MessageLite& GetMessage(int number,
                                const MessageLite& default_value) const;
  MessageLite* MutableMessage(int number, FieldType type,
                              const MessageLite& prototype,
                              const FieldDescriptor* descriptor);
  // Hands `message` (heap or any arena) to the set; null clears.
  void SetAllocatedMessage(int number, FieldType type,
                           const FieldDescriptor* descriptor,
                           MessageLite* message);
  // The caller guarantees `message` lives where the set's values live.
  void UnsafeArenaSetAllocatedMessage(int number, FieldType type,
                                      const FieldDescriptor* descriptor,
                                      MessageLite* message);
  // The message as a heap object the caller owns (a copy when the set has an
  // arena), or null; the entry is erased. `descriptor` is the caller's field
  // as for MutableMessage: a record of another type is not the caller's, and
  // gives null, staying as it is.
  MessageLite* ReleaseMessage(int number, const MessageLite& prototype,
                              const FieldDescriptor* descriptor = nullptr);
  MessageLite* UnsafeArenaReleaseMessage(int number, const MessageLite& prototype,
                                         const FieldDescriptor* descriptor = nullptr);
  // Repeated messages. The caller names its type as for HoldsMessageOf: a
  // generated caller by its `prototype` (`message_type` null), reflection by
  // `message_type`. A record of another kind or type reads as absent (size
  // 0, and an element of it is fatal as of a missing extension); AddMessage
  // gives such a record a new container of the caller's type. A new element
  // is of the class of the record's first one, so the record stays of one
  // class.
  int RepeatedMessagesSize(int number, FieldType type, const MessageLite* prototype,
                           const Descriptor* message_type) const;
  const MessageLite& GetRepeatedMessage(int number, FieldType type,
                                        const MessageLite* prototype,
                                        const Descriptor* message_type, int index) const;
  MessageLite* MutableRepeatedMessage(int number, FieldType type,
                                      const MessageLite* prototype,
                                      const Descriptor* message_type, int index);
  MessageLite* AddMessage(int number, FieldType type,
                          const MessageLite& prototype,
                          const FieldDescriptor* descriptor);

  // --- Any repeated extension ---------------------------------------------------
  // The container of a repeated record of field type `type` (and, for
  // messages, of `message_type`), else `default_value`.
  const void* GetRawRepeatedField(int number, FieldType type, const Descriptor* message_type,
                                  const void* default_value) const;
  // The record's container, made when absent, for a caller that may keep it
  // and fill it later without asking the set: the record is marked handed
  // out, and Clear keeps it live from then on. The second form takes an
  // existing repeated record.
  void* HandOutRepeatedContainer(int number, FieldType type, bool packed,
                                 const FieldDescriptor* descriptor);
  void* HandOutRepeatedContainer(int number);
  // The same container for the library's own fills, which use it at once and
  // keep no pointer to it (the parsers, the reflective adds): nothing is
  // marked, and the record may still turn dormant when a Clear empties it.
  // Both give a record of another kind (or, with a message `descriptor`,
  // of another message type) a new empty container of the caller's.
  void* RepeatedContainerToFill(int number, FieldType type, bool packed,
                                const FieldDescriptor* descriptor);
  // The element operations below are fatal on a missing record or one of
  // another kind, as the element reads are.
  void RemoveLast(int number, FieldType type);
  MessageLite* ReleaseLast(int number, FieldType type, const Descriptor* message_type);
  MessageLite* UnsafeArenaReleaseLast(int number, FieldType type,
                                      const Descriptor* message_type);
  void SwapElements(int number, FieldType type, int index1, int index2);

  // --- Whole sets -----------------------------------------------------------------
  void Clear();
  void MergeFrom(const ExtensionSet& other);
  // Merges the record `other` of any set into this set's record `number`.
  void InternalExtensionMergeFrom(int number, const Extension& other);
  void Swap(ExtensionSet* other);
  void SwapStorage(ExtensionSet* other) {
    std::swap(arena_, other->arena_);
    std::swap(flat_capacity_, other->flat_capacity_);
    std::swap(flat_size_, other->flat_size_);
    std::swap(visit_mask_, other->visit_mask_);
    std::swap(flat_, other->flat_);
  }
  void SwapExtension(ExtensionSet* other, int number);
  void SwapExtensionSameArena(ExtensionSet* other, int number);
  bool IsInitialized() const;

  // --- Parsing from a coded stream --------------------------------------------------
  static bool FindExtensionInfoForTag(int wire_type, int field_number,
                                      ExtensionFinder* finder,
                                      ExtensionInfo* info,
                                      bool* was_packed_on_wire);
  static bool FindExtensionInfoFromTag(uint32_t tag, ExtensionFinder* finder,
                                       int* field_number, ExtensionInfo* info,
                                       bool* was_packed_on_wire);
  // The wire-type half of FindExtensionInfoForTag: whether a field of
  // `wire_type` holds the extension `info` describes. Every repeated
  // primitive also accepts the packed form, reported in *was_packed_on_wire.
  static bool AcceptsWireType(int wire_type, const ExtensionInfo& info,
                              bool* was_packed_on_wire) {
    const int expected = ExtensionWireTypeOf(info.type);
    *was_packed_on_wire = false;
    if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED &&
        info.is_repeated) {
      if (TVX_PREDICT_FALSE(static_cast<unsigned>(expected) > 5)) {
        ReportUnpackableWireType();
      }
      if (expected == WireFormatLite::WIRETYPE_VARINT ||
          expected == WireFormatLite::WIRETYPE_FIXED64 ||
          expected == WireFormatLite::WIRETYPE_FIXED32) {
        *was_packed_on_wire = true;
        return true;
      }
    }
    return wire_type == expected;
  }

  // Reads one field whose tag has been read. A known extension is stored;
  // anything else goes to the skipper, whose answer is returned.
  bool ParseField(uint32_t tag, io::CodedInputStream* input,
                  ExtensionFinder* finder, FieldSkipper* skipper);
  // ParseField with the registered extensions of `containing_type`, dropping
  // unknown fields or copying them to `unknown_fields`.
  bool ParseFieldSkipping(uint32_t tag, io::CodedInputStream* input,
                          const MessageLite* containing_type);
  bool ParseFieldKeepingUnknown(uint32_t tag, io::CodedInputStream* input,
                                const MessageLite* containing_type,
                                io::CodedOutputStream* unknown_fields);
  bool ParseFieldWithInfo(int number, bool was_packed_on_wire,
                          const ExtensionInfo& info,
                          io::CodedInputStream* input, FieldSkipper* skipper);
  // A whole message-set body; items of unknown type ids are appended to
  // `unknown_fields` as length-delimited fields numbered by the type id.
  bool ParseMessageSet(io::CodedInputStream* input,
                       const MessageLite* containing_type,
                       std::string* unknown_fields);
  bool ParseMessageSetWithFinder(io::CodedInputStream* input,
                                 ExtensionFinder* finder,
                                 FieldSkipper* skipper);
  // One item whose start tag has been read, up to its end tag.
  bool ParseMessageSetItemWithFinder(io::CodedInputStream* input,
                                     ExtensionFinder* finder,
                                     FieldSkipper* skipper);

  // --- Message sets of full messages from a coded stream ---------------------------
  // (extension_set_message_set_coded.cc)
  //
  // The body of a message-set message whose default instance is
  // `containing_type` (a Message): extensions come from the input's pool
  // when it carries one, else from the registered extensions; items of
  // unknown type ids and all other unknown fields go to `unknown_fields`.
  // True only when the body ended at the input's limit or end.
  bool ParseMessageSetFromCodedStream(io::CodedInputStream* input,
                                      const MessageLite* containing_type,
                                      UnknownFieldSet* unknown_fields);
  // The tag loop: items, and other fields as extensions or unknown fields.
  bool ParseMessageSetBodyFromCodedStream(io::CodedInputStream* input,
                                          ExtensionFinder* finder,
                                          MessageSetFieldSkipper* skipper);
  // One item whose start tag has been read, through its end tag.
  bool ParseMessageSetItemFromCodedStream(io::CodedInputStream* input,
                                          ExtensionFinder* finder,
                                          MessageSetFieldSkipper* skipper);
  // One field of a full message whose tag has been read: an extension of
  // `containing_type` (from the input's pool when it carries one, else the
  // registered ones), or kept in `unknown_fields`.
  bool ParseFieldFromCodedStream(uint32_t tag, io::CodedInputStream* input,
                                 const MessageLite* containing_type,
                                 UnknownFieldSet* unknown_fields);
  // ParseField with the tag made of `wire_type` and `number`.
  bool ParseFieldByNumberAndWireType(int wire_type, int number, io::CodedInputStream* input,
                                     ExtensionFinder* finder, FieldSkipper* skipper);
  // Every extension as an item into `target`, which must hold
  // MessageSetByteSize() bytes (that call also caches the sizes written);
  // returns the end of what was written.
  uint8_t* WriteMessageSetToArray(uint8_t* target) const;

  // --- Parsing from the chunked input (unknown fields kept as a string) ------------
  // Each returns the position after what it read, or null on failure.
  const char* ParseLiteField(uint32_t tag, const char* ptr,
                             const MessageLite* containing_type,
                             InternalMetadata* metadata,
                             ChunkedParseInput* input);
  const char* ParseLiteFieldWithInfo(int number, bool was_packed_on_wire,
                                     const ExtensionInfo& info,
                                     InternalMetadata* metadata,
                                     const char* ptr,
                                     ChunkedParseInput* input);
  // One message-set item whose start tag has been read, up to and including
  // the tag that ends it (recorded as the input's last tag).
  const char* ParseLiteMessageSetItem(const char* ptr,
                                      const MessageLite* containing_type,
                                      InternalMetadata* metadata,
                                      ChunkedParseInput* input);

  // --- Parsing from the chunked input (full messages, UnknownFieldSet) -------------
  // Extensions are found through the context's descriptor pool when it
  // carries one, else through the registered extensions of
  // `default_instance`. Anything that is not a known extension of a
  // matching wire type goes to the message's unknown fields. Each returns
  // the position after what it read, or null on failure.
  //
  // One field whose tag (64 bits wide: a message-set type id uses all 32
  // bits of the number) has been read.
  const char* ParseExtensionOrUnknown(uint64_t tag, const char* ptr,
                                      const Message* default_instance,
                                      InternalMetadata* metadata,
                                      ChunkedParseInput* input);
  const char* ParseExtensionValue(int number, bool was_packed_on_wire,
                                  const ExtensionInfo& info,
                                  InternalMetadata* metadata, const char* ptr,
                                  ChunkedParseInput* input);
  // The whole field loop of a message-set type: items, and other fields as
  // extensions or unknown fields. Stops like any field loop (limit, end of
  // input, 0 tag or end-group tag in the last-tag marker).
  const char* ParseMessageSetBody(const char* ptr,
                                  const Message* default_instance,
                                  InternalMetadata* metadata,
                                  ChunkedParseInput* input);
  // One item whose start tag has been read, up to and including the tag that
  // ends it (recorded in the last-tag marker; the caller checks it). `*hint`
  // is where ItemRecord looks first; the body keeps it from item to item.
  const char* ParseMessageSetItemOrUnknown(const char* ptr,
                                           const Message* default_instance,
                                           InternalMetadata* metadata,
                                           ChunkedParseInput* input, uint32_t* hint);
  // Where ItemRecord sends an item: the message to parse it into (null when
  // the item is no extension of that kind) and whether an empty one may be
  // stepped over, its type having no required fields.
  struct ItemTarget {
    MessageLite* message;
    bool skips_empty;
  };
  // For an input without a pool: the message of the singular record an item
  // of type id `number` is parsed into when the number is a registered
  // singular message extension of `containing_type` (as MutableMessage gives
  // it), else null. Items come in ascending type id, as writers write them,
  // and a reused message keeps its records: the one wanted is then the
  // record at index `*hint`, found without a search; `*hint` moves past the
  // record returned (the flat form; map mode looks the number up, bringing a
  // dormant record back).
  //
  // A singular message record with a null descriptor answers for the
  // registry: only the registry's own record of its number (whose
  // descriptor is null) or a generated identifier, which exists only for an
  // extension registered for this very type, can have made one; a record
  // made through a pool or reflection carries its field's descriptor. Such
  // a record is taken without the registry lookup, unless the item is empty
  // (`empty_item`, a zero length) and the record does not yet say that its
  // type has no required fields (`item_has_no_required_fields`): an existing
  // record then learns it from the registry's record.
  ItemTarget ItemRecord(int number, const MessageLite* containing_type, bool empty_item,
                        uint32_t* hint);

  // --- Serialization ------------------------------------------------------------------
  // Writes the entries with start <= number < end in ascending order.
  uint8_t* WriteRange(const MessageLite* extendee, int start, int end,
                      uint8_t* target, ChunkedSerializeOutput* output) const;
  // As WriteRange, for a writer that visits its ranges in ascending order:
  // `*cursor` (0 before the first range) keeps the position after the last
  // entry written, so a range does not search the entries again, and one
  // without entries costs a test here rather than a call.
  uint8_t* WriteRangeAt(const MessageLite* extendee, int start, int end,
                        uint32_t* cursor, uint8_t* target,
                        ChunkedSerializeOutput* output) const {
    const uint32_t at = *cursor;
    if (TVX_PREDICT_TRUE(!is_large() && at <= flat_size_) &&
        (at == flat_size_ || flat_[at].number >= end) &&
        (at == 0 || flat_[at - 1].number < start)) {
      return target;
    }
    return WriteRangeFrom(extendee, start, end, cursor, target, output);
  }
  uint8_t* WriteRangeFrom(const MessageLite* extendee, int start, int end,
                          uint32_t* cursor, uint8_t* target,
                          ChunkedSerializeOutput* output) const;
  uint8_t* WriteMessageSetItems(const MessageLite* extendee, uint8_t* target,
                                ChunkedSerializeOutput* output) const;
  // Sizes also store the packed payload sizes the writers read back.
  uint64_t ByteSize() const;
  uint64_t MessageSetByteSize() const;
  // The registered prototype of a message extension of `containing_type`,
  // or null.
  static const MessageLite* PrototypeForNumber(
      const MessageLite* containing_type, int number);

 private:
  template <typename T>
  static T& ScalarOf(Extension& extension);
  template <typename T>
  static const T& ScalarOf(const Extension& extension) {
    return ScalarOf<T>(const_cast<Extension&>(extension));
  }

  // A record of another kind reads as absent.
  template <typename T>
  T GetScalar(int number, FieldType type, T default_value) const {
    const Extension* extension = FindOrNull(number);
    if (extension == nullptr || (extension->is_cleared & 1) ||
        !IsOfKind(*extension, type, false)) {
      return default_value;
    }
    return ScalarOf<T>(*extension);
  }
  template <typename T>
  const T& GetScalarReference(int number, FieldType type, const T& default_value) const {
    const Extension* extension = FindOrNull(number);
    if (extension == nullptr || (extension->is_cleared & 1) ||
        !IsOfKind(*extension, type, false)) {
      return default_value;
    }
    return ScalarOf<T>(*extension);
  }
  // A record of another kind is replaced.
  template <typename T>
  void SetScalar(int number, FieldType type, T value,
                 const FieldDescriptor* descriptor) {
    Extension* extension;
    if (InsertOrFind(number, descriptor, &extension)) {
      extension->type = type;
      extension->is_repeated = false;
    } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, type, false))) {
      ReplaceRecord(extension, type, false, false);
    }
    ScalarOf<T>(*extension) = value;
    extension->is_cleared = 0;
  }
  // The container of an existing repeated entry of field type `type`; fatal
  // at `line` when the entry is missing or of another kind.
  template <typename T>
  RepeatedField<T>* Elements(int number, FieldType type, int line, bool nullptr_wording) const {
    return static_cast<RepeatedField<T>*>(
        ExistingRepeated(number, type, line, nullptr_wording)->repeated_value);
  }
  template <typename T>
  void AddScalar(int number, FieldType type, bool packed, T value,
                 const FieldDescriptor* descriptor);

  // The fatal record of a repeated extension whose type has no wire type.
  static void ReportUnpackableWireType();
  const Extension* ExistingRepeated(int number, FieldType type, int line,
                                    bool nullptr_wording) const;
  // ExistingRepeated of a repeated message record that also holds the type
  // its caller names (as for HoldsMessageOf).
  const Extension* ExistingMessages(int number, FieldType type, const MessageLite* prototype,
                                    const Descriptor* message_type, int line,
                                    bool nullptr_wording) const;
  // The repeated message record under `number` when it is of `type` and
  // holds the caller's message type, else null.
  const Extension* FindMessages(int number, FieldType type, const MessageLite* prototype,
                                const Descriptor* message_type) const;
  // Gives `extension`, a record of another kind than the caller's, the kind
  // `type`/`repeated` in place of what it held (freed when the set owns
  // it): a repeated record a new empty container, a singular string an
  // empty string, a singular scalar a zero, a singular message none (its
  // caller sets one). The record then reads as a new one of that kind.
  TVX_NOINLINE void ReplaceRecord(Extension* extension, FieldType type, bool repeated,
                                  bool packed);
  // A new empty container of the kind `type` calls for, on the set's arena
  // (with a cleanup) or on the heap.
  void* NewRepeatedContainer(FieldType type);
  // Reads one primitive value and stores it (appends when `append`); a
  // rejected enum value goes to the skipper.
  bool ReadPrimitive(int number, const ExtensionInfo& info, bool append,
                     io::CodedInputStream* input, FieldSkipper* skipper);
  // Parses the bytes of an item whose message came before its type id into
  // the extension `type_id`, or keeps them as an unknown length-delimited
  // entry of that number. False on a malformed payload.
  bool ParseBufferedMessageSetPayload(uint32_t type_id,
                                      const std::string& payload,
                                      const Message* default_instance,
                                      InternalMetadata* metadata,
                                      ChunkedParseInput* input);
  // The descriptor of a full message; null for a lite one, whose class is
  // its only name.
  static const Descriptor* DescriptorOf(const MessageLite& message);
  // The type a caller with the field `descriptor` names by descriptor: its
  // message type. A null field (generated code) names a class instead.
  static const Descriptor* MessageTypeOf(const FieldDescriptor* descriptor);
  // Whether a release by a caller with field `descriptor` (null: generated
  // code) takes the record's message: a lazy one, one made for that very
  // field, or one of the caller's type.
  static bool ReleasesAsCallersType(const Extension& extension, const MessageLite& prototype,
                                    const FieldDescriptor* descriptor);
  // Gives the record, not lazy, a new empty message of `prototype`'s type,
  // of field type `type`, in place of the value it holds (freed when the set
  // owns it); the record is singular then.
  void ReplaceMessageValue(Extension* extension, FieldType type, const MessageLite& prototype);
  // The repeated record under `number`, made with an empty container of
  // `type` when missing.
  Extension* RepeatedRecord(int number, FieldType type, bool packed,
                            const FieldDescriptor* descriptor);
  // Merges the repeated message record `other` into `extension`, a record
  // of its kind that was made for `held_descriptor`'s field.
  void MergeRepeatedMessages(Extension* extension, const FieldDescriptor* held_descriptor,
                             const Extension& other);
  // A singular message entry to fill while parsing (shared by both parsers).
  MessageLite* MessageForParse(int number, FieldType type,
                               const ExtensionInfo& info);
  const KeyValue* FlatBegin() const { return flat_; }
  const KeyValue* FlatEnd() const { return flat_ + flat_size_; }
  static void FreeFlatArray(KeyValue* array);
  TVX_NOINLINE std::pair<Extension*, bool> InsertIntoMap(int number);
  // LookupEntry in map mode: a dormant record goes back to `live`.
  TVX_NOINLINE Extension* LookupLargeEntry(int number);
  // The index of the record under `number` in map mode's store, or -1.
  ptrdiff_t FindLargeIndex(int number) const;
  // Every record of map mode's store, in ascending number.
  std::vector<LargeStore::Ref> LargeRecordsInOrder() const;
  // Puts map mode's record `index` in `live`.
  void MakeLive(uint32_t index);
  // Indexes map mode's record `index` under `number`, growing the index.
  void IndexLarge(int number, uint32_t index);
  // Clear and Erase in map mode.
  void ClearLarge();
  void EraseLarge(int number);
  // The bit of `visit_mask_` of the flat record at `index`.
  static uint32_t VisitBit(size_t index) { return uint32_t{1} << (index % 32); }
  // Marks `extension`, a record of this set, as one Clear must visit.
  void MarkToVisit(const Extension* extension) {
    if (is_large()) return;
    const size_t index = static_cast<size_t>(reinterpret_cast<const char*>(extension) -
                                             reinterpret_cast<const char*>(&flat_->extension)) /
                         sizeof(KeyValue);
    visit_mask_ |= VisitBit(index);
  }

  Arena* arena_;
  uint16_t flat_capacity_;
  uint16_t flat_size_;
  // The classes of flat records Clear visits (see the top of this file).
  uint32_t visit_mask_;
  union {
    KeyValue* flat_;
    LargeStore* map_;
  };
};

// A singular message extension whose bytes stay unparsed until first use.
// The runtime defines only the interface; no kind is built in.
class ExtensionSet::LazyMessageExtension {
 public:
  LazyMessageExtension() = default;
  LazyMessageExtension(const LazyMessageExtension&) = delete;
  LazyMessageExtension& operator=(const LazyMessageExtension&) = delete;
  virtual ~LazyMessageExtension();

  virtual LazyMessageExtension* New(Arena* arena) const = 0;
  virtual const MessageLite& GetMessage(const MessageLite& prototype) const = 0;
  virtual MessageLite* MutableMessage(const MessageLite& prototype) = 0;
  virtual void SetAllocatedMessage(MessageLite* message) = 0;
  virtual void UnsafeArenaSetAllocatedMessage(MessageLite* message) = 0;
  virtual MessageLite* ReleaseMessage(const MessageLite& prototype) = 0;
  virtual MessageLite* UnsafeArenaReleaseMessage(
      const MessageLite& prototype) = 0;
  virtual bool IsInitialized() const = 0;
  virtual int ByteSize() const {
    return static_cast<int>(EncodedSize());
  }
  virtual uint64_t EncodedSize() const = 0;
  virtual uint64_t SpaceUsedBytes() const = 0;
  virtual void MergeFrom(const LazyMessageExtension& other) = 0;
  virtual void Clear() = 0;
  // Reading slots reserved for lazy kinds that parse their own bytes.
  virtual bool ReadMessage(const MessageLite& prototype,
                           io::CodedInputStream* input) = 0;
  virtual const char* ParseMessage(const MessageLite& prototype, Arena* arena,
                                   const char* ptr,
                                   ChunkedParseInput* input) = 0;
  // Writes the whole field `number`: tag, length and bytes.
  virtual uint8_t* WriteMessage(const MessageLite* prototype, int number,
                                uint8_t* target,
                                ChunkedSerializeOutput* output) const = 0;
  virtual void UnusedKeepAlive() {}
};

template <>
inline int32_t& ExtensionSet::ScalarOf<int32_t>(Extension& e) {
  return e.int32_t_value;
}
template <>
inline int64_t& ExtensionSet::ScalarOf<int64_t>(Extension& e) {
  return e.int64_t_value;
}
template <>
inline uint32_t& ExtensionSet::ScalarOf<uint32_t>(Extension& e) {
  return e.uint32_t_value;
}
template <>
inline uint64_t& ExtensionSet::ScalarOf<uint64_t>(Extension& e) {
  return e.uint64_t_value;
}
template <>
inline float& ExtensionSet::ScalarOf<float>(Extension& e) {
  return e.float_value;
}
template <>
inline double& ExtensionSet::ScalarOf<double>(Extension& e) {
  return e.double_value;
}
template <>
inline bool& ExtensionSet::ScalarOf<bool>(Extension& e) {
  return e.bool_value;
}

template <typename Visit>
void ExtensionSet::ForEach(Visit visit) {
  if (TVX_PREDICT_FALSE(is_large())) {
    std::deque<LargeStore::Entry>& records = map_->records;
    for (const LargeStore::Ref& ref : LargeRecordsInOrder()) {
      visit(ref.number, records[ref.index].extension);
    }
    return;
  }
  for (KeyValue* it = flat_, *end = flat_ + flat_size_; it != end; ++it) {
    visit(it->number, it->extension);
  }
}

template <typename Visit>
void ExtensionSet::ForEach(Visit visit) const {
  const_cast<ExtensionSet*>(this)->ForEach(
      [&visit](int number, const Extension& extension) { visit(number, extension); });
}

template <typename Visit>
void ExtensionSet::ForEachLive(Visit visit) {
  if (TVX_PREDICT_FALSE(is_large())) {
    std::deque<LargeStore::Entry>& records = map_->records;
    for (const LargeStore::Ref& ref : map_->live) visit(ref.number, records[ref.index].extension);
    return;
  }
  for (KeyValue* it = flat_, *end = flat_ + flat_size_; it != end; ++it) {
    visit(it->number, it->extension);
  }
}

template <typename Visit>
void ExtensionSet::ForEachLive(Visit visit) const {
  const_cast<ExtensionSet*>(this)->ForEachLive(
      [&visit](int number, const Extension& extension) { visit(number, extension); });
}

// Arena cleanups of repeated containers created on an arena.
template <typename Container>
void DestroyRepeatedFieldInPlace(void* container) {
  static_cast<Container*>(container)->~Container();
}
void DestroyRepeatedMessageField(void* container);

// Process-wide empty containers, created on first use and never changed.
struct RepeatedScalarDefaults;
const RepeatedScalarDefaults& DefaultRepeatedScalarFields();
const RepeatedPtrField<std::string>& DefaultRepeatedStringField();
// The one of them that stands for an absent repeated extension of value
// type `cpp_type` (a RepeatedPtrField<MessageLite> for messages), so that
// reading one from a const message creates nothing in it.
const void* EmptyRepeatedContainer(int cpp_type);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_EXTENSION_SET_H_
