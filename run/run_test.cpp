// The run as a whole: its console lines and their order, the command-line words, the walk
// over the message base, the write-back, the refusals and the exit status.
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "bank/ledger.h"
#include "service/dispatch.h"
#include "storage/journal.h"
#include "tests/support/faulty_file.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tests/support/text.h"

namespace run {
namespace {

using test_support::TestGame;

using test_support::snapshot;

// The error stream before the run's summary line, which must come last but for the lines of
// the night's account after it; the summary is dated by the test clock.
std::string before_summary(const std::string& err) {
  static const std::regex summary(
      "orvantis: 1993-06-05 14:22:31 [^\n]+: [0-9]+ commands? served \\([0-9]+ done, [0-9]+ "
      "refused\\), [0-9]+ maintenance pass(es)?, exit status [0-9]+(,|: [^\n]*;) 0\\.00 s\\.\n"
      "(orvantis: (takings|commands|bank|debtors|hands at work): [^\n]*\n)*$");
  std::smatch m;
  if (!std::regex_search(err, m, summary)) {
    ADD_FAILURE() << "no summary line at the end of:\n" << err;
    return err;
  }
  return m.prefix();
}

// The error stream after the two banner lines, which must come first and be well formed, and
// before the summary line, which must come last.
std::string after_banner(const std::string& full_err) {
  const std::string err = before_summary(full_err);
  static const std::regex banner(
      "Orvantis, A Zor Menth simulator for GX4700 1\\.03[^\n]*\n"
      "Version 2\\.7, Compiled at [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.\n");
  std::smatch m;
  if (!std::regex_search(err, m, banner, std::regex_constants::match_continuous)) {
    ADD_FAILURE() << "no banner at the start of:\n" << err;
    return err;
  }
  return m.suffix();
}

// True when the pieces occur in text in this order, one after the other.
bool in_order(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const std::string& p : pieces) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

using test_support::occurrences;

const std::string kChecking = "\nChecking the messagebase.\n";
const std::string kMaintenance = "\nRunning maintenance.\n";
const std::string kSavingsDebug = "DEBUG : Galactic Bank savings  interest rate: 2.500000\n";
const std::string kLendingsDebug = "DEBUG : Galactic Bank lendings interest rate: 10.000000\n";

TEST(Run, PlainRunPrintsTheBannerAndTheWalkAndEndsWithZero) {
  TestGame game;
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(after_banner(game.err()), kChecking);
  EXPECT_EQ(game.out(), "");
}

TEST(Run, NamesEachMissingFileInItsOrderAndReadsNoConfiguration) {
  struct Case {
    std::vector<const char*> removed;
    std::string lines;
  };
  const Case cases[] = {
      {{"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "aliens.dat", "gxopeng.dat"},
       "cannot find gxdata.dat.\ncannot find ferrengi.dat.\ncannot find gxsmf.dat.\n"
       "cannot find gxopeng.dat.\ncannot find aliens.dat.\n"},
      {{"aliens.dat", "gxopeng.dat"}, "cannot find gxopeng.dat.\ncannot find aliens.dat.\n"},
      {{"gxsmf.dat"}, "cannot find gxsmf.dat.\n"},
      {{"gxdata.dat"}, "cannot find gxdata.dat.\n"},
  };
  for (const Case& c : cases) {
    TestGame game;
    game.post(3, "~5PO 1 FU 2 Haven");
    for (const char* f : c.removed) std::filesystem::remove(game.path(f));
    std::filesystem::remove(game.path("orvantis.cfg"));
    auto before = snapshot(game);
    EXPECT_EQ(game.run({"maint", "debug"}), 2);
    EXPECT_EQ(after_banner(game.err()),
              c.lines + "The game's files were looked for in " + game.dir() +
                  "; run Orvantis in the game's directory or give it with --dir DIR.\n");
    EXPECT_EQ(game.out(), "");
    EXPECT_EQ(snapshot(game), before);
  }
}

TEST(Run, ShortHeaderOrStateRecordEndsTheRunBeforeTheConfiguration) {
  for (std::size_t size : {0u, 125u, 126u, 251u}) {
    TestGame game;
    std::filesystem::resize_file(game.path("gxdata.dat"), size);
    std::filesystem::remove(game.path("orvantis.cfg"));
    auto before = snapshot(game);
    EXPECT_EQ(game.run({"maint"}), 2) << size;
    std::string err = after_banner(game.err());
    EXPECT_TRUE(err.ends_with("Cannot allocate just a few bytes\n")) << size << ": " << err;
    EXPECT_EQ(err.find("orvantis.cfg"), std::string::npos) << size;
    EXPECT_EQ(err.find(kMaintenance), std::string::npos) << size;
    EXPECT_EQ(snapshot(game), before) << size;
  }
}

TEST(Run, ConfigurationFailureEndsTheRunAndChangesNoFile) {
  std::string forty_one = "rec";
  for (int i = 0; i < 40; ++i) forty_one += " 2";
  struct Case {
    std::string config;  // empty: no orvantis.cfg
    std::string message;
  };
  const Case cases[] = {
      {"",
       "\ncannot find/open orvantis.cfg\norvantis.cfg was looked for in {dir}; run Orvantis "
       "in the game's directory or give it with --dir DIR.\n"},
      {"rec 2\n" + forty_one + "\n",
       "\n!Too many arguments!\norvantis.cfg line 2: 41 words, more than the 40 a line may hold; "
       "the run stops here.\n"},
      {"prec 3\n",
       "orvantis.cfg sets no rec, so rec is 0, but the persona must be a trader from 2 "
       "to 151; nothing was changed.\n"},
      {"\nrec 2\nprec 151\n",
       "orvantis.cfg line 3: prec is 151, but the persona's planet must "
       "be 0 (none) or a planet from 1 to 150; nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    TestGame game(c.config);
    if (c.config.empty()) std::filesystem::remove(game.path("orvantis.cfg"));
    game.post(3, "~5XX");
    auto before = snapshot(game);
    EXPECT_EQ(game.run({"maint"}), 2);
    std::string message = c.message;
    if (std::size_t at = message.find("{dir}"); at != std::string::npos) {
      message.replace(at, 5, game.dir());
    }
    EXPECT_EQ(after_banner(game.err()), message);
    EXPECT_EQ(game.out(), "");
    EXPECT_EQ(snapshot(game), before);
  }
}

TEST(Run, PersonaNumbersOutsideTheirTablesAreRefusedAndChangeNoFile) {
  struct Case {
    const char* config;
    const char* named;  // the key and value the message must name
  };
  const Case cases[] = {
      {"prec 3\n", "rec is 0"},           {"rec 1\n", "rec is 1"},
      {"rec 152\n", "rec is 152"},        {"rec -3\n", "rec is -3"},
      {"rec 2\nprec -1\n", "prec is -1"}, {"rec 2\nprec 151\n", "prec is 151"},
  };
  for (const Case& c : cases) {
    TestGame game(c.config);
    game.post(3, "~5XX", 2);
    auto before = snapshot(game);
    EXPECT_NE(game.run({"maint", "debug"}), 0) << c.config;
    std::string err = after_banner(game.err());
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_EQ(err.find(kMaintenance), std::string::npos) << c.config;
    EXPECT_EQ(err.find(kChecking), std::string::npos) << c.config;
    EXPECT_EQ(game.out(), "");
    EXPECT_EQ(snapshot(game), before) << c.config;
  }
}

TEST(Run, AnotherRunHoldingGxdataIsRefusedAndNothingChanges) {
  TestGame game("rec 2\nprec 5\n");
  game.post(3, "~5XX");
  auto before = snapshot(game);
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(game.dir());
  std::unique_ptr<storage::File> other = fs->open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(other && other->try_lock());
  EXPECT_NE(game.run({"maint"}), 0);
  EXPECT_EQ(after_banner(game.err()),
            "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n");
  EXPECT_EQ(snapshot(game), before);

  other.reset();  // the other run ends
  EXPECT_EQ(game.run(), 0);
  EXPECT_NE(game.err().find(kChecking), std::string::npos);
}

// A journal left by a crashed run: record 3 of gxdata.dat (the bytes from 378 on) changed from
// what the game holds to "JOURNAL".
std::string crashed_journal(const TestGame& game) {
  const std::string data = test_support::read_file(game.dir() + "/gxdata.dat");
  return storage::encode_transaction(
      {9, 0}, 0, {storage::JournalChange{"gxdata.dat", 378, data.substr(378, 7), "JOURNAL"}});
}

TEST(Recovery, AJournalIsRecoveredFirstRefusedOverNewerWorkAndSetAsideOnRequest) {
  {
    TestGame game;
    test_support::write_file(game.dir() + "/orvantis.jnl", crashed_journal(game));
    EXPECT_EQ(game.run(), 0);
    EXPECT_EQ(after_banner(game.err()),
              "Recovered orvantis.jnl: 1 transaction committed by a run that did not finish (1 "
              "change in 1 file) written again.\n" +
                  kChecking);
    EXPECT_EQ(test_support::read_file(game.dir() + "/gxdata.dat").substr(378, 7), "JOURNAL");
    EXPECT_FALSE(std::filesystem::exists(game.dir() + "/orvantis.jnl"));
  }
  {
    // The game changed the record since: refused, nothing changed, the journal kept; the dry
    // run says the same; --set-aside-journal renames it and the run goes on.
    TestGame game;
    const std::string jnl = crashed_journal(game);
    std::string data = test_support::read_file(game.dir() + "/gxdata.dat");
    data.replace(380, 1, "?");
    test_support::write_file(game.dir() + "/gxdata.dat", data);
    test_support::write_file(game.dir() + "/orvantis.jnl", jnl);
    const auto before = snapshot(game);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"maint"}, std::vector<std::string>{"--dry-run"}}) {
      EXPECT_EQ(game.run(words), 2);
      EXPECT_NE(
          game.err().find("orvantis.jnl: record 1 (transaction 1) changes gxdata.dat at offset "
                          "378, but byte 380 of gxdata.dat holds neither"),
          std::string::npos)
          << game.err();
      EXPECT_EQ(snapshot(game), before);
    }
    EXPECT_EQ(game.run({"--set-aside-journal"}), 0);
    EXPECT_EQ(after_banner(game.err()),
              "orvantis.jnl was set aside as orvantis.jnl.set-aside; nothing of it was written "
              "to the game's files.\n" +
                  kChecking);
    EXPECT_EQ(test_support::read_file(game.dir() + "/orvantis.jnl.set-aside"), jnl);
    EXPECT_EQ(test_support::read_file(game.dir() + "/gxdata.dat"), data);
  }
}

TEST(Run, TheChangesAreSyncedWhileTheRunStillHoldsTheLock) {
  TestGame game("rec 2\nprec 1\n");
  game.add_trader(2, "Zor Menth", 1050);
  game.add_trader(3, "Ann Rigel", 60);
  game.add_planet(1, "Zorhome", 50, 2);
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(100);  // the maintenance stamps the persona with the day
  game.put_record(1, state);
  game.post(3, "~5IN");
  // At every sync, another program (a second run, datatrim) tries to take gxdata.dat's lock:
  // "name: held" for each sync while the run held it, "name: free" when the other could.
  std::vector<std::string> syncs;
  test_support::FaultyFileSystem fs(game.file_system());
  fs.before_each(test_support::every(test_support::Op::kSync), [&](const test_support::Call& c) {
    std::unique_ptr<storage::File> other =
        game.file_system().open("gxdata.dat", storage::OpenMode::kUpdate);
    syncs.push_back(c.name + (other && !other->try_lock() ? ": held" : ": free"));
  });
  std::ostringstream out, err;
  EXPECT_EQ(run_in_directory(fs, out, err, parse_options({"maint"}), game.dir(), nullptr), 0)
      << err.str();
  // The journal at the commits of the maintenance and of the walk; then, as the run settles,
  // the reply in gxsmf.dat, the persona's day of maintenance in gxdata.dat and the night's
  // line in the history (not the journal again: each commit synced it), before the journal
  // is removed. First of all the backup's manifest, made before the maintenance.
  ASSERT_FALSE(syncs.empty());
  EXPECT_TRUE(syncs[0].starts_with("orvantis-backups/") &&
              syncs[0].ends_with(".partial/orvantis.manifest: held"))
      << syncs[0];
  syncs.erase(syncs.begin());
  EXPECT_EQ(syncs, (std::vector<std::string>{"orvantis.jnl: held", "orvantis.jnl: held",
                                             "gxdata.dat: held", "gxsmf.dat: held",
                                             "orvantis-history.csv: held"}));
}

TEST(Run, MaintRunsOncePerWordAndDebugIsSettledFirst) {
  TestGame game("rec 2\nintr 250\nloan 1000\n");
  EXPECT_EQ(game.run({"maint", "debug", "maint"}), 0) << game.err();
  std::string err = after_banner(game.err());
  EXPECT_EQ(occurrences(err, kMaintenance), 2) << err;
  EXPECT_TRUE(in_order(err, {kMaintenance, kSavingsDebug, kLendingsDebug, kMaintenance,
                             kSavingsDebug, kLendingsDebug, kChecking}))
      << err;

  EXPECT_EQ(game.run({"MAINTENANCE", "debug"}), 0);
  err = after_banner(game.err());
  EXPECT_EQ(occurrences(err, kMaintenance), 1) << err;
  EXPECT_TRUE(in_order(err, {kMaintenance, kSavingsDebug, kLendingsDebug, kChecking})) << err;

  EXPECT_EQ(game.run({"maint"}), 0);  // no debug: no DEBUG lines
  err = after_banner(game.err());
  EXPECT_EQ(occurrences(err, kMaintenance), 1) << err;
  EXPECT_EQ(err.find("DEBUG : "), std::string::npos) << err;
}

TEST(Run, BankRatesAreShownOnlyForPassesThatRun) {
  struct Case {
    const char* config;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"rec 2\n", {}, {"Galactic Bank"}},
      {"rec 2\nintr 250\n", {kSavingsDebug}, {"lendings"}},
      {"rec 2\nloan 1000\n", {kLendingsDebug}, {"savings"}},
      {"rec 2\nintr -1\nloan -1\n",  // taken unsigned
       {"DEBUG : Galactic Bank savings  interest rate: 655.350000\n",
        "DEBUG : Galactic Bank lendings interest rate: 655.350000\n"},
       {}},
  };
  for (const Case& c : cases) {
    TestGame game(c.config);
    EXPECT_EQ(game.run({"maint", "debug"}), 0);
    std::string err = after_banner(game.err());
    std::vector<std::string> expected = {kMaintenance};
    expected.insert(expected.end(), c.shown.begin(), c.shown.end());
    expected.push_back(kChecking);
    EXPECT_TRUE(in_order(err, expected)) << c.config << err;
    for (const std::string& a : c.absent) EXPECT_EQ(err.find(a), std::string::npos) << err;
  }
}

TEST(Run, OnlyTheFirstFiveCharactersOfAWordCount) {
  struct Case {
    std::vector<std::string> words;
    int maintenance_runs;
    bool debug;
  };
  const Case cases[] = {
      {{"main", "debu", "xmaint", "mAiN"}, 0, false},
      {{"Maintain", "DEBUGGING"}, 1, true},
      {{"maintenance", "maint"}, 2, false},
  };
  for (const Case& c : cases) {
    TestGame game("rec 2\nintr 250\n");
    EXPECT_EQ(game.run(c.words), 0);
    std::string err = after_banner(game.err());
    EXPECT_EQ(occurrences(err, kMaintenance), c.maintenance_runs) << err;
    EXPECT_EQ(err.find(kSavingsDebug) != std::string::npos, c.debug && c.maintenance_runs > 0)
        << err;
    EXPECT_TRUE(err.ends_with(kChecking)) << err;
  }
}

TEST(Run, WalkCountsWholeRecordsOnlyAndEchoesOnStandardOutput) {
  TestGame game;
  game.add_trader(3, "Kira");
  game.post(3, "~5XX first");
  game.post(3, "~5YY second");
  const std::string stray(10, '\xee');
  std::string smf = test_support::read_file(game.path("gxsmf.dat"));
  test_support::write_file(game.path("gxsmf.dat"), smf + stray);
  ASSERT_EQ(smf.size(), 372u);

  EXPECT_EQ(game.run(), 0);
  std::string err = after_banner(game.err());
  EXPECT_EQ(err.find("error reading gxsmf.dat"), std::string::npos) << err;
  // Both messages were served: each was echoed and replaced by its reply.
  std::string out = game.out();
  EXPECT_EQ(out.rfind("\nMessage from Kira:\nXX first", 0), 0u) << out;
  EXPECT_EQ(occurrences(out, "\nMessage from Kira:\n"), 2) << out;
  EXPECT_EQ(occurrences(out, "\nMessage to 3:\n"), 2) << out;
  EXPECT_EQ(err.find("Message "), std::string::npos) << err;  // echoes go to stdout only
  std::string after = test_support::read_file(game.path("gxsmf.dat"));
  ASSERT_EQ(after.size(), 382u);
  EXPECT_NE(after.substr(0, 186), smf.substr(0, 186));
  EXPECT_NE(after.substr(186, 186), smf.substr(186, 186));
  EXPECT_EQ(after.substr(372), stray);
}

// The generator is seeded from the low 16 bits of the clock: the first draw of a run without
// maintenance picks the insult of the first not-recognised reply.
TEST(Run, TheGeneratorIsSeededWithTheLow16BitsOfTheClock) {
  const std::time_t clocks[] = {TestGame::kNow, TestGame::kNow + 65536, TestGame::kNow + 7,
                                TestGame::kNow + 65536 * 3 + 7};
  for (std::time_t now : clocks) {
    TestGame game;
    game.post(3, "~5XX");
    std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(game.dir());
    std::ostringstream out, err;
    context::RunContext ctx(*fs, out, err);
    ctx.clock.now = [now] { return now; };
    ctx.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
    ASSERT_EQ(run_orvantis(ctx, {}), 0) << err.str();
    context::Random twin(static_cast<std::uint32_t>(now) & 0xffffu);
    EXPECT_EQ(game.message(0).text(), std::string("What do you mean with `XX', ") +
                                          service::insult_words[twin.draw() % 12] + "!")
        << now;
  }
}

TEST(Run, MessagesNotFromATraderToThePersonaAreLeftAlone) {
  TestGame game;
  for (std::int16_t from : std::initializer_list<std::int16_t>{0, 1, 152, -1, 1552, 32767})
    game.post(from, "~5XX", 2);
  game.post(3, "~5XX", 4);   // to another trader
  game.post(3, "~5XX", -2);  // to no trader
  std::string before = test_support::read_file(game.path("gxsmf.dat"));
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(test_support::read_file(game.path("gxsmf.dat")), before);
  EXPECT_EQ(game.out(), "");
}

// A record with bytes that the read terminates: junk after the name (length 3) and after the
// empty second text, and an unnamed byte that must survive.
gamedb::GameRecord marked_record() {
  gamedb::GameRecord r;
  r.bytes[0] = 3;
  r.bytes[1] = 'Z';
  r.bytes[2] = 'o';
  r.bytes[3] = 'r';
  r.bytes[4] = 'X';  // where the terminating zero goes
  r.bytes[5] = 'Y';
  r.bytes[42] = 0;
  r.bytes[43] = 'Q';  // where the second zero goes
  r.bytes[100] = 0x55;
  r.bytes[112] = 7;  // a planet's sector
  return r;
}

void expect_written_back(const gamedb::GameRecord& r, const char* what) {
  EXPECT_EQ(r.bytes[4], 0) << what;
  EXPECT_EQ(r.bytes[43], 0) << what;
  EXPECT_EQ(r.bytes[5], 'Y') << what;
  EXPECT_EQ(r.bytes[100], 0x55) << what;
  EXPECT_EQ(r.bytes[112], 7) << what;
}

TEST(Run, PersonaRecordsAreReadAtTheStartAndWrittenBackAtTheEnd) {
  TestGame game("rec 9\nprec 5\n");
  game.put_record(9, marked_record());
  game.put_planet(5, marked_record());
  game.put_planet(6, marked_record());
  EXPECT_EQ(game.run(), 0);
  expect_written_back(game.record(9), "trader 9");
  expect_written_back(game.planet(5), "planet 5");
  EXPECT_TRUE(game.planet(6) == marked_record());  // no other planet is touched
}

TEST(Run, WithoutAPersonaPlanetNoPlanetRecordIsReadOrWritten) {
  TestGame game("rec 9\n");
  game.put_record(9, marked_record());
  for (int p = 1; p <= 150; ++p) game.put_planet(p, marked_record());
  std::string before = test_support::read_file(game.path("gxdata.dat"));
  EXPECT_EQ(game.run({"maint"}), 0);
  std::string after = test_support::read_file(game.path("gxdata.dat"));
  expect_written_back(game.record(9), "trader 9");
  // Only trader 9's record differs.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      EXPECT_EQ(i / 126, 9u) << "byte " << i;
    }
  }
}

TEST(Run, FailedReadOfTheMessageBaseEndsTheWalkButKeepsThePersonasTakings) {
  auto make_game = [] {
    auto game = std::make_unique<TestGame>("rec 2\nprec 5\n");
    game->put_record(2, marked_record());
    game->put_planet(5, marked_record());
    game->add_trader(3, "Kira");
    for (int i = 0; i < 3; ++i) game->post(3, "~5XX");
    return game;
  };
  // A read of one message that fails in the middle of the walk: without the run's cache,
  // which reads the base in blocks of many messages.
  auto run_with = [](test_support::FaultyFileSystem& fs, std::ostream& out, std::ostream& err) {
    context::RunContext ctx(fs, out, err);
    ctx.game_files.set_caching(context::Caching::kOff);
    ctx.clock.now = [] { return TestGame::kNow; };
    ctx.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
    ctx.clock.steady_now = [] { return std::chrono::steady_clock::time_point{}; };
    return run_orvantis(ctx, {});
  };

  // Find the call that reads the second message.
  std::unique_ptr<TestGame> dry = make_game();
  std::unique_ptr<storage::FileSystem> dry_fs = storage::make_real_file_system(dry->dir());
  test_support::FaultyFileSystem counting(*dry_fs);
  std::ostringstream dry_out, dry_err;
  ASSERT_EQ(run_with(counting, dry_out, dry_err), 0) << dry_err.str();
  const auto& log = counting.calls();
  auto it = std::find(log.begin(), log.end(),
                      test_support::Call{test_support::Op::kRead, "gxsmf.dat", 186, 186});
  ASSERT_NE(it, log.end());
  std::uint64_t call = static_cast<std::uint64_t>(it - log.begin()) + 1;

  std::unique_ptr<TestGame> game = make_game();
  std::string smf = test_support::read_file(game->path("gxsmf.dat"));
  std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(game->dir());
  test_support::FaultyFileSystem faulty(*real, call);
  std::ostringstream out, err;
  EXPECT_NE(run_with(faulty, out, err), 0);
  EXPECT_TRUE(after_banner(err.str()).ends_with("error reading gxsmf.dat\n")) << err.str();
  std::string after = test_support::read_file(game->path("gxsmf.dat"));
  EXPECT_NE(after.substr(0, 186), smf.substr(0, 186));  // served before the failure
  EXPECT_EQ(after.substr(186), smf.substr(186));        // the walk stopped there
  EXPECT_EQ(occurrences(out.str(), "\nMessage from "), 1);
  expect_written_back(game->record(2), "trader 2");
  expect_written_back(game->planet(5), "planet 5");
}

}  // namespace
}  // namespace run

namespace run {
namespace {

// A game whose persona (trader 2) last ran maintenance on day last and whose current day is
// today, with trader 3 owing 10000 credits on a loan of day 1; lending interest 11%.
struct SameDayGame {
  SameDayGame(std::int16_t last, std::int16_t today) : game("rec 2\nloan 1100\n") {
    game.add_trader(2, "Zor Menth");
    game.add_trader(3, "Ann");
    gamedb::TraderRecord persona = game.trader(2);
    persona.set_last_day(last);
    game.put_trader(2, persona);
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(today);
    game.put_record(1, state);
    bank::LoanRecord loan;
    loan.set_loan_day(1);
    loan.set_owed(10000.0);
    test_support::write_bytes(game.path("gxloans.dat"), 3 * 10, loan.bytes.data(),
                              loan.bytes.size());
  }
  double owed() const {
    bank::LoanRecord loan;
    std::vector<std::uint8_t> b = test_support::read_bytes(game.path("gxloans.dat"), 30, 10);
    std::copy(b.begin(), b.end(), loan.bytes.begin());
    return loan.owed();
  }
  TestGame game;
};

const std::string kSameDayWarning =
    "orvantis: warning: maintenance already ran on game day 40; it runs again, and the debtors "
    "will be charged their interest again (--once-a-day skips it).\n";
const std::string kSameDaySkip =
    "orvantis: maintenance already ran on game day 40; --once-a-day skips it, the messages are "
    "still served.\n";

TEST(SameDay, ASecondMaintenanceOnOneGameDayIsSaidAndChargesAgain) {
  SameDayGame g(40, 40);
  EXPECT_EQ(g.game.run({"maint"}), 0);
  const std::string err = after_banner(g.game.err());
  EXPECT_EQ(err.find(kSameDayWarning), 0u) << err;
  EXPECT_EQ(occurrences(err, kMaintenance), 1);
  EXPECT_DOUBLE_EQ(g.owed(), 11100.0);
}

TEST(SameDay, OnceADaySkipsTheMaintenanceButServesTheMessages) {
  SameDayGame g(40, 40);
  g.game.post(3, "~5LO 0");
  EXPECT_EQ(g.game.run({"maint", "--once-a-day"}), 0);
  const std::string err = after_banner(g.game.err());
  EXPECT_EQ(err.find(kSameDaySkip), 0u) << err;
  EXPECT_EQ(err.find(kMaintenance), std::string::npos) << err;
  EXPECT_DOUBLE_EQ(g.owed(), 10000.0);
  EXPECT_NE(g.game.out().find("\nMessage to 3:\n"), std::string::npos) << g.game.out();
}

// A skipped maintenance needs none of the bank's files: a missing ledger refuses only a
// maintenance that runs.
TEST(SameDay, OnceADayThatSkipsTheMaintenanceDoesNotAskForTheBankFiles) {
  for (std::int16_t last : std::initializer_list<std::int16_t>{40, 39}) {
    SameDayGame g(last, 40);
    std::remove(g.game.path("gxloans.dat").c_str());
    g.game.post(3, "~5IN");
    const int status = g.game.run({"maint", "--once-a-day"});
    const std::string err = after_banner(g.game.err());
    if (last == 40) {
      EXPECT_EQ(status, 0) << err;
      EXPECT_EQ(err.find(kSameDaySkip), 0u) << err;
      EXPECT_EQ(err.find("gxloans.dat"), std::string::npos) << err;
      EXPECT_NE(g.game.out().find("\nMessage to 3:\n"), std::string::npos) << g.game.out();
    } else {
      EXPECT_EQ(status, 2) << err;
      EXPECT_NE(err.find("cannot open gxloans.dat for update; debt collection (loan) needs it. "
                         "Maintenance was refused; nothing was changed.\n"),
                std::string::npos)
          << err;
      EXPECT_EQ(g.game.out(), "");
    }
  }
}

TEST(SameDay, AFreshDayRunsWithoutAWordAndTwoWordsStillRunTwice) {
  for (OnceADay once : {OnceADay::kNo, OnceADay::kYes}) {
    SameDayGame g(39, 40);
    std::vector<std::string> words = {"maint", "maint"};
    if (once == OnceADay::kYes) words.push_back("--once-a-day");
    EXPECT_EQ(g.game.run(words), 0);
    const std::string err = after_banner(g.game.err());
    EXPECT_EQ(err.find("already ran"), std::string::npos) << err;
    EXPECT_EQ(occurrences(err, kMaintenance), 2);
    EXPECT_NEAR(g.owed(), 12321.0, 1e-6) << "charged twice in the one run";
    EXPECT_EQ(g.game.trader(2).last_day(), 40);
  }
  SameDayGame none(40, 40);
  EXPECT_EQ(none.game.run({}), 0);
  EXPECT_EQ(none.game.err().find("already ran"), std::string::npos) << "no maint, no word";
}

}  // namespace
}  // namespace run

namespace run {
namespace {

TEST(Run, AConfigurationWarningLeavesTheRunAndItsStatusAsTheyWere) {
  TestGame game("rec 2\nhire 25,000\ninter 5\n");
  game.add_trader(3, "Ann");
  game.post(3, "~5IN");
  EXPECT_EQ(game.run(), 0);
  EXPECT_TRUE(
      in_order(after_banner(game.err()),
               {"orvantis.cfg line 2: hire \"25,000\" is read as 25 (the number ends "
                "before \",000\").\n",
                "Unknown option : inter\n",
                "orvantis.cfg line 3: no key begins \"inter\"; the line is ignored.\n", kChecking}))
      << game.err();
  EXPECT_NE(game.out().find("\nMessage to 3:\n"), std::string::npos);
}

}  // namespace
}  // namespace run

namespace run {
namespace {

// The error stream from the summary line on: the summary and the night's account after it.
std::string from_summary(const std::string& err) {
  const std::size_t at = err.rfind("\norvantis: 1993-06-05 ");
  return at == std::string::npos ? err : err.substr(at + 1);
}

TEST(Summary, EveryRunEndsWithWhenWhereWhatItServedItsPassesItsStatusAndDuration) {
  struct Case {
    std::string config;
    std::vector<std::string> words;
    std::vector<std::string> posted;  // from trader 3
    int status;
    std::string summary;  // DIR stands for the game directory
  };
  const Case cases[] = {
      // A run that did nothing has no account.
      {"rec 2\n",
       {},
       {},
       0,
       "orvantis: 1993-06-05 14:22:31 DIR: 0 commands served (0 done, 0 refused), 0 maintenance "
       "passes, exit status 0, 0.00 s.\n"},
      // IN is carried out; XX and a payback from a planet that does not exist are refused.
      {"rec 2\n",
       {"maint"},
       {"~5IN", "~5XX", "~5PB 77"},
       0,
       "orvantis: 1993-06-05 14:22:31 DIR: 3 commands served (1 done, 2 refused), 1 maintenance "
       "pass, exit status 0, 0.00 s.\n"
       "orvantis: takings: nothing.\n"
       "orvantis: commands: IN 1 done, PB 1 refused, other 1 refused.\n"
       "orvantis: hands at work: 0 aliens, 0 ferrengi.\n"},
      {"rec 2\n",
       {"maint", "maint"},
       {"~5IN"},
       0,
       "orvantis: 1993-06-05 14:22:31 DIR: 1 command served (1 done, 0 refused), 2 maintenance "
       "passes, exit status 0, 0.00 s.\n"
       "orvantis: takings: nothing.\n"
       "orvantis: commands: IN 1 done.\n"
       "orvantis: hands at work: 0 aliens, 0 ferrengi.\n"},
      {"prec 3\n",
       {"maint"},
       {"~5IN"},
       2,
       "orvantis: 1993-06-05 14:22:31 DIR: 0 commands served (0 done, 0 refused), 0 maintenance "
       "passes, exit status 2: orvantis.cfg sets no rec, so rec is 0, but the persona must be a "
       "trader from 2 to 151; 0.00 s.\n"},
      // The first reason of a run with trouble, in a few words; the work was done.
      {"rec 2\nloan 100\n",
       {"maint"},
       {"~5IN"},
       1,
       "orvantis: 1993-06-05 14:22:31 DIR: 1 command served (1 done, 0 refused), 1 maintenance "
       "pass, exit status 1: gxloans.dat is damaged (1 record); 0.00 s.\n"
       "orvantis: takings: nothing.\n"
       "orvantis: commands: IN 1 done.\n"
       "orvantis: bank: 0 credits of savings interest paid to 0 savers, 0 loans granted (0 "
       "credits), 0 repayments (0 credits, 0 debts paid off).\n"
       "orvantis: debtors: 0 charged interest; 0 warned, 0 under a bounty, 0 facing fighters, 0 "
       "paid with credits or goods, 0 lost a planet; 0 notices sent, 0 reminders.\n"
       "orvantis: hands at work: 0 aliens, 0 ferrengi.\n"},
  };
  for (const Case& c : cases) {
    TestGame game(c.config);
    game.add_trader(3, "Ann");
    for (const std::string& text : c.posted) game.post(3, text);
    if (c.status == 1) {
      // Trader 9's ledger record owes a debt below zero: no loan can have made it.
      const std::uint8_t owed_below_zero[10] = {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0x59, 0xc0};
      test_support::write_bytes(game.path("gxloans.dat"), 90, owed_below_zero, 10);
    }
    EXPECT_EQ(game.run(c.words), c.status);
    std::string expected = c.summary;
    expected.replace(expected.find("DIR"), 3, game.dir());
    EXPECT_EQ(from_summary(game.err()), expected) << game.err();
  }
}

// The date and time are the local time of the run's start on its clock, the directory is the
// one the run was given (its control characters in caret notation, so that it stays one line).
TEST(Summary, TheDateIsTheRunsStartOnItsClockAndTheDirectoryIsShownOnOneLine) {
  TestGame game;
  std::ostringstream out, err;
  context::RunContext ctx(game.file_system(), out, err);
  ctx.dir_shown = "/srv/bbs/g\nx";
  std::vector<std::time_t> asked;
  ctx.clock.now = [] { return std::time_t{1798257607}; };
  ctx.clock.local_time = [&asked](std::time_t t) {
    asked.push_back(t);
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 26;
    tm.tm_hour = 4;
    tm.tm_min = 0;
    tm.tm_sec = 7;
    return tm;
  };
  EXPECT_EQ(run_orvantis(ctx, std::vector<std::string>{}), 0);
  EXPECT_NE(err.str().find("\norvantis: 2026-12-26 04:00:07 /srv/bbs/g^Jx: 0 commands served "),
            std::string::npos)
      << err.str();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), 1798257607);
}

TEST(Summary, TheDurationIsTheRunsOwnOnItsClock) {
  TestGame game;
  std::ostringstream out, err;
  context::RunContext ctx(game.file_system(), out, err);
  int ticks = 0;
  // 1.25 s between the first reading of the clock and the last.
  ctx.clock.steady_now = [&ticks] {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(1250 * ticks++);
  };
  EXPECT_EQ(run_orvantis(ctx, std::vector<std::string>{}), 0);
  EXPECT_TRUE(err.str().ends_with(", exit status 0, 1.25 s.\n")) << err.str();
}

// With both streams in one log, as a scheduler's "2>&1" makes it, no two lines run together:
// the echoed command's line is ended before the DEBUG line of its handler.
TEST(Console, AnEchoedCommandAndADebugLineAfterItAreOnSeparateLines) {
  TestGame game("rec 2\n");
  game.add_trader(3, "Ann");
  game.post(3, "~5LO 1000");
  std::ostringstream log;
  context::RunContext ctx(game.file_system(), log, log);
  EXPECT_EQ(run_orvantis(ctx, {"debug"}), 0);
  EXPECT_NE(log.str().find("\nMessage from Ann:\nLO 1000\nDEBUG : Request for a loan of 1000 "
                           "credits by Ann.\nDEBUG : Account 3 now contains 1000 credits\n"
                           "Message to 3:\nThe galactic bank has lent you 1000 credits.\n"),
            std::string::npos)
      << log.str();
}

// Standard output alone holds the echo exactly as the game's: each message's two lines.
TEST(Console, StandardOutputAloneIsTheGamesEchoByteForByte) {
  TestGame game("rec 2\n");
  game.add_trader(3, "Ann");
  game.post(3, "~5IN");
  game.post(3, "~5XX");
  EXPECT_EQ(game.run(), 0);
  const std::string insult =
      game.message(1).text().substr(std::string("What do you mean with `XX', ").size());
  EXPECT_EQ(game.out(),
            "\nMessage from Ann:\nIN\nMessage to 3:\nThere are no ferrengi grudges against you.\n\n"
            "\nMessage from Ann:\nXX\nMessage to 3:\nWhat do you mean with `XX', " +
                insult + "\n");
}

}  // namespace
}  // namespace run
