// The galactic bank's loans: LO borrows into the savings account, PB pays back from a planet.
#pragma once

#include "service/command.h"

namespace bank {

void handle_lo(service::Command& cmd);
void handle_pb(service::Command& cmd);

}  // namespace bank
