// The program entry of orvantis-fixed-clock, the test build of Orvantis: the same program with
// its clock held at the moment ORVANTIS_FIXED_CLOCK names (context/fixed_clock.h). It is built
// for the tests only and never installed.
#include <cstdlib>
#include <iostream>

#include "context/fixed_clock.h"
#include "run/console.h"
#include "run/run.h"
#include "storage/console.h"

int main(int argc, char** argv) {
  storage::binary_console();
  storage::ignore_broken_pipe();
  const std::optional<std::time_t> moment =
      context::fixed_clock_moment(std::getenv(context::kFixedClockVariable));
  if (!moment) {
    std::cerr << "orvantis-fixed-clock: set " << context::kFixedClockVariable
              << " to the moment to hold the clock at, in seconds since 1970 (UTC).\n";
    return 2;
  }
  const context::Clock clock = context::fixed_clock(*moment);
  const context::Console console =
      storage::is_terminal(stderr) ? context::Console::kTerminal : context::Console::kLog;
  const run::ConsoleOutput output;
  return run::check_console(run::orvantis_main(argc, argv, console, clock));
}
