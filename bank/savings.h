// Savings accounts in galabank.dat and the interest paid on them in maintenance.
#pragma once

#include "context/context.h"

namespace bank {

// Pays savings interest at the rate savings_interest on every account, written over the old
// balances of galabank.dat in one write (inside the run's maintenance transaction, so that a
// crash leaves every old balance or every new one). Returns false when the run must end:
// galabank.dat could not be opened (a galabank.daf, the scratch file of an earlier version, is
// then left alone and named), or its length, read or write failed, each reported on the error
// stream; nothing was paid then.
bool pay_savings_interest(context::RunContext& ctx);

}  // namespace bank
