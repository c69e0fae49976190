// The held bytes' buffer: what it holds through growth, cuts, moves and swaps.
#include "storage/held_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace storage {
namespace {

TEST(HeldBytes, GrowingKeepsTheBytesAndNewBytesAreZeros) {
  HeldBytes b(3);
  EXPECT_EQ(std::string_view(b), std::string_view("\0\0\0", 3));
  b.assign("abc");
  // Grown far past its room, by appends and by a resize: the bytes held so far stay.
  std::string want = "abc";
  for (int k = 0; k < 2000; ++k) {
    b.append("0123456789");
    want += "0123456789";
  }
  b.resize(want.size() + 5);
  want += std::string(5, '\0');
  EXPECT_EQ(std::string_view(b), want);
  EXPECT_GE(b.capacity(), b.size());
  // A cut keeps the room; growing again gives zeros, not the bytes cut away.
  b.resize(2);
  b.resize(4);
  EXPECT_EQ(std::string_view(b), std::string_view("ab\0\0", 4));
}

TEST(HeldBytes, AMoveOrSwapTakesTheMemoryAndLeavesTheOtherEmpty) {
  HeldBytes a;
  a.assign("range");
  const char* memory = a.data();
  HeldBytes b(std::move(a));
  EXPECT_EQ(b.data(), memory);
  EXPECT_EQ(std::string_view(b), "range");
  // The buffer moved from is empty by contract.
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 0u);
  HeldBytes c;
  c.assign("x");
  c.swap(b);
  EXPECT_EQ(std::string_view(c), "range");
  EXPECT_EQ(std::string_view(b), "x");
  b = std::move(c);
  EXPECT_EQ(std::string_view(b), "range");
  EXPECT_EQ(b.data(), memory);
}

// Growth is a quarter of the room and 4 KiB at a time, or what is needed when that is more;
// room enough already is kept as it is, and the bytes held go along.
TEST(HeldBytes, GrowsAQuarterAtATimeOrToWhatIsNeeded) {
  struct Case {
    std::size_t room, need, want;
  } cases[] = {
      {8, 10, 8 + 2 + 4096},  // a quarter and 4 KiB
      {8, 5000, 5000},        // more than a step
      {40000, 40001, 40000 + 10000 + 4096},
      {40000, 60000, 60000},
      {40000, 40000, 40000},  // room enough: unchanged
      {40000, 10, 40000},
  };
  for (const Case& c : cases) {
    HeldBytes b;
    b.reserve(c.room);
    b.assign("held");
    b.grow_to(c.need);
    EXPECT_EQ(b.capacity(), c.want) << c.room << " " << c.need;
    EXPECT_EQ(std::string_view(b), "held");
  }
}

}  // namespace
}  // namespace storage
