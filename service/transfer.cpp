// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "service/transfer.h"

namespace service {

void handle_it(Command&) {}

}  // namespace service
