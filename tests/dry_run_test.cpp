// The dry run as a sysop uses it before trusting a new setting: the whole run on tonight's
// real data, the directory byte-identical after it, and a report that lists exactly what the
// real run at the same moment then changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "context/context.h"
#include "context/fixed_clock.h"
#include "gamedb/message_record.h"
#include "run/options.h"
#include "run/run.h"
#include "storage/overlay_file_system.h"
#include "tests/harness.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_game.h"

namespace {

constexpr long long kMoment = 739290151;  // 5 June 1993, 14:22:31 UTC

using test_support::snapshot;

// The report a dry run of the game below gives at kMoment, with maint and debug, the game's
// directory shown as dir_shown.
std::string golden_report(const std::string& dir_shown) {
  return "\n"
         "Dry run: nothing was written to " +
         dir_shown +
         ". A real run would change:\n"
         "  aliens.dat: records 1, 18 change (76 bytes each)\n"
         "  convo.dat: 3 lines added\n"
         "    ~1Zor Menth~2:\n"
         "    ~5I've heard rumors that a large Ferrengi Fleet was spotted near sector 24.\n"
         "    \n"
         "  ferrengi.dat: records 4, 6, 27 change (70 bytes each)\n"
         "  galabank.dat: records 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, "
         "24, 25, 26, 27, 28, 32, 34, 35, 36, 37, 40, 41, 43, 48, 50, 51, 53, 54, 55, 56, 57, "
         "58, 59, 60, 61, 62, 71, 72, 76, 77, 79, 83, 85, 88, 89, 90, 91, 92, 93, 95, 96, 98, "
         "99, 100, 101, 104, 105, 110, 112, 113, 114, 116, 120, 124, 126, 127, 131, 132, 135, "
         "136, 137, 138, 139, 140, 142, 143, 144, 146, 149, 150 change (6 bytes each)\n"
         "  gxdata.dat: records 1, 2, 746, 1415, 1559, 1595, 1627, 1677 change (126 bytes each)\n"
         "  gxloans.dat: records 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, "
         "17 are added (10 bytes each)\n"
         "  gxopeng.dat: 2 lines added\n"
         "    ~Z~Z~Z~5  1 aliens and 1 ferrengi's went to work.~Z~Z~Z\n"
         "    ~Z~Z~Z~5Wynaia was set to work by Hyperion.~Z~Z~Z\n"
         "  gxsmf.dat: records 4, 5, 6, 7, 8, 9, 10, 11, 12 change (186 bytes each)\n"
         "    record 4, reply to trader 17: I took 10000 credits from Draiel.\n"
         "    record 5, reply to trader 17: I took 1000 holds of ore from Draiel.\n"
         "    record 6, reply to trader 17: I took 111 holds of your equipement from Draiel.\n"
         "    record 7, reply to trader 17: Wynaia is now working on Demohaven with 34 holds.\n"
         "    record 8, reply to trader 17: Rynithar is now working on VOID RUNNER from sector "
         "11.\n"
         "    record 9, reply to trader 17: Goods transferred from 44 to 126.\n"
         "    record 10, reply to trader 151: There are a total of 1 ferrengi grudges against "
         "you.\n"
         "\n"
         "    record 11, reply to trader 17: The galactic bank has lent you 50000 credits.\n"
         "    record 12, reply to trader 17: Debt fulfilled, Demohaven's reserves: 311052.\n"
         "The random draws (the planet's move, rumours, "
         "insults) follow the clock: a real run at another moment draws otherwise.\n";
}

// What a dry run of words at kMoment in dir would change, as its overlay tells it: the run in
// this process, on the directory's real files, through the overlay as the program runs it.
std::map<std::string, storage::OverlayFileSystem::Change> dry_run_changes(
    const std::string& dir, const std::vector<std::string>& words) {
  std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir);
  storage::OverlayFileSystem overlay(*real);
  std::map<std::string, storage::OverlayFileSystem::Change> changes;
  std::ostringstream out, err;
  context::RunContext ctx(overlay, out, err);
  ctx.clock = context::fixed_clock(kMoment);
  ctx.console = context::Console::kLog;
  const run::Options options = run::parse_options(words);
  EXPECT_EQ(run::run_with_options(ctx, options, [&] { changes = overlay.changes(); }), 0)
      << err.str();
  return changes;
}

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() + "/game";
    ASSERT_EQ(e2e::gxhost({"new", dir, "--seed", "31"}).status, 0);
    e2e::Ran samples = e2e::gxhost({"samples", dir});
    ASSERT_EQ(samples.status, 0) << samples.err;
    std::istringstream lines(samples.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      ASSERT_EQ(e2e::gxhost({"post", dir, line.substr(0, tab), line.substr(tab + 1)}).status, 0);
    }
  }
  test_support::TempDir tmp;
  std::string dir;
};

TEST_F(DryRun, LeavesTheDirectoryByteIdenticalAndReportsExactlyWhatTheRealRunChanges) {
  const std::vector<std::string> words = {"maint", "debug"};
  const std::map<std::string, std::string> before = snapshot(dir);

  std::vector<std::string> dry_words = words;
  dry_words.insert(dry_words.begin(), "--dry-run");
  const e2e::Ran dry = e2e::orvantis_at(kMoment, dir, dry_words);
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(snapshot(dir), before) << "no byte written, no scratch file left, nothing made";

  const e2e::Ran real = e2e::orvantis_at(kMoment, dir, words);
  ASSERT_EQ(real.status, 0) << real.err;
  const std::map<std::string, std::string> after = snapshot(dir);
  ASSERT_NE(after, before) << "the real run has work to do";

  // The console is the real run's, byte for byte, but for the backup the real run made
  // before its maintenance, which the dry run says it would make; the report follows it.
  EXPECT_EQ(dry.out, real.out);
  const std::string folder = "orvantis-backups/1993-06-05-142231-day236";
  const std::string made = "orvantis: backup " + folder + " made before the maintenance: 8 files, ";
  const std::string would = "orvantis: a real run would first back up 8 files in " + folder +
                            " (keeping the last 7); the dry run makes no backup.\n";
  const std::size_t at = real.err.find(made);
  ASSERT_NE(at, std::string::npos) << real.err;
  ASSERT_EQ(dry.err.substr(at, would.size()), would) << dry.err;
  const std::size_t made_end = real.err.find('\n', at) + 1;
  std::string dry_err = dry.err;
  dry_err.replace(at, would.size(), real.err.substr(at, made_end - at));
  ASSERT_EQ(dry_err.substr(0, real.err.size()), real.err);
  const std::string report = dry_err.substr(real.err.size());
  // The backup holds the files as they were before the run.
  const auto backups = test_support::backups(dir);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups.begin()->second == test_support::backed_up(before));

  EXPECT_EQ(report, golden_report(std::filesystem::canonical(dir).string()));

  // What the overlay of a dry run holds, name by name, is what the real run did: each name it
  // changed, with the bytes before and after it.
  std::map<std::string, storage::OverlayFileSystem::Change> real_changes;
  for (const auto* files : {&before, &after}) {
    for (const auto& [name, bytes] : *files) {
      if (name == sysop::kBackupsFolder) continue;  // looked at above
      auto was = before.find(name), is = after.find(name);
      if (was != before.end() && is != after.end() && was->second == is->second) continue;
      storage::OverlayFileSystem::Change& c = real_changes[name];
      if (was != before.end()) c.before = was->second;
      if (is != after.end()) c.after = is->second;
    }
  }
  // The real run adds its line to a new history; a dry run writes none (below, it is the one
  // change the dry run's overlay does not hold).
  ASSERT_EQ(real_changes.count("orvantis-history.csv"), 1u);
  EXPECT_FALSE(real_changes["orvantis-history.csv"].before.has_value());
  EXPECT_EQ(std::count(real_changes["orvantis-history.csv"].after->begin(),
                       real_changes["orvantis-history.csv"].after->end(), '\n'),
            2);
  real_changes.erase("orvantis-history.csv");
  EXPECT_GE(real_changes.size(), 3u);
  for (const auto& [name, change] : real_changes) {
    EXPECT_TRUE(change.after.has_value()) << name << " is never removed";
  }
  test_support::TempDir again;
  const std::string copy = again.path() + "/game";
  std::filesystem::create_directory(copy);
  for (const auto& [name, bytes] : before) test_support::write_file(copy + "/" + name, bytes);
  const std::map<std::string, storage::OverlayFileSystem::Change> dry_changes =
      dry_run_changes(copy, dry_words);
  std::set<std::string> names;
  for (const auto& [name, change] : real_changes) names.insert(name);
  for (const auto& [name, change] : dry_changes) names.insert(name);
  for (const std::string& name : names) {
    const auto dry_it = dry_changes.find(name);
    const auto real_it = real_changes.find(name);
    ASSERT_TRUE(dry_it != dry_changes.end()) << name << " changed in the real run alone";
    ASSERT_TRUE(real_it != real_changes.end()) << name << " changed in the dry run alone";
    EXPECT_TRUE(dry_it->second.before == real_it->second.before) << name;
    EXPECT_TRUE(dry_it->second.after == real_it->second.after) << name;
  }
  EXPECT_EQ(snapshot(copy), before) << "the dry run in this process wrote nothing either";
}

TEST_F(DryRun, NamesEveryReplyWithItsAddresseeAndText) {
  const e2e::Ran dry = e2e::orvantis_at(kMoment, dir, {"--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  const e2e::Ran real = e2e::orvantis_at(kMoment, dir);
  ASSERT_EQ(real.status, 0);
  // Each echoed reply of the real run stands in the report with its addressee.
  std::istringstream echo(real.out);
  int replies = 0;
  for (std::string line; std::getline(echo, line);) {
    if (line.rfind("Message to ", 0) != 0) continue;
    const std::string to = line.substr(11, line.size() - 12);
    std::string text;
    std::getline(echo, text);
    EXPECT_NE(dry.err.find(", reply to trader " + to + ": " + text + "\n"), std::string::npos)
        << to << ": " << text;
    ++replies;
  }
  EXPECT_GE(replies, 9);
}

// A journal set aside is told renamed with its length, never read into memory whole.
TEST_F(DryRun, TellsAJournalSetAsideAsRenamed) {
  const std::string torn = "not a journal at all";
  test_support::write_file(dir + "/orvantis.jnl", torn);
  const e2e::Ran dry = e2e::orvantis_at(kMoment, dir, {"--dry-run", "--set-aside-journal"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.err.find("  orvantis.jnl: removed\n  orvantis.jnl.set-aside: orvantis.jnl "
                         "renamed to it, " +
                         std::to_string(torn.size()) + " bytes\n"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(test_support::read_file(dir + "/orvantis.jnl"), torn);
  EXPECT_FALSE(test_support::file_exists(dir + "/orvantis.jnl.set-aside"));
}

TEST_F(DryRun, TakesTheLockAndTellsATryLaterAsARealRunDoes) {
  const std::map<std::string, std::string> before = snapshot(dir);
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(dir);
  std::unique_ptr<storage::File> other = fs->open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(other && other->try_lock());
  const e2e::Ran dry = e2e::orvantis_at(kMoment, dir, {"--dry-run", "maint"});
  EXPECT_EQ(dry.status, 75);
  EXPECT_NE(dry.err.find("The run was refused at the start, so there is nothing to report.\n"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(snapshot(dir), before);
}

// A refused run is no run that would change nothing: its report says it was refused, and
// nothing about what a real run would do.
TEST_F(DryRun, ARefusedRunSaysSoAndReportsNothing) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string dir;  // the game directory given with -C
    int status;
  };
  const std::string missing = tmp.path() + "/no such game";
  const Case cases[] = {
      {"the persona is no trader",
       [&] {
         std::string cfg = test_support::read_file(dir + "/orvantis.cfg");
         test_support::write_file(dir + "/orvantis.cfg", cfg + "rec 999\n");
       },
       dir, 2},
      {"the directory does not exist", [] {}, missing, 2},
  };
  for (const Case& c : cases) {
    c.setup();
    const std::map<std::string, std::string> before = snapshot(dir);
    const e2e::Ran dry = e2e::orvantis_at(kMoment, ".", {"--dry-run", "maint", "-C", c.dir});
    EXPECT_EQ(dry.status, c.status) << c.what << "\n" << dry.err;
    // The directory as the run shows it: made absolute and plain, with the platform's
    // separators (backslashes on Windows).
    const std::string shown = std::filesystem::weakly_canonical(c.dir).string();
    const std::string last_line = "\nDry run: nothing was written to " + shown +
                                  ". The run was refused at the start, so there is nothing to "
                                  "report.\n";
    EXPECT_TRUE(dry.err.size() >= last_line.size() &&
                dry.err.compare(dry.err.size() - last_line.size(), last_line.size(), last_line) ==
                    0)
        << c.what << "\n"
        << dry.err;
    EXPECT_EQ(dry.err.find("would change"), std::string::npos) << c.what << "\n" << dry.err;
    EXPECT_EQ(dry.err.find("The random draws"), std::string::npos) << c.what << "\n" << dry.err;
    EXPECT_EQ(snapshot(dir), before) << c.what;
  }
}

TEST(FixedClockBuild, RefusesToRunWithoutItsMoment) {
  test_support::TempDir dir;
  e2e::unset_environment("ORVANTIS_FIXED_CLOCK");
  const e2e::Ran r = e2e::run_built(ORVANTIS_FIXED_CLOCK_BIN, {}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ORVANTIS_FIXED_CLOCK"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FixedClockBuild, TheSysopsProgramPaysTheVariableNoHeed) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path() + "/game";
  ASSERT_EQ(e2e::gxhost({"new", dir, "--seed", "5"}).status, 0);
  ASSERT_EQ(e2e::gxhost({"post", dir, "3", "XX"}).status, 0);
  e2e::set_environment("ORVANTIS_FIXED_CLOCK", "1000000000");  // 9 September 2001, 01:46:40 UTC
  const e2e::Ran r = e2e::orvantis(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string smf = test_support::read_file(dir + "/gxsmf.dat");
  ASSERT_GE(smf.size(), 186u);
  gamedb::MessageRecord reply;
  std::copy_n(smf.end() - 186, 186, reply.bytes.begin());
  ASSERT_EQ(reply.text().rfind("What do you mean with `XX'", 0), 0u) << reply.text();
  // Stamped with the system's clock, not with the variable's moment ("09/10/13").
  EXPECT_NE(reply.date(), "09/10/13");
}

}  // namespace
