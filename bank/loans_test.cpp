// The LO and PB commands and the ledger under them: replies, the bytes of gxloans.dat and
// galabank.dat, the order of the refusals, and failures half-way through.
#include "bank/loans.h"

#include <gtest/gtest.h>

#include "bank/ledger.h"
#include "context/random.h"
#include "run/command_table.h"
#include "tests/support/bank_fixture.h"
#include "tests/support/test_game.h"

namespace bank {
namespace {

using gxhost::TestGame;
using testing::file_hex;
using testing::put_hex;

// The ledger and the bank file expected in these tests end with this trader's entry, so a change
// of his number means changing both gaps below and the trader number written in the expected error
// and debug lines.
constexpr std::int16_t kKirk = 3;
// It is stored low byte first, so 77 (0x4d) opens a ledger record as 4d 00.
constexpr std::int16_t kToday = 77;  // 4d 00
// The 30 bytes before trader 3's ledger record, and the 12 before his account.
const std::string kLedgerGap = testing::hex(std::string(30, '\0'));
// The two files count from different starts. Ledger record n begins at n * 10, so trader 3's is at
// 30, while the six-byte accounts begin with trader 1, which puts his at (3 - 1) * 6 = 12.
const std::string kBankGap = testing::hex(std::string(12, '\0'));

// Gives the hex of a whole file that stops right after trader 3's entry. Comparing against it
// therefore also shows that the entries before his stayed zero and that nothing was written past
// him.
std::string at_kirk(const std::string& gap, const std::string& record) {
  return gap + " " + record;
}

// A game whose trader 3, Kirk, sends the commands; the persona is trader 2.
struct BankGame {
  // The current day is set here because a granted loan stamps it into the ledger record; tests
  // that need another day set it again before the command.
  BankGame() {
    game.add_trader(kKirk, "Kirk");
    game.ctx().config.persona_trader = 2;
    game.ctx().state.set_current_day(kToday);
  }
  // Every call builds a fresh Command, so what one command leaves for the next lives only in the
  // game and its files. The sender's record is copied in because handle_lo takes the name for its
  // debug line from sender_copy.
  std::string serve(service::Handler handler, const std::string& args) {
    service::Command cmd(game.ctx(), kKirk);
    cmd.sender_copy = game.trader(kKirk);
    cmd.args = service::Args(args);
    handler(cmd);
    return cmd.reply_text;
  }
  std::string lo(const std::string& args) { return serve(handle_lo, args); }
  std::string pb(const std::string& args) { return serve(handle_pb, args); }
  TestGame game;
};

// The insult the first draw of the run's generator (seed 1) picks.
std::string first_insult() {
  // This repeats the draw a handler makes, so it matches only while the insult is the first draw
  // of a new game. That is why the refusal test below builds a new BankGame for each case.
  context::Random r(1);
  return service::insult_words[r.draw() % 12];
}

// The run of spaces inside the sentence is part of the reply and is compared exactly.
constexpr const char* kTooMuch =
    "Your request could not be granted due to an excess of debt; you can lend no    more than 1 "
    "million credits.";
constexpr const char* kNothing = "The galactic bank is not interested in lending nothing.";
// The constant of the same name in loans.cpp is local to that file, so the wording is spelled out
// again here; a change to the reply has to be made in both places.
constexpr const char* kClosed = "The galactic bank is closed, inform your sysop!";

// Reads known bytes and then writes known values, so that a mistake made alike in getter and
// setter cannot hide. The negative day shows that the field is signed: -2 becomes fe ff.
TEST(LoanRecordLayout, DayThenLittleEndianDouble) {
  LoanRecord r;
  r.bytes = {0x4d, 0x00, 0x29, 0x5c, 0x8f, 0xc2, 0xd5, 0x1c, 0xc8, 0x40};
  EXPECT_EQ(r.loan_day(), 77);
  EXPECT_EQ(r.owed(), 12345.67);
  r.set_loan_day(-2);
  r.set_owed(2500.5);
  EXPECT_EQ(testing::hex(std::string(r.bytes.begin(), r.bytes.end())),
            "fe ff 00 00 00 00 00 89 a3 40");
}

// Which records no trader's loan can have made, by the bytes of the record: the day, then the
// debt as a little-endian double.
TEST(LoanDamage, NamesDebtsOfNobodyBelowZeroPast32BitsAndNoNumbers) {
  // The record number is judged before the value: NaN in record 152 is kNoTrader, not kNoNumber.
  // The ceiling allows for a fraction, since 4294967295.5 still cuts to a 32-bit number and 2^32
  // is the first debt refused. Below zero there is no such allowance, as even the smallest
  // negative double counts, though -0 does not.
  struct Case {
    int k;
    const char* bytes;
    LoanDamage damage;
  } cases[] = {
      {2, "00 00 00 00 00 00 00 00 00 00", LoanDamage::kNone},
      {151, "0a 00 00 00 00 00 00 88 a3 40", LoanDamage::kNone},       // 2500 since day 10
      {3, "0a 00 00 00 00 00 00 00 00 80", LoanDamage::kNone},         // -0
      {3, "0a 00 00 00 f0 ff ff ff ef 41", LoanDamage::kNone},         // 4294967295.5
      {3, "00 00 00 00 00 00 00 00 f0 41", LoanDamage::kPastCeiling},  // 2^32
      {3, "00 00 00 00 00 00 00 00 70 42", LoanDamage::kPastCeiling},  // 2^40, no day
      {3, "0a 00 00 00 00 00 00 40 7f c0", LoanDamage::kBelowZero},    // -500
      {150, "00 00 00 00 00 00 00 00 00 80", LoanDamage::kNone},       // -0, no day
      {150, "00 00 01 00 00 00 00 00 00 80", LoanDamage::kBelowZero},  // the least below 0
      {3, "0a 00 00 00 00 00 00 00 f8 7f", LoanDamage::kNoNumber},     // NaN
      {3, "0a 00 00 00 00 00 00 00 f0 7f", LoanDamage::kNoNumber},     // infinity
      {0, "00 00 00 00 00 00 00 00 00 00", LoanDamage::kNone},
      {1, "00 00 00 00 00 00 00 00 00 80", LoanDamage::kNone},        // -0 is no debt
      {0, "01 00 00 00 00 00 00 00 00 00", LoanDamage::kNoTrader},    // a day, no debt
      {1, "00 00 01 00 00 00 00 00 00 00", LoanDamage::kNoTrader},    // the least debt
      {152, "00 00 00 00 00 00 00 00 f8 7f", LoanDamage::kNoTrader},  // NaN
      {32767, "0a 00 00 00 00 00 00 88 a3 40", LoanDamage::kNoTrader},
      {152, "00 00 00 00 00 00 00 00 00 00", LoanDamage::kNone},
  };
  for (const Case& c : cases) {
    LoanRecord r;
    const std::string b = testing::unhex(c.bytes);
    std::copy(b.begin(), b.end(), r.bytes.begin());
    EXPECT_EQ(loan_damage(c.k, r), c.damage) << "record " << c.k << ": " << c.bytes;
  }
}

TEST(Lo, AMillionIsLentAndThenNotOneCreditMore) {
  // The game starts with empty bank files, so this first loan also has to create the gap before
  // trader 3's entry in each of them.
  BankGame b;
  EXPECT_EQ(b.lo("1000000"), "The galactic bank has lent you 1000000 credits.");
  const std::string ledger = at_kirk(kLedgerGap, "4d 00 00 00 00 00 80 84 2e 41");
  // A balance is a 48-bit real: an exponent byte biased by 129, then the mantissa with its lowest
  // byte first, its top bit holding the sign in place of the implied 1. Here 0x94 - 129 = 19 and
  // 0xf424 / 0x8000 = 1.9073..., which times 2^19 gives 1000000.
  const std::string bank = at_kirk(kBankGap, "94 00 00 00 24 74");
  EXPECT_EQ(file_hex(b.game, "gxloans.dat"), ledger);
  EXPECT_EQ(file_hex(b.game, "galabank.dat"), bank);

  // The limit applies to the debt after the loan: 1000000 + 1 is over it. Both files must keep
  // their bytes, the loan day included.
  EXPECT_EQ(b.lo("1"), kTooMuch);
  EXPECT_EQ(file_hex(b.game, "gxloans.dat"), ledger);
  EXPECT_EQ(file_hex(b.game, "galabank.dat"), bank);
}

TEST(Lo, LoansAddUpAndTheDayRestarts) {
  BankGame b;
  // The fraction in the opening balance shows that a loan is added to the exact balance, not to
  // its whole credits: 10.75 + 800000 = 800010.75.
  put_hex(b.game, "galabank.dat", at_kirk(kBankGap, "84 00 00 00 00 2c"));  // 10.75
  b.game.ctx().state.set_current_day(70);
  EXPECT_EQ(b.lo("400000"), "The galactic bank has lent you 400000 credits.");
  // The second loan falls on a later day, and the one record holds the sum with day 77 only. Day
  // 70 is overwritten, so the day counts from the latest loan.
  b.game.ctx().state.set_current_day(kToday);
  EXPECT_EQ(b.lo("400000"), "The galactic bank has lent you 400000 credits.");
  EXPECT_EQ(file_hex(b.game, "gxloans.dat"), at_kirk(kLedgerGap, "4d 00 00 00 00 00 00 6a 28 41"));
  EXPECT_EQ(file_hex(b.game, "galabank.dat"), at_kirk(kBankGap, "94 00 00 ac 50 43"));  // 800010.75
}

TEST(Lo, ADebtOfExactlyTheLimitIsAllowed) {
  BankGame b;
  // 999999 + 1 is exactly 1000000, which is still granted; the debt is refused only when it goes
  // above the limit.
  put_hex(b.game, "gxloans.dat", at_kirk(kLedgerGap, "0a 00 00 00 00 00 7e 84 2e 41"));  // 999999
  EXPECT_EQ(b.lo("1"), "The galactic bank has lent you 1 credits.");
  EXPECT_EQ(file_hex(b.game, "gxloans.dat"), at_kirk(kLedgerGap, "4d 00 00 00 00 00 80 84 2e 41"));
}

TEST(Lo, RefusalsWriteNothingAndTheDebtTestComesBeforeAZeroRequest) {
  // The first two rows separate the checks. Zero with too much debt gets the debt reply, so
  // grant_loan tests the debt before the amount. The negative request gets the other reply because
  // handle_lo answers it without calling grant_loan. Empty or non-numeric arguments count as 0.
  struct Case {
    const char* args;
    const char* ledger;  // trader 3's record, or "" for an empty ledger
    const char* reply;
  } cases[] = {
      {"0", "0a 00 00 00 00 00 82 84 2e 41", kTooMuch},     // 1000001 owed after interest
      {"-500", "0a 00 00 00 00 00 30 89 2e 41", kNothing},  // negative: nothing, whatever the debt
      {"", "", kNothing},
      {"abc", "", kNothing},
      {"0", "", kNothing},
      {"-500", "", kNothing},
      {"-500", "0a 00 00 00 00 00 00 88 a3 40", kNothing},  // a debt of 2500 is not lowered
      // A damaged record, whose debt is no finite number, is left alone.
      {"1000", "0a 00 00 00 00 00 00 00 f8 7f", kClosed},  // NaN
      {"1000", "0a 00 00 00 00 00 00 00 f0 ff", kClosed},  // minus infinity
      // So is one whose debt is below zero (a loan would be granted from it) or past 32 bits.
      {"1000", "0a 00 00 00 00 00 00 88 33 c1", kClosed},  // -1280000 owed
      {"1000", "0a 00 00 00 00 00 00 00 70 42", kClosed},  // 2^40 owed
  };
  for (const Case& c : cases) {
    BankGame b;
    // An empty string has to stay an empty file; passed through at_kirk it would become 30 zero
    // bytes and no longer test a ledger without records.
    const std::string ledger = *c.ledger ? at_kirk(kLedgerGap, c.ledger) : "";
    put_hex(b.game, "gxloans.dat", ledger);
    EXPECT_EQ(b.lo(c.args), c.reply) << "LO " << c.args;
    EXPECT_EQ(file_hex(b.game, "gxloans.dat"), ledger) << "LO " << c.args;
    // The account is checked as well as the ledger, because a loan touches both files and a
    // refusal must leave no credits behind.
    EXPECT_EQ(file_hex(b.game, "galabank.dat"), "") << "LO " << c.args;
  }
}

TEST(Lo, AMissingBankFileClosesTheBank) {
  // Each file is removed in turn, since a loan needs both. Whichever is missing, the other must
  // still be empty afterwards, so neither a debt without credits nor credits without a debt can
  // remain.
  for (const char* missing : {"gxloans.dat", "galabank.dat"}) {
    BankGame b;
    std::remove(b.game.path(missing).c_str());
    EXPECT_EQ(b.lo("1000"), kClosed) << missing;
    EXPECT_TRUE(b.game.ctx().trouble.damaged()) << missing;
    EXPECT_EQ(b.game.err(), "cannot open " + std::string(missing) +
                                " for update; the loan asked for by trader 3 was refused.\n");
    // Opening for update must not create the file: a new, empty one would make the debts or
    // balances look as if they had never existed.
    EXPECT_FALSE(gxhost::file_exists(b.game.path(missing))) << missing;
    for (const char* other : {"gxloans.dat", "galabank.dat"}) {
      if (other != missing) {
        EXPECT_EQ(file_hex(b.game, other), "") << missing;
      }
    }
  }
}

// The amount is printed as unsigned, so -500 appears as 2^32 - 500 = 4294966796. That case has no
// second line because no account is touched. In the other, 10.75 + 250000 is shown cut to 250010.
TEST(Lo, DebugLinesNameTheRequestUnsignedAndTheNewBalance) {
  struct Case {
    const char* args;
    const char* lines;
  } cases[] = {
      {"250000",
       "DEBUG : Request for a loan of 250000 credits by Kirk.\n"
       "DEBUG : Account 3 now contains 250010 credits\n"},
      {"-500", "DEBUG : Request for a loan of 4294966796 credits by Kirk.\n"},
  };
  for (const Case& c : cases) {
    BankGame b;
    put_hex(b.game, "galabank.dat", at_kirk(kBankGap, "84 00 00 00 00 2c"));  // 10.75
    b.game.ctx().debug = true;
    b.lo(c.args);
    EXPECT_EQ(b.game.err(), c.lines);
  }
}

// A loan is two writes in two files. When the ledger write fails, the account must be back at its
// exact old bytes, fraction included, or the trader would keep credits that nobody is owed.
TEST(Lo, ALedgerWriteThatFailsTakesTheCreditsBackOutOfTheAccount) {
  TestGame game;
  put_hex(game, "galabank.dat", at_kirk(kBankGap, "84 00 00 00 00 2c"));
  // Kept outside the lambda because the Command that holds the reply is gone once the lambda
  // returns.
  std::string reply;
  auto run = testing::run_failing(game, "write gxloans.dat", [&](testing::FaultyGame& g) {
    g.ctx.config.persona_trader = 2;
    service::Command cmd(g.ctx, kKirk);
    cmd.args = service::Args("1000");
    handle_lo(cmd);
    reply = cmd.reply_text;
  });
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(reply, kClosed);
  EXPECT_TRUE(run->ctx.trouble.damaged());
  EXPECT_NE(run->err.str().find("gxloans.dat"), std::string::npos);
  EXPECT_EQ(file_hex(game, "galabank.dat"), at_kirk(kBankGap, "84 00 00 00 00 2c"));
  EXPECT_EQ(file_hex(game, "gxloans.dat"), "");
}

// A planet 12, Haven, of Kirk's in sector 40, holding credits.
void add_haven(TestGame& game, const std::string& credits) {
  // The credits are copied in as raw bytes rather than through set_credits, so each case fixes the
  // exact stored form, fractions included, that handle_pb will read.
  game.add_planet(12, "Haven", 40, kKirk);
  gamedb::PlanetRecord p = game.planet(12);
  std::string bytes = testing::unhex(credits);
  std::copy(bytes.begin(), bytes.end(), p.bytes.begin() + gamedb::PlanetRecord::kCreditsOffset);
  game.put_planet(12, p);
}

std::string haven_credits(const TestGame& game) {
  // The six bytes from 120 on must be the field that add_haven fills at kCreditsOffset; if the
  // record layout moves, this number has to move with it.
  gamedb::PlanetRecord p = game.planet(12);
  return testing::hex(std::string(p.bytes.begin() + 120, p.bytes.begin() + 126));
}

TEST(Pb, PaysWithEveryCreditAndKeepsTheWholeLeftOver) {
  // The planet pays with its fraction, and only what is left is cut: 10000.6 - 2500 = 7500.6
  // leaves 7500. An unpaid rest keeps its fraction and its old day, so 500.5 stays owed since day
  // 10 while the reply shows 500. A cleared debt zeroes the day too, and a trader without a record
  // gets a zero one. With -500 owed, 2000 credits would have grown to 2500.
  struct Case {
    const char* what;
    const char* credits;
    const char* ledger;  // trader 3's record before; "" for an empty ledger
    const char* reply;
    const char* credits_after;
    const char* ledger_after;
  } cases[] = {
      {"10000.6 pays 2500 and keeps 7500", "8e 00 66 66 42 1c", "0a 00 00 00 00 00 00 88 a3 40",
       "Debt fulfilled, Haven's reserves: 7500.", "8d 00 00 00 60 6a",
       "00 00 00 00 00 00 00 00 00 00"},
      {"2000 against 2500.5 leaves 500.5 owed", "8b 00 00 00 00 7a",
       "0a 00 00 00 00 00 00 89 a3 40", "Debt still pending: 500.", "00 00 00 00 00 00",
       "0a 00 00 00 00 00 00 48 7f 40"},
      {"exactly the debt clears it", "8c 00 00 00 80 3b", "0a 00 00 00 00 00 00 70 a7 40",
       "Debt fulfilled, Haven's reserves: 0.", "00 00 00 00 00 00",
       "00 00 00 00 00 00 00 00 00 00"},
      {"no debt and no credits", "00 00 00 00 00 00", "", "Debt fulfilled, Haven's reserves: 0.",
       "00 00 00 00 00 00", "00 00 00 00 00 00 00 00 00 00"},
      {"no debt and 0.7 credits keep no fraction", "80 00 33 33 33 33", "",
       "Debt fulfilled, Haven's reserves: 0.", "00 00 00 00 00 00",
       "00 00 00 00 00 00 00 00 00 00"},
      {"2^40 credits stay whole; the reply caps them", "a9 00 00 00 00 00", "",
       "Debt fulfilled, Haven's reserves: 4294967295.", "a9 00 00 00 00 00",
       "00 00 00 00 00 00 00 00 00 00"},
      // A debt that is no finite number is a damaged record: it is left alone, and so is the
      // planet (an infinite debt would otherwise swallow every credit).
      {"a debt that is no number leaves the planet its credits", "8b 00 00 00 00 7a",
       "0a 00 00 00 00 00 00 00 f8 7f", "The galactic bank is closed, inform your sysop!",
       "8b 00 00 00 00 7a", "0a 00 00 00 00 00 00 00 f8 7f"},
      {"an infinite debt leaves the planet its credits", "8b 00 00 00 00 7a",
       "0a 00 00 00 00 00 00 00 f0 7f", "The galactic bank is closed, inform your sysop!",
       "8b 00 00 00 00 7a", "0a 00 00 00 00 00 00 00 f0 7f"},
      // A debt below zero would pay the planet more than it had: left alone, and so is one
      // past 32 bits.
      {"a debt below zero adds nothing to the planet", "8b 00 00 00 00 7a",
       "0a 00 00 00 00 00 00 40 7f c0", "The galactic bank is closed, inform your sysop!",
       "8b 00 00 00 00 7a", "0a 00 00 00 00 00 00 40 7f c0"},
      {"a debt past 32 bits leaves the planet its credits", "8b 00 00 00 00 7a",
       "0a 00 00 00 00 00 00 00 70 42", "The galactic bank is closed, inform your sysop!",
       "8b 00 00 00 00 7a", "0a 00 00 00 00 00 00 00 70 42"},
  };
  for (const Case& c : cases) {
    BankGame b;
    add_haven(b.game, c.credits);
    // Without a given record the new game's empty ledger is used as it is, so the expected zero
    // record shows that the payment wrote it.
    if (*c.ledger) put_hex(b.game, "gxloans.dat", at_kirk(kLedgerGap, c.ledger));
    EXPECT_EQ(b.pb("12"), c.reply) << c.what;
    EXPECT_EQ(haven_credits(b.game), c.credits_after) << c.what;
    EXPECT_EQ(file_hex(b.game, "gxloans.dat"), at_kirk(kLedgerGap, c.ledger_after)) << c.what;
  }
}

TEST(Pb, RejectsPlanetsThatAreNoneOrNotTheSendersAndChangesNothing) {
  const std::string insult = first_insult();
  // PB takes a 16-bit planet number, so 70000 arrives as 70000 - 65536 = 4464, and the reply names
  // that number.
  struct Case {
    const char* args;
    std::string reply;
  } cases[] = {
      {"0", "~5Planet 0 does not exist, " + insult + "!"},
      {"", "~5Planet 0 does not exist, " + insult + "!"},
      {"abc", "~5Planet 0 does not exist, " + insult + "!"},
      {"5", "~5Planet 5 does not exist, " + insult + "!"},  // its sector is 0
      {"151", "~5Planet 151 does not exist, " + insult + "!"},
      {"70000", "~5Planet 4464 does not exist, " + insult + "!"},  // its low 16 bits
      {"13", "~5You do NOT own Eden, " + insult + "!"},
  };
  for (const Case& c : cases) {
    BankGame b;
    add_haven(b.game, "8b 00 00 00 00 7a");
    b.game.add_planet(13, "Eden", 41, 4);
    // Planet 5 has a name and belongs to the sender but lies in sector 0. Its reply shows that the
    // test for existence comes before the one for ownership and does not depend on an empty
    // record.
    gamedb::PlanetRecord five = b.game.planet(5);
    five.set_name("Ghost");
    five.set_owner(kKirk);
    b.game.put_planet(5, five);
    // With a debt of 2500 on record, a payment let through by mistake would change the ledger and
    // show in the snapshot.
    put_hex(b.game, "gxloans.dat", at_kirk(kLedgerGap, "0a 00 00 00 00 00 00 88 a3 40"));
    const auto before = testing::snapshot(b.game);
    EXPECT_EQ(b.pb(c.args), c.reply) << "PB " << c.args;
    EXPECT_EQ(testing::snapshot(b.game), before) << "PB " << c.args;
  }
}

// The planet is valid and the sender's own, so the command gets as far as the ledger. The credits
// survive because handle_pb stores the planet only after repay_loan has succeeded.
TEST(Pb, AMissingLedgerClosesTheBankAfterThePlanetChecks) {
  BankGame b;
  add_haven(b.game, "8b 00 00 00 00 7a");
  std::remove(b.game.path("gxloans.dat").c_str());
  EXPECT_EQ(b.pb("12"), kClosed);
  EXPECT_EQ(haven_credits(b.game), "8b 00 00 00 00 7a");
  EXPECT_NE(b.game.err().find("gxloans.dat"), std::string::npos) << b.game.err();
  EXPECT_TRUE(b.game.ctx().trouble.damaged());
}

// handle_pb lowers the debt first and stores the planet second. When the second write fails,
// put_loan writes back the record from before the payment. The ledger must match byte for byte,
// day 10 included; otherwise the debt would have fallen although Haven kept its 2000 credits.
TEST(Pb, APlanetWriteThatFailsPutsTheDebtBack) {
  TestGame game;
  add_haven(game, "8b 00 00 00 00 7a");
  const std::string ledger = at_kirk(kLedgerGap, "0a 00 00 00 00 00 00 88 a3 40");
  put_hex(game, "gxloans.dat", ledger);
  std::string reply;
  auto run = testing::run_failing(game, "write gxdata.dat", [&](testing::FaultyGame& g) {
    g.ctx.config.persona_trader = 2;
    service::Command cmd(g.ctx, kKirk);
    cmd.args = service::Args("12");
    handle_pb(cmd);
    reply = cmd.reply_text;
  });
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(reply, kClosed);
  EXPECT_TRUE(run->ctx.trouble.damaged());
  EXPECT_EQ(file_hex(game, "gxloans.dat"), ledger);
  EXPECT_EQ(haven_credits(game), "8b 00 00 00 00 7a");
}

// Runs both commands through the real command table, in the order they were posted, and accepts
// the code in either case. The loan goes to the savings account and not to the planet, so Haven
// pays the 1000 owed out of its own 2000 and keeps 1000.
TEST(BankCommands, AreServedFromTheMessageBase) {
  BankGame b;
  add_haven(b.game, "8b 00 00 00 00 7a");  // 2000
  b.game.post(kKirk, "~5LO 1000");
  b.game.post(kKirk, "~5pb 12");
  context::RunContext& ctx = b.game.ctx();
  for (std::uint64_t k = 0; k < 2; ++k) {
    gamedb::MessageRecord incoming;
    ASSERT_TRUE(ctx.messages.read_message(k, incoming));
    service::serve_message(ctx, incoming, k, run::command_codes);
  }
  // The reply takes the place of the request, so it is read back under the request's own number.
  EXPECT_EQ(b.game.message(0).text(), "The galactic bank has lent you 1000 credits.");
  EXPECT_EQ(b.game.message(1).text(), "Debt fulfilled, Haven's reserves: 1000.");
  EXPECT_EQ(b.game.message(1).to(), kKirk);
}

}  // namespace
}  // namespace bank
