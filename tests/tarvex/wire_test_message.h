// A hand-written message for the wire-coding tests, written the way generated
// classes are: inline tag dispatch over a ChunkedParseInput, inline writes
// over a ChunkedSerializeOutput, unknown fields kept as wire bytes.
//
//   1 int32  2 int64  3 sint64  4 fixed32  5 fixed64  6 string
//   7 message (WireTestMessage)  8 packed int32  9 group (WireTestMessage)
//   10 packed fixed32  100000 uint64 (3-byte tag)  536870911 bytes (5-byte tag)
#ifndef TESTS_TARVEX_WIRE_TEST_MESSAGE_H_
#define TESTS_TARVEX_WIRE_TEST_MESSAGE_H_

#include <memory>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::testing {

using internal::ChunkedParseInput;
using internal::ChunkedSerializeOutput;
using internal::WireFormatLite;

// Holds one field of each kind and codes it by hand in three passes that must agree. ByteSize
// computes the length and stores it in cached_size_ and packed_size_; WriteFields then reuses
// those stored sizes as length prefixes, so ByteSize has to run first and no field may change in
// between. ParseFields goes the other way: it dispatches on the tag, recurses for the child and
// the group, and appends what it does not know to `unknown`, which the other two passes treat as
// ready-made bytes.
class WireTestMessage final : public MessageLite {
 public:
  // The tag is 100000 << 3 = 800000, which lies between 2^14 and 2^21 and so takes three varint
  // bytes.
  static constexpr uint32_t kFarNumber = 100000;
  // This is 2^29 - 1, the highest field number the wire format allows. Shifted left by three, its
  // tag still fits in 32 bits and takes five bytes.
  static constexpr uint32_t kFarthestNumber = 536870911;

  WireTestMessage() = default;
  ~WireTestMessage() override = default;

  bool has_i32 = false;
  int32_t i32 = 0;
  bool has_i64 = false;
  int64_t i64 = 0;
  bool has_s64 = false;
  int64_t s64 = 0;
  bool has_f32 = false;
  uint32_t f32 = 0;
  bool has_f64 = false;
  uint64_t f64 = 0;
  bool has_str = false;
  std::string str;
  // The sub-messages have no has_ flag: a non-null pointer means present, even when the message
  // inside is empty.
  std::unique_ptr<WireTestMessage> child;
  RepeatedField<int> packed;
  std::unique_ptr<WireTestMessage> group;
  RepeatedField<unsigned int> packed_fixed;
  bool has_far = false;
  uint64_t far = 0;
  bool has_farthest = false;
  std::string farthest;
  // Whole fields, tag included, one after another in the order they were parsed.
  std::string unknown;
  // Makes field 1 required, here and in every sub-message.
  bool require_i32 = false;

  std::string TypeName() const override { return "tarvex_test.WireTestMessage"; }
  MessageLite* NewInstance() const override { return new WireTestMessage; }
  // Resets the field contents only. require_i32 and the size skew are settings of the test and
  // survive a Clear.
  void Clear() override {
    has_i32 = has_i64 = has_s64 = has_f32 = has_f64 = has_str = false;
    has_far = has_farthest = false;
    i32 = 0;
    i64 = s64 = 0;
    f32 = 0;
    f64 = far = 0;
    str.clear();
    farthest.clear();
    unknown.clear();
    child.reset();
    group.reset();
    packed.Clear();
    packed_fixed.Clear();
  }
  // Descends into the child and the group, since a required field missing at any depth makes the
  // whole message incomplete.
  bool IsInitialized() const override {
    if (require_i32 && !has_i32) return false;
    if (child != nullptr && !child->IsInitialized()) return false;
    return group == nullptr || group->IsInitialized();
  }
  std::string MissingFieldsText() const override { return "i32"; }
  void MergeCheckedType(const MessageLite&) override {}

  // Calling this on the outermost message also refreshes the cached sizes of the messages below
  // it, because the child and the group are sized through their own ByteSize.
  uint64_t ByteSize() const override {
    uint64_t size = 0;
    // The 1 is the tag: field numbers up to 15 fit in one byte together with the wire type.
    if (has_i32) size += 1 + WireFormatLite::Int32Size(i32);
    if (has_i64) size += 1 + WireFormatLite::Int64Size(i64);
    if (has_s64) size += 1 + WireFormatLite::SInt64Size(s64);
    if (has_f32) size += 1 + 4;
    if (has_f64) size += 1 + 8;
    if (has_str) size += 1 + WireFormatLite::StringSize(str);
    if (child != nullptr) {
      size += 1 + WireFormatLite::LengthDelimitedSize(child->ByteSize());
    }
    if (packed.Size() > 0) {
      // Kept for WriteFields, which needs the byte length of the run before its first element and
      // does not add it up again.
      packed_size_ = static_cast<int>(WireFormatLite::SumVarintSizesInt32(packed));
      size += 1 + WireFormatLite::LengthDelimitedSize(packed_size_);
    }
    // A group has no length prefix; its cost is one start tag and one end tag around the fields.
    if (group != nullptr) size += 2 + group->ByteSize();
    if (packed_fixed.Size() > 0) {
      size += 1 + WireFormatLite::LengthDelimitedSize(4 * packed_fixed.Size());
    }
    if (has_far) size += 3 + WireFormatLite::UInt64Size(far);
    if (has_farthest) size += 5 + WireFormatLite::StringSize(farthest);
    size += unknown.size();
    // The skew goes into both the cached and the returned size, so a parent's length prefix for
    // this message is wrong by the same amount.
    cached_size_ = static_cast<int>(size) + size_skew_;
    return size + size_skew_;
  }
  int32_t CachedSize() const override { return cached_size_; }

  // Makes ByteSize lie by `skew` bytes, to exercise the size checks.
  void SetSizeSkewForTesting(int skew) { size_skew_ = skew; }

  // Returns null on malformed input. Otherwise it returns the position where this message stopped,
  // either at the end of its input or just after a tag that ends the field loop.
  const char* ParseFields(const char* ptr, ChunkedParseInput* input) override {
    using internal::ReadTag;
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = ReadTag(ptr, &tag);
      if (ptr == nullptr) return nullptr;
      switch (tag) {
        case 1 << 3: {
          uint32_t value;
          ptr = internal::ReadVarint32(ptr, &value);
          has_i32 = true;
          // A negative int32 arrives as ten bytes. Only its low 32 bits are needed, and the cast
          // turns them back into the signed value.
          i32 = static_cast<int32_t>(value);
          break;
        }
        case 2 << 3: {
          uint64_t value;
          ptr = internal::ReadVarint64(ptr, &value);
          has_i64 = true;
          i64 = static_cast<int64_t>(value);
          break;
        }
        case 3 << 3: {
          uint64_t value;
          ptr = internal::ReadVarint64(ptr, &value);
          has_s64 = true;
          s64 = WireFormatLite::ZigZagDecode64(value);
          break;
        }
        case 4 << 3 | 5:
          has_f32 = true;
          // Nothing here checks that four bytes are left, so this relies on `input` keeping enough
          // readable bytes behind ptr whenever AtEnd returns false.
          f32 = io::LoadLittleEndian32(ptr);
          ptr += 4;
          break;
        case 5 << 3 | 1:
          has_f64 = true;
          f64 = io::LoadLittleEndian64(ptr);
          ptr += 8;
          break;
        case 6 << 3 | 2:
          has_str = true;
          ptr = internal::ParseStringField(&str, ptr, input);
          break;
        case 7 << 3 | 2:
          // A second occurrence of the field parses into the existing child, so the two are merged
          // and the first is not replaced.
          if (child == nullptr) child = NewChild();
          ptr = input->ParseNestedMessage(child.get(), ptr);
          break;
        case 8 << 3 | 2:
          ptr = internal::ParsePackedInt32(&packed, ptr, input);
          break;
        case 9 << 3 | 3: {
          if (group == nullptr) group = NewChild();
          // The start tag is passed along so that ParseGroup knows which group is being read. The
          // lambda runs the same field loop on the group, which stops at the end tag through the
          // default case.
          ptr = input->ParseGroup(tag, ptr, [this, input](const char* p) {
            return group->ParseFields(p, input);
          });
          break;
        }
        case 10 << 3 | 2:
          ptr = internal::ParsePackedFixed32(&packed_fixed, ptr, input);
          break;
        case kFarNumber << 3:
          has_far = true;
          ptr = internal::ReadVarint64(ptr, &far);
          break;
        case kFarthestNumber << 3 | 2:
          has_farthest = true;
          ptr = internal::ParseStringField(&farthest, ptr, input);
          break;
        default:
          // This has to come before the unknown-field path, or the tag that closes a group would
          // be taken for a field and stored in `unknown`.
          if (input->EndsFieldLoop(tag)) return ptr;
          ptr = internal::ParseUnknownFieldToString(tag, &unknown, ptr, input);
          break;
      }
      // One check serves all the cases above: a helper that fails sets ptr to null, and the loop
      // must not go on with it.
      if (ptr == nullptr) return nullptr;
    }
    return ptr;
  }

  // Fields go out in ascending number order with the unknown bytes last, so a message whose
  // unknown fields were mixed in among known ones is not written back in its input order.
  uint8_t* WriteFields(uint8_t* ptr, ChunkedSerializeOutput* out) const override {
    using internal::WriteVarint32ToArray;
    using internal::WriteVarint64ToArray;
    if (has_i32) {
      // Called before every tag because the writes that follow do not check for space. One call
      // has to cover the tag and its value, at most 3 + 10 bytes, for the uint64 field with the
      // three-byte tag.
      ptr = out->MakeRoom(ptr);
      *ptr++ = 1 << 3;
      // The step through int64_t extends the sign. Casting straight from a 32-bit unsigned value
      // would write -5 in five bytes where ByteSize counted ten.
      ptr = WriteVarint64ToArray(static_cast<uint64_t>(static_cast<int64_t>(i32)), ptr);
    }
    if (has_i64) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 2 << 3;
      ptr = WriteVarint64ToArray(static_cast<uint64_t>(i64), ptr);
    }
    if (has_s64) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 3 << 3;
      ptr = WriteVarint64ToArray(WireFormatLite::ZigZagEncode64(s64), ptr);
    }
    if (has_f32) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 4 << 3 | 5;
      ptr = io::StoreLittleEndian32(f32, ptr);
    }
    if (has_f64) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 5 << 3 | 1;
      ptr = io::StoreLittleEndian64(f64, ptr);
    }
    if (has_str) ptr = out->WriteStringFieldMaybeAliased(6, str, ptr);
    if (child != nullptr) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 7 << 3 | 2;
      // Uses the size stored by the last ByteSize call. Calling ByteSize again here would repeat
      // the work for each level of nesting.
      ptr = WriteVarint32ToArray(static_cast<uint32_t>(child->CachedSize()), ptr);
      ptr = child->WriteFields(ptr, out);
    }
    if (packed.Size() > 0) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 8 << 3 | 2;
      ptr = WriteVarint32ToArray(static_cast<uint32_t>(packed_size_), ptr);
      for (int i = 0; i < packed.Size(); ++i) {
        // Room is asked for per element because the run can be of any length, while one call only
        // covers a few values.
        ptr = out->MakeRoom(ptr);
        ptr = WriteVarint64ToArray(
            static_cast<uint64_t>(static_cast<int64_t>(packed.Get(i))), ptr);
      }
    }
    if (group != nullptr) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 9 << 3 | 3;
      ptr = group->WriteFields(ptr, out);
      // The group's fields may have used up the room, so it is requested again for the end tag.
      ptr = out->MakeRoom(ptr);
      *ptr++ = 9 << 3 | 4;
    }
    if (packed_fixed.Size() > 0) {
      ptr = out->MakeRoom(ptr);
      *ptr++ = 10 << 3 | 2;
      const int bytes = 4 * packed_fixed.Size();
      ptr = WriteVarint32ToArray(static_cast<uint32_t>(bytes), ptr);
      // The array is copied from memory as it stands, which gives the little-endian wire form on a
      // host that stores integers that way.
      ptr = out->WriteRaw(&packed_fixed.Get(0), bytes, ptr);
    }
    if (has_far) {
      ptr = out->MakeRoom(ptr);
      ptr = WriteVarint32ToArray(kFarNumber << 3, ptr);
      ptr = WriteVarint64ToArray(far, ptr);
    }
    if (has_farthest) ptr = out->WriteStringField(kFarthestNumber, farthest, ptr);
    if (!unknown.empty()) {
      ptr = out->MakeRoom(ptr);
      // These bytes already carry their tags, so they are copied with nothing in front.
      ptr = out->WriteRaw(unknown.data(), static_cast<int>(unknown.size()), ptr);
    }
    return ptr;
  }

  // A message with one value of every kind, nested two levels.
  static std::unique_ptr<WireTestMessage> MakeFull() {
    auto message = std::make_unique<WireTestMessage>();
    message->has_i32 = true;
    message->i32 = -5;
    message->has_i64 = true;
    message->i64 = int64_t{1} << 40;
    message->has_s64 = true;
    message->s64 = -123456789;
    message->has_f32 = true;
    message->f32 = 0xdeadbeef;
    message->has_f64 = true;
    message->f64 = 0x0123456789abcdefULL;
    message->has_str = true;
    // 44 characters, so the length still fits in one byte; `farthest` below, with 200, needs two.
    message->str = std::string(40, 'x') + "tail";
    message->child = std::make_unique<WireTestMessage>();
    message->child->has_str = true;
    message->child->str = "nested";
    message->child->child = std::make_unique<WireTestMessage>();
    message->child->child->has_i32 = true;
    message->child->child->i32 = 300;
    // The values sit on the varint size steps: 0, 1 and 127 take one byte each, 128 and 300 two,
    // -1 ten and 1 << 30 five, for a run of 22 bytes.
    for (int v : {0, 1, 127, 128, 300, -1, 1 << 30}) message->packed.Add(v);
    message->group = std::make_unique<WireTestMessage>();
    message->group->has_i64 = true;
    message->group->i64 = 16384;
    for (unsigned v : {1u, 2u, 0xffffffffu}) message->packed_fixed.Add(v);
    message->has_far = true;
    message->far = ~uint64_t{0};
    message->has_farthest = true;
    message->farthest = std::string(200, 'z');
    return message;
  }

 private:
  // Sub-messages made while parsing copy require_i32 at that moment, so a test has to set it
  // before it parses.
  std::unique_ptr<WireTestMessage> NewChild() const {
    auto child = std::make_unique<WireTestMessage>();
    child->require_i32 = require_i32;
    return child;
  }

  // Mutable because ByteSize is const but leaves these behind for WriteFields.
  mutable int cached_size_ = 0;
  mutable int packed_size_ = 0;
  int size_skew_ = 0;
};

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_WIRE_TEST_MESSAGE_H_
