// The hired hands' upkeep in maintenance: rented aliens and hired ferrengi kept at work or
// released, the news of it, then a fleet rumour.
#pragma once

#include "context/context.h"

namespace hands {

// Keeps rented aliens and hired ferrengi at work or releases them, announces in the news
// how many went to work and then may spread a fleet rumour. Ends early, without news or
// rumour, when aliens.dat cannot be read or a roster record cannot be written back.
void keep_hired_hands(context::RunContext& ctx);

}  // namespace hands
