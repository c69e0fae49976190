// Backups of a game directory by the program: the backup before a maintenance holds the files
// as they were, the last N are kept, one that cannot be made stops the run with nothing
// changed, and --restore puts one back byte for byte, whole or not at all (cut at any call,
// the next run leaves the old files or the restored ones), under the lock, and not while a
// crashed run's journal is pending.
#include "driver/backups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run.h"
#include "gamedb/record.h"
#include "storage/journal.h"
#include "tests/harness.h"
#include "tests/support/faulty_file.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_game.h"

namespace {

using gxhost::TestGame;
using test_support::backed_up;
using test_support::backups;
using test_support::snapshot;

constexpr long long kNight = 739290151;  // 5 June 1993, 14:22:31 UTC
constexpr long long kDay = 86400;

// A game whose maintenance changes gxdata.dat (the persona's day stamp) on game day 40, with a
// player's IN command waiting in gxsmf.dat.
void make_game(TestGame& game) {
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(40);
  game.put_record(1, state);
  game.add_trader(3, "Vega", 500);
  game.post(3, "IN");
}

// The name of the backup made at moment on day 40, as the fixed clock's local time has it.
std::string name_at(long long moment) {
  const std::time_t t = static_cast<std::time_t>(moment);
  std::tm when = *std::gmtime(&t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S-day40", &when);
  return buf;
}

TEST(Backups, EachMaintenanceBacksUpTheFilesAsTheyWereAndTheLastNAreKept) {
  TestGame game("rec 2\nbackups 2\n");
  make_game(game);
  // Folders of the sysop's in orvantis-backups are neither counted nor removed.
  std::filesystem::create_directories(game.path("orvantis-backups/before-the-upgrade"));
  std::vector<std::map<std::string, std::string>> before;
  for (int night = 0; night < 4; ++night) {
    if (night > 0) game.post(3, "IN");
    before.push_back(snapshot(game.dir()));
    const long long moment = kNight + night * kDay;
    const e2e::Ran r = e2e::orvantis_at(moment, game.dir(), {"maint"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string folder = "orvantis-backups/" + name_at(moment);
    EXPECT_NE(
        r.err.find("\norvantis: backup " + folder + " made before the maintenance: 8 files, "),
        std::string::npos)
        << r.err;
    // The backup's line comes before the game's own maintenance line.
    EXPECT_LT(r.err.find("orvantis: backup "), r.err.find("\nRunning maintenance.\n")) << r.err;
    if (night >= 2) {
      EXPECT_NE(r.err.find("orvantis: backup orvantis-backups/" + name_at(moment - 2 * kDay) +
                           " removed: 2 are kept (backups in orvantis.cfg).\n"),
                std::string::npos)
          << r.err;
    }
  }
  const auto kept = backups(game.dir());
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_TRUE(kept.at(name_at(kNight + 2 * kDay)) == backed_up(before[2]));
  EXPECT_TRUE(kept.at(name_at(kNight + 3 * kDay)) == backed_up(before[3]));
  EXPECT_TRUE(kept.count("before-the-upgrade"));
  // The nights changed what they backed up: the backups are of the files before each one.
  EXPECT_NE(backed_up(before[3]), backed_up(snapshot(game.dir())));

  // Listed oldest first, for --status and --check.
  const std::vector<driver::BackupKept> list = driver::list_backups(game.file_system());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, name_at(kNight + 2 * kDay));
  EXPECT_EQ(list[0].day, 40);
  EXPECT_EQ(list[1].files.size(), 8u);
  EXPECT_EQ(driver::backup_lines(list),
            (std::vector<std::string>{
                "orvantis: 2 backups in orvantis-backups, oldest first (orvantis --restore NAME "
                "puts one back):\n",
                "  " + name_at(kNight + 2 * kDay) + "  game day 40, 8 files\n",
                "  " + name_at(kNight + 3 * kDay) + "  game day 40, 8 files\n"}));
}

TEST(Backups, NoneAreMadeWithBackups0NorWithoutAMaintenance) {
  TestGame game("rec 2\nbackups 0\n");
  make_game(game);
  ASSERT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
  TestGame plain;
  make_game(plain);
  ASSERT_EQ(e2e::orvantis_at(kNight, plain.dir()).status, 0);
  EXPECT_FALSE(std::filesystem::exists(game.path("orvantis-backups")));
  EXPECT_FALSE(std::filesystem::exists(plain.path("orvantis-backups")));
}

// A run through fs, in-process, with the clock held at kNight.
int run_through(TestGame& game, storage::FileSystem& fs, const std::vector<std::string>& words,
                std::string& err) {
  std::ostringstream out, errs;
  const int status = driver::run_in_directory(
      fs, out, errs, driver::parse_options(words), game.dir(), [&](context::RunContext& c) {
        c.now = [] { return std::time_t{kNight}; };
        c.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
      });
  err = errs.str();
  return status;
}

TEST(Backups, ABackupThatCannotBeMadeStopsTheRunBeforeItChangesAnything) {
  // The calls of a backup that fail, one at a time: its folder, a copy, a sync, the rename.
  for (const std::string call : {"mkdir orvantis-backups", "copy gxsmf.dat", "copy convo.dat",
                                 "syncdir orvantis-backups/", "rename "}) {
    TestGame game("rec 2\n");
    make_game(game);
    const std::map<std::string, std::string> before = snapshot(game.dir());
    std::uint64_t at = 0;
    {
      TestGame probe("rec 2\n");
      make_game(probe);
      storage::FaultyFileSystem count(probe.file_system());
      count.keep_log(true);
      std::string err;
      ASSERT_EQ(run_through(probe, count, {"maint"}, err), 0) << err;
      for (std::size_t k = 0; k < count.log().size() && at == 0; ++k) {
        if (count.log()[k].starts_with(call)) at = k + 1;
      }
      ASSERT_NE(at, 0u) << call;
    }
    storage::FaultyFileSystem faulty(game.file_system(), at);
    std::string err;
    EXPECT_EQ(run_through(game, faulty, {"maint"}, err), 1) << call;
    EXPECT_NE(err.find("orvantis: cannot make the backup orvantis-backups/1993-06-05-142231-day40 "
                       "before the maintenance: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(". The maintenance did not run and nothing was changed; make room for the "
                       "backup, or set backups 0 in orvantis.cfg to run without one.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("\nRunning maintenance."), std::string::npos) << err;
    EXPECT_EQ(err.find("\nChecking the messagebase."), std::string::npos) << err;
    EXPECT_TRUE(snapshot(game.dir()) == before) << call << ": " << err;
  }
}

// The game after two nights, each backed up before its maintenance.
struct TwoNights {
  TwoNights() : game("rec 2\n") {
    make_game(game);
    first = snapshot(game.dir());
    EXPECT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
    game.post(3, "IN");
    EXPECT_EQ(e2e::orvantis_at(kNight + kDay, game.dir(), {"maint"}).status, 0);
    later = snapshot(game.dir());
  }
  TestGame game;
  std::map<std::string, std::string> first, later;
};

TEST(Restore, PutsTheBackupBackByteForByteAndSaysSo) {
  TwoNights t;
  ASSERT_NE(backed_up(t.later), backed_up(t.first));
  const std::string name = name_at(kNight);
  for (const std::string& given : {name, "orvantis-backups/" + name + "/"}) {
    const e2e::Ran r = e2e::orvantis(t.game.dir(), {"--restore", given});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backed_up(snapshot(t.game.dir())), backed_up(t.first));
    EXPECT_FALSE(std::filesystem::exists(t.game.path(storage::kJournalName)));
    EXPECT_EQ(r.out, "");
    if (given == name) {
      EXPECT_EQ(r.err, "Restored orvantis-backups/" + name +
                           ": gxdata.dat and gxsmf.dat were put back (the other "
                           "files already held the backup's bytes).\n");
    } else {
      EXPECT_EQ(r.err, "The game's files already hold what orvantis-backups/" + name +
                           " holds (gxdata.dat, ferrengi.dat, gxsmf.dat, aliens.dat, "
                           "gxopeng.dat, convo.dat, galabank.dat and gxloans.dat); nothing was "
                           "changed.\n");
    }
  }
  // The backups stay as they were.
  EXPECT_EQ(backups(t.game.dir()).size(), 2u);
}

TEST(Restore, IsRefusedWithNothingChangedWhileAJournalIsPendingOrWithNoSuchBackup) {
  TwoNights t;
  const std::string name = name_at(kNight);
  // A crashed run's journal with committed work in it.
  const std::string data = gxhost::read_file(t.game.path("gxdata.dat"));
  const std::string jnl = storage::encode_transaction(
      {9, 0}, 0, {storage::JournalChange{"gxdata.dat", 378, data.substr(378, 7), "JOURNAL"}});
  gxhost::write_file(t.game.path(storage::kJournalName), jnl);
  const std::map<std::string, std::string> before = snapshot(t.game.dir());
  e2e::Ran r = e2e::orvantis(t.game.dir(), {"--restore", name});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "orvantis: orvantis.jnl holds the work of a run that did not finish; run orvantis "
            "first to recover it (or set it aside with --set-aside-journal), then restore. "
            "Nothing was changed.\n");
  EXPECT_TRUE(snapshot(t.game.dir()) == before);

  std::filesystem::remove(t.game.path(storage::kJournalName));
  for (const std::string& given : {std::string("1993-06-05"), std::string("../orvantis-backups"),
                                   std::string("before-the-upgrade")}) {
    r = e2e::orvantis(t.game.dir(), {"--restore", given});
    EXPECT_EQ(r.status, 2) << given;
    EXPECT_TRUE(r.err.starts_with("orvantis: there is no backup ")) << r.err;
    EXPECT_NE(r.err.find("orvantis: 2 backups in orvantis-backups, oldest first (orvantis "
                         "--restore NAME puts one back):\n  " +
                         name + "  game day 40, 8 files\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(backed_up(snapshot(t.game.dir())) == backed_up(t.later));
  }

  // Another run holds the lock: try again later.
  std::unique_ptr<storage::File> held =
      t.game.file_system().open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(held && held->try_lock());
  r = e2e::orvantis(t.game.dir(), {"--restore", name});
  EXPECT_EQ(r.status, 75) << r.err;
  EXPECT_TRUE(backed_up(snapshot(t.game.dir())) == backed_up(t.later));
}

TEST(Restore, CutAtAnyCallLeavesTheOldFilesOrTheRestoredOnesAfterTheNextRun) {
  // No command waits in the backup, so that the next run after a restore serves nothing.
  TestGame game("rec 2\n");
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(40);
  game.put_record(1, state);
  const std::map<std::string, std::string> backup = backed_up(snapshot(game.dir()));
  ASSERT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
  const std::map<std::string, std::string> later = snapshot(game.dir());
  ASSERT_NE(backed_up(later), backup);
  const std::vector<std::string> words = {"--restore", name_at(kNight)};
  auto lay_later = [&] {
    for (const auto& [name, bytes] : backed_up(later)) gxhost::write_file(game.path(name), bytes);
  };

  storage::FaultyFileSystem count(game.file_system());
  std::string err;
  ASSERT_EQ(run_through(game, count, words, err), 0) << err;
  ASSERT_EQ(backed_up(snapshot(game.dir())), backup);
  int old = 0, restored = 0;
  for (std::uint64_t cut = 1; cut <= count.calls(); ++cut) {
    lay_later();
    {
      storage::FaultyFileSystem dying(game.file_system(), cut,
                                      storage::FaultyFileSystem::Mode::kCrashFrom);
      run_through(game, dying, words, err);
    }
    // The next run: recovery of what the restore left, then a night with nothing to serve.
    const int status = run_through(game, game.file_system(), {}, err);
    EXPECT_EQ(status, 0) << "cut at call " << cut << ": " << err;
    EXPECT_FALSE(std::filesystem::exists(game.path(storage::kJournalName))) << cut;
    const std::map<std::string, std::string> now = backed_up(snapshot(game.dir()));
    if (now == backed_up(later)) {
      ++old;
    } else {
      EXPECT_TRUE(now == backup) << "cut at call " << cut << ": " << err;
      ++restored;
    }
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(restored, 0);
}

}  // namespace
