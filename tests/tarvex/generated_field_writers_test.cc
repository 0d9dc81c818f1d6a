// The out-of-line varint writer of generated code: the same bytes as the
// byte loop for every length, and nothing written past the end it is given
// (a flat output sized exactly to the message has no slop; the buffers here
// are heap blocks of exact size, so an overrun shows under the sanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "veltra/tarvex/generated_field_writers.h"

namespace veltra::tarvex::internal {
namespace {

std::vector<uint64_t> BoundaryValues() {
  std::vector<uint64_t> values;
  for (int bits = 7; bits < 64; bits += 7) {
    const uint64_t first = uint64_t{1} << bits;
    values.insert(values.end(), {first, first + 1, (first << 1) - 1, first | 0x5555555555555555u >> (63 - bits)});
  }
  values.insert(values.end(), {~uint64_t{0}, uint64_t{0x0123456789abcdef}, uint64_t{1} << 63});
  return values;
}

TEST(GeneratedFieldWritersTest, VarintMatchesByteLoopAtEveryLengthAndRoom) {
  for (const uint64_t value : BoundaryValues()) {
    if (value < 0x80) continue;
    uint8_t expected[10];
    const size_t length = WriteVarint64ToArray(value, expected) - expected;
    // Rooms from exactly the varint's length to well past the 8-byte store.
    for (size_t room = length; room <= length + 9; ++room) {
      SCOPED_TRACE(testing::Message() << value << " room " << room);
      auto buffer = std::make_unique<uint8_t[]>(room);
      uint8_t* const end = WriteVarintOutOfLine(value, buffer.get(), buffer.get() + room);
      ASSERT_EQ(static_cast<size_t>(end - buffer.get()), length);
      EXPECT_EQ(std::vector<uint8_t>(buffer.get(), end), std::vector<uint8_t>(expected, expected + length));
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex::internal
