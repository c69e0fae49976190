// Fixed-size entries of the bank's own files (galabank.dat, gxloans.dat), addressed by byte
// offset. These files have no header and grow on demand, so an entry past the end is empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/file.h"

namespace bank {

// Reads the n bytes at offset into buf. An entry that lies wholly or partly beyond the end of
// the file reads as n zero bytes. False when the length of the file or the bytes of an entry
// within it cannot be read; buf is then all zero.
bool read_entry(storage::File& file, std::uint64_t offset, std::uint8_t* buf, std::size_t n);

}  // namespace bank
