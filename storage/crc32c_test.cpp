// The Castagnoli CRC against the published check values, and against a CRC worked out a bit at
// a time over every length and starting offset that the eight-byte steps can meet; the code the
// machine chose (its CRC instruction, where it has one) against the portable code on random
// bytes at every length and alignment, whole and in pieces.
#include "storage/crc32c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace storage {
namespace {

std::vector<std::uint8_t> bytes_from(int first, int step) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < 32; ++i) v.push_back(static_cast<std::uint8_t>(first + step * i));
  return v;
}

TEST(Crc32c, TheStandardCheckValueAndTheIscsiVectors) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32c(0, check.data(), check.size()), 0xE3069283u);
  EXPECT_EQ(crc32c_portable(0, check.data(), check.size()), 0xE3069283u);
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(32, 0x00), 0x8A9136AAu},
      {std::vector<std::uint8_t>(32, 0xff), 0x62A8AB43u},
      {bytes_from(0, 1), 0x46DD794Eu},    // 00 01 02 ... 1f
      {bytes_from(31, -1), 0x113FDB5Cu},  // 1f 1e ... 00
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc32c(0, c.bytes.data(), c.bytes.size()), c.crc) << std::hex << c.crc;
    EXPECT_EQ(crc32c_portable(0, c.bytes.data(), c.bytes.size()), c.crc) << std::hex << c.crc;
  }
  EXPECT_EQ(crc32c(0, nullptr, 0), 0u);
  EXPECT_EQ(crc32c_portable(0, nullptr, 0), 0u);
}

TEST(Crc32c, ContinuesOverBytesGivenInPieces) {
  const std::string check = "123456789";
  for (std::size_t cut = 0; cut <= check.size(); ++cut) {
    const std::uint32_t first = crc32c(0, check.data(), cut);
    EXPECT_EQ(crc32c(first, check.data() + cut, check.size() - cut), 0xE3069283u) << cut;
  }
}

// The CRC-32C worked out one bit at a time, with no table: the definition itself.
std::uint32_t crc32c_bit_by_bit(const std::uint8_t* p, std::size_t n) {
  std::uint32_t r = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
  }
  return ~r;
}

TEST(Crc32c, AgreesWithTheBitByBitCrcAtEveryLengthAndOffset) {
  std::vector<std::uint8_t> bytes(300);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  for (std::size_t offset = 0; offset < 9; ++offset) {
    for (std::size_t n = 0; offset + n <= 70; ++n) {
      ASSERT_EQ(crc32c(0, bytes.data() + offset, n), crc32c_bit_by_bit(bytes.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
  EXPECT_EQ(crc32c(0, bytes.data(), bytes.size()), crc32c_bit_by_bit(bytes.data(), bytes.size()));
  // Pieces of odd lengths, each one continuing the last.
  std::uint32_t crc = 0;
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step += 3) {
    crc = crc32c(crc, bytes.data() + at, std::min(step, bytes.size() - at));
  }
  EXPECT_EQ(crc, crc32c_bit_by_bit(bytes.data(), bytes.size()));
  EXPECT_EQ(crc32c_portable(0, bytes.data(), bytes.size()),
            crc32c_bit_by_bit(bytes.data(), bytes.size()));
}

// Where the processor has a CRC-32C instruction, crc32c runs on it; the log says which code ran.
TEST(Crc32c, UsesTheProcessorsInstructionWhereItHasOne) {
  const std::string name = crc32c_implementation();
  std::cout << "crc32c runs on the " << name << " code\n";
  RecordProperty("crc32c_implementation", name);
#if defined(__x86_64__)
  EXPECT_EQ(name, __builtin_cpu_supports("sse4.2") ? "sse4.2" : "portable");
#elif defined(__aarch64__) && defined(__linux__)
  EXPECT_EQ(name, (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0 ? "armv8-crc" : "portable");
#else
  EXPECT_EQ(name, "portable");
#endif
}

TEST(Crc32c, TheChosenCodeAgreesWithThePortableAtEveryLengthAndAlignment) {
  alignas(64) static std::array<std::uint8_t, 16 + 300> bytes;
  std::mt19937_64 random(20240607);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t align = 0; align < 16; ++align) {
    const std::uint8_t* p = bytes.data() + align;
    for (std::size_t n = 0; n <= 300; ++n) {
      ASSERT_EQ(crc32c(0, p, n), crc32c_portable(0, p, n))
          << "alignment " << align << " length " << n;
      // Continued from a CRC of earlier bytes, not only from the start.
      const std::uint32_t before = static_cast<std::uint32_t>(random());
      ASSERT_EQ(crc32c(before, p, n), crc32c_portable(before, p, n))
          << "alignment " << align << " length " << n << " continued from " << std::hex << before;
    }
  }
  // Any buffer in two pieces, cut anywhere, gives the CRC of the whole.
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::uint32_t whole = crc32c_portable(0, bytes.data(), n);
    for (std::size_t cut = 0; cut <= n; ++cut) {
      const std::uint32_t first = crc32c(0, bytes.data(), cut);
      ASSERT_EQ(crc32c(first, bytes.data() + cut, n - cut), whole)
          << "length " << n << " cut " << cut;
    }
  }
}

TEST(Crc32c, TheChosenCodeAgreesWithThePortableOnTheLargestRecord) {
  std::vector<std::uint8_t> bytes(64 * 1024 + 5);
  std::mt19937_64 random(77);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::uint32_t whole = crc32c_portable(0, bytes.data(), bytes.size());
  EXPECT_EQ(crc32c(0, bytes.data(), bytes.size()), whole);
  EXPECT_EQ(whole, crc32c_bit_by_bit(bytes.data(), bytes.size()));
  std::uint32_t crc = 0;
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 2 + 1) {
    crc = crc32c(crc, bytes.data() + at, std::min(step, bytes.size() - at));
  }
  EXPECT_EQ(crc, whole);
}

}  // namespace
}  // namespace storage
