// FE: a free ferrengi hired to guard a sector and hunt a trader.
#pragma once

#include <cstdint>
#include <string>

#include "context/context.h"
#include "gamedb/record.h"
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

// Where a ferrengi will stand guard, in two parts so that a sector is read only when its
// number allows it. By its number: 11 to 1000, not the off-limits sector of header.
bool ferrengi_may_guard_number(int sector, const gamedb::HeaderRecord& header);
// By what stands in it: no fighters but the ferrengi's own (owner and team both -1).
bool ferrengi_may_guard_fighters(const gamedb::SectorRecord& rec);
// Both: whether a ferrengi will guard sector, whose record is rec.
inline bool ferrengi_may_guard(int sector, const gamedb::SectorRecord& rec,
                               const gamedb::HeaderRecord& header) {
  return ferrengi_may_guard_number(sector, header) && ferrengi_may_guard_fighters(rec);
}

}  // namespace hands
