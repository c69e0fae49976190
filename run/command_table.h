// The program's command table: every command code a player can send the persona, with its
// handler, in the order in which codes are matched.
#pragma once

#include "service/dispatch.h"

namespace run {

extern const service::CommandCode command_codes[9];

}  // namespace run
