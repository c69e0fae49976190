// The trader slots of a name search.
#include "service/trader_search.h"

namespace service {

TraderSlots::TraderSlots(context::RunContext& ctx)
    : table_(ctx.db.traders()),
      persona_record_(ctx.persona),
      persona_slot_(gamedb::TraderTable::kSlots) {
  // Trader 2 is slot 0. If the persona's slot did not arrive, persona_slot_ stays at kSlots and
  // persona_ null; they change together because capitals() and holds() follow the pointer whenever
  // the slot matches.
  const int slot = ctx.config.persona_trader - gamedb::kTraderFirst;
  if (slot >= 0 && static_cast<std::size_t>(slot) < table_.size()) {
    persona_slot_ = static_cast<std::size_t>(slot);
    persona_ = &table_.other_name(persona_record_.name_view());
  }
}

}  // namespace service
