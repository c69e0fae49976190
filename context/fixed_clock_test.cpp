// The test build's fixed clock: the moment it is held at, and its calendar time by arithmetic
// alone.
#include "context/fixed_clock.h"

#include <gtest/gtest.h>

namespace context {
namespace {

// Checks the calendar arithmetic, the held moment and the parsing of the variable's text, each
// against fixed numbers, so no result depends on the machine's clock or time zone.
TEST(FixedClock, CalendarTimeIsUtcWorkedOutWithoutTheSystem) {
  struct Case {
    std::time_t t;
    int year, month, day, hour, minute, second, wday, yday;
  };
  // The rows sit on edges: the epoch, the last second of a year, a leap day in a century year, and
  // a moment past 2147483647, the signed 32-bit limit. The last column counts from 0, so June 5 is
  // 151 + 4 = 155.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {739290151, 1993, 6, 5, 14, 22, 31, 6, 155},
      {757382399, 1993, 12, 31, 23, 59, 59, 5, 364},
      {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
      {3786912000, 2090, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::tm tm = utc_calendar(c.t);
    EXPECT_EQ(tm.tm_year + 1900, c.year) << c.t;
    EXPECT_EQ(tm.tm_mon + 1, c.month) << c.t;
    EXPECT_EQ(tm.tm_mday, c.day) << c.t;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.t;
    EXPECT_EQ(tm.tm_min, c.minute) << c.t;
    EXPECT_EQ(tm.tm_sec, c.second) << c.t;
    EXPECT_EQ(tm.tm_wday, c.wday) << c.t;
    EXPECT_EQ(tm.tm_yday, c.yday) << c.t;
  }
}

TEST(FixedClock, HoldsItsMomentAndADurationOfNothing) {
  const Clock clock = fixed_clock(739290151);
  EXPECT_EQ(clock.now(), 739290151);
  EXPECT_EQ(clock.now(), 739290151);
  // Local time here is UTC: the same moment gives hour 14 in the table above.
  EXPECT_EQ(clock.local_time(clock.now()).tm_hour, 14);
  EXPECT_EQ(clock.steady_now(), clock.steady_now());
}

TEST(FixedClock, TheVariableNamesWholeSecondsOnly) {
  EXPECT_EQ(fixed_clock_moment("739290151"), std::optional<std::time_t>(739290151));
  EXPECT_EQ(fixed_clock_moment("0"), std::optional<std::time_t>(0));
  // The last second of the year 9999 is the largest value accepted; one second more is refused
  // below.
  EXPECT_EQ(fixed_clock_moment("253402300799"), std::optional<std::time_t>(253402300799));
  for (const char* bad : {"", "-1", "12x", " 5", "1.5", "253402300800", "9999999999999"}) {
    EXPECT_EQ(fixed_clock_moment(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(fixed_clock_moment(nullptr), std::nullopt);
}

}  // namespace
}  // namespace context
