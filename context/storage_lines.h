// The sysop's lines for what storage did: a crashed run's journal recovered or set aside, or
// found damaged, a backup made or restored, a file the run changed that cannot be closed or
// synced. Storage says what happened (storage/recovery.h,
// storage/backup.h); the words the console shows are made here. This header and its source
// include storage alone (and context/counted.h), so that datatrim shares them.
#pragma once

#include <string>

#include "storage/backup.h"
#include "storage/changed_files.h"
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

// What is wrong with a damaged journal record, as the words after "orvantis.jnl is damaged: "
// ("the record at byte 215 is a cut whose bytes do not add up"; a name the record holds in
// caret notation).
std::string journal_damage_words(const storage::JournalDamage& damage);

// Why a journal is taken to hold committed work though no commit was read in it, as the words
// after "is there but " ("it cannot be opened: Permission denied"); empty for kNone.
std::string journal_doubt_words(const storage::JournalDoubt& doubt);

// Why make_backup made no backup, as the words after "cannot make the backup NAME before the
// maintenance: " ("there is no room for it: ..."); empty when it was made.
std::string backup_failure_words(const storage::BackupMade& made);

// What is wrong with a backup, as the words after "is not a whole backup of Orvantis's: " (a
// name from the folder with its control bytes in caret notation).
std::string backup_fault_words(const storage::BackupFault& fault);

// A failure of the run's ChangedFiles as the console's line, without its line feed ("cannot
// sync gxloans.dat: No space left on device; the run's changes to it may not survive a power
// failure.").
std::string changed_files_line(const storage::ChangedFilesFailure& failure);

// What restore_backup did with the backup folder, as one line ended by a line feed.
std::string restore_lines(const storage::RestoreOutcome& r, const std::string& folder);

}  // namespace context
