// What the bank's passes of a maintenance need, checked before the maintenance changes
// anything: a run that could not finish them is refused at its start.
#pragma once

#include "context/context.h"

namespace bank {

// True when the bank's passes that the configuration turns on can do their work: for the
// savings interest (savings_interest), galabank.dat opens for update and is a regular file; for
// debt collection (loan_interest), gxloans.dat opens for update and is a regular file, and a
// fedbount.dat that is there opens for update and is a regular file too.
// Changes no file. False after a line on ctx.err for each file that fails.
bool bank_files_ready(context::RunContext& ctx);

}  // namespace bank
