// The marks by which a name search passes over a name unread: never over a name that holds
// the piece (a search would miss its trader), and the name held beside the table worked out
// again for another name.
#include "gamedb/trader_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace gamedb {
namespace {

// Whether a search through the marks finds piece in name: the marks first, then the text.
bool found_through_marks(std::string_view name, std::string_view piece) {
  return NameMarks::of(name).may_hold(NameMarks::of(piece)) &&
         name.find(piece) != std::string_view::npos;
}

TEST(NameMarks, EveryPieceOfANameGetsPastItsMarks) {
  // Names with bytes that share their low six bits ('A' 0x41, 0x01, 0x81, 0xc1), bytes from
  // 128 up, a tab, a zero byte, doubled letters, one character and none.
  const std::vector<std::string> names = {"ZOR MENTH",
                                          "JOANNA",
                                          "ANN LEE",
                                          std::string("A\x01\x81\xc1"
                                                      "A",
                                                      5),
                                          "\x80\xff~",
                                          "TAB\tON",
                                          std::string("NUL\0IN", 6),
                                          "AAAAAB",
                                          "Q",
                                          "",
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789ABCD"};
  for (const std::string& name : names) {
    for (std::size_t at = 0; at <= name.size(); ++at) {
      for (std::size_t n = 0; at + n <= name.size(); ++n) {
        const std::string piece = name.substr(at, n);
        EXPECT_TRUE(NameMarks::of(name).may_hold(NameMarks::of(piece)))
            << "\"" << piece << "\" in \"" << name << "\"";
      }
    }
  }
}

TEST(NameMarks, TheSearchThroughTheMarksFindsWhatAPlainSearchFinds) {
  // Random names and pieces over a small alphabet, so that many pieces are in a name and many
  // hold its bytes in another order; the answer must be the plain search's every time.
  std::mt19937 random(7);
  const std::string alphabet = std::string("AENORT \x01\x41\xc1", 11);
  auto text = [&](std::size_t most) {
    std::string t(random() % (most + 1), ' ');
    for (char& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  int found = 0, passed_over_unread = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = text(12);
    const std::string piece = text(4);
    const bool plain = name.find(piece) != std::string::npos;
    ASSERT_EQ(found_through_marks(name, piece), plain)
        << "\"" << piece << "\" in \"" << name << "\"";
    found += plain;
    passed_over_unread += !NameMarks::of(name).may_hold(NameMarks::of(piece));
  }
  // Both answers came up often enough for the comparison to mean something, and the marks
  // passed over a good share of the names that do not hold the piece.
  EXPECT_GT(found, 2000);
  EXPECT_GT(passed_over_unread, (20000 - found) / 2);
}

TEST(NameInCapitals, AnotherNameIsWorkedOutAgain) {
  NameInCapitals name;
  struct Step {
    const char* name;
    const char* capitals;
  } steps[] = {
      {"Zor Menth", "ZOR MENTH"},
      {"Zor Menth", "ZOR MENTH"},
      {"Zor", "ZOR"},
      {"zor", "ZOR"},
      {"", ""},
      {"n\xe9mo 7", "N\xe9MO 7"},
  };
  for (const Step& s : steps) {
    name.take(s.name);
    EXPECT_EQ(name.capitals(), s.capitals) << s.name;
    const NameMarks want = NameMarks::of(s.capitals);
    EXPECT_EQ(name.marks().bytes, want.bytes) << s.name;
    EXPECT_EQ(name.marks().pairs, want.pairs) << s.name;
  }
}

}  // namespace
}  // namespace gamedb
