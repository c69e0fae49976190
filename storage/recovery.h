// Recovery of a run that did not finish: the committed transactions of the journal it left are
// written again into the game's files, whole, and the journal is removed; what it never
// committed is dropped. A guard keeps recovery from writing over newer work: a change is
// written again only where each byte of the file still holds what that byte held before the
// journal's changes or what one of them wrote there (past the end the file had before a change:
// nothing, or a zero, where the file grew but the bytes written there did not reach the disk).
// Anything else (the game ran, or somebody edited the files, after the crash) stops it before it
// changes anything.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"
#include "storage/journal.h"

namespace storage {

enum class Recovered {
  kNothing,   // no journal, or one that held nothing committed (it was removed)
  kDone,      // every committed change written again and synced, the journal removed
  kSetAside,  // the journal was renamed out of the way, nothing of it written
  kRefused,   // the guard found other bytes, a file could not be had, or the journal is
              // damaged (a name that is not one of the game's, a change past what its file can
              // have held, a record this system never writes): nothing changed, the journal kept
  kFailed,    // a write, sync or removal failed part way: the journal stays for the next run
};

// How recovery's lines speak of what it does: as done (a run, and a dry run, which shows what a
// run prints), or as what the next run will do (a look at the files through a file system that
// keeps every write in memory and writes nothing, as --check and --status take).
enum class RecoveryTold { kDone, kNextRun };

// How recovery reaches the files.
struct RecoveryFiles {
  FileSystem& fs;  // the game directory, where the journal is
  // The open file of a name (a game file the run holds), or nullptr when it cannot be opened;
  // recovery reads and writes the files through these handles only.
  std::function<File*(const std::string&)> file_of;
  // The names a journal may change: the game's own files. A journal that names any other is
  // damaged, and nothing of it is written (none given: no journal is recovered; a restore,
  // which recovers nothing, needs none).
  std::vector<std::string> names = {};
  // Of names, the files of Orvantis's own (the history): one that recovery has to make is
  // made with OpenMode::kCreateOwn, never writable by the group, as the run itself makes it.
  std::vector<std::string> own = {};
  RecoveryTold told = RecoveryTold::kDone;
  // Given each committed transaction's note (storage/journal.h), in the journal's order, once
  // the journal is recovered whole: called only when recover_journal's result is kDone, after
  // the journal's removal, so that a note is handed over once for the work it tells of. The
  // notes are gathered by the pass that writes (their bytes are held until then); a
  // transaction without a note gives none.
  std::function<void(std::string_view note)> on_note = {};
};

// Recovers the journal at kJournalName, if there is one, reporting what it does on err (one
// line for what was written again, one for what was dropped, each said as what the next run
// writes again or drops with RecoveryTold::kNextRun; the reason and the file and record named
// on kRefused and kFailed). The journal is streamed, never held whole: once to
// check every record, once each for the two halves of the guard, once to write; the memory it
// takes is bounded whatever the journal holds, and the time is linear in its length.
Recovered recover_journal(const RecoveryFiles& files, std::ostream& err);

// Renames the journal at kJournalName to a free name beside it (orvantis.jnl.set-aside,
// then orvantis.jnl.set-aside-2, ...) and forces the directory to stable storage, reporting
// the new name on err. kNothing when there is no journal, kFailed when it could not be moved.
Recovered set_journal_aside(FileSystem& fs, std::ostream& err);

// Whether the directory holds a journal with committed work in it (which only a run of
// Orvantis may recover); false also when it cannot be read, with the reason in why.
bool journal_has_committed_work(FileSystem& fs, std::string* why = nullptr);

}  // namespace storage
