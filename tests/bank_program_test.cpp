// The galactic bank in runs of the real program: interest and collection in each maintenance,
// a loan served from the message base, and a bank file missing at maintenance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/harness.h"
#include "tests/support/bank_fixture.h"
#include "tests/support/test_game.h"

namespace {

using test_support::TestGame;

void put_bytes(const TestGame& game, const std::string& name, std::uint64_t offset,
               const std::string& bytes) {
  test_support::write_bytes(game.path(name), offset, bytes.data(), bytes.size());
}

constexpr const char* kBankConfig = "rec 2\nintr 50\nloan 100\n";

// Day 100 of the game; the persona is trader 2, Kirk trader 3.
void set_up(TestGame& game) {
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(100);
  game.put_record(1, state);
  game.add_trader(2, "Zor Menth", 20);
  game.add_trader(3, "Kirk", 500);
}

TEST(BankProgram, EachMaintenancePaysInterestAndChargesItThenTheWalkLends) {
  TestGame game(kBankConfig);
  set_up(game);
  put_bytes(game, "galabank.dat", 0, std::string("\x8a\x00\x00\x00\xc0\x79", 6));  // trader 1: 999
  // Trader 4 owes 1000 since day 95.
  put_bytes(game, "gxloans.dat", 40, std::string("\x5f\x00\x00\x00\x00\x00\x00\x40\x8f\x40", 10));
  game.post(3, "~5LO 5000");

  e2e::Ran r = e2e::orvantis(game.dir(), {"maint", "maint", "debug"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rates =
      "DEBUG : Galactic Bank savings  interest rate: 0.500000\n"
      "DEBUG : Galactic Bank lendings interest rate: 1.000000\n";
  const std::size_t first = r.err.find(rates);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(rates, first + 1), std::string::npos) << r.err;

  // 999 -> 1003 -> 1008 for trader 1; then 5000 lent into trader 3's account at byte 12.
  EXPECT_EQ(test_support::file_hex(game, "galabank.dat"),
            "8a 00 00 00 00 7c 00 00 00 00 00 00 8d 00 00 00 40 1c");
  // 1000 -> 1010 -> 1020.1 for trader 4; trader 3's loan of day 100 at byte 30.
  EXPECT_EQ(test_support::hex_at(game, "gxloans.dat", 30),
            "64 00 00 00 00 00 00 88 b3 40 5f 00 cd cc cc cc cc e0 8f 40");
  EXPECT_EQ(game.message(0).text(), "The galactic bank has lent you 5000 credits.");
  EXPECT_NE(r.out.find("\nMessage to 3:\nThe galactic bank has lent you 5000 credits.\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(test_support::file_exists(game.path("galabank.daf")));
}

TEST(BankProgram, AMissingBankFileRefusesTheMaintenanceAtTheStartAndKeepsTheScratchFile) {
  TestGame game(kBankConfig);
  set_up(game);
  std::remove(game.path("galabank.dat").c_str());
  const std::string scratch("\x8a\x00\x00\x00\xc0\x79", 6);
  test_support::write_file(game.path("galabank.daf"), scratch);
  put_bytes(game, "gxloans.dat", 30, std::string("\x50\x00\x00\x00\x00\x00\x00\x40\x8f\x40", 10));
  game.post(3, "~5LO 5000");
  const std::string database = test_support::read_file(game.path("gxdata.dat"));

  e2e::Ran r = e2e::orvantis(game.dir(), {"maint"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot open galabank.dat for update; the savings interest (intr) needs "
                       "it. Maintenance was refused; nothing was changed.\n"
                       "galabank.daf was left as it is: it may hold the only copy of the "
                       "balances.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Running maintenance"), std::string::npos) << r.err;
  EXPECT_EQ(test_support::read_file(game.path("galabank.daf")), scratch);
  EXPECT_FALSE(test_support::file_exists(game.path("galabank.dat")));
  // Nothing ran: no day stamp, no collection, no walk.
  EXPECT_TRUE(test_support::read_file(game.path("gxdata.dat")) == database);
  EXPECT_EQ(test_support::hex_at(game, "gxloans.dat", 30), "50 00 00 00 00 00 00 40 8f 40");
  EXPECT_EQ(game.message(0).text(), "~5LO 5000");
  EXPECT_EQ(r.out, "");
}

}  // namespace
