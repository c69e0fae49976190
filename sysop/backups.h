// The backups of the game's files in orvantis-backups: one made before the first change of
// every maintenance of a real run, the oldest removed past the number orvantis.cfg keeps, the
// list of those kept (for --status and --check), and --restore NAME, which puts one back.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "context/context.h"
#include "storage/file.h"

namespace sysop {

inline constexpr const char* kBackupsFolder = "orvantis-backups";

// The files a backup holds, those of them that are there: every game file a run may change.
// orvantis.cfg is the sysop's and is never written by a run; the journal is recovered, never
// backed up.
extern const std::vector<std::string> kBackedUpFiles;

// One backup kept in orvantis-backups.
struct BackupKept {
  std::string name;                // the folder's name: "2026-12-26-040007-day278"
  int day = 0;                     // the game day it was made on
  std::vector<std::string> files;  // the game files it holds, in the order of kBackedUpFiles
};

// The backups in orvantis-backups, oldest first: every folder named as a backup (the date and
// time, then the game day) that holds a valid manifest and nothing but it and the files it
// lists (storage::check_backup); not one whose copies were never finished, one of an earlier
// build (it has no manifest), nor any other folder, file or link there. Empty when there is
// none, or no orvantis-backups. others, when given, gets the names of everything else there,
// in the order of their names.
std::vector<BackupKept> list_backups(storage::FileSystem& fs,
                                     std::vector<std::string>* others = nullptr);

// The lines that list the backups kept, for --status and --check: one of the count and where,
// then one a backup ("  2026-12-26-040007-day278  game day 278, 9 files").
std::vector<std::string> backup_lines(const std::vector<BackupKept>& kept);

// The name of a backup made now: the local date and time by ctx's clock and the game's day,
// "2026-12-26-040007-day278" (with "-2", "-3", ... when one of that name is there already).
std::string backup_name(context::RunContext& ctx);

// Backs the game's files up in orvantis-backups before a maintenance, unless
// ctx.config.backups_kept is 0 or less, then removes the oldest backups past that number (a
// removal that fails is reported and the run goes on) and the partial folders of runs that did
// not finish that hold only what a backup holds. One line says what was made, one names what
// else is in orvantis-backups (left alone). False after its message when the backup cannot be
// made (no room for it included: the line gives the bytes needed and free): the maintenance
// must not start, and nothing of the game's files has changed.
bool back_up_before_maintenance(context::RunContext& ctx);

// What a dry run says in the place of the backup a real run would make.
void tell_dry_run_backup(context::RunContext& ctx);

// The line that names what is in orvantis-backups besides the backups kept (nothing when
// there is nothing else), as a maintenance writes it, but removing nothing: for the dry run
// and --check.
void tell_left_alone(context::RunContext& ctx);

// The backup that --restore put back: its name in orvantis-backups and the game day whose
// maintenance it was made before.
struct RestoredBackup {
  std::string name;
  int day = 0;
};

// orvantis --restore NAME: under the lock on gxdata.dat, with no journal of a crashed run
// pending, puts the backup NAME of orvantis-backups back, byte for byte, whole or not at all
// (storage::restore_backup), once every file of it is held to its manifest. Returns the exit
// status: 0 restored (or nothing to do), 1 the journal could not be written or the restore
// stopped part way (the next run finishes it), 2 refused (no such backup, one that is not
// whole: no valid manifest, a file missing, a link, a length or a CRC that differs; a journal
// pending, gxdata.dat missing), 75 another run holds the lock. Says what it did on ctx.err.
// restored, when given, gets the backup's name and day when files were put back (nothing
// when they held its bytes already, or on a failure).
int restore_main(context::RunContext& ctx, const std::string& name,
                 std::optional<RestoredBackup>* restored = nullptr);

}  // namespace sysop
