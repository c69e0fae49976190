// The start-up's refusals: game files that cannot be opened (with the system's reason), that
// are no regular files, a gxdata.dat shorter than the database; and a lock held elsewhere.
#include "context/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "context/account_note.h"
#include "gamedb/record.h"
#include "storage/journal.h"
#include "sysop/history.h"
#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace context {
namespace {

using test_support::TestGame;

struct Started {
  StartUp result;
  std::string err;
};

// The start-up over the game directory with the file denied (when not empty) refused as the
// system refuses one it may not open, and the file odd (when not empty) passed off as no
// regular file, as a FIFO or a device.
Started start(TestGame& g, const std::string& denied, const std::string& odd) {
  test_support::FaultyFileSystem refusing(g.file_system());
  refusing.fail_with("Permission denied");
  if (!denied.empty()) refusing.fail_from(test_support::on(test_support::Op::kOpen, denied));
  test_support::PosingFileSystem fs(refusing);
  if (!odd.empty()) fs.pose(odd, test_support::Pose::not_regular());
  std::ostringstream out, err;
  RunContext ctx(fs, out, err);
  Started s{start_run(ctx, {}), ""};
  end_run(ctx);
  s.err = err.str();
  return s;
}

TEST(StartUp, AFileThatCannotBeOpenedIsMissingWithItsReasonAndOneOddFileIsRefused) {
  TestGame g;
  Started denied = start(g, "ferrengi.dat", "");
  EXPECT_EQ(denied.result, StartUp::kRefused);
  // A file that is there is not looked for elsewhere: no word of the game's directory.
  EXPECT_EQ(denied.err,
            "cannot find ferrengi.dat.\nferrengi.dat cannot be opened: "
            "Permission denied.\n");

  // Missing: the game's line, and no reason.
  std::filesystem::remove(g.path("gxopeng.dat"));
  Started missing = start(g, "", "");
  EXPECT_EQ(missing.result, StartUp::kRefused);
  EXPECT_EQ(missing.err.rfind("cannot find gxopeng.dat.\nThe game's files were looked for in ", 0),
            0u)
      << missing.err;

  TestGame h;
  Started odd = start(h, "", "gxsmf.dat");
  EXPECT_EQ(odd.result, StartUp::kRefused);
  EXPECT_EQ(odd.err,
            "gxsmf.dat is not a regular file (a FIFO or a device); nothing was "
            "changed.\n");
}

TEST(StartUp, GxdataDatMustHoldTheWholeDatabaseAndMayHoldMore) {
  constexpr std::uint64_t kWhole = 1702 * 126;
  const struct {
    std::uint64_t size;
    StartUp result;
    const char* err;
  } cases[] = {
      {kWhole, StartUp::kReady, ""},
      {kWhole + 126, StartUp::kReady, ""},  // datatrim cuts it back; the run does not mind
      {kWhole - 1, StartUp::kRefused,
       "gxdata.dat holds 214451 bytes, fewer than the 1702 records of 126 bytes (214452) of "
       "the game's database: it is damaged; nothing was changed.\n"},
      {252, StartUp::kRefused,
       "gxdata.dat holds 252 bytes, fewer than the 1702 records of 126 bytes (214452) of the "
       "game's database: it is damaged; nothing was changed.\n"},
      {251, StartUp::kRefused, "Cannot allocate just a few bytes\n"},
  };
  for (const auto& c : cases) {
    TestGame g;
    std::filesystem::resize_file(g.path("gxdata.dat"), c.size);
    Started s = start(g, "", "");
    EXPECT_EQ(s.result, c.result) << c.size;
    EXPECT_NE(s.err.find(c.err), std::string::npos) << c.size << "\n" << s.err;
    if (*c.err == '\0') {
      EXPECT_EQ(s.err, "") << c.size;
    }
    EXPECT_EQ(std::filesystem::file_size(g.path("gxdata.dat")), c.size);
  }
}

// The persona's slot must hold a trader: one with no name and location 0 holds nobody (a blank
// database). A name or a location alone is a trader.
TEST(StartUp, APersonaSlotThatHoldsNoTraderIsRefused) {
  const struct {
    const char* name;
    std::int16_t location;
    StartUp result;
  } cases[] = {
      {"", 0, StartUp::kRefused},
      {"Zor Menth", 0, StartUp::kReady},
      {"", 1500, StartUp::kReady},
  };
  for (const auto& c : cases) {
    TestGame g("rec 7\nprec 1\n");
    g.add_trader(7, c.name, c.location);
    const std::string before = test_support::read_file(g.path("gxdata.dat"));
    Started s = start(g, "", "");
    EXPECT_EQ(s.result, c.result) << c.name << " " << c.location;
    if (c.result == StartUp::kRefused) {
      EXPECT_EQ(s.err,
                "orvantis.cfg line 1: rec is 7, but trader 7 of gxdata.dat holds no trader (no "
                "name, location 0): the persona is missing or the database is blank; nothing "
                "was changed.\n");
    } else {
      EXPECT_EQ(s.err, "") << c.name << " " << c.location;
    }
    EXPECT_EQ(test_support::read_file(g.path("gxdata.dat")), before);
  }
}

TEST(StartUp, ALockHeldElsewhereIsNoRefusal) {
  TestGame g;
  std::unique_ptr<storage::File> held =
      g.file_system().open("gxdata.dat", storage::OpenMode::kRead);
  ASSERT_TRUE(held && held->try_lock());
  Started s = start(g, "", "");
  EXPECT_EQ(s.result, StartUp::kInUse);
  EXPECT_NE(s.err.find("gxdata.dat is in use"), std::string::npos) << s.err;
}

// A directory that cannot say which file a name is: the lock cannot be known to sit on the file
// that is gxdata.dat, and the run is refused (status 2), as datatrim refuses it.
TEST(StartUp, ALockThatCannotBeToldToSitOnGxdataDatIsRefused) {
  TestGame g;
  test_support::FaultyFileSystem fs(g.file_system());
  fs.fail_from(test_support::on(test_support::Op::kIdentity, "gxdata.dat"));
  std::ostringstream out, err;
  RunContext ctx(fs, out, err);
  EXPECT_EQ(start_run(ctx, {}), StartUp::kRefused);
  end_run(ctx);
  EXPECT_EQ(err.str(),
            "cannot tell whether the locked gxdata.dat is the file of that name; nothing was "
            "changed.\n");
}

// datatrim running wholly between the open of gxdata.dat and its lock, swaps times: each time
// gxdata.dat is about to be locked, a new file (record 1 holding its number) is renamed over
// it; with gone, the name is taken away instead: a faulty file system with that hook.
struct SwapBeforeLock {
  SwapBeforeLock(storage::FileSystem& inner, int swaps, bool gone) : fs(inner) {
    fs.before_each(test_support::on(test_support::Op::kLock, "gxdata.dat"),
                   [this, &inner, swaps, gone](const test_support::Call&) {
                     if (swapped == swaps) return;
                     ++swapped;
                     swap(inner, gone);
                   });
  }
  void swap(storage::FileSystem& inner, bool gone) {
    if (gone) {
      (void)inner.remove("gxdata.dat");  // whether it went is asked just below
      // wine (and older Windows) keeps a removed open file at its name until it is closed.
      if (inner.exists("gxdata.dat")) refused = true;
      return;
    }
    std::string db(std::size_t{gamedb::kRecordCount} * gamedb::kRecordSize, '\0');
    db[gamedb::kRecordSize] = static_cast<char>(swapped);
    db[2 * gamedb::kRecordSize + 92] = 1;  // the persona, trader 2, is in sector 1
    std::unique_ptr<storage::File> f = inner.open("gxdata.daf", storage::OpenMode::kCreate);
    ASSERT_TRUE(f && f->write_at(0, db.data(), db.size()).ok() && f->close().ok());
    // Windows renames over no open file: there the race cannot happen.
    if (!inner.rename("gxdata.daf", "gxdata.dat").ok()) refused = true;
  }
  test_support::FaultyFileSystem fs;
  int swapped = 0;
  // The platform refused to rename over the open gxdata.dat, or kept it at its name.
  bool refused = false;
};

TEST(StartUp, TheLockIsTakenOnTheFileThatIsGxdataDatAfterTheLock) {
  struct Case {
    const char* what;
    int swaps;
    bool gone;
    StartUp result;
    const char* err;
  } cases[] = {
      {"replaced once: the new file is opened and locked", 1, false, StartUp::kReady, ""},
      {"replaced four times: still locked on the fifth try", 4, false, StartUp::kReady, ""},
      {"replaced at every try", 100, false, StartUp::kInUse,
       "gxdata.dat was replaced again and again while it was being locked; nothing was "
       "changed.\n"},
      {"taken away", 1, true, StartUp::kRefused,
       "gxdata.dat was taken away while it was being locked; nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    TestGame g;
    SwapBeforeLock swapping(g.file_system(), c.swaps, c.gone);
    const bool& refused = swapping.refused;
    std::ostringstream out, err;
    RunContext ctx(swapping.fs, out, err);
    const StartUp result = start_run(ctx, {});
    if (refused) {
      // Where the platform refuses to rename over the open file or keeps a removed one at its
      // name (Windows, wine), the run starts on the file it opened.
      EXPECT_EQ(result, StartUp::kReady) << c.what << "\n" << err.str();
      EXPECT_EQ(ctx.state.bytes[0], 0) << c.what;
      end_run(ctx);
      continue;
    }
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(err.str(), c.err) << c.what;
    if (c.result == StartUp::kReady) {
      // The state record was read from the last file put in place, and that file is locked.
      EXPECT_EQ(ctx.state.bytes[0], c.swaps) << c.what;
      std::unique_ptr<storage::File> other =
          g.file_system().open("gxdata.dat", storage::OpenMode::kRead);
      ASSERT_NE(other, nullptr);
      EXPECT_FALSE(other->try_lock()) << c.what;
    }
    end_run(ctx);
  }
}

// The start-up's recovery takes the game's files and the history, and nothing else: a journal
// of a run that did not finish that writes the history is recovered, one that writes
// orvantis.cfg refuses the run (status 2) with nothing changed.
TEST(StartUp, TheJournalMayChangeTheGamesFilesAndTheHistoryAndNothingElse) {
  const std::vector<std::string>& names = journaled_files();
  for (const char* name :
       {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "aliens.dat", "gxopeng.dat", "convo.dat",
        "fedbount.dat", "galabank.dat", "gxloans.dat", sysop::kHistoryFile}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(names.size(), 10u);

  const storage::JournalHeader night{5, 6};
  const std::string history = storage::encode_transaction(
      night, 0, {storage::JournalChange{sysop::kHistoryFile, 0, "", "a line\n"}});
  const std::string config = storage::encode_transaction(
      night, 0, {storage::JournalChange{"orvantis.cfg", 0, "rec 2", "rec 9"}});
  {
    TestGame game;
    test_support::write_file(game.dir() + "/" + storage::kJournalName, history);
    game.run();  // the line written again is no history's header: the night's line is not added
    EXPECT_TRUE(
        test_support::read_file(game.dir() + "/" + sysop::kHistoryFile).starts_with("a line\n"));
    EXPECT_NE(game.err().find("Recovered orvantis.jnl: 1 transaction"), std::string::npos)
        << game.err();
  }
  TestGame game;
  test_support::write_file(game.dir() + "/" + storage::kJournalName, config);
  const std::string cfg = test_support::read_file(game.dir() + "/orvantis.cfg");
  EXPECT_EQ(game.run(), 2);
  EXPECT_NE(game.err().find("changes orvantis.cfg, which is not one of the game's files"),
            std::string::npos)
      << game.err();
  EXPECT_EQ(test_support::read_file(game.dir() + "/orvantis.cfg"), cfg);
  EXPECT_TRUE(test_support::file_exists(game.dir() + "/" + storage::kJournalName));
}

// The account a run that did not finish noted in its journal: the start-up takes the last
// note recovered, and the night's line and account lines hold it; a note whose transaction
// held the night's line already, or one this version cannot read, is not taken (the latter
// said), and a journal of no notes leaves the account as it was.
TEST(StartUp, TheLastNoteOfARecoveredJournalIsTheStartOfTheRunsAccount) {
  RunAccount first, last;
  first.commands[2].done = 1;  // PL
  last.commands[2].done = 2;
  last.commands[7].refused = 1;  // LO
  last.credits_taken = 700;
  struct Case {
    const char* what;
    std::string first_note, last_note;
    std::int64_t pl_done, recovered_runs;
    bool warned;
  };
  const Case cases[] = {
      {"the last of two notes", encode_account_note(first, false), encode_account_note(last, false),
       2, 1, false},
      {"a last transaction without a note", encode_account_note(last, false), "", 2, 1, false},
      {"no notes at all", "", "", 0, 0, false},
      {"the night's line written already", encode_account_note(first, false),
       encode_account_note(last, true), 0, 0, false},
      {"a note of another version", encode_account_note(first, false), "OVNA\x02", 0, 0, true},
  };
  const storage::JournalHeader night{5, 6};
  for (const Case& c : cases) {
    // The journal's two transactions make the history with its header line: the run's own
    // line follows it.
    const std::string header = sysop::history_header();
    std::string journal = storage::encode_transaction(
        night, 0, {storage::JournalChange{sysop::kHistoryFile, 0, "", header.substr(0, 10)}},
        c.first_note);
    journal += storage::encode_transaction(
        night, journal.size(),
        {storage::JournalChange{sysop::kHistoryFile, 10, "", header.substr(10)}}, c.last_note);
    TestGame game;
    test_support::write_file(game.dir() + "/" + storage::kJournalName, journal);
    EXPECT_EQ(game.run(), 0) << c.what << "\n" << game.err();
    const sysop::History h =
        sysop::parse_history(test_support::read_file(game.dir() + "/" + sysop::kHistoryFile));
    ASSERT_EQ(h.rows.size(), 1u) << c.what << "\n" << game.err();
    EXPECT_EQ(h.number(0, "pl_done"), c.pl_done) << c.what;
    EXPECT_EQ(h.number(0, "lo_refused"), c.pl_done == 2 ? 1 : 0) << c.what;
    EXPECT_EQ(h.number(0, "credits_taken"), c.pl_done == 2 ? 700 : 0) << c.what;
    EXPECT_EQ(h.number(0, "recovered_runs"), c.recovered_runs) << c.what;
    const std::string err = game.err();
    EXPECT_EQ(err.find("orvantis: recovered: the lines above hold 0 maintenance passes and 3 "
                       "commands of a run that did not finish") != std::string::npos,
              c.recovered_runs == 1)
        << c.what << "\n"
        << err;
    EXPECT_EQ(err.find("orvantis: warning: the account of the run that did not finish cannot be "
                       "read from its journal") != std::string::npos,
              c.warned)
        << c.what << "\n"
        << err;
    // The summary is the run's own: it served nothing.
    EXPECT_NE(err.find(": 0 commands served (0 done, 0 refused), 0 maintenance passes"),
              std::string::npos)
        << c.what << "\n"
        << err;
  }
}

}  // namespace
}  // namespace context
