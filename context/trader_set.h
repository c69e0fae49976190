// A set of trader numbers, 0 to 32767 (the numbers of a 16-bit field that are not below
// zero), held as one bit each: 4 KiB whatever it holds, a look-up and an insert one bit each.
#pragma once

#include <bitset>
#include <cstddef>

namespace context {

class TraderSet {
 public:
  static constexpr int kNumbers = 32768;  // 0 to 32767

  // Whether k is in the set; false for every number outside 0 to 32767.
  bool contains(int k) const { return in_range(k) && bits_.test(static_cast<std::size_t>(k)); }
  // Adds k; true when it was not in the set. A number outside 0 to 32767 is no trader's and is
  // not added (false).
  bool insert(int k) {
    if (!in_range(k) || bits_.test(static_cast<std::size_t>(k))) return false;
    bits_.set(static_cast<std::size_t>(k));
    ++size_;
    return true;
  }
  // How many numbers the set holds.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static bool in_range(int k) { return k >= 0 && k < kNumbers; }

  std::bitset<kNumbers> bits_;
  std::size_t size_ = 0;
};

}  // namespace context
