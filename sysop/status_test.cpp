// orvantis --status against the small bank night whose figures are worked out by hand: its
// lines, a pending journal and the backups kept, the lock that a run holds, and a directory
// left byte for byte as it was.
#include "sysop/status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "context/exit_status.h"
#include "storage/backup.h"
#include "storage/crc32c.h"
#include "storage/journal.h"
#include "sysop/bulletin_write.h"
#include "sysop/player.h"
#include "tests/support/bank_night.h"
#include "tests/support/snapshot.h"

namespace sysop {
namespace {

struct Shown {
  int status;
  std::string out, err;
};

Shown status_of(test_support::TestGame& game) {
  std::ostringstream out, err;
  const int status = show_status(game.file_system(), out, err, game.dir(), game.dir());
  return {status, out.str(), err.str()};
}

TEST(Status, TellsTheStandingAndChangesNothing) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  const auto before = test_support::snapshot(game.dir());
  const Shown s = status_of(game);
  EXPECT_EQ(s.status, context::kExitClean) << s.err;
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.out,
            "Game directory: " + game.dir() +
                "\n"
                "Game day: 100\n"
                "Last maintenance: game day 0; game day 100's is due.\n"
                "Last night: none yet in orvantis-history.csv.\n"
                "Journal: none pending.\n"
                "Savings: 1000 credits in 1 account.\n"
                "Loans outstanding: 500 credits owed by 1 debtor.\n"
                "Debtors by stage: owing 0, warned 1, bounty 0, fighters 0, repossession 0.\n"
                "Persona's planet: 20 Zor's Rest in sector 5: 1000 credits, 30 fuel ore, 0 "
                "organics, 0 equipment, 0 colonists, 0 fighters, 0 shields.\n"
                "Backups: none (no folder orvantis-backups).\n");
  EXPECT_EQ(test_support::snapshot(game.dir()), before);

  // After the maintenance of game day 100: 10 percent on Bob's 1000, and the day stamped.
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  const Shown after = status_of(game);
  EXPECT_NE(after.out.find("Last maintenance: game day 100; this game day's has run.\n"
                           "Last night: game day 100, 1 run at 1993-06-05 14:22:31, 0 commands "
                           "served.\n"),
            std::string::npos)
      << after.out;
  EXPECT_NE(after.out.find("Savings: 1100 credits in 1 account.\n"), std::string::npos);
}

// The last night is the last game day, whatever the dates of its runs: the runs of game day
// 100 and 101 on one date are two nights, and the last night's commands are its own.
TEST(Status, TheLastNightIsTheLastGameDay) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  game.post(3, "~2PB 3");  // served on game day 100
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(101);
  game.put_record(1, state);
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  game.post(3, "~2PB 3");
  game.post(3, "~2XX");
  ASSERT_EQ(game.run(), 0) << game.err();
  const Shown s = status_of(game);
  EXPECT_EQ(s.status, context::kExitClean) << s.err;
  EXPECT_NE(s.out.find("Last maintenance: game day 101; this game day's has run.\n"
                       "Last night: game day 101, 2 runs from 1993-06-05 14:22:31 to "
                       "1993-06-05 14:22:31, 2 commands served.\n"),
            std::string::npos)
      << s.out;
  state.set_current_day(102);
  game.put_record(1, state);
  EXPECT_NE(status_of(game).out.find("Last maintenance: game day 101; game day 102's is due.\n"),
            std::string::npos);
}

TEST(Status, NamesAPendingJournalAndTheBackupsKept) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  test_support::write_file(game.path("orvantis.jnl"), "x");  // a torn start: nothing committed
  std::filesystem::create_directory(game.path("orvantis-backups"));
  EXPECT_NE(status_of(game).out.find("Backups: none in orvantis-backups.\n"), std::string::npos);
  for (const char* name : {"2026-12-26-040007-day278", "2026-12-25-040003-day277"}) {
    std::filesystem::create_directory(game.path("orvantis-backups") + "/" + name);
  }
  test_support::write_file(game.path("orvantis-backups/2026-12-26-040007-day278/gxdata.dat"), "x");
  // A backup is one with its manifest.
  test_support::write_file(game.path("orvantis-backups/2026-12-25-040003-day277/orvantis.manifest"),
                           storage::encode_manifest({}));
  test_support::write_file(
      game.path("orvantis-backups/2026-12-26-040007-day278/orvantis.manifest"),
      storage::encode_manifest({{"gxdata.dat", 1, storage::crc32c(0, "x", 1)}}));
  // Neither an unfinished backup nor a folder of the sysop's is a backup kept.
  std::filesystem::create_directory(game.path("orvantis-backups/2026-12-27-040001-day279.partial"));
  std::filesystem::create_directory(game.path("orvantis-backups/before-the-upgrade"));
  const Shown s = status_of(game);
  EXPECT_EQ(s.status, context::kExitClean) << s.err;
  EXPECT_NE(s.out.find("Journal: orvantis.jnl is present with nothing committed in it; the "
                       "next run removes it.\n"),
            std::string::npos)
      << s.out;
  EXPECT_EQ(s.err,
            "orvantis.jnl holds nothing committed (1 bytes of a run that did not finish); the "
            "next run removes it.\n");
  EXPECT_NE(s.out.find("Backups: 2 in orvantis-backups:\n"
                       "  2026-12-25-040003-day277  game day 277, 0 files\n"
                       "  2026-12-26-040007-day278  game day 278, 1 file\n"
                       "  Also there, no backup (no valid manifest), left alone: "
                       "2026-12-27-040001-day279.partial before-the-upgrade\n"),
            std::string::npos)
      << s.out;
}

// Leaves in game the journal of a run that did not finish: one committed transaction that
// adds a line to gxopeng.dat.
void leave_pending_journal(test_support::TestGame& game) {
  const std::string news = test_support::read_file(game.path("gxopeng.dat"));
  test_support::write_file(
      game.path("orvantis.jnl"),
      storage::encode_transaction({77, 1000}, 0,
                                  {{"gxopeng.dat", news.size(), "", "Zor was here\r\n"}}));
}

// A journal with committed work is pending: --status says what the next run will write again,
// shows the figures as they will be, and writes nothing.
TEST(Status, CallsAJournalOfCommittedWorkPending) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  leave_pending_journal(game);
  const auto before = test_support::snapshot(game.dir());
  const Shown s = status_of(game);
  EXPECT_EQ(s.status, context::kExitClean) << s.err;
  EXPECT_EQ(s.err,
            "Pending orvantis.jnl: 1 transaction committed by a run that did not finish (1 change "
            "in 1 file), which the next run writes again; nothing of it was written now.\n");
  EXPECT_NE(s.out.find("Journal: orvantis.jnl holds the committed work of a run that did not "
                       "finish; the next run writes it again first"),
            std::string::npos)
      << s.out;
  EXPECT_EQ(test_support::snapshot(game.dir()), before);
}

// Every read-only look at the game (--status, --player, --bulletin alone) calls a pending
// journal pending, and leaves the game directory as it was.
TEST(Status, EveryReadOnlyToolCallsAPendingJournalPending) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  leave_pending_journal(game);
  const std::filesystem::path elsewhere =
      std::filesystem::path(game.dir()).parent_path() / "bulletin-elsewhere";
  std::filesystem::create_directories(elsewhere);
  const auto before = test_support::snapshot(game.dir());
  const std::string pending =
      "Pending orvantis.jnl: 1 transaction committed by a run that did not finish (1 change in 1 "
      "file), which the next run writes again; nothing of it was written now.\n";
  const struct {
    const char* tool;
    std::function<int(std::ostream&, std::ostream&)> look;
  } tools[] = {
      {"--status",
       [&](std::ostream& out, std::ostream& err) {
         return show_status(game.file_system(), out, err, game.dir(), game.dir());
       }},
      {"--player",
       [&](std::ostream& out, std::ostream& err) {
         return show_player(game.file_system(), out, err, game.dir(), game.dir(), "zor menth");
       }},
      {"--bulletin",
       [&](std::ostream& out, std::ostream& err) {
         return bulletin_main(game.file_system(), out, err, (elsewhere / "zb").string(), game.dir(),
                              {});
       }},
  };
  for (const auto& t : tools) {
    std::ostringstream out, err;
    t.look(out, err);
    EXPECT_EQ(err.str().substr(0, pending.size()), pending) << t.tool << ": " << err.str();
    EXPECT_EQ(test_support::snapshot(game.dir()), before) << t.tool;
  }
}

TEST(Status, WaitsForNoRunAndIsRefusedWithoutTheGame) {
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  // A run holds the lock: 75, nothing shown.
  std::unique_ptr<storage::File> held =
      game.file_system().open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(held && held->try_lock());
  const Shown busy = status_of(game);
  EXPECT_EQ(busy.status, context::kExitTryLater);
  EXPECT_EQ(busy.out, "");
  EXPECT_NE(busy.err.find("gxdata.dat is in use by another run"), std::string::npos) << busy.err;
  held.reset();
  // The lock is let go with the files: a second look finds it free.
  EXPECT_EQ(status_of(game).status, context::kExitClean);
  EXPECT_EQ(status_of(game).status, context::kExitClean);

  std::filesystem::remove(game.path("gxsmf.dat"));
  const Shown refused = status_of(game);
  EXPECT_EQ(refused.status, context::kExitRefused);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("cannot find gxsmf.dat.\n"), std::string::npos);
}

}  // namespace
}  // namespace sysop
