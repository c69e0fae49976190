// FE: a free ferrengi hired to guard a sector and hunt a trader.
#pragma once

#include <cstdint>
#include <string>

#include "context/context.h"
#include "gamedb/roster.h"
#include "service/command.h"

namespace hands {

// Hires the first free ferrengi of ferrengi.dat (not marked, sector above 0, condition1 above
// 0, condition2 not negative) for hirer: it is moved to guard_sector and given a grudge against
// hunted. Returns the scan's result: kFound with the ferrengi as written (its new sector the
// guard sector), kNone when no ferrengi qualifies, kFileTrouble when ferrengi.dat cannot be
// read or written (reported).
gamedb::ScanResult<gamedb::FerrengiRecord> hire_ferrengi(context::RunContext& ctx,
                                                         std::int16_t hirer,
                                                         std::int16_t guard_sector,
                                                         std::int16_t hunted);

void handle_fe(service::Command& cmd);

}  // namespace hands
