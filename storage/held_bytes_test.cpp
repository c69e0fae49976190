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

}  // namespace
}  // namespace storage
