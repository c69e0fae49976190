// The run, in order: start-up, maintenance once per "maint" word, the walk over the message
// base, the write-back of the persona's records, the end.
#include "run/run.h"

#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "bank/collection.h"
#include "bank/readiness.h"
#include "bank/savings.h"
#include "context/account_note.h"
#include "context/exit_status.h"
#include "context/ignored_words.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "hands/relocation.h"
#include "hands/upkeep.h"
#include "run/command_table.h"
#include "run/dry_run.h"
#include "storage/journal.h"
#include "storage/overlay_file_system.h"
#include "sysop/backups.h"
#include "sysop/bulletin_write.h"
#include "sysop/check.h"
#include "sysop/history.h"
#include "sysop/player.h"
#include "sysop/report.h"
#include "sysop/restore_record.h"
#include "sysop/status.h"

namespace run {

using context::RunAccount;
using context::RunContext;

using namespace gamedb;

namespace {

// "Jun 05 1993 14:22:31": the build date and time as the banner shows them.
std::string build_stamp() {
  std::string date = __DATE__;  // "Jun  5 1993"
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  return date + " " + __TIME__;
}

// The sector of the persona's planet, 0 when it has none.
int persona_planet_sector(const RunContext& ctx) {
  return ctx.persona_planet_present() ? ctx.persona_planet.sector() : 0;
}

// One maintenance sequence. False when the run must end (its message written).
bool run_maintenance(RunContext& ctx) {
  ctx.err << "\nRunning maintenance.\n";
  if (ctx.account.maintenance_passes++ == 0) {
    ctx.account.planet_sector_before = persona_planet_sector(ctx);
  }
  hands::relocate_persona_planet(ctx);
  ctx.account.planet_sector_after = persona_planet_sector(ctx);
  hands::keep_hired_hands(ctx);
  if (ctx.config.savings_interest != 0) {
    ctx.debug_line(format("DEBUG : Galactic Bank savings  interest rate: %f\n",
                          static_cast<std::uint16_t>(ctx.config.savings_interest) / 100.0));
    if (!bank::pay_savings_interest(ctx)) return false;
  }
  if (ctx.config.loan_interest != 0) {
    ctx.debug_line(format("DEBUG : Galactic Bank lendings interest rate: %f\n",
                          static_cast<std::uint16_t>(ctx.config.loan_interest) / 100.0));
    bank::collect_debts(ctx);
  }
  return !ctx.stop_run;
}

// A group of served commands is committed once its held changes pass this many bytes (and at
// the end of the walk), so that what a night holds in memory stays flat however long it is.
constexpr std::uint64_t kGroupBytes = 1024 * 1024;
// A journal that has grown past this many bytes is cut back at the next commit: the game's
// files are synced first, so that what it held is on stable storage without it.
constexpr std::uint64_t kCheckpointBytes = 64 * 1024 * 1024;

void write_back(RunContext& ctx) {
  ctx.write_persona_planet();
  ctx.write_persona_trader();
}

// Commits the open transaction, what of the night it holds; the persona's copies are written
// into it first, so that what its steps took for the persona goes with them, and the night's
// account so far is its note, for the run that recovers it should this one not finish
// (in_history: the transaction holds the night's history line, which says it all). False when
// the run must stop (the reason reported).
bool commit(RunContext& ctx, storage::Journal* journal, const std::string& what,
            bool in_history = false) {
  write_back(ctx);
  // Refused only past the most a note may hold, which an account of a few hundred bytes never
  // comes near.
  (void)ctx.transaction.set_note(context::encode_account_note(ctx.account, in_history));
  switch (ctx.transaction.commit()) {
    case storage::Committed::kDone:
      break;
    case storage::Committed::kNotJournaled:
      ctx.trouble.report(std::string("cannot write the journal ") + storage::kJournalName +
                         storage::because(ctx.transaction.failure()) + "; " + what +
                         " did not reach the game's files, which hold everything before it. The "
                         "run stops.");
      return false;
    case storage::Committed::kNotApplied: {
      const std::string why = ctx.transaction.failure().message();
      ctx.trouble.report("cannot write " + what + " to the game's files" +
                         (why.empty() ? std::string() : " (" + why + ")") +
                         "; the run stops, and the next run writes it from " +
                         storage::kJournalName + ".");
      return false;
    }
  }
  if (journal && journal->length() > kCheckpointBytes) {
    ctx.files.forget(storage::kJournalName);  // synced at each commit
    if (!ctx.files.settle()) return false;    // each failure reported; the journal stays
    if (!journal->remove().ok()) {
      ctx.trouble.report(std::string("cannot remove ") + storage::kJournalName +
                         "; the run stops.");
      return false;
    }
  }
  return true;
}

// The walk over the message base. False when it ended early (its message written). Every
// message served is counted in the run's account. The commands are served in transactions of
// whole commands: one ends and the next begins once the held changes pass kGroupBytes; the
// last is left open for the caller to commit.
bool walk_messages(RunContext& ctx, storage::Journal* journal) {
  ctx.err << "\nChecking the messagebase.\n";
  std::uint64_t count = ctx.messages.count();
  // One record for the walk: read_message writes every byte of it.
  MessageRecord incoming;
  for (std::uint64_t k = 0; k < count; ++k) {
    if (!ctx.messages.read_message(k, incoming)) {
      ctx.trouble.report("error reading gxsmf.dat");
      return false;
    }
    if (incoming.to() == ctx.config.persona_trader && trader_record(incoming.from())) {
      service::serve_message(ctx, incoming, k, command_codes);
      if (ctx.stop_run) return false;
      if (ctx.transaction.held_bytes() >= kGroupBytes) {
        if (!commit(ctx, journal, "the commands served since the last commit")) return false;
        ctx.transaction.begin();
      }
    }
  }
  return true;
}

// The maintenance passes to run: one per "maint" word, or none with --once-a-day when the
// persona's last_day shows that maintenance already ran on the game's current day. A second
// pass on one day charges the debtors' interest again: it is said, whatever follows.
// True when the persona's last_day shows that maintenance already ran on the game's current day.
bool maintained_today(const RunContext& ctx) {
  return ctx.persona_loaded && ctx.persona.last_day() == ctx.state.current_day();
}

// True when the run has maintenance to do: a "maint" word, and no --once-a-day that skips it.
bool maintenance_due(const RunContext& ctx, const Options& options) {
  return options.maintenance_passes > 0 &&
         !(options.once_a_day == OnceADay::kYes && maintained_today(ctx));
}

int maintenance_passes(RunContext& ctx, const Options& options) {
  if (options.maintenance_passes == 0 || !maintained_today(ctx)) {
    return options.maintenance_passes;
  }
  const int day = ctx.state.current_day();
  if (options.once_a_day == OnceADay::kYes) {
    ctx.err << format(
        "orvantis: maintenance already ran on game day %d; --once-a-day skips it, the messages "
        "are still served.\n",
        day);
    return 0;
  }
  ctx.err << format(
      "orvantis: warning: maintenance already ran on game day %d; it runs again, and the "
      "debtors will be charged their interest again (--once-a-day skips it).\n",
      day);
  return options.maintenance_passes;
}

// How a run ended, which its exit status tells the scheduler.
enum class Ending {
  kClean,    // every step done, nothing failed
  kTrouble,  // the run did its work, but something failed or was damaged (reported)
  kRefused,  // refused at the start because of its input; nothing changed
  kInUse,    // another run holds the lock; nothing changed
};

int exit_status(Ending ending) {
  switch (ending) {
    case Ending::kClean:
      return context::kExitClean;
    case Ending::kTrouble:
      return context::kExitTrouble;
    case Ending::kRefused:
      return context::kExitRefused;
    case Ending::kInUse:
      return context::kExitTryLater;
  }
  return context::kExitTrouble;
}

// The start-up, and before a maintenance the bank's files it needs. A start-up that does not
// get the run going has said why first: that line is the run's reason.
Ending start(RunContext& ctx, const Options& options) {
  context::ConsoleLines& lines = ctx.err_lines.lines();
  const auto said_first = [&](Ending ending) {
    if (lines.first_line()) ctx.trouble.note_reason(*lines.first_line());
    return ending;
  };
  lines.watch_first_line();
  switch (context::start_run(ctx, options.debug, options.set_aside_journal)) {
    case context::StartUp::kReady:
      break;
    case context::StartUp::kRefused:
      return said_first(Ending::kRefused);
    case context::StartUp::kInUse:
      return said_first(Ending::kInUse);
    case context::StartUp::kFailed:
      return said_first(Ending::kTrouble);
  }
  // Only a maintenance that runs needs the bank's files: one that --once-a-day skips leaves them
  // alone, and the messages are served.
  lines.watch_first_line();
  if (maintenance_due(ctx, options) && !bank::bank_files_ready(ctx)) {
    return said_first(Ending::kRefused);
  }
  return Ending::kClean;
}

// The longest reason a summary line gives; a longer one is cut at a word.
constexpr std::size_t kReasonMost = 100;

// A reason as the summary line gives it: its first clause (up to a "; ", which says what
// follows from it), without the full stop that ends it, cut to kReasonMost characters at a
// word with "..." after it.
std::string short_reason(std::string reason) {
  if (const std::size_t semi = reason.find("; "); semi != std::string::npos) reason.resize(semi);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  if (reason.size() > kReasonMost) {
    std::size_t cut = reason.rfind(' ', kReasonMost);
    if (cut == std::string::npos || cut == 0) cut = kReasonMost;
    reason.resize(cut);
    while (!reason.empty() && (reason.back() == ',' || reason.back() == ':')) reason.pop_back();
    reason += "...";
  }
  return reason;
}

// The summary line of every run on the error stream: when it began (local time) and in which
// directory, what it served, the maintenance passes it ran, its exit status and how long it
// took. The night's account follows it when the run did something, the whole night's when
// part of it was recovered from a run that did not finish (the summary is this run's alone).
void write_summary(RunContext& ctx, int status, std::time_t began,
                   std::chrono::steady_clock::time_point started) {
  const double seconds = std::chrono::duration<double>(ctx.clock.steady_now() - started).count();
  const std::tm t = ctx.clock.local_time(began);
  const RunAccount& account = ctx.account;
  const int done = account.commands_done() - account.recovered.done;
  const int refused = account.commands_refused() - account.recovered.refused;
  const int served = done + refused;
  const int passes = account.maintenance_passes - account.recovered.maintenance_passes;
  // A status other than 0 says what made it so, the first reason of the run.
  std::string why;
  if (status != context::kExitClean && !ctx.trouble.reason().empty()) {
    why = ": " + short_reason(ctx.trouble.reason()) + ";";
  } else {
    why = ",";
  }
  ctx.err << format("orvantis: %04d-%02d-%02d %02d:%02d:%02d %s: ", t.tm_year + 1900, t.tm_mon + 1,
                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, caret_notation(ctx.dir_shown).c_str())
          << format(
                 "%d command%s served (%d done, %d refused), %d maintenance pass%s, exit "
                 "status %d%s %.2f s.\n",
                 served, served == 1 ? "" : "s", done, refused, passes, passes == 1 ? "" : "es",
                 status, why.c_str(), seconds);
  for (const std::string& line : context::account_lines(account)) ctx.err << line;
}

}  // namespace

int run_with_options(RunContext& ctx, const Options& options,
                     const std::function<void()>& before_end) {
  const std::chrono::steady_clock::time_point started = ctx.clock.steady_now();
  const std::time_t began = ctx.clock.now();
  // The banner is the game's own two lines, "Version 2.7" included, whatever this build's
  // version (ORVANTIS_VERSION) is: scripts of a board read it as the game has it.
  ctx.err << "Orvantis, A Zor Menth simulator for GX4700 1.03, batch companion\n"
          << "Version 2.7, Compiled at " << build_stamp() << ".\n";
  context::say_ignored_words(ctx, options.ignored);
  ctx.random.seed(static_cast<std::uint32_t>(began) & 0xffffu);

  // The journal of the run's transactions; none in a dry run, whose changes stay in memory.
  std::optional<storage::Journal> journal;
  if (options.dry_run != DryRun::kYes) {
    journal.emplace(ctx.files, storage::new_journal_header(began));
    ctx.transaction.set_journal(&*journal);
  }
  storage::Journal* const journal_of_run = journal ? &*journal : nullptr;

  Ending ending = start(ctx, options);
  const bool run_started = ending == Ending::kClean;
  if (ending == Ending::kClean) {
    bool going = true, backed_up = true;
    const int passes = maintenance_passes(ctx, options);
    // The game's files are backed up before the first change of a maintenance (a dry run says
    // it would); a backup that cannot be made stops the run with nothing changed.
    if (passes > 0) {
      if (options.dry_run == DryRun::kYes) {
        sysop::tell_dry_run_backup(ctx);
      } else {
        going = backed_up = sysop::back_up_before_maintenance(ctx);
      }
    }
    if (going && passes > 0) {
      // The whole maintenance is one transaction. Also after an early end of it, what it did
      // is kept.
      ctx.transaction.begin();
      for (int pass = 0; going && pass < passes; ++pass) going = run_maintenance(ctx);
      going = commit(ctx, journal_of_run, "the maintenance") && going;
    }
    if (going) {
      ctx.transaction.begin();
      going = walk_messages(ctx, journal_of_run);
    }
    // Also after an early end of maintenance or of the walk: what the commands served so far
    // did and took for the persona is kept. The night's line of the history, the last thing
    // the run writes, goes in the same transaction (a dry run writes none: it would change the
    // directory). A backup that failed has left the files as they were, and the run writes
    // nothing, as a run refused at the start.
    if (backed_up && !ctx.transaction.failed()) {
      if (!ctx.transaction.open_transaction()) ctx.transaction.begin();
      write_back(ctx);
      const bool in_history = options.dry_run == DryRun::kNo && sysop::append_history(ctx, began);
      going = commit(ctx, journal_of_run, "the night's last changes", in_history) && going;
    }
    ending = going ? Ending::kClean : Ending::kTrouble;
  }
  // Still under the lock on gxdata.dat.
  if (before_end) before_end();
  // Status 0 means on disk: what the run changed is synced through the files the run still
  // holds, under the lock, which is dropped only when they are closed after it: no other run
  // starts on files still settling. Then the journal is no longer needed (a transaction it
  // could not take never reached the files). A failed sync or close is reported and ends the
  // run with trouble; the journal stays then, and after a commit that did not reach the files
  // whole, for the next run to write again what it holds.
  ctx.files.forget(storage::kJournalName);  // synced at each commit
  const bool settled = ctx.files.settle();
  if (journal && journal->open()) {
    if (!settled || ctx.transaction.journal_needed()) {
      ctx.trouble.report(std::string(storage::kJournalName) +
                         " was kept: the next run writes what it holds again.");
    } else if (!journal->remove().ok()) {
      ctx.trouble.report(std::string("cannot remove ") + storage::kJournalName +
                         "; the next run writes what it holds again.");
    }
  }
  // The callers' bulletins tell the game as the run left it, read under the lock.
  if (run_started) {
    sysop::bulletins_after_run(ctx, options.bulletin_path, ctx.account.did_something(),
                               options.dry_run == DryRun::kYes);
  }
  context::end_run(ctx);
  if (ending == Ending::kClean && ctx.trouble.damaged()) ending = Ending::kTrouble;
  int status = exit_status(ending);
  // Lines lost on standard output make the run end non-zero (the program's entry checks the
  // console once more): the summary says so already.
  ctx.out.flush();
  if (!ctx.out.good() && status == context::kExitClean) {
    status = context::kExitTrouble;
    ctx.trouble.note_reason("lines were lost on standard output");
  }
  write_summary(ctx, status, began, started);
  return status;
}

int run_orvantis(RunContext& ctx, const std::vector<std::string>& words) {
  const Options options = parse_options(words);
  if (options.action != Action::kRun) {
    ctx.err << options.error << "\n" << kUsage;
    return context::kExitRefused;
  }
  return run_with_options(ctx, options);
}

int run_in_directory(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                     const Options& options, const std::string& dir_shown,
                     const std::function<void(RunContext&)>& prepare) {
  std::optional<storage::OverlayFileSystem> overlay;
  if (options.dry_run == DryRun::kYes) overlay.emplace(fs);
  std::map<std::string, storage::OverlayFileSystem::Change> changes;
  int status;
  {
    RunContext ctx(overlay ? *overlay : fs, out, err);
    ctx.dir_shown = dir_shown;
    if (prepare) prepare(ctx);
    // A dry run's changes are read while the run still holds the lock.
    std::function<void()> before_end;
    if (overlay) before_end = [&] { changes = overlay->changes(); };
    status = run_with_options(ctx, options, before_end);
  }
  if (overlay) {
    const bool refused = status == context::kExitRefused || status == context::kExitTryLater;
    report_dry_run(changes, dir_shown, refused ? DryRunEnd::kRefused : DryRunEnd::kRan, err);
  }
  return status;
}

namespace {

// The game directory must be one: a missing one, a file or one that cannot be reached gets one
// line (not the five missing files), and the run does not start. Nothing when it is one.
std::optional<std::string> no_game_directory(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(dir, ec);
  if (std::filesystem::is_directory(st)) return std::nullopt;
  if (st.type() == std::filesystem::file_type::not_found) {
    return "orvantis: the game directory " + dir + " does not exist; nothing was changed.";
  }
  if (ec) {
    return "orvantis: cannot reach the game directory " + dir + ": " + ec.message() +
           "; nothing was changed.";
  }
  return "orvantis: " + dir +
         " is not a directory; give the game's directory with -C DIR. Nothing was changed.";
}

}  // namespace

int orvantis_main(int argc, char** argv, context::Console console, const context::Clock& clock) {
  const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.action) {
    case Action::kHelp:
      std::cout << kUsage;
      return context::kExitClean;
    case Action::kVersion:
      std::cout << kVersion;
      return context::kExitClean;
    case Action::kUsageError:
      std::cerr << options.error << "\n" << kUsage;
      return context::kExitRefused;
    case Action::kRun:
    case Action::kStatus:
    case Action::kReport:
    case Action::kCheck:
    case Action::kRestore:
    case Action::kBulletin:
    case Action::kPlayer:
      break;
  }
  const std::string dir = options.dir.empty() ? std::string(".") : options.dir;
  // The directory as a sysop finds it again: absolute, with no "." or ".." and no symlink.
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::weakly_canonical(dir, ec);
  if (std::optional<std::string> none = no_game_directory(dir)) {
    std::cerr << *none << "\n";
    if (options.action == Action::kCheck) {
      sysop::say_check_refused(ec ? dir : shown.string(), std::cerr);
    } else if (options.dry_run == DryRun::kYes) {
      report_dry_run({}, ec ? dir : shown.string(), DryRunEnd::kRefused, std::cerr);
    }
    return context::kExitRefused;
  }
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(dir);
  const std::string dir_shown = ec ? dir : shown.string();
  if (options.action == Action::kStatus) {
    return sysop::show_status(*fs, std::cout, std::cerr, dir_shown, dir);
  }
  if (options.action == Action::kPlayer) {
    return sysop::show_player(*fs, std::cout, std::cerr, dir_shown, dir, options.player);
  }
  if (options.action == Action::kReport) {
    const std::tm made = clock.local_now();
    return sysop::write_report(*fs, std::cout, std::cerr, options.report_file, dir_shown, dir,
                               made);
  }
  const auto prepare = [&](RunContext& ctx) {
    ctx.console = console;
    ctx.dir_path = dir;
    ctx.clock = clock;
  };
  if (options.action == Action::kCheck) {
    return sysop::check_directory(*fs, std::cout, std::cerr, options.ignored, dir_shown, prepare);
  }
  if (options.action == Action::kRestore) {
    return sysop::restore_and_record(*fs, std::cout, std::cerr, options.restore, dir_shown,
                                     prepare);
  }
  if (options.action == Action::kBulletin) {
    return sysop::bulletin_main(*fs, std::cout, std::cerr, options.bulletin_path, dir_shown,
                                prepare);
  }
  return run_in_directory(*fs, std::cout, std::cerr, options, dir_shown, prepare);
}

}  // namespace run
