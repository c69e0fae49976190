// The sysop's lines for storage's outcomes, each against the whole line written out by hand:
// recovery and its refusals and failures, the journal set aside, a backup restored, a file the
// run changed that cannot be closed or synced.
#include "context/storage_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace context {
namespace {

using storage::Recovered;
using storage::RecoveryOutcome;
using storage::Restored;
using storage::RestoreOutcome;
using storage::Status;
using Stop = RecoveryOutcome::Stop;
using RestoreStop = RestoreOutcome::Stop;

// Written out a second time instead of shared with the source, so that a change to the wording
// there makes these tests fail until it is made here on purpose as well.
const std::string kKeep =
    "; nothing was changed, and orvantis.jnl was kept. Once the files have been looked at, "
    "--set-aside-journal sets the journal aside.\n";
// Only the reason, the second argument, turns up in the lines expected below; the first, what was
// being done, does not.
const Status kFull = Status::error("write", "No space left on device");

// Every outcome made here has a journal. Without that flag recovery_lines returns an empty string
// for kNothing, and the cases about a journal with nothing committed would test the wrong branch.
RecoveryOutcome outcome(Recovered r, Stop stop) {
  RecoveryOutcome o;
  o.outcome = r;
  o.stop = stop;
  o.journal = true;
  return o;
}

// One of a refusal or failure at a change: its file, record and transaction.
RecoveryOutcome at(Recovered r, Stop stop, std::string file, std::uint64_t record = 0,
                   std::uint64_t transaction = 0, std::uint64_t offset = 0) {
  // The numbers default to 0 because many stops print only the file's name; a case gives just
  // those its line shows.
  RecoveryOutcome o = outcome(r, stop);
  o.file = std::move(file);
  o.record = record;
  o.transaction = transaction;
  o.offset = offset;
  return o;
}

// Takes the outcome by value and hands it back, so that the calls can be nested inside a table
// entry without a named variable for each case.
RecoveryOutcome with_status(RecoveryOutcome o, Status s) {
  o.status = std::move(s);
  return o;
}

// For the two stops whose words depend on the number of transactions: any number above 0 selects
// the wording for a journal that was recovered, while an outcome left at 0 selects the one for
// nothing committed.
RecoveryOutcome committed(RecoveryOutcome o, std::uint64_t transactions) {
  o.transactions = transactions;
  return o;
}

// Walks through the outcomes of a recovery, with told left at its default. Each case compares the
// complete line, so punctuation, spacing and the final line feed are checked along with the words.
TEST(StorageLines, WhatRecoveryDidAsTheConsoleShowsIt) {
  // The four counts differ from each other, so a line that printed one in the place of another
  // would not match.
  RecoveryOutcome done = outcome(Recovered::kDone, Stop::kNone);
  done.transactions = 3;
  done.changes = 5;
  done.files = 4;
  done.dropped = 9;
  // The singular of all three nouns at once. dropped is left alone, which also checks that the
  // line then ends without a word about dropped bytes.
  RecoveryOutcome one = outcome(Recovered::kDone, Stop::kNone);
  one.transactions = one.changes = one.files = 1;
  // A journal that holds no commit: only the 40 dropped bytes are reported, and no counts of
  // transactions, changes or files.
  RecoveryOutcome empty = outcome(Recovered::kNothing, Stop::kNone);
  empty.dropped = 40;
  // The offset is 2 to the power of 31, one more than a signed 32-bit number can hold, so the case
  // also shows that large offsets are printed whole and positive.
  RecoveryOutcome past = at(Recovered::kRefused, Stop::kPastBound, "gxloans.dat", 1, 1, 2147483648);
  past.bound = 6;
  // Record 4, transaction 2, offset 3 and byte 5 are all different, because this line prints all
  // four and a mix-up would otherwise go unseen.
  RecoveryOutcome since = at(Recovered::kRefused, Stop::kChangedSince, "news.dat", 4, 2, 3);
  since.byte = 5;
  RecoveryOutcome marks = outcome(Recovered::kRefused, Stop::kTooManyMarks);
  marks.marks = 163840;
  RecoveryOutcome damaged = outcome(Recovered::kRefused, Stop::kDamaged);
  // The length 11 is needed: made from the bare literal, the string would end at the zero byte and
  // hold only "gx". The expected line shows that byte as "^@", since 0 with bit 0x40 flipped is
  // '@'.
  damaged.damage = {storage::JournalDamage::Kind::kNameNotPlain, 215, 0, 0,
                    std::string("gx\0data.dat", 11)};
  // The name the journal was moved to is taken from the outcome as it is, number at the end
  // included; recovery_lines does not work it out.
  RecoveryOutcome aside = outcome(Recovered::kSetAside, Stop::kNone);
  aside.aside = "orvantis.jnl.set-aside-2";
  // A rename that failed while setting the journal aside is a failure, not a refusal, yet its line
  // says that nothing was changed and does not end like the other failures.
  RecoveryOutcome rename = outcome(Recovered::kFailed, Stop::kRename);
  rename.aside = "orvantis.jnl.set-aside";
  struct Case {
    RecoveryOutcome outcome;
    std::string line;
  };
  // The first case is an untouched outcome, which has no journal and so gives no line.
  // kReadJournal and kReadFile stand here twice, once refused and once failed, since the two give
  // different words. kRemoveJournal and kSyncDir also stand twice, without and with committed
  // transactions. The last case carries no status, so no reason appears between "storage" and the
  // semicolon.
  const Case cases[] = {
      {RecoveryOutcome(), ""},
      {done,
       "Recovered orvantis.jnl: 3 transactions committed by a run that did not finish (5 changes "
       "in 4 files) written again, 9 bytes after them dropped.\n"},
      {one,
       "Recovered orvantis.jnl: 1 transaction committed by a run that did not finish (1 change "
       "in 1 file) written again.\n"},
      {empty,
       "orvantis.jnl held nothing committed (40 bytes of a run that did not finish were "
       "dropped); it was removed.\n"},
      {aside,
       "orvantis.jnl was set aside as orvantis.jnl.set-aside-2; nothing of it was written to the "
       "game's files.\n"},
      {rename, "cannot rename orvantis.jnl to orvantis.jnl.set-aside; nothing was changed.\n"},
      {with_status(outcome(Recovered::kRefused, Stop::kOpenJournal),
                   Status::error("open", "Permission denied")),
       "cannot open orvantis.jnl, the journal of a run that did not finish: Permission denied; "
       "nothing was changed.\n"},
      {outcome(Recovered::kRefused, Stop::kReadJournal),
       "cannot read orvantis.jnl, the journal of a run that did not finish; nothing was "
       "changed.\n"},
      {at(Recovered::kRefused, Stop::kNotAGameFile, "run-me.sh", 7, 4),
       "orvantis.jnl: record 7 (transaction 4) changes run-me.sh, which is not one of the game's "
       "files" +
           kKeep},
      {damaged,
       "orvantis.jnl is damaged: the record at byte 215 names \"gx^@data.dat\", which is no "
       "plain file name of the game directory" +
           kKeep},
      {at(Recovered::kRefused, Stop::kOpenFile, "gxdata.dat"),
       "orvantis.jnl changes gxdata.dat, which cannot be opened" + kKeep},
      {at(Recovered::kRefused, Stop::kNotRegular, "fedbount.dat"),
       "orvantis.jnl changes fedbount.dat, which is not a regular file" + kKeep},
      {at(Recovered::kRefused, Stop::kReadFile, "news.dat"),
       "orvantis.jnl changes news.dat, which cannot be read" + kKeep},
      {past,
       "orvantis.jnl is damaged: record 1 (transaction 1) changes gxloans.dat at offset "
       "2147483648, past the 6 bytes the run can have given it" +
           kKeep},
      {marks,
       "orvantis.jnl is damaged: its changes disagree with the files in more than 163840 places" +
           kKeep},
      {since,
       "orvantis.jnl: record 4 (transaction 2) changes news.dat at offset 3, but byte 5 of "
       "news.dat holds neither what was there before nor what the run wrote: the file was "
       "changed after the crash" +
           kKeep},
      {outcome(Recovered::kFailed, Stop::kReadJournal),
       "cannot read orvantis.jnl while recovering it; the journal stays for the next run.\n"},
      {at(Recovered::kFailed, Stop::kReadFile, "gxsmf.dat", 12),
       "cannot read gxsmf.dat while recovering orvantis.jnl (record 12); the journal stays for "
       "the next run.\n"},
      {at(Recovered::kFailed, Stop::kMakeFile, "fedbount.dat"),
       "cannot make fedbount.dat while recovering orvantis.jnl; the journal stays for the next "
       "run.\n"},
      {with_status(at(Recovered::kFailed, Stop::kWriteFile, "gxdata.dat", 3), kFull),
       "cannot write gxdata.dat while recovering orvantis.jnl (record 3): No space left on "
       "device; the journal stays for the next run.\n"},
      {with_status(at(Recovered::kFailed, Stop::kSyncFile, "gxdata.dat"), kFull),
       "cannot sync gxdata.dat while recovering orvantis.jnl: No space left on device; the "
       "journal stays for the next run.\n"},
      {with_status(outcome(Recovered::kFailed, Stop::kRemoveJournal), kFull),
       "cannot remove orvantis.jnl, which holds nothing committed: No space left on device.\n"},
      {committed(with_status(outcome(Recovered::kFailed, Stop::kRemoveJournal), kFull), 2),
       "cannot remove orvantis.jnl after recovering it: No space left on device; it is "
       "recovered again by the next run.\n"},
      {with_status(outcome(Recovered::kFailed, Stop::kSyncDir), kFull),
       "orvantis.jnl, which held nothing committed, was removed, but the directory could not be "
       "forced to stable storage: No space left on device; the next run looks at it again.\n"},
      {committed(outcome(Recovered::kFailed, Stop::kSyncDir), 1),
       "orvantis.jnl was recovered and removed, but the directory could not be forced to stable "
       "storage; should the journal come back, the next run recovers it again.\n"},
  };
  // EXPECT_EQ goes on after a mismatch, so one run of the test reports every line that is wrong.
  for (const Case& c : cases) EXPECT_EQ(recovery_lines(c.outcome), c.line);
}

// A look that writes nothing (the files an overlay, as --check and --status take them) says
// what the next run will write again and drop, never that it was written.
TEST(StorageLines, ALookThatWritesNothingCallsTheJournalPending) {
  // The same counts as in the test above, so that the two expected lines differ only in how they
  // speak of the work: "Pending" for "Recovered", and "to be dropped" for "dropped".
  RecoveryOutcome done = outcome(Recovered::kDone, Stop::kNone);
  done.transactions = 3;
  done.changes = 5;
  done.files = 4;
  done.dropped = 9;
  // A copy of the plural case, so dropped has to be set back to 0 below or the 9 bytes would show
  // up in this line too.
  RecoveryOutcome one = done;
  one.transactions = one.changes = one.files = 1;
  one.dropped = 0;
  // A journal without a commit is left in place by a look, so the line says the next run removes
  // it and does not claim the bytes were dropped.
  RecoveryOutcome empty = outcome(Recovered::kNothing, Stop::kNone);
  empty.dropped = 9;
  struct Case {
    RecoveryOutcome outcome;
    std::string line;
  };
  // Refusals, failures and a journal set aside are not repeated here: their words do not depend on
  // told.
  const Case cases[] = {
      {done,
       "Pending orvantis.jnl: 3 transactions committed by a run that did not finish (5 changes "
       "in 4 files), which the next run writes again, 9 bytes after them to be dropped; nothing "
       "of it was written now.\n"},
      {one,
       "Pending orvantis.jnl: 1 transaction committed by a run that did not finish (1 change in "
       "1 file), which the next run writes again; nothing of it was written now.\n"},
      {empty,
       "orvantis.jnl holds nothing committed (9 bytes of a run that did not finish); the next "
       "run removes it.\n"},
  };
  for (const Case& c : cases) {
    // The second argument is what this test is about; left out, it would be kDone and the lines
    // would say the work was done.
    EXPECT_EQ(recovery_lines(c.outcome, RecoveryTold::kNextRun), c.line);
  }
}

// Feeds in a name that would clear a terminal's screen if printed raw, and checks the line twice:
// against the exact text, and byte by byte.
TEST(StorageLines, ANameFromAJournalIsShownInCaretNotation) {
  // The name holds three sorts of byte: escape (0x1b) becomes "^[", delete (0x7f) becomes "^?",
  // and 0x9b becomes "M-^[", which is 0x80 taken off, written "M-", and then the caret form of the
  // 0x1b that remains.
  const RecoveryOutcome o =
      at(Recovered::kRefused, Stop::kNotAGameFile, "\x1b[2Jrun\x7f\x9b.sh", 1, 1);
  const std::string line = recovery_lines(o);
  EXPECT_EQ(line,
            "orvantis.jnl: record 1 (transaction 1) changes ^[[2Jrun^?M-^[.sh, which is not "
            "one of the game's files" +
                kKeep);
  // A check that does not lean on the expected text: only the line feed and printable ASCII, 32 to
  // 126, may occur. Where char is signed, bytes from 128 on are negative and fail the lower bound.
  // The number is printed on failure, as the byte itself might not be visible.
  for (const char ch : line) EXPECT_TRUE(ch == '\n' || (ch >= 32 && ch < 127)) << int(ch);
}

// The file may be left out for the stops that speak only of the backup folder or the journal; the
// sizes, lists, fault and status are set afterwards by the cases that need them.
RestoreOutcome restore(Restored r, RestoreStop stop, std::string file = {}) {
  RestoreOutcome o;
  o.outcome = r;
  o.stop = stop;
  o.file = std::move(file);
  return o;
}

// Each damage the journal's reader finds, as the words after "orvantis.jnl is damaged: ".
TEST(StorageLines, EachDamageOfAJournalRecordInWords) {
  using storage::JournalDamage;
  using Damage = JournalDamage::Kind;
  struct Case {
    JournalDamage damage;
    std::string words;
  };
  // The braces hold the kind, the record's position, the value, the expected value and the name,
  // in that order. Zeros and empty names stand where the words don't use the field. The commit
  // count case relies on the order: 3 is what the commit claims and 0 what came before it.
  const Case cases[] = {
      {{}, ""},
      {{Damage::kSpanHeadPastEnd, 31, 0, 0, {}},
       "the record at byte 31 holds a span whose head runs past the record's end"},
      {{Damage::kSpanCounts, 32768, 0, 0, {}},
       "the record at byte 32768 holds a span whose counts no record can hold"},
      {{Damage::kSpanBytesPastEnd, 62, 0, 0, {}},
       "the record at byte 62 holds a span whose bytes run past the record's end"},
      {{Damage::kUnknownType, 90, 6, 0, {}},
       "the record at byte 90 is of type 6, no record of a journal"},
      {{Damage::kCommitLength, 90, 5, 0, {}},
       "the record at byte 90 is a commit of 5 bytes instead of 4"},
      {{Damage::kCommitCount, 90, 3, 0, {}},
       "the record at byte 90 commits 3 records where 0 came before it"},
      {{Damage::kNoteTooLong, 70000, 0, 0, {}},
       "the record at byte 70000 ends a note of more than 65536 bytes"},
      {{Damage::kTooShort, 31, 0, 0, {}}, "the record at byte 31 is too short for what it names"},
      {{Damage::kNameNotPlain, 215, 0, 0, "../gxdata.dat"},
       "the record at byte 215 names \"../gxdata.dat\", which is no plain file name of the game "
       "directory"},
      // A name's control bytes and bytes from 128 on never reach the console raw.
      {{Damage::kNameNotPlain, 215, 0, 0, "\x1b[2Jgx\x9b"},
       "the record at byte 215 names \"^[[2JgxM-^[\", which is no plain file name of the game "
       "directory"},
      {{Damage::kNoChange, 31, 0, 0, {}},
       "the record at byte 31 names a file and holds no change of it"},
      {{Damage::kCutBytes, 31, 0, 0, {}},
       "the record at byte 31 is a cut whose bytes do not add up"},
      {{Damage::kChangeBytes, 31, 0, 0, {}},
       "the record at byte 31 is a change whose bytes do not add up"},
  };
  // The words are tested without the "orvantis.jnl is damaged: " before them and the advice after
  // them; the damaged case of the recovery test covers how they fit into a full line.
  for (const Case& c : cases) EXPECT_EQ(journal_damage_words(c.damage), c.words);
}

// Why a journal is taken to hold work though no commit was read, as the words after "is there
// but " in the refusals of --restore and datatrim.
TEST(StorageLines, WhyAJournalIsTakenToHoldWorkInWords) {
  using storage::JournalDoubt;
  using Doubt = JournalDoubt::Kind;
  struct Case {
    JournalDoubt doubt;
    std::string words;
  };
  // The braces hold the kind, the status and the damage. The two kOpen cases differ only in the
  // reason: an empty one must leave no colon behind. The kDamaged case shows the damage words
  // carried over unchanged after "it is damaged: ".
  const Case cases[] = {
      {{}, ""},
      {{Doubt::kOpen, Status::error("open orvantis.jnl", "Permission denied"), {}},
       "it cannot be opened: Permission denied"},
      {{Doubt::kOpen, Status::error("open orvantis.jnl", ""), {}}, "it cannot be opened"},
      {{Doubt::kDamaged, {}, {storage::JournalDamage::Kind::kCommitLength, 31, 2, 0, {}}},
       "it is damaged: the record at byte 31 is a commit of 2 bytes instead of 4"},
      {{Doubt::kRead, {}, {}}, "it cannot be read"},
  };
  for (const Case& c : cases) EXPECT_EQ(journal_doubt_words(c.doubt), c.words);
}

// Why no backup was made, as the words after "cannot make the backup NAME before the
// maintenance: ".
TEST(StorageLines, WhyNoBackupWasMadeInWords) {
  using storage::BackupMade;
  using BackupStop = BackupMade::Stop;
  // The status and the second name come last and may be left out, as several stops print neither.
  // What path and to mean is up to the stop, just as in backup_failure_words.
  const auto failed = [](BackupStop stop, std::string path, Status status = {},
                         std::string to = {}) {
    BackupMade m;
    m.stop = stop;
    m.path = std::move(path);
    m.status = std::move(status);
    m.to = std::move(to);
    return m;
  };
  // The closest miss there can be: 322 bytes of copies and a margin of 1048576 make 1048898
  // needed, and one byte less is free. The path "." is not part of the words for this stop.
  BackupMade room = failed(BackupStop::kNoRoom, ".");
  room.needed = 1048898;
  room.copies = 322;
  room.margin = 1048576;
  room.free = 1048897;
  // A failure that also left something behind. The sync error is said first and the leftover after
  // it, which checks the tail that backup_failure_words adds to any stop.
  BackupMade left = failed(BackupStop::kSyncFolder, "orvantis-backups");
  left.not_removed = "orvantis-backups/2026-12-20-040007-day272";
  // The folder name with ".partial" on its end is, in the rename case, the old name, and the same
  // name without the ending is the new one.
  const std::string partial = "orvantis-backups/2026-12-20-040007-day272.partial";
  const Status denied = Status::error("x", "Permission denied");
  // A folder make_dir did not make, at the step given, the model file gxdata.dat.
  const auto no_folder = [&](storage::FolderMade::Step step, Status status) {
    // Based on the general helper, with the step set on top. It takes a status even for
    // kLookAtModel, to show that this step's words leave the reason out.
    BackupMade m = failed(BackupStop::kMakeFolder, "orvantis-backups", std::move(status));
    m.folder_failed = step;
    // For a folder, to is the model file, not a place something is moved to.
    m.to = "gxdata.dat";
    return m;
  };
  // A copy of gxsmf.dat into the partial folder that failed at the step given.
  const auto no_copy = [&](storage::CopyMade::Step step, Status status) {
    // For a copy, to is the path of the copy inside the partial folder. Only the kMake case prints
    // it; the other steps must name gxsmf.dat alone.
    BackupMade m =
        failed(BackupStop::kCopyFile, "gxsmf.dat", std::move(status), partial + "/gxsmf.dat");
    m.copy_failed = step;
    return m;
  };
  using Folder = storage::FolderMade::Step;
  using Copy = storage::CopyMade::Step;
  // Its first argument is a mere "x": a line that printed what was being done, and not just the
  // reason, would show it and fail.
  const Status io = Status::error("x", "Input/output error");
  struct Case {
    BackupMade made;
    std::string words;
  };
  // The three kCopyFile cases made with failed() leave the step at its default and try the three
  // forms of a reason: one to be put after the file's name, one that names the file already and is
  // said alone, and an empty one that leaves only "cannot copy gxsmf.dat". An untouched BackupMade
  // stands for a backup that was made and gives no words.
  const Case cases[] = {
      {BackupMade(), ""},
      {failed(BackupStop::kListDirectory, "."), "cannot list the game directory"},
      {failed(BackupStop::kParentNotFolder, "orvantis-backups"),
       "orvantis-backups is not a folder (a file or a symbolic link is in its place)"},
      {failed(BackupStop::kReadFile, "gxsmf.dat", denied),
       "cannot read gxsmf.dat: Permission denied"},
      {room,
       "there is no room for it: it needs 1048898 bytes (322 for the copies and a margin of "
       "1048576) and 1048897 bytes are free"},
      {failed(BackupStop::kMakeFolder, partial, denied),
       "cannot make the folder " + partial + ": Permission denied"},
      {failed(BackupStop::kMakeFolder, "orvantis-backups", Status::error("make", "")),
       "cannot make the folder orvantis-backups"},
      // Each step of make_dir in the words that follow the folder's name.
      {no_folder(Folder::kLookAtModel, Status::error("look at gxdata.dat", "Permission denied")),
       "cannot make the folder orvantis-backups: cannot look at gxdata.dat"},
      {no_folder(Folder::kMake, Status::error("make orvantis-backups", "File exists")),
       "cannot make the folder orvantis-backups: File exists"},
      {no_folder(Folder::kGiveOwner, Status::error("give", "Operation not permitted")),
       "cannot make the folder orvantis-backups: cannot give it the owner and mode of gxdata.dat: "
       "Operation not permitted"},
      {failed(BackupStop::kListFolder, "orvantis-backups"),
       "cannot list the folder orvantis-backups"},
      {failed(BackupStop::kNoFreeName, "orvantis-backups/2026-12-20-040007-day272"),
       "no free name for it: orvantis-backups/2026-12-20-040007-day272 and 98 names after it "
       "are taken"},
      // The file layer's reason named once: put after the file's name, or alone when it names
      // the file already.
      {failed(BackupStop::kCopyFile, "gxsmf.dat", Status::error("copy", "No space left on device")),
       "cannot copy gxsmf.dat: No space left on device"},
      {failed(BackupStop::kCopyFile, "gxsmf.dat",
              Status::error("copy", "cannot copy gxsmf.dat: No space left on device")),
       "cannot copy gxsmf.dat: No space left on device"},
      {failed(BackupStop::kCopyFile, "gxsmf.dat", Status::error("copy", "")),
       "cannot copy gxsmf.dat"},
      // Each step of copy_file: the copy named when it could not be made, else the file.
      {no_copy(Copy::kOpen, Status::error("open gxsmf.dat", "it is not a regular file")),
       "cannot copy gxsmf.dat: it is not a regular file"},
      {no_copy(Copy::kMake, Status::error("make", "File exists")),
       "cannot make " + partial + "/gxsmf.dat: File exists"},
      {no_copy(Copy::kFindData, io),
       "cannot copy gxsmf.dat: cannot find its data: Input/output error"},
      {no_copy(Copy::kCopyBytes, io),
       "cannot copy gxsmf.dat: cannot copy its bytes: Input/output error"},
      {no_copy(Copy::kRead, io), "cannot copy gxsmf.dat: cannot read it: Input/output error"},
      {no_copy(Copy::kWrite, kFull),
       "cannot copy gxsmf.dat: cannot write the copy: No space left on device"},
      {no_copy(Copy::kSetLength, kFull),
       "cannot copy gxsmf.dat: cannot set the length of the copy: No space left on device"},
      {no_copy(Copy::kSync, io), "cannot copy gxsmf.dat: cannot sync the copy: Input/output error"},
      {no_copy(Copy::kClose, io),
       "cannot copy gxsmf.dat: cannot close the copy: Input/output error"},
      {failed(BackupStop::kCopyOwner, "gxsmf.dat", denied, "gxdata.dat"),
       "cannot give the copy of gxsmf.dat the owner and mode of gxdata.dat: Permission denied"},
      {failed(BackupStop::kReadCopy, partial + "/gxsmf.dat", Status()),
       "cannot read the copy " + partial + "/gxsmf.dat"},
      {failed(BackupStop::kWriteManifest, partial + "/orvantis.manifest", kFull),
       "cannot write " + partial + "/orvantis.manifest: No space left on device"},
      {failed(BackupStop::kSyncFolder, "."), "cannot sync the folder ."},
      {failed(BackupStop::kRename, partial, denied, "orvantis-backups/2026-12-20-040007-day272"),
       "cannot rename " + partial +
           " to orvantis-backups/2026-12-20-040007-day272: Permission denied"},
      {left,
       "cannot sync the folder orvantis-backups; orvantis-backups/2026-12-20-040007-day272 could "
       "not be removed"},
  };
  // The words end without a full stop or line feed, since they are meant to be set into a longer
  // line.
  for (const Case& c : cases) EXPECT_EQ(backup_failure_words(c.made), c.words);
}

TEST(StorageLines, AFailureOfTheRunsChangedFilesAsTheConsoleShowsIt) {
  using storage::ChangedFilesFailure;
  using Step = ChangedFilesFailure::Step;
  // Its first argument already names the file. The expected line names gxloans.dat once, so it
  // also shows that only the reason is taken over.
  const Status io = Status::error("close gxloans.dat", "Input/output error");
  struct Case {
    ChangedFilesFailure failure;
    std::string line;
  };
  // The braces hold the step, the file, the model and the status. The model is filled in only for
  // kGiveOwner, and the file is empty for kSyncDir, where the line speaks of the directory. None
  // of the expected lines ends in a line feed.
  const Case cases[] = {
      {{Step::kClose, "gxloans.dat", "", io},
       "cannot close gxloans.dat: Input/output error; what was written to it may be lost."},
      {{Step::kClose, "gxloans.dat", "", Status::error("close gxloans.dat", "")},
       "cannot close gxloans.dat; what was written to it may be lost."},
      {{Step::kSync, "galabank.daf", "", kFull},
       "cannot sync galabank.daf: No space left on device; the run's changes to it may not "
       "survive a power failure."},
      {{Step::kSyncDir, "", "", Status::error("sync the directory", "Input/output error")},
       "cannot sync the game's directory: Input/output error; a file the run made or replaced "
       "may not survive a power failure."},
      {{Step::kGiveOwner, "fedbount.dat", "gxdata.dat",
        Status::error("give fedbount.dat the owner of gxdata.dat", "Operation not permitted")},
       "cannot give the new fedbount.dat the owner, group and mode of gxdata.dat: Operation not "
       "permitted; it was not made."},
      {{Step::kRemoveMade, "fedbount.dat", "", Status::error("remove fedbount.dat", "Busy")},
       "cannot remove the new fedbount.dat: Busy."},
  };
  for (const Case& c : cases) EXPECT_EQ(changed_files_line(c.failure), c.line);
}

// Covers a restore from start to end: refused before anything is written, stopped before its
// journal is written, broken off while writing, and finished or not needed.
TEST(StorageLines, WhatARestoreDidAsTheConsoleShowsIt) {
  const std::string folder = "orvantis-backups/2026-12-01";
  // Three files held and all three changed: the line lists them with a comma and a final "and",
  // uses "were", and has no remark about other files.
  RestoreOutcome all = restore(Restored::kDone, RestoreStop::kNone);
  all.held = {"gxdata.dat", "gxsmf.dat", "news.dat"};
  all.changed = all.held;
  // One file of three changed, which tests two things at once: the singular "was", and the remark
  // that the others already held the backup's bytes.
  RestoreOutcome some = all;
  some.changed = {"gxsmf.dat"};
  // changed stays empty here. The line lists what the backup holds, as there is no changed file to
  // name.
  RestoreOutcome nothing = restore(Restored::kNothing, RestoreStop::kNone);
  nothing.held = {"gxdata.dat", "gxsmf.dat"};
  RestoreOutcome whole = restore(Restored::kRefused, RestoreStop::kNotWhole);
  // The line number is 0 because this fault concerns the manifest as a whole, and its words do not
  // print a line.
  whole.fault = storage::BackupFault{storage::BackupFault::Kind::kCheckDiffers, 0, {}, {}};
  // While the backup's copies are being checked, file holds the path with the folder in front;
  // later stops name the game's own file instead. The expected lines keep that difference visible.
  RestoreOutcome length =
      restore(Restored::kRefused, RestoreStop::kCopyLength, folder + "/gxsmf.dat");
  // Different sizes in a fixed order: 10 is what the copy really holds, 12 what the manifest
  // lists. Swapped, the sentence would still read well but be wrong.
  length.size = 10;
  length.listed = 12;
  RestoreOutcome read_copy =
      restore(Restored::kRefused, RestoreStop::kReadCopy, folder + "/gxsmf.dat");
  read_copy.status = Status::error("open", "Permission denied");
  // A stop after the restore began to write, so the outcome is kUnfinished, and the same full disk
  // is the reason each time.
  const auto failed = [](RestoreStop stop, std::string file) {
    RestoreOutcome o = restore(Restored::kUnfinished, stop, std::move(file));
    o.status = kFull;
    return o;
  };
  // The shared ending starts with the colon and the reason, because the three lines that use it
  // differ only in the words before that.
  const std::string unfinished =
      ": No space left on device; the journal stays, and the next run of Orvantis finishes the "
      "restore.\n";
  struct Case {
    RestoreOutcome outcome;
    std::string line;
  };
  // The cases follow the restore's course, and the endings change with it: "nothing was changed"
  // up to the journal that cannot be written, then the promise that the next run finishes, and at
  // last, when only the journal could not be removed, just that the next run removes it.
  const Case cases[] = {
      {all,
       "Restored orvantis-backups/2026-12-01: gxdata.dat, gxsmf.dat and news.dat were put "
       "back.\n"},
      {some,
       "Restored orvantis-backups/2026-12-01: gxsmf.dat was put back (the other files already "
       "held the backup's bytes).\n"},
      {nothing,
       "The game's files already hold what orvantis-backups/2026-12-01 holds (gxdata.dat and "
       "gxsmf.dat); nothing was changed.\n"},
      {restore(Restored::kRefused, RestoreStop::kNoBackup),
       "there is no backup orvantis-backups/2026-12-01; nothing was changed.\n"},
      {whole,
       "orvantis-backups/2026-12-01 is not a whole backup of Orvantis's: its manifest's check "
       "does not match; nothing was changed.\n"},
      {restore(Restored::kRefused, RestoreStop::kHoldsNone),
       "orvantis-backups/2026-12-01 holds none of the game's files; nothing was changed.\n"},
      {length,
       "cannot restore orvantis-backups/2026-12-01: orvantis-backups/2026-12-01/gxsmf.dat holds "
       "10 bytes, and its manifest says 12; nothing was changed.\n"},
      {read_copy,
       "cannot read orvantis-backups/2026-12-01/gxsmf.dat: Permission denied; nothing was "
       "changed.\n"},
      {restore(Restored::kRefused, RestoreStop::kCopyCrc, folder + "/gxsmf.dat"),
       "cannot restore orvantis-backups/2026-12-01: the bytes of "
       "orvantis-backups/2026-12-01/gxsmf.dat are not those its manifest gives (their CRC-32C "
       "differs); nothing was changed.\n"},
      {restore(Restored::kRefused, RestoreStop::kOpenFile, "gxsmf.dat"),
       "cannot open gxsmf.dat to restore it; nothing was changed.\n"},
      {restore(Restored::kRefused, RestoreStop::kReadFile, "gxsmf.dat"),
       "cannot read gxsmf.dat; nothing was changed.\n"},
      {restore(Restored::kFailed, RestoreStop::kJournal),
       "cannot write the journal orvantis.jnl to restore orvantis-backups/2026-12-01; nothing "
       "was changed.\n"},
      {failed(RestoreStop::kMakeFile, "news.dat"),
       "cannot make news.dat while restoring orvantis-backups/2026-12-01" + unfinished},
      {failed(RestoreStop::kWriteFile, "gxdata.dat"),
       "cannot write gxdata.dat while restoring orvantis-backups/2026-12-01" + unfinished},
      {failed(RestoreStop::kSyncFile, "gxdata.dat"),
       "cannot sync gxdata.dat while restoring orvantis-backups/2026-12-01" + unfinished},
      {restore(Restored::kUnfinished, RestoreStop::kRemoveJournal),
       "cannot remove orvantis.jnl after restoring orvantis-backups/2026-12-01; the next run of "
       "Orvantis removes it.\n"},
  };
  // The folder is passed separately since a RestoreOutcome does not carry its name.
  for (const Case& c : cases) EXPECT_EQ(restore_lines(c.outcome, folder), c.line);
}

using Fault = storage::BackupFault::Kind;

// A fault of kind at line, naming name, with the failed call's status.
storage::BackupFault F(Fault kind, int line = 0, std::string name = {}, Status status = {}) {
  // The line, name and status may be left out, so a case shows at a glance which of them its fault
  // prints.
  return storage::BackupFault{kind, line, std::move(name), std::move(status)};
}

// Checks the words alone; the restore test above has one of them within the full sentence about a
// backup that is not whole.
TEST(StorageLines, WhatIsWrongWithABackupInWords) {
  struct Case {
    storage::BackupFault fault;
    std::string words;
  };
  // Faults of the manifest's text come first, those of the folder and its files after them.
  // kManifestUnreadable is there with and without a status, to show that a missing reason leaves
  // no colon. The unlisted name holds an escape and a delete byte, which have to come out as "^["
  // and "^?", because such a name is read from the folder.
  const Case cases[] = {
      {F(Fault::kTooLong), "its manifest is longer than 65536 bytes"},
      {F(Fault::kNoMark), "its manifest lacks the mark of Orvantis"},
      {F(Fault::kNoCheckLine), "its manifest ends without its check line"},
      {F(Fault::kBadCheckLine, 2), "line 2 of its manifest is no check line"},
      {F(Fault::kAfterCheckLine), "its manifest goes on after its check line"},
      {F(Fault::kCheckDiffers), "its manifest's check does not match"},
      {F(Fault::kNeitherEntryNorCheck, 2),
       "line 2 of its manifest is neither a file nor the check"},
      {F(Fault::kNotAnEntry, 4), "line 4 of its manifest is not a name, a length and a CRC"},
      {F(Fault::kNotBackedUp, 2), "line 2 of its manifest names a file that no backup holds"},
      {F(Fault::kListedTwice, 3, "news.dat"),
       "line 3 of its manifest names news.dat a second time"},
      {F(Fault::kNoFolder), "it is no folder, or cannot be listed"},
      {F(Fault::kNoManifest), "it holds no orvantis.manifest"},
      {F(Fault::kManifestNotRegular), "orvantis.manifest in it is no regular file"},
      {F(Fault::kManifestUnreadable, 0, "", Status::error("open", "Permission denied")),
       "cannot read its orvantis.manifest: Permission denied"},
      {F(Fault::kManifestUnreadable), "cannot read its orvantis.manifest"},
      {F(Fault::kUnlisted, 0, "run\x1b[2J\x7f.sh"),
       "it holds run^[[2J^?.sh, which its manifest does not list"},
      {F(Fault::kMissing, 0, "news.dat"), "news.dat, which its manifest lists, is missing"},
      {F(Fault::kNotRegular, 0, "news.dat"),
       "news.dat in it is no regular file (a symbolic link, a folder or a device)"},
  };
  // Each expected text has to fit after "is not a whole backup of Orvantis's: ", which is why none
  // starts with a capital or ends with a full stop.
  for (const Case& c : cases) EXPECT_EQ(backup_fault_words(c.fault), c.words);
}

}  // namespace
}  // namespace context
