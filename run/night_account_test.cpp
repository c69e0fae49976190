// The night's account of a whole run against a seeded night whose figures are worked out by
// hand: commands of known cost, one saver, one debtor at each stage, one alien at work and a
// persona's planet with one way to go.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "bank/accounts.h"
#include "context/run_account.h"
#include "gamedb/roster.h"
#include "run/run.h"
#include "tests/support/test_game.h"
#include "tests/support/text.h"

namespace run {
namespace {

using gamedb::PlanetRecord;
using test_support::TestGame;

constexpr std::int16_t kToday = 100;

// Trader t owes owed since day: his 10-byte ledger record, the day and then the debt as a
// little-endian IEEE double.
void owe(TestGame& game, int t, std::int16_t day, double owed) {
  std::uint8_t b[10] = {static_cast<std::uint8_t>(day & 0xff),
                        static_cast<std::uint8_t>((day >> 8) & 0xff)};
  std::memcpy(&b[2], &owed, 8);
  test_support::write_bytes(game.path("gxloans.dat"), static_cast<std::uint64_t>(t) * 10, b, 10);
}

using test_support::occurrences;

// The night. The persona is trader 2 with planet 20 in sector 5, whose one warp leads to
// sector 57: the walk from 5 (below 11, where the planet may not stand) can only end in 57.
//  - Ann (3) owns Haven (12): 200 fuel ore, 150 organics, 5000 credits. She names Eden (13)
//    twice, for 500 credits' worth of fuel ore (50 at 10 a unit) and for 500 credits, and
//    once in equipment, which the persona does not take; she moves 100 organics from 12 to
//    13 at a tax of 10 percent (10 to the persona); she borrows 1000 and pays them back from
//    Haven; and she sends XX.
//  - Bob (4) saves 10000 credits at 2.5 percent: 250 interest.
//  - Debtors at 1 percent on day 100: Cid (5) 5 days overdue, charged only; Dee (6) 10, warned;
//    Eve (7) 15, a bounty; Fay (8) 20, fighters; Gus (9) 25, who pays 1010 with fuel ore from
//    Rock (30); Hal (10) 30, who owes 101000 and loses Moor (31), worth 25000. Seven notices:
//    one each to Dee, Eve and Fay, two each to Gus and Hal.
//  - One rented alien brings 12 holds of colonists to the persona's own planet: maintenance,
//    not takings.
class Night : public ::testing::Test {
 protected:
  Night() : game("rec 2\nprec 20\nfuel 10\nplan 500\ntax 10\nintr 250\nloan 100\nfght 25\nmove\n") {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(kToday);
    game.put_record(1, state);

    game.add_trader(2, "Zor Menth", 1020);
    game.add_planet(20, "Zor's Rest", 5, 2);
    PlanetRecord rest = game.planet(20);
    rest.set_credits(1000.0);
    game.put_planet(20, rest);
    gamedb::SectorRecord five = game.sector(5);
    five.set_warp(0, 57);
    game.put_sector(5, five);

    game.add_trader(3, "Ann");
    game.add_planet(12, "Haven", 40, 3);
    PlanetRecord haven = game.planet(12);
    haven.set_fuel_ore(200);
    haven.set_organics(150);
    haven.set_credits(5000.0);
    game.put_planet(12, haven);
    game.add_planet(13, "Old", 41, 0);
    for (const char* text : {"~5PL 12 FU 13 Eden", "~5PL 12 CR 13 Eden", "~5PL 12 EQ 13 Nope",
                             "~5IT OR 100 12 13", "~5LO 1000", "~5PB 12", "~5XX"}) {
      game.post(3, text);
    }

    game.add_trader(4, "Bob");
    bank::AccountEntry savings;
    savings.set_balance(10000.0);
    test_support::write_bytes(game.path("galabank.dat"), bank::account_offset(4),
                              savings.bytes.data(), savings.bytes.size());

    const char* const debtors[] = {"Cid", "Dee", "Eve", "Fay", "Gus", "Hal"};
    for (int i = 0; i < 6; ++i) {
      const int t = 5 + i;
      game.add_trader(t, debtors[i], static_cast<std::int16_t>(500 + i));
      owe(game, t, static_cast<std::int16_t>(kToday - 5 - 5 * i), t == 10 ? 100000.0 : 1000.0);
    }
    game.add_planet(30, "Rock", 60, 9);
    PlanetRecord rock = game.planet(30);
    rock.set_fuel_ore(200);
    game.put_planet(30, rock);
    game.add_planet(31, "Moor", 61, 10);

    gamedb::AlienRecord alien;
    gamedb::mark(alien);
    alien.set_work_planet(20);
    alien.set_colony_goods(1);
    alien.set_holds(12);
    alien.set_tag(5);
    alien.set_saved_tag(5);
    alien.set_sector(40);
    test_support::write_bytes(game.path("aliens.dat"), 76, alien.bytes.data(), alien.bytes.size());
  }

  // The whole run with words, on the test clock; its account stays in ctx.
  int run(const std::vector<std::string>& words) {
    ctx.clock.now = [] { return TestGame::kNow; };
    ctx.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
    ctx.clock.steady_now = [] { return std::chrono::steady_clock::time_point{}; };
    ctx.dir_shown = "/srv/bbs/gx";
    return run_orvantis(ctx, words);
  }

  TestGame game;
  std::ostringstream out, err;
  context::RunContext ctx{game.file_system(), out, err};
};

TEST_F(Night, TheAccountHoldsTheNightsFiguresAsWorkedOutByHand) {
  ASSERT_EQ(run({"maint"}), 0) << err.str();
  const context::RunAccount& a = ctx.account;

  EXPECT_EQ(a.commands_done(), 5);
  EXPECT_EQ(a.commands_refused(), 2);
  EXPECT_EQ(a.commands[2].done, 2);     // PL
  EXPECT_EQ(a.commands[2].refused, 1);  // PL in equipment
  EXPECT_EQ(a.commands[5].done, 1);     // IT
  EXPECT_EQ(a.commands[7].done, 1);     // LO
  EXPECT_EQ(a.commands[8].done, 1);     // PB
  EXPECT_EQ(a.commands[9].refused, 1);  // XX

  EXPECT_EQ(a.credits_taken, 500);
  const std::array<std::int64_t, context::kGoodsKinds> goods = {50, 10, 0, 0, 0, 0};
  EXPECT_EQ(a.goods_taken, goods) << "the alien's colonists are no takings";
  const PlanetRecord rest = game.planet(20);
  EXPECT_EQ(rest.credits(), 1500.0);
  EXPECT_EQ(rest.fuel_ore(), 50);
  EXPECT_EQ(rest.organics(), 10);
  EXPECT_EQ(rest.colonists_fuel(), 12) << "though they reached the planet";

  EXPECT_EQ(a.interest_passes, 1);
  EXPECT_EQ(a.savers_paid, 1);
  EXPECT_EQ(a.savings_interest, 250);
  EXPECT_EQ(a.loans_granted, 1);
  EXPECT_EQ(a.credits_lent, 1000);
  EXPECT_EQ(a.repayments, 1);
  EXPECT_EQ(a.credits_repaid, 1000);
  EXPECT_EQ(a.debts_cleared, 1);

  EXPECT_EQ(a.collection_passes, 1);
  EXPECT_EQ(a.debtors, 6);
  EXPECT_EQ(a.debtors_warned, 1);
  EXPECT_EQ(a.debtors_bounty, 1);
  EXPECT_EQ(a.debtors_fighters, 1);
  EXPECT_EQ(a.debtors_stripped, 1);
  EXPECT_EQ(a.debtors_planet_taken, 1);
  EXPECT_EQ(a.notices, 7);
  EXPECT_EQ(game.message_count(), 7u + 7u) << "the seven commands and the seven notices";
  // Reminders come by chance: as many as convo.dat got.
  EXPECT_EQ(a.reminders, occurrences(test_support::read_file(game.path("convo.dat")), "~5Hey, "));

  EXPECT_EQ(a.aliens_at_work, 1);
  EXPECT_EQ(a.ferrengi_at_work, 0);
  EXPECT_EQ(a.planet_sector_before, 5);
  EXPECT_EQ(a.planet_sector_after, 57);
  EXPECT_EQ(game.planet(20).sector(), 57);

  const std::string reminders =
      std::to_string(a.reminders) + (a.reminders == 1 ? " reminder" : " reminders");
  EXPECT_TRUE(err.str().ends_with(
      "\norvantis: 1993-06-05 14:22:31 /srv/bbs/gx: 7 commands served (5 done, 2 refused), 1 "
      "maintenance pass, exit status 0, 0.00 s.\n"
      "orvantis: takings: 500 credits, 50 fuel ore, 10 organics.\n"
      "orvantis: commands: PL 2 done 1 refused, IT 1 done, LO 1 done, PB 1 done, other 1 "
      "refused.\n"
      "orvantis: bank: 250 credits of savings interest paid to 1 saver, 1 loan granted (1000 "
      "credits), 1 repayment (1000 credits, 1 debt paid off).\n"
      "orvantis: debtors: 6 charged interest; 1 warned, 1 under a bounty, 1 facing fighters, 1 "
      "paid with credits or goods, 1 lost a planet; 7 notices sent, " +
      reminders +
      ".\n"
      "orvantis: hands at work: 1 alien, 0 ferrengi; the persona's planet moved from sector 5 "
      "to sector 57.\n"))
      << err.str();
}

// A second pass counts its debtors again (they are charged again), and the planet's move is
// from where the night began to where it ended.
TEST_F(Night, TwoPassesCountEachPassesDebtorsAndTheWholeMove) {
  gamedb::SectorRecord fifty_seven = game.sector(57);
  fifty_seven.set_warp(0, 58);
  game.put_sector(57, fifty_seven);
  ASSERT_EQ(run({"maint", "maint"}), 0) << err.str();
  const context::RunAccount& a = ctx.account;
  EXPECT_EQ(a.maintenance_passes, 2);
  EXPECT_EQ(a.interest_passes, 2);
  EXPECT_EQ(a.collection_passes, 2);
  // Bob's 10000 earn 250, then his 10250 earn 256 (10506.25, cut to whole credits).
  EXPECT_EQ(a.savings_interest, 250 + 256);
  EXPECT_EQ(a.savers_paid, 2);
  EXPECT_EQ(a.planet_sector_before, 5);
  // From 57 the second walk stays or takes the one warp to 58.
  EXPECT_EQ(a.planet_sector_after, game.planet(20).sector());
  EXPECT_TRUE(a.planet_sector_after == 57 || a.planet_sector_after == 58) << a.planet_sector_after;
  // Gus paid off in the first pass; Hal still owes, and his stage goes on to his next planet,
  // which he has not: in the second pass he faces fighters only.
  EXPECT_EQ(a.debtors, 6 + 5);
  EXPECT_EQ(a.debtors_warned, 2);
  EXPECT_EQ(a.debtors_bounty, 2);
  EXPECT_EQ(a.debtors_fighters, 1 + 2);
  EXPECT_EQ(a.debtors_stripped, 1);
  EXPECT_EQ(a.debtors_planet_taken, 1);
}

// Without maintenance the account tells the commands and the bank's LO and PB only.
TEST_F(Night, ARunWithoutMaintenanceHasNoBankOrDebtorLines) {
  ASSERT_EQ(run({}), 0) << err.str();
  const std::string e = err.str();
  EXPECT_NE(e.find("\norvantis: commands: PL 2 done 1 refused, IT 1 done, LO 1 done, PB 1 done, "
                   "other 1 refused.\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("\norvantis: bank: 0 credits of savings interest paid to 0 savers, 1 loan "
                   "granted (1000 credits), 1 repayment (1000 credits, 1 debt paid off).\n"),
            std::string::npos)
      << e;
  EXPECT_EQ(e.find("orvantis: debtors:"), std::string::npos) << e;
  EXPECT_EQ(e.find("orvantis: hands at work:"), std::string::npos) << e;
  EXPECT_TRUE(e.ends_with(" 1 debt paid off).\n")) << e;
}

}  // namespace
}  // namespace run
