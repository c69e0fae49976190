// The sysop's lines for storage's outcomes.
#include "context/storage_lines.h"

#include <string_view>
#include <vector>

#include "context/counted.h"

namespace context {
namespace {

using storage::because;
using storage::kJournalName;
using Stop = storage::RecoveryOutcome::Stop;

// Held as a std::string so that the lines below can join it to literals with +. It must stay above
// kKeep, which is built from it: the constants of one source file are initialized in the order
// they are written.
const std::string kJournal = kJournalName;

// What a refusal leaves, and what the sysop may do then.
const std::string kKeep = "; nothing was changed, and " + kJournal +
                          " was kept. Once the files have been looked at, --set-aside-journal "
                          "sets the journal aside.\n";
// Ends the sentence and the line, so it comes last in a message, after the status reason when
// there is one.
const std::string kStays = "; the journal stays for the next run.\n";

// "1 change", "2 changes".
std::string counted(std::uint64_t n, std::string_view one) {
  // Only a count of exactly 1 drops the "s"; 0 gives "0 changes". The plural is formed by adding
  // an "s", so the word passed in has to be one that takes it. The string_view is made a string
  // first because + does not join the two.
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// Record r of transaction t, as the refusals name it.
std::string record_of(const storage::RecoveryOutcome& r) {
  return "record " + std::to_string(r.record) + " (transaction " + std::to_string(r.transaction) +
         ")";
}

// Each refusal is one line with its line feed. Where the journal could not be opened or read, the
// line ends without the hint about --set-aside-journal; the other refusals end in kKeep, which
// gives it. Two of these stops, kReadJournal and kReadFile, also occur in failed() with other
// words, so the outcome has to be looked at before the stop.
std::string refused(const storage::RecoveryOutcome& r) {
  switch (r.stop) {
    case Stop::kOpenJournal:
      return "cannot open " + kJournal + ", the journal of a run that did not finish" +
             because(r.status) + "; nothing was changed.\n";
    case Stop::kReadJournal:
      return "cannot read " + kJournal +
             ", the journal of a run that did not finish; nothing was changed.\n";
    case Stop::kNotAGameFile:
      // This name is none of the game's own and comes from the journal's bytes, so it is put in
      // caret notation before it is printed; the cases further down print r.file as it stands.
      return kJournal + ": " + record_of(r) + " changes " + storage::journal_name_shown(r.file) +
             ", which is not one of the game's files" + kKeep;
    case Stop::kDamaged:
      // The damage words have no full stop or line feed of their own; kKeep supplies both.
      return kJournal + " is damaged: " + journal_damage_words(r.damage) + kKeep;
    case Stop::kOpenFile:
      return kJournal + " changes " + r.file + ", which cannot be opened" + kKeep;
    case Stop::kNotRegular:
      return kJournal + " changes " + r.file + ", which is not a regular file" + kKeep;
    case Stop::kReadFile:
      return kJournal + " changes " + r.file + ", which cannot be read" + kKeep;
    case Stop::kPastBound:
      // The offset and the bound are both printed so that the sysop sees how far apart they are,
      // for example offset 2147483648 against a bound of 6 bytes.
      return kJournal + " is damaged: " + record_of(r) + " changes " + r.file + " at offset " +
             std::to_string(r.offset) + ", past the " + std::to_string(r.bound) +
             " bytes the run can have given it" + kKeep;
    case Stop::kTooManyMarks:
      return kJournal + " is damaged: its changes disagree with the files in more than " +
             std::to_string(r.marks) + " places" + kKeep;
    case Stop::kChangedSince:
      // Two positions are given: r.offset is where the record's change is placed, r.byte the byte
      // of the file that matched neither content. With offset 3 and byte 5, the mismatch lies past
      // the first byte of the change.
      return kJournal + ": " + record_of(r) + " changes " + r.file + " at offset " +
             std::to_string(r.offset) + ", but byte " + std::to_string(r.byte) + " of " + r.file +
             " holds neither what was there before nor what the run wrote: the file was "
             "changed after the crash" +
             kKeep;
    // The stops that are no refusal end here with an empty line. Because of this default a
    // compiler does not point out a missing case, so a new reason to refuse needs its own case
    // above or the sysop is told nothing.
    default:
      return {};
  }
}

// The counterpart of refused() for work that broke off on the way. Most lines say that the journal
// remains and the next run takes it up again; none offers --set-aside-journal.
std::string failed(const storage::RecoveryOutcome& r) {
  // No committed transaction means there was nothing to write back. Only the last two steps,
  // removing the journal and syncing the directory, word their lines by it.
  const bool empty = r.transactions == 0;
  switch (r.stop) {
    case Stop::kReadJournal:
      return "cannot read " + kJournal + " while recovering it" + kStays;
    case Stop::kReadFile:
      return "cannot read " + r.file + " while recovering " + kJournal + " (record " +
             std::to_string(r.record) + ")" + kStays;
    case Stop::kMakeFile:
      return "cannot make " + r.file + " while recovering " + kJournal + kStays;
    case Stop::kWriteFile:
      return "cannot write " + r.file + " while recovering " + kJournal + " (record " +
             std::to_string(r.record) + ")" + because(r.status) + kStays;
    case Stop::kSyncFile:
      return "cannot sync " + r.file + " while recovering " + kJournal + because(r.status) + kStays;
    case Stop::kRemoveJournal:
      if (empty) {
        // Nothing committed is at stake here, so the line promises no further recovery.
        return "cannot remove " + kJournal + ", which holds nothing committed" + because(r.status) +
               ".\n";
      }
      // The changes are already in the files at this point. The journal that could not be removed
      // still holds them, hence the warning that they are written once more.
      return "cannot remove " + kJournal + " after recovering it" + because(r.status) +
             "; it is recovered again by the next run.\n";
    case Stop::kSyncDir:
      // Removing a file is sure to outlast a crash only when its directory has been synced too. If
      // that fails, the journal may reappear, and both lines below tell what happens then.
      if (empty) {
        return kJournal +
               ", which held nothing committed, was removed, but the directory could not be "
               "forced to stable storage" +
               because(r.status) + "; the next run looks at it again.\n";
      }
      return kJournal +
             " was recovered and removed, but the directory could not be forced to stable "
             "storage" +
             because(r.status) +
             "; should the journal come back, the next run recovers it again.\n";
    case Stop::kRename:
      // This stop belongs to setting the journal aside, not to replaying it: r.aside is the name
      // that was tried, and the game's files were not written.
      return "cannot rename " + kJournal + " to " + r.aside + "; nothing was changed.\n";
    default:
      return {};
  }
}

// A name read from a folder as a line shows it: each control byte in caret notation ("^A",
// "^?"), so that no name written by someone else can move the console's cursor.
std::string shown(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Where char is signed, a byte from 0x80 on would be negative and pass for one below 0x20; the
    // cast prevents that.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += '^';
      // Flipping bit 0x40 turns a control byte into its caret letter: 0x01 becomes 'A', 0x1b
      // becomes '[', and 0x7f becomes '?'. One operation thus covers both ranges of the test
      // above.
      out += static_cast<char>(u ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

// Why make_dir did not make the folder of a backup, as the words after its name: nothing, or
// ": " and the reason ("cannot make the folder F: File exists").
std::string folder_failure_words(const storage::BackupMade& made) {
  using Step = storage::FolderMade::Step;
  // For these steps made.to names the model file whose owner and mode the folder was to get, not a
  // destination.
  switch (made.folder_failed) {
    case Step::kLookAtModel:
      // The status is left out here: the words name the model file and stop.
      return ": cannot look at " + made.to;
    case Step::kGiveOwner:
      return ": cannot give it the owner and mode of " + made.to + because(made.status);
    // When making the folder itself failed, its name already stands before these words, so the
    // reason alone follows. An empty reason adds nothing, and the message ends with the folder's
    // name.
    case Step::kNone:
    case Step::kMake:
      break;
  }
  return because(made.status);
}

// Why copy_file did not copy a file of a backup: the copy's name when it could not be made,
// else the file's name and what failed.
std::string copy_failure_words(const storage::BackupMade& made) {
  using Step = storage::CopyMade::Step;
  // The bare reason, without the ": " that because() puts before it, as it is searched for the
  // file's name below.
  const std::string& why = made.status.reason();
  std::string step;
  switch (made.copy_failed) {
    // The one step that blames the copy: made.to is the copy's path here, while the other steps
    // name the source in made.path.
    case Step::kMake:
      return "cannot make " + made.to + because(made.status);
    case Step::kNone:
    case Step::kOpen:
      // A reason that names the file already is said alone.
      if (why.find(made.path) != std::string::npos) return why;
      // "No space left on device" becomes "cannot copy gxsmf.dat: No space left on device",
      // whereas a reason that reads like that whole sentence already is returned above, so the
      // name is not said twice.
      return "cannot copy " + made.path + because(made.status);
    // From here on the cases only choose the middle part; the return after the switch puts the
    // file's name before it and the reason behind it.
    case Step::kFindData:
      step = "cannot find its data";
      break;
    case Step::kCopyBytes:
      step = "cannot copy its bytes";
      break;
    case Step::kRead:
      step = "cannot read it";
      break;
    case Step::kWrite:
      step = "cannot write the copy";
      break;
    case Step::kSetLength:
      step = "cannot set the length of the copy";
      break;
    case Step::kSync:
      step = "cannot sync the copy";
      break;
    case Step::kClose:
      step = "cannot close the copy";
      break;
  }
  // Gives, for a failed read, "cannot copy gxsmf.dat: cannot read it: Input/output error".
  return "cannot copy " + made.path + ": " + step + because(made.status);
}

}  // namespace

// Outside the unnamed namespace because the header offers it; refused() and journal_doubt_words()
// build their sentences on it. The result has no closing punctuation, so that a caller can go on
// after it.
std::string journal_damage_words(const storage::JournalDamage& d) {
  using Damage = storage::JournalDamage::Kind;
  // The trailing space lets each case go straight on with its verb.
  const std::string record = "the record at byte " + std::to_string(d.at) + " ";
  switch (d.kind) {
    case Damage::kNone:
      return {};
    case Damage::kSpanHeadPastEnd:
      return record + "holds a span whose head runs past the record's end";
    case Damage::kSpanCounts:
      return record + "holds a span whose counts no record can hold";
    case Damage::kSpanBytesPastEnd:
      return record + "holds a span whose bytes run past the record's end";
    case Damage::kUnknownType:
      // d.value means something different by kind: the type found here, the length in bytes for
      // kCommitLength, and the number of records claimed for kCommitCount.
      return record + "is of type " + std::to_string(d.value) + ", no record of a journal";
    case Damage::kCommitLength:
      return record + "is a commit of " + std::to_string(d.value) + " bytes instead of 4";
    case Damage::kCommitCount:
      // The only kind that reads d.expected. A value of 3 with 0 expected reads "commits 3 records
      // where 0 came before it".
      return record + "commits " + std::to_string(d.value) + " records where " +
             std::to_string(d.expected) + " came before it";
    case Damage::kNoteTooLong:
      return record + "ends a note of more than " +
             std::to_string(storage::journal_format::kMaxNote) + " bytes";
    case Damage::kTooShort:
      return record + "is too short for what it names";
    case Damage::kNameNotPlain:
      // The name was rejected, so it may hold any bytes; it is shown in caret notation, and the
      // quotes mark where it begins and ends.
      return record + "names \"" + storage::journal_name_shown(d.name) +
             "\", which is no plain file name of the game directory";
    case Damage::kNoChange:
      return record + "names a file and holds no change of it";
    case Damage::kCutBytes:
      return record + "is a cut whose bytes do not add up";
    case Damage::kChangeBytes:
      return record + "is a change whose bytes do not add up";
  }
  // The switch has no default, so a compiler that checks enum switches can report a kind without a
  // case. This return serves a value outside the enumeration and gives the function an end that
  // returns.
  return {};
}

// Each kind reads only its own part of the doubt: kOpen the status, kDamaged the damage, kRead
// neither.
std::string journal_doubt_words(const storage::JournalDoubt& doubt) {
  using Doubt = storage::JournalDoubt::Kind;
  switch (doubt.kind) {
    case Doubt::kNone:
      return {};
    case Doubt::kOpen:
      return "it cannot be opened" + because(doubt.status);
    case Doubt::kDamaged:
      return "it is damaged: " + journal_damage_words(doubt.damage);
    case Doubt::kRead:
      return "it cannot be read";
  }
  return {};
}

// The cases fill words and break instead of returning, because a note about something left on the
// disk may have to follow any of them. What path and to stand for depends on the stop: a game
// file, a folder, a copy, a model or a final name.
std::string backup_failure_words(const storage::BackupMade& made) {
  using BackupStop = storage::BackupMade::Stop;
  const std::string& path = made.path;
  std::string words;
  switch (made.stop) {
    case BackupStop::kNone:
      return {};
    case BackupStop::kListDirectory:
      words = "cannot list the game directory";
      break;
    case BackupStop::kParentNotFolder:
      words = path + " is not a folder (a file or a symbolic link is in its place)";
      break;
    case BackupStop::kReadFile:
      words = "cannot read " + path + because(made.status);
      break;
    case BackupStop::kNoRoom:
      // The sum is not worked out here; the four numbers are printed as the caller set them.
      // Copies of 322 bytes and a margin of 1048576 need 1048898, so 1048897 free bytes are one
      // too few.
      words = "there is no room for it: it needs " + std::to_string(made.needed) + " bytes (" +
              std::to_string(made.copies) + " for the copies and a margin of " +
              std::to_string(made.margin) + ") and " + std::to_string(made.free) +
              " bytes are free";
      break;
    case BackupStop::kMakeFolder:
      words = "cannot make the folder " + path + folder_failure_words(made);
      break;
    case BackupStop::kListFolder:
      words = "cannot list the folder " + path;
      break;
    case BackupStop::kNoFreeName:
      // The path given counts as one of the kBackupNames names tried, hence the 1 taken off: with
      // 99 names, the line speaks of this one and 98 after it.
      words = "no free name for it: " + path + " and " + std::to_string(storage::kBackupNames - 1) +
              " names after it are taken";
      break;
    case BackupStop::kCopyFile:
      words = copy_failure_words(made);
      break;
    case BackupStop::kCopyOwner:
      // Here path is the game's file and to the model whose owner and mode the copy was meant to
      // take.
      words = "cannot give the copy of " + path + " the owner and mode of " + made.to +
              because(made.status);
      break;
    case BackupStop::kReadCopy:
      words = "cannot read the copy " + path + because(made.status);
      break;
    case BackupStop::kWriteManifest:
      words = "cannot write " + path + because(made.status);
      break;
    case BackupStop::kSyncFolder:
      words = "cannot sync the folder " + path;
      break;
    case BackupStop::kRename:
      words = "cannot rename " + path + " to " + made.to + because(made.status);
      break;
  }
  // Added after whatever failure was worded above, so a new case has to break and not return, or
  // this note is lost.
  if (!made.not_removed.empty()) words += "; " + made.not_removed + " could not be removed";
  return words;
}

std::string backup_fault_words(const storage::BackupFault& f) {
  using Fault = storage::BackupFault::Kind;
  const std::string manifest = storage::kManifestName;
  // Built for every fault but used only by those that concern one line of the manifest; for the
  // rest f.line does not reach the words.
  const std::string line = "line " + std::to_string(f.line) + " of its manifest";
  switch (f.kind) {
    case Fault::kNone:
      return {};
    case Fault::kTooLong:
      return "its manifest is longer than " + std::to_string(storage::kManifestLimit) + " bytes";
    case Fault::kNoMark:
      return "its manifest lacks the mark of Orvantis";
    case Fault::kNoCheckLine:
      return "its manifest ends without its check line";
    case Fault::kBadCheckLine:
      return line + " is no check line";
    case Fault::kAfterCheckLine:
      return "its manifest goes on after its check line";
    case Fault::kCheckDiffers:
      return "its manifest's check does not match";
    case Fault::kNeitherEntryNorCheck:
      return line + " is neither a file nor the check";
    case Fault::kNotAnEntry:
      return line + " is not a name, a length and a CRC";
    case Fault::kNotBackedUp:
      return line + " names a file that no backup holds";
    case Fault::kListedTwice:
      return line + " names " + f.name + " a second time";
    case Fault::kNoFolder:
      return "it is no folder, or cannot be listed";
    case Fault::kNoManifest:
      return "it holds no " + manifest;
    case Fault::kManifestNotRegular:
      return manifest + " in it is no regular file";
    case Fault::kManifestUnreadable:
      return "cannot read its " + manifest + because(f.status);
    case Fault::kUnlisted:
      // This name was found in the folder and is not in the manifest, so anyone may have chosen
      // it; it goes through shown() first.
      return "it holds " + shown(f.name) + ", which its manifest does not list";
    case Fault::kMissing:
      return f.name + ", which its manifest lists, is missing";
    case Fault::kNotRegular:
      return f.name + " in it is no regular file (a symbolic link, a folder or a device)";
  }
  return {};
}

std::string recovery_lines(const storage::RecoveryOutcome& r, RecoveryTold told) {
  // Nothing was written when the files take no write: the line says what the next run does.
  const bool next_run = told == RecoveryTold::kNextRun;
  // The outcome picks the wording, and only refusals and failures look further at r.stop. told
  // changes the lines for kNothing and kDone alone; the others read the same either way.
  switch (r.outcome) {
    case storage::Recovered::kNothing:
      // The usual case of a clean start: with no journal there is nothing to report, and the
      // caller gets an empty string.
      if (!r.journal) return {};
      if (next_run) {
        return kJournal + " holds nothing committed (" + std::to_string(r.dropped) +
               " bytes of a run that did not finish); the next run removes it.\n";
      }
      return kJournal + " held nothing committed (" + std::to_string(r.dropped) +
             " bytes of a run that did not finish were dropped); it was removed.\n";
    case storage::Recovered::kDone: {
      // With 3 transactions, 5 changes and 4 files this gives "Recovered orvantis.jnl: 3
      // transactions committed by a run that did not finish (5 changes in 4 files) written again".
      // The line stays open, as the dropped bytes may follow.
      std::string line = (next_run ? "Pending " : "Recovered ") + kJournal + ": " +
                         counted(r.transactions, "transaction") +
                         " committed by a run that did not finish (" +
                         counted(r.changes, "change") + " in " + counted(r.files, "file") + ")" +
                         (next_run ? ", which the next run writes again" : " written again");
      // A journal that ends right after its last commit has dropped nothing, and the line then
      // leaves the bytes out instead of saying 0.
      if (r.dropped != 0) {
        line += ", " + std::to_string(r.dropped) +
                (next_run ? " bytes after them to be dropped" : " bytes after them dropped");
      }
      return line + (next_run ? "; nothing of it was written now.\n" : ".\n");
    }
    case storage::Recovered::kSetAside:
      return kJournal + " was set aside as " + r.aside +
             "; nothing of it was written to the game's files.\n";
    case storage::Recovered::kRefused:
      return refused(r);
    case storage::Recovered::kFailed:
      return failed(r);
  }
  return {};
}

// Unlike recovery_lines and restore_lines, this leaves the line feed to the caller. f.model is
// read only for kGiveOwner, and f.file is not read for kSyncDir.
std::string changed_files_line(const storage::ChangedFilesFailure& f) {
  using Step = storage::ChangedFilesFailure::Step;
  switch (f.step) {
    case Step::kClose:
      // A system may report a failed write only at the close, so data that seemed written can
      // still be missing.
      return "cannot close " + f.file + because(f.status) + "; what was written to it may be lost.";
    case Step::kSync:
      return "cannot sync " + f.file + because(f.status) +
             "; the run's changes to it may not survive a power failure.";
    case Step::kSyncDir:
      return "cannot sync the game's directory" + because(f.status) +
             "; a file the run made or replaced may not survive a power failure.";
    case Step::kGiveOwner:
      return "cannot give the new " + f.file + " the owner, group and mode of " + f.model +
             because(f.status) + "; it was not made.";
    case Step::kRemoveMade:
      return "cannot remove the new " + f.file + because(f.status) + ".";
  }
  return {};
}

std::string restore_lines(const storage::RestoreOutcome& r, const std::string& folder) {
  using RestoreStop = storage::RestoreOutcome::Stop;
  const std::string unchanged = "; nothing was changed.\n";
  // For the stops after the journal was written, when the game's files may be half restored: the
  // journal holds what is needed to finish.
  const std::string unfinished =
      "; the journal stays, and the next run of Orvantis finishes the restore.\n";
  // The stop is looked at before the outcome: each stop but kNone returns its own line, and what
  // passes the switch is a restore that succeeded or had nothing to do.
  switch (r.stop) {
    case RestoreStop::kNoBackup:
      return "there is no backup " + folder + unchanged;
    case RestoreStop::kNotWhole:
      return folder + " is not a whole backup of Orvantis's: " + backup_fault_words(r.fault) +
             unchanged;
    case RestoreStop::kHoldsNone:
      return folder + " holds none of the game's files" + unchanged;
    case RestoreStop::kCopyLength:
      return "cannot restore " + folder + ": " + r.file + " holds " + std::to_string(r.size) +
             " bytes, and its manifest says " + std::to_string(r.listed) + unchanged;
    case RestoreStop::kReadCopy:
      return "cannot read " + r.file + because(r.status) + unchanged;
    case RestoreStop::kCopyCrc:
      return "cannot restore " + folder + ": the bytes of " + r.file +
             " are not those its manifest gives (their CRC-32C differs)" + unchanged;
    case RestoreStop::kOpenFile:
      return "cannot open " + r.file + " to restore it" + unchanged;
    case RestoreStop::kReadFile:
      return "cannot read " + r.file + unchanged;
    case RestoreStop::kJournal:
      // Without its journal the restore does not touch the game's files, so this is the last stop
      // that says nothing was changed.
      return "cannot write the journal " + kJournal + " to restore " + folder + unchanged;
    case RestoreStop::kMakeFile:
      return "cannot make " + r.file + " while restoring " + folder + because(r.status) +
             unfinished;
    case RestoreStop::kWriteFile:
      return "cannot write " + r.file + " while restoring " + folder + because(r.status) +
             unfinished;
    case RestoreStop::kSyncFile:
      return "cannot sync " + r.file + " while restoring " + folder + because(r.status) +
             unfinished;
    case RestoreStop::kRemoveJournal:
      // All files are restored by now and only the journal is left over, so this line does not
      // speak of an unfinished restore.
      return "cannot remove " + kJournal + " after restoring " + folder +
             "; the next run of Orvantis removes it.\n";
    case RestoreStop::kNone:
      break;
  }
  if (r.outcome == storage::Restored::kNothing) {
    return "The game's files already hold what " + folder + " holds (" + listed(r.held) + ")" +
           unchanged;
  }
  // The verb follows the number of names: "gxsmf.dat was put back", but "gxdata.dat, gxsmf.dat and
  // news.dat were put back".
  std::string line = "Restored " + folder + ": " + listed(r.changed) +
                     (r.changed.size() == 1 ? " was" : " were") + " put back";
  // r.held counts the files in the backup and r.changed those that had to be written; fewer
  // changed than held means the others matched already.
  if (r.changed.size() < r.held.size())
    line += " (the other files already held the backup's bytes)";
  return line + ".\n";
}

}  // namespace context
