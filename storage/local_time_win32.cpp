// The local calendar time on Windows.
#include "storage/local_time.h"

namespace storage {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) return std::tm{};
  return tm;
}

}  // namespace storage
