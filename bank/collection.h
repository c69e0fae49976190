// Debt collection in maintenance: loan interest, reminders, warnings, bounties, fighters
// and repossession.
#pragma once

#include "driver/context.h"

namespace bank {

void collect_debts(driver::RunContext& ctx);

}  // namespace bank
