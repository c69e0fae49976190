// Six-byte reals against bytes written by hand: whole credit amounts, fractions, the values
// past the writer's range, and the eight fraction bits that the game may keep in byte 1.
#include "gamedb/real6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace gamedb {
namespace {

struct Case {
  const char* behaviour;
  double value;
  Real6 bytes;
  double read_back;
};

TEST(Real6, WholeAmountsAreWrittenAsTheGameKeepsThem) {
  const Case cases[] = {
      {"zero is six zero bytes", 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
      {"one is the bare exponent", 1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
      {"three", 3, {0x82, 0x00, 0x00, 0x00, 0x00, 0x40}, 3},
      {"one hundred", 100, {0x87, 0x00, 0x00, 0x00, 0x00, 0x48}, 100},
      {"a million", 1000000, {0x94, 0x00, 0x00, 0x00, 0x24, 0x74}, 1000000},
      {"a low word above 32767", 1048593, {0x95, 0x00, 0x00, 0x88, 0x00, 0x00}, 1048593},
      {"the largest exact amount",
       4294967295.0,
       {0xa0, 0x00, 0xff, 0xff, 0xff, 0x7f},
       4294967295.0},
      {"bits past 32 are dropped",
       4294967297.0,
       {0xa1, 0x00, 0x00, 0x00, 0x00, 0x00},
       4294967296.0},
      {"2^70 takes the top exponent",
       std::ldexp(1.0, 70),
       {0xc7, 0x00, 0x00, 0x00, 0x00, 0x00},
       std::ldexp(1.0, 70)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(double_to_real6(c.value), c.bytes);
    EXPECT_EQ(real6_to_double(c.bytes), c.read_back);
  }
}

TEST(Real6, ValuesBeyondTheWritersRange) {
  // The largest value the format holds: E 199, H 32767, L 65535.
  const Real6 largest = {0xc7, 0x00, 0xff, 0xff, 0xff, 0x7f};
  const Case cases[] = {
      {"fractions take an exponent below 129", 0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.5},
      {"three quarters", 0.75, {0x80, 0x00, 0x00, 0x00, 0x00, 0x40}, 0.75},
      {"one and a half", 1.5, {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}, 1.5},
      {"a fraction in the low word",
       1.0 + std::ldexp(1.0, -31),
       {0x81, 0x00, 0x01, 0x00, 0x00, 0x00},
       1.0 + std::ldexp(1.0, -31)},
      {"a small fraction",
       std::ldexp(1.0, -10),
       {0x77, 0x00, 0x00, 0x00, 0x00, 0x00},
       std::ldexp(1.0, -10)},
      {"negative values are zero", -250.0, {0, 0, 0, 0, 0, 0}, 0},
      {"NaN is zero", std::nan(""), {0, 0, 0, 0, 0, 0}, 0},
      {"below the smallest value is zero", std::ldexp(1.0, -140), {0, 0, 0, 0, 0, 0}, 0},
      {"2^71 is the largest value", std::ldexp(1.0, 71), largest,
       std::ldexp(1.0, 70) + 32767 * std::ldexp(1.0, 55) + 65535 * std::ldexp(1.0, 39)},
      {"infinity is the largest value", HUGE_VAL, largest,
       std::ldexp(1.0, 70) + 32767 * std::ldexp(1.0, 55) + 65535 * std::ldexp(1.0, 39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(double_to_real6(c.value), c.bytes);
    EXPECT_EQ(real6_to_double(c.bytes), c.read_back);
  }
}

TEST(Real6, FractionalAmountsAreTruncatedToThirtyTwoBits) {
  // 1234.56: exponent 129 + 10 (0x8b); the fraction below the leading one is cut after 31 bits.
  const double x = 1234.56;
  const Real6 r = double_to_real6(x);
  EXPECT_EQ(r[0], 0x8b);
  EXPECT_EQ(r[1], 0x00);
  const double back = real6_to_double(r);
  EXPECT_LE(back, x);
  EXPECT_LT(x - back, std::ldexp(1.0, 10 - 31));
  // Writing what was read gives the same bytes: nothing further is lost.
  EXPECT_EQ(double_to_real6(back), r);
}

TEST(Real6, ByteOneAddsTheLowestEightBitsOfTheFraction) {
  const Case cases[] = {
      {"one and 2^-32", 0, {0x81, 0x80, 0x00, 0x00, 0x00, 0x00}, 1.0 + std::ldexp(1.0, -32)},
      {"one and 2^-39", 0, {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}, 1.0 + std::ldexp(1.0, -39)},
      {"three with byte 1",
       0,
       {0x82, 0xff, 0x00, 0x00, 0x00, 0x40},
       3.0 + 255 * std::ldexp(1.0, 130 - 168)},
      {"a million with byte 1",
       0,
       {0x94, 0x10, 0x00, 0x00, 0x24, 0x74},
       1000000.0 + 16 * std::ldexp(1.0, 148 - 168)},
      {"exponent 0 is zero whatever byte 1 holds", 0, {0x00, 0x05, 0x11, 0x22, 0x33, 0x44}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(real6_to_double(c.bytes), c.read_back);
  }
}

TEST(Real6, NegativeHighWordIsReadSigned) {
  // H = -16384 (00 c0): 2 - 16384 * 2^(130-144) = 2 - 1 = 1.
  const Real6 r = {0x82, 0x00, 0x00, 0x00, 0x00, 0xc0};
  EXPECT_EQ(real6_to_double(r), 1.0);
}

TEST(Real6, WholeAmountsRoundTripExactly) {
  // Every integer below 2^17, and each power of two below 2^32 with its neighbours and a
  // spread of other values between them.
  for (std::uint32_t v = 0; v < (1u << 17); ++v) {
    ASSERT_EQ(real6_to_double(double_to_real6(v)), static_cast<double>(v)) << v;
  }
  for (int bit = 17; bit < 32; ++bit) {
    const double p = std::ldexp(1.0, bit);
    for (double v : {p - 1, p, p + 1, p + std::floor(p / 3), 2 * p - 3}) {
      ASSERT_EQ(real6_to_double(double_to_real6(v)), v) << v;
    }
  }
  std::uint32_t v = 12345;
  for (int i = 0; i < 200000; ++i) {
    v = v * 1664525u + 1013904223u;
    ASSERT_EQ(real6_to_double(double_to_real6(v)), static_cast<double>(v)) << v;
  }
  EXPECT_EQ(real6_to_double(double_to_real6(4294967295.0)), 4294967295.0);
}

}  // namespace
}  // namespace gamedb
