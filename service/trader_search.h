// The search of IN and FE over the trader slots 2 to 151 by a piece of a name: the slots as
// the run sees them, each with its name in capitals to compare with the piece in capitals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/context.h"
#include "gamedb/record.h"
#include "gamedb/trader_table.h"

namespace service {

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
    return i == persona_slot_ ? persona_ : table_.record(i);
  }
  // The name of slot i with its ASCII letters in capitals.
  std::string_view capitals(std::size_t i) const {
    return i == persona_slot_ ? std::string_view(persona_capitals_) : table_.capitals(i);
  }
  // The trader number of slot i.
  static std::int16_t trader(std::size_t i) {
    return static_cast<std::int16_t>(gamedb::kTraderFirst + static_cast<int>(i));
  }

 private:
  const gamedb::TraderTable& table_;
  const gamedb::TraderRecord& persona_;
  std::size_t persona_slot_;  // past the slots when the persona's record is not among them
  std::string persona_capitals_;
};

using gamedb::to_capitals;

}  // namespace service
