// Savings accounts: the interest pass over galabank.dat, whole or not at all under failures
// and crashes, and crediting one account.
#include "bank/savings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "bank/accounts.h"
#include "context/start_up.h"
#include "storage/recovery.h"
#include "tests/support/bank_fixture.h"
#include "tests/support/faulty_file.h"
#include "tests/support/test_game.h"

namespace bank {
namespace {

using gxhost::TestGame;
using testing::file_hex;
using testing::put_hex;

// Six-byte reals of the balances used below.
constexpr const char* k999 = "8a 00 00 00 c0 79";
constexpr const char* k1003 = "8a 00 00 00 c0 7a";
constexpr const char* kHalf = "80 00 00 00 00 00";  // 0.5
constexpr const char* kZero = "00 00 00 00 00 00";

TEST(SavingsInterest, TruncatesBeforeAndAfterTheInterest) {
  struct Case {
    const char* what;
    std::int16_t savings_interest;
    const char* before;
    const char* after;
  } cases[] = {
      {"999 at 0.5 % is 1003.995, cut to 1003", 50, k999, k1003},
      {"12345.6 loses its fraction first: 12345 x 1.0037 = 12390.68", 37, "8e 00 66 66 e6 40",
       "8e 00 00 00 98 41"},
      {"0.5 is below one credit and copied byte for byte", 50, kHalf, kHalf},
      {"six zero bytes stay six zero bytes", 50, kZero, kZero},
      {"an interest below one credit leaves 1 as 1", 50, "81 00 00 00 00 00", "81 00 00 00 00 00"},
      {"10000 doubles every whole balance: 3 becomes 6", 10000, "82 00 00 00 00 40",
       "83 00 00 00 00 40"},
      {"a balance of 2^31 keeps its interest: doubled to 2^32", 10000, "a0 00 00 00 00 00",
       "a1 00 00 00 00 00"},
      {"intr is taken unsigned: -25536 is 40000, 1 grows to 5", -25536, "81 00 00 00 00 00",
       "83 00 00 00 00 20"},
  };
  for (const Case& c : cases) {
    TestGame game;
    put_hex(game, "galabank.dat", c.before);
    game.ctx().config.savings_interest = c.savings_interest;
    EXPECT_TRUE(pay_savings_interest(game.ctx())) << c.what;
    EXPECT_EQ(file_hex(game, "galabank.dat"), c.after) << c.what;
    EXPECT_FALSE(gxhost::file_exists(game.path("galabank.daf"))) << c.what;
  }
}

TEST(SavingsInterest, KeepsATrailingPieceAndReportsItAndKeepsEntryOrder) {
  TestGame game;
  // 20 bytes: three entries and two bytes that are no entry.
  put_hex(game, "galabank.dat", std::string(k999) + " " + kZero + " " + kHalf + " 12 34");
  game.ctx().config.savings_interest = 50;
  EXPECT_TRUE(pay_savings_interest(game.ctx()));
  EXPECT_EQ(file_hex(game, "galabank.dat"),
            std::string(k1003) + " " + kZero + " " + kHalf + " 12 34");
  EXPECT_TRUE(game.ctx().trouble.damaged());
  EXPECT_EQ(game.err(),
            "galabank.dat ends in a partial entry: 2 bytes after its 3 entries, which were kept "
            "as they are and earned no interest.\n");

  // Whole entries only: nothing to report.
  TestGame whole;
  put_hex(whole, "galabank.dat", std::string(k999) + " " + kZero);
  whole.ctx().config.savings_interest = 50;
  EXPECT_TRUE(pay_savings_interest(whole.ctx()));
  EXPECT_EQ(file_hex(whole, "galabank.dat"), std::string(k1003) + " " + kZero);
  EXPECT_FALSE(whole.ctx().trouble.damaged());
}

TEST(SavingsInterest, EmptyFileIsReplacedByAnEmptyFile) {
  TestGame game;
  game.ctx().config.savings_interest = 50;
  EXPECT_TRUE(pay_savings_interest(game.ctx()));
  EXPECT_TRUE(gxhost::file_exists(game.path("galabank.dat")));
  EXPECT_EQ(file_hex(game, "galabank.dat"), "");
  EXPECT_FALSE(gxhost::file_exists(game.path("galabank.daf")));
}

TEST(SavingsInterest, MissingBankFileEndsTheRunAndLeavesAScratchFileAlone) {
  for (bool scratch_there : {false, true}) {
    TestGame game;
    std::remove(game.path("galabank.dat").c_str());
    if (scratch_there) put_hex(game, "galabank.daf", k999);
    game.ctx().config.savings_interest = 50;
    EXPECT_FALSE(pay_savings_interest(game.ctx()));
    EXPECT_TRUE(game.ctx().trouble.damaged());
    EXPECT_NE(game.err().find("galabank.dat"), std::string::npos) << game.err();
    if (scratch_there) {
      // After a crash between removing galabank.dat and renaming the scratch file, the scratch
      // file holds the only copy of the balances.
      EXPECT_EQ(file_hex(game, "galabank.daf"), k999);
      EXPECT_NE(game.err().find("galabank.daf"), std::string::npos) << game.err();
    } else {
      EXPECT_FALSE(gxhost::file_exists(game.path("galabank.daf")));
    }
    EXPECT_FALSE(gxhost::file_exists(game.path("galabank.dat")));
  }
}

// A run context over the game directory whose file system fails as told, with the run's
// journal: the pass runs in a transaction, as the run holds the maintenance.
struct FaultyBank {
  FaultyBank(const TestGame& game, std::uint64_t fail_at, storage::FaultyFileSystem::Mode mode)
      : real(storage::make_real_file_system(game.dir())),
        faulty(*real, fail_at, mode),
        ctx(faulty, out, err) {
    faulty.keep_log(true);
    ctx.config.savings_interest = 50;
    ctx.transaction.set_journal(&journal);
  }
  // The pass in a transaction, and its commit.
  std::pair<bool, storage::Committed> pay() {
    ctx.transaction.begin();
    const bool paid = pay_savings_interest(ctx);
    return {paid, ctx.transaction.commit()};
  }
  std::unique_ptr<storage::FileSystem> real;
  storage::FaultyFileSystem faulty;
  std::ostringstream out, err;
  context::RunContext ctx;
  storage::Journal journal{ctx.files, {7, 7}};
};

// What the next run's recovery makes of the directory.
storage::Recovered recover(const TestGame& game) {
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(game.dir());
  std::map<std::string, std::unique_ptr<storage::File>> held;
  return storage::recover_journal({*fs,
                                   [&](const std::string& name) {
                                     auto& f = held[name];
                                     if (!f) f = fs->open(name, storage::OpenMode::kUpdate);
                                     return f.get();
                                   },
                                   context::journaled_files()})
      .outcome;
}

TEST(SavingsInterest, AnyFailedCallLeavesTheOldBalancesOrTheNewOnesAndIsReported) {
  const std::string before = std::string(k999) + " " + kHalf;
  const std::string after = std::string(k1003) + " " + kHalf;
  TestGame game;
  put_hex(game, "galabank.dat", before);
  std::vector<std::string> clean_log;
  {
    FaultyBank clean(game, 0, storage::FaultyFileSystem::Mode::kFailOne);
    ASSERT_EQ(clean.pay(), std::make_pair(true, storage::Committed::kDone));
    clean_log = clean.faulty.log();
  }
  ASSERT_EQ(file_hex(game, "galabank.dat"), after);

  // Each call of the pass and its commit in order, what the sysop reads when the pass's own
  // call fails (a failed commit is reported by the run), and what the commit did.
  // The calls that carry the system's reason ("No space left on device" here) show it.
  const std::string kNotPaid = "; no savings interest was paid.\n";
  const std::string kFull = ": No space left on device";
  using storage::Committed;
  struct Call {
    std::string call, message;
    bool paid;
    Committed committed;
  } calls[] = {
      {"open galabank.dat", "cannot open galabank.dat for update" + kFull + kNotPaid, false,
       Committed::kDone},
      {"size galabank.dat", "cannot find the length of galabank.dat" + kNotPaid, false,
       Committed::kDone},
      {"read galabank.dat 12@0", "cannot read galabank.dat" + kNotPaid, false, Committed::kDone},
      // The transaction learns the file's length at its first write.
      {"size galabank.dat", "cannot write galabank.dat: its length cannot be had" + kNotPaid, false,
       Committed::kDone},
      // The commit: the bytes before, the journal made, written and synced with its
      // directory, then the new balances written.
      {"read galabank.dat 12@0", "", true, Committed::kNotJournaled},
      {"open orvantis.jnl", "", true, Committed::kNotJournaled},
      // A file the run makes belongs to the game, as gxdata.dat does.
      {"owner gxdata.dat orvantis.jnl",
       "cannot give the new orvantis.jnl the owner, group and mode of gxdata.dat" + kFull +
           "; it was not made.\n",
       true, Committed::kNotJournaled},
      // The journal: its header (31 bytes), the change record (7 + 13 + 33: the 12 bytes
      // in three spans of 3-byte heads, before and after) and the commit (11).
      {"write orvantis.jnl 95@0", "", true, Committed::kNotJournaled},
      {"sync orvantis.jnl", "", true, Committed::kNotJournaled},
      {"syncdir", "", true, Committed::kNotJournaled},
      {"write galabank.dat 12@0", "", true, Committed::kNotApplied},
  };
  std::vector<std::string> expected_log;
  for (const Call& c : calls) expected_log.push_back(c.call);
  ASSERT_EQ(clean_log, expected_log);

  for (std::uint64_t n = 1; n <= clean_log.size(); ++n) {
    put_hex(game, "galabank.dat", before);
    std::remove(game.path("orvantis.jnl").c_str());
    const Call& c = calls[n - 1];
    {
      FaultyBank run(game, n, storage::FaultyFileSystem::Mode::kFailOne);
      run.faulty.fail_with("No space left on device");
      EXPECT_EQ(run.pay(), std::make_pair(c.paid, c.committed)) << n << " " << c.call;
      EXPECT_EQ(run.ctx.trouble.damaged(), !c.message.empty()) << c.call;
      EXPECT_EQ(run.err.str(), c.message) << c.call;
    }
    // Nothing of the new balances before the journal holds them; once it does, the next run
    // writes them. Either way no journal is left after it.
    EXPECT_EQ(file_hex(game, "galabank.dat"), before) << c.call;
    const bool journaled = c.committed == Committed::kNotApplied;
    EXPECT_EQ(recover(game), journaled ? storage::Recovered::kDone : storage::Recovered::kNothing)
        << c.call;
    EXPECT_EQ(file_hex(game, "galabank.dat"), journaled ? after : before) << c.call;
    EXPECT_FALSE(gxhost::file_exists(game.path("orvantis.jnl"))) << c.call;
    EXPECT_FALSE(gxhost::file_exists(game.path("galabank.daf"))) << c.call;
  }
}

TEST(SavingsInterest, ACrashAtAnyCallLeavesACompleteBankFile) {
  const std::string before = std::string(k999) + " " + kHalf;
  const std::string after = std::string(k1003) + " " + kHalf;
  // The eleven calls of the pass and its commit, and once after them.
  for (std::uint64_t n = 1; n <= 12; ++n) {
    TestGame game;
    put_hex(game, "galabank.dat", before);
    {
      FaultyBank run(game, n, storage::FaultyFileSystem::Mode::kCrashFrom);
      run.pay();
    }
    ASSERT_TRUE(gxhost::file_exists(game.path("galabank.dat"))) << "crash at call " << n;
    std::string now = file_hex(game, "galabank.dat");
    EXPECT_TRUE(now == before || now == after) << "crash at call " << n << ": " << now;
    // The next run: the new balances once the journal was written whole (call 8), synced or not.
    recover(game);
    EXPECT_EQ(file_hex(game, "galabank.dat"), n > 8 ? after : before) << "crash at call " << n;
    EXPECT_FALSE(gxhost::file_exists(game.path("orvantis.jnl"))) << "crash at call " << n;
  }
}

TEST(CreditAccount, AddsUnroundedAndGrowsTheFileWithZeroBalances) {
  struct Case {
    const char* what;
    const char* before;
    int trader;
    double amount;
    const char* after;
    const char* debug;
  } cases[] = {
      {"250000 on 10.75 keeps the fraction", "00 00 00 00 00 00 84 00 00 00 00 2c", 2, 250000,
       "00 00 00 00 00 00 92 00 00 b0 26 74", "DEBUG : Account 2 now contains 250010 credits\n"},
      {"an account past the end starts from 0; the gap reads as zero balances", "81 00 00 00 00 00",
       4, 1000000, "81 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 94 00 00 00 24 74",
       "DEBUG : Account 4 now contains 1000000 credits\n"},
  };
  for (const Case& c : cases) {
    TestGame game;
    put_hex(game, "galabank.dat", c.before);
    context::RunContext& ctx = game.ctx();
    ctx.debug = true;
    {
      std::unique_ptr<storage::File> bank = ctx.fs.open("galabank.dat", storage::OpenMode::kUpdate);
      ASSERT_NE(bank, nullptr);
      AccountEntry old;
      ASSERT_TRUE(read_account(*bank, ctx.trouble, c.trader, old));
      EXPECT_TRUE(credit_account(ctx, *bank, c.trader, old, c.amount)) << c.what;
    }
    EXPECT_EQ(file_hex(game, "galabank.dat"), c.after) << c.what;
    EXPECT_EQ(game.err(), c.debug) << c.what;
  }
}

TEST(CreditAccount, AnEntryCutShortByTheEndOfTheFileReadsAsZero) {
  TestGame game;
  put_hex(game, "galabank.dat", "81 00 00 00 00 00 87 00 00");  // account 2 is half there
  context::RunContext& ctx = game.ctx();
  std::unique_ptr<storage::File> bank = ctx.fs.open("galabank.dat", storage::OpenMode::kUpdate);
  AccountEntry entry;
  entry.bytes[0] = 0x55;
  ASSERT_TRUE(read_account(*bank, ctx.trouble, 2, entry));
  EXPECT_EQ(entry.balance(), 0.0);
  ASSERT_TRUE(read_account(*bank, ctx.trouble, 1, entry));
  EXPECT_EQ(entry.balance(), 1.0);
  EXPECT_FALSE(ctx.trouble.damaged());
}

}  // namespace
}  // namespace bank
