// IT: goods moved from one of the sender's planets to another planet, less the transfer tax.
#pragma once

#include "service/command.h"

namespace service {

void handle_it(Command& cmd);

}  // namespace service
