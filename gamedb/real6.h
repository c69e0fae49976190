// Six-byte reals: the binary real in which the game keeps credit amounts. Credits are
// worked on as doubles and converted only when a record is read or written.
#pragma once

#include <array>
#include <cstdint>

namespace gamedb {

using Real6 = std::array<std::uint8_t, 6>;

// The value of the six bytes at p: exponent byte E (bias 129, 0 means zero), then the
// fraction as a low word L and a signed high word H.
double real6_to_double(const std::uint8_t* p);
inline double real6_to_double(const Real6& r) { return real6_to_double(r.data()); }

// The six bytes for x, its bits below the 32 significant ones dropped by truncation.
// Zero, negative values and NaN give six zero bytes; values of 2^71 or more give the largest
// value the format holds; values between 0 and 1 are written with an exponent below 129.
Real6 double_to_real6(double x);

}  // namespace gamedb
