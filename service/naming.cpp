// Not built yet: the handler leaves the reply empty, so the command is not recognised.
#include "service/naming.h"

namespace service {

void handle_po(Command&) {}
void handle_ne(Command&) {}
void handle_pl(Command&) {}

}  // namespace service
