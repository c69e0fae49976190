// Conversion between six-byte reals and doubles, by powers of two and whole-number parts
// only, never by looking at the bits of the host's doubles. The powers of two come from a
// table made once, by doubling and halving 1.0 (each step exact), so that a conversion costs
// a few multiplications and no call of the mathematics library.
#include "gamedb/real6.h"

#include <array>
#include <bit>
#include <cstdint>

#include "gamedb/bytes.h"

namespace gamedb {
namespace {

// The powers of two the conversions use: 2^kLowest to 2^kHighest.
constexpr int kLowest = -168, kHighest = 160;

constexpr std::array<double, kHighest - kLowest + 1> make_powers() {
  std::array<double, kHighest - kLowest + 1> powers{};
  double p = 1.0;
  for (int k = 0; k <= kHighest; ++k, p *= 2.0) powers[static_cast<std::size_t>(k - kLowest)] = p;
  p = 1.0;
  for (int k = 0; k >= kLowest; --k, p /= 2.0) powers[static_cast<std::size_t>(k - kLowest)] = p;
  return powers;
}

constexpr std::array<double, kHighest - kLowest + 1> kPowers = make_powers();

// 2^k, for k from kLowest to kHighest.
double two_to(int k) { return kPowers[static_cast<std::size_t>(k - kLowest)]; }

}  // namespace

double real6_to_double(const std::uint8_t* p) {
  int e = p[0];
  if (e == 0) return 0.0;
  auto low = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
  std::int16_t high = get_i16(p + 4);
  double result = two_to(e - 129);
  if (high != 0) result += static_cast<double>(high) * two_to(e - 144);
  if (low != 0) result += static_cast<double>(low) * two_to(e - 160);
  // The game's own values may carry eight more bits of fraction in byte 1; every value that
  // Orvantis writes has byte 1 zero, for which this is the plain reading.
  if (p[1] != 0) result += static_cast<double>(p[1]) * two_to(e - 168);
  return result;
}

Real6 double_to_real6(double x) {
  Real6 out{};
  if (!(x > 0.0)) return out;  // zero, negatives and NaN
  if (x >= two_to(71)) {
    out = {199, 0, 0xff, 0xff, 0xff, 0x7f};
    return out;
  }
  // Exponent search: the E for which 2^(E-129) <= x < 2^(E-128).
  int e = 129;
  if (x >= 1.0 && x < two_to(63)) {
    // The largest k with 2^k <= x: the highest bit of x's whole part (the powers of two are
    // whole, so the whole part lies between the same two of them as x).
    e += static_cast<int>(std::bit_width(static_cast<std::uint64_t>(x))) - 1;
  } else if (x >= 1.0) {
    // The largest k from 63 to 70 with 2^k <= x, halving the range at each step.
    int lo = 63, hi = 70;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (x >= two_to(mid)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    e += lo;
  } else {
    while (e > 1 && x < two_to(e - 129)) --e;
    if (x < two_to(e - 129)) return out;  // below the smallest value: zero
  }
  x -= two_to(e - 129);
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  // The whole parts by conversion to int, which drops the fraction as trunc would: the
  // scaling by a power of two is exact, and x below 2^(e-129), then below 2^(e-144), puts
  // them in [0, 2^15) and [0, 2^16), where the conversion is exact and cheaper than trunc.
  if (x != 0.0) {
    high = static_cast<std::uint16_t>(static_cast<std::int32_t>(x * two_to(144 - e)));
    x -= static_cast<double>(static_cast<std::int16_t>(high)) * two_to(e - 144);
    if (x != 0.0) low = static_cast<std::uint16_t>(static_cast<std::int32_t>(x * two_to(160 - e)));
  }
  out[0] = static_cast<std::uint8_t>(e);
  out[1] = 0;
  out[2] = static_cast<std::uint8_t>(low & 0xff);
  out[3] = static_cast<std::uint8_t>(low >> 8);
  out[4] = static_cast<std::uint8_t>(high & 0xff);
  out[5] = static_cast<std::uint8_t>(high >> 8);
  return out;
}

}  // namespace gamedb
