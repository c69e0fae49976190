// The first step of the hired hands' maintenance: the persona's planet moves through the
// warps to another sector.
#pragma once

#include "context/context.h"

namespace hands {

// The most steps the walk of the persona's planet takes before it gives up and the planet
// stays where it is.
constexpr int kWalkStepLimit = 10000;

// Stamps the persona's last_day with the game's current day and, when the configuration
// asks for it, walks the persona's planet through the warps to the first acceptable sector,
// leaving fighters behind by chance. Writes the persona's trader copy (and, after a move, its
// planet copy) to the file at once, so that they survive a later failure of the run.
void relocate_persona_planet(context::RunContext& ctx);

}  // namespace hands
