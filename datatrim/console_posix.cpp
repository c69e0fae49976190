// datatrim's console streams on POSIX systems, which have no text mode.
#include "datatrim/console.h"

namespace datatrim {

void binary_console() {}

}  // namespace datatrim
