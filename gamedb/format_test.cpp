// Formatting into a Text: exact texts at and past the inline buffer's end.
#include "gamedb/format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace gamedb {
namespace {

// The lengths step over the edge where a text no longer fits the inline buffer: kInline characters
// still fit, one more does not.
TEST(Format, TextsOfEveryLengthComeOutWhole) {
  struct Case {
    const char* what;
    std::size_t length;
  } cases[] = {{"empty", 0},
               {"short", 7},
               {"fills the buffer", Text::kInline},
               {"one past the buffer", Text::kInline + 1},
               {"a long one", 1000}};
  for (const Case& c : cases) {
    std::string word(c.length, 'x');
    // An empty std::string has no last character to write to, so the empty case skips this.
    if (c.length > 0) word.back() = 'E';  // the last character must survive
    Text t = format("%s", word.c_str());
    EXPECT_EQ(t.size(), c.length) << c.what;
    EXPECT_EQ(t, word) << c.what;
    // Building a std::string from c_str() stops at the first zero byte, so a missing or misplaced
    // terminator shows up as a different text.
    EXPECT_EQ(std::string(t.c_str()), word) << c.what;  // terminated
  }
}

TEST(Format, PlayerTextIsAnArgumentAndNumbersFollowTheFormat) {
  // The argument "%s%n" holds conversions itself. It has to come out as those four characters,
  // because only the format is scanned: 7 under %02d gives "07" and %% gives the closing "%".
  Text t = format("~5Planet %d of %s, %02d%%", -12, "%s%n", 7);
  EXPECT_EQ(t, "~5Planet -12 of %s%n, 07%");
}

TEST(Format, ATextCopiedAndAssignedKeepsItsCharacters) {
  // The width 300 gives 299 zeros and a 5, too long for the inline buffer, so the copy and the
  // assignment below work on a spilled text.
  Text longer = format("%0300d", 5);
  Text copy = longer;
  Text assigned;
  assigned = copy;
  EXPECT_EQ(assigned.size(), 300u);
  EXPECT_EQ(assigned.view().back(), '5');
  assigned = std::string_view("short again");
  EXPECT_EQ(assigned, "short again");
  // The source lies inside the text being assigned: characters 6 to 10 of "short again" move to
  // the front, so they must not be lost before they are copied.
  assigned = assigned.view().substr(6);  // from its own characters
  EXPECT_EQ(assigned, "again");
  std::ostringstream out;
  out << assigned;
  EXPECT_EQ(out.str(), "again");
}

TEST(Format, TheConversionsOfTheGamesTextsAndEveryOther) {
  // The first rows are written without the C library's formatter, the later ones with it;
  // both must give what printf gives.
  struct Case {
    const char* behaviour;
    Text got;
    const char* want;
  };
  // A width counts the minus sign and is only a minimum: -5 under %04d is "-005", while -15 under
  // %02d already has three characters and gets no zeros.
  const Case cases[] = {
      {"a bare text", format("~5Thank you."), "~5Thank you."},
      {"a percent sign", format("100%% of %d", 3), "100% of 3"},
      {"zero", format("%d", 0), "0"},
      {"the 16-bit ends", format("%d %d", -32768, 32767), "-32768 32767"},
      {"the 32-bit ends", format("%" PRId32 " %" PRId32, INT32_MIN, INT32_MAX),
       "-2147483648 2147483647"},
      {"unsigned", format("%" PRIu32 " %" PRIu32, std::uint32_t{0}, UINT32_MAX), "0 4294967295"},
      {"two digits", format("%02d:%02d", 5, 0), "05:00"},
      {"two digits are a least", format("%02d", 123), "123"},
      {"the sign inside the width", format("%02d|%04d|%02d", -5, -5, -15), "-5|-005|-15"},
      {"a zero-padded unsigned", format("%04" PRIu32, std::uint32_t{7}), "0007"},
      {"an empty string and a number after it", format("[%s]%s%d", "", "ab", 9), "[]ab9"},
      {"texts at both ends", format("%s to %s", "from", "to"), "from to to"},
      {"a padded string", format("%-24s|", "ab"), "ab                      |"},
      {"a space-padded number", format("%d %s %5d", 1, "a", 2), "1 a     2"},
      {"a real", format("%f", 2.5), "2.500000"},
      {"a general real", format("%.12g", 0.1), "0.1"},
      {"hexadecimal", format("%02x", 10u), "0a"},
      {"a 64-bit number", format("%lld", -9000000000LL), "-9000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(c.got.view(), c.want);
    // Equal lengths mean that the terminator stands right at size() and that no zero byte lies
    // earlier.
    EXPECT_EQ(std::strlen(c.got.c_str()), c.got.size());
  }
}

TEST(Format, NumbersAgreeWithPrintfOverTheirRange) {
  // The counter is 64 bits wide so that the last step can pass INT32_MAX without overflow. Each
  // step is 69811 plus the low byte of v (0 to 255), which varies the digits tried.
  for (std::int64_t v = INT32_MIN; v <= INT32_MAX; v += 9973 * 7 + (v & 0xff)) {
    const auto i = static_cast<int>(v);
    // The longest line has 48 characters: three numbers of 11, one of 10, three bars and two
    // brackets.
    char want[64];
    std::snprintf(want, sizeof want, "<%d|%02d|%04d|%u>", i, i, i, static_cast<unsigned>(i));
    // ASSERT ends the test at the first mismatch, where EXPECT could print tens of thousands of
    // them.
    ASSERT_EQ(format("<%d|%02d|%04d|%u>", i, i, i, static_cast<unsigned>(i)).view(), want) << i;
  }
}

TEST(Format, ATextThatFillsTheBufferOnlyByItsPaddingIsWhole) {
  // With 250 characters before it, the bare digit 7 would fit in place; it is the zeros of the
  // width that decide whether the text reaches 254, 255 or 256.
  const std::string name(250, 'n');
  EXPECT_EQ(format("%s%04d", name.c_str(), 7).view(), name + "0007");    // 254: in place
  EXPECT_EQ(format("%s%06d", name.c_str(), 7).view(), name + "000007");  // 256: spilled
  EXPECT_EQ(format("%s%05d", name.c_str(), -7).view(), name + "-0007");  // 255: in place
}

// A text built of pieces is the text format writes, at every length about the inline buffer's
// end, and a piece that views the text itself is copied whole.
TEST(Format, ATextBuiltOfPiecesIsWhatFormatWrites) {
  struct Case {
    const char* what;
    std::size_t head;  // characters of 'x' before the pieces
    // A long long holds both 4294967295, too large for a signed 32-bit number, and LLONG_MIN,
    // whose magnitude has no positive long long, so it cannot simply be negated and printed.
    long long number;
    const char* name;
  } cases[] = {{"short", 0, 7, "Haven"},
               {"negative", 3, -32768, "Rock"},
               {"the largest credits shown", 10, 4294967295LL, "Menth Prime"},
               {"the number ends at the buffer's end", 255 - 11 - 5, 12345, ""},
               {"the name crosses the buffer's end", 255 - 20, 1, "Planet of Ends"},
               {"spilled before the pieces", 300, 99, "Far"},
               {"the smallest number", 0, LLONG_MIN, "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string head(c.head, 'x');
    Text built;
    built = head;
    built.append("~5I took ")
        .append_decimal(c.number)
        .append(" credits from ")
        .append(c.name)
        .append(".");
    const Text formatted =
        format("%s~5I took %lld credits from %s.", head.c_str(), c.number, c.name);
    EXPECT_EQ(built.view(), formatted.view());
    EXPECT_EQ(built.size(), std::strlen(built.c_str()));
  }

  // A piece that views the text: the inline text doubled, then past the buffer.
  Text self;
  self = std::string(100, 'a') + "b";
  // 101 characters become 202, still inside the inline buffer, with source and destination in the
  // same storage.
  self.append(self.view());
  EXPECT_EQ(self.view(), std::string(100, 'a') + "b" + std::string(100, 'a') + "b");
  // 202 become 404, so the text leaves the inline buffer while the piece still views it; the old
  // characters must be copied before they are given up.
  self.append(self.view());
  EXPECT_EQ(self.size(), 404u);
  // Offset 303 is three times 101, the start of the fourth copy.
  EXPECT_EQ(self.view().substr(303), std::string(100, 'a') + "b");
  // Now the piece views a text that has already spilled. The last four old characters "aaab" are
  // followed by the first four, "aaaa".
  self.append(self.view().substr(0, 4));
  EXPECT_EQ(self.view().substr(400), "aaabaaaa");
}

}  // namespace
}  // namespace gamedb
