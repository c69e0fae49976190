// The clock held still, for the test build of Orvantis (orvantis-fixed-clock), so that two runs
// (a dry run and a real one, or builds for two platforms) can be compared byte for byte: the
// same moment gives the same random seed, the same message stamps and a duration of 0.
//
// The test build reads the moment from the environment variable ORVANTIS_FIXED_CLOCK, in
// seconds since 1 January 1970 UTC; the calendar time of the stamps is then that moment in
// UTC, worked out here and not by the system, so that no time zone or platform changes it.
// The program a sysop runs (orvantis) never reads the variable: only the test build's entry
// (run/fixed_clock_main.cpp) and gxhost, whose posted stamps must match it, call these. They
// are compiled once, into the fixed_clock library, which the program orvantis does not link.
#pragma once

#include <ctime>
#include <optional>

#include "context/clock.h"

namespace context {

constexpr const char* kFixedClockVariable = "ORVANTIS_FIXED_CLOCK";

// The clock held at moment: now() is always moment, the calendar time of any t is t in UTC,
// and the run's duration is 0.
Clock fixed_clock(std::time_t moment);

// The moment a value of ORVANTIS_FIXED_CLOCK names: a whole number of seconds from 0 to
// 253402300799 (the last second of 9999); nothing for any other text.
std::optional<std::time_t> fixed_clock_moment(const char* value);

// The calendar time of t in UTC, by arithmetic alone (tm_isdst 0).
std::tm utc_calendar(std::time_t t);

}  // namespace context
