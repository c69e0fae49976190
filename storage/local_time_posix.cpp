// The local calendar time on POSIX systems.
#include "storage/local_time.h"

namespace storage {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::tm{};
  return tm;
}

}  // namespace storage
