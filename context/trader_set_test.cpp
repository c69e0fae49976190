// The set of trader numbers held as bits: every number 0 to 32767 its own bit, each counted
// once, and nothing outside that range taken in.
#include "context/trader_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace context {
namespace {

TEST(TraderSet, EachNumberFromZeroTo32767IsItsOwnBitCountedOnce) {
  struct Step {
    int k;
    bool added;  // insert's answer
    std::size_t size;
  } steps[] = {
      {0, true, 1},   {32767, true, 2},  {5, true, 3},       {5, false, 3},
      {4, true, 4},   {6, true, 5},      {63, true, 6},      {64, true, 7},
      {-1, false, 7}, {32768, false, 7}, {-32768, false, 7}, {0, false, 7},
  };
  TraderSet set;
  EXPECT_TRUE(set.empty());
  for (const Step& s : steps) {
    EXPECT_EQ(set.insert(s.k), s.added) << s.k;
    EXPECT_EQ(set.size(), s.size) << s.k;
  }
  EXPECT_FALSE(set.empty());
  const std::vector<int> held = {0, 4, 5, 6, 63, 64, 32767};
  for (int k = -2; k <= 32769; ++k) {
    const bool want = std::find(held.begin(), held.end(), k) != held.end();
    ASSERT_EQ(set.contains(k), want) << k;
  }
}

}  // namespace
}  // namespace context
