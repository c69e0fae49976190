// FE: a free ferrengi hired to guard a sector and hunt a trader.
#pragma once

#include "service/command.h"

namespace hands {

void handle_fe(service::Command& cmd);

}  // namespace hands
