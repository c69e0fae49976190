// The night's account: takings counted from what the persona's planet gained, commands by
// code, one fixed list of figures for the table and the CSV line, and the console lines.
#include "context/run_account.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace context {
namespace {

// The gains are checked for a rise in credits, in single goods and in the colonist groups, for
// kinds that stay the same, and for a second call that must change nothing.
TEST(RunAccount, TakingsAreWhatThePersonasPlanetGainedByKind) {
  gamedb::PlanetRecord before, after;
  before.set_credits(1000.0);
  before.set_fuel_ore(10);
  before.set_colonists_fuel(5);
  before.set_shields(30000);
  // Copied whole, so the fields not set below are equal in both records: organics, equipment and
  // fighters must come out as 0.
  after = before;
  after.set_credits(1750.0);
  after.set_fuel_ore(25);
  // Colonists in holds, over the three groups.
  after.set_colonists_fuel(7);
  after.set_colonists_organics(2);
  // The groups sum to 5 before and 7 + 2 + 2 = 11 after, so 6 colonists are gained.
  after.set_colonists_equipment(2);
  after.set_shields(32767);  // held at the field's top: what it gained, not what was paid
  RunAccount a;
  a.count_takings(before, after);
  // Equal records add 0 to every kind, and the takings of the first call must stay, since the
  // counts add up rather than being set.
  a.count_takings(after, after);  // a command that took nothing
  EXPECT_EQ(a.credits_taken, 750);
  // In the order of Goods: fuel ore 25 - 10 = 15, colonists 6, shields 32767 - 30000 = 2767.
  const std::array<std::int64_t, kGoodsKinds> expected = {15, 0, 0, 6, 0, 2767};
  EXPECT_EQ(a.goods_taken, expected);
}

// The colonists taken are the holds gained over the three groups, each group counted once:
// a gain in one group alone is that gain, whichever the group.
TEST(RunAccount, EachGroupOfColonistsCountsOnceInTheTakings) {
  struct Case {
    const char* group;
    std::int16_t fuel, organics, equipment;  // the groups after; before they are 10, 20, 30
    std::int64_t taken;
  } cases[] = {
      {"fuel ore's", 11, 20, 30, 1},
      {"organics'", 10, 22, 30, 2},
      {"equipment's", 10, 20, 34, 4},
  };
  for (const Case& c : cases) {
    gamedb::PlanetRecord before, after;
    before.set_colonists_fuel(10);
    before.set_colonists_organics(20);
    before.set_colonists_equipment(30);
    after.set_colonists_fuel(c.fuel);
    after.set_colonists_organics(c.organics);
    after.set_colonists_equipment(c.equipment);
    RunAccount a;
    a.count_takings(before, after);
    const std::array<std::int64_t, kGoodsKinds> expected = {0, 0, 0, c.taken, 0, 0};
    EXPECT_EQ(a.goods_taken, expected) << c.group;
  }
}

TEST(RunAccount, CommandsAreCountedByCodeAndTheRestAsOther) {
  RunAccount a;
  a.count_command("PL", true);
  a.count_command("PL", false);
  a.count_command("PB", true);
  a.count_command("", false);    // no code matched
  a.count_command("XY", false);  // a code of another table
  // The slots follow kAccountCodes: 2 is PL, 8 is PB, and 9 is the one past the codes, where both
  // the empty code and "XY" land.
  EXPECT_EQ(a.commands[2].done, 1);
  EXPECT_EQ(a.commands[2].refused, 1);
  EXPECT_EQ(a.commands[8].done, 1);
  EXPECT_EQ(a.commands[9].refused, 2);
  EXPECT_EQ(a.commands_done(), 2);
  // One refused PL and the two others: the totals take in the last slot as well.
  EXPECT_EQ(a.commands_refused(), 3);
}

// Each code counts at its own place, and only the two characters of a code itself do: a code
// with more after it, its letters the other way round, or one of them alone count as other.
TEST(RunAccount, EachCodeCountsAtItsPlaceAndNothingElseDoes) {
  RunAccount a;
  for (std::size_t i = 0; i < kAccountCodes.size(); ++i) {
    for (std::size_t n = 0; n <= i; ++n) a.count_command(kAccountCodes[i], true);
  }
  for (std::size_t i = 0; i < kAccountCodes.size(); ++i) {
    EXPECT_EQ(a.commands[i].done, static_cast<int>(i + 1)) << kAccountCodes[i];
    EXPECT_EQ(a.commands[i].refused, 0) << kAccountCodes[i];
  }
  for (const char* other : {"PLX", "LP", "P", "pl", "OP", "BP", " PL", "IT\n"}) {
    a.count_command(other, false);
  }
  EXPECT_EQ(a.commands[kAccountCodes.size()].refused, 8);
  EXPECT_EQ(a.commands_refused(), 8);
}

TEST(RunAccount, TheFiguresAreOneFixedListWithUniqueNames) {
  RunAccount busy;
  busy.commands[0].done = 3;
  busy.savings_interest = 1234;
  busy.planet_sector_after = 57;
  const std::vector<AccountFigure> empty = RunAccount().figures(), full = busy.figures();
  ASSERT_EQ(empty.size(), full.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < empty.size(); ++i) {
    EXPECT_EQ(empty[i].name, full[i].name);
    EXPECT_TRUE(names.insert(empty[i].name).second) << "twice: " << empty[i].name;
    EXPECT_EQ(empty[i].name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos)
        << empty[i].name;
  }
  // Every code twice, the totals, each subject's figures, and the runs recovered.
  EXPECT_EQ(empty.size(), 2 + 2 * 10 + 1 + 7 + 3 + 5 + 9 + 2 + 2 + 1u);
}

TEST(RunAccount, TheCsvHeaderAndLineMatchColumnForColumn) {
  RunAccount a;
  a.commands[1].refused = 2;  // NE
  a.credits_taken = -5;       // a persona's planet that lost credits to a command
  a.planet_sector_before = 40;
  a.recovered.runs = 1;
  const std::string header = account_csv_header(), line = account_csv_line(a);
  EXPECT_TRUE(
      header.starts_with("commands_done,commands_refused,po_done,po_refused,ne_done,"
                         "ne_refused,pl_done,"))
      << header;
  EXPECT_TRUE(header.ends_with(",planet_sector_before,planet_sector_after,recovered_runs\n"))
      << header;
  EXPECT_TRUE(line.starts_with("0,2,0,0,0,2,0,")) << line;
  EXPECT_TRUE(line.ends_with(",40,0,1\n")) << line;
  auto columns = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
  EXPECT_EQ(columns(header), columns(line));
  const std::size_t at = header.find("credits_taken");
  ASSERT_NE(at, std::string::npos);
  const auto column = std::count(header.begin(), header.begin() + static_cast<long>(at), ',');
  std::string rest = line;
  for (long k = 0; k < column; ++k) rest = rest.substr(rest.find(',') + 1);
  EXPECT_TRUE(rest.starts_with("-5,")) << line;
}

TEST(RunAccount, TheTableHasOneAlignedLinePerFigure) {
  RunAccount a;
  a.debtors_planet_taken = 1;
  a.savings_interest = 105;
  const std::string table = account_table(a);
  // The line feed in front pins the name to the start of its line, and the exact blanks check the
  // column: 16 letters and 6 blanks, against 20 and 2 below.
  EXPECT_NE(table.find("\nsavings_interest      105\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\ndebtors_planet_taken  1\n"), std::string::npos) << table;
  EXPECT_TRUE(table.starts_with("commands_done         0\n")) << table;
  EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')),
            a.figures().size());
}

TEST(RunAccount, TheLinesTellOnlyWhatHappened) {
  struct Case {
    const char* what;
    RunAccount account;
    std::vector<std::string> lines;
  };
  RunAccount served;
  served.commands[2].done = 2;     // PL
  served.commands[3].refused = 1;  // AL
  served.commands[9].refused = 1;
  served.credits_taken = 1500;
  served.goods_taken[0] = 30;
  served.goods_taken[4] = 12;
  RunAccount refused;
  refused.commands[7].refused = 1;  // LO
  RunAccount lent = refused;
  lent.commands[7] = {1, 0};
  lent.loans_granted = 1;
  lent.credits_lent = 1000;
  RunAccount night;
  night.maintenance_passes = 1;
  night.interest_passes = 1;
  night.collection_passes = 1;
  night.savers_paid = 1;
  night.savings_interest = 50;
  night.debtors = 4;
  night.debtors_warned = night.debtors_bounty = night.debtors_fighters = 1;
  night.debtors_planet_taken = 1;
  night.notices = 5;
  night.reminders = 1;
  night.aliens_at_work = 1;
  night.ferrengi_at_work = 2;
  night.planet_sector_before = 40;
  night.planet_sector_after = 57;
  RunAccount stayed;
  stayed.maintenance_passes = 2;
  stayed.planet_sector_before = stayed.planet_sector_after = 40;
  RunAccount no_planet;
  no_planet.maintenance_passes = 1;
  // The work of runs that did not finish: told after the rest, of the whole night.
  RunAccount recovered = served;
  recovered.recovered = {1, 2, 1, 0};
  RunAccount twice_recovered = no_planet;
  twice_recovered.recovered = {2, 0, 0, 1};

  const Case cases[] = {
      {"a run that did nothing says nothing", RunAccount(), {}},
      {"commands: takings and codes",
       served,
       {"orvantis: takings: 1500 credits, 30 fuel ore, 12 fighters.\n",
        "orvantis: commands: PL 2 done, AL 1 refused, other 1 refused.\n"}},
      {"a refused loan: nothing taken, no bank line",
       refused,
       {"orvantis: takings: nothing.\n", "orvantis: commands: LO 1 refused.\n"}},
      {"a loan granted",
       lent,
       {"orvantis: takings: nothing.\n", "orvantis: commands: LO 1 done.\n",
        "orvantis: bank: 0 credits of savings interest paid to 0 savers, 1 loan granted (1000 "
        "credits), 0 repayments (0 credits, 0 debts paid off).\n"}},
      {"a maintenance night",
       night,
       {"orvantis: bank: 50 credits of savings interest paid to 1 saver, 0 loans granted (0 "
        "credits), 0 repayments (0 credits, 0 debts paid off).\n",
        "orvantis: debtors: 4 charged interest; 1 warned, 1 under a bounty, 1 facing fighters, 0 "
        "paid with credits or goods, 1 lost a planet; 5 notices sent, 1 reminder.\n",
        "orvantis: hands at work: 1 alien, 2 ferrengi; the persona's planet moved from sector 40 "
        "to sector 57.\n"}},
      {"a planet that stayed",
       stayed,
       {"orvantis: hands at work: 0 aliens, 0 ferrengi; the persona's planet stayed in sector "
        "40.\n"}},
      {"no planet, no word of it", no_planet, {"orvantis: hands at work: 0 aliens, 0 ferrengi.\n"}},
      {"commands recovered from a run that did not finish",
       recovered,
       {"orvantis: takings: 1500 credits, 30 fuel ore, 12 fighters.\n",
        "orvantis: commands: PL 2 done, AL 1 refused, other 1 refused.\n",
        "orvantis: recovered: the lines above hold 0 maintenance passes and 3 commands of a run "
        "that did not finish, recovered from orvantis.jnl.\n"}},
      {"a maintenance recovered from two runs",
       twice_recovered,
       {"orvantis: hands at work: 0 aliens, 0 ferrengi.\n",
        "orvantis: recovered: the lines above hold 1 maintenance pass and 0 commands of 2 runs "
        "that did not finish, recovered from orvantis.jnl.\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(account_lines(c.account), c.lines) << c.what;
}

}  // namespace
}  // namespace context
