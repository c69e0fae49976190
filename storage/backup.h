// Backups of files: a folder that holds a copy of each of a list of files, made whole or not
// at all (it takes its name only once every copy is on stable storage), and put back whole or
// not at all through the journal, so that a crash at any moment of a restore leaves the old
// files or the restored ones once the next run has recovered.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/file.h"
#include "storage/journal.h"
#include "storage/recovery.h"

namespace storage {

// The end of the name of a folder whose copies are still being made: it is no backup.
inline constexpr const char* kPartialSuffix = ".partial";

// What make_backup did.
struct BackupMade {
  bool made = false;
  int files = 0;            // the files copied
  int shared = 0;           // of them, the copies that share their blocks (reflinks)
  std::uint64_t bytes = 0;  // the bytes of the files copied
  // The names of names at which something other than a regular file stands (a symbolic
  // link, a folder, a device): never followed, nor copied.
  std::vector<std::string> left_out;
  std::string why;  // when not made: what failed, with the system's reason
};

// Makes the backup folder (a path such as "orvantis-backups/NAME"; its parent folder is made
// when it is missing) holding a copy of each file of names that is there as a regular file
// (anything else at a name is left out, and named in left_out), each one given the
// owner, group and mode of the file like, the folders too (FileSystem::make_dir). The copies
// are made in folder + kPartialSuffix (one left by a run that did not finish is removed
// first), forced to stable storage with the folder's entries, and the folder is renamed to its
// name only then. When not made, nothing is left at folder or at the partial one (unless its
// removal fails too), and why says what failed.
BackupMade make_backup(FileSystem& fs, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& like);

// Removes the folder and the files in it; false when something could not be removed (an
// entry that is no file, such as a folder the sysop put there, keeps the folder too).
bool remove_folder(FileSystem& fs, const std::string& folder);

// The files of names that the folder holds, as regular files, in the order of names; nothing
// when folder is missing or no folder.
std::optional<std::vector<std::string>> files_in_folder(FileSystem& fs, const std::string& folder,
                                                        const std::vector<std::string>& names);

// What restore_backup did.
enum class Restored {
  kNothing,     // every file already held what the backup holds: nothing was written
  kDone,        // every file holds the backup's bytes, synced; no journal is left
  kRefused,     // the backup or a game file could not be read: nothing was changed
  kFailed,      // the journal could not be written: nothing was changed
  kUnfinished,  // the journal was committed but a write, sync or its removal failed: the
                // journal stays, and the next run's recovery finishes the restore
};

// Puts the backup folder back: each file of names that it holds is written over the game's
// file of that name (made when missing) and cut to the backup's length, byte for byte. The
// whole restore is one transaction of the journal (header gives its salt and time): committed
// and synced before any game file is written, then written through files.file_of, the files
// synced and the journal removed. A game file the backup does not hold is left as it is. What
// it did is said on err, one line.
Restored restore_backup(const RecoveryFiles& files, const std::string& folder,
                        const std::vector<std::string>& names, const JournalHeader& header,
                        std::ostream& err);

}  // namespace storage
