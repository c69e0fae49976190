// The trader records 2 to 151 of gxdata.dat as the run's name searches read them: read in one
// block straight into trader records, each name with its letters in capitals beside it and
// the marks of the bytes it holds, worked out once when the block is read rather than at
// every search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedb/record.h"

namespace gamedb {

// What a search can tell of a text without reading it: one bit for each byte value it holds
// (of 64, by the byte's low six bits) and one for each pair of neighbouring bytes (of 64, by
// a hash of the pair). A text that holds a piece holds its bytes and its pairs, so a name
// whose marks lack a bit of the piece's cannot hold it and is passed over unread; a name
// that has them all may still not hold it, and is then read.
struct NameMarks {
  std::uint64_t bytes = 0;
  std::uint64_t pairs = 0;

  // The marks of text.
  static NameMarks of(std::string_view text);
  // False when a text with these marks surely does not hold a text with the marks of piece.
  bool may_hold(const NameMarks& piece) const {
    return (bytes & piece.bytes) == piece.bytes && (pairs & piece.pairs) == piece.pairs;
  }
};

// A name with its capitals and their marks, worked out again only for another name: a
// name that the table does not hold (the persona copy's, which a search sees in place of the
// table's record) costs a compare at each search while it stays the same.
class NameInCapitals {
 public:
  // Takes name; its capitals and marks are worked out when it is not the name held already.
  void take(std::string_view name);
  std::string_view capitals() const { return capitals_; }
  const NameMarks& marks() const { return marks_; }

 private:
  std::string name_, capitals_;
  NameMarks marks_;
  bool taken_ = false;
};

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
  // The marks of capitals(i).
  const NameMarks& marks(std::size_t i) const { return marks_[i]; }

  // name (one the table does not hold) with its capitals and marks, valid until the next
  // call. Worked out again only when name is not that of the last call.
  const NameInCapitals& other_name(std::string_view name) const {
    other_.take(name);
    return other_;
  }

  // The records to read into: all kSlots of them, made once and read into again.
  std::span<TraderRecord> slots();
  // Takes the first arrived records of slots() as the table, with their names in capitals.
  void take(std::size_t arrived);

 private:
  std::vector<TraderRecord> records_;
  std::vector<std::string> capitals_;
  std::vector<NameMarks> marks_;
  std::size_t size_ = 0;
  mutable NameInCapitals other_;
};

// c in capitals when it is an ASCII small letter, else c (what std::toupper gives in the
// program's "C" locale, without a call).
constexpr char capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// text with its ASCII letters in capitals (every other byte as it is).
std::string to_capitals(std::string_view text);

}  // namespace gamedb
