// The start of a run and its end: the five game files opened and locked, records 0 and 1,
// the configuration, the persona's records and debug mode; and the files closed again. The
// run and every test fixture that needs a run context start it here, the same way.
#pragma once

#include <string>
#include <vector>

#include "context/context.h"

namespace context {

// Debug mode for the run: the "DEBUG : " lines.
enum class Debug { kOff, kOn };

// What the start-up does with a journal left by a run that did not finish: recover it, or
// rename it out of the way (--set-aside-journal) once the sysop has looked at it.
enum class SetAsideJournal { kNo, kYes };

// How the start-up's lines speak of a recovered journal: as written again (a run, and a dry run,
// which shows what a run prints), or as pending, what the next run will write again (--check
// and --status, which look at the files through an overlay and write nothing).
enum class JournalTold { kWritten, kPending };

// How the start-up ended. After anything but kReady its message is on ctx.err, nothing was
// changed, and the run goes straight to its end.
enum class StartUp {
  kReady,    // the run context holds everything the passes need
  kRefused,  // refused because of its input: a game file missing, unopenable, no regular
             // file, a symbolic link or a file with a second name (a hard link), gxdata.dat
             // shorter than the database, a bad configuration, or a persona slot that holds
             // no trader
  kInUse,    // another run holds the lock on gxdata.dat, or gxdata.dat was replaced at every
             // try to lock it
  kFailed,   // recovering (or setting aside) a crashed run's journal failed part way; the
             // journal stays for the next run
};

// Refuses the run, before anything is opened, when a game file (the five below, convo.dat,
// fedbount.dat, galabank.dat, galabank.daf, gxloans.dat) is a symbolic link or has a second
// name, each named on a line. Opens gxdata.dat, ferrengi.dat, gxsmf.dat, aliens.dat and
// gxopeng.dat through ctx.fs (each
// missing file reported, in the report order, with the system's reason when it gives one; each
// that is no regular file refused), locks gxdata.dat (the file at that name after the lock: one
// put in its place between the open and the lock is opened and locked instead), reads records 0 and
// 1 into the header and state copies, checks that gxdata.dat holds all its records, reads
// orvantis.cfg, checks the persona's numbers, reads the persona's trader and planet copies (the
// persona's slot must hold a trader: a name or a location) and sets debug mode. Right after the
// lock, before anything is read, the journal of a run that did not finish is recovered (or set
// aside with SetAsideJournal::kYes): kRefused when its guard finds files changed since, kFailed
// when a write fails part way. When a game file is missing, a line after the missing-file lines
// names ctx.dir_shown
// and the
// --dir option. Leaves the random generator and the clock alone. After
// kRefused or kInUse the files that could be opened stay open until end_run.
StartUp start_run(RunContext& ctx, Debug debug, SetAsideJournal set_aside = SetAsideJournal::kNo,
                  JournalTold told = JournalTold::kWritten);

// The files a run's journal may change: the game's own files and the night's history
// (orvantis-history.csv, the history file of sysop/history.h). A journal naming any other is
// damage.
const std::vector<std::string>& journaled_files();

// The start-up's reading of orvantis.cfg into ctx.config (read_configuration, each line that set
// a key in lines), with ctx.config_read telling how it went: false after its messages, and when
// the file is not there a line naming ctx.dir_shown and the --dir option.
bool read_run_configuration(RunContext& ctx, ConfigLines& lines);

// Closes every game file the run holds: those the passes held, then the five in the opening
// order (GameFiles::close_all).
void end_run(RunContext& ctx);

}  // namespace context
