// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "bank/loans.h"

namespace bank {

void handle_lo(service::Command&) {}
void handle_pb(service::Command&) {}

}  // namespace bank
