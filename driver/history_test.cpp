// The history file against a small night whose figures are worked out by hand: one line per
// run under one header, nothing from a dry run or a refused run, and a line that is whole or
// absent when the file cannot take it (written whole by the next run).
#include "driver/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "context/run_account.h"
#include "driver/run.h"
#include "storage/forwarding_file.h"
#include "storage/journal.h"
#include "tests/support/bank_night.h"
#include "tests/support/test_game.h"

namespace driver {
namespace {

using gxhost::TestGame;

class HistoryNight : public ::testing::Test {
 protected:
  std::string history() const { return gxhost::read_file(game.path(kHistoryFile)); }
  test_support::BankNight night;
  TestGame& game = night.game;
};

// The line's figures by their columns.
History parsed(const std::string& text) {
  History h = parse_history(text);
  EXPECT_EQ(h.columns.size(), h.rows.empty() ? h.columns.size() : h.rows[0].size());
  return h;
}

TEST_F(HistoryNight, EachRunAddsOneLineUnderOneHeader) {
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  ASSERT_EQ(game.run(), 0) << game.err();
  const std::string text = history();
  // The header, then one line per run: when (the test's clock), where, the game's day, the
  // savings (1000 with 10 percent: 1100, one saver), the loans (500, Cid warned), the
  // persona's planet (sector 5, 1000 credits, 30 fuel ore) and the night's account.
  const std::string standing =
      "1993-06-05,14:22:31," + game.dir() + ",100,1100,1,500,0,1,0,0,0,5,1000,30,0,0,0,0,0,";
  ASSERT_EQ(text.rfind(history_header(), 0), 0u) << text;
  EXPECT_EQ(history_header().rfind(
                "date,time,directory,game_day,savings_in_all,savers,loans_outstanding,"
                "debtors_owing_now,debtors_warned_now,debtors_bounty_now,debtors_fighters_now,"
                "debtors_repossession_now,planet_sector,planet_credits,planet_fuel_ore,"
                "planet_organics,planet_equipment,planet_colonists,planet_fighters,"
                "planet_shields,commands_done,",
                0),
            0u);
  const History h = parsed(text);
  ASSERT_EQ(h.rows.size(), 2u) << text;
  std::size_t at = history_header().size();
  for (std::size_t row = 0; row < 2; ++row) {
    EXPECT_EQ(text.compare(at, standing.size(), standing), 0) << text.substr(at);
    at = text.find('\n', at) + 1;
  }
  EXPECT_EQ(at, text.size());
  // The maintenance run paid 100 credits of interest to one saver; the second run did nothing.
  EXPECT_EQ(h.number(0, "maintenance_passes"), 1);
  EXPECT_EQ(h.number(0, "interest_passes"), 1);
  EXPECT_EQ(h.number(0, "savers_paid"), 1);
  EXPECT_EQ(h.number(0, "savings_interest"), 100);
  EXPECT_EQ(h.number(1, "maintenance_passes"), 0);
  EXPECT_EQ(h.number(1, "savings_interest"), 0);
  EXPECT_EQ(h.number(1, "commands_done"), 0);
}

TEST_F(HistoryNight, ADryRunAndARefusedRunAddNothing) {
  ASSERT_EQ(game.run({"--dry-run", "maint"}), 0) << game.err();
  EXPECT_FALSE(std::filesystem::exists(game.path(kHistoryFile)));
  std::filesystem::remove(game.path("orvantis.cfg"));
  EXPECT_EQ(game.run({"maint"}), 2);
  EXPECT_FALSE(std::filesystem::exists(game.path(kHistoryFile)));
}

TEST_F(HistoryNight, AFileOfOtherColumnsIsLeftAsItIs) {
  gxhost::write_file(game.path(kHistoryFile), "date,time,commands\n2020-01-01,04:00:00,3\n");
  EXPECT_EQ(game.run(), 1);
  EXPECT_NE(game.err().find(std::string(kHistoryFile) +
                            " begins with another header line (the columns of another version "
                            "of Orvantis?); the night's line was not added to it. Rename it to "
                            "begin a new history.\n"),
            std::string::npos)
      << game.err();
  EXPECT_EQ(history(), "date,time,commands\n2020-01-01,04:00:00,3\n");
}

TEST_F(HistoryNight, ALineTornByACrashIsLeftOutAndTheNextStartsAfresh) {
  ASSERT_EQ(game.run(), 0);
  const std::string whole = history();
  gxhost::write_file(game.path(kHistoryFile), whole + "1993-06-05,14:2");
  ASSERT_EQ(game.run(), 0) << game.err();
  const std::string text = history();
  EXPECT_EQ(text.substr(0, whole.size() + 16), whole + "1993-06-05,14:2\n");
  const History h = parse_history(text);
  EXPECT_EQ(h.rows.size(), 2u);  // the torn piece has too few fields
  EXPECT_EQ(parse_history(whole + "1993-06-05,14:2").rows.size(), 1u);
}

// Writes that reach the history file go only half way and fail, as on a full disk.
class HalfWrites : public storage::ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  storage::Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    inner().write_at(offset, buf, n / 2);
    return storage::Status::error("write orvantis-history.csv", "No space left on device");
  }
};
class FullForHistory : public storage::ForwardingFileSystem {
 public:
  using FileSystem::open;
  using ForwardingFileSystem::ForwardingFileSystem;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override {
    storage::Status opened = ForwardingFileSystem::open(name, mode, file);
    if (file && name == kHistoryFile) file = std::make_unique<HalfWrites>(std::move(file));
    return opened;
  }
};

int run_on_full_disk(TestGame& game, std::ostringstream& err) {
  FullForHistory fs(game.file_system());
  std::ostringstream out;
  return run_in_directory(fs, out, err, parse_options({}), game.dir(), [](context::RunContext& c) {
    c.now = [] { return TestGame::kNow; };
    c.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
  });
}

// A full disk under the history's line: the line is held in the night's last transaction and
// reaches the file at its commit, whose write of it fails half way. The run says so and keeps
// the journal; the next run writes the line again whole, then adds its own. So on a new file
// and on one that holds lines already.
TEST_F(HistoryNight, AnAppendThatFailsIsReportedAndTheNextRunWritesItWhole) {
  const std::string says =
      "cannot write the night's last changes to the game's files (write orvantis-history.csv: "
      "No space left on device); the run stops, and the next run writes it from orvantis.jnl.\n";
  std::string before;
  for (std::size_t lines : {2u, 4u}) {
    std::ostringstream failed;
    EXPECT_EQ(run_on_full_disk(game, failed), 1);
    EXPECT_NE(failed.str().find(says), std::string::npos) << failed.str();
    EXPECT_TRUE(std::filesystem::exists(game.path(storage::kJournalName)));
    ASSERT_EQ(game.run(), 0) << game.err();
    EXPECT_FALSE(std::filesystem::exists(game.path(storage::kJournalName)));
    const std::string text = history();
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(parse_history(text).rows.size(), lines);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), lines + 1)
        << "a torn line";
    before = text;
  }
}

TEST(HistoryFields, QuotedFieldsAndLineEndsReadBack) {
  const History h = parse_history(
      "date,directory,n\r\n"
      "1993-06-05,\"/bbs/a,b \"\"gx\"\"\",7\r\n"
      "1993-06-06,/bbs/gx,\n"     // an empty figure is none
      "1993-06-07,/bbs/gx,8,9\n"  // a field too many: left out
      "1993-06-08,/bbs/gx,x\n");
  ASSERT_EQ(h.columns, (std::vector<std::string>{"date", "directory", "n"}));
  ASSERT_EQ(h.rows.size(), 3u);
  EXPECT_EQ(h.text(0, "directory"), "/bbs/a,b \"gx\"");
  EXPECT_EQ(h.number(0, "n"), 7);
  EXPECT_EQ(h.number(1, "n"), std::nullopt);
  EXPECT_EQ(h.number(2, "n"), std::nullopt);  // no number
  EXPECT_EQ(h.text(2, "date"), "1993-06-08");
  EXPECT_EQ(h.number(0, "nothing"), std::nullopt);
  EXPECT_TRUE(parse_history("date,time").columns.empty());  // a header torn by a crash
}

}  // namespace
}  // namespace driver
