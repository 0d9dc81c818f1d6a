// UInt128 shift-and-subtract division and its stream output.
#include "veltra/tarvex/int128.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Position of the highest set bit plus one; 0 for 0.
int BitLength64(uint64_t value) {
  // Halving steps leave a value below 16, so the last loop runs at most four times. For 0x1234 the
  // step of 8 leaves 0x12, the step of 4 leaves 1, and the loop adds one: 8 + 4 + 1 = 13.
  int length = 0;
  for (int step : {32, 16, 8, 4}) {
    if ((value >> step) != 0) {
      value >>= step;
      length += step;
    }
  }
  while (value != 0) {
    value >>= 1;
    ++length;
  }
  return length;
}

int BitLength(const UInt128& value) {
  return value.High64() != 0 ? 64 + BitLength64(value.High64()) : BitLength64(value.Low64());
}

}  // namespace

// Shifting a 64-bit word by 64 or more is undefined, hence the separate ranges. An amount of 0
// must also skip the last branch, where 64 - amount would be 64; zero and negative amounts change
// nothing.
UInt128& UInt128::operator<<=(int amount) {
  if (amount >= 128) {
    hi_ = lo_ = 0;
  } else if (amount >= 64) {
    hi_ = lo_ << (amount - 64);
    lo_ = 0;
  } else if (amount > 0) {
    hi_ = (hi_ << amount) | (lo_ >> (64 - amount));
    lo_ <<= amount;
  }
  return *this;
}

UInt128& UInt128::operator>>=(int amount) {
  if (amount >= 128) {
    hi_ = lo_ = 0;
  } else if (amount >= 64) {
    lo_ = hi_ >> (amount - 64);
    hi_ = 0;
  } else if (amount > 0) {
    lo_ = (lo_ >> amount) | (hi_ << (64 - amount));
    hi_ >>= amount;
  }
  return *this;
}

UInt128& UInt128::operator-=(const UInt128& other) {
  // Taken before lo_ changes, since the comparison needs the old low word. High 1, low 0 minus 1
  // borrows, giving high 0 and low 2^64 - 1.
  const uint64_t borrow = lo_ < other.lo_ ? 1 : 0;
  lo_ -= other.lo_;
  hi_ -= other.hi_ + borrow;
  return *this;
}

void UInt128::DivMod(const UInt128& dividend_in, const UInt128& divisor_in, UInt128* quotient,
                     UInt128* remainder) {
  // Copies, so that the outputs may be the inputs themselves.
  const UInt128 dividend = dividend_in;
  const UInt128 divisor = divisor_in;
  if (divisor == UInt128()) {
    TVX_LOG(FATAL)
        .AppendText("Division or mod by zero: dividend.hi=")
        .AppendUInt64(dividend.hi_)
        .AppendText(", lo=")
        .AppendUInt64(dividend.lo_);
  }
  // Besides being a shortcut, this keeps the shift below from being negative.
  if (dividend < divisor) {
    *quotient = UInt128();
    *remainder = dividend;
    return;
  }
  // Lines up the top bits, then yields one quotient bit per round. For 100 / 7 the lengths are 7
  // and 3, so the shift is 4 and the denominator starts at 112. Five rounds against 112, 56, 28,
  // 14 and 7 give bits 01110, which is 14, and leave 2.
  const int shift = BitLength(dividend) - BitLength(divisor);
  UInt128 denominator = divisor;
  denominator <<= shift;
  UInt128 rest = dividend;
  UInt128 result;
  for (int i = 0; i <= shift; ++i) {
    result <<= 1;
    if (rest >= denominator) {
      rest -= denominator;
      result |= UInt128(1);
    }
    denominator >>= 1;
  }
  *quotient = result;
  *remainder = rest;
}

UInt128& UInt128::operator/=(const UInt128& divisor) {
  UInt128 quotient;
  UInt128 remainder;
  DivMod(*this, divisor, &quotient, &remainder);
  return *this = quotient;
}

UInt128& UInt128::operator%=(const UInt128& divisor) {
  UInt128 quotient;
  UInt128 remainder;
  DivMod(*this, divisor, &quotient, &remainder);
  return *this = remainder;
}

std::ostream& operator<<(std::ostream& out, const UInt128& value) {
  const std::ios_base::fmtflags flags = out.flags();
  // The largest power of the base that fits 64 bits with room to print
  // whole chunks: three chunks cover all 128 bits.
  UInt128 chunk;
  // Must match chunk: the base to the power chunk_digits equals chunk, so a remainder always fits
  // in that many digits.
  int chunk_digits;
  switch (flags & std::ios::basefield) {
    case std::ios::hex:
      chunk = UInt128(uint64_t{1} << 60);
      chunk_digits = 15;
      break;
    case std::ios::oct:
      chunk = UInt128(uint64_t{1} << 63);
      chunk_digits = 21;
      break;
    default:
      chunk = UInt128(10000000000000000000ULL);
      chunk_digits = 19;
      break;
  }

  std::ostringstream text;
  const std::ios_base::fmtflags copied = std::ios::basefield | std::ios::showbase |
                                         std::ios::uppercase;
  // Width and fill are left out here; they apply to the whole number, not to its first chunk.
  text.setf(flags & copied, copied);

  UInt128 top;
  UInt128 low;
  UInt128::DivMod(value, chunk, &top, &low);
  UInt128 middle;
  // Passing top as both dividend and quotient relies on DivMod copying its inputs. What remains in
  // top is at most 255 (hexadecimal), so its low word holds it all.
  UInt128::DivMod(top, chunk, &top, &middle);
  if (top != UInt128()) {
    text << top.Low64();
    // Later chunks drop the base prefix and keep their leading zeros: decimal 10^19 + 5 prints 1,
    // then 5 padded to 19 digits. setw lasts for one number only, so it is repeated for the low
    // chunk.
    text << std::noshowbase << std::setfill('0') << std::setw(chunk_digits);
    text << middle.Low64();
    text << std::setw(chunk_digits);
  } else if (middle != UInt128()) {
    text << middle.Low64();
    text << std::noshowbase << std::setfill('0') << std::setw(chunk_digits);
  }
  text << low.Low64();
  std::string rendered = text.str();

  // Reading the width also resets it to 0, so the final insertion adds no second padding.
  const std::streamsize width = out.width(0);
  if (width > static_cast<std::streamsize>(rendered.size())) {
    const size_t padding = static_cast<size_t>(width) - rendered.size();
    if ((flags & std::ios::adjustfield) == std::ios::left) {
      rendered.append(padding, out.fill());
    } else {
      rendered.insert(0, padding, out.fill());
    }
  }
  return out << rendered;
}

LogRecord& LogRecord::AppendUInt128(const UInt128& value) {
  // A fresh stream has default flags, so the log text is plain decimal.
  std::ostringstream text;
  text << value;
  return AppendString(text.str());
}

}  // namespace veltra::tarvex
