// The search of IN and FE over the trader slots 2 to 151 by a piece of a name: the slots as
// the run sees them, and the case-blind substring test both commands use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "gamedb/record.h"

namespace service {

// Trader records 2, 3, ... as far as they arrived in one block read of gxdata.dat (all 150
// unless the file is short or unreadable, which is reported); the persona's own slot is the
// persona copy of the run. Element i is trader i + 2.
std::vector<gamedb::TraderRecord> read_traders(context::RunContext& ctx);

// True when name contains text, ASCII letters compared without regard to case (an empty
// text is in every name).
bool contains_ignoring_case(std::string_view name, std::string_view text);

// text with its ASCII letters in capitals.
std::string to_capitals(std::string_view text);

}  // namespace service
