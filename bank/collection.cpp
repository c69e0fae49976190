// Not built yet.
#include "bank/collection.h"

namespace bank {

void collect_debts(driver::RunContext&) {}

}  // namespace bank
