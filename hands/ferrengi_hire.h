// FE: a free ferrengi hired to guard a sector and hunt a trader.
#pragma once

#include <cstdint>
#include <string>

#include "context/context.h"
#include "service/command.h"

namespace hands {

// Hires the first free ferrengi of ferrengi.dat (not marked, sector above 0, condition1 above
// 0, condition2 not negative) for hirer: it is moved to guard_sector and given a grudge against
// hunted. Returns its new sector (the guard sector) and sets ferrengi_name; -1 when no ferrengi
// qualifies; 0 when ferrengi.dat cannot be read or written (reported).
int hire_ferrengi(context::RunContext& ctx, std::int16_t hirer, std::int16_t guard_sector,
                  std::int16_t hunted, std::string& ferrengi_name);

void handle_fe(service::Command& cmd);

}  // namespace hands
