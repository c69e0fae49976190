// The bulletin's renderings against bytes written out by hand: the SAUCE record field by field,
// the ANSI screen's SGR sequences and line ends, and the ASCII text's drawing characters and
// players' bytes.
#include "sysop/bulletin_render.h"

#include <gtest/gtest.h>

#include <string>

namespace sysop {
namespace {

std::tm day(int year, int month, int mday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  return t;
}

std::string bytes_of(const std::array<std::uint8_t, kSauceSize>& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

TEST(SauceRecord, HoldsEveryFieldAtItsOffset) {
  SauceFields f;
  f.title = "Orvantis bulletin, game day 7";
  f.date = day(2027, 1, 4);
  f.file_size = 0x01020304;
  f.lines = 42;
  const std::string want = std::string("SAUCE00") +
                           "Orvantis bulletin, game day 7      " +  // title, 35
                           "Zor Menth           " +                 // author, 20
                           "Orvantis            " +                 // group, 20
                           "20270104" +                             // CCYYMMDD
                           std::string("\x04\x03\x02\x01", 4) +     // file size, LE
                           "\x01"                                   // data type: character
                           "\x01" +                                 // file type: ANSI
                           std::string("\x50\x00", 2) +             // TInfo1: 80 columns
                           std::string("\x2a\x00", 2) +             // TInfo2: 42 lines
                           std::string(4, '\0') +                   // TInfo3, TInfo4
                           std::string(2, '\0') +                   // comments, flags
                           std::string(22, '\0');                   // TInfoS
  ASSERT_EQ(want.size(), kSauceSize);
  EXPECT_EQ(bytes_of(sauce_record(f)), want);
}

TEST(SauceRecord, CutsLongTextsAndKeepsThemPrintable) {
  SauceFields f;
  f.title = std::string(40, 'T');
  f.author = "Zor\x1b[2JMenth\xe9";
  f.group = std::string(25, 'G');
  f.date = day(1999, 12, 31);
  const std::string r = bytes_of(sauce_record(f));
  EXPECT_EQ(r.substr(7, 35), std::string(35, 'T'));
  EXPECT_EQ(r.substr(42, 20), "Zor?[2JMenth?       ");
  EXPECT_EQ(r.substr(62, 20), std::string(20, 'G'));
  EXPECT_EQ(r.substr(82, 8), "19991231");
}

// Three lines: drawing characters and a player's name holding an escape and a byte of code
// page 437, an empty line, and a line in another tone.
Bulletin small_bulletin() {
  Bulletin b;
  b.game_day = 7;
  b.lines.push_back({{{Tone::kFrame, "\xC9\xCD\xBB"},
                      {Tone::kName, "Zo\x1b[2JR\x82", Source::kPlayer},
                      {Tone::kName, "\x7f", Source::kOurs}}});
  b.lines.push_back({});
  b.lines.push_back({{{Tone::kPlain, "a"}, {Tone::kPlain, "\xC4"}}});
  return b;
}

TEST(AnsiBulletin, ColoursOnlyWhereTheyChangeAndEndsWithResetSubAndSauce) {
  const std::string text =
      "\x1b[0;1;34m\xC9\xCD\xBB"
      "\x1b[0;1;35mZo?[2JR\x82?\r\n"  // the name's escape and DEL are '?', its 0x82 stays
      "\r\n"
      "\x1b[0;37ma\xC4\r\n"
      "\x1b[0m";
  const std::string ansi = render_ansi(small_bulletin(), day(2027, 1, 4));
  ASSERT_EQ(ansi.size(), text.size() + 1 + kSauceSize);
  EXPECT_EQ(ansi.substr(0, text.size()), text);
  EXPECT_EQ(ansi[text.size()], '\x1a');
  const std::string sauce = ansi.substr(text.size() + 1);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "Orvantis bulletin, game day 7      ");
  EXPECT_EQ(sauce.substr(82, 8), "20270104");
  // The file size counts the bytes before the SUB; TInfo2 the lines.
  EXPECT_EQ(static_cast<unsigned char>(sauce[90]), text.size() & 0xff);
  EXPECT_EQ(static_cast<unsigned char>(sauce[91]), text.size() >> 8);
  EXPECT_EQ(sauce.substr(92, 2), std::string(2, '\0'));
  EXPECT_EQ(sauce.substr(96, 4), std::string("\x50\x00\x03\x00", 4));
}

TEST(AsciiBulletin, DrawsWithAsciiAndShowsPlayersHighBytesAsQuestionMarks) {
  EXPECT_EQ(render_ascii(small_bulletin()), "+=+Zo?[2JR??\r\n\r\na-\r\n");
}

TEST(AsciiBulletin, EveryByteIsPrintableAscii) {
  Bulletin b;
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  b.lines.push_back({{{Tone::kPlain, all}, {Tone::kName, all, Source::kPlayer}}});
  const std::string ascii = render_ascii(b);
  ASSERT_EQ(ascii.size(), 2 * 256 + 2);
  for (std::size_t i = 0; i + 2 < ascii.size(); ++i) {
    const auto c = static_cast<unsigned char>(ascii[i]);
    EXPECT_TRUE(c >= 32 && c <= 126) << "byte " << i << " is " << int(c);
  }
  // The printable ASCII bytes stay as they are, of ours and of a player's alike.
  EXPECT_EQ(ascii.substr(32, 95), all.substr(32, 95));
  EXPECT_EQ(ascii.substr(256 + 32, 95), all.substr(32, 95));
}

}  // namespace
}  // namespace sysop
