// The Castagnoli CRC (CRC-32C: polynomial 0x1EDC6F41, bits reflected, the register started at
// and finally inverted with all ones), as iSCSI, ext4 and LevelDB's log use it: the journal's
// check of every record it writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storage {

// The CRC-32C of n bytes at data, continued from crc, the CRC-32C of the bytes before them (0
// for none): crc32c(crc32c(0, a, n), b, m) is the CRC-32C of a's n bytes followed by b's m.
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace storage
