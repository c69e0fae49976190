// The program entry of gxhost, the stand-in for the host game.
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "context/fixed_clock.h"
#include "gxhost/cli.h"
#include "storage/console.h"
#include "storage/local_time.h"

int main(int argc, char** argv) {
  storage::binary_console();
  std::vector<std::string> words(argv + 1, argv + argc);
  // Posted messages are stamped with the local time, or, for runs that are compared byte for
  // byte (on several platforms), with the moment ORVANTIS_FIXED_CLOCK holds, in UTC: the same
  // clock as orvantis-fixed-clock's.
  const char* fixed = std::getenv(context::kFixedClockVariable);
  if (fixed == nullptr) {
    return gxhost::gxhost_main(words, std::cout, std::cerr,
                               [] { return storage::local_time(std::time(nullptr)); });
  }
  const std::optional<std::time_t> moment = context::fixed_clock_moment(fixed);
  if (!moment) {
    std::cerr << "gxhost: " << context::kFixedClockVariable
              << " is set but is not a moment in seconds since 1970 (UTC).\n";
    return 2;
  }
  return gxhost::gxhost_main(words, std::cout, std::cerr,
                             [at = *moment] { return context::utc_calendar(at); });
}
