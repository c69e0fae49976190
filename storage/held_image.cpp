// A small file held whole: its bytes and a bit for each byte written.
#include "storage/held_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace storage {
namespace {

// The bits of word w that stand for the bytes [from, to) of the file, all inside that word's
// 64 bytes or past them.
std::uint64_t word_mask(std::size_t w, std::size_t from, std::size_t to) {
  const std::size_t lo = std::max(from, w * 64) - w * 64;
  const std::size_t hi = std::min(to, w * 64 + 64) - w * 64;
  const std::uint64_t upto = hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1;
  return upto & ~((std::uint64_t{1} << lo) - 1);
}

}  // namespace

void HeldImage::start(std::size_t size) {
  // Only written bytes are ever read: the others need not be zeros.
  bytes_.resize_for_overwrite(size);
  bits_.assign((size + 63) / 64, 0);
}

void HeldImage::clear() {
  bytes_.clear();
  bits_.clear();
}

std::uint64_t HeldImage::mark(std::size_t from, std::size_t to) {
  // A word already all set (a record written again) costs a compare, not a count.
  auto set = [this](std::size_t w, std::uint64_t mask) -> std::uint64_t {
    const std::uint64_t clear = mask & ~bits_[w];
    if (clear == 0) return 0;
    bits_[w] |= mask;
    return static_cast<std::uint64_t>(std::popcount(clear));
  };
  const std::size_t first = from / 64, last = (to - 1) / 64;
  if (first == last) return set(first, word_mask(first, from, to));
  std::uint64_t fresh = set(first, word_mask(first, from, to));
  for (std::size_t w = first + 1; w < last; ++w) fresh += set(w, ~std::uint64_t{0});
  return fresh + set(last, word_mask(last, from, to));
}

std::uint64_t HeldImage::write(std::size_t offset, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const std::size_t end = offset + bytes.size();
  if (end > bytes_.size()) {
    // A file made in the transaction grows by its appends.
    bytes_.grow_to(end);
    bytes_.resize_for_overwrite(end);
    bits_.resize((end + 63) / 64, 0);
  }
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return mark(offset, end);
}

std::uint64_t HeldImage::cut(std::size_t size) {
  std::uint64_t gone = 0;
  for (std::size_t w = size / 64; w < bits_.size(); ++w) {
    const std::uint64_t mask = word_mask(w, size, bits_.size() * 64);
    gone += static_cast<std::uint64_t>(std::popcount(bits_[w] & mask));
    bits_[w] &= ~mask;
  }
  bytes_.resize(size);
  bits_.resize((size + 63) / 64);
  return gone;
}

std::uint64_t HeldImage::written() const {
  std::uint64_t n = 0;
  for (const std::uint64_t w : bits_) n += static_cast<std::uint64_t>(std::popcount(w));
  return n;
}

std::size_t HeldImage::next_written(std::size_t at, std::size_t end) const {
  if (at >= end) return end;
  std::size_t w = at / 64;
  std::uint64_t bits = bits_[w] & ~((std::uint64_t{1} << (at % 64)) - 1);
  while (bits == 0) {
    if (++w * 64 >= end) return end;
    bits = bits_[w];
  }
  return std::min(end, w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

std::size_t HeldImage::next_unwritten(std::size_t at, std::size_t end) const {
  if (at >= end) return end;
  std::size_t w = at / 64;
  std::uint64_t clear = ~bits_[w] & ~((std::uint64_t{1} << (at % 64)) - 1);
  while (clear == 0) {
    if (++w * 64 >= end) return end;
    clear = ~bits_[w];
  }
  return std::min(end, w * 64 + static_cast<std::size_t>(std::countr_zero(clear)));
}

}  // namespace storage
