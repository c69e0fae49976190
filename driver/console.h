// The console as the run's last check: lines that could not be written to standard output or
// standard error make the run end non-zero, although its work was done.
#pragma once

namespace driver {

// Flushes both console streams and returns status, or 1 in place of a 0 when a line on either
// of them was lost (a full disk, a closed pipe). A loss on standard output is then said on
// standard error, if that still takes it.
int check_console(int status);

}  // namespace driver
