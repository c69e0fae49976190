// AL: a free alien rented out to colonise a planet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/context.h"
#include "gamedb/roster.h"
#include "service/command.h"
#include "service/currency.h"

namespace hands {

// Rents the first free alien of aliens.dat (not marked, sector not 0, at least 5 holds) to
// renter for work_planet, feeding the colonists of goods (REQUIRES fuel ore, organics or
// equipment), and announces it in the news. Returns the scan's result: kFound with the alien
// as written (its new holds 10 or more), kNone when no alien qualifies, kFileTrouble when
// aliens.dat cannot be read or written (reported). renter_name is the name the news line gives
// the renter.
gamedb::ScanResult<gamedb::AlienRecord> rent_alien(context::RunContext& ctx, std::int16_t renter,
                                                   std::string_view renter_name,
                                                   std::int16_t work_planet,
                                                   service::Currency goods);

void handle_al(service::Command& cmd);

}  // namespace hands
