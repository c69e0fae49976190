// The fleet rumour that maintenance may spread in the persona's conversation file.
#pragma once

#include "context/context.h"

namespace hands {

// By the chance fleet_rumour_chance, names in convo.dat the lowest sector from 11 to 1000 that
// holds at least fleet_fighters_min ferrengi fighters, passing over the one named last time, and
// records it as the last rumour sector in the state record (written back at once). Writes nothing
// when no sector qualifies or the conversation entry cannot be written.
void spread_fleet_rumour(context::RunContext& ctx);

}  // namespace hands
