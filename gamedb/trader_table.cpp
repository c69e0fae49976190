// The trader table of the name searches, the capitals they compare and the marks that let
// them pass over a name unread.
#include "gamedb/trader_table.h"

#include <algorithm>

namespace gamedb {
std::span<TraderRecord> TraderTable::slots() {
  if (records_.empty()) {
    records_.resize(kSlots);
    capitals_.resize(kSlots);
    marks_.resize(kSlots);
  }
  size_ = 0;
  return records_;
}

void TraderTable::take(std::size_t arrived) {
  size_ = std::min(arrived, kSlots);
  for (std::size_t i = 0; i < size_; ++i) {
    capitals_[i] = to_capitals(records_[i].name());
    marks_[i] = NameMarks::of(capitals_[i]);
  }
}

void NameInCapitals::take(std::string_view name) {
  if (taken_ && name == name_) return;
  name_.assign(name);
  capitals_ = to_capitals(name);
  marks_ = NameMarks::of(capitals_);
  taken_ = true;
}

NameMarks NameMarks::of(std::string_view text) {
  NameMarks marks;
  unsigned previous = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    marks.bytes |= std::uint64_t{1} << (c & 63u);
    if (i > 0) {
      // Fibonacci hashing of the pair: its top six bits of 32 spread similar pairs apart.
      const std::uint32_t pair = (previous << 8 | c) * 0x9E3779B1u;
      marks.pairs |= std::uint64_t{1} << (pair >> 26);
    }
    previous = c;
  }
  return marks;
}

std::string to_capitals(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), capital);
  return out;
}

}  // namespace gamedb
