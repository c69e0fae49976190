// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "service/grudge.h"

namespace service {

void handle_in(Command&) {}

}  // namespace service
