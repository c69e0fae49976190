// Credit amounts as the bank's texts show them: whole credits held in 64 bits, printed as
// unsigned 32-bit numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace bank {

// The whole part of x (truncated toward zero), saturated to the 64-bit range; NaN gives 0.
inline std::int64_t whole_credits(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  if (x >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (x <= -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// A whole amount as the texts print it (%lu): 4294967295 when it passes 32 bits; a negative
// amount shows as its low 32 bits, as an unsigned number.
inline std::uint32_t shown_credits(std::int64_t whole) {
  if (whole >= 4294967295) return 4294967295u;
  return static_cast<std::uint32_t>(whole);
}

inline std::uint32_t shown_credits(double x) { return shown_credits(whole_credits(x)); }

}  // namespace bank
