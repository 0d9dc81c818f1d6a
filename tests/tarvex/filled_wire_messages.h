// Generated messages with a value in every field kind, nested: the shared
// seeds of the wire-coding tests.
#ifndef TESTS_TARVEX_FILLED_WIRE_MESSAGES_H_
#define TESTS_TARVEX_FILLED_WIRE_MESSAGES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tests/tarvex/wire_test_messages.tvx.h"

namespace veltra::tarvex::testing {

using ::tarvex_test::AllKinds;
using ::tarvex_test::WireTestMessage;

// One value of every wire type, nested two levels.
inline std::unique_ptr<WireTestMessage> MakeFullWireTestMessage() {
  // The messages nest as message, child and child of child; the innermost holds only the 300.
  auto message = std::make_unique<WireTestMessage>();
  message->set_i32(-5);
  // Bit 40 lies beyond 32 bits, so a path that cuts the value to 32 bits would turn it into 0.
  message->set_i64(int64_t{1} << 40);
  message->set_s64(-123456789);
  message->set_f32(0xdeadbeef);
  message->set_f64(0x0123456789abcdefULL);
  // These 44 bytes have a length that fits one varint byte; the 200 bytes of farthest need a
  // two-byte length, since one byte holds at most 127.
  message->set_str(std::string(40, 'x') + "tail");
  WireTestMessage* child = message->mutable_child();
  child->set_str("nested");
  child->mutable_child()->set_i32(300);
  // The values sit on both sides of a varint size step: 127 is the last that fits one byte, 128
  // the first that takes two, and 1 << 30 has 31 bits and takes five.
  for (int v : {0, 1, 127, 128, 300, -1, 1 << 30}) message->add_packed(v);
  // 16384 is 1 << 14, one more than the 14 bits of two varint bytes can hold.
  message->mutable_group()->set_i64(16384);
  for (unsigned v : {1u, 2u, 0xffffffffu}) message->add_packed_fixed(v);
  message->set_far(~uint64_t{0});
  message->set_farthest(std::string(200, 'z'));
  return message;
}

// Every field of AllKinds set, extensions included; `depth` more levels of
// o_message, r_message and x_message below.
inline void FillAllKinds(AllKinds* m, int depth = 1) {
  m->set_o_int32(-1);
  m->set_o_int64(-50000000000);
  m->set_o_uint32(4000000000u);
  m->set_o_uint64(uint64_t{1} << 63);
  m->set_o_sint32(-3);
  m->set_o_sint64(-300);
  m->set_o_fixed32(0xdeadbeef);
  m->set_o_fixed64(0x0123456789abcdefULL);
  m->set_o_sfixed32(-7);
  m->set_o_sfixed64(-9);
  m->set_o_float(1.5f);
  m->set_o_double(-2.25);
  m->set_o_bool(true);
  m->set_o_string("hello");
  // The explicit length of 2 is needed because the literal begins with a NUL; without it the
  // string would come out empty.
  m->set_o_bytes(std::string("\0\xff", 2));
  m->set_o_enum(::tarvex_test::KIND_BIG);
  m->mutable_ogroup()->set_a(9);
  m->set_o_string_default("");
  m->set_o_int32_default(0);
  // Two passes give two elements to each repeated field set here: r_int32 gets -1 then 0, r_uint64
  // the maximum then one less. The p_ fields take the same values as their r_ namesakes, except
  // p_enum.
  for (int i = 0; i < 2; ++i) {
    m->add_r_int32(i - 1);
    m->add_r_int64(int64_t{i} << 40);
    m->add_r_uint32(300u * i);
    m->add_r_uint64(~uint64_t{0} - i);
    m->add_r_sint32(-i);
    m->add_r_sint64(i * 1000);
    m->add_r_fixed32(i + 1);
    m->add_r_fixed64(i + 2);
    m->add_r_sfixed32(-i);
    m->add_r_sfixed64(-i);
    m->add_r_float(0.5f * i);
    m->add_r_double(0.25 * i);
    m->add_r_bool(i == 0);
    m->add_r_string(i == 0 ? "a" : std::string(300, 'q'));
    // One NUL, then two: only the length tells these elements apart.
    m->add_r_bytes(std::string(i + 1, '\0'));
    m->add_r_enum(i == 0 ? ::tarvex_test::KIND_NEGATIVE : ::tarvex_test::KIND_ONE);
    m->add_rgroup()->set_b(i);
    m->add_p_int32(i - 1);
    m->add_p_int64(int64_t{i} << 40);
    m->add_p_uint32(300u * i);
    m->add_p_uint64(~uint64_t{0} - i);
    m->add_p_sint32(-i);
    m->add_p_sint64(i * 1000);
    m->add_p_fixed32(i + 1);
    m->add_p_fixed64(i + 2);
    m->add_p_sfixed32(-i);
    m->add_p_sfixed64(-i);
    m->add_p_float(0.5f * i);
    m->add_p_double(0.25 * i);
    m->add_p_bool(i == 0);
    m->add_p_enum(i == 0 ? ::tarvex_test::KIND_BIG : ::tarvex_test::KIND_ZERO);
  }
  m->SetExtension(::tarvex_test::x_int32, 42);
  m->SetExtension(::tarvex_test::x_string, "extension");
  m->AddExtension(::tarvex_test::x_packed_sint64, -1);
  m->AddExtension(::tarvex_test::x_packed_sint64, int64_t{1} << 40);
  m->SetExtension(::tarvex_test::x_enum, ::tarvex_test::KIND_ONE);
  // Each level fills three children, so depth 1 makes 4 filled messages and depth 2 makes 13 (1 +
  // 3 * 4). At depth 0 the recursion ends and these three fields stay unset.
  if (depth > 0) {
    FillAllKinds(m->mutable_o_message(), depth - 1);
    FillAllKinds(m->add_r_message(), depth - 1);
    m->add_r_message();  // an empty element
    FillAllKinds(m->MutableExtension(::tarvex_test::x_message), depth - 1);
  }
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_FILLED_WIRE_MESSAGES_H_
