// The search of IN and FE over the trader slots 2 to 151 by a piece of a name: the slots as
// the run sees them, each with its name in capitals to compare with the piece in capitals,
// and the marks of its bytes that let a search pass over most names without reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/context.h"
#include "gamedb/record.h"
#include "gamedb/trader_table.h"

namespace service {

// A piece of a name to look for, in capitals, with its marks. It views text, which must
// outlive it.
struct NamePiece {
  explicit NamePiece(std::string_view capitals)
      : text(capitals), marks(gamedb::NameMarks::of(capitals)) {}
  std::string_view text;
  gamedb::NameMarks marks;
};

// Trader records 2, 3, ... as far as they arrived in the block read of gxdata.dat (all 150
// unless the file is short or unreadable, which is reported), from the run's trader table
// (read once, and again after a trader record is written); the persona's own slot is the
// persona copy of the run. Slot i is trader i + 2. Made for one search: it sees the persona
// copy as it is, and the table until a trader record is written.
class TraderSlots {
 public:
  explicit TraderSlots(context::RunContext& ctx);

  std::size_t size() const { return table_.size(); }
  // All 150 slots arrived.
  bool whole() const { return table_.whole(); }
  const gamedb::TraderRecord& record(std::size_t i) const {
    return i == persona_slot_ ? persona_record_ : table_.record(i);
  }
  // The name of slot i with its ASCII letters in capitals.
  std::string_view capitals(std::size_t i) const {
    return i == persona_slot_ ? persona_->capitals() : table_.capitals(i);
  }
  // Whether the name of slot i in capitals holds piece (an empty piece is in every name).
  bool holds(std::size_t i, const NamePiece& piece) const {
    const gamedb::NameMarks& marks = i == persona_slot_ ? persona_->marks() : table_.marks(i);
    return marks.may_hold(piece.marks) && capitals(i).find(piece.text) != std::string_view::npos;
  }
  // The trader number of slot i.
  static std::int16_t trader(std::size_t i) {
    return static_cast<std::int16_t>(gamedb::kTraderFirst + static_cast<int>(i));
  }

 private:
  const gamedb::TraderTable& table_;
  const gamedb::TraderRecord& persona_record_;
  std::size_t persona_slot_;  // past the slots when the persona's record is not among them
  // The persona copy's name in capitals, when its slot is among the slots.
  const gamedb::NameInCapitals* persona_ = nullptr;
};

using gamedb::to_capitals;

}  // namespace service
