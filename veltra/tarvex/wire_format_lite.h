// WireFormatLite: the static vocabulary of the wire format. Wire and field
// types, tag/zigzag/size rules, skipping unknown fields in a CodedInputStream
// (discarding or copying them), whole-field writers to a CodedOutputStream,
// packed-size sums and the UTF-8 check of string fields.
#ifndef VELTRA_TARVEX_WIRE_FORMAT_LITE_H_
#define VELTRA_TARVEX_WIRE_FORMAT_LITE_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex {

class MessageLite;
template <typename Element>
class RepeatedField;

namespace internal {

class WireFormatLite {
 public:
  WireFormatLite() = delete;

  enum WireType {
    WIRETYPE_VARINT = 0,
    WIRETYPE_FIXED64 = 1,
    WIRETYPE_LENGTH_DELIMITED = 2,
    WIRETYPE_START_GROUP = 3,
    WIRETYPE_END_GROUP = 4,
    WIRETYPE_FIXED32 = 5,
  };
  // The short names used throughout the runtime.
  static constexpr WireType WIRE_VARINT = WIRETYPE_VARINT;
  static constexpr WireType WIRE_FIXED64 = WIRETYPE_FIXED64;
  static constexpr WireType WIRE_LENGTH_DELIMITED = WIRETYPE_LENGTH_DELIMITED;
  static constexpr WireType WIRE_START_GROUP = WIRETYPE_START_GROUP;
  static constexpr WireType WIRE_END_GROUP = WIRETYPE_END_GROUP;
  static constexpr WireType WIRE_FIXED32 = WIRETYPE_FIXED32;

  enum FieldType {
    TYPE_DOUBLE = 1,
    TYPE_FLOAT = 2,
    TYPE_INT64 = 3,
    TYPE_UINT64 = 4,
    TYPE_INT32 = 5,
    TYPE_FIXED64 = 6,
    TYPE_FIXED32 = 7,
    TYPE_BOOL = 8,
    TYPE_STRING = 9,
    TYPE_GROUP = 10,
    TYPE_MESSAGE = 11,
    TYPE_BYTES = 12,
    TYPE_UINT32 = 13,
    TYPE_ENUM = 14,
    TYPE_SFIXED32 = 15,
    TYPE_SFIXED64 = 16,
    TYPE_SINT32 = 17,
    TYPE_SINT64 = 18,
    MAX_FIELD_TYPE = 18,
  };

  enum CppType {
    CPPTYPE_INT32 = 1,
    CPPTYPE_INT64 = 2,
    CPPTYPE_UINT32 = 3,
    CPPTYPE_UINT64 = 4,
    CPPTYPE_DOUBLE = 5,
    CPPTYPE_FLOAT = 6,
    CPPTYPE_BOOL = 7,
    CPPTYPE_ENUM = 8,
    CPPTYPE_STRING = 9,
    CPPTYPE_MESSAGE = 10,
    MAX_CPPTYPE = 10,
  };

  enum Utf8Operation { UTF8_PARSE = 0, UTF8_SERIALIZE = 1 };

  // Indexed by field type; entry 0 is a placeholder. The descriptor's
  // FieldDescriptor::TypeToCppType is derived from this table.
  static constexpr int32_t kFieldTypeToCppType[MAX_FIELD_TYPE + 1] = {
      0,                // placeholder
      CPPTYPE_DOUBLE,   // TYPE_DOUBLE
      CPPTYPE_FLOAT,    // TYPE_FLOAT
      CPPTYPE_INT64,    // TYPE_INT64
      CPPTYPE_UINT64,   // TYPE_UINT64
      CPPTYPE_INT32,    // TYPE_INT32
      CPPTYPE_UINT64,   // TYPE_FIXED64
      CPPTYPE_UINT32,   // TYPE_FIXED32
      CPPTYPE_BOOL,     // TYPE_BOOL
      CPPTYPE_STRING,   // TYPE_STRING
      CPPTYPE_MESSAGE,  // TYPE_GROUP
      CPPTYPE_MESSAGE,  // TYPE_MESSAGE
      CPPTYPE_STRING,   // TYPE_BYTES
      CPPTYPE_UINT32,   // TYPE_UINT32
      CPPTYPE_ENUM,     // TYPE_ENUM
      CPPTYPE_INT32,    // TYPE_SFIXED32
      CPPTYPE_INT64,    // TYPE_SFIXED64
      CPPTYPE_INT32,    // TYPE_SINT32
      CPPTYPE_INT64,    // TYPE_SINT64
  };
  // Indexed by field type; entry 0 is a placeholder.
  static const int32_t kFieldTypeToWireType[MAX_FIELD_TYPE + 1];

  static constexpr int kMaxVarint32Bytes = 5;
  static constexpr int kMaxVarintBytes = 10;

  static constexpr CppType FieldTypeToCppType(FieldType type) {
    return static_cast<CppType>(kFieldTypeToCppType[type]);
  }
  static WireType WireTypeForFieldType(FieldType type) {
    return static_cast<WireType>(kFieldTypeToWireType[type]);
  }

  // --- Tags and values --------------------------------------------------------
  static constexpr uint32_t MakeTag(int field_number, WireType type) {
    return static_cast<uint32_t>(field_number) << 3 | type;
  }
  static WireType TagWireType(uint32_t tag) {
    return static_cast<WireType>(tag & 7);
  }
  static int TagFieldNumber(uint32_t tag) { return static_cast<int>(tag >> 3); }

  static uint32_t ZigZagEncode32(int32_t n) {
    return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
  }
  static int32_t ZigZagDecode32(uint32_t n) {
    return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1));
  }
  static uint64_t ZigZagEncode64(int64_t n) {
    return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
  }
  static int64_t ZigZagDecode64(uint64_t n) {
    return static_cast<int64_t>((n >> 1) ^ (~(n & 1) + 1));
  }

  static size_t VarintSize32(uint32_t value) {
    return io::CodedOutputStream::VarintSize32(value);
  }
  static size_t VarintSize64(uint64_t value) {
    return io::CodedOutputStream::VarintSize64(value);
  }
  // Negative values are sign-extended and take ten bytes.
  static size_t VarintSize32SignExtended(int32_t value) {
    return VarintSize64(static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  static size_t Int32Size(int32_t value) { return VarintSize32SignExtended(value); }
  static size_t Int64Size(int64_t value) {
    return VarintSize64(static_cast<uint64_t>(value));
  }
  static size_t UInt32Size(uint32_t value) { return VarintSize32(value); }
  static size_t UInt64Size(uint64_t value) { return VarintSize64(value); }
  static size_t SInt32Size(int32_t value) { return VarintSize32(ZigZagEncode32(value)); }
  static size_t SInt64Size(int64_t value) { return VarintSize64(ZigZagEncode64(value)); }
  static size_t EnumSize(int value) { return VarintSize32SignExtended(value); }
  static size_t LengthDelimitedSize(size_t length) {
    return VarintSize32(static_cast<uint32_t>(length)) + length;
  }
  static size_t StringSize(const std::string& value) {
    return LengthDelimitedSize(value.size());
  }
  static constexpr size_t kFixed32Size = 4;
  static constexpr size_t kFixed64Size = 8;
  static constexpr size_t kBoolSize = 1;

  // --- Skipping and reading ------------------------------------------------------
  // Consumes the payload of one field whose tag was just read.
  [[nodiscard]] static bool SkipField(io::CodedInputStream* input, uint32_t tag);
  // The same, copying the tag and the payload to `output`.
  [[nodiscard]] static bool SkipField(io::CodedInputStream* input, uint32_t tag,
                        io::CodedOutputStream* output);
  // Skips fields until the end of input, a 0 tag or an end-group tag.
  [[nodiscard]] static bool SkipMessage(io::CodedInputStream* input);
  // The same, copying every field and the closing end-group tag.
  [[nodiscard]] static bool SkipMessage(io::CodedInputStream* input,
                          io::CodedOutputStream* output);
  [[nodiscard]] static bool ReadLengthPrefixedString(io::CodedInputStream* input,
                                       std::string* value);
  // Replaces a pointer to the global empty string with a new heap string
  // first, then reads into it.
  [[nodiscard]] static bool ReadBytesIntoField(io::CodedInputStream* input,
                                 std::string** value);
  [[nodiscard]] static bool ReadString(io::CodedInputStream* input, std::string* value) {
    return ReadLengthPrefixedString(input, value);
  }
  [[nodiscard]] static bool ReadBytes(io::CodedInputStream* input, std::string* value) {
    return ReadLengthPrefixedString(input, value);
  }
  // A packed enum run: valid values go to `values`, the rest to `unknown`
  // as varint fields of `field_number`. A null test accepts every value.
  [[nodiscard]] static bool ReadPackedEnumKeepUnknown(io::CodedInputStream* input,
                                        int field_number,
                                        bool (*is_valid)(int),
                                        io::CodedOutputStream* unknown,
                                        RepeatedField<int>* values);
  // The loop of the packed closed-enum readers over a coded stream: the
  // values up to the limit their length sets, each read as a varint and kept
  // as its low 32 bits, added to `values` when `is_valid` is null or accepts
  // it and handed to `on_invalid` otherwise. The readers differ only in
  // where an undeclared number goes.
  template <typename Values, typename OnInvalid>
  [[nodiscard]] static bool ReadPackedEnumValues(io::CodedInputStream* input,
                                                 bool (*is_valid)(int), Values* values,
                                                 OnInvalid on_invalid) {
    return input->ReadLengthDelimited([&] {
      while (input->BytesUntilLimit() > 0) {
        uint64_t raw;
        if (!input->ReadVarint64(&raw)) return false;
        const int value = static_cast<int>(static_cast<uint32_t>(raw));
        if (is_valid == nullptr || is_valid(value)) {
          values->Add(value);
        } else {
          on_invalid(value);
        }
      }
      return true;
    });
  }

  // --- Whole-field writers -----------------------------------------------------------
  static void WriteTag(int field_number, WireType type,
                       io::CodedOutputStream* output) {
    output->WriteTag(MakeTag(field_number, type));
  }
  static void WriteInt32(int field_number, int32_t value,
                         io::CodedOutputStream* output);
  static void WriteInt64(int field_number, int64_t value,
                         io::CodedOutputStream* output);
  static void WriteUInt32(int field_number, uint32_t value,
                          io::CodedOutputStream* output);
  static void WriteUInt64(int field_number, uint64_t value,
                          io::CodedOutputStream* output);
  static void WriteSInt32(int field_number, int32_t value,
                          io::CodedOutputStream* output);
  static void WriteSInt64(int field_number, int64_t value,
                          io::CodedOutputStream* output);
  static void WriteFixed32(int field_number, uint32_t value,
                           io::CodedOutputStream* output);
  static void WriteFixed64(int field_number, uint64_t value,
                           io::CodedOutputStream* output);
  static void WriteSFixed32(int field_number, int32_t value,
                            io::CodedOutputStream* output);
  static void WriteSFixed64(int field_number, int64_t value,
                            io::CodedOutputStream* output);
  static void WriteFloat(int field_number, float value,
                         io::CodedOutputStream* output);
  static void WriteDouble(int field_number, double value,
                          io::CodedOutputStream* output);
  static void WriteBool(int field_number, bool value,
                        io::CodedOutputStream* output);
  static void WriteEnum(int field_number, int value,
                        io::CodedOutputStream* output);
  static void WriteString(int field_number, const std::string& value,
                          io::CodedOutputStream* output);
  static void WriteBytes(int field_number, const std::string& value,
                         io::CodedOutputStream* output);
  static void WriteStringMaybeAliased(int field_number,
                                      const std::string& value,
                                      io::CodedOutputStream* output);
  static void WriteBytesMaybeAliased(int field_number,
                                     const std::string& value,
                                     io::CodedOutputStream* output);
  static void WriteGroup(int field_number, const MessageLite& value,
                         io::CodedOutputStream* output);
  static void WriteMessage(int field_number, const MessageLite& value,
                           io::CodedOutputStream* output);
  // The same two, as used by callers that know the sizes are cached.
  static void WriteGroupMaybeToArray(int field_number, const MessageLite& value,
                                     io::CodedOutputStream* output) {
    WriteGroup(field_number, value, output);
  }
  static void WriteMessageMaybeToArray(int field_number,
                                       const MessageLite& value,
                                       io::CodedOutputStream* output) {
    WriteMessage(field_number, value, output);
  }
  // The message's fields only: no tag, no length.
  static void WriteSubMessage(const MessageLite& value,
                              io::CodedOutputStream* output);

  // Raw runs of fixed-width values, without tags.
  static void WriteFloatArray(const float* values, int count,
                              io::CodedOutputStream* output);
  static void WriteDoubleArray(const double* values, int count,
                               io::CodedOutputStream* output);
  static void WriteFixed32Array(const uint32_t* values, int count,
                                io::CodedOutputStream* output);
  static void WriteFixed64Array(const uint64_t* values, int count,
                                io::CodedOutputStream* output);
  static void WriteSFixed32Array(const int32_t* values, int count,
                                 io::CodedOutputStream* output);
  static void WriteSFixed64Array(const int64_t* values, int count,
                                 io::CodedOutputStream* output);
  static void WriteBoolArray(const bool* values, int count,
                             io::CodedOutputStream* output);

  // --- Packed sizes (sum of element varint sizes, no tags) --------------------------
  static size_t SumVarintSizesInt32(const RepeatedField<int>& values);
  static size_t SumVarintSizesEnum(const RepeatedField<int>& values);
  static size_t SumVarintSizesSInt32(const RepeatedField<int>& values);
  static size_t SumVarintSizesUInt32(const RepeatedField<unsigned int>& values);
  static size_t SumVarintSizesInt64(const RepeatedField<long>& values);
  static size_t SumVarintSizesUInt64(const RepeatedField<unsigned long>& values);
  static size_t SumVarintSizesSInt64(const RepeatedField<long>& values);

  // --- UTF-8 -------------------------------------------------------------------
  // True for well-formed UTF-8; otherwise logs the invalid-UTF-8 error.
  // Every string of a tvx3 type passes here on parse and serialize, and
  // nearly all are ASCII: that test is inline, the full check out of line.
  static bool CheckUtf8OrLog(const char* data, int size, Utf8Operation op,
                             const char* field_name) {
    if (TVX_PREDICT_TRUE(Utf8AllAscii(data, size))) return true;
    return CheckNonAsciiUtf8OrLog(data, size, op, field_name);
  }
  // The full check behind CheckUtf8OrLog's ASCII test.
  static bool CheckNonAsciiUtf8OrLog(const char* data, int size,
                                     Utf8Operation op, const char* field_name);
  // The invalid-UTF-8 ERROR record; either argument may be null.
  static void LogInvalidUtf8(const char* field_name, const char* operation);
};

// The skip strategies the extension set's parser calls for fields it does
// not handle: discard them, or copy them to an output.
class FieldSkipper {
 public:
  FieldSkipper() = default;
  virtual ~FieldSkipper() = default;
  [[nodiscard]] virtual bool SkipField(io::CodedInputStream* input, uint32_t tag);
  [[nodiscard]] virtual bool SkipMessage(io::CodedInputStream* input);
  // An enum value the field does not know; the base drops it.
  virtual void SkipUnknownEnum(int field_number, int value);
};

class CodedOutputStreamFieldSkipper : public FieldSkipper {
 public:
  explicit CodedOutputStreamFieldSkipper(io::CodedOutputStream* output)
      : output_(output) {}
  ~CodedOutputStreamFieldSkipper() override = default;
  [[nodiscard]] bool SkipField(io::CodedInputStream* input, uint32_t tag) override;
  [[nodiscard]] bool SkipMessage(io::CodedInputStream* input) override;
  void SkipUnknownEnum(int field_number, int value) override;

 protected:
  io::CodedOutputStream* output_;
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_WIRE_FORMAT_LITE_H_
