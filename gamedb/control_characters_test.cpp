// Control characters of player text shown in caret notation or left out, byte by byte.
#include "gamedb/control_characters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace gamedb {
namespace {

struct Case {
  const char* what;
  std::string text;
  std::string caret;    // as the console shows it
  std::string without;  // as a stored name or the news holds it
};

const Case kCases[] = {
    {"a title set through the terminal", std::string("A\x1b]0;owned\x07Z"), "A^[]0;owned^GZ",
     "A]0;ownedZ"},
    {"hidden text and a bell", std::string("\x1b[8mhide\x1b[0m\x07"), "^[[8mhide^[[0m^G",
     "[8mhide[0m"},
    {"a line forged in a log", std::string("ok\r\nDEBUG : x"), "ok^M^JDEBUG : x", "okDEBUG : x"},
    {"the first and last control characters and DEL", std::string("\x00\x01\x1a\x1f\x7f", 5),
     "^@^A^Z^_^?", ""},
    {"a tab stays on the console", "a\tb", "a\tb", "ab"},
    {"code page 437 and the display codes stay", std::string("~5Caf\x82 \x80\xb0\xdb\xfe\xff~Z"),
     std::string("~5Caf\x82 \x80\xb0\xdb\xfe\xff~Z"),
     std::string("~5Caf\x82 \x80\xb0\xdb\xfe\xff~Z")},
    {"printable text and the caret itself stay", " !^[~", " !^[~", " !^[~"},
    {"nothing", "", "", ""},
};

TEST(ControlCharacters, AreShownInCaretNotationOrLeftOut) {
  for (const Case& c : kCases) {
    EXPECT_EQ(caret_notation(c.text), c.caret) << c.what;
    EXPECT_EQ(without_control_characters(c.text), c.without) << c.what;
  }
}

TEST(ControlCharacters, AreTheBytesBelow32And127) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(is_control_character(static_cast<char>(b)), b < 32 || b == 127) << b;
  }
}

TEST(ControlCharacters, AreFoundAmongEightBytesWhereverTheyStand) {
  // Each byte value at each of the eight places, among printable bytes and among bytes from
  // 128 up (whose top bit must not hide a control character beside them).
  for (std::uint64_t background : {0x4141414141414141u, 0xffffffffffffffffu, 0x8080808080808080u,
                                   0x2020202020202020u, 0x7e7e7e7e7e7e7e7eu}) {
    EXPECT_FALSE(holds_control_character(background)) << std::hex << background;
    for (int place = 0; place < 8; ++place) {
      for (std::uint64_t b = 0; b < 256; ++b) {
        const std::uint64_t word =
            (background & ~(std::uint64_t{0xff} << (8 * place))) | b << (8 * place);
        EXPECT_EQ(holds_control_character(word), b < 32 || b == 127)
            << std::hex << "byte " << b << " at " << place << " in " << background;
      }
    }
  }
  // Two control characters, and a control character beside a byte just above the limits.
  EXPECT_TRUE(holds_control_character(0x41001f4141417f41u));
  EXPECT_TRUE(holds_control_character(0x2000202020202080u));
  EXPECT_FALSE(holds_control_character(0x2180212121217e21u));
}

}  // namespace
}  // namespace gamedb
