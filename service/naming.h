// The paid naming services: PO renames a port, NE names a sector, PL renames a planet.
#pragma once

#include "service/command.h"

namespace service {

void handle_po(Command& cmd);
void handle_ne(Command& cmd);
void handle_pl(Command& cmd);

}  // namespace service
