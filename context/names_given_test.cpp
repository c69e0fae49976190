// The names given in a night: the first ones kept as given and in order, every one counted.
#include "context/names_given.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace context {
namespace {

using Kind = NameGiven::Kind;

// A night of more names than are kept: the first kKept come back as they were given, in
// order, and the count is of them all; first gives the first n of those kept.
TEST(NamesGiven, TheFirstNamesAreKeptAndEveryNameCounted) {
  NamesGiven names;
  std::vector<NameGiven> given;
  for (int i = 0; i < 1000; ++i) {
    given.push_back(
        {static_cast<Kind>(i % 3), 1000 - i,
         std::string(static_cast<std::size_t>(i % 41), static_cast<char>('A' + i % 26))});
  }
  for (const NameGiven& n : given) names.add(n.kind, n.number, n.name);
  EXPECT_EQ(names.size(), 1000u);
  const std::vector<NameGiven> kept(given.begin(), given.begin() + NamesGiven::kKept);
  EXPECT_EQ(names.kept(), kept);
  EXPECT_EQ(names.first(1000), kept);
  EXPECT_EQ(names.first(3), std::vector<NameGiven>(given.begin(), given.begin() + 3));
  EXPECT_TRUE(names.first(0).empty());
}

// The edges of the count: none, one, exactly as many as are kept, one more.
TEST(NamesGiven, CountsAtTheEdgesOfWhatIsKept) {
  struct Case {
    std::size_t given;
    std::size_t kept;
  };
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {NamesGiven::kKept, NamesGiven::kKept},
                        {NamesGiven::kKept + 1, NamesGiven::kKept}};
  for (const Case& c : cases) {
    NamesGiven names;
    for (std::size_t i = 0; i < c.given; ++i) {
      names.push_back({Kind::kPlanet, static_cast<int>(i), "Boulder"});
    }
    EXPECT_EQ(names.size(), c.given) << c.given;
    EXPECT_EQ(names.empty(), c.given == 0) << c.given;
    EXPECT_EQ(names.kept().size(), c.kept) << c.given;
    if (c.kept != 0) {
      EXPECT_EQ(names.kept().back().number, static_cast<int>(c.kept - 1)) << c.given;
    }
  }
  NamesGiven names = {{Kind::kPort, 2, "Orvantia"}, {Kind::kSector, 300, "The Far Reach"}};
  names.clear();
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(names.kept().empty());
}

}  // namespace
}  // namespace context
