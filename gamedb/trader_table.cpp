// The trader table of the name searches, and the capitals they compare.
#include "gamedb/trader_table.h"

#include <algorithm>

namespace gamedb {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<TraderRecord> TraderTable::slots() {
  if (records_.empty()) {
    records_.resize(kSlots);
    capitals_.resize(kSlots);
  }
  size_ = 0;
  return records_;
}

void TraderTable::take(std::size_t arrived) {
  size_ = std::min(arrived, kSlots);
  for (std::size_t i = 0; i < size_; ++i) capitals_[i] = to_capitals(records_[i].name());
}

std::string to_capitals(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

}  // namespace gamedb
