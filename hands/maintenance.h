// The maintenance routine of the hired hands: the persona's planet moves, then rented aliens
// and hired ferrengi are kept at work or released, and a fleet rumour may be spread.
#pragma once

#include "driver/context.h"

namespace hands {

// The persona's day stamp and the move of the persona's planet.
void relocate_persona_planet(driver::RunContext& ctx);
// Upkeep of the rosters, the news line of the hands at work, and the fleet rumour.
void keep_hired_hands(driver::RunContext& ctx);

}  // namespace hands
