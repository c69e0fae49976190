// orvantis --restore NAME as the sysop sees it: the backup put back, then a dated line on the
// console and a line in the history that says which night the restore undid, so that the
// history and the report show the game as the restore left it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "context/context.h"
#include "storage/file.h"

namespace sysop {

// The history's note for a restore of the backup name made before the maintenance of game
// day day: "restored NAME, undoing the night of game day DAY".
std::string restore_note(const std::string& name, int day);

// Puts the backup name back in the game directory fs (restore_main, in a run context that
// prepare sets up), then, when files were put back, adds the history's line for the game as
// the restore left it (read by a start-up of its own, as a run reads it), its note
// restore_note; then writes one dated line on err: when, where, what was restored and the
// exit status. Returns restore_main's status, or 1 when the files were put back but the
// history's line could not be added (said on err).
int restore_and_record(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                       const std::string& name, const std::string& dir_shown,
                       const std::function<void(context::RunContext&)>& prepare);

}  // namespace sysop
