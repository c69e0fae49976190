// Reply stamps from the cache: the game's bytes, and the calendar worked out once a second.
#include "gamedb/stamp_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace gamedb {
namespace {

std::string stamp_bytes(const MessageRecord& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()) + 165, 21);
}

TEST(StampCache, WorksOutTheCalendarOncePerSecondAndStampsTheGamesBytes) {
  int calls = 0;
  auto local = [&](std::time_t t) {
    ++calls;
    std::tm tm{};
    tm.tm_year = 93;  // 1993
    tm.tm_mon = 5;    // June
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 5;
    tm.tm_sec = static_cast<int>(t % 60);
    return tm;
  };
  StampCache cache;
  MessageRecord a, b, c;
  a.bytes.fill(0xee);  // only the stamp fields are written
  cache.stamp(a, 1009, local);
  cache.stamp(b, 1009, local);
  EXPECT_EQ(calls, 1);
  const std::string at_1009(
      "\x0b"
      "07h 05m 49s"
      "\x08"
      "06/06/05",
      21);
  EXPECT_EQ(stamp_bytes(a), at_1009);
  EXPECT_EQ(stamp_bytes(b), at_1009);
  for (std::size_t i = 0; i < 165; ++i) ASSERT_EQ(a.bytes[i], 0xee) << i;

  cache.stamp(c, 1010, local);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stamp_bytes(c), std::string("\x0b"
                                        "07h 05m 50s"
                                        "\x08"
                                        "06/06/05",
                                        21));
}

}  // namespace
}  // namespace gamedb
