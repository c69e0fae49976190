// The maintenance routine of the hired hands: the persona's planet moves, then rented aliens
// and hired ferrengi are kept at work or released, and a fleet rumour may be spread.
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

// Keeps rented aliens and hired ferrengi at work or releases them, announces in the news
// how many went to work and then may spread a fleet rumour. Ends early, without news or
// rumour, when aliens.dat cannot be read or a roster record cannot be written back.
void keep_hired_hands(context::RunContext& ctx);

// By the chance repp, names in convo.dat the lowest sector from 11 to 1000 that holds at
// least repn ferrengi fighters, passing over the one named last time, and records it as the
// last rumour sector in the state record (written back at once). Writes nothing when no
// sector qualifies or the conversation entry cannot be written.
void spread_fleet_rumour(context::RunContext& ctx);

}  // namespace hands
