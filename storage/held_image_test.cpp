// A file held whole: the count of bytes newly written, the ranges found again from the bits
// (across the words the bits are kept in), growth and cuts.
#include "storage/held_image.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace storage {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::string>>;

Ranges ranges_in(const HeldImage& image, std::uint64_t begin, std::uint64_t end) {
  Ranges got;
  image.each_range(begin, end, [&](std::uint64_t at, std::string_view bytes) {
    got.emplace_back(at, std::string(bytes));
  });
  return got;
}

TEST(HeldImage, CountsOnlyBytesNotWrittenBeforeAndFindsTheRangesAgain) {
  // One image of 200 bytes, its steps in order: a write (offset, bytes) or, with cut set, a cut
  // to offset; each with the count it gives back and the image's written bytes after it.
  struct Step {
    std::uint64_t offset;
    std::string bytes;
    bool cut;
    std::uint64_t count, written;
  };
  const std::string sixty_six(66, 'L');  // from 63 to 129: two word edges, one whole word
  const std::vector<Step> steps = {
      {60, "abcdefgh", false, 8, 8},               // across the edge of the first word, at 64
      {62, "XY", false, 0, 8},                     // inside it again: nothing new
      {68, "1", false, 1, 9},                      // touching it: one range from 60 to 69
      {0, "s", false, 1, 10},                      // the first byte, apart
      {63, sixty_six, false, 66 - 6, 70},          // over the range's last six bytes and on
      {190, std::string(20, 'e'), false, 20, 90},  // past the end: the image grows to 210
      {195, "", true, 15, 75},                     // a cut takes the written bytes past it
      {128, "", true, 1 + 5, 69},                  // into the long range: 128 and 190 to 195 go
  };
  HeldImage image;
  image.start(200);
  EXPECT_EQ(image.size(), 200u);
  EXPECT_EQ(image.written(), 0u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.cut) {
      EXPECT_EQ(image.cut(step.offset), step.count) << "step " << i;
    } else {
      EXPECT_EQ(image.write(step.offset, step.bytes), step.count) << "step " << i;
    }
    EXPECT_EQ(image.written(), step.written) << "step " << i;
  }
  EXPECT_EQ(image.size(), 128u);
  // s at 0, then from 60 to 128: "ab", the X of XY, the L over its Y and on.
  const std::string long_range = std::string("abX") + std::string(65, 'L');
  EXPECT_EQ(ranges_in(image, 0, image.size()), (Ranges{{0, "s"}, {60, long_range}}));
}

TEST(HeldImage, RangesAreCutToTheBoundsAskedFor) {
  HeldImage image;
  image.start(300);
  (void)image.write(10, "0123456789");           // 10 to 20
  (void)image.write(127, "ab");                  // 127 to 129, across a word edge
  (void)image.write(250, std::string(50, 'z'));  // to the end
  struct Case {
    std::uint64_t begin, end;
    Ranges want;
  };
  const std::vector<Case> cases = {
      {0, 300, {{10, "0123456789"}, {127, "ab"}, {250, std::string(50, 'z')}}},
      {15, 128, {{15, "56789"}, {127, "a"}}},
      {20, 127, {}},  // between the ranges
      {128, 251, {{128, "b"}, {250, "z"}}},
      {299, 300, {{299, "z"}}},
      {64, 64, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranges_in(image, c.begin, c.end), c.want) << c.begin << " to " << c.end;
  }
}

TEST(HeldImage, AnImageStartedAgainHoldsNothingOfTheLast) {
  HeldImage image;
  image.start(100);
  (void)image.write(0, std::string(100, 'x'));
  image.start(80);
  EXPECT_EQ(image.written(), 0u);
  EXPECT_EQ(ranges_in(image, 0, 80), Ranges{});
  // Grown again, the bytes past the old end are unwritten until written.
  EXPECT_EQ(image.write(90, "y"), 1u);
  EXPECT_EQ(image.size(), 91u);
  EXPECT_EQ(image.data()[90], 'y');
  EXPECT_EQ(ranges_in(image, 0, 91), (Ranges{{90, "y"}}));
}

}  // namespace
}  // namespace storage
