// Skipping, whole-field writers, packed sizes and the UTF-8 check of
// WireFormatLite, and the two field skippers.
#include "veltra/tarvex/wire_format_lite.h"


#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex::internal {
namespace {

// Reads past fields nobody wants, optionally copying them to an output, and writes single fields,
// packed array bodies and their sizes in the wire format. Skipping is mutually recursive: a
// message loop hands each tag to the field skipper, which returns to the loop for a group's
// contents. The writers put a tag first and then the value, and the size functions must use the
// same encodings as those writers, or length prefixes will not match the bytes that follow. The
// two skipper classes at the end forward to these static functions, one dropping data and the
// other keeping it.
constexpr int32_t kint32max = INT32_MAX;

// Adds up size_of over the elements, in size_t rather than int. The result covers the values
// alone, with no tag or length prefix, and is 0 for an empty field.
template <typename Element, typename Size>
size_t SumSizes(const RepeatedField<Element>& values, Size size_of) {
  size_t total = 0;
  const int count = values.Size();
  for (int i = 0; i < count; ++i) total += size_of(values.Get(i));
  return total;
}

}  // namespace

// Indexed directly by field type, so the entries must stay in the numeric order of the type enum;
// index 0 is no type and holds -1. A group maps to its start tag only, and the matching end tag is
// written separately.
const int32_t WireFormatLite::kFieldTypeToWireType[MAX_FIELD_TYPE + 1] = {
    -1,                         // placeholder
    WIRETYPE_FIXED64,           // TYPE_DOUBLE
    WIRETYPE_FIXED32,           // TYPE_FLOAT
    WIRETYPE_VARINT,            // TYPE_INT64
    WIRETYPE_VARINT,            // TYPE_UINT64
    WIRETYPE_VARINT,            // TYPE_INT32
    WIRETYPE_FIXED64,           // TYPE_FIXED64
    WIRETYPE_FIXED32,           // TYPE_FIXED32
    WIRETYPE_VARINT,            // TYPE_BOOL
    WIRETYPE_LENGTH_DELIMITED,  // TYPE_STRING
    WIRETYPE_START_GROUP,       // TYPE_GROUP
    WIRETYPE_LENGTH_DELIMITED,  // TYPE_MESSAGE
    WIRETYPE_LENGTH_DELIMITED,  // TYPE_BYTES
    WIRETYPE_VARINT,            // TYPE_UINT32
    WIRETYPE_VARINT,            // TYPE_ENUM
    WIRETYPE_FIXED32,           // TYPE_SFIXED32
    WIRETYPE_FIXED64,           // TYPE_SFIXED64
    WIRETYPE_VARINT,            // TYPE_SINT32
    WIRETYPE_VARINT,            // TYPE_SINT64
};

// Skipping ------------------------------------------------------------------------

bool WireFormatLite::SkipField(io::CodedInputStream* input, uint32_t tag) {
  // The low three bits of a tag are the wire type and the rest is the field number, so a tag below
  // 8 has field number 0, which no field may use. This also rejects the 0 that ReadTag returns
  // when there is no further tag.
  if (tag < 8) return false;
  switch (TagWireType(tag)) {
    case WIRETYPE_VARINT: {
      uint64_t value;
      // The value is decoded merely to move the input past it, and a failed read becomes the
      // result of the skip.
      return input->ReadVarint64(&value);
    }
    case WIRETYPE_FIXED64: {
      uint64_t value;
      return input->ReadLittleEndian64(&value);
    }
    case WIRETYPE_LENGTH_DELIMITED: {
      int length;
      // If the length cannot be read there is no telling where the field ends, so nothing is
      // skipped.
      if (!input->ReadVarintSizeAsInt(&length)) return false;
      return input->Skip(length);
    }
    case WIRETYPE_START_GROUP:
      // Groups spend the same budget as nested messages, so skipping cannot
      // recurse deeper than the stream's recursion limit.
      return input->ParseGroup(tag, [input] { return SkipMessage(input); });
    case WIRETYPE_FIXED32: {
      uint32_t value;
      return input->ReadLittleEndian32(&value);
    }
    // Reached by undefined wire types and by an end-group tag. SkipMessage catches end-group tags
    // before calling here, so one that arrives has no open group to close.
    default:
      return false;
  }
}

// Copies the field to `output` while consuming it. Scalars are read completely before their tag is
// written, so a failed scalar leaves no trace; a failed string or group can leave its opening part
// in the output, so after false the output may end in the middle of a field.
bool WireFormatLite::SkipField(io::CodedInputStream* input, uint32_t tag,
                               io::CodedOutputStream* output) {
  if (tag < 8) return false;
  switch (TagWireType(tag)) {
    case WIRETYPE_VARINT: {
      uint64_t value;
      if (!input->ReadVarint64(&value)) return false;
      output->WriteVarint32(tag);
      // What is carried over is the decoded value, encoded afresh, not the input's original varint
      // bytes.
      output->WriteVarint64(value);
      return true;
    }
    case WIRETYPE_FIXED64: {
      uint64_t value;
      if (!input->ReadLittleEndian64(&value)) return false;
      output->WriteVarint32(tag);
      output->WriteLittleEndian64(value);
      return true;
    }
    case WIRETYPE_LENGTH_DELIMITED: {
      int length;
      if (!input->ReadVarintSizeAsInt(&length)) return false;
      output->WriteVarint32(tag);
      output->WriteVarint32(static_cast<uint32_t>(length));
      // The payload passes through a temporary string, so the whole field is held in memory once
      // before it is written.
      std::string payload;
      if (!input->ReadString(&payload, length)) return false;
      output->WriteString(payload);
      return true;
    }
    case WIRETYPE_START_GROUP:
      // The start tag has to go out before the contents. The matching end tag is not written here
      // but by SkipMessage when it meets it in the input.
      output->WriteVarint32(tag);
      return input->ParseGroup(tag,
                               [input, output] { return SkipMessage(input, output); });
    case WIRETYPE_FIXED32: {
      uint32_t value;
      if (!input->ReadLittleEndian32(&value)) return false;
      output->WriteVarint32(tag);
      output->WriteLittleEndian32(value);
      return true;
    }
    default:
      return false;
  }
}

// Skips fields until a 0 tag or an end-group tag, and both count as success. The end-group tag is
// not compared with any start tag here, so a caller that needs a particular ending must check it
// itself.
bool WireFormatLite::SkipMessage(io::CodedInputStream* input) {
  while (true) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0 || TagWireType(tag) == WIRETYPE_END_GROUP) return true;
    if (!SkipField(input, tag)) return false;
  }
}

bool WireFormatLite::SkipMessage(io::CodedInputStream* input,
                                 io::CodedOutputStream* output) {
  while (true) {
    const uint32_t tag = input->ReadTag();
    // Without a closing tag there is nothing to copy, so the output ends with the last complete
    // field.
    if (tag == 0) return true;
    if (TagWireType(tag) == WIRETYPE_END_GROUP) {
      // Copying the end tag closes the group that SkipField opened in the output. For field 5 the
      // start tag is 43 and the end tag written here is 44.
      output->WriteVarint32(tag);
      return true;
    }
    if (!SkipField(input, tag, output)) return false;
  }
}

bool WireFormatLite::ReadLengthPrefixedString(io::CodedInputStream* input,
                                              std::string* value) {
  int length;
  // When the length cannot be read, `value` is left untouched.
  if (!input->ReadVarintSizeAsInt(&length)) return false;
  return input->ReadString(value, length);
}

bool WireFormatLite::ReadBytesIntoField(io::CodedInputStream* input,
                                        std::string** value) {
  // An unset field points to the shared empty string, which must not be written to, so the field
  // first gets a heap string of its own. The test compares addresses, not contents: a field that
  // already has its own string, even an empty one, reuses it. The new string stays in the field if
  // the read then fails.
  if (*value == EmptyStringAddress()) *value = new std::string();
  return ReadLengthPrefixedString(input, *value);
}

bool WireFormatLite::ReadPackedEnumKeepUnknown(io::CodedInputStream* input,
                                               int field_number,
                                               bool (*is_valid)(int),
                                               io::CodedOutputStream* unknown,
                                               RepeatedField<int>* values) {
  // A negative value is sign-extended to ten bytes, as every other path
  // keeps it: an int64 reader of the unknown field then sees it negative.
  return ReadPackedEnumValues(input, is_valid, values, [&](int value) {
    // Each value handed to this callback becomes a complete field with its own tag, although it
    // arrived in a packed run. For field 4 and value 9 the bytes are 20 09.
    unknown->WriteVarint32(MakeTag(field_number, WIRETYPE_VARINT));
    unknown->WriteVarint32SignExtended(value);
  });
}

// Whole-field writers ----------------------------------------------------------------

void WireFormatLite::WriteInt32(int field_number, int32_t value,
                                io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  // Sign extension makes a negative value take ten bytes: -1 is nine bytes FF and then 01. An
  // int64 reader thus sees -1 instead of 4294967295. SumVarintSizesInt32 counts on the same
  // encoding.
  output->WriteVarint32SignExtended(value);
}
void WireFormatLite::WriteInt64(int field_number, int64_t value,
                                io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  // The cast keeps the two's complement bits, so a negative value has its top bit set and needs
  // the full ten bytes.
  output->WriteVarint64(static_cast<uint64_t>(value));
}
void WireFormatLite::WriteUInt32(int field_number, uint32_t value,
                                 io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  output->WriteVarint32(value);
}
void WireFormatLite::WriteUInt64(int field_number, uint64_t value,
                                 io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  output->WriteVarint64(value);
}
void WireFormatLite::WriteSInt32(int field_number, int32_t value,
                                 io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  // ZigZag maps 0, -1, 1, -2 to 0, 1, 2, 3, so values near zero stay short whatever their sign; -1
  // takes one byte here but ten in WriteInt32.
  output->WriteVarint32(ZigZagEncode32(value));
}
void WireFormatLite::WriteSInt64(int field_number, int64_t value,
                                 io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  output->WriteVarint64(ZigZagEncode64(value));
}
void WireFormatLite::WriteFixed32(int field_number, uint32_t value,
                                  io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_FIXED32, output);
  output->WriteLittleEndian32(value);
}
void WireFormatLite::WriteFixed64(int field_number, uint64_t value,
                                  io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_FIXED64, output);
  output->WriteLittleEndian64(value);
}
void WireFormatLite::WriteSFixed32(int field_number, int32_t value,
                                   io::CodedOutputStream* output) {
  // The signed forms differ from the unsigned ones in type only; the four bytes on the wire are
  // the same bits.
  WriteFixed32(field_number, static_cast<uint32_t>(value), output);
}
void WireFormatLite::WriteSFixed64(int field_number, int64_t value,
                                   io::CodedOutputStream* output) {
  WriteFixed64(field_number, static_cast<uint64_t>(value), output);
}
void WireFormatLite::WriteFloat(int field_number, float value,
                                io::CodedOutputStream* output) {
  uint32_t bits;
  // Copying the bytes yields the bit pattern without a numeric conversion or an aliasing
  // violation. 1.0f becomes 0x3F800000, which goes out as 00 00 80 3F.
  std::memcpy(&bits, &value, 4);
  WriteFixed32(field_number, bits, output);
}
void WireFormatLite::WriteDouble(int field_number, double value,
                                 io::CodedOutputStream* output) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteFixed64(field_number, bits, output);
}
void WireFormatLite::WriteBool(int field_number, bool value,
                               io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_VARINT, output);
  output->WriteVarint32(value ? 1 : 0);
}
void WireFormatLite::WriteEnum(int field_number, int value,
                               io::CodedOutputStream* output) {
  // Enums share the int32 encoding, so a negative enum value also takes ten bytes.
  WriteInt32(field_number, value, output);
}

void WireFormatLite::WriteString(int field_number, const std::string& value,
                                 io::CodedOutputStream* output) {
  // Must come before the first write and before the casts. Without it, a size of 2^32 + 5 would be
  // cut to a length prefix of 5 while the string itself is far longer.
  TVX_CHECK_LE(value.size(), static_cast<size_t>(kint32max));
  WriteTag(field_number, WIRETYPE_LENGTH_DELIMITED, output);
  output->WriteVarint32(static_cast<uint32_t>(value.size()));
  output->WriteString(value);
}
void WireFormatLite::WriteBytes(int field_number, const std::string& value,
                                io::CodedOutputStream* output) {
  // Strings and bytes look identical on the wire, and neither writer checks for UTF-8; a caller
  // that needs the check has to make it separately.
  WriteString(field_number, value, output);
}
void WireFormatLite::WriteStringMaybeAliased(int field_number,
                                             const std::string& value,
                                             io::CodedOutputStream* output) {
  TVX_CHECK_LE(value.size(), static_cast<size_t>(kint32max));
  WriteTag(field_number, WIRETYPE_LENGTH_DELIMITED, output);
  output->WriteVarint32(static_cast<uint32_t>(value.size()));
  // The tag and length match WriteString; only the hand-over of the payload differs. The cast to
  // int relies on the size check above.
  output->WriteRawMaybeAliased(value.data(), static_cast<int>(value.size()));
}
void WireFormatLite::WriteBytesMaybeAliased(int field_number,
                                            const std::string& value,
                                            io::CodedOutputStream* output) {
  WriteStringMaybeAliased(field_number, value, output);
}

void WireFormatLite::WriteGroup(int field_number, const MessageLite& value,
                                io::CodedOutputStream* output) {
  // A group carries no length: the start and end tags delimit it, so both must use the same field
  // number. Field 2 is framed by the tags 19 and 20.
  WriteTag(field_number, WIRETYPE_START_GROUP, output);
  WriteSubMessage(value, output);
  WriteTag(field_number, WIRETYPE_END_GROUP, output);
}
void WireFormatLite::WriteMessage(int field_number, const MessageLite& value,
                                  io::CodedOutputStream* output) {
  WriteTag(field_number, WIRETYPE_LENGTH_DELIMITED, output);
  // The prefix is the size remembered from an earlier computation, not a fresh one. The message
  // must not change between that computation and this call, or the prefix will disagree with the
  // body and a reader loses its place in everything that follows.
  output->WriteVarint32(static_cast<uint32_t>(value.CachedSize()));
  WriteSubMessage(value, output);
}
void WireFormatLite::WriteSubMessage(const MessageLite& value,
                                     io::CodedOutputStream* output) {
  // The message writes through a bare position pointer, so the stream lends its current position
  // and must take back the returned one. Without SetCur the next write would start from the old
  // position.
  output->SetCur(value.WriteFields(output->Cur(), output->output()));
}

namespace {
// Sends the values' memory image as it stands, with no byte swapping, so the multi-byte element
// types rely on a little-endian host. Neither a tag nor a length is written; the caller supplies
// both.
void WriteRawRun(const void* values, int bytes, io::CodedOutputStream* output) {
  output->WriteRaw(values, bytes);
}
}  // namespace

void WireFormatLite::WriteFloatArray(const float* values, int count,
                                     io::CodedOutputStream* output) {
  WriteRawRun(values, count * 4, output);
}
void WireFormatLite::WriteDoubleArray(const double* values, int count,
                                      io::CodedOutputStream* output) {
  // The run length is in bytes, not elements: three doubles make 24.
  WriteRawRun(values, count * 8, output);
}
void WireFormatLite::WriteFixed32Array(const uint32_t* values, int count,
                                       io::CodedOutputStream* output) {
  WriteRawRun(values, count * 4, output);
}
void WireFormatLite::WriteFixed64Array(const uint64_t* values, int count,
                                       io::CodedOutputStream* output) {
  WriteRawRun(values, count * 8, output);
}
void WireFormatLite::WriteSFixed32Array(const int32_t* values, int count,
                                        io::CodedOutputStream* output) {
  WriteRawRun(values, count * 4, output);
}
void WireFormatLite::WriteSFixed64Array(const int64_t* values, int count,
                                        io::CodedOutputStream* output) {
  WriteRawRun(values, count * 8, output);
}
void WireFormatLite::WriteBoolArray(const bool* values, int count,
                                    io::CodedOutputStream* output) {
  // A bool is one byte holding 0 or 1, which is also its varint form, so the array in memory is
  // already the packed body.
  WriteRawRun(values, count, output);
}

// Packed sizes -------------------------------------------------------------------------

size_t WireFormatLite::SumVarintSizesInt32(const RepeatedField<int>& values) {
  // Must agree with the sign-extended writer. The values 1, 300 and -1 take 1 + 2 + 10 = 13 bytes.
  return SumSizes(values, [](int v) { return VarintSize32SignExtended(v); });
}
size_t WireFormatLite::SumVarintSizesEnum(const RepeatedField<int>& values) {
  return SumVarintSizesInt32(values);
}
size_t WireFormatLite::SumVarintSizesSInt32(const RepeatedField<int>& values) {
  // The size is taken after the ZigZag step: -1 becomes 1 and takes one byte, while 64 becomes 128
  // and takes two.
  return SumSizes(values, [](int v) { return VarintSize32(ZigZagEncode32(v)); });
}
size_t WireFormatLite::SumVarintSizesUInt32(
    const RepeatedField<unsigned int>& values) {
  // Seven value bits fit in a byte, so 127 takes one byte, 128 takes two and the largest value
  // five.
  return SumSizes(values, [](unsigned int v) { return VarintSize32(v); });
}
size_t WireFormatLite::SumVarintSizesInt64(const RepeatedField<long>& values) {
  return SumSizes(values, [](long v) {
    // A negative value turns into a huge unsigned one here and counts as ten bytes, as WriteInt64
    // writes it.
    return VarintSize64(static_cast<uint64_t>(v));
  });
}
size_t WireFormatLite::SumVarintSizesUInt64(
    const RepeatedField<unsigned long>& values) {
  return SumSizes(values, [](unsigned long v) { return VarintSize64(v); });
}
size_t WireFormatLite::SumVarintSizesSInt64(const RepeatedField<long>& values) {
  return SumSizes(values, [](long v) { return VarintSize64(ZigZagEncode64(v)); });
}

// UTF-8 ------------------------------------------------------------------------------

void WireFormatLite::LogInvalidUtf8(const char* field_name,
                                    const char* operation) {
  // The record is built by hand with an empty file name, and is passed on only by the
  // DeliverLogRecord call at the end. Its level is ERROR, since bad text is reported here and left
  // to the caller to act on.
  LogRecord record(LOGLEVEL_ERROR, "", __LINE__);
  record.AppendText("String field");
  // Without a field name the message simply reads "String field contains invalid UTF-8 data".
  if (field_name != nullptr) {
    record.AppendText(" '").AppendText(field_name).AppendText("'");
  }
  record.AppendText(" contains invalid UTF-8 data when ");
  if (operation != nullptr) record.AppendText(operation);
  record.AppendText(
      " a tarvex. Use the 'bytes' type if you intend to send raw bytes. ");
  DeliverLogRecord(record);
}

bool WireFormatLite::CheckNonAsciiUtf8OrLog(const char* data, int size,
                                            Utf8Operation op,
                                            const char* field_name) {
  // The validator starts between characters, so `data` must not begin inside one. Plain ASCII and
  // an empty span also pass, so calling this without a prior ASCII test costs time but does not
  // change the answer.
  if (internal::Utf8WellFormedNonAscii(data, size)) return true;
  // An operation other than parsing or serializing gives null, and the log text then leaves the
  // word out.
  const char* operation = op == UTF8_PARSE       ? "parsing"
                          : op == UTF8_SERIALIZE ? "serializing"
                                                 : nullptr;
  LogInvalidUtf8(field_name, operation);
  return false;
}

// Field skippers -----------------------------------------------------------------------

bool FieldSkipper::SkipField(io::CodedInputStream* input, uint32_t tag) {
  return WireFormatLite::SkipField(input, tag);
}
bool FieldSkipper::SkipMessage(io::CodedInputStream* input) {
  return WireFormatLite::SkipMessage(input);
}
// The base skipper discards an unrecognized enum value altogether; the stream-backed one below
// keeps it.
void FieldSkipper::SkipUnknownEnum(int /*field_number*/, int /*value*/) {}

bool CodedOutputStreamFieldSkipper::SkipField(io::CodedInputStream* input,
                                              uint32_t tag) {
  // Same walk as the base skipper, but with `output_` passed along, so the skipped field is copied
  // instead of lost.
  return WireFormatLite::SkipField(input, tag, output_);
}
bool CodedOutputStreamFieldSkipper::SkipMessage(io::CodedInputStream* input) {
  return WireFormatLite::SkipMessage(input, output_);
}
void CodedOutputStreamFieldSkipper::SkipUnknownEnum(int field_number,
                                                    int value) {
  // The enum value has already been read from the input, so the field is rebuilt from number and
  // value, in the same form that ReadPackedEnumKeepUnknown writes.
  output_->WriteVarint32(
      WireFormatLite::MakeTag(field_number, WireFormatLite::WIRETYPE_VARINT));
  output_->WriteVarint32SignExtended(value);
}

}  // namespace veltra::tarvex::internal
