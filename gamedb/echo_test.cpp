// The echo lines of a served message, byte for byte.
#include "gamedb/echo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "gamedb/control_characters.h"
#include "tests/support/temp_dir.h"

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

TEST(Echo, AControlCharacterIsShownAtEveryPlaceOfALongText) {
  // The echo looks at eight characters at a time: a control character (or a tab, which stays)
  // at each place of a text, and two side by side, are shown as caret_notation shows them.
  // Every length from none to 41 characters, so that the last word looked at takes in
  // characters already looked at in every measure (a tab among them too). A 255 before a 126
  // or a 127 looks like a control character at the first look, and only one of them is one.
  const std::string whole = "Zor Menth, hear me: PL 12 FU 37 New Haven";
  const std::string pieces[] = {"\x1b", "\t",    "\x7f",    std::string(1, '\0'),
                                "\x1f", "\xff~", "\xff\x7f"};
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string plain = whole.substr(0, length);
    for (const std::string& piece : pieces) {
      for (std::size_t place = 0; place <= plain.size(); ++place) {
        std::string text = plain;
        text.insert(place, piece);
        std::string twice = text;
        twice.insert(place, 1, '\r');
        for (const std::string& t : {text, twice}) {
          std::ostringstream out;
          echo_incoming(out, "", t);
          ASSERT_EQ(out.str(), "\nMessage from :\n" + caret_notation(t) + "\n")
              << "piece " << int{static_cast<unsigned char>(piece.back())} << " at " << place
              << " of " << t.size();
        }
      }
    }
  }
  std::ostringstream out;
  echo_incoming(out, "", "PL 12 FU 37 Haven\x1b[2J");
  EXPECT_EQ(out.str(), "\nMessage from :\nPL 12 FU 37 Haven^[[2J\n");
}

// Each of the 256 bytes in texts long enough to be looked at sixteen characters at a time,
// in the first and in the second eight of the sixteen: 0 to 31 but the tab as "^@" to "^_",
// 127 as "^?", the tab and every other byte as it is.
TEST(Echo, EachByteIsShownAsCaretNotationSaysInALongText) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string shown(1, c);
    if (b == 127) shown = "^?";
    if (b < 32 && b != '\t') shown = std::string("^") + static_cast<char>(b + 64);
    const std::string name_before = "Sender", name_after = " of many words";
    const std::string before = "PL 12 FU 37", after = " New Haven of the Far Reach";
    std::ostringstream out;
    echo_incoming(out, name_before + c + name_after, before + c + after);
    EXPECT_EQ(out.str(), "\nMessage from " + name_before + shown + name_after + ":\n" + before +
                             shown + after + "\n")
        << "byte " << b;
  }
}

TEST(Echo, ALineLongerThanThePieceItIsPutTogetherInArrivesWhole) {
  // 300 escapes are 600 bytes of caret notation, more than one piece of the line.
  const std::string command = "XX " + std::string(300, '\x1b') + "end";
  std::string shown = "XX ";
  for (int i = 0; i < 300; ++i) shown += "^[";
  std::ostringstream out;
  echo_incoming(out, std::string(41, 'n'), command);
  echo_reply(out, -32768, "~5" + std::string(700, 'r'));
  EXPECT_EQ(out.str(), "\nMessage from " + std::string(41, 'n') + ":\n" + shown + "end\n" +
                           "Message to -32768:\n" + std::string(700, 'r') + "\n");
}

TEST(Echo, AStreamThatFailedTakesNoMore) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  echo_incoming(out, "Bob", "IN");
  echo_reply(out, 5, "~5x");
  EXPECT_EQ(out.str(), "");
}

// The lines of n messages, as the echo writes them.
std::string night(int n, std::ostream& out) {
  std::ostringstream expected;
  for (int i = 0; i < n; ++i) {
    const std::string command = "PL " + std::to_string(i) + " FU 37 Haven\x07";
    echo_incoming(out, "Bob", command);
    echo_reply(out, i, "~5I took 3 holds of ore from Home.");
    echo_incoming(expected, "Bob", command);
    echo_reply(expected, i, "~5I took 3 holds of ore from Home.");
  }
  return expected.str();
}

TEST(EchoBuffer, LinesGoOutWholeAndInOrderInPiecesOf64KiB) {
  test_support::TempDir dir;
  const std::string path = dir.path() + "/out";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::string expected;
  {
    EchoBuffer buffer(file);
    std::ostream out(&buffer);
    expected = night(3000, out);
    ASSERT_GT(expected.size(), 3 * EchoBuffer::kSize);
    // Only whole buffers have gone out so far.
    EXPECT_EQ(std::filesystem::file_size(path),
              expected.size() / EchoBuffer::kSize * EchoBuffer::kSize);
    EXPECT_TRUE(out.flush().good());
    EXPECT_EQ(test_support::read_file(path), expected);
    // What is left when the buffer goes is written then.
    echo_incoming(out, "Ann", "IN");
    expected += "\nMessage from Ann:\nIN\n";
  }
  std::fclose(file);
  EXPECT_EQ(test_support::read_file(path), expected);
}

TEST(EchoBuffer, AWriteThatFailsMarksTheStreamBad) {
  test_support::TempDir dir;
  const std::string path = dir.path() + "/out";
  test_support::write_file(path, "");
  // A stream open for reading only: every write to it fails.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  {
    EchoBuffer buffer(file);
    std::ostream out(&buffer);
    echo_incoming(out, "Bob", "IN");
    EXPECT_TRUE(out.good()) << "held in the buffer";
    EXPECT_FALSE(out.flush().good());
  }
  {
    // A full buffer that cannot go out stops the line that overflowed it.
    EchoBuffer buffer(file);
    std::ostream out(&buffer);
    night(2000, out);
    EXPECT_TRUE(out.bad());
  }
  std::fclose(file);
  EXPECT_EQ(test_support::read_file(path), "");
}

}  // namespace
}  // namespace gamedb
