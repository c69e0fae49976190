// orvantis --check, as nginx -t and visudo -c check theirs: the configuration and every game
// file read as a run reads them at its start, every warning, damage and refusal that a run
// would meet said, and nothing changed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "context/context.h"
#include "storage/file.h"

namespace sysop {

// Checks the game directory fs as a run starts on it, through an OverlayFileSystem of fs (no
// byte of the directory is written): the words of the command line a run ignores (ignored), the
// start-up (the game files, the lock, the database, orvantis.cfg, the persona), the bank's files
// that a maintenance needs as orvantis.cfg turns its passes on, the records of gxloans.dat
// that no loan can have made, and orvantis-history.csv as the run's last write finds it
// (open_history_end). A start-up refused before orvantis.cfg still has orvantis.cfg and
// the ledger checked, so that one check says all it can. A crashed run's journal is recovered
// in memory, as the next run will recover it, and said. The lock on gxdata.dat is held
// while the files are read, and dropped at the end. Every finding is written on err as the run
// writes it, and a last line says what the check found in dir_shown. prepare (when given) sets
// up the context first. Returns 0 when nothing was said, 1 when something was (a run would
// start), 2 when a run would be refused at the start, 75 when another run holds the lock
// (nothing is checked then).
int check_directory(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                    const std::vector<std::string>& ignored, const std::string& dir_shown,
                    const std::function<void(context::RunContext&)>& prepare = {});

// The check's last line for a directory that a run would refuse before it looked at a file (a
// missing directory, a file in its place), after the line that says why.
void say_check_refused(const std::string& dir_shown, std::ostream& err);

}  // namespace sysop
