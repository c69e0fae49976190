// The run's one random generator: a small linear congruential generator of our own, so that
// a seed gives the same draws on every platform. Each draw yields 0 to 32767.
#pragma once

#include <cstdint>

namespace context {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) : state_(seed) {}
  void seed(std::uint32_t s) { state_ = s; }
  // The next draw, 0 to 32767.
  int draw() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7fff);
  }
  // A choice among n things (n > 0): a draw modulo n.
  int below(int n) { return draw() % n; }

 private:
  std::uint32_t state_;
};

}  // namespace context
