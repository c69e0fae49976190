// The journal's framing written out by hand, for tests that hold its bytes to a layout: a
// number as four little-endian bytes, and a record as its head and payload.
#pragma once

#include <cstdint>
#include <string>

#include "storage/crc32c.h"

namespace test_support {

// v as four bytes, lowest first.
inline std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}

// A record as written out by hand: the CRC-32C over the salt, the type and the payload, the
// payload's length (2 bytes), the type, the payload.
inline std::string log_record(std::uint32_t salt, int type, const std::string& payload) {
  const std::string covered = le32(salt) + static_cast<char>(type) + payload;
  return le32(storage::crc32c(0, covered.data(), covered.size())) +
         static_cast<char>(payload.size() & 0xff) + static_cast<char>(payload.size() >> 8) +
         static_cast<char>(type) + payload;
}

}  // namespace test_support
