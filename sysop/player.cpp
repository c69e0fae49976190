// Reading one player's standing from the game's files, and the lines of orvantis --player.
#include "sysop/player.h"

#include <array>
#include <cmath>
#include <memory>
#include <sstream>

#include "bank/accounts.h"
#include "bank/ledger.h"
#include "context/context.h"
#include "context/counted.h"
#include "context/exit_status.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "gamedb/roster.h"
#include "service/trader_search.h"
#include "sysop/read_only_run.h"
#include "sysop/status.h"

namespace sysop {

namespace {

using context::counted;
using gamedb::caret_notation;

// Whole credits of an amount kept with its fractions, as the status shows them.
std::int64_t whole(double credits) { return static_cast<std::int64_t>(std::floor(credits)); }

// A message text as a sysop reads it: each display code (a tilde and the character after
// it) taken out, then in caret notation.
std::string readable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A code is matched on the raw text, before caret notation, so a control character after a
    // tilde goes out with it. "a~1b" gives "ab", and "~~" gives nothing. A tilde that ends the
    // text has no character after it and is kept.
    if (text[i] == '~' && i + 1 < text.size()) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return caret_notation(out);
}

// What debt collection does to a debtor at each stage, at each maintenance.
constexpr std::array<const char*, bank::kDebtStages> kStageDoes = {
    "charged interest only",
    "charged interest and warned",
    "charged interest, and a bounty is put on him",
    "charged interest, and fighters are sent against him",
    "charged interest, fighters are sent, and his credits, goods and a planet are taken",
};

// The traders of the slots 2 to 151 with the names they hold (the persona's from its copy).
std::vector<PlayerMatch> every_trader(context::RunContext& ctx, bool& whole_table) {
  const service::TraderSlots slots(ctx);
  std::vector<PlayerMatch> traders;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    traders.push_back({service::TraderSlots::trader(i), slots.record(i).name()});
  }
  // Handed back beside the list because a table cut short still gives the traders read so far;
  // show_player searches those and reports the rest.
  whole_table = slots.whole();
  return traders;
}

// A bank file opened for reading through the run's file system; nothing when it is not there
// (found false) or cannot be opened (reported).
std::unique_ptr<storage::File> open_bank_file(context::RunContext& ctx, const char* name,
                                              bool& found) {
  std::unique_ptr<storage::File> file;
  const storage::Status opened = ctx.fs.open(name, storage::OpenMode::kRead, file);
  // Three outcomes reach the caller. An open file gives found true; a file that is not there gives
  // found false and no report; any other failure gives found true with a null file, and is
  // reported below. Callers must test the pointer before they look at found.
  found = file != nullptr || !opened.is_not_found();
  if (!file && found) {
    ctx.trouble.report(std::string("cannot open ") + name + " for reading" +
                       storage::because(opened) + "; its figures are unknown.");
  }
  return file;
}

// Fills s step by step, and a part that cannot be read does not stop the others. Planets, messages
// and grudges are appended without clearing, so s must come in fresh, as show_player passes it.
void read_player(context::RunContext& ctx, std::int16_t trader, PlayerStanding& s) {
  s.trader = trader;
  s.game_day = ctx.state.current_day();
  s.loan_interest = ctx.config.loan_interest;
  // When the record cannot be loaded, s.record stays as it came in and the rest is still read by
  // trader number.
  if (std::optional<gamedb::TraderRecord> rec = ctx.load_trader(trader)) s.record = *rec;

  const std::vector<std::optional<gamedb::PlanetRecord>> planets =
      ctx.load_planets(1, gamedb::kPlanetCount);
  for (std::size_t i = 0; i < planets.size(); ++i) {
    const std::optional<gamedb::PlanetRecord>& p = planets[i];
    // The owner alone is not enough: a planet whose sector is 0 is left out even if its owner
    // field still names this trader.
    if (p && p->sector() != 0 && p->owner() == trader) {
      // The load starts at planet 1, so planets[0] is planet 1 and the number is the index plus
      // one.
      s.planets.push_back({static_cast<int>(i) + 1, *p});
    }
  }

  bool found = false;
  if (std::unique_ptr<storage::File> bank = open_bank_file(ctx, bank::kBankFile, found)) {
    bank::AccountEntry entry;
    // Savings stay unset when the file or the account cannot be read, which player_text tells
    // apart from a balance of 0.
    if (bank::read_account(*bank, ctx.trouble, trader, entry)) s.savings = entry.balance();
  }
  if (std::unique_ptr<storage::File> ledger = open_bank_file(ctx, bank::kLedgerFile, found)) {
    bank::LoanRecord loan;
    if (bank::read_loan(*ledger, ctx.trouble, trader, loan)) {
      s.ledger_read = true;
      // The loan's figures are copied even when it is damaged; loan_text tests this flag before it
      // uses them.
      s.loan_damaged = bank::loan_damage(trader, loan) != bank::LoanDamage::kNone;
      s.loan_day = loan.loan_day();
      s.owed = loan.owed();
    }
  } else if (!found) {
    // Reached only when no file was opened. A ledger that is there but would not open has found
    // true, so it skips this and is not taken for "no loan".
    s.ledger_read = true;  // no ledger: no loan
  }

  const std::uint64_t count = ctx.messages.count();
  for (std::uint64_t k = 0; k < count; ++k) {
    gamedb::MessageRecord m;
    // The first message that fails ends the scan, but those gathered before it are kept, and
    // messages_read tells player_text to say that the list is cut short.
    if (!ctx.messages.read_message(k, m)) {
      ctx.trouble.report("cannot read message " + std::to_string(k) +
                         " of gxsmf.dat; the persona's messages after it are not shown.");
      s.messages_read = false;
      break;
    }
    if (m.from() == ctx.config.persona_trader && m.to() == trader) {
      s.messages.push_back({k, m.date(), m.time(), m.text()});
    }
  }

  // Every grudge slot of records 0 to 40, as IN counts them.
  std::array<gamedb::FerrengiRecord, gamedb::kRosterRecords> ferrengi{};
  gamedb::FerrengiRoster roster(ctx.game_files.file("ferrengi.dat"), ctx.trouble);
  // Only the first arrived entries come from the file, so the loop below stops there and not at
  // the array's end. With 38 of 41 read, the report names 3 missing.
  const std::size_t arrived = roster.read_block(0, ferrengi);
  if (arrived < ferrengi.size()) {
    ctx.trouble.report("ferrengi.dat holds fewer than 41 records; the grudges of the " +
                       std::to_string(ferrengi.size() - arrived) + " missing are not counted.");
    s.grudges_read = false;
  }
  for (std::size_t n = 0; n < arrived; ++n) {
    const gamedb::FerrengiRecord& f = ferrengi[n];
    // Each comparison adds 0 or 1, so one ferrengi that names this trader in two of its three
    // slots counts as 2.
    const int held = (f.grudge1() == trader) + (f.grudge2() == trader) + (f.grudge3() == trader);
    if (held > 0) s.grudges.push_back({static_cast<int>(n), f.name(), held});
  }
}

// Where a trader is, by his location field.
std::string location_text(std::int16_t location) {
  if (location == 0) return "in no sector (his slot is marked empty)";
  // A location above 1000 is a sector plus 1000: 1500 is a planet in sector 500, while 1000 itself
  // is still read as a sector.
  if (location > 1000) return "landed on a planet in sector " + std::to_string(location - 1000);
  return "in sector " + std::to_string(location);
}

// The order of the tests matters: an unread ledger, then a damaged record, then loan day 0 for no
// loan. Only after all three are the figures fit to reckon with.
std::string loan_text(const PlayerStanding& s) {
  if (!s.ledger_read) return "Loan: gxloans.dat cannot be read.\n";
  if (s.loan_damaged) {
    return "Loan: his record of gxloans.dat holds what no loan can have made; the bank leaves "
           "it alone.\n";
  }
  if (s.loan_day == 0) return "Loan: none.\n";
  const std::int16_t today = static_cast<std::int16_t>(s.game_day);
  // The subtraction is done in int and cut back to 16 bits. On game day 120, a loan of day 100 is
  // 20 days old.
  const auto days = static_cast<std::int16_t>(today - s.loan_day);
  const bank::DebtStage stage = bank::debt_stage(today, s.loan_day);
  // The stage indexes both the bank's names and kStageDoes, so the texts there must keep the order
  // of the stages. An entry left out would leave a null pointer at the end of the array, which
  // must not be added to a string.
  const auto at = static_cast<std::size_t>(stage);
  std::string t = "Loan: " + counted(whole(s.owed), "credit", "credits") + " owed since game day " +
                  std::to_string(s.loan_day) + ", " + counted(days, "day", "days") + "; stage " +
                  std::string(bank::kDebtStageNames[at]) + " (" + kStageDoes[at] + ")";
  // The rate is kept in hundredths of a percent, so 1250 prints as 12.50. The cast reads it as
  // unsigned, so it is not printed as negative.
  t += gamedb::format(", %.2f percent interest at each maintenance.\n",
                      static_cast<std::uint16_t>(s.loan_interest) / 100.0);
  // The last stage has no next one; this test also keeps at + 1 inside the table of first days.
  if (at + 1 < bank::kDebtStages) {
    const int first = bank::kDebtStageFirstDays[at + 1];
    // If the next stage began at 30 days and the loan were 20 days old on game day 120, this would
    // be 10 and the line would name game day 130.
    const int in = first - days;
    t += "  Next: stage " + std::string(bank::kDebtStageNames[at + 1]) + " at " +
         std::to_string(first) + " days, on game day " + std::to_string(s.game_day + in) +
         " (the maintenance " + counted(in, "day", "days") + " from now), unless he pays back.\n";
  } else {
    t += "  Next: the same at each maintenance until he pays back.\n";
  }
  return t;
}

// The one trader a piece names, or the line that says why there is none.
struct Chosen {
  // Set only when there is exactly one match; otherwise it is empty and why holds the text, so
  // callers test this first.
  std::optional<PlayerMatch> player;
  std::string why;  // the lines on err when there is none
};

// The most names listed when several hold the piece given.
constexpr std::size_t kMatchesListed = 20;

Chosen choose(const std::vector<PlayerMatch>& matches, const std::string& piece) {
  Chosen c;
  const std::string shown = caret_notation(piece);
  if (matches.empty()) {
    c.why = "No player's name holds \"" + shown + "\".\n";
  } else if (matches.size() > 1) {
    c.why = std::to_string(matches.size()) + " players' names hold \"" + shown +
            "\"; give more of the name:\n";
    for (std::size_t i = 0; i < matches.size() && i < kMatchesListed; ++i) {
      const PlayerMatch& m = matches[i];
      c.why += "  " + caret_notation(m.name) + " (trader " + std::to_string(m.trader) + ")\n";
    }
    // With 23 matches, 20 are listed and this line adds "and 3 more".
    if (matches.size() > kMatchesListed) {
      c.why += "  and " + std::to_string(matches.size() - kMatchesListed) + " more\n";
    }
  } else {
    c.player = matches.front();
  }
  return c;
}

}  // namespace

// Compares in capitals on both sides, so the case of the piece does not matter. The names returned
// keep their own spelling and the order of the list given.
std::vector<PlayerMatch> match_players(const std::vector<PlayerMatch>& traders,
                                       const std::string& piece, std::int16_t persona) {
  const std::string wanted = service::to_capitals(piece);
  std::vector<PlayerMatch> found, whole_names;
  // An empty piece would be found in every name, so it has to match nobody here.
  if (wanted.empty()) return found;
  for (const PlayerMatch& t : traders) {
    if (t.trader == persona) continue;
    const std::string name = service::to_capitals(t.name);
    if (name.find(wanted) == std::string::npos) continue;
    found.push_back(t);
    if (name == wanted) whole_names.push_back(t);
  }
  // A full name wins over longer names that hold it: "al" with traders Al and Alba gives Al alone.
  // If two traders are both named Al, neither is preferred and all matches go back, for choose to
  // list.
  if (found.size() > 1 && whole_names.size() == 1) return whole_names;
  return found;
}

std::string player_text(const PlayerStanding& s) {
  const std::string name = caret_notation(s.record.name());
  std::string t = "Player: " + name + ", trader " + std::to_string(s.trader) + ", " +
                  location_text(s.record.location()) + "; last active on game day " +
                  std::to_string(s.record.last_day()) + " (today is game day " +
                  std::to_string(s.game_day) + ").\n";
  // Summed with fractions and cut to whole credits once, at the end: two planets with 10.6 credits
  // each show 21, not 20.
  double on_planets = 0;
  for (const PlayerPlanet& p : s.planets) on_planets += p.record.credits();
  t += "Credits: " + std::to_string(whole(on_planets)) + " on his planets, " +
       (s.savings ? std::to_string(whole(*s.savings)) + " in savings" : "savings unknown") + ".\n";
  if (s.planets.empty()) {
    t += "Planets: none.\n";
  } else {
    t += "Planets: " + std::to_string(s.planets.size()) + "\n";
    for (const PlayerPlanet& p : s.planets) {
      t += "  " + std::to_string(p.number) + " " + caret_notation(p.record.name()) + " in sector " +
           std::to_string(p.record.sector()) + ":";
      bool first = true;
      for (const Wealth& w : planet_wealth(p.record)) {
        t += std::string(first ? " " : ", ") + std::to_string(w.amount) + " " + w.name;
        first = false;
      }
      t += ".\n";
    }
  }
  t += s.savings
           ? "Savings: " + counted(whole(*s.savings), "credit", "credits") + " in galabank.dat.\n"
           : std::string("Savings: galabank.dat cannot be read or is not there.\n");
  t += loan_text(s);
  t += "Persona's messages to him in gxsmf.dat: " + std::to_string(s.messages.size()) +
       (s.messages_read ? "" : " (the rest of the file cannot be read)") + "\n";
  for (const PersonaMessage& m : s.messages) {
    t += "  " + std::to_string(m.index) + "  " + caret_notation(m.date) + " " +
         caret_notation(m.time) + "  " + readable(m.text) + "\n";
  }
  // The total counts grudge slots, not ferrengi: one holding 3 and another holding 1 make 4, and
  // the list after it gives each one's share.
  int grudges = 0;
  for (const Grudge& g : s.grudges) grudges += g.count;
  t += "Ferrengi grudges against him: " + std::to_string(grudges);
  for (std::size_t i = 0; i < s.grudges.size(); ++i) {
    const Grudge& g = s.grudges[i];
    t += std::string(i == 0 ? ": " : ", ") + caret_notation(g.name) + " (ferrengi " +
         std::to_string(g.record) + ") " + std::to_string(g.count);
  }
  t += s.grudges_read ? ".\n" : " (ferrengi.dat is short).\n";
  return t;
}

int show_player(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                const std::string& dir_shown, const std::string& dir_path,
                const std::string& piece) {
  // Given to the run in place of out, and never shown, so that out carries only the text of
  // player_text.
  std::ostringstream no_echo;
  PlayerStanding standing;
  const int status =
      read_only_run({fs, no_echo, err, dir_shown, dir_path}, [&](context::RunContext& ctx) {
        bool whole_table = true;
        const Chosen chosen = choose(
            match_players(every_trader(ctx, whole_table), piece, ctx.config.persona_trader), piece);
        // Reported before the choice is looked at, since a missing trader may explain why no name
        // matched. It must come after the search, which sets whole_table.
        if (!whole_table) {
          ctx.trouble.report(
              "gxdata.dat ended before the trader table did; traders past it are "
              "not searched.");
        }
        if (!chosen.player) {
          // No match and several matches end the same way: the reason goes to err, nothing to out,
          // and the player's files are not read.
          err << chosen.why;
          return context::kExitTrouble;
        }
        read_player(ctx, chosen.player->trader, standing);
        out << player_text(standing);
        return context::kExitClean;
      });
  out.flush();
  return status;
}

}  // namespace sysop
