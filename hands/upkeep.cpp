// Not built yet.
#include "hands/maintenance.h"

namespace hands {

void keep_hired_hands(driver::RunContext&) {}

}  // namespace hands
