// Savings accounts in galabank.dat and the interest paid on them in maintenance.
#pragma once

#include "driver/context.h"

namespace bank {

// Pays savings interest on every account, replacing galabank.dat whole. Returns false when
// the run must end (its message written).
bool pay_savings_interest(driver::RunContext& ctx);

}  // namespace bank
