// The program's command table, the one place that knows the handler of every code.
#include "run/command_table.h"

#include "bank/loans.h"
#include "hands/alien_rental.h"
#include "hands/ferrengi_hire.h"
#include "service/grudge.h"
#include "service/naming.h"
#include "service/transfer.h"

namespace run {

const service::CommandCode command_codes[9] = {
    {"PO", service::handle_po}, {"NE", service::handle_ne}, {"PL", service::handle_pl},
    {"AL", hands::handle_al},   {"FE", hands::handle_fe},   {"IT", service::handle_it},
    {"IN", service::handle_in}, {"LO", bank::handle_lo},    {"PB", bank::handle_pb},
};

}  // namespace run
