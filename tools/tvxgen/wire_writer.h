// Appends fields in the standard wire encoding to a byte string: varint
// tags, varints and length-delimited records.
#ifndef TOOLS_TVXGEN_WIRE_WRITER_H_
#define TOOLS_TVXGEN_WIRE_WRITER_H_

#include <cstdint>
#include <string>

namespace tvxgen {

class WireWriter {
 public:
  void Varint(int number, uint64_t value) {
    Tag(number, 0);
    RawVarint(value);
  }
  // int32 values are sign-extended to 64 bits, so negatives take 10 bytes.
  void Int32(int number, int32_t value) {
    Varint(number, static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  void Fixed64(int number, uint64_t value) {
    Tag(number, 1);
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xff);
  }
  // A value without a tag, for packed records; negatives take ten bytes.
  void RawInt32(int32_t value) { RawVarint(static_cast<uint64_t>(static_cast<int64_t>(value))); }
  void Bytes(int number, const std::string& value) {
    Tag(number, 2);
    RawVarint(value.size());
    out_ += value;
  }
  // A nested record: its encoding written as a length-delimited field.
  void Record(int number, const WireWriter& record) { Bytes(number, record.out_); }

  const std::string& bytes() const { return out_; }
  bool empty() const { return out_.empty(); }

 private:
  void Tag(int number, int wire_type) {
    RawVarint((static_cast<uint64_t>(number) << 3) | static_cast<uint64_t>(wire_type));
  }
  void RawVarint(uint64_t value) {
    while (value >= 0x80) {
      out_ += static_cast<char>((value & 0x7f) | 0x80);
      value >>= 7;
    }
    out_ += static_cast<char>(value);
  }

  std::string out_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_WIRE_WRITER_H_
