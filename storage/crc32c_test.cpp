// The Castagnoli CRC against the published check values.
#include "storage/crc32c.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
  }
  EXPECT_EQ(crc32c(0, nullptr, 0), 0u);
}

TEST(Crc32c, ContinuesOverBytesGivenInPieces) {
  const std::string check = "123456789";
  for (std::size_t cut = 0; cut <= check.size(); ++cut) {
    const std::uint32_t first = crc32c(0, check.data(), cut);
    EXPECT_EQ(crc32c(first, check.data() + cut, check.size() - cut), 0xE3069283u) << cut;
  }
}

}  // namespace
}  // namespace storage
