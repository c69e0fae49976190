// The fixed clock of the test build.
#include "context/fixed_clock.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace context {

// Builds a Clock that stands still at one moment, with its calendar in UTC. A text becomes the
// moment in fixed_clock_moment, and fixed_clock wraps that moment in the three functions of a
// Clock. The date arithmetic for one of them is done here.
std::tm utc_calendar(std::time_t t) {
  using namespace std::chrono;
  const sys_seconds moment{seconds{static_cast<std::int64_t>(t)}};
  // Rounds down, not towards zero: for t = -1 the day is 31 December 1969 and the time left is
  // 23:59:59.
  const sys_days day = floor<days>(moment);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{moment - day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(time.hours().count());
  tm.tm_min = static_cast<int>(time.minutes().count());
  tm.tm_sec = static_cast<int>(time.seconds().count());
  tm.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  tm.tm_yday = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count());
  return tm;
}

Clock fixed_clock(std::time_t moment) {
  const auto still = std::chrono::steady_clock::time_point{};
  return Clock{[moment] { return moment; }, [](std::time_t t) { return utc_calendar(t); },
               [still] { return still; }};
}

std::optional<std::time_t> fixed_clock_moment(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text = value;
  // Twelve digits cannot overflow the 64-bit sum; leading zeros count towards the twelve.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > 253402300799) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

}  // namespace context
