// The platform calls outside the file layer on POSIX systems.
#include "gamedb/platform.h"

namespace gamedb {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::tm{};
  return tm;
}

void binary_console() {}  // POSIX streams have no text mode

}  // namespace gamedb
