// The echo lines of a served message, byte for byte.
#include "gamedb/echo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gamedb {
namespace {

TEST(Echo, LinesAreWrittenByteForByte) {
  std::ostringstream out;
  echo_incoming(out, "Bob", "PL 12 FU 37 Haven");
  echo_reply(out, 5, "I took 3 holds of ore from Home.");
  echo_incoming(out, "", "");
  echo_reply(out, -1, "");
  EXPECT_EQ(out.str(),
            "\nMessage from Bob:\nPL 12 FU 37 Haven"
            "\nMessage to 5:\nI took 3 holds of ore from Home.\n"
            "\nMessage from :\n"
            "\nMessage to -1:\n\n");
}

}  // namespace
}  // namespace gamedb
