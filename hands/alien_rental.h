// AL: a free alien rented out to colonise a planet.
#pragma once

#include "service/command.h"

namespace hands {

void handle_al(service::Command& cmd);

}  // namespace hands
