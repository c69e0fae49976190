// IN: how many ferrengi hold a grudge against a trader.
#pragma once

#include "service/command.h"

namespace service {

void handle_in(Command& cmd);

}  // namespace service
