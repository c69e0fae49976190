// The clock a run reads: the moment, its calendar time, and the steady clock that times the
// run. The program reads the system's; the test build and the tests hold it still
// (context/fixed_clock.h).
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace context {

struct Clock {
  std::function<std::time_t()> now;
  // The calendar time of a moment: local time for the program, UTC for the fixed clock.
  std::function<std::tm(std::time_t)> local_time;
  // The clock that times the run for its summary line.
  std::function<std::chrono::steady_clock::time_point()> steady_now;

  // The calendar time of now().
  std::tm local_now() const { return local_time(now()); }
};

// The system's clock: the time of day, the local time of the system's zone, the steady clock.
Clock system_clock();

}  // namespace context
