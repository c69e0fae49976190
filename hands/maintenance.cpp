// Not built yet.
#include "hands/maintenance.h"

namespace hands {

void relocate_persona_planet(driver::RunContext&) {}
void keep_hired_hands(driver::RunContext&) {}

}  // namespace hands
