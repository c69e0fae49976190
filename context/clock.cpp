// The system's clock.
#include "context/clock.h"

#include "storage/local_time.h"

namespace context {

Clock system_clock() {
  // Each lambda reads its clock when called, so a stored Clock never goes stale.
  return Clock{[] { return std::time(nullptr); }, storage::local_time,
               [] { return std::chrono::steady_clock::now(); }};
}

}  // namespace context
