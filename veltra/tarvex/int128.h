// UInt128: an unsigned 128-bit integer with division and stream output.
#ifndef VELTRA_TARVEX_INT128_H_
#define VELTRA_TARVEX_INT128_H_

#include <cstdint>
#include <iosfwd>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class UInt128 {
 public:
  constexpr UInt128() : lo_(0), hi_(0) {}
  constexpr UInt128(uint64_t low) : lo_(low), hi_(0) {}  // NOLINT: implicit by design
  static constexpr UInt128 Make(uint64_t high, uint64_t low) {
    UInt128 value;
    value.hi_ = high;
    value.lo_ = low;
    return value;
  }

  constexpr uint64_t Low64() const { return lo_; }
  constexpr uint64_t High64() const { return hi_; }

  // Quotient and remainder of dividend / divisor. A zero divisor is FATAL.
  static void DivMod(const UInt128& dividend, const UInt128& divisor, UInt128* quotient,
                     UInt128* remainder);

  UInt128& operator/=(const UInt128& divisor);
  UInt128& operator%=(const UInt128& divisor);

  UInt128& operator<<=(int amount);
  UInt128& operator>>=(int amount);
  UInt128& operator-=(const UInt128& other);
  UInt128& operator|=(const UInt128& other) {
    lo_ |= other.lo_;
    hi_ |= other.hi_;
    return *this;
  }

  friend constexpr bool operator==(const UInt128& a, const UInt128& b) {
    return a.lo_ == b.lo_ && a.hi_ == b.hi_;
  }
  friend constexpr bool operator!=(const UInt128& a, const UInt128& b) { return !(a == b); }
  friend constexpr bool operator<(const UInt128& a, const UInt128& b) {
    return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(const UInt128& a, const UInt128& b) { return b < a; }
  friend constexpr bool operator<=(const UInt128& a, const UInt128& b) { return !(b < a); }
  friend constexpr bool operator>=(const UInt128& a, const UInt128& b) { return !(a < b); }

 private:
  uint64_t lo_;
  uint64_t hi_;
};

inline UInt128 operator/(UInt128 a, const UInt128& b) { return a /= b; }
inline UInt128 operator%(UInt128 a, const UInt128& b) { return a %= b; }

// Writes the value in the stream's base (decimal, hexadecimal or octal),
// honouring show-base, upper case, width, fill and left adjustment.
std::ostream& operator<<(std::ostream& out, const UInt128& value);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_INT128_H_
