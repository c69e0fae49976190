// The trader records 2 to 151 of gxdata.dat as the run's name searches read them: read in one
// block straight into trader records, each name with its letters in capitals beside it, worked
// out once when the block is read rather than at every search.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedb/record.h"

namespace gamedb {

class TraderTable {
 public:
  static constexpr std::size_t kSlots = kTraderLast - kTraderFirst + 1;

  // How many records arrived: kSlots unless gxdata.dat is short or a read failed.
  std::size_t size() const { return size_; }
  bool whole() const { return size_ == kSlots; }
  // Trader kTraderFirst + i, as the file held it (texts terminated); i below size().
  const TraderRecord& record(std::size_t i) const { return records_[i]; }
  // The name of trader kTraderFirst + i with its ASCII letters in capitals.
  std::string_view capitals(std::size_t i) const { return capitals_[i]; }

  // The records to read into: all kSlots of them, made once and read into again.
  std::span<TraderRecord> slots();
  // Takes the first arrived records of slots() as the table, with their names in capitals.
  void take(std::size_t arrived);

 private:
  std::vector<TraderRecord> records_;
  std::vector<std::string> capitals_;
  std::size_t size_ = 0;
};

// text with its ASCII letters in capitals (every other byte as it is).
std::string to_capitals(std::string_view text);

}  // namespace gamedb
