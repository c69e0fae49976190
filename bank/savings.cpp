// Not built yet.
#include "bank/savings.h"

namespace bank {

bool pay_savings_interest(driver::RunContext&) { return true; }

}  // namespace bank
