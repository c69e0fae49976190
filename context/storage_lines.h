// The sysop's lines for what storage did: a crashed run's journal recovered or set aside, a
// backup restored. Storage says what happened (storage/recovery.h, storage/backup.h); the
// words the console shows are made here.
#pragma once

#include <string>

#include "storage/backup.h"
#include "storage/recovery.h"

namespace context {

// How recovery's lines speak of what it did: as done (a run, and a dry run, which shows what a
// run prints), or as what the next run will do (a look at the files through a file system that
// keeps every write in memory and writes nothing, as --check and --status take).
enum class RecoveryTold { kDone, kNextRun };

// What recover_journal or set_journal_aside did, as the console's lines (each ended by a line
// feed); empty when there was nothing to say (no journal).
std::string recovery_lines(const storage::RecoveryOutcome& r,
                           RecoveryTold told = RecoveryTold::kDone);

// What is wrong with a backup, as the words after "is not a whole backup of Orvantis's: " (a
// name from the folder with its control bytes in caret notation).
std::string backup_fault_words(const storage::BackupFault& fault);

// What restore_backup did with the backup folder, as one line ended by a line feed.
std::string restore_lines(const storage::RestoreOutcome& r, const std::string& folder);

}  // namespace context
