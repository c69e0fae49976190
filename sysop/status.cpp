// Reading the game's standing, and the lines of orvantis --status.
#include "sysop/status.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "context/counted.h"
#include "context/exit_status.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "storage/journal.h"
#include "storage/overlay_file_system.h"
#include "storage/recovery.h"

namespace sysop {

using context::counted;

namespace {

// Reads the nights wanted of the history into history through ctx.fs, and reports what cannot
// be read, and the damage found in what was read, through ctx.trouble: the page is still made
// of what could be read.
void read_history_shown(context::RunContext& ctx, const HistoryNights& wanted,
                        std::optional<History>& history) {
  if (storage::Status read = read_history(ctx.fs, wanted, history); !read) {
    ctx.trouble.report(std::string("cannot read ") + kHistoryFile + storage::because(read) +
                       "; nothing of it is shown.");
    return;
  }
  if (!history) return;
  if (history->no_header) {
    ctx.trouble.report(std::string(kHistoryFile) +
                       " does not begin with a header line: it is damaged, and nothing of it "
                       "is shown. Rename it to begin a new history.");
  }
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
    ctx.trouble.report(std::string(kHistoryFile) + " is damaged: its last " +
                       std::to_string(wanted.limit / (1024 * 1024)) +
                       " MiB hold fewer nights than are shown, as no history that Orvantis "
                       "writes can; nothing before them was read.");
  }
}

}  // namespace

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

int read_game_standing(storage::FileSystem& fs, std::ostream& err, const std::string& dir_shown,
                       const std::string& dir_path, const HistoryNights& history,
                       GameStanding& out) {
  // Every write is kept in memory: the directory cannot change, whatever is read.
  storage::OverlayFileSystem overlay(fs);
  std::ostringstream no_echo;
  int status = context::kExitClean;
  {
    context::RunContext ctx(overlay, no_echo, err);
    ctx.dir_shown = dir_shown;
    ctx.dir_path = dir_path;
    switch (context::start_run(ctx, context::Debug::kOff)) {
      case context::StartUp::kReady:
        break;
      case context::StartUp::kRefused:
        status = context::kExitRefused;
        break;
      case context::StartUp::kInUse:
        status = context::kExitTryLater;
        break;
      case context::StartUp::kFailed:  // recovery in memory failed part way (said on err)
        status = context::kExitRefused;
        break;
    }
    if (status == context::kExitClean) {
      out.dir_shown = dir_shown;
      out.game_day = ctx.state.current_day();
      if (ctx.persona_loaded) {
        out.last_maintenance = ctx.persona.last_day();
        out.maintenance_due = ctx.persona.last_day() != ctx.state.current_day();
      }
      // The real directory's journal: the overlay's recovery has put it away in memory.
      out.journal_pending = fs.exists(storage::kJournalName);
      out.journal_committed = out.journal_pending && storage::journal_has_committed_work(fs);
      out.bank = bank::read_bank_standing(ctx);
      out.planet_number = ctx.config.persona_planet_number;
      if (ctx.persona_planet_present()) out.planet = ctx.persona_planet;
      if (history.nights > 0) read_history_shown(ctx, history, out.history);
      if (ctx.trouble.damaged()) status = context::kExitTrouble;
    }
    context::end_run(ctx);  // the lock goes with gxdata.dat
  }
  if ((status == context::kExitClean || status == context::kExitTrouble) &&
      fs.exists(kBackupsFolder)) {
    out.backups = list_backups(fs, &out.backups_left_alone);
  }
  return status;
}

int show_status(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                const std::string& dir_shown, const std::string& dir_path) {
  GameStanding standing;
  // The lines shown tell nothing of the history: none of it is read.
  const int status = read_game_standing(fs, err, dir_shown, dir_path, {}, standing);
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
         (s.maintenance_due ? "; tonight's is due.\n" : "; tonight's has run.\n");
  } else {
    t += "Last maintenance: unknown (the persona's record cannot be read).\n";
  }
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
  if (!s.backups_left_alone.empty()) {
    t += "  Also there, no backup (no valid manifest), left alone:";
    for (const std::string& name : s.backups_left_alone) t += " " + caret_notation(name);
    t += "\n";
  }
  return t;
}

}  // namespace sysop
