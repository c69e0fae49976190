// The names given in a night: kept in order and whole across the blocks that pack them.
#include "context/names_given.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace context {
namespace {

using Kind = NameGiven::Kind;

// Each kind, the edges of the number and of the name: nothing is changed on the way in and
// out but a name past the most a name may hold, which is cut there.
TEST(NamesGiven, EachNameComesBackAsGivenInOrder) {
  struct Case {
    NameGiven given;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {{Kind::kPort, 500, "Vega"}, "Vega"},
      {{Kind::kSector, 0, ""}, ""},
      {{Kind::kPlanet, -1, "minus one"}, "minus one"},
      {{Kind::kSector, INT_MIN, "lowest"}, "lowest"},
      {{Kind::kPlanet, INT_MAX, "highest"}, "highest"},
      {{Kind::kPort, 32767, std::string(40, 'N')}, std::string(40, 'N')},
      {{Kind::kPlanet, 7, std::string("a\0b", 3)}, std::string("a\0b", 3)},
      {{Kind::kSector, 8, "\xff\x80\xb0 code page"}, "\xff\x80\xb0 code page"},
      {{Kind::kPort, 9, std::string(255, 'x')}, std::string(255, 'x')},
      {{Kind::kPort, 10, std::string(256, 'y')}, std::string(255, 'y')},
      {{Kind::kPlanet, 11, std::string(300, 'z')}, std::string(255, 'z')},
  };
  NamesGiven names;
  std::vector<NameGiven> want;
  for (const Case& c : cases) {
    names.push_back(c.given);
    want.push_back({c.given.kind, c.given.number, c.kept});
  }
  EXPECT_EQ(names.size(), cases.size());
  EXPECT_EQ(names.all(), want);
}

// Names of every length from 0 to 255, many blocks' worth: entries that fill a block to its
// last byte, and ones that leave fewer bytes than an entry's head, come back like the rest;
// first gives the first n (all when n is more).
TEST(NamesGiven, ANightOfNamesIsKeptWholeAcrossBlocks) {
  NamesGiven names;
  std::vector<NameGiven> want;
  // Sixteen entries of 250 characters (six bytes each before the name) fill a block exactly.
  for (int i = 0; i < 16; ++i) {
    want.push_back({Kind::kPort, i, std::string(250, static_cast<char>('a' + i))});
  }
  for (int i = 0; i < 3000; ++i) {
    const auto length = static_cast<std::size_t>((i * 37) % 256);
    want.push_back(
        {static_cast<Kind>(i % 3), 1000 - i, std::string(length, static_cast<char>(' ' + i % 90))});
  }
  for (const NameGiven& n : want) names.add(n.kind, n.number, n.name);
  ASSERT_EQ(names.size(), want.size());
  EXPECT_EQ(names.all(), want);
  const std::vector<NameGiven> first = names.first(17);
  EXPECT_EQ(first, std::vector<NameGiven>(want.begin(), want.begin() + 17));
  EXPECT_EQ(names.first(want.size() + 5), want);
  EXPECT_TRUE(names.first(0).empty());
}

// A copy holds its own names: adding to or clearing the one leaves the other as it was.
TEST(NamesGiven, ACopyIsItsOwn) {
  NamesGiven names = {{Kind::kPort, 2, "Orvantia"}, {Kind::kSector, 300, "The Far Reach"}};
  const NamesGiven copy = names;
  names.add(Kind::kPlanet, 37, "Boulder");
  EXPECT_EQ(copy.all(), (std::vector<NameGiven>{{Kind::kPort, 2, "Orvantia"},
                                                {Kind::kSector, 300, "The Far Reach"}}));
  EXPECT_EQ(names.size(), 3u);
  names.clear();
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(names.all().empty());
  EXPECT_EQ(copy.size(), 2u);
  names = copy;
  EXPECT_EQ(names, copy);
  names.add(Kind::kPlanet, 1, "x");
  EXPECT_FALSE(names == copy);
}

}  // namespace
}  // namespace context
