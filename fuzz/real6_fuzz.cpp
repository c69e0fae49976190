// Fuzz target: the six-byte-real reader on any six bytes, and the writer on any double read
// back within its precision.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gamedb/real6.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  double v = gamedb::real6_to_double(data);
  if (std::isnan(v)) __builtin_trap();
  if (size >= 14) {
    double x;
    std::memcpy(&x, data + 6, sizeof x);
    gamedb::Real6 r = gamedb::double_to_real6(x);
    if (r[1] != 0) __builtin_trap();  // byte 1 is always written 0
    double back = gamedb::real6_to_double(r);
    if (x >= 1.0 && x < std::ldexp(1.0, 71)) {
      // 32 significant bits, truncated: never above x, never more than 2^-31 of x below.
      if (back > x || x - back > std::ldexp(x, -31)) __builtin_trap();
    }
    if (!(x > 0.0) && back != 0.0) __builtin_trap();
  }
  return 0;
}
