// The bank's standing against a bank whose figures are worked out by hand: the balances added
// up, the debts of the records with a loan_day, and each debtor's stage by his days owed.
#include "bank/standing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/bank_fixture.h"
#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/test_game.h"

namespace bank {
namespace {

using test_support::TestGame;

// Trader t's ledger record: the day of his last loan, then the debt as a little-endian double.
void owe(TestGame& game, int t, std::int16_t day, double owed) {
  std::uint8_t b[10] = {static_cast<std::uint8_t>(day & 0xff),
                        static_cast<std::uint8_t>((day >> 8) & 0xff)};
  std::memcpy(&b[2], &owed, 8);
  test_support::write_bytes(game.path("gxloans.dat"), static_cast<std::uint64_t>(t) * 10, b, 10);
}

void set_day(TestGame& game, std::int16_t day) {
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(day);
  game.put_record(1, state);
}

TEST(DebtStage, DaysOwedAsCollectionCountsThem) {
  struct Case {
    std::int16_t today, loan_day;
    DebtStage stage;
  };
  const Case cases[] = {
      {100, 100, DebtStage::kOwing},
      {100, 91, DebtStage::kOwing},
      {100, 90, DebtStage::kWarned},
      {100, 86, DebtStage::kWarned},
      {100, 85, DebtStage::kBounty},
      {100, 81, DebtStage::kBounty},
      {100, 80, DebtStage::kFighters},
      {100, 76, DebtStage::kFighters},
      {100, 75, DebtStage::kRepossession},
      {100, 1, DebtStage::kRepossession},
      {100, 120, DebtStage::kOwing},  // a loan_day after today: days owed below zero
      // A 16-bit difference: from day 32000 to day -32000 are 1536 days.
      {-32000, 32000, DebtStage::kRepossession},
      // ... and from day -32000 to day 32000 are -1536.
      {32000, -32000, DebtStage::kOwing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debt_stage(c.today, c.loan_day), c.stage) << c.today << " " << c.loan_day;
  }
}

TEST(BankStanding, AddsUpTheBalancesAndTheDebtsByStage) {
  TestGame game;
  set_day(game, 100);
  // 1000.5, a zero balance, 250, 0.5 (below a credit: no saver) and two stray bytes.
  test_support::put_hex(
      game, "galabank.dat",
      "8a 00 00 00 20 7a  00 00 00 00 00 00  88 00 00 00 00 7a  80 00 00 00 00 00 "
      "01 02");
  owe(game, 3, 100, 100.0);    // 0 days: owing
  owe(game, 4, 91, 200.25);    // 9: owing
  owe(game, 5, 90, 300.0);     // 10: warned
  owe(game, 6, 85, 400.0);     // 15: bounty
  owe(game, 7, 80, 500.0);     // 20: fighters
  owe(game, 8, 75, 600.5);     // 25: repossession
  owe(game, 10, 70, 700.0);    // 30: repossession
  owe(game, 11, 0, 999.0);     // no loan_day: no debt, whatever owed says
  owe(game, 12, 105, 1000.0);  // a loan_day after today: owing
  owe(game, 13, 50, -5.0);     // no loan leaves a debt below zero: damaged
  owe(game, 200, 50, 10.0);    // trader 200 is no trader: damaged

  const BankStanding s = read_bank_standing(game.ctx());
  ASSERT_TRUE(s.savings.has_value());
  EXPECT_EQ(*s.savings, 1251);  // 1000.5 + 250 + 0.5
  EXPECT_EQ(s.savers, 2);
  ASSERT_TRUE(s.loans.has_value());
  // 100 + 200.25 + 300 + 400 + 500 + 600.5 + 700 + 1000 = 3800.75
  EXPECT_EQ(*s.loans, 3800);
  EXPECT_EQ(s.debtors, (std::array<int, kDebtStages>{3, 1, 1, 1, 2}));
  EXPECT_EQ(s.debtors_in_all(), 8);
  EXPECT_EQ(s.damaged_loans, 2);
  EXPECT_FALSE(game.ctx().trouble.damaged());
}

TEST(BankStanding, FilesThatCannotBeReadLeaveTheirFiguresUnknown) {
  TestGame game;
  std::filesystem::remove(game.path("galabank.dat"));
  std::filesystem::remove(game.path("gxloans.dat"));
  const BankStanding missing = read_bank_standing(game.ctx());
  EXPECT_FALSE(missing.savings.has_value());
  EXPECT_FALSE(missing.loans.has_value());

  // A bank file that cannot be opened or is no regular file: said in the standing's words.
  struct Case {
    const char* what;
    std::function<void(test_support::FaultyFileSystem&, test_support::PosingFileSystem&)> set;
    std::string said;
  };
  const Case cases[] = {
      {"galabank.dat refused with a reason",
       [](test_support::FaultyFileSystem& f, test_support::PosingFileSystem&) {
         f.fail_with("Permission denied");
         f.fail_from(test_support::on(test_support::Op::kOpen, "galabank.dat"));
       },
       "cannot open galabank.dat for reading (Permission denied); its figures are unknown.\n"},
      {"gxloans.dat refused without one",
       [](test_support::FaultyFileSystem& f, test_support::PosingFileSystem&) {
         f.fail_with("");
         f.fail_from(test_support::on(test_support::Op::kOpen, "gxloans.dat"));
       },
       "cannot open gxloans.dat for reading; its figures are unknown.\n"},
      {"gxloans.dat no regular file",
       [](test_support::FaultyFileSystem&, test_support::PosingFileSystem& p) {
         p.pose("gxloans.dat", test_support::Pose::not_regular());
       },
       "gxloans.dat is not a regular file; its figures are unknown.\n"},
  };
  for (const Case& c : cases) {
    TestGame refused;
    test_support::FaultyFileSystem faulty(refused.file_system());
    test_support::PosingFileSystem fs(faulty);
    context::RunContext& ctx = refused.ctx_through(fs);
    const std::string before = refused.err();
    c.set(faulty, fs);
    (void)read_bank_standing(ctx);  // what it says is the case's
    EXPECT_EQ(refused.err().substr(before.size()), c.said) << c.what;
    refused.drop_ctx();  // before the file systems it reaches the files through
  }

  TestGame empty;  // empty bank files: nothing saved, nothing owed
  const BankStanding none = read_bank_standing(empty.ctx());
  EXPECT_EQ(none.savings, std::optional<std::int64_t>(0));
  EXPECT_EQ(none.loans, std::optional<std::int64_t>(0));
  EXPECT_EQ(none.savers, 0);
  EXPECT_EQ(none.debtors_in_all(), 0);
}

}  // namespace
}  // namespace bank
