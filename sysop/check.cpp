// orvantis --check: the start of a run on the overlay, and what it said, counted.
#include "sysop/check.h"

#include <cstdint>
#include <streambuf>

#include "bank/ledger.h"
#include "bank/readiness.h"
#include "context/exit_status.h"
#include "context/ignored_words.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/record.h"
#include "storage/journal.h"
#include "storage/overlay_file_system.h"
#include "sysop/backups.h"
#include "sysop/bulletin_write.h"
#include "sysop/history.h"

namespace sysop {

using context::RunContext;

namespace {

// Passes every character on to another stream and counts them: a check that wrote anything
// has something to report, whichever step wrote it.
class CountingBuffer : public std::streambuf {
 public:
  explicit CountingBuffer(std::ostream& to) : to_(to) {}
  std::uint64_t count() const { return count_; }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    ++count_;
    to_.put(traits_type::to_char_type(ch));
    return to_ ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    count_ += static_cast<std::uint64_t>(n);
    to_.write(s, n);
    return to_ ? n : 0;
  }
  int sync() override {
    to_.flush();
    return to_ ? 0 : -1;
  }

 private:
  std::ostream& to_;
  std::uint64_t count_ = 0;
};

enum class Found {
  kNothingRefused,  // a run would start (whether anything was said is counted apart)
  kRefused,         // a run would be refused at the start
  kInUse,           // another run holds the lock: nothing checked
};

// A gxdata.dat longer than the database (records written past its end make it so): the runs
// work on it all the same, and datatrim cuts it back. Said as a warning; nothing when its
// length cannot be had (the start-up has said so).
void say_grown_database(RunContext& ctx) {
  constexpr std::uint64_t whole = std::uint64_t{gamedb::kRecordCount} * gamedb::kRecordSize;
  storage::File* db = ctx.db.file();
  const std::optional<std::uint64_t> size = db ? db->size() : std::nullopt;
  if (!size || *size <= whole) return;
  const std::uint64_t past = *size - whole;
  const std::uint64_t records = (past + gamedb::kRecordSize - 1) / gamedb::kRecordSize;
  ctx.err << "orvantis: warning: gxdata.dat holds " << *size << " bytes, " << past
          << " past the end of its " << gamedb::kRecordCount << " records (" << whole
          << " bytes): " << records << (records == 1 ? " record" : " records")
          << " written past the end of the database. Runs work on it all the same; datatrim "
             "cuts it back (run it while neither the game nor Orvantis runs).\n";
}

// The steps of a run's start that read the game's files, each as the run takes it.
Found check_game(RunContext& ctx) {
  bool refused = false;
  bool ready = false;
  const bool journal = ctx.fs.exists(storage::kJournalName);
  // The journal is recovered as the next run will recover it, in the overlay's memory alone;
  // the files are then checked as that run will find them. It is never set aside here.
  switch (context::start_run(ctx, context::Debug::kOff, context::SetAsideJournal::kNo,
                             context::JournalTold::kPending)) {
    case context::StartUp::kReady:
      ready = true;
      break;
    case context::StartUp::kRefused:
      refused = true;
      break;
    case context::StartUp::kInUse:
      // What the other run is in the middle of writing is no state to judge.
      return Found::kInUse;
    case context::StartUp::kFailed:
      ctx.trouble.mark();  // the recovery's failure is said; a run would end there
      break;
  }
  if (journal) {
    ctx.err << storage::kJournalName
            << " is the journal of a run that did not finish; the next run begins with it, as "
               "said above. The check wrote nothing of it.\n";
  }
  if (ready) say_grown_database(ctx);
  if (ctx.config_read == RunContext::ConfigRead::kNotYet) {
    context::ConfigLines lines;
    context::read_run_configuration(ctx, lines);
  }
  if (ctx.config_read != RunContext::ConfigRead::kRead) refused = true;
  // What a nightly maintenance needs, whatever the command line of this check; as in a run,
  // only after a start-up that passed (a linked or unopenable bank file is said once).
  if (!refused && !bank::bank_files_ready(ctx)) refused = true;
  // The ledger as the first pass or command that reads it finds it (LO and PB read it without
  // a maintenance); one that is not there, or cannot be opened, holds no record.
  if (storage::File* ledger = ctx.game_files.hold(bank::kLedgerFile)) {
    bank::damaged_loans(ctx, *ledger);
  }
  // The history as the run's last write finds it, by the run's own look at it: a file it
  // could add no line to ends every run with trouble. One that is not there the run makes.
  if (ready && !refused) {
    if (std::optional<HistoryEnd> history = open_history_end(ctx, MissingHistory::kLeave);
        history && history->file) {
      (void)history->file->close();  // a close that fails is reported by ctx.files
    }
  }
  return refused ? Found::kRefused : Found::kNothingRefused;
}

}  // namespace

void say_check_refused(const std::string& dir_shown, std::ostream& err) {
  err << "orvantis: checked " << gamedb::caret_notation(dir_shown)
      << ": a run would be refused at the start, as said above.\n";
}

int check_directory(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                    const std::vector<std::string>& ignored, const std::string& dir_shown,
                    const std::function<void(RunContext&)>& prepare) {
  CountingBuffer counting(err);
  std::ostream counted(&counting);
  storage::OverlayFileSystem overlay(fs);
  Found found;
  bool damaged;
  {
    RunContext ctx(overlay, out, counted);
    ctx.dir_shown = dir_shown;
    if (prepare) prepare(ctx);
    context::say_ignored_words(ctx, ignored);
    found = check_game(ctx);
    // What the maintenance's backup names and leaves alone in orvantis-backups.
    if (found == Found::kNothingRefused && ctx.config.backups_kept > 0) tell_left_alone(ctx);
    // The bulletin orvantis.cfg names, as a run that changed the game would write it.
    if (found == Found::kNothingRefused) sysop::check_bulletin(ctx);
    // The backup before a maintenance needs orvantis-backups to be a folder.
    if (found == Found::kNothingRefused && ctx.config.backups_kept > 0 &&
        overlay.exists(kBackupsFolder) && !overlay.list_dir(kBackupsFolder)) {
      ctx.err << "orvantis: " << kBackupsFolder
              << " is not a folder that can be read (a file or a symbolic link is in its "
                 "place): the backup before a maintenance cannot be made, and the maintenance "
                 "would not run.\n";
    }
    context::end_run(ctx);  // the lock is dropped here
    damaged = ctx.trouble.damaged();
  }
  counted.flush();
  const std::string dir = gamedb::caret_notation(dir_shown);
  // The backups kept, which are no finding (and none, nothing to say).
  if (found != Found::kInUse) {
    const std::vector<BackupKept> kept = list_backups(fs);
    if (!kept.empty()) {
      for (const std::string& line : backup_lines(kept)) err << line;
    }
  }
  switch (found) {
    case Found::kInUse:
      err << "orvantis: " << dir
          << " was not checked: another run holds the lock on gxdata.dat; check again when it "
             "has ended.\n";
      return context::kExitTryLater;
    case Found::kRefused:
      say_check_refused(dir_shown, err);
      return context::kExitRefused;
    case Found::kNothingRefused:
      break;
  }
  if (damaged || counting.count() != 0) {
    err << "orvantis: checked " << dir
        << ": a run would start, and meet what is said above; nothing was changed.\n";
    return context::kExitTrouble;
  }
  err << "orvantis: checked " << dir << ": all is well, nothing to report.\n";
  return context::kExitClean;
}

}  // namespace sysop
