// Savings accounts in galabank.dat and the interest paid on them in maintenance.
#pragma once

#include "context/context.h"

namespace bank {

// Pays savings interest at the rate savings_interest on every account and replaces galabank.dat
// whole through galabank.daf. Returns false when the run must end: galabank.dat could not be opened
// (an existing galabank.daf is then left alone), galabank.daf could not be created, or a read,
// write, close or replacement failed (galabank.dat is then as it was and galabank.daf removed;
// among them galabank.daf could not be given galabank.dat's owner, group and mode), each
// reported on the error stream.
bool pay_savings_interest(context::RunContext& ctx);

}  // namespace bank
