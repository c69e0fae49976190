// Reading the game's standing, and the lines of orvantis --status.
#include "sysop/status.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "context/counted.h"
#include "context/exit_status.h"
#include "context/run_account.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "storage/journal.h"
#include "storage/recovery.h"
#include "sysop/read_only_run.h"

namespace sysop {

using context::counted;

namespace {

// Reads the nights wanted of the history into history through ctx.fs (none, and no columns,
// when there is no file yet), and reports what cannot be read (history then empty), and the
// damage found in what was read, through ctx.trouble: the page is still made of what could be
// read.
void read_history_shown(context::RunContext& ctx, const HistoryNights& wanted,
                        std::optional<History>& history) {
  // A failed read ends here with history empty, and status_text then leaves out the last night's
  // line altogether; the reported trouble is what tells the sysop why.
  if (storage::Status read = read_history(ctx.fs, wanted, history); !read.ok()) {
    ctx.trouble.report(std::string("cannot read ") + kHistoryFile + storage::because(read) +
                       "; nothing of it is shown.");
    return;
  }
  // An empty History is put in place so that a missing file differs from an unreadable one:
  // last_night_line answers the first with "none yet" and is not called for the second.
  if (!history) {  // no history yet: one without a night
    history.emplace();
    return;
  }
  if (history->no_header) {
    ctx.trouble.report(std::string(kHistoryFile) +
                       " does not begin with a header line: it is damaged, and nothing of it "
                       "is shown. Rename it to begin a new history.");
  }
  // The checks from the header on do not exclude one another: a history can be reported for more
  // than one kind of damage in the same reading.
  if (history->damaged_lines > 0) {
    const bool one = history->damaged_lines == 1;
    ctx.trouble.report(std::string(kHistoryFile) +
                       " is damaged: " + counted(history->damaged_lines, "line", "lines") +
                       " of the nights read " + (one ? "cannot be a line" : "cannot be lines") +
                       " of the history (another count of fields than its header's, longer than " +
                       std::to_string(kHistoryLineLimit) +
                       " bytes, or cut short by a crash); left out.");
  }
  if (history->unread_start) {
    // The limit is in bytes and the integer division keeps whole MiB only, so a limit that is no
    // multiple of 1024 * 1024 is shown rounded down.
    ctx.trouble.report(std::string(kHistoryFile) + " is damaged: its last " +
                       std::to_string(wanted.limit / (1024 * 1024)) +
                       " MiB hold fewer nights than are shown, as no history that Orvantis "
                       "writes can; nothing before them was read.");
  }
}

// The commands that the runs of night served, done and refused, by the history's account.
std::int64_t commands_served(const History& h, const Night& night) {
  // The account's codes and the extra "other" each name two columns, in lower case: PO is counted
  // from po_done and po_refused. A column the history lacks, or a field that gives no number, adds
  // 0, so histories with fewer columns still give a sum. Two runs of a night with 2 and 5 in
  // po_done, and no other counts, make 7.
  std::vector<std::string> codes(context::kAccountCodes.begin(), context::kAccountCodes.end());
  codes.emplace_back("other");
  std::int64_t served = 0;
  for (std::string code : codes) {
    // The loop variable is a copy, so codes keeps its case. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t r : night.rows) {
      served +=
          h.number(r, code + "_done").value_or(0) + h.number(r, code + "_refused").value_or(0);
    }
  }
  return served;
}

// The line on the last night of the history (its last game day): its runs, when they ran and
// the commands they served, and a restore that came last; none for a history that could not
// be read.
std::string last_night_line(const History& h) {
  if (h.no_header) return {};
  const std::vector<Night> nights = nights_of(h);
  if (nights.empty()) {
    // With lines left out or the start unread, the absence of nights proves nothing about whether
    // any were played, so "none yet" is said only of a history without such damage.
    return h.damaged_lines > 0 || h.unread_start
               ? std::string()
               : std::string("Last night: none yet in ") + kHistoryFile + ".\n";
  }
  const Night& n = nights.back();
  // The runs alone: a line with a note (a restore's) is no run.
  std::vector<std::size_t> runs;
  // A night whose lines all carry notes leaves runs empty: the line then counts no runs and gives
  // no time, since neither condition on the size below holds.
  for (std::size_t r : n.rows) {
    if (h.text(r, "note").empty()) runs.push_back(r);
  }
  const auto when = [&](std::size_t r) { return h.text(r, "date") + " " + h.text(r, "time"); };
  std::string t = "Last night: game day " + n.game_day + ", " +
                  (h.last_night_cut ? "its last " : "") + counted(runs.size(), "run", "runs");
  if (runs.size() == 1) t += " at " + when(runs.front());
  if (runs.size() > 1) t += " from " + when(runs.front()) + " to " + when(runs.back());
  t += ", " + counted(commands_served(h, n), "command", "commands") + " served";
  // What came after its last run: a restore, which the figures below show.
  const std::string note = h.text(n.rows.back(), "note");
  // Only a note on the night's very last line is told; a restore followed by another run of the
  // same night goes unmentioned here. The note is text from a file, hence the caret notation.
  if (!note.empty()) t += "; then, at " + when(n.rows.back()) + ", " + gamedb::caret_notation(note);
  return t + ".\n";
}

}  // namespace

// The order here is the order in which status_text lists the amounts. The colonists' sum starts
// from a 64-bit value, so that adding the three groups is done in 64 bits.
std::vector<Wealth> planet_wealth(const gamedb::PlanetRecord& p) {
  return {{"credits", static_cast<std::int64_t>(p.credits())},
          {"fuel ore", p.fuel_ore()},
          {"organics", p.organics()},
          {"equipment", p.equipment()},
          {"colonists",
           std::int64_t{p.colonists_fuel()} + p.colonists_organics() + p.colonists_equipment()},
          {"fighters", p.fighters()},
          {"shields", p.shields()}};
}

// Fills out in two steps: the callback takes the figures from the run's context, then the backups
// are listed from fs itself. A part that could not be read stays an empty optional, which
// status_text words as unknown or unreadable, so out should come in freshly made.
int read_game_standing(storage::FileSystem& fs, std::ostream& err, const std::string& dir_shown,
                       const std::string& dir_path, const HistoryNights& history,
                       GameStanding& out) {
  // What the run would print as its ordinary output is collected here and dropped; only err
  // reaches the caller.
  std::ostringstream no_echo;
  const int status =
      read_only_run({fs, no_echo, err, dir_shown, dir_path}, [&](context::RunContext& ctx) {
        out.dir_shown = dir_shown;
        out.game_day = ctx.state.current_day();
        // Without the persona's record last_maintenance stays empty and maintenance_due is not
        // set. With it, a last day of 99 on game day 100 means due, and 100 means done.
        if (ctx.persona_loaded) {
          out.last_maintenance = ctx.persona.last_day();
          out.maintenance_due = ctx.persona.last_day() != ctx.state.current_day();
        }
        // The real directory's journal: the overlay's recovery has put it away in memory.
        out.journal_pending = fs.exists(storage::kJournalName);
        out.journal_committed = out.journal_pending && storage::journal_has_committed_work(fs);
        out.bank = bank::read_bank_standing(ctx);
        // The number is kept even when the planet is absent, since status_text needs it to tell no
        // planet configured (0) from a configured one that does not exist.
        out.planet_number = ctx.config.persona_planet_number;
        if (ctx.persona_planet_present()) out.planet = ctx.persona_planet;
        if (history.nights > 0) read_history_shown(ctx, history, out.history);
        return context::kExitClean;
      });
  // A missing folder leaves backups empty as an optional, while a folder without backups gives an
  // empty list; status_text has a line for each.
  if ((status == context::kExitClean || status == context::kExitTrouble) &&
      fs.exists(kBackupsFolder)) {
    out.backups = list_backups(fs, &out.backups_left_alone);
  }
  return status;
}

int show_status(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                const std::string& dir_shown, const std::string& dir_path) {
  GameStanding standing;
  // Of the history, the last night alone: its runs and the commands they served.
  const int status =
      read_game_standing(fs, err, dir_shown, dir_path, {1, kLastNightRunsCounted}, standing);
  // A reading that ended in trouble still shows what it got; after any other failure out receives
  // no text, and the status alone is returned with what err was told.
  if (status == context::kExitClean || status == context::kExitTrouble)
    out << status_text(standing);
  out.flush();
  return status;
}

std::string status_text(const GameStanding& s) {
  using gamedb::caret_notation;
  std::string t = "Game directory: " + caret_notation(s.dir_shown) + "\n";
  t += "Game day: " + std::to_string(s.game_day) + "\n";
  if (s.last_maintenance) {
    t += "Last maintenance: game day " + std::to_string(*s.last_maintenance) +
         (s.maintenance_due ? "; game day " + std::to_string(s.game_day) + "'s is due.\n"
                            : "; this game day's has run.\n");
  } else {
    t += "Last maintenance: unknown (the persona's record cannot be read).\n";
  }
  if (s.history) t += last_night_line(*s.history);
  // Three cases: no journal, one with committed work, and one with none. For the second the bank's
  // figures already include that work, because they were read after the overlay's recovery.
  if (!s.journal_pending) {
    t += "Journal: none pending.\n";
  } else if (s.journal_committed) {
    t += std::string("Journal: ") + storage::kJournalName +
         " holds the committed work of a run that did not finish; the next run writes it "
         "again first (the figures below show it done).\n";
  } else {
    t += std::string("Journal: ") + storage::kJournalName +
         " is present with nothing committed in it; the next run removes it.\n";
  }
  const bank::BankStanding& b = s.bank;
  // Tests whether there is a figure, not its size: savings of 0 are shown as 0 credits, and only
  // an empty optional means an unreadable file.
  if (b.savings) {
    t += "Savings: " + counted(*b.savings, "credit", "credits") + " in " +
         counted(b.savers, "account", "accounts") + ".\n";
  } else {
    t += "Savings: galabank.dat cannot be read.\n";
  }
  if (b.loans) {
    t += "Loans outstanding: " + counted(*b.loans, "credit", "credits") + " owed by " +
         counted(b.debtors_in_all(), "debtor", "debtors") + ".\n";
    t += "Debtors by stage:";
    // Names and counts are paired by index, so kDebtStageNames and debtors must keep the same
    // order of stages.
    for (std::size_t i = 0; i < bank::kDebtStages; ++i) {
      t += std::string(i == 0 ? " " : ", ") + std::string(bank::kDebtStageNames[i]) + " " +
           std::to_string(b.debtors[i]);
    }
    t += ".\n";
    if (b.damaged_loans > 0) {
      t += "Damaged ledger records: " + std::to_string(b.damaged_loans) +
           " (left out of the figures above).\n";
    }
  } else {
    t += "Loans outstanding: gxloans.dat cannot be read.\n";
  }
  if (s.planet) {
    const gamedb::PlanetRecord& p = *s.planet;
    t += "Persona's planet: " + std::to_string(s.planet_number) + " " + caret_notation(p.name()) +
         " in sector " + std::to_string(p.sector()) + ":";
    bool first = true;
    for (const Wealth& w : planet_wealth(p)) {
      t += std::string(first ? " " : ", ") + std::to_string(w.amount) + " " + w.name;
      first = false;
    }
    t += ".\n";
  } else if (s.planet_number == 0) {
    t += "Persona's planet: none (orvantis.cfg sets no prec).\n";
  } else {
    t += "Persona's planet: planet " + std::to_string(s.planet_number) + " does not exist.\n";
  }
  if (!s.backups) {
    t += std::string("Backups: none (no folder ") + kBackupsFolder + ").\n";
  } else if (s.backups->empty()) {
    t += std::string("Backups: none in ") + kBackupsFolder + ".\n";
  } else {
    t += "Backups: " + std::to_string(s.backups->size()) + " in " + kBackupsFolder + ":\n";
    for (const BackupKept& kept : *s.backups) {
      t += "  " + caret_notation(kept.name) + "  game day " + std::to_string(kept.day) + ", " +
           counted(kept.files.size(), "file", "files") + "\n";
    }
  }
  // Stands apart from the three cases above, so that folders left alone are named even when no
  // valid backup was found beside them.
  if (!s.backups_left_alone.empty()) {
    t += "  Also there, no backup (no valid manifest), left alone:";
    for (const std::string& name : s.backups_left_alone) t += " " + caret_notation(name);
    t += "\n";
  }
  return t;
}

}  // namespace sysop
