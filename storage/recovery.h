// Recovery of a run that did not finish: the committed transactions of the journal it left are
// written again into the game's files, whole, and the journal is removed; what it never
// committed is dropped. A guard keeps recovery from writing over newer work: a change is
// written again only where each byte of the file still holds what that byte held before the
// journal's changes or what one of them wrote there (past the end the file had before a change:
// nothing, or a zero, where the file grew but the bytes written there did not reach the disk).
// Anything else (the game ran, or somebody edited the files, after the crash) stops it before it
// changes anything.
#pragma once

#include <cstdint>
#include <functional>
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
  // Given each committed transaction's note (storage/journal.h), in the journal's order, once
  // the journal is recovered whole: called only when recover_journal's result is kDone, after
  // the journal's removal, so that a note is handed over once for the work it tells of. The
  // notes are gathered by the pass that writes (their bytes are held until then); a
  // transaction without a note gives none.
  std::function<void(std::string_view note)> on_note = {};
};

// What recover_journal or set_journal_aside did, for the caller to say: the outcome, the step
// that stopped it (kNone when nothing did) and what that step was at.
struct RecoveryOutcome {
  enum class Stop {
    kNone,
    kOpenJournal,    // the journal could not be opened (status)
    kReadJournal,    // the journal could not be read: while checking it (kRefused), or while
                     // writing it again (kFailed)
    kNotAGameFile,   // record (of transaction) names file, which is none of the names given
    kDamaged,        // a record this system never writes: damage says which
    kOpenFile,       // file is there but cannot be opened
    kNotRegular,     // file is no regular file
    kReadFile,       // file cannot be read: while checking (kRefused), or (kFailed) while
                     // reading the unchanged bytes between the spans of record
    kPastBound,      // record (of transaction) changes file at offset, past the bound bytes
                     // the run can have given it
    kTooManyMarks,   // the changes disagree with the files in more than marks places
    kChangedSince,   // record (of transaction) changes file at offset, but its byte holds
                     // neither what was there before nor what the run wrote
    kMakeFile,       // file, missing, could not be made
    kWriteFile,      // record could not be written (or cut) into file (status)
    kSyncFile,       // file could not be synced (status)
    kRemoveJournal,  // the journal could not be removed (status); transactions 0: it held
                     // nothing committed
    kSyncDir,        // the directory could not be synced after the journal's removal (status);
                     // transactions 0: it held nothing committed
    kRename,         // set aside: the journal could not be renamed to aside
  };
  Recovered outcome = Recovered::kNothing;
  Stop stop = Stop::kNone;
  bool journal = false;           // a journal was there
  std::string file;               // the file named, as the journal or the names give it
  std::uint64_t record = 0;       // the change's number (JournalItem::record)
  std::uint64_t transaction = 0;  // of the change, from 1
  std::uint64_t offset = 0;
  std::uint64_t byte = 0;   // kChangedSince: the first byte no change accounts for
  std::uint64_t bound = 0;  // kPastBound
  std::uint64_t marks = 0;  // kTooManyMarks
  JournalDamage damage;     // kDamaged: JournalReader::damage
  Status status;            // the failed call's, when a call failed
  // What was written again (kDone) or found committed: transactions, their change and cut
  // records, the files they change; the bytes after the last commit, dropped.
  std::uint64_t transactions = 0, changes = 0, files = 0, dropped = 0;
  std::string aside;  // set aside: the journal's new name (or the one tried)
};

// Recovers the journal at kJournalName, if there is one, and says what it did. The journal is
// streamed, never held whole: once to check every record, once each for the two halves of the
// guard, once to write; the memory it takes is bounded whatever the journal holds (but for the
// notes handed to on_note), and the time is linear in its length.
RecoveryOutcome recover_journal(const RecoveryFiles& files);

// Renames the journal at kJournalName to a free name beside it (orvantis.jnl.set-aside,
// then orvantis.jnl.set-aside-2, ...) and forces the directory to stable storage: kSetAside
// with the new name in aside; kNothing when there is no journal, kFailed (stop kRename) when
// it could not be moved.
RecoveryOutcome set_journal_aside(FileSystem& fs);

// Why a journal is taken to hold committed work without a commit having been read in it.
struct JournalDoubt {
  enum class Kind {
    kNone,     // no doubt: a commit was read, or there is no journal
    kOpen,     // the journal is there but cannot be opened (status)
    kDamaged,  // a record before the first commit is damaged (damage)
    kRead,     // the journal cannot be read
  };
  Kind kind = Kind::kNone;
  Status status;
  JournalDamage damage;
};

// Whether the directory holds a journal with committed work in it (which only a run of
// Orvantis may recover). A journal that cannot be opened, is damaged before its first commit
// or cannot be read counts as holding it (only recovery may judge it), and doubt (when given)
// then says why; kNone when a commit was read or there is no journal.
bool journal_has_committed_work(FileSystem& fs, JournalDoubt* doubt = nullptr);

}  // namespace storage
