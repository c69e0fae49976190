// The night's account: its counting, its figures and its lines.
#include "context/run_account.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "context/counted.h"

namespace context {

namespace {

constexpr const char* kGoodsNames[kGoodsKinds] = {"fuel ore",  "organics", "equipment",
                                                  "colonists", "fighters", "shields"};
constexpr const char* kGoodsFigures[kGoodsKinds] = {"fuel_ore",  "organics", "equipment",
                                                    "colonists", "fighters", "shields"};

std::string lower(std::string_view code) {
  std::string s(code);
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

std::int64_t colonists(const gamedb::PlanetRecord& p) {
  return std::int64_t{p.colonists_fuel()} + p.colonists_organics() + p.colonists_equipment();
}

}  // namespace

void RunAccount::count_command(std::string_view code, bool done) {
  // Every code has two characters: compared as two characters, without a call per code.
  const auto* found =
      std::find_if(kAccountCodes.begin(), kAccountCodes.end(), [code](std::string_view c) {
        return code.size() == 2 && c[0] == code[0] && c[1] == code[1];
      });
  Commands& c = commands[static_cast<std::size_t>(found - kAccountCodes.begin())];
  ++(done ? c.done : c.refused);
}

void RunAccount::count_takings(const gamedb::PlanetRecord& before,
                               const gamedb::PlanetRecord& after) {
  // Credits on a planet are whole but for what a player's own trading leaves; the takings
  // are counted in whole credits.
  credits_taken += std::llround(after.credits() - before.credits());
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
  return maintenance_passes > 0 || commands_done() + commands_refused() > 0;
}

std::vector<AccountFigure> RunAccount::figures() const {
  std::vector<AccountFigure> f;
  f.push_back({"commands_done", commands_done()});
  f.push_back({"commands_refused", commands_refused()});
  for (std::size_t i = 0; i <= kAccountCodes.size(); ++i) {
    const std::string code = i < kAccountCodes.size() ? lower(kAccountCodes[i]) : "other";
    f.push_back({code + "_done", commands[i].done});
    f.push_back({code + "_refused", commands[i].refused});
  }
  f.push_back({"maintenance_passes", maintenance_passes});
  f.push_back({"credits_taken", credits_taken});
  for (std::size_t i = 0; i < kGoodsKinds; ++i) {
    f.push_back({std::string(kGoodsFigures[i]) + "_taken", goods_taken[i]});
  }
  f.push_back({"interest_passes", interest_passes});
  f.push_back({"savers_paid", savers_paid});
  f.push_back({"savings_interest", savings_interest});
  f.push_back({"loans_granted", loans_granted});
  f.push_back({"credits_lent", credits_lent});
  f.push_back({"repayments", repayments});
  f.push_back({"credits_repaid", credits_repaid});
  f.push_back({"debts_cleared", debts_cleared});
  f.push_back({"collection_passes", collection_passes});
  f.push_back({"debtors", debtors});
  f.push_back({"debtors_warned", debtors_warned});
  f.push_back({"debtors_bounty", debtors_bounty});
  f.push_back({"debtors_fighters", debtors_fighters});
  f.push_back({"debtors_stripped", debtors_stripped});
  f.push_back({"debtors_planet_taken", debtors_planet_taken});
  f.push_back({"notices", notices});
  f.push_back({"reminders", reminders});
  f.push_back({"aliens_at_work", aliens_at_work});
  f.push_back({"ferrengi_at_work", ferrengi_at_work});
  f.push_back({"planet_sector_before", planet_sector_before});
  f.push_back({"planet_sector_after", planet_sector_after});
  return f;
}

std::string account_csv_header() {
  std::string line;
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
    table += f.name + std::string(width + 2 - f.name.size(), ' ') + std::to_string(f.value) + "\n";
  }
  return table;
}

std::vector<std::string> account_lines(const RunAccount& a) {
  std::vector<std::string> lines;
  if (!a.did_something()) return lines;
  const bool served = a.commands_done() + a.commands_refused() > 0;

  if (served) {
    std::vector<std::string> taken;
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
      if (c.done == 0 && c.refused == 0) continue;
      std::string part = i < kAccountCodes.size() ? std::string(kAccountCodes[i]) : "other";
      if (c.done != 0) part += " " + std::to_string(c.done) + " done";
      if (c.refused != 0) part += " " + std::to_string(c.refused) + " refused";
      codes.push_back(part);
    }
    lines.push_back("orvantis: commands: " + joined(codes) + ".\n");
  }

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
  return lines;
}

}  // namespace context
