// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "hands/ferrengi_hire.h"

namespace hands {

void handle_fe(service::Command&) {}

}  // namespace hands
