// The spans of a held range against the bytes below it, found a word at a time.
#include "storage/range_diff.h"

#include <bit>
#include <cstring>

namespace storage {
namespace {

// The eight bytes at p as one word.
std::uint64_t word_at(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

// The high bit of each byte of x that is zero, and no other bit.
std::uint64_t zero_bytes(std::uint64_t x) {
  constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7fu;
  return ~(((x & kLows) + kLows) | x | kLows);
}

// Of a word read from memory that is not zero, the place of its first byte with a bit set.
std::size_t first_set_byte(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(w)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(w)) / 8;
  }
}

// The end of the run of bytes from at on where held and below differ, or are alike for fewer
// than kMergeGap bytes between bytes that differ; n bounds it.
static_assert(kMergeGap == 8, "a word of alike bytes ends a run");
std::size_t differing_to(const char* held, const char* below, std::size_t at, std::size_t n) {
  for (;;) {
    // On to the first alike byte, a word at a time.
    for (;;) {
      if (at + 8 > n) {
        while (at < n && held[at] != below[at]) ++at;
        break;
      }
      const std::uint64_t alike = zero_bytes(word_at(held + at) ^ word_at(below + at));
      if (alike == 0) {
        at += 8;
        continue;
      }
      at += first_set_byte(alike);
      break;
    }
    // A word of alike bytes ends the run; fewer go on to the next byte that differs.
    if (at + 8 <= n) {
      const std::uint64_t x = word_at(held + at) ^ word_at(below + at);
      if (x == 0) return at;
      at += first_set_byte(x);
      continue;
    }
    std::size_t alike = at;
    while (alike < n && held[alike] == below[alike]) ++alike;
    if (alike == n) return at;
    at = alike;
  }
}

// The first byte from at on where held and below differ; n when none does.
std::size_t first_difference(const char* held, const char* below, std::size_t at, std::size_t n) {
  // Most of a held range is alike: four words at a time until one differs, then the word.
  for (; at + 32 <= n; at += 32) {
    const std::uint64_t x = (word_at(held + at) ^ word_at(below + at)) |
                            (word_at(held + at + 8) ^ word_at(below + at + 8)) |
                            (word_at(held + at + 16) ^ word_at(below + at + 16)) |
                            (word_at(held + at + 24) ^ word_at(below + at + 24));
    if (x != 0) break;
  }
  for (; at + 8 <= n; at += 8) {
    const std::uint64_t x = word_at(held + at) ^ word_at(below + at);
    if (x != 0) return at + first_set_byte(x);
  }
  while (at < n && held[at] == below[at]) ++at;
  return at;
}

}  // namespace

Status RangeSpans::put(std::uint64_t at, std::string_view was, std::string_view now) {
  if (!begun_ && at > start_) {
    const std::string_view lead = held_.substr(0, static_cast<std::size_t>(at - start_));
    if (Status s = sink_.span(start_, lead, lead, false); !s.ok()) return s;
    begun_ = true;
  }
  Status s = sink_.span(at, was, now, begun_);
  begun_ = true;
  put_to_ = at + now.size();
  return s;
}

Status RangeSpans::diff(std::uint64_t p, const char* held, const char* below, std::size_t n,
                        bool into_tail) {
  for (std::size_t at = 0; at < n;) {
    at = first_difference(held, below, at, n);
    if (at == n) break;
    const std::size_t to = differing_to(held, below, at + 1, n);
    differs_ = true;
    // A span that reaches the end of what the file held goes on into the bytes past it.
    if (into_tail && n - to < kMergeGap) {
      tail_from_ = p + at;
      break;
    }
    if (Status s = put(p + at, std::string_view(below + at, to - at),
                       std::string_view(held + at, to - at));
        !s.ok()) {
      return s;
    }
    at = to;
  }
  return {};
}

Status RangeSpans::past_end(std::uint64_t below_end, std::string_view tail_before) {
  const std::uint64_t from = tail_from_ ? *tail_from_ : below_end;
  differs_ = true;
  return put(from, tail_before, held_.substr(static_cast<std::size_t>(from - start_)));
}

Status RangeSpans::finish() {
  const std::uint64_t end = start_ + held_.size();
  if (!differs_ || put_to_ >= end) return {};
  const std::string_view trail = held_.substr(static_cast<std::size_t>(put_to_ - start_));
  return sink_.span(put_to_, trail, trail, true);
}

}  // namespace storage
