// datatrim: cuts gxdata.dat back to exactly its first 1702 records of 126 bytes, by way of a
// scratch copy, gxdata.daf, that replaces it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "datatrim/disk.h"

namespace datatrim {

constexpr std::size_t kRecordSize = 126;
constexpr std::size_t kRecordCount = 1702;
constexpr std::uint64_t kDatabaseSize = kRecordSize * kRecordCount;  // 214452 bytes

// Trims gxdata.dat on disk: copies its first 1702 records to gxdata.daf, which then replaces
// gxdata.dat (with its owner, group and mode; synced, renamed over it, the directory synced).
// Returns the exit status: 0 on success, with nothing written to err; otherwise 1 after one message
// on err. On every failure before the rename gxdata.dat is left as it was and a gxdata.daf made by
// this call is removed; a missing gxdata.dat leaves an existing gxdata.daf untouched.
int trim_database(Disk& disk, std::ostream& err);

}  // namespace datatrim

// The program: trim_database on the current directory, messages on standard error.
int datatrim_main();
