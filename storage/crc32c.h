// The Castagnoli CRC (CRC-32C: polynomial 0x1EDC6F41, bits reflected, the register started at
// and finally inverted with all ones), as iSCSI, ext4 and LevelDB's log use it: the journal's
// check of every record it writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storage {

// The CRC-32C of n bytes at data, continued from crc, the CRC-32C of the bytes before them (0
// for none): crc32c(crc32c(0, a, n), b, m) is the CRC-32C of a's n bytes followed by b's m.
// It uses the processor's CRC-32C instruction where there is one (SSE4.2 on x86-64, the CRC
// extension on aarch64), looked for once, on the first call, and crc32c_portable elsewhere.
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t n);

// The same CRC in portable code, with no special instruction, whatever the processor has: the
// fallback of crc32c, and what the tests hold the instruction's results to.
std::uint32_t crc32c_portable(std::uint32_t crc, const void* data, std::size_t n);

// The name of the code crc32c runs on this machine: "sse4.2", "armv8-crc" or "portable".
const char* crc32c_implementation();

}  // namespace storage
