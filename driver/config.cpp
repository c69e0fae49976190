// Not built yet: the configuration reader.
#include "driver/config.h"

namespace driver {

bool parse_configuration(std::string_view, Config&, std::ostream&) { return true; }
bool read_configuration(gamedb::FileSystem&, Config&, std::ostream&) { return true; }

}  // namespace driver
