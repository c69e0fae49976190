// The program entry of orvantis-fixed-clock, the test build of Orvantis: the same program with
// its clock held at the moment ORVANTIS_FIXED_CLOCK names (run/fixed_clock.h). It is built
// for the tests only and never installed.
#include <cstdlib>
#include <iostream>

#include "run/console.h"
#include "run/fixed_clock.h"
#include "run/run.h"
#include "storage/console.h"

int main(int argc, char** argv) {
  storage::binary_console();
  storage::ignore_broken_pipe();
  const std::optional<std::time_t> moment =
      run::fixed_clock_moment(std::getenv(run::kFixedClockVariable));
  if (!moment) {
    std::cerr << "orvantis-fixed-clock: set " << run::kFixedClockVariable
              << " to the moment to hold the clock at, in seconds since 1970 (UTC).\n";
    return 2;
  }
  const run::RunClock clock = run::fixed_clock(*moment);
  const context::Console console =
      storage::is_terminal(stderr) ? context::Console::kTerminal : context::Console::kLog;
  const run::ConsoleOutput output;
  return run::check_console(run::orvantis_main(argc, argv, console, &clock));
}
