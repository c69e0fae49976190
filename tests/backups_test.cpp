// Backups of a game directory by the program: the backup before a maintenance holds the files
// as they were, the last N are kept, one that cannot be made (no room for it among the
// reasons) stops the run with nothing changed, whatever else lies in orvantis-backups is named
// and left alone and never displaces a real backup, and --restore puts one back byte for byte,
// whole or not at all (cut at any call, the next run leaves the old files or the restored
// ones), under the lock, not while a crashed run's journal is pending, and only when every
// copy is what its manifest says.
#include "sysop/backups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamedb/record.h"
#include "run/options.h"
#include "run/run.h"
#include "storage/backup.h"
#include "storage/journal.h"
#include "sysop/history.h"
#include "sysop/restore_record.h"
#include "tests/harness.h"
#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using test_support::Op;

using test_support::backed_up;
using test_support::backups;
using test_support::snapshot;
using test_support::TestGame;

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
  const std::vector<sysop::BackupKept> list = sysop::list_backups(game.file_system());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, name_at(kNight + 2 * kDay));
  EXPECT_EQ(list[0].day, 40);
  EXPECT_EQ(list[1].files.size(), 8u);
  EXPECT_EQ(sysop::backup_lines(list),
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

// A run (or a restore) through fs, in-process, with the clock held at kNight.
int run_through(TestGame& game, storage::FileSystem& fs, const std::vector<std::string>& words,
                std::string& err) {
  std::ostringstream out, errs;
  const auto prepare = [&](context::RunContext& c) {
    c.clock.now = [] { return std::time_t{kNight}; };
    c.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
  };
  const run::Options options = run::parse_options(words);
  const int status =
      options.action == run::Action::kRestore
          ? sysop::restore_and_record(fs, out, errs, options.restore, game.dir(), prepare)
          : run::run_in_directory(fs, out, errs, options, game.dir(), prepare);
  err = errs.str();
  return status;
}

TEST(Backups, ABackupThatCannotBeMadeStopsTheRunBeforeItChangesAnything) {
  // The calls of a backup that fail, one at a time: its folder, a copy, a sync, the rename.
  struct Step {
    test_support::Op op;
    std::string name;  // the first name of the call begins with it
  };
  for (const Step& step : {Step{Op::kMakeDir, "orvantis-backups"}, Step{Op::kCopy, "gxsmf.dat"},
                           Step{Op::kCopy, "convo.dat"}, Step{Op::kSyncFolder, "orvantis-backups/"},
                           Step{Op::kRename, ""}}) {
    const std::string call = test_support::Call{step.op, step.name}.text();
    TestGame game("rec 2\n");
    make_game(game);
    const std::map<std::string, std::string> before = snapshot(game.dir());
    std::uint64_t at = 0;
    {
      TestGame probe("rec 2\n");
      make_game(probe);
      test_support::FaultyFileSystem count(probe.file_system());
      std::string err;
      ASSERT_EQ(run_through(probe, count, {"maint"}, err), 0) << err;
      const std::vector<test_support::Call>& calls = count.calls();
      for (std::size_t k = 0; k < calls.size() && at == 0; ++k) {
        if (calls[k].op == step.op && calls[k].name.starts_with(step.name)) at = k + 1;
      }
      ASSERT_NE(at, 0u) << call;
    }
    test_support::FaultyFileSystem faulty(game.file_system(), at);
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

// When the restores below are made: two days after the first night, on the fixed clock.
constexpr long long kRestoreAt = kNight + 2 * kDay;

// The dated line that ends a restore at kRestoreAt in game: what it says, and the status.
std::string restore_line(const TestGame& game, const std::string& what, int status) {
  return "orvantis: 1993-06-07 14:22:31 " + std::filesystem::canonical(game.dir()).string() + ": " +
         what + ", exit status " + std::to_string(status) + ".\n";
}

std::string not_restored(const TestGame& game, const std::string& name) {
  return restore_line(game, "the backup " + name + " was not restored", 2);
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
    const e2e::Ran r = e2e::orvantis_at(kRestoreAt, t.game.dir(), {"--restore", given});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backed_up(snapshot(t.game.dir())), backed_up(t.first));
    EXPECT_FALSE(std::filesystem::exists(t.game.path(storage::kJournalName)));
    EXPECT_EQ(r.out, "");
    if (given == name) {
      EXPECT_EQ(r.err, "Restored orvantis-backups/" + name +
                           ": gxdata.dat and gxsmf.dat were put back (the other "
                           "files already held the backup's bytes).\n" +
                           restore_line(t.game,
                                        "restored " + name +
                                            " (made before the maintenance of game day 40): "
                                            "that night and every run after it are undone",
                                        0));
    } else {
      EXPECT_EQ(r.err, "The game's files already hold what orvantis-backups/" + name +
                           " holds (gxdata.dat, ferrengi.dat, gxsmf.dat, aliens.dat, "
                           "gxopeng.dat, convo.dat, galabank.dat and gxloans.dat); nothing was "
                           "changed.\n" +
                           restore_line(t.game,
                                        "the game's files already held the backup " + given +
                                            ", nothing was restored",
                                        0));
    }
  }
  // The backups stay as they were.
  EXPECT_EQ(backups(t.game.dir()).size(), 2u);
}

// A restore leaves its own line at the end of the history, the game's standing as it left
// it, no command served, and the note of which night it undid; --status tells it after the
// last night's runs.
TEST(Restore, LeavesALineInTheHistoryThatSaysWhichNightItUndid) {
  TwoNights t;
  const std::string name = name_at(kNight);
  const std::string before = test_support::read_file(t.game.path("orvantis-history.csv"));
  const e2e::Ran r = e2e::orvantis_at(kRestoreAt, t.game.dir(), {"--restore", name});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string after = test_support::read_file(t.game.path("orvantis-history.csv"));
  ASSERT_TRUE(after.starts_with(before));
  const std::string line = after.substr(before.size());
  const std::string dir = std::filesystem::canonical(t.game.dir()).string();
  EXPECT_TRUE(line.starts_with("1993-06-07,14:22:31," + dir + ",40,")) << line;
  EXPECT_TRUE(line.ends_with(",\"restored " + name + ", undoing the night of game day 40\"\n"))
      << line;
  const sysop::History h = sysop::parse_history(after);
  ASSERT_EQ(h.rows.size(), 3u) << after;
  EXPECT_EQ(h.damaged_lines, 0u);
  for (const char* figure : {"commands_done", "commands_refused", "maintenance_passes"}) {
    EXPECT_EQ(h.number(2, figure), 0) << figure;
  }
  const e2e::Ran status = e2e::orvantis(t.game.dir(), {"--status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("Last night: game day 40, 2 runs from 1993-06-05 14:22:31 to "
                            "1993-06-06 14:22:31, 2 commands served; then, at 1993-06-07 "
                            "14:22:31, restored " +
                            name + ", undoing the night of game day 40.\n"),
            std::string::npos)
      << status.out;
}

TEST(Restore, IsRefusedWithNothingChangedWhileAJournalIsPendingOrWithNoSuchBackup) {
  TwoNights t;
  const std::string name = name_at(kNight);
  // A crashed run's journal with committed work in it.
  const std::string data = test_support::read_file(t.game.path("gxdata.dat"));
  const std::string jnl = storage::encode_transaction(
      {9, 0}, 0, {storage::JournalChange{"gxdata.dat", 378, data.substr(378, 7), "JOURNAL"}});
  test_support::write_file(t.game.path(storage::kJournalName), jnl);
  const std::map<std::string, std::string> before = snapshot(t.game.dir());
  e2e::Ran r = e2e::orvantis_at(kRestoreAt, t.game.dir(), {"--restore", name});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "orvantis: orvantis.jnl holds the work of a run that did not finish; run orvantis "
            "first to recover it (or set it aside with --set-aside-journal), then restore. "
            "Nothing was changed.\n" +
                not_restored(t.game, name));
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
  EXPECT_TRUE(r.err.starts_with(
      "orvantis: gxdata.dat is in use by another run of Orvantis or datatrim; nothing was "
      "changed.\n"))
      << r.err;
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
    for (const auto& [name, bytes] : backed_up(later))
      test_support::write_file(game.path(name), bytes);
  };

  test_support::FaultyFileSystem count(game.file_system());
  std::string err;
  ASSERT_EQ(run_through(game, count, words, err), 0) << err;
  ASSERT_EQ(backed_up(snapshot(game.dir())), backup);
  int old = 0, restored = 0;
  for (std::uint64_t cut = 1; cut <= count.count(); ++cut) {
    lay_later();
    {
      test_support::FaultyFileSystem dying(game.file_system(), cut,
                                           test_support::FaultyFileSystem::Mode::kCrashFrom);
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

// The lines of err that hold what, counted.
int lines_with(const std::string& err, const std::string& what) {
  int n = 0;
  for (std::size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
  return n;
}

TEST(Backups, WhatIsNoRealBackupIsNamedAndLeftAndNeverDisplacesOne) {
  TestGame game("rec 2\nbackups 2\n");
  make_game(game);
  ASSERT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
  const std::string real = name_at(kNight);
  const std::string folder = game.path("orvantis-backups") + "/";
  namespace fs = std::filesystem;
  // Seven empty folders with later dates, which would be the newest seven backups.
  std::vector<std::string> planted;
  for (int k = 1; k <= 7; ++k) {
    planted.push_back("2030-01-0" + std::to_string(k) + "-000000-day900");
    fs::create_directory(folder + planted.back());
  }
  // A copy of the real backup whose manifest is forged: its check is wrong.
  fs::copy(folder + real, folder + "2029-06-01-000000-day800");
  std::string manifest = test_support::read_file(folder + real + "/orvantis.manifest");
  manifest.replace(manifest.size() - 9, 8, "00000000");
  test_support::write_file(folder + "2029-06-01-000000-day800/orvantis.manifest", manifest);
  // A backup an earlier build made: no manifest.
  fs::copy(folder + real, folder + "1993-06-01-000000-day36");
  fs::remove(folder + "1993-06-01-000000-day36/orvantis.manifest");
  // A file, and a link to a folder outside, named as backups; a name with an escape.
  test_support::write_file(folder + "2029-12-31-000000-day1", "x");
  std::error_code no_links;  // wine makes none: the case is passed over there
  fs::create_directory_symlink(game.path("."), folder + "2029-12-30-000000-day1", no_links);
  std::error_code no_escape;  // Windows allows no control character in a name
  fs::create_directory(folder + "x\x1b[2J", no_escape);
  // A partial folder at the name the next night takes, holding a folder.
  const std::string next = name_at(kNight + kDay);
  fs::create_directories(folder + next + ".partial/sub");
  const std::map<std::string, std::string> planted_files =
      snapshot(folder + "1993-06-01-000000-day36");

  // What is left alone, in the order of the names, each shown in caret notation.
  std::vector<std::string> left = {"1993-06-01-000000-day36", next + ".partial",
                                   "2029-06-01-000000-day800"};
  if (!no_links) left.push_back("2029-12-30-000000-day1");
  left.push_back("2029-12-31-000000-day1");
  left.insert(left.end(), planted.begin(), planted.end());
  if (!no_escape) left.push_back("x^[[2J");
  std::string others =
      "orvantis: orvantis-backups holds what is no backup of this Orvantis (no valid manifest: a "
      "backup of an earlier build, or something else), left alone: ";
  for (std::size_t k = 0; k < left.size(); ++k) {
    others += (k == 0 ? "" : k + 1 == left.size() ? " and " : ", ") + left[k];
  }
  others += ".\n";
  for (int night = 1; night <= 2; ++night) {
    game.post(3, "IN");
    const long long moment = kNight + night * kDay;
    const e2e::Ran r = e2e::orvantis_at(moment, game.dir(), {"maint"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The night the partial is in the way takes the next name.
    const std::string made = name_at(moment) + (night == 1 ? "-2" : "");
    EXPECT_NE(r.err.find("orvantis: backup orvantis-backups/" + made +
                         " made before the "
                         "maintenance: 8 files, "),
              std::string::npos)
        << r.err;
    if (night == 1) {
      EXPECT_NE(r.err.find("orvantis: orvantis-backups/" + next +
                           ".partial holds what no backup holds; it is left alone, and the "
                           "backup takes another name.\n"),
                std::string::npos)
          << r.err;
    } else {
      // Once a run, in one line; the oldest real backup is the one removed.
      EXPECT_EQ(lines_with(r.err, others), 1) << r.err;
      EXPECT_EQ(lines_with(r.err, " removed: "), 1) << r.err;
      EXPECT_NE(r.err.find("orvantis: backup orvantis-backups/" + real +
                           " removed: 2 are kept (backups in orvantis.cfg).\n"),
                std::string::npos)
          << r.err;
    }
    EXPECT_NE(r.err.find("\nRunning maintenance.\n"), std::string::npos) << r.err;
  }
  // Every planted thing is there as it was; the real backups are the two last nights'.
  for (const std::string& name : planted) EXPECT_TRUE(fs::is_empty(folder + name)) << name;
  EXPECT_TRUE(fs::is_directory(folder + next + ".partial/sub"));
  EXPECT_EQ(test_support::read_file(folder + "2029-06-01-000000-day800/orvantis.manifest"),
            manifest);
  EXPECT_TRUE(snapshot(folder + "1993-06-01-000000-day36") == planted_files);
  if (!no_links) {
    EXPECT_TRUE(fs::is_symlink(folder + "2029-12-30-000000-day1"));
  }
  const std::vector<sysop::BackupKept> kept = sysop::list_backups(game.file_system());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].name, next + "-2");
  EXPECT_EQ(kept[1].name, name_at(kNight + 2 * kDay));
  EXPECT_FALSE(fs::exists(folder + real));
}

TEST(Backups, APartialFolderOfOursLeftByACrashIsRemoved) {
  TestGame game("rec 2\n");
  make_game(game);
  const std::string partial = "orvantis-backups/1993-06-04-030000-day39.partial";
  std::filesystem::create_directories(game.path(partial));
  test_support::write_file(game.path(partial + "/gxdata.dat"), "half a copy");
  const e2e::Ran r = e2e::orvantis_at(kNight, game.dir(), {"maint"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("orvantis: " + partial + ", a backup a run did not finish, removed.\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(game.path(partial)));
  EXPECT_EQ(r.err.find("left alone"), std::string::npos) << r.err;
}

TEST(Backups, ABackupWithoutRoomIsNotStartedAndTheLineGivesWhatItNeedsAndWhatIsFree) {
  TestGame game("rec 2\n");
  make_game(game);
  const std::map<std::string, std::string> before = snapshot(game.dir());
  std::uint64_t bytes = 0;
  for (const auto& [name, data] : backed_up(before)) bytes += data.size();
  test_support::PosingFileSystem room(game.file_system());
  room.free_space_is(4096);
  std::string err;
  EXPECT_EQ(run_through(game, room, {"maint"}, err), 1);
  EXPECT_NE(err.find("orvantis: cannot make the backup orvantis-backups/1993-06-05-142231-day40 "
                     "before the maintenance: there is no room for it: it needs " +
                     std::to_string(bytes + 1048576) + " bytes (" + std::to_string(bytes) +
                     " for the copies and a margin of 1048576) and 4096 bytes are free. The "
                     "maintenance did not run and nothing was changed"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("\nRunning maintenance."), std::string::npos) << err;
  EXPECT_TRUE(snapshot(game.dir()) == before);
  // With room for it the same night runs.
  test_support::PosingFileSystem enough(game.file_system());
  enough.free_space_is(bytes + 1048576);
  EXPECT_EQ(run_through(game, enough, {"maint"}, err), 0) << err;
}

TEST(Restore, IsRefusedWithNothingChangedForACopyThatIsNotWhatItsManifestSays) {
  const std::string name = name_at(kNight);
  const std::string at = "orvantis-backups/" + name + "/";
  struct Case {
    const char* what;
    std::function<void(TestGame&)> change;
    std::string said;
  };
  // A file of root's outside the game directory.
  test_support::TempDir outside;
  test_support::write_file(outside.path() + "/secret", "root's");
  std::size_t cut_to = 0;
  bool linked = true;  // wine makes no symbolic links: that case is passed over there
  const Case cases[] = {
      {"a link to a file outside",
       [&](TestGame& g) {
         std::filesystem::remove(g.path(at + "gxloans.dat"));
         std::error_code ec;
         std::filesystem::create_symlink(outside.path() + "/secret", g.path(at + "gxloans.dat"),
                                         ec);
         linked = !ec;
       },
       "orvantis-backups/" + name +
           " is not a whole backup of Orvantis's: gxloans.dat in it is no regular file (a "
           "symbolic link, a folder or a device); nothing was changed.\n"},
      {"a copy cut short",
       [&](TestGame& g) {
         const std::string bytes = test_support::read_file(g.path(at + "gxsmf.dat"));
         cut_to = bytes.size() - 1;
         test_support::write_file(g.path(at + "gxsmf.dat"), bytes.substr(0, cut_to));
       },
       ""},
      {"a byte of a copy changed",
       [&](TestGame& g) {
         std::string bytes = test_support::read_file(g.path(at + "gxdata.dat"));
         bytes[100] ^= 1;
         test_support::write_file(g.path(at + "gxdata.dat"), bytes);
       },
       "cannot restore orvantis-backups/" + name + ": the bytes of " + at +
           "gxdata.dat are not those its manifest gives (their CRC-32C differs); nothing was "
           "changed.\n"},
      {"a copy missing", [&](TestGame& g) { std::filesystem::remove(g.path(at + "convo.dat")); },
       "orvantis-backups/" + name +
           " is not a whole backup of Orvantis's: convo.dat, which its manifest lists, is "
           "missing; nothing was changed.\n"},
      {"a backup of an earlier build, without a manifest",
       [&](TestGame& g) { std::filesystem::remove(g.path(at + "orvantis.manifest")); },
       "orvantis-backups/" + name +
           " is not a whole backup of Orvantis's: it holds no orvantis.manifest; nothing was "
           "changed.\n"},
  };
  for (const Case& c : cases) {
    TwoNights t;
    linked = true;
    c.change(t.game);
    if (!linked) continue;
    const std::map<std::string, std::string> before = snapshot(t.game.dir());
    const e2e::Ran r = e2e::orvantis_at(kRestoreAt, t.game.dir(), {"--restore", name});
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    if (c.said.empty()) {
      EXPECT_EQ(r.err, "cannot restore orvantis-backups/" + name + ": " + at + "gxsmf.dat holds " +
                           std::to_string(cut_to) + " bytes, and its manifest says " +
                           std::to_string(cut_to + 1) + "; nothing was changed.\n" +
                           not_restored(t.game, name));
    } else {
      EXPECT_EQ(r.err, c.said + not_restored(t.game, name)) << c.what;
    }
    EXPECT_TRUE(snapshot(t.game.dir()) == before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(t.game.path(storage::kJournalName))) << c.what;
  }
}
}  // namespace
