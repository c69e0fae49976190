// The local calendar time, as the system's time zone has it. Each platform has its own
// implementation (local_time_posix.cpp, local_time_win32.cpp).
#pragma once

#include <ctime>

namespace storage {

// The local calendar time of t; all zero when the system cannot give it.
std::tm local_time(std::time_t t);

}  // namespace storage
