// Six-byte reals against bytes written by hand: whole credit amounts, fractions, the values
// past the writer's range, and the eight fraction bits that the game may keep in byte 1; and
// against the conversions as first written (each power of two by ldexp), over many values.
#include "gamedb/real6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

TEST(Real6, TheEndsOfTheExponentRange) {
  const Case cases[] = {
      {"the smallest value, 2^-128",
       std::ldexp(1.0, -128),
       {0x01, 0, 0, 0, 0, 0},
       std::ldexp(1.0, -128)},
      {"the smallest exponent with every fraction bit",
       std::ldexp(1.0, -127) - std::ldexp(1.0, -128 - 31),
       {0x01, 0, 0xff, 0xff, 0xff, 0x7f},
       std::ldexp(1.0, -127) - std::ldexp(1.0, -128 - 31)},
      {"just below 2^-128 is zero",
       std::nextafter(std::ldexp(1.0, -128), 0.0),
       {0, 0, 0, 0, 0, 0},
       0},
      {"the smallest subnormal double is zero", std::ldexp(1.0, -1074), {0, 0, 0, 0, 0, 0}, 0},
      {"the largest double below 2^71 is cut to 32 bits",
       std::nextafter(std::ldexp(1.0, 71), 0.0),
       {0xc7, 0, 0xff, 0xff, 0xff, 0x7f},
       std::ldexp(1.0, 71) - std::ldexp(1.0, 39)},
      {"the largest double is the largest value",
       1.7976931348623157e308,
       {0xc7, 0, 0xff, 0xff, 0xff, 0x7f},
       std::ldexp(1.0, 71) - std::ldexp(1.0, 39)},
      {"negative zero is zero", -0.0, {0, 0, 0, 0, 0, 0}, 0},
      {"negative infinity is zero", -HUGE_VAL, {0, 0, 0, 0, 0, 0}, 0},
      {"a fraction cut, not rounded: 2/3",
       2.0 / 3.0,
       {0x80, 0x00, 0xaa, 0xaa, 0xaa, 0x2a},
       0.5 * (1.0 + (0x2aaa * 65536.0 + 0xaaaa) * std::ldexp(1.0, -31))},
      {"one cent short of a hundred credits",
       99.99,
       {0x87, 0x00, 0x47, 0xe1, 0xfa, 0x47},
       64.0 * (1.0 + (0x47fa * 65536.0 + 0xe147) * std::ldexp(1.0, -31))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(double_to_real6(c.value), c.bytes);
    EXPECT_EQ(real6_to_double(c.bytes), c.read_back);
  }
  // Exponent bytes the writer never makes are read all the same: 200 to 255.
  EXPECT_EQ(real6_to_double(Real6{0xc8, 0, 0, 0, 0, 0}), std::ldexp(1.0, 71));
  EXPECT_EQ(real6_to_double(Real6{0xff, 0, 0, 0, 0, 0x40}), 1.5 * std::ldexp(1.0, 126));
  EXPECT_EQ(real6_to_double(Real6{0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}),
            std::ldexp(1.0, 127) - std::ldexp(1.0, 126 - 39));
  // The most negative high word cancels the leading one: what is left is L and byte 1.
  EXPECT_EQ(real6_to_double(Real6{0x81, 0, 0, 0, 0x00, 0x80}), 0.0);
  EXPECT_FALSE(std::signbit(real6_to_double(Real6{0x81, 0, 0, 0, 0x00, 0x80})));
  EXPECT_EQ(real6_to_double(Real6{0x81, 0x01, 0x01, 0x00, 0x00, 0x80}),
            std::ldexp(1.0, -31) + std::ldexp(1.0, -39));
}

// The exponent at each power of two the writer takes, from 2^0 to 2^70: 2^k is the bare
// exponent 129 + k, and the largest double below it the exponent before with every fraction
// bit kept (the bits past 32 dropped); 2^63 and its neighbours lie where the whole part no
// longer fits 64 bits.
TEST(Real6, EachPowerOfTwoAndTheDoubleBelowIt) {
  for (int k = 0; k <= 70; ++k) {
    SCOPED_TRACE(k);
    const double power = std::ldexp(1.0, k);
    const auto e = static_cast<std::uint8_t>(129 + k);
    EXPECT_EQ(double_to_real6(power), (Real6{e, 0, 0, 0, 0, 0}));
    EXPECT_EQ(double_to_real6(std::nextafter(power, 0.0)),
              (Real6{static_cast<std::uint8_t>(e - 1), 0, 0xff, 0xff, 0xff, 0x7f}));
    EXPECT_EQ(double_to_real6(power * 1.5), (Real6{e, 0, 0, 0, 0, 0x40}));
  }
}

// The conversions as they were first written, each power of two made by ldexp: the
// reference that the conversions by the table of powers must match bit for bit.
double reference_to_double(const std::uint8_t* p) {
  int e = p[0];
  if (e == 0) return 0.0;
  auto low = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
  auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[4] | (p[5] << 8)));
  double result = std::ldexp(1.0, e - 129);
  if (high != 0) result += std::ldexp(static_cast<double>(high), e - 144);
  if (low != 0) result += std::ldexp(static_cast<double>(low), e - 160);
  if (p[1] != 0) result += std::ldexp(static_cast<double>(p[1]), e - 168);
  return result;
}

Real6 reference_to_real6(double x) {
  Real6 out{};
  if (!(x > 0.0)) return out;
  if (x >= std::ldexp(1.0, 71)) {
    out = {199, 0, 0xff, 0xff, 0xff, 0x7f};
    return out;
  }
  int e = 129;
  if (x >= 1.0) {
    while (e < 199 && x - std::ldexp(1.0, e - 128) >= 0.0) ++e;
  } else {
    while (e > 1 && x < std::ldexp(1.0, e - 129)) --e;
    if (x < std::ldexp(1.0, e - 129)) return out;
  }
  x -= std::ldexp(1.0, e - 129);
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  if (x != 0.0) {
    high = static_cast<std::uint16_t>(std::trunc(std::ldexp(x, 144 - e)));
    x -= std::ldexp(static_cast<double>(static_cast<std::int16_t>(high)), e - 144);
    if (x != 0.0) low = static_cast<std::uint16_t>(std::trunc(std::ldexp(x, 160 - e)));
  }
  out = {static_cast<std::uint8_t>(e),           0,
         static_cast<std::uint8_t>(low & 0xff),  static_cast<std::uint8_t>(low >> 8),
         static_cast<std::uint8_t>(high & 0xff), static_cast<std::uint8_t>(high >> 8)};
  return out;
}

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(Real6, MatchesTheConversionsByPowersOfTwo) {
  std::mt19937_64 next(0x9e3779b97f4a7c15u);  // the same draws on every platform
  // Every exponent byte with random fractions, byte 1 and the sign of H included.
  for (int i = 0; i < 300000; ++i) {
    Real6 r{};
    const std::uint64_t v = next();
    for (std::size_t b = 0; b < 6; ++b) r[b] = static_cast<std::uint8_t>(v >> (8 * b));
    if (i % 3 == 0) r[1] = 0;
    ASSERT_EQ(bits_of(real6_to_double(r)), bits_of(reference_to_double(r.data())))
        << "bytes " << std::hex << (v & 0xffffffffffffu);
  }
  // Doubles of every bit pattern, then doubles spread over the exponents the writer takes
  // (2^-130 to 2^72), then whole and fractional credit amounts.
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t b = next();
    double x;
    std::memcpy(&x, &b, sizeof x);
    values.push_back(x);
  }
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t b = next();
    const int k = static_cast<int>(b % 203) - 130;
    const double fraction = static_cast<double>(b >> 11) * std::ldexp(1.0, -53);
    values.push_back(std::ldexp(1.0 + fraction, k));
  }
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t b = next();
    values.push_back(static_cast<double>(b >> 32));
    values.push_back(static_cast<double>(b >> 40) / 100.0);
  }
  for (int k = -1074; k < 1024; ++k) {
    const double p = std::ldexp(1.0, k);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p}) {
      values.push_back(x);
    }
  }
  for (double x : values) {
    ASSERT_EQ(double_to_real6(x), reference_to_real6(x)) << std::hexfloat << x;
  }
}

}  // namespace
}  // namespace gamedb
