// The night's account: its counting, its figures and its lines.
#include "context/run_account.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <type_traits>

#include "context/counted.h"
#include "storage/journal.h"

namespace context {

namespace {

// Counts what a run did and turns the counts into figures, CSV, a table and console lines.
// count_command() and count_takings() add to arrays whose places are set by kAccountCodes and by
// the order of the goods. each_field() fixes the order of the figures: figures() writes them by it
// and from_figures() reads them back by it, so the two stay each other's inverse. The CSV header,
// the CSV line and the table are built from figures(), while account_lines() reads the fields
// themselves.
constexpr const char* kGoodsNames[kGoodsKinds] = {"fuel ore",  "organics", "equipment",
                                                  "colonists", "fighters", "shields"};
// Matches kGoodsNames place for place. Kept apart because these become figure names, which take
// underscores and no blanks: "fuel_ore" gives fuel_ore_taken.
constexpr const char* kGoodsFigures[kGoodsKinds] = {"fuel_ore",  "organics", "equipment",
                                                    "colonists", "fighters", "shields"};

std::string lower(std::string_view code) {
  std::string s(code);
  // The cast to unsigned char is needed: std::tolower is undefined for a negative char other than
  // EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The parts joined by ", ".
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += ", ";
    s += p;
  }
  return s;
}

// The three groups count as one kind of goods: 7, 2 and 2 make 11. The first term is widened, so
// the whole sum is done in 64 bits.
std::int64_t colonists(const gamedb::PlanetRecord& p) {
  return std::int64_t{p.colonists_fuel()} + p.colonists_organics() + p.colonists_equipment();
}

// Two characters as one number, the first in the high byte, for a switch over the codes.
constexpr unsigned pair_of(char first, char second) {
  // Without the casts to unsigned char a negative char would spread its sign over the other bits.
  // 'P' and 'O' give 0x504F, 'O' and 'P' give 0x4F50, so the order of the letters counts.
  return static_cast<unsigned>(static_cast<unsigned char>(first)) << 8 |
         static_cast<unsigned char>(second);
}

// The place of code in kAccountCodes, or kAccountCodes.size() for any other text: one switch
// rather than a compare per code, for every message served.
constexpr std::size_t account_index(std::string_view code) {
  // Must come before the switch: a shorter text has no code[1] to read, and "PLX" would otherwise
  // pass for PL.
  if (code.size() != 2) return kAccountCodes.size();
  switch (pair_of(code[0], code[1])) {
    case pair_of('P', 'O'):
      return 0;
    case pair_of('N', 'E'):
      return 1;
    case pair_of('P', 'L'):
      return 2;
    case pair_of('A', 'L'):
      return 3;
    case pair_of('F', 'E'):
      return 4;
    case pair_of('I', 'T'):
      return 5;
    case pair_of('I', 'N'):
      return 6;
    case pair_of('L', 'O'):
      return 7;
    case pair_of('P', 'B'):
      return 8;
    default:
      return kAccountCodes.size();
  }
}

// The switch holds the codes of kAccountCodes at their places, and no other.
constexpr bool account_index_matches() {
  // A code added to the table without its case, or put at another place, fails here at compile
  // time.
  for (std::size_t i = 0; i < kAccountCodes.size(); ++i) {
    if (account_index(kAccountCodes[i]) != i) return false;
  }
  // Catches what the loop cannot: with the last code taken out of the table but left in the
  // switch, every remaining code would still match its place.
  return kAccountCodes.size() == 9;
}
static_assert(account_index_matches(), "account_index holds kAccountCodes in their order");

}  // namespace

void RunAccount::count_command(std::string_view code, bool done) {
  // The index needs no check, as commands has one place more than there are codes. "PL" goes to
  // commands[2], an unknown "XY" to commands[9].
  Commands& c = commands[account_index(code)];
  ++(done ? c.done : c.refused);
}

void RunAccount::count_changed_takings(const gamedb::PlanetRecord& before,
                                       const gamedb::PlanetRecord& after) {
  // Credits on a planet are whole but for what a player's own trading leaves; the takings
  // are counted in whole credits.
  credits_taken += std::llround(after.credits() - before.credits());
  // The order must be that of Goods and of both name tables. Differences are signed, so a loss
  // lowers the takings; shields going from 30000 to 32767 add 2767.
  const std::int64_t gained[kGoodsKinds] = {
      std::int64_t{after.fuel_ore()} - before.fuel_ore(),
      std::int64_t{after.organics()} - before.organics(),
      std::int64_t{after.equipment()} - before.equipment(),
      colonists(after) - colonists(before),
      std::int64_t{after.fighters()} - before.fighters(),
      std::int64_t{after.shields()} - before.shields(),
  };
  for (std::size_t i = 0; i < kGoodsKinds; ++i) goods_taken[i] += gained[i];
}

int RunAccount::commands_done() const {
  int n = 0;
  for (const Commands& c : commands) n += c.done;
  return n;
}

int RunAccount::commands_refused() const {
  int n = 0;
  for (const Commands& c : commands) n += c.refused;
  return n;
}

bool RunAccount::did_something() const {
  // An interest or collection pass alone does not make this true, and account_lines() then returns
  // no line at all.
  return maintenance_passes > 0 || commands_done() + commands_refused() > 0;
}

namespace {

// Calls visit(name, field) for each counted field of a, in the order of figures() after its
// two totals (which are sums of these): the one list that both figures() and from_figures()
// follow. A field is an int or a std::int64_t.
template <typename Account, typename Visit>
void each_field(Account& a, Visit visit) {
  // Runs one past the codes to take in the other messages: 10 places give 20 figures, from po_done
  // to other_refused.
  for (std::size_t i = 0; i <= kAccountCodes.size(); ++i) {
    const std::string code = i < kAccountCodes.size() ? lower(kAccountCodes[i]) : "other";
    visit(code + "_done", a.commands[i].done);
    visit(code + "_refused", a.commands[i].refused);
  }
  // The order of these calls is the order of the CSV columns and of the values from_figures()
  // takes. A field added, moved or dropped here changes both, and values kept from before would be
  // refused or read into the wrong fields.
  visit("maintenance_passes", a.maintenance_passes);
  visit("credits_taken", a.credits_taken);
  for (std::size_t i = 0; i < kGoodsKinds; ++i) {
    visit(std::string(kGoodsFigures[i]) + "_taken", a.goods_taken[i]);
  }
  visit("interest_passes", a.interest_passes);
  visit("savers_paid", a.savers_paid);
  visit("savings_interest", a.savings_interest);
  visit("loans_granted", a.loans_granted);
  visit("credits_lent", a.credits_lent);
  visit("repayments", a.repayments);
  visit("credits_repaid", a.credits_repaid);
  visit("debts_cleared", a.debts_cleared);
  visit("collection_passes", a.collection_passes);
  visit("debtors", a.debtors);
  visit("debtors_warned", a.debtors_warned);
  visit("debtors_bounty", a.debtors_bounty);
  visit("debtors_fighters", a.debtors_fighters);
  visit("debtors_stripped", a.debtors_stripped);
  visit("debtors_planet_taken", a.debtors_planet_taken);
  visit("notices", a.notices);
  visit("reminders", a.reminders);
  visit("aliens_at_work", a.aliens_at_work);
  visit("ferrengi_at_work", a.ferrengi_at_work);
  visit("planet_sector_before", a.planet_sector_before);
  visit("planet_sector_after", a.planet_sector_after);
  visit("recovered_runs", a.recovered.runs);
}

}  // namespace

std::vector<AccountFigure> RunAccount::figures() const {
  std::vector<AccountFigure> f;
  // The totals stand at places 0 and 1, where from_figures() looks for them.
  f.push_back({"commands_done", commands_done()});
  f.push_back({"commands_refused", commands_refused()});
  each_field(*this, [&f](std::string name, const auto& value) {
    f.push_back({std::move(name), std::int64_t{value}});
  });
  return f;
}

std::optional<RunAccount> RunAccount::from_figures(const std::vector<std::int64_t>& values) {
  RunAccount a;
  std::size_t at = 2;  // after the two totals
  bool fits = values.size() >= 2;
  each_field(a, [&](const std::string&, auto& field) {
    // each_field() cannot be stopped midway, so after a failure the remaining calls return here
    // without reading values. A list that is too short ends up here too.
    if (!fits || at >= values.size()) {
      fits = false;
      return;
    }
    const std::int64_t v = values[at++];
    // The 64-bit fields skip the range check: takings may be negative, when the planet lost more
    // than it gained.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, int>) {
      // Every int of the account is a count or a sector: never below 0.
      if (v < 0 || v > std::numeric_limits<int>::max()) {
        fits = false;
        return;
      }
      field = static_cast<int>(v);
    } else {
      field = v;
    }
  });
  // at falls short of the size when values are left over, so a list that is too long is refused as
  // well.
  if (!fits || at != values.size()) return std::nullopt;
  // Summed in 64 bits because counts that each fit an int may not fit one together: two codes with
  // 2000000000 done make 4000000000.
  std::int64_t done = 0, refused = 0;
  for (const Commands& c : a.commands) {
    done += c.done;
    refused += c.refused;
  }
  // The bound is on both totals together, since commands_done() and commands_refused() sum in int
  // and did_something() adds the two.
  if (done != values[0] || refused != values[1] ||
      done + refused > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return a;
}

std::string account_csv_header() {
  std::string line;
  // An empty account will do: the names do not depend on the values.
  for (const AccountFigure& f : RunAccount().figures()) {
    if (!line.empty()) line += ',';
    line += f.name;
  }
  return line + "\n";
}

std::string account_csv_line(const RunAccount& account) {
  std::string line;
  bool first = true;
  for (const AccountFigure& f : account.figures()) {
    if (!first) line += ',';
    first = false;
    line += std::to_string(f.value);
  }
  return line + "\n";
}

std::string account_table(const RunAccount& account) {
  const std::vector<AccountFigure> figures = account.figures();
  std::size_t width = 0;
  for (const AccountFigure& f : figures) width = std::max(width, f.name.size());
  std::string table;
  for (const AccountFigure& f : figures) {
    // width is the longest name, so the count of blanks cannot fall below 2. With a longest name
    // of 20 characters, savings_interest (16) gets 6 blanks.
    table += f.name + std::string(width + 2 - f.name.size(), ' ') + std::to_string(f.value) + "\n";
  }
  return table;
}

std::vector<std::string> account_lines(const RunAccount& a) {
  std::vector<std::string> lines;
  if (!a.did_something()) return lines;
  // Asked again apart from did_something(), as a run with only maintenance must not say that it
  // took nothing.
  const bool served = a.commands_done() + a.commands_refused() > 0;

  if (served) {
    std::vector<std::string> taken;
    // Tested against 0 rather than for more than 0, so that a loss is told too, as "-5 credits".
    if (a.credits_taken != 0) taken.push_back(std::to_string(a.credits_taken) + " credits");
    for (std::size_t i = 0; i < kGoodsKinds; ++i) {
      if (a.goods_taken[i] != 0) {
        taken.push_back(std::to_string(a.goods_taken[i]) + " " + kGoodsNames[i]);
      }
    }
    lines.push_back("orvantis: takings: " + (taken.empty() ? "nothing" : joined(taken)) + ".\n");

    std::vector<std::string> codes;
    for (std::size_t i = 0; i <= kAccountCodes.size(); ++i) {
      const RunAccount::Commands& c = a.commands[i];
      // Codes that never came up are left out. As served is true, at least one part remains for
      // the line.
      if (c.done == 0 && c.refused == 0) continue;
      std::string part = i < kAccountCodes.size() ? std::string(kAccountCodes[i]) : "other";
      if (c.done != 0) part += " " + std::to_string(c.done) + " done";
      if (c.refused != 0) part += " " + std::to_string(c.refused) + " refused";
      codes.push_back(part);
    }
    lines.push_back("orvantis: commands: " + joined(codes) + ".\n");
  }

  // A refused loan raises none of these counts and so brings no bank line, while a pass that paid
  // nobody is still told, with zeros.
  if (a.interest_passes > 0 || a.collection_passes > 0 || a.loans_granted > 0 || a.repayments > 0) {
    lines.push_back(
        "orvantis: bank: " + std::to_string(a.savings_interest) +
        " credits of savings interest paid to " + counted(a.savers_paid, "saver", "savers") + ", " +
        counted(a.loans_granted, "loan", "loans") + " granted (" + std::to_string(a.credits_lent) +
        " credits), " + counted(a.repayments, "repayment", "repayments") + " (" +
        std::to_string(a.credits_repaid) + " credits, " +
        counted(a.debts_cleared, "debt", "debts") + " paid off).\n");
  }

  if (a.collection_passes > 0) {
    lines.push_back("orvantis: debtors: " + std::to_string(a.debtors) + " charged interest; " +
                    std::to_string(a.debtors_warned) + " warned, " +
                    std::to_string(a.debtors_bounty) + " under a bounty, " +
                    std::to_string(a.debtors_fighters) + " facing fighters, " +
                    std::to_string(a.debtors_stripped) + " paid with credits or goods, " +
                    std::to_string(a.debtors_planet_taken) + " lost a planet; " +
                    counted(a.notices, "notice", "notices") + " sent, " +
                    counted(a.reminders, "reminder", "reminders") + ".\n");
  }

  if (a.maintenance_passes > 0) {
    std::string line = "orvantis: hands at work: " + counted(a.aliens_at_work, "alien", "aliens") +
                       ", " + std::to_string(a.ferrengi_at_work) + " ferrengi";
    // 0 stands for no planet, and then the line ends after the hands.
    if (a.planet_sector_before != 0) {
      if (a.planet_sector_after == a.planet_sector_before) {
        line += "; the persona's planet stayed in sector " + std::to_string(a.planet_sector_before);
      } else {
        line += "; the persona's planet moved from sector " +
                std::to_string(a.planet_sector_before) + " to sector " +
                std::to_string(a.planet_sector_after);
      }
    }
    lines.push_back(line + ".\n");
  }

  // Comes last because its text speaks of the lines above. Their counts already hold this work, so
  // nothing is added: 2 done and 1 refused are told as 3 commands.
  if (a.recovered.runs > 0) {
    const RunAccount::Recovered& r = a.recovered;
    lines.push_back("orvantis: recovered: the lines above hold " +
                    counted(r.maintenance_passes, "maintenance pass", "maintenance passes") +
                    " and " + counted(r.done + r.refused, "command", "commands") + " of " +
                    (r.runs == 1 ? std::string("a run") : std::to_string(r.runs) + " runs") +
                    " that did not finish, recovered from " + storage::kJournalName + ".\n");
  }
  return lines;
}

}  // namespace context
