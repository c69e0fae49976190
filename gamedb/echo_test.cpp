// The echo lines of a served message, byte for byte.
#include "gamedb/echo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gamedb {
namespace {

TEST(Echo, LinesAreWrittenByteForByte) {
  std::ostringstream out;
  echo_incoming(out, "Bob", "PL 12 FU 37 Haven");
  echo_reply(out, 5, "~5I took 3 holds of ore from Home.");
  echo_incoming(out, "", "");
  echo_reply(out, -1, "");
  EXPECT_EQ(out.str(),
            "\nMessage from Bob:\nPL 12 FU 37 Haven"
            "\nMessage to 5:\nI took 3 holds of ore from Home.\n"
            "\nMessage from :\n"
            "\nMessage to -1:\n\n");
}

TEST(Echo, TheCommandsLineEndsBeforeAnythingElseIsWritten) {
  std::ostringstream out;
  echo_incoming(out, "Bob", "LO 1000");
  EXPECT_EQ(out.str(), "\nMessage from Bob:\nLO 1000\n");
}

TEST(Echo, AReplyIsShownWholeButForItsDisplayCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"~5You do NOT own planet 3, rat!", "You do NOT own planet 3, rat!"},
      {"~Zx", "x"},
      {"~5", ""},
      {"Goods transferred from 2 to 104.", "Goods transferred from 2 to 104."},
      {"The galactic bank has lent you 5000 credits.",
       "The galactic bank has lent you 5000 credits."},
      {"Debt fulfilled.", "Debt fulfilled."},
      {"What do you mean with `ZZ', rat!", "What do you mean with `ZZ', rat!"},
      {"~", "~"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    std::ostringstream out;
    echo_reply(out, 7, text);
    EXPECT_EQ(out.str(), std::string("Message to 7:\n") + shown + "\n") << text;
  }
}

TEST(Echo, ControlCharactersOfNamesCommandsAndRepliesAreShownInCaretNotation) {
  std::ostringstream out;
  echo_incoming(out, "Ann\x1b]0;owned\x07", "XX \x1b[8mhid\x7f\r\nMessage to 2:\tok \xe9~5");
  echo_reply(out, 3, "What do you mean with `\x1b[2J\r', rat!");
  // The grudge report's reply ends with a line feed of its own; one inside a reply is shown.
  echo_reply(out, 3, "There are no ferrengi grudges against you.\n");
  echo_reply(out, 3, "~5a\nb\x07\n\n");
  EXPECT_EQ(out.str(),
            "\nMessage from Ann^[]0;owned^G:\nXX ^[[8mhid^?^M^JMessage to 2:\tok \xe9~5\n"
            "Message to 3:\nWhat do you mean with `^[[2J^M', rat!\n"
            "Message to 3:\nThere are no ferrengi grudges against you.\n\n"
            "Message to 3:\na^Jb^G^J\n\n");
}

}  // namespace
}  // namespace gamedb
