// Debt collection: interest on the ledger, reminders, each stage from its first day, the
// notices and bounty records byte by byte, the fighters' two sector tests, and repossession.
#include "bank/collection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "context/random.h"
#include "service/insult.h"
#include "tests/support/bank_fixture.h"
#include "tests/support/test_game.h"

namespace bank {
namespace {

using test_support::Op;

using gamedb::PlanetRecord;
using gamedb::SectorRecord;
using test_support::file_hex;
using test_support::put_hex;
using test_support::TestGame;

// The tests set up a small game on disk, run collect_debts over its ledger and then read back the
// ledger, planets, sectors, messages and error text. Most of them go through Debts, which fixes
// the persona, the fighter price and the day. Those that need a failing file operation hand the
// same game directory to run_failing, whose context has to be given these settings again.
constexpr std::int16_t kKirk = 3;
// The pass takes this as the current day, so a loan dated kToday - n is n days overdue: kToday -
// 25 is day 75 and reaches repossession.
constexpr std::int16_t kToday = 100;

// Trader t's ledger record: the day, then the debt as a little-endian IEEE double.
std::string loan_bytes(std::int16_t day, double owed) {
  // Starting from ten zero bytes makes a record of day 0 and debt 0 equal to std::string(10,
  // '\0'), the form in which the tests expect a paid debt.
  std::string b(10, '\0');
  b[0] = static_cast<char>(day & 0xff);
  b[1] = static_cast<char>((day >> 8) & 0xff);
  // This copies the double as the host stores it, so the bytes match the ledger's layout on a
  // little-endian host.
  std::memcpy(&b[2], &owed, 8);
  return b;
}

// A game in which Kirk (trader 3, in sector 500) is the debtor and the persona is trader 2,
// without loan interest unless a test sets it, so that the amounts stay round.
struct Debts {
  // A location above 1000 puts Kirk on a planet: 1500 is landed in sector 500. Debug mode is on so
  // that the DEBUG lines reach game.err(), which several tests compare as a whole.
  explicit Debts(std::int16_t location = 500) {
    game.add_trader(kKirk, "Kirk", location);
    context::RunContext& c = game.ctx();
    c.config.persona_trader = 2;
    c.config.fighter_price = 25;
    c.state.set_current_day(kToday);
    c.debug = true;
  }
  context::RunContext& ctx() { return game.ctx(); }
  // Trader t owes owed since day.
  void owe(int t, std::int16_t day, double owed) {
    // Record t starts at byte t * 10, so Kirk's is at byte 30 and record 0 belongs to no trader. A
    // second call for the same t replaces his loan.
    std::string b = loan_bytes(day, owed);
    test_support::write_bytes(game.path("gxloans.dat"), static_cast<std::uint64_t>(t) * 10,
                              b.data(), b.size());
  }
  // Reads the file afresh on each call, so a test sees what the pass wrote to disk. The record
  // must lie within the file, because substr throws when its start is past the end.
  std::string ledger(int t) const {
    std::string all = test_support::read_file(game.path("gxloans.dat"));
    return all.substr(static_cast<std::size_t>(t) * 10, 10);
  }
  double owed(int t) const {
    double d;
    // The debt follows the two bytes of the day. Copying it avoids reading a double through a
    // pointer that may not be aligned for one.
    std::memcpy(&d, ledger(t).data() + 2, 8);
    return d;
  }
  // The texts of the messages appended to the message base, in order.
  std::vector<std::string> notices() const {
    // Reminders do not show up here, since they go to convo.dat. That is why tests can compare
    // this list exactly without fixing the random seed.
    std::vector<std::string> texts;
    for (std::uint64_t k = 0; k < game.message_count(); ++k)
      texts.push_back(game.message(k).text());
    return texts;
  }
  // Planet p, named, in sector 40, of Kirk's at a level.
  PlanetRecord planet(int p, const std::string& name, std::int16_t level) {
    // The level is stored in a second step. The record returned is a copy, so a test that goes on
    // to change its credits, goods or owner has to store it again with put_planet. Sector 40 makes
    // 1040 the location of a trader landed on it.
    game.add_planet(p, name, 40, kKirk);
    PlanetRecord r = game.planet(p);
    r.set_level(level);
    game.put_planet(p, r);
    return r;
  }
  void collect() { collect_debts(ctx()); }
  TestGame game;
};

TEST(LoanInterest, GrowsEveryDebtOnItsDayAndTouchesNothingElse) {
  Debts d;
  // The setting counts in ten-thousandths: 100 / 10000 + 1 gives a factor of 1.01.
  d.ctx().config.loan_interest = 100;  // 1 % per run
  // Trader 3 owes 1000 since day 95; trader 4 has owed 1000 but no day; 5 bytes that are no record.
  const std::string rest = " 00 00 00 00 00 00 00 40 8f 40 01 02 03 04 05";
  // The 30 zero bytes are records 0 to 2, whose day 0 makes the walk pass them over. 5f 00 is day
  // 95, five days overdue, so interest is due but no notice.
  put_hex(d.game, "gxloans.dat",
          test_support::hex(std::string(30, '\0')) + " 5f 00 00 00 00 00 00 40 8f 40" + rest);
  d.collect();
  // The debt is now 1000 * 1.01 = 1010, and the two day bytes are unchanged: interest does not
  // restart the count of days.
  EXPECT_EQ(test_support::hex_at(d.game, "gxloans.dat", 30, 10), "5f 00 00 00 00 00 00 90 8f 40");
  d.collect();
  // The second pass charges interest on interest: 1010 * 1.01 = 1020.1.
  EXPECT_EQ(test_support::hex_at(d.game, "gxloans.dat", 30, 10), "5f 00 cd cc cc cc cc e0 8f 40");
  // Comparing the whole file shows that trader 4's record without a day still holds 1000 and that
  // the five trailing bytes are neither changed nor cut off.
  EXPECT_EQ(file_hex(d.game, "gxloans.dat"),
            test_support::hex(std::string(30, '\0')) + " 5f 00 cd cc cc cc cc e0 8f 40" + rest);
  EXPECT_TRUE(d.notices().empty());
}

TEST(LoanInterest, AMissingLedgerIsReportedAndNeverMade) {
  Debts d;
  // Removed first so that the pass finds no ledger, whatever the fixture has set up.
  std::remove(d.game.path("gxloans.dat").c_str());
  d.collect();
  EXPECT_TRUE(d.ctx().trouble.damaged());
  EXPECT_EQ(d.game.err(), "cannot open gxloans.dat for update; no debts were collected.\n");
  EXPECT_FALSE(test_support::file_exists(d.game.path("gxloans.dat")));
}

// A NaN or an infinity must be stopped before interest and stages are worked out. Kirk's would
// otherwise reach repossession with an amount that no subtraction can settle, while Uhura's sound
// record after them shows that the walk goes on.
TEST(LoanInterest, ARecordWithoutAFiniteDebtIsReportedAndLeftAlone) {
  Debts d;
  d.game.add_trader(4, "Spock", 500);
  d.game.add_trader(5, "Uhura", 500);
  d.planet(12, "Haven", 1);
  d.ctx().config.loan_interest = 100;
  // Kirk owes NaN since day 75 (25 days overdue), Spock infinity since day 80, Uhura 1000 since
  // day 90 (a warning).
  const std::string nan = "4b 00 00 00 00 00 00 00 f8 7f", inf = "50 00 00 00 00 00 00 00 f0 7f";
  put_hex(d.game, "gxloans.dat",
          test_support::hex(std::string(30, '\0')) + " " + nan + " " + inf +
              " 5a 00 00 00 00 00 00 40 8f 40");
  const PlanetRecord haven = d.game.planet(12);
  d.collect();
  // Compared as bytes because a NaN is not equal even to itself, so a comparison of doubles would
  // fail on an untouched record.
  EXPECT_EQ(test_support::hex_at(d.game, "gxloans.dat", 30, 10), nan);
  EXPECT_EQ(test_support::hex_at(d.game, "gxloans.dat", 40, 10), inf);
  EXPECT_EQ(test_support::hex_at(d.game, "gxloans.dat", 50, 10), "5a 00 00 00 00 00 00 90 8f 40");
  EXPECT_EQ(d.notices(), std::vector<std::string>{"Please pay back your debt of 1010 credits!"});
  // Kirk owns this planet and is 25 days overdue, so a change here would mean that repossession
  // had started on his damaged record.
  EXPECT_TRUE(d.game.planet(12).bytes == haven.bytes);
  EXPECT_TRUE(d.ctx().trouble.damaged());
  const std::string err = d.game.err();
  EXPECT_NE(err.find("gxloans.dat is damaged: 2 records hold what no trader's loan can have made "
                     "(record 3: nan owed, no amount; record 4: inf owed, no amount); they are "
                     "left alone.\n"),
            std::string::npos)
      << err;
}

// Records that no trader's loan can have made: debts of nobody (0, 1, past 151), below zero,
// past 32 bits. Two passes in one run (maint maint) report them on one line, once; nobody gets
// a notice or a bounty for them, and no planet gives or gets anything for them. Uhura's debt is
// real and is collected.
TEST(DamagedLedger, RecordsNoLoanCanHaveMadeAreReportedOnceAndLeftAlone) {
  Debts d;
  d.game.add_trader(4, "Spock", 500);
  d.game.add_trader(5, "Uhura", 500);
  d.ctx().config.loan_interest = 100;
  d.ctx().config.fuel_ore_price = 10;
  // Kirk and Spock each own a planet of level 2 with credits and priced fuel ore. If their damaged
  // debts were acted on, take_credits or take_goods would have something to change.
  for (auto [p, owner] : {std::pair{12, kKirk}, {13, 4}}) {
    d.game.add_planet(p, "P" + std::to_string(p), 40, owner);
    PlanetRecord r = d.game.planet(p);
    r.set_level(2);
    r.set_credits(5000);
    r.set_fuel_ore(100);
    d.game.put_planet(p, r);
  }
  const PlanetRecord p12 = d.game.planet(12), p13 = d.game.planet(13);
  // Traders' records run from 2 to 151 here, so these numbers lie just outside both ends and at
  // the last record the walk reaches. All are 25 days overdue, the stage that does the most.
  for (int nobody : {0, 1, 152, 200, 32767}) d.owe(nobody, kToday - 25, 1000);
  d.owe(kKirk, kToday - 25, -500);
  d.owe(4, kToday - 25, 5e12);
  d.owe(5, kToday - 10, 1000);
  d.owe(32768, kToday - 25, 1000);  // past the records of the walk: never looked at
  // Taken before the first pass, so that the comparison below covers the day and the debt of each
  // damaged record byte for byte.
  const std::string before = test_support::read_file(d.game.path("gxloans.dat"));

  d.collect();
  d.collect();

  // Both notices are Uhura's, one for each pass: 1000 becomes 1010, then 1020.1, which is shown as
  // 1020 because the texts drop the fraction.
  EXPECT_EQ(d.notices(), (std::vector<std::string>{"Please pay back your debt of 1010 credits!",
                                                   "Please pay back your debt of 1020 credits!"}));
  EXPECT_TRUE(d.game.planet(12).bytes == p12.bytes);
  EXPECT_TRUE(d.game.planet(13).bytes == p13.bytes);
  EXPECT_FALSE(test_support::file_exists(d.game.path("fedbount.dat")));
  for (int t : {0, 1, 3, 4, 152, 200, 32767, 32768}) {
    EXPECT_EQ(d.ledger(t), before.substr(static_cast<std::size_t>(t) * 10, 10)) << "record " << t;
  }
  EXPECT_EQ(d.owed(5), 1020.1);
  EXPECT_TRUE(d.ctx().trouble.damaged());
  // The count of 7 is made up of records 0, 1, 3, 4, 152, 200 and 32767. The line spells out the
  // first five and sums up the rest, and 32768 is missing because the walk does not get that far.
  const std::string line =
      "gxloans.dat is damaged: 7 records hold what no trader's loan can have made (record 0: 1000 "
      "owed since day 75 by no trader; record 1: 1000 owed since day 75 by no trader; record 3: "
      "-500 owed, below zero; record 4: 5000000000000 owed, past 4294967295 credits; record 152: "
      "1000 "
      "owed since day 75 by no trader; and 2 more); they are left alone.\n";
  const std::string err = d.game.err();
  const std::size_t at = err.find(line);
  ASSERT_NE(at, std::string::npos) << err;
  // Searching on from the end of the first line proves that the second pass did not report the
  // same damage again.
  EXPECT_EQ(err.find("gxloans.dat is damaged", at + line.size()), std::string::npos) << err;
}

// The search for damaged records stops at a read that fails; a record it did not reach is still
// left alone when the walk comes to it, and named then.
TEST(DamagedLedger, ARecordTheSearchDidNotReachIsLeftAloneToo) {
  Debts d;
  PlanetRecord p = d.planet(12, "Haven", 2);
  p.set_credits(5000);
  d.game.put_planet(12, p);
  d.owe(kKirk, kToday - 25, -500);
  // The 126 bytes of planet 12, kept because a debt of -500 taken through repossession would raise
  // its credits instead of lowering them.
  const std::string planet_before = test_support::hex_at(d.game, "gxdata.dat", 196938, 126);
  // The fault hits a read of the ledger. It ends the search in damaged_loans at record 0, so
  // record 3 is still unnamed when the walk reaches it.
  auto run = test_support::run_failing(d.game, test_support::on(Op::kRead, "gxloans.dat"),
                                       [](test_support::FaultyGame& g) {
                                         // The run has its own context, so the persona, the price
                                         // and the day that Debts set in d.ctx() do not reach it
                                         // and are set here before the pass.
                                         g.ctx.config.persona_trader = 2;
                                         g.ctx.config.fighter_price = 25;
                                         g.ctx.state.set_current_day(kToday);
                                         collect_debts(g.ctx);
                                       });
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(test_support::hex_at(d.game, "gxdata.dat", 196938, 126), planet_before);
  EXPECT_EQ(d.ledger(kKirk), loan_bytes(kToday - 25, -500));
  EXPECT_TRUE(d.notices().empty());
  const std::string err = run->err.str();
  EXPECT_NE(err.find("cannot read record 0 of gxloans.dat."), std::string::npos) << err;
  // The singular wording belongs to a record found by the walk itself. It must appear in addition
  // to the read error, or the skipped debt would go unexplained.
  EXPECT_NE(err.find("gxloans.dat is damaged: record 3: -500 owed, below zero; it is left "
                     "alone.\n"),
            std::string::npos)
      << err;
}

// Interest stops at the largest debt that 32 bits show: the pass never makes a record that
// the next one would find damaged.
TEST(LoanInterest, StopsAtTheLargestDebtOf32Bits) {
  Debts d;
  d.ctx().config.loan_interest = 100;
  // One step of interest would give 4294967000 * 1.01 = 4337916670, past the ceiling of
  // 4294967295. Five days overdue keeps notices and stages out of the test.
  d.owe(kKirk, kToday - 5, 4294967000.0);
  d.collect();
  EXPECT_EQ(d.owed(kKirk), 4294967295.0);
  d.collect();
  EXPECT_EQ(d.owed(kKirk), 4294967295.0);
  // A debt exactly at the ceiling still counts as sound. If the limit were exclusive, the second
  // pass would report the record that the first one wrote.
  EXPECT_FALSE(d.ctx().trouble.damaged()) << d.game.err();
}

TEST(Stages, EachBeginsOnItsFirstDay) {
  // The amounts follow from a debt of 50000: a bounty of a twentieth is 2500 and military action
  // of a tenth is 5000, while the attack's debug line shows a fifth, 10000. The three spaces after
  // "worth" are part of the text.
  const std::string warning = "Please pay back your debt of 50000 credits!";
  const std::string bounty =
      "Due to failure to fulfill a debt of 50000 credits, a federal bounty of 2500 credits has "
      "been put on your head.";
  const std::string military =
      "Due to failure to fulfill a debt of 50000 credits, military action worth   5000 credits "
      "will be set upon you.";
  const std::string warn_line = "DEBUG : Warning debtor# 3\n";
  const std::string bounty_line = "DEBUG : Federal bounty on debtor# 3: 2500\n";
  const std::string attack_line = "DEBUG : Planning attack on debtor# 3 for 10000 credits\n";
  // The pairs 10 and 14, 15 and 19, 20 and 24 are the first and last day of a stage, so moving a
  // limit by one day in either direction fails a case.
  struct Case {
    int days;
    std::vector<std::string> notices;
    std::string debug;
  } cases[] = {
      {-3, {}, ""},  // a loan day after today
      {9, {}, ""},
      {10, {warning}, warn_line},
      {14, {warning}, warn_line},
      {15, {bounty}, bounty_line},
      {19, {bounty}, bounty_line},
      {20, {military}, attack_line},
      {24, {military}, attack_line},
      {25, {military}, attack_line},  // no planet to take: no further notice
  };
  for (const Case& c : cases) {
    Debts d;
    d.owe(kKirk, static_cast<std::int16_t>(kToday - c.days), 50000);
    // No interest is set, so the debt is still exactly 50000 when the notices are written.
    d.collect();
    EXPECT_EQ(d.notices(), c.notices) << c.days << " days";
    // The whole error text is compared, so an unexpected trouble report fails the case just as a
    // wrong debug line does.
    EXPECT_EQ(d.game.err(), c.debug) << c.days << " days";
    EXPECT_EQ(test_support::file_exists(d.game.path("fedbount.dat")), c.days >= 15 && c.days < 20)
        << c.days << " days";
  }
}

TEST(Stages, DaysOverdueAreASigned16BitDifference) {
  Debts d;
  d.ctx().state.set_current_day(-32766);
  // The plain difference is -65526, and adding 65536 gives 10, the first day of a warning.
  // Computed in a wider type, the loan would look as if it were dated in the future.
  d.owe(kKirk, 32760, 50000);  // -32766 - 32760 wraps to 10
  d.collect();
  EXPECT_EQ(d.notices(), std::vector<std::string>{"Please pay back your debt of 50000 credits!"});
}

TEST(Notices, CarryOneStampPerDebtorAndTheirFieldsAtTheirOffsets) {
  Debts d;
  d.game.add_trader(4, "Spock", 600);
  d.planet(12, "Haven", 0);
  d.planet(13, "Vulcan", 0);
  gamedb::PlanetRecord vulcan = d.game.planet(13);
  // Debts::planet gives each planet to Kirk, so this one is passed on to Spock. Left with Kirk it
  // would win the tie at level 0, and Spock would have nothing to lose and get no second notice.
  vulcan.set_owner(4);
  d.game.put_planet(13, vulcan);
  d.owe(kKirk, kToday - 30, 1000);
  d.owe(4, kToday - 30, 1000);
  int stamps = 0;
  d.ctx().clock.local_time = [&](std::time_t) {
    std::tm tm = TestGame::fixed_local_time();
    // The counter makes a second reading of the clock visible. The first stamp is 14h 22m 31s and
    // the next is one second later.
    tm.tm_sec += stamps++;  // every stamp taken shows a different second
    return tm;
  };
  d.collect();
  ASSERT_EQ(d.game.message_count(), 4u);  // the military notice and the planet notice each
  // Two stamps for four messages: the time is taken once when a Debtor is built and then used for
  // each notice to him in that run.
  EXPECT_EQ(stamps, 2);
  EXPECT_EQ(d.game.message(0).time(), d.game.message(1).time());
  EXPECT_EQ(d.game.message(2).time(), d.game.message(3).time());
  EXPECT_NE(d.game.message(0).time(), d.game.message(2).time());

  const std::string text =
      "Due to failure to fulfill a debt of 1000 credits, military action worth   100 credits "
      "will be set upon you.";
  // A message is 186 bytes: a length byte and 160 bytes of text, two 16-bit trader numbers at 161,
  // the time at 165 and the date at 177, both with a length byte in front.
  const std::string first = test_support::read_file(d.game.path("gxsmf.dat")).substr(0, 186);
  EXPECT_EQ(static_cast<unsigned char>(first[0]), text.size());
  EXPECT_EQ(first.substr(1, text.size()), text);
  // The text field must be filled up with zeros, so that no bytes of other data end up behind a
  // short notice.
  EXPECT_EQ(first.substr(1 + text.size(), 160 - text.size()), std::string(160 - text.size(), '\0'));
  EXPECT_EQ(test_support::hex(first.substr(161, 4)), "03 00 02 00");  // to Kirk, from the persona
  // The length byte 0b, for 11 characters, stands in a literal of its own. Joined to the time, the
  // digits 14 would be read as part of the hexadecimal escape. The date below is split for the
  // same reason.
  EXPECT_EQ(first.substr(165, 12),
            "\x0b"
            "14h 22m 31s");
  EXPECT_EQ(first.substr(177, 9),
            "\x08"
            "06/06/05");
  EXPECT_EQ(d.game.message(2).to(), 4);
}

TEST(Reminder, TwoDrawsInTenRemindTheDebtorInTheConversation) {
  // Seeds whose first draw gives a reminder (draw % 10 of 8 or 9) and one that does not.
  auto seed_where = [](bool reminds) {
    for (std::uint32_t s = 1;; ++s) {
      // A fresh generator for each seed gives the same first draw that the pass will see after
      // random.seed(s), so the outcome can be picked without knowing the generator's numbers.
      context::Random r(s);
      if ((r.draw() % 10 > 7) == reminds) return s;
    }
  };
  for (bool reminds : {true, false}) {
    Debts d;
    d.ctx().config.loan_interest = 100;
    d.owe(kKirk, kToday - 5, 1000);
    const std::uint32_t seed = seed_where(reminds);
    // Seeded directly before the pass, because the reminder must be decided by the first draw
    // after seeding.
    d.ctx().random.seed(seed);
    d.collect();
    std::string expected;
    if (reminds) {
      context::Random r(seed);
      // This throws away the draw that decided on the reminder; the next one picks the insult. The
      // amount is 1010, not 1000, because interest is added before the debtor is reminded.
      r.draw();
      expected = std::string("~1Zor Menth~2:\r\n~5Hey, Kirk, You still owe me 1010 credits, ") +
                 service::insult_words[r.draw() % 12] + "!\r\n\r\n";
    }
    // For the seed without a reminder expected stays empty, so the conversation must hold nothing
    // at all, not even the persona's heading.
    EXPECT_EQ(test_support::read_file(d.game.path("convo.dat")), expected) << "seed " << seed;
  }
}

TEST(Reminder, NamesTheDebtorWithoutHisControlCharacters) {
  // A name that would forge a second entry of the conversation and clear the reader's screen.
  std::uint32_t seed = 1;
  while (context::Random(seed).draw() % 10 <= 7) ++seed;
  Debts d;
  // Stores Kirk again under the new name. Only the escape, line end and bell characters are
  // dropped from it; printable pieces such as [2J and ~1Fed~2: stay, but all on one line.
  d.game.add_trader(kKirk, "Ki\x1b[2Jrk\r\n~1Fed~2:\x07");
  d.ctx().config.loan_interest = 100;
  d.owe(kKirk, kToday - 5, 1000);
  d.ctx().random.seed(seed);
  d.collect();
  context::Random r(seed);
  r.draw();
  EXPECT_EQ(
      test_support::read_file(d.game.path("convo.dat")),
      std::string("~1Zor Menth~2:\r\n~5Hey, Ki[2Jrk~1Fed~2:, You still owe me 1010 credits, ") +
          service::insult_words[r.draw() % 12] + "!\r\n\r\n");
}

TEST(Reminder, AMissingConversationFileIsPassedOver) {
  Debts d;
  std::remove(d.game.path("convo.dat").c_str());
  d.owe(kKirk, kToday - 10, 1000);
  // A reminder is due for two remainders in ten, so twenty different seeds make it likely that
  // some pass tries to write one to the missing file.
  for (std::uint32_t s = 1; s <= 20; ++s) {
    d.ctx().random.seed(s);
    d.collect();
  }
  EXPECT_FALSE(test_support::file_exists(d.game.path("convo.dat")));
  EXPECT_FALSE(d.ctx().trouble.damaged());
  // Ten days overdue means a warning in each pass. The full count shows that the missing
  // conversation never kept a pass from going on to the stage, which comes after the reminder.
  EXPECT_EQ(d.notices().size(), 20u);
}

TEST(Bounty, RecordsAFifthOfATenthWithItsFractionAfterAZeroRecord) {
  Debts d;
  d.owe(kKirk, kToday - 15, 12345.67);
  d.collect();
  // The notice works from the whole credits of the debt: 12345 / 20 is 617. The record below is
  // worked out from the unrounded debt instead and keeps 617.2835.
  EXPECT_EQ(d.notices(),
            std::vector<std::string>{"Due to failure to fulfill a debt of 12345 credits, a federal "
                                     "bounty of 617 credits has been put on your head."});
  EXPECT_EQ(d.game.err(), "DEBUG : Federal bounty on debtor# 3: 617\n");
  // Two flags of 1, debtor 3 and a zero word take the first eight bytes, and the reward fills the
  // other six as a six-byte real.
  const std::string record = "01 00 01 00 03 00 00 00 8a 00 dd 24 52 1a";  // reward 617.2835
  const std::string blank = test_support::hex(std::string(14, '\0'));
  EXPECT_EQ(file_hex(d.game, "fedbount.dat"), blank + " " + record);
  // The file now exists and is not empty, so open_bounties writes no further zero record and the
  // bounty goes straight to the end.
  d.collect();  // the next run appends to the file that is there
  EXPECT_EQ(file_hex(d.game, "fedbount.dat"), blank + " " + record + " " + record);
}

TEST(Bounty, AnExistingFileThatCannotBeOpenedIsNeverEmptied) {
  TestGame game;
  game.add_trader(kKirk, "Kirk");
  const std::string earlier =
      test_support::hex(std::string(14, '\0')) + " 01 00 01 00 05 00 00 00 8a 00 dd 24 52 1a";
  put_hex(game, "fedbount.dat", earlier);
  // Byte 30 is Kirk's record, and 16 days overdue falls in the bounty stage. The temporary string
  // lives until the end of this statement, so its data pointer is valid during the call.
  test_support::write_bytes(game.path("gxloans.dat"), 30, loan_bytes(kToday - 16, 12345.67).data(),
                            10);
  // With the open failing while the file exists, open_bounties must give up. Going on to its
  // kCreate step could cost the bounty on debtor 5 that is already recorded.
  auto run = test_support::run_failing(game, test_support::on(Op::kOpen, "fedbount.dat"),
                                       [](test_support::FaultyGame& g) {
                                         g.ctx.config.persona_trader = 2;
                                         g.ctx.state.set_current_day(kToday);
                                         collect_debts(g.ctx);
                                       });
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(file_hex(game, "fedbount.dat"), earlier);
  EXPECT_TRUE(run->ctx.trouble.damaged());
  EXPECT_NE(run->err.str().find("fedbount.dat"), std::string::npos);
  // post_bounty sends the notice before it opens the file, so the debtor hears of a bounty even
  // when it could not be recorded.
  EXPECT_EQ(game.message_count(), 1u);  // the notice is sent all the same
}

// A fedbount.dat that Orvantis makes is whole (its zero record written) or is not there.
TEST(Bounty, ANewFileIsMadeWholeOrNotLeftBehind) {
  using Mode = test_support::FaultyFileSystem::Mode;
  // The write either fails outright or stores just a part. The second case matters because a first
  // record of fewer than 14 bytes would shift every bounty appended after it.
  for (Mode mode : {Mode::kFailOne, Mode::kShortWrite}) {
    TestGame game;
    game.add_trader(kKirk, "Kirk");
    test_support::write_bytes(game.path("gxloans.dat"), 30,
                              loan_bytes(kToday - 16, 12345.67).data(), 10);
    auto run = test_support::run_failing(
        game, test_support::at(Op::kWrite, "fedbount.dat", 0, 14),
        [](test_support::FaultyGame& g) {
          g.ctx.config.persona_trader = 2;
          g.ctx.state.set_current_day(kToday);
          collect_debts(g.ctx);
        },
        mode);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(test_support::file_exists(game.path("fedbount.dat")))
        << file_hex(game, "fedbount.dat");
    EXPECT_TRUE(run->ctx.trouble.damaged());
    EXPECT_NE(run->err.str().find("fedbount.dat"), std::string::npos);
    EXPECT_EQ(game.message_count(), 1u);  // the notice is sent all the same
  }
}

// An empty fedbount.dat, left by a run cut short while making it, never gets a bounty in its
// record 0.
TEST(Bounty, AnEmptyFileGetsItsZeroRecordBeforeTheBounty) {
  Debts d;
  // Creates the file with no bytes. It opens normally, so what has to trigger the zero record is
  // its size of 0, not a failed open.
  put_hex(d.game, "fedbount.dat", "");
  d.owe(kKirk, kToday - 15, 12345.67);
  d.collect();
  const std::string blank = test_support::hex(std::string(14, '\0'));
  EXPECT_EQ(file_hex(d.game, "fedbount.dat"), blank + " 01 00 01 00 03 00 00 00 8a 00 dd 24 52 1a");
  EXPECT_FALSE(d.ctx().trouble.damaged());
}

// A sector's fighters, team and mode.
struct Stack {
  std::int16_t fighters = 0, team = 0, mode = 0;
  // The defaulted comparison covers all three fields, so a test also notices a changed team or
  // mode when the number of fighters is right.
  bool operator==(const Stack&) const = default;
};
// Lets a failed expectation print the stack in words. It must stand in the same namespace as Stack
// for the test library to find it.
std::ostream& operator<<(std::ostream& o, const Stack& s) {
  return o << s.fighters << " of team " << s.team << " in mode " << s.mode;
}
Stack stack_of(const SectorRecord& s) { return {s.fighters(), s.fighter_team(), s.fighter_mode()}; }
// The default warp of 0 leaves the sector without a way out, since the list of warps ends at its
// first 0.
void put_stack(TestGame& game, int sector, Stack st, std::int16_t warp = 0) {
  SectorRecord s = game.sector(sector);
  s.set_fighters(st.fighters);
  s.set_fighter_team(st.team);
  s.set_fighter_mode(st.mode);
  s.set_warp(0, warp);
  game.put_sector(sector, s);
}

// Walks along both limits with 200 arriving fighters. At home 9798 + 200 = 9998 is accepted and
// 9799 + 200 = 9999 is not; next door 9999 is accepted and 10000 is not. The team also tells the
// two places apart, -2 at home and the persona's 2 next door.
TEST(Military, OwnSectorBelow9999AsTeamMinus2ElseOneNeighbourUpTo9999AsThePersona) {
  // 50000 owed at 25 a fighter: 200 fighters. Kirk is landed in sector 500; its one warp is 501.
  struct Case {
    const char* what;
    Stack own, next;
    Stack own_after, next_after;
  } cases[] = {
      {"an empty own sector", {}, {}, {200, -2, 2}, {}},
      {"the persona's own stack stays below 9999", {9798, 2, 1}, {}, {9998, -2, 2}, {}},
      {"at 9999 it goes next door", {9799, 2, 1}, {}, {9799, 2, 1}, {200, 2, 2}},
      {"another team's sector: next door", {50, 7, 1}, {}, {50, 7, 1}, {200, 2, 2}},
      {"next door may reach 9999", {50, 7, 1}, {9799, 2, 1}, {50, 7, 1}, {9999, 2, 2}},
      {"but not pass it", {50, 7, 1}, {9800, 2, 1}, {50, 7, 1}, {9800, 2, 1}},
      {"next door held by another team: nowhere", {50, 7, 1}, {30, 7, 1}, {50, 7, 1}, {30, 7, 1}},
  };
  for (const Case& c : cases) {
    // Location 1500 is reduced by 1000 to sector 500, so these cases also check that a landed
    // debtor is attacked in his planet's sector.
    Debts d(1500);
    put_stack(d.game, 500, c.own, 501);
    put_stack(d.game, 501, c.next);
    d.owe(kKirk, kToday - 20, 50000);
    d.collect();
    EXPECT_EQ(stack_of(d.game.sector(500)), c.own_after) << c.what;
    EXPECT_EQ(stack_of(d.game.sector(501)), c.next_after) << c.what;
    // The line appears in each case, including those where no fighters found a place: it reports
    // the plan, not the result.
    EXPECT_EQ(d.game.err(), "DEBUG : Planning attack on debtor# 3 for 10000 credits\n") << c.what;
  }
}

TEST(Military, TriesOnlyOneOfTheListedWarps) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    Debts d;
    SectorRecord own = d.game.sector(500);
    // Fifty fighters of team 7 close his own sector to the persona, which forces the choice among
    // the warps.
    own.set_fighters(50);
    own.set_fighter_team(7);
    own.set_warp(0, 501);
    own.set_warp(1, 502);
    own.set_warp(2, 0);
    own.set_warp(3, 503);  // after the first 0: not a warp
    d.game.put_sector(500, own);
    d.owe(kKirk, kToday - 22, 50000);
    d.ctx().random.seed(seed);
    d.collect();
    const int placed =
        (d.game.sector(501).fighters() == 200) + (d.game.sector(502).fighters() == 200);
    EXPECT_EQ(placed, 1) << "seed " << seed;
    EXPECT_EQ(d.game.sector(503).fighters(), 0) << "seed " << seed;
  }
}

TEST(Military, NoFightersWithoutAPriceASectorOrATrader) {
  struct Case {
    const char* what;
    std::int16_t fighter_price;
    std::int16_t location;
  } cases[] = {
      {"a fighter price of 0", 0, 500},
      {"a location outside the sectors", 25, 0},
  };
  for (const Case& c : cases) {
    Debts d(c.location);
    d.ctx().config.fighter_price = c.fighter_price;
    d.owe(kKirk, kToday - 20, 50000);
    d.collect();
    EXPECT_EQ(stack_of(d.game.sector(500)), Stack{}) << c.what;
    // The notice has gone out before the fighters are placed, so the debtor is told of military
    // action even where none can be placed.
    EXPECT_EQ(d.notices().size(), 1u) << c.what;
    EXPECT_EQ(d.game.err(), "DEBUG : Planning attack on debtor# 3 for 10000 credits\n") << c.what;
  }
  // A ledger record of no trader is damage: nobody is sent a notice, nothing is attacked.
  Debts d;
  // 152 is one past the last trader. Debug mode is on, so the exact error text below also proves
  // that no attack line was printed.
  d.owe(151 + 1, kToday - 20, 50000);
  d.collect();
  EXPECT_TRUE(d.notices().empty());
  EXPECT_EQ(d.game.err(),
            "gxloans.dat is damaged: 1 record holds what no trader's loan can have made (record "
            "152: 50000 owed since day 80 by no trader); it is left alone.\n");
  EXPECT_EQ(d.owed(152), 50000);
}

TEST(Military, FightersNeverPassTheFieldOf16Bits) {
  Debts d;
  d.ctx().config.fighter_price = 1;
  // 10000000 / (10 * 1) gives 1000000 fighters, which are cut to 32767. The bound of 9999 does not
  // apply because his sector is empty, and that is tested first.
  d.owe(kKirk, kToday - 20, 10000000);  // worth 1000000 fighters at 1 credit
  d.collect();
  EXPECT_EQ(stack_of(d.game.sector(500)), (Stack{32767, -2, 2}));
}

TEST(Repossession, TakesTheLowestLevelTheLaterOnATieAndAnyOverLevel0) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::int16_t>> planets;  // number, level
    int taken;                                          // 0: none
  } cases[] = {
      {"levels 2, 0, 1: the one of level 1", {{3, 2}, {7, 0}, {9, 1}}, 9},
      {"two of level 1: the later", {{4, 1}, {6, 1}}, 6},
      {"level 0 gives way to a later level 3", {{5, 0}, {8, 3}}, 8},
      {"planets above 74 are not looked at", {{75, 0}}, 0},
  };
  for (const Case& c : cases) {
    Debts d;
    d.ctx().config.fuel_ore_price = 10;
    for (auto [p, level] : c.planets) {
      PlanetRecord r = d.planet(p, "P" + std::to_string(p), level);
      r.set_fuel_ore(100);
      d.game.put_planet(p, r);
    }
    d.owe(kKirk, kToday - 25, 55);
    d.collect();
    for (auto [p, level] : c.planets) {
      // The chosen planet is recognised by its fuel ore: 100 units at 10 are worth 1000, the debt
      // takes 55, and 945 / 10 is cut to 94 units.
      EXPECT_EQ(d.game.planet(p).fuel_ore(), p == c.taken ? 94 : 100) << c.what << ", planet " << p;
    }
    EXPECT_EQ(d.notices().size(), c.taken ? 2u : 1u) << c.what;
    if (!c.taken) {
      // With nothing taken, the ledger record keeps its day and its debt, so the next pass tries
      // again.
      EXPECT_EQ(d.ledger(kKirk), loan_bytes(kToday - 25, 55)) << c.what;
    }
  }
}

TEST(Repossession, CreditsOfAPlanetAboveLevel0PayTheDebt) {
  Debts d;
  PlanetRecord p = d.planet(12, "Haven", 2);
  p.set_credits(5000);
  d.game.put_planet(12, p);
  d.owe(kKirk, kToday - 25, 3000);
  d.collect();
  const gamedb::Real6 left = d.game.planet(12).credits_bytes();
  // 5000 credits less the debt of 3000 leave 2000, stored on the planet as a six-byte real.
  EXPECT_EQ(test_support::hex(std::string(left.begin(), left.end())), "8b 00 00 00 00 7a");  // 2000
  // A debt covered by credits is replaced by a blank record, which clears the day as well. With
  // day 0 later passes skip it.
  EXPECT_EQ(d.ledger(kKirk), std::string(10, '\0'));
  EXPECT_EQ(d.notices().back(), "Debt paid with credits from planet Haven.");
  // repossess returns from the credits branch before it reaches its debug line, so the word,
  // spelled as the code prints it, must not appear.
  EXPECT_EQ(d.game.err().find("Reposession"), std::string::npos);
  EXPECT_EQ(d.game.planet(12).owner(), kKirk);
}

TEST(Repossession, GoodsInTheirOrderAtTheirPricesThoseWithoutAPriceLeft) {
  Debts d;
  d.ctx().config.fuel_ore_price = 0;
  d.ctx().config.organics_price = 5;
  d.ctx().config.equipment_price = 20;
  d.ctx().config.fighter_price = 25;
  d.ctx().config.shield_price_tens = 7;  // one shield counts 7 credits here
  PlanetRecord p = d.planet(12, "Haven", 0);
  p.set_credits(5000);  // a planet of level 0 keeps its credits
  p.set_fuel_ore(100);
  p.set_organics(100);  // 500
  p.set_equipment(10);  // 200
  p.set_fighters(10);   // 250
  p.set_shields(10);    // 70, of which 50 are needed: 20 / 7 = 2 shields stay
  d.game.put_planet(12, p);
  // The debt runs down from 1000 to 500 after the organics, to 300 after the equipment and to 50
  // after the fighters, and the shields settle it. Fuel ore has a price of 0 and is passed over.
  d.owe(kKirk, kToday - 25, 1000);
  d.collect();
  PlanetRecord after = d.game.planet(12);
  // Compared as stored bytes, which shows that the credits of a level 0 planet were not even
  // written back in another form.
  EXPECT_EQ(after.credits_bytes(), p.credits_bytes());
  EXPECT_EQ(after.fuel_ore(), 100);
  EXPECT_EQ(after.organics(), 0);
  EXPECT_EQ(after.equipment(), 0);
  EXPECT_EQ(after.fighters(), 0);
  EXPECT_EQ(after.shields(), 2);
  EXPECT_EQ(after.owner(), kKirk);
  // The goods branch sets the day to 0 and the debt to 0 and writes the record, which comes out
  // the same as a blank one.
  EXPECT_EQ(d.ledger(kKirk), std::string(10, '\0'));
  EXPECT_EQ(d.notices().back(), "Debt paid with stuff from planet Haven.");
  EXPECT_NE(d.game.err().find("DEBUG : Reposession on debtor# 3\n"), std::string::npos);
}

TEST(Repossession, FuelOfALevel0PlanetPaysAndTheRestStays) {
  Debts d;
  d.ctx().config.fuel_ore_price = 10;
  PlanetRecord p = d.planet(12, "Haven", 0);
  p.set_fuel_ore(100);
  d.game.put_planet(12, p);
  d.owe(kKirk, kToday - 25, 55);
  d.collect();
  // The kept stock is (1000 - 55) / 10 = 94.5, cut to 94. Whole units are taken, so the planet
  // gives up 6 units for a debt worth 5.5.
  EXPECT_EQ(d.game.planet(12).fuel_ore(), 94);
  EXPECT_EQ(d.ledger(kKirk), std::string(10, '\0'));
  EXPECT_EQ(d.notices().back(), "Debt paid with stuff from planet Haven.");
}

TEST(Repossession, ThePlanetItselfIsWorthItsLevelPlusOneTimes25000) {
  struct Case {
    const char* what;
    std::int16_t level;
    double owed;
    std::int16_t repossessed_planet_owner;
    std::int16_t location;
    std::int16_t owner_after;
    double owed_after;
    std::int16_t location_after;
    const char* notice;
  } cases[] = {
      {"level 3 covers 100000 of 150000", 3, 150000, 0, 500, -2, 50000, 500,
       "Debt paid with planet Haven, 50000 credits pending."},
      {"the owner code plant", 3, 150000, -1, 500, -1, 50000, 500,
       "Debt paid with planet Haven, 50000 credits pending."},
      {"a debtor landed on it is put back in its sector", 3, 150000, 0, 1040, -2, 50000, 40,
       "Debt paid with planet Haven, 50000 credits pending."},
      {"landed on another planet he stays", 3, 150000, 0, 1041, -2, 50000, 1041,
       "Debt paid with planet Haven, 50000 credits pending."},
      {"a planet that covers the debt goes to nobody", 0, 20000, -2, 1040, -1, 0, 1040,
       "Debt paid with planet Haven, 0 credits pending."},
  };
  for (const Case& c : cases) {
    Debts d(c.location);
    d.ctx().config.repossessed_planet_owner = c.repossessed_planet_owner;
    d.planet(12, "Haven", c.level);
    d.owe(kKirk, kToday - 25, c.owed);
    d.collect();
    EXPECT_EQ(d.game.planet(12).owner(), c.owner_after) << c.what;
    EXPECT_EQ(d.owed(kKirk), c.owed_after) << c.what;
    // A settled debt loses its day too. An unsettled one keeps the old day, so the debtor is still
    // at the repossession stage in the next pass.
    EXPECT_EQ(d.ledger(kKirk), loan_bytes(c.owed_after == 0 ? 0 : kToday - 25, c.owed_after))
        << c.what;
    EXPECT_EQ(d.game.trader(kKirk).location(), c.location_after) << c.what;
    EXPECT_EQ(d.notices().back(), c.notice) << c.what;
  }
}

// A repossession whose planet cannot be written has taken nothing: the debt, the debtor's
// place and the planet stay as they were, and no notice tells him otherwise.
TEST(Repossession, APlanetThatCannotBeWrittenIsNotTaken) {
  struct Case {
    const char* what;
    std::int16_t level;
    double credits;
    double owed;
  } cases[] = {
      {"its credits would have paid", 2, 5000, 3000},
      {"its goods would have paid", 0, 0, 55},
      {"the planet itself would have been taken", 3, 0, 150000},
  };
  for (const Case& c : cases) {
    // Landed on the planet at stake, so that a move to sector 40 before a successful write would
    // show in his location.
    Debts d(1040);  // landed on planet 12, in sector 40
    PlanetRecord p = d.planet(12, "Haven", c.level);
    p.set_credits(c.credits);
    // At a price of 10 this ore is worth 1000. That covers the 55 of the second case, while in the
    // third it leaves 149000, more than the 100000 the planet is worth.
    p.set_fuel_ore(100);
    d.game.put_planet(12, p);
    d.owe(kKirk, kToday - 25, c.owed);
    // Planet 12 is record 1563, at byte 1563 * 126.
    const std::string planet_before = test_support::hex_at(d.game, "gxdata.dat", 196938, 126);
    auto run =
        test_support::run_failing(d.game, test_support::at(Op::kWrite, "gxdata.dat", 196938, 126),
                                  [](test_support::FaultyGame& g) {
                                    g.ctx.config.persona_trader = 2;
                                    g.ctx.config.fuel_ore_price = 10;
                                    g.ctx.config.fighter_price = 25;
                                    g.ctx.state.set_current_day(kToday);
                                    collect_debts(g.ctx);
                                  });
    ASSERT_NE(run, nullptr) << c.what;
    // The debt was already lowered in memory when the write failed. Finding the old bytes shows
    // that the new amount did not reach the ledger.
    EXPECT_EQ(d.ledger(kKirk), loan_bytes(kToday - 25, c.owed)) << c.what;
    EXPECT_EQ(test_support::hex_at(d.game, "gxdata.dat", 196938, 126), planet_before) << c.what;
    EXPECT_EQ(d.game.trader(kKirk).location(), 1040) << c.what;
    const std::vector<std::string> notices = d.notices();
    EXPECT_EQ(notices.size(), 1u) << c.what;  // the military notice only
    // The notice that remains is the one attack sends before repossession begins; a text starting
    // with "Debt paid" would claim a payment that did not happen.
    EXPECT_EQ(notices.back().rfind("Due to failure to fulfill a debt", 0), 0u) << c.what;
    EXPECT_TRUE(run->ctx.trouble.damaged()) << c.what;
  }
}

}  // namespace
}  // namespace bank
