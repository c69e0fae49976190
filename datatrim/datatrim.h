// datatrim: cuts gxdata.dat back to exactly its first 1702 records of 126 bytes, by way of a
// scratch copy, gxdata.daf, that replaces it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "storage/file.h"

namespace datatrim {

constexpr std::size_t kRecordSize = 126;
constexpr std::size_t kRecordCount = 1702;
constexpr std::uint64_t kDatabaseSize = kRecordSize * kRecordCount;  // 214452 bytes

// The exit statuses of datatrim.
enum ExitStatus : int {
  kExitTrimmed = 0,    // gxdata.dat holds its first 1702 records
  kExitTrouble = 1,    // a read, write, sync or rename failed (reported)
  kExitRefused = 2,    // a usage error, or a gxdata.dat missing, unopenable, too short, or
                       // locked without a way to tell that it is the file of that name
  kExitTryLater = 75,  // another run holds the lock on gxdata.dat (EX_TEMPFAIL)
};

// Trims gxdata.dat on fs: copies its first 1702 records to gxdata.daf, which then replaces
// gxdata.dat (with its owner, group and mode; synced, renamed over it, the directory synced).
// Returns the exit status: kExitTrimmed with nothing written to err; otherwise one message on
// err (for a missing gxdata.dat a second line names where, the directory shown as where). On
// every failure before the rename gxdata.dat is left as it was and a gxdata.daf made by this
// call is removed; a missing gxdata.dat leaves an existing gxdata.daf untouched.
int trim_database(storage::FileSystem& fs, std::ostream& err, const std::string& where = ".");

}  // namespace datatrim

// The program: the command line read, then trim_database on the game directory, messages on
// standard error.
int datatrim_main(int argc, char** argv);
