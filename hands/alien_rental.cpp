// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "hands/alien_rental.h"

namespace hands {

void handle_al(service::Command&) {}

}  // namespace hands
