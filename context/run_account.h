// The night's account: what one run did, counted where each thing happens (the commands
// served, the persona's takings, the bank's interest, loans and debtors, the notices, the
// hands at work, the persona's planet's move), for the lines after the run's summary. Its
// figures come as one fixed list of named whole numbers, the same for every run, so that they
// can be shown as a table or kept as one CSV line per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/names_given.h"
#include "gamedb/record.h"

namespace context {

// The command codes the persona answers, in the order the account lists them; a message
// whose code is none of these (or whose sender could not be read) counts as "other".
inline constexpr std::array<std::string_view, 9> kAccountCodes = {"PO", "NE", "PL", "AL", "FE",
                                                                  "IT", "IN", "LO", "PB"};

// The goods the persona takes, in the order of the currencies (colonists counted in holds).
enum class Goods { kFuelOre, kOrganics, kEquipment, kColonists, kFighters, kShields };
inline constexpr std::size_t kGoodsKinds = 6;

// One figure of the account: a name fit for a CSV header (lower case, underscores) and its
// value.
struct AccountFigure {
  std::string name;
  std::int64_t value;
  bool operator==(const AccountFigure&) const = default;
};

struct RunAccount {
  struct Commands {
    int done = 0;
    int refused = 0;
  };
  // By code, kAccountCodes in order, then the other messages.
  std::array<Commands, kAccountCodes.size() + 1> commands{};

  int maintenance_passes = 0;

  // What the commands added to the persona's planet: credits, and goods by kind.
  std::int64_t credits_taken = 0;
  std::array<std::int64_t, kGoodsKinds> goods_taken{};

  // The savings interest pass: the accounts that earned interest and the interest they
  // earned in all, in whole credits (counted once galabank.dat holds the new balances).
  int interest_passes = 0;
  int savers_paid = 0;
  std::int64_t savings_interest = 0;

  // LO and PB: the loans granted and the credits lent, the repayments taken and the credits
  // they took off the debts (whole credits).
  int loans_granted = 0;
  std::int64_t credits_lent = 0;
  int repayments = 0;
  std::int64_t credits_repaid = 0;
  int debts_cleared = 0;  // repayments that paid a debt off

  // Debt collection: the debtors charged interest, and each pursued debtor once, by the
  // furthest his stage took him in a pass.
  int collection_passes = 0;
  int debtors = 0;
  int debtors_warned = 0;
  int debtors_bounty = 0;
  int debtors_fighters = 0;      // military action, and nothing taken (yet)
  int debtors_stripped = 0;      // paid with credits or goods taken from a planet
  int debtors_planet_taken = 0;  // lost the planet itself
  int notices = 0;               // bank notices added to the message base
  int reminders = 0;             // reminders added to the persona's conversation

  // The names given tonight, in the order the commands were served (the callers' bulletin
  // tells them; they are no figure, so a crashed run's note does not carry them to the run
  // that recovers it), and the sector of the fleet rumour the upkeep told, 0 when it told
  // none.
  NamesGiven names_given;
  int rumour_sector = 0;

  // The hands that went to work in the last upkeep.
  int aliens_at_work = 0;
  int ferrengi_at_work = 0;

  // The sector of the persona's planet before the first maintenance pass and after the last
  // one; 0 when it has none (no prec, or no planet there).
  int planet_sector_before = 0;
  int planet_sector_after = 0;

  // The work of runs that did not finish, which this run took from the journal it recovered
  // and counts on from: how many runs (a figure, and in each note of the run's journal, so that
  // a crash of this run too adds up), and what of the commands and maintenance passes above
  // was theirs (known to this run only, for its own summary).
  struct Recovered {
    int runs = 0;
    int done = 0;
    int refused = 0;
    int maintenance_passes = 0;
  };
  Recovered recovered;

  // Counts a served message by its code (nothing: no code of kAccountCodes matched).
  void count_command(std::string_view code, bool done);
  // Adds what the persona's planet gained between before and after to the takings. Most
  // commands leave the planet as it was: that is seen here, with no call.
  void count_takings(const gamedb::PlanetRecord& before, const gamedb::PlanetRecord& after) {
    if (before.bytes != after.bytes) count_changed_takings(before, after);
  }

  int commands_done() const;
  int commands_refused() const;
  // True when the run served a command or ran a maintenance pass.
  bool did_something() const;

  // Every figure, always in the same order with the same names.
  std::vector<AccountFigure> figures() const;
  // The account whose figures() are values, in their order; nothing when they cannot be one:
  // another count of values, a count below 0 or past an int, or totals of the commands other
  // than the sums of their codes. Of recovered, only runs is a figure: the rest is left 0.
  static std::optional<RunAccount> from_figures(const std::vector<std::int64_t>& values);

 private:
  // count_takings of a planet that changed.
  void count_changed_takings(const gamedb::PlanetRecord& before, const gamedb::PlanetRecord& after);
};

// The names of the figures as one CSV header line, and the values as one CSV line (each
// ended by a line feed; names and numbers hold no comma or quote).
std::string account_csv_header();
std::string account_csv_line(const RunAccount& account);
// The figures as a table: one line per figure, the name, blanks up to a column, the value.
std::string account_table(const RunAccount& account);

// The account as the console lines after the summary, each beginning "orvantis: " and ended
// by a line feed; none when the run did nothing. Only what happened is told: a line per
// subject (takings, commands, bank, debtors, hands and planet) that has something to tell,
// and after them, when part of the account is the recovered work of a run that did not
// finish, a line that says how much of it.
std::vector<std::string> account_lines(const RunAccount& account);

}  // namespace context
