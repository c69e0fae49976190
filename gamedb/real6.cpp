// Conversion between six-byte reals and doubles, by powers of two and whole-number parts
// only, never by looking at the bits of the host's doubles.
#include "gamedb/real6.h"

#include <cmath>

#include "gamedb/bytes.h"

namespace gamedb {

double real6_to_double(const std::uint8_t* p) {
  int e = p[0];
  if (e == 0) return 0.0;
  auto low = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
  std::int16_t high = get_i16(p + 4);
  double result = std::ldexp(1.0, e - 129);
  if (high != 0) result += std::ldexp(static_cast<double>(high), e - 144);
  if (low != 0) result += std::ldexp(static_cast<double>(low), e - 160);
  // The game's own values may carry eight more bits of fraction in byte 1; every value that
  // Orvantis writes has byte 1 zero, for which this is the plain reading.
  if (p[1] != 0) result += std::ldexp(static_cast<double>(p[1]), e - 168);
  return result;
}

Real6 double_to_real6(double x) {
  Real6 out{};
  if (!(x > 0.0)) return out;  // zero, negatives and NaN
  if (x >= std::ldexp(1.0, 71)) {
    out = {199, 0, 0xff, 0xff, 0xff, 0x7f};
    return out;
  }
  // Exponent search: the E for which 2^(E-129) <= x < 2^(E-128).
  int e = 129;
  if (x >= 1.0) {
    while (e < 199 && x - std::ldexp(1.0, e - 128) >= 0.0) ++e;
  } else {
    while (e > 1 && x < std::ldexp(1.0, e - 129)) --e;
    if (x < std::ldexp(1.0, e - 129)) return out;  // below the smallest value: zero
  }
  x -= std::ldexp(1.0, e - 129);
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  if (x != 0.0) {
    high = static_cast<std::uint16_t>(std::trunc(std::ldexp(x, 144 - e)));
    x -= std::ldexp(static_cast<double>(static_cast<std::int16_t>(high)), e - 144);
    if (x != 0.0) low = static_cast<std::uint16_t>(std::trunc(std::ldexp(x, 160 - e)));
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
