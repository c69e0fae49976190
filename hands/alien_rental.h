// AL: a free alien rented out to colonise a planet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/context.h"
#include "service/command.h"
#include "service/currency.h"

namespace hands {

// Rents the first free alien of aliens.dat (not marked, sector not 0, at least 5 holds) to
// renter for work_planet, feeding the colonists of goods (REQUIRES fuel ore, organics or
// equipment), and announces it in the news. Returns the alien's new holds (10 or more) and
// sets alien_name; -1 when no alien qualifies; 0 when aliens.dat cannot be read or written
// (reported). renter_name is the name the news line gives the renter.
int rent_alien(context::RunContext& ctx, std::int16_t renter, std::string_view renter_name,
               std::int16_t work_planet, service::Currency goods, std::string& alien_name);

void handle_al(service::Command& cmd);

}  // namespace hands
