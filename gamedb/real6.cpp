// Conversion between six-byte reals and doubles through the fields of the IEEE 754 double:
// its 11-bit exponent (bias 1023) and its 52 fraction bits below the leading one. A six-byte
// real is a leading one with 39 fraction bits (H's 15, L's 16, byte 1's 8) under an exponent
// of bias 129, so both ways are shifts and masks, every result exact.
#include "gamedb/real6.h"

#include <bit>

#include "gamedb/bytes.h"

namespace gamedb {
namespace {

constexpr int kDoubleBias = 1023;
constexpr int kFractionBits = 52;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

// 2^k as a double, built from its exponent field; k must lie within the normal range.
double power_of_two(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k + kDoubleBias) << kFractionBits);
}

}  // namespace

double real6_to_double(const std::uint8_t* p) {
  int e = p[0];
  if (e == 0) return 0.0;
  auto low = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
  std::int16_t high = get_i16(p + 4);
  // The value counted in units of its lowest bit, 2^(E - 168): the leading one at bit 39, H
  // (signed) from bit 24, L from bit 8, and the game's eight further fraction bits in byte 1.
  // Every value Orvantis writes has byte 1 zero, for which this is the plain reading. The count is
  // under 2^41, so the double holds it exactly, and the power of two only moves the exponent.
  const std::int64_t units = (std::int64_t{1} << 39) + std::int64_t{high} * (1 << 24) +
                             std::int64_t{low} * (1 << 8) + p[1];
  return static_cast<double>(units) * power_of_two(e - 168);
}

Real6 double_to_real6(double x) {
  Real6 out{};
  if (!(x > 0.0)) return out;  // zero, negatives and NaN
  const auto bits = std::bit_cast<std::uint64_t>(x);
  // x lies in [2^k, 2^(k+1)); subnormal doubles give a k far below the range, infinity 1024.
  const int k = static_cast<int>(bits >> kFractionBits) - kDoubleBias;
  if (k >= 71) {
    out = {199, 0, 0xff, 0xff, 0xff, 0x7f};
    return out;
  }
  if (k < -128) return out;  // below the smallest value: zero
  // The 52 fraction bits below the leading one: H takes the top 15 of them, L the next 16, and
  // the rest are dropped (truncation).
  const std::uint64_t fraction = bits & kFractionMask;
  const auto high = static_cast<std::uint16_t>(fraction >> (kFractionBits - 15));
  const auto low = static_cast<std::uint16_t>((fraction >> (kFractionBits - 31)) & 0xffff);
  out[0] = static_cast<std::uint8_t>(129 + k);
  out[1] = 0;
  out[2] = static_cast<std::uint8_t>(low & 0xff);
  out[3] = static_cast<std::uint8_t>(low >> 8);
  out[4] = static_cast<std::uint8_t>(high & 0xff);
  out[5] = static_cast<std::uint8_t>(high >> 8);
  return out;
}

}  // namespace gamedb
