// The history file against a small night whose figures are worked out by hand: one line per
// run under one header, nothing from a dry run or a refused run, and a line that is whole or
// absent when the file cannot take it (written whole by the next run); read back from its end,
// a huge one no further than the nights the report page draws.
#include "sysop/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "context/exit_status.h"
#include "context/run_account.h"
#include "run/run.h"
#include "storage/forwarding_file.h"
#include "storage/journal.h"
#include "sysop/report.h"
#include "sysop/status.h"
#include "tests/support/bank_night.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace sysop {
namespace {

using gxhost::TestGame;
using run::parse_options;
using run::run_in_directory;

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
  // The note is the last column, empty for a night's run: each line ends in its comma.
  EXPECT_TRUE(history_header().ends_with(",note\n")) << history_header();
  EXPECT_EQ(h.columns.back(), "note");
  EXPECT_TRUE(text.ends_with(",\n"));
  EXPECT_EQ(h.text(1, "note"), "");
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

// A history begun before its lines had a note (its header ends with the account's last
// figure) goes on in its own layout after an upgrade: the run's line without the note, no
// trouble, and every line read back whole.
TEST_F(HistoryNight, AHistoryBegunBeforeTheNoteGoesOnInItsLayout) {
  ASSERT_EQ(game.run(), 0) << game.err();
  const std::string now = history();
  const std::size_t header_end = now.find('\n') + 1;
  ASSERT_TRUE(now.substr(0, header_end).ends_with(",note\n"));
  ASSERT_TRUE(now.ends_with(",\n"));  // a run's empty note
  // The same history as the earlier layout wrote it: ",note" and each line's last comma gone.
  const std::string earlier = now.substr(0, header_end - 6) + "\n" +
                              now.substr(header_end, now.size() - header_end - 2) + "\n";
  gxhost::write_file(game.path(kHistoryFile), earlier);
  ASSERT_EQ(game.run(), 0) << game.err();
  const std::string text = history();
  ASSERT_TRUE(text.starts_with(earlier)) << text;
  const std::string added = text.substr(earlier.size());
  EXPECT_EQ(std::count(added.begin(), added.end(), ','),
            std::count(earlier.begin(), earlier.begin() + static_cast<long>(header_end - 6), ','))
      << added;
  const History h = parse_history(text);
  EXPECT_EQ(h.rows.size(), 2u);
  EXPECT_EQ(h.damaged_lines, 0u);
  EXPECT_FALSE(h.column("note").has_value());
}

// A history begun before the runs recovered were counted, or before the note, keeps its columns:
// the night's line gets as many fields, and reads back as the rest of the file does. A header that
// is not one of a version's is left alone.
TEST_F(HistoryNight, AHistoryOfAnEarlierVersionKeepsItsColumns) {
  const std::string header = history_header();
  const std::string last = ",planet_sector_before,planet_sector_after,recovered_runs,note\n";
  ASSERT_TRUE(header.ends_with(last)) << header;
  const std::string body = header.substr(0, header.size() - last.size());
  const std::string earlier = body + ",planet_sector_before,planet_sector_after\n";
  const auto columns = [](const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  };
  struct Case {
    const char* what;
    std::string first_line;
    std::optional<std::size_t> kept;
  };
  const Case cases[] = {
      {"this version's", header, columns(header)},
      {"the version before the note",
       body + ",planet_sector_before,planet_sector_after,recovered_runs\n", columns(header) - 1},
      {"the version before the runs recovered", earlier, columns(header) - 2},
      {"one column fewer still", body + ",planet_sector_before\n", std::nullopt},
      {"a column after this version's", header.substr(0, header.size() - 1) + ",more\n",
       std::nullopt},
      {"the last column another", body + ",planet_sector_before,planet_sector_after,other\n",
       std::nullopt},
      {"without its line feed", header.substr(0, header.size() - 1), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(history_columns_kept(c.first_line), c.kept) << c.what;

  // A night after an earlier version's: the line has the file's columns, and no more.
  const std::string before =
      earlier + "1993-06-04,14:22:31,x,99" + std::string(columns(earlier) - 4, ',') + "\n";
  gxhost::write_file(game.path(kHistoryFile), before);
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  const std::string text = history();
  ASSERT_EQ(text.compare(0, before.size(), before), 0) << text;
  const History h = parsed(text);
  EXPECT_EQ(h.damaged_lines, 0u);
  ASSERT_EQ(h.rows.size(), 2u) << text;
  EXPECT_EQ(h.rows[1].size(), columns(earlier));
  EXPECT_EQ(h.number(1, "maintenance_passes"), 1);
  EXPECT_EQ(h.number(1, "savings_interest"), 100);
  EXPECT_EQ(h.number(1, "planet_sector_after"), 5);
  EXPECT_FALSE(h.column("recovered_runs").has_value());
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
    (void)inner().write_at(offset, buf, n / 2);  // half reaches the disk; the write fails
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
    c.clock.now = [] { return TestGame::kNow; };
    c.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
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

// Counts the bytes read from the history through the files it opens.
class HistoryReads : public storage::ForwardingFileSystem {
 public:
  using FileSystem::open;
  using ForwardingFileSystem::ForwardingFileSystem;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override {
    storage::Status opened = ForwardingFileSystem::open(name, mode, file);
    if (file && name == kHistoryFile) file = std::make_unique<Counted>(std::move(file), bytes);
    return opened;
  }
  std::uint64_t bytes = 0;

 private:
  class Counted : public storage::ForwardingFile {
   public:
    Counted(std::unique_ptr<storage::File> inner, std::uint64_t& bytes)
        : ForwardingFile(std::move(inner)), bytes_(bytes) {}
    long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
      const long got = ForwardingFile::read_at(offset, buf, n);
      if (got > 0) bytes_ += static_cast<std::uint64_t>(got);
      return got;
    }

   private:
    std::uint64_t& bytes_;
  };
};

// The date of day n counted from 1800-01-01, as the history writes dates.
std::string date_of(int n) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{1800} / January / 1} + days{n}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return text;
}

// A history of 300,000 lines (two runs a night for 150,000 nights, each its own game day and
// date, some 50 MB) made from the run's own header and line, each line's savings its number: the
// run's readers read its end alone. The report page reads the last 60 nights (a few KiB, whatever
// lies before them),
// --status none of it; damage among the nights read is said, damage before them never read.
TEST_F(HistoryNight, AHugeHistoryIsReadBackNoFurtherThanTheNightsShown) {
  ASSERT_EQ(game.run(), 0) << game.err();
  const History first = parse_history(history());
  ASSERT_EQ(first.rows.size(), 1u);
  std::vector<std::string> fields = first.rows[0];
  const std::size_t savings = *first.column("savings_in_all");
  const std::size_t directory = *first.column("directory");
  const std::size_t game_day = *first.column("game_day");
  fields[directory] = "/bbs/gx";
  constexpr int kNights = 150000;
  std::string text = history_header();
  text.reserve(60u << 20);
  auto add = [&](int on, int line) {
    fields[0] = date_of(on);
    fields[game_day] = std::to_string(on);
    fields[savings] = std::to_string(line);
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i];
    text += '\n';
  };
  for (int line = 0; line < 2 * kNights; ++line) {
    add(line / 2, line);
    // Damage long before the nights shown, never read; and two damaged lines among them: one
    // longer than a history line can be, one of two fields.
    if (line == 1000) text += "damage,never read\n";
    if (line == 2 * kNights - 21) text += std::string(kHistoryLineLimit + 10, '7') + "\n";
    if (line == 2 * kNights - 11) text += "1993-06-05,14:2\n";
  }
  gxhost::write_file(game.path(kHistoryFile), text);
  ASSERT_GT(text.size(), 40u << 20);

  HistoryReads reads(game.file_system());
  std::optional<History> h;
  ASSERT_TRUE(read_history(reads, {kNightsShown, kLastNightRunsCounted}, h).ok());
  ASSERT_TRUE(h.has_value());
  EXPECT_LT(reads.bytes, 256u << 10);
  // The last line of each of the 59 nights before the last, then both of the last night's.
  ASSERT_EQ(h->rows.size(), 61u);
  for (std::size_t k = 0; k < 59; ++k) {
    const int on = kNights - 60 + static_cast<int>(k);
    EXPECT_EQ(h->text(k, "date"), date_of(on)) << k;
    EXPECT_EQ(h->number(k, "savings_in_all"), 2 * on + 1) << k;
  }
  EXPECT_EQ(h->number(59, "savings_in_all"), 2 * kNights - 2);
  EXPECT_EQ(h->number(60, "savings_in_all"), 2 * kNights - 1);
  EXPECT_EQ(h->damaged_lines, 2u);
  EXPECT_TRUE(h->earlier_nights);
  EXPECT_FALSE(h->unread_start);
  EXPECT_FALSE(h->last_night_cut);

  // --status shows the last night alone, and reads little more than it.
  reads.bytes = 0;
  std::ostringstream out, err;
  EXPECT_EQ(show_status(reads, out, err, game.dir(), game.dir()), context::kExitClean) << err.str();
  EXPECT_LT(reads.bytes, 128u << 10);
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("Last night: game day " + std::to_string(kNights - 1) + ", 2 runs "),
            std::string::npos)
      << out.str();

  // The page draws the last 60 nights and says that the earlier ones are left out; the damage
  // read is one line on the error stream, and trouble.
  std::ostringstream page, said;
  EXPECT_EQ(
      write_report(reads, page, said, "-", game.dir(), game.dir(), TestGame::fixed_local_time()),
      context::kExitTrouble);
  EXPECT_LT(reads.bytes, 256u << 10);
  EXPECT_EQ(said.str(),
            "orvantis-history.csv is damaged: 2 lines of the nights read cannot be lines of the "
            "history (another count of fields than its header's, longer than 16384 bytes, or "
            "cut short by a crash); left out.\n");
  const std::string p = page.str();
  EXPECT_NE(p.find("<th scope=\"row\">" + std::to_string(kNights - 1) + "</th><td class=\"note\">" +
                   date_of(kNights - 1) + "</td><td>299,999</td>"),
            std::string::npos);
  EXPECT_NE(p.find("<th scope=\"row\">" + std::to_string(kNights - 60) +
                   "</th><td class=\"note\">" + date_of(kNights - 60) + "</td><td>299,881</td>"),
            std::string::npos);
  EXPECT_EQ(p.find(date_of(kNights - 61)), std::string::npos);
  EXPECT_NE(
      p.find(
          "The last 60 nights (game days) of orvantis-history.csv at most; its earlier nights are "
          "not drawn."),
      std::string::npos);
  EXPECT_NE(p.find("Commands served by the night&#39;s 2 runs<"), std::string::npos);
}

// Histories written by hand, read back from their end: what each keeps, and what it counts as
// damage. The columns are three: date, time, n.
struct TailCase {
  const char* name;
  std::string text;
  HistoryNights wanted;
  std::vector<std::string> n;  // the n field of each row kept, oldest first
  std::size_t damaged = 0;
  bool earlier = false, cut = false, no_header = false;
};

const TailCase kTails[] = {
    {"a line without its line feed at the end was torn by a crash",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-06,04:00:00,2\n1993-06-07,04:0",
     {60, 10},
     {"1", "2"},
     1},
    {"lines ended by CR LF",
     "date,time,n\r\n1993-06-05,04:00:00,1\r\n1993-06-06,04:00:00,2\r\n",
     {60, 10},
     {"1", "2"}},
    {"each night but the last by its last line, the last night whole",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-05,05:00:00,2\n1993-06-06,04:00:00,3\n"
     "1993-06-06,05:00:00,4\n1993-06-06,06:00:00,5\n",
     {60, 10},
     {"2", "3", "4", "5"}},
    {"the nights asked for and no more",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-06,04:00:00,2\n1993-06-07,04:00:00,3\n",
     {2, 10},
     {"2", "3"},
     0,
     true},
    {"a last night of more runs than are kept",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-06,04:00:00,2\n1993-06-06,05:00:00,3\n"
     "1993-06-06,06:00:00,4\n",
     {60, 2},
     {"1", "3", "4"},
     0,
     false,
     true},
    {"a damaged line inside a night does not part it",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-06,04:00:00,2\n1993-06-06,04:00\n"
     "1993-06-06,05:00:00,3\n",
     {60, 10},
     {"1", "2", "3"},
     1},
    {"a line longer than any history line",
     "date,time,n\n1993-06-05,04:00:00,1\n1993-06-06,04:00:00," +
         std::string(kHistoryLineLimit, '9') + "\n1993-06-07,04:00:00,3\n",
     {60, 10},
     {"1", "3"},
     1},
    {"quoted commas and quotes",
     "date,time,n\n1993-06-05,\"04,00\",\"say \"\"hi\"\"\"\n",
     {60, 10},
     {"say \"hi\""}},
    {"no header line", std::string(100, '\0'), {60, 10}, {}, 0, false, false, true},
    // A night is a game day: the nights of a rehearsal, several game days on one date, are
    // nights of their own, and the runs of one game day on two dates are one night.
    {"several game days on one date",
     "date,time,game_day,n\n2027-01-04,07:00:00,279,1\n2027-01-04,07:10:00,279,2\n"
     "2027-01-04,07:20:00,280,3\n2027-01-04,07:30:00,281,4\n2027-01-04,07:40:00,281,5\n",
     {2, 10},
     {"3", "4", "5"},
     0,
     true},
    {"one game day over two dates",
     "date,time,game_day,n\n2027-01-03,04:00:00,278,1\n2027-01-03,23:59:00,279,2\n"
     "2027-01-04,00:01:00,279,3\n2027-01-04,04:00:00,279,4\n",
     {60, 10},
     {"1", "2", "3", "4"}},
    {"an empty file, which the next run gives its header", "", {60, 10}, {}},
};

// The nights of the rows read: each game day with the date of its last run, its rows in order.
TEST(HistoryTail, NightsAreGameDaysDatedByTheirLastRun) {
  const History h = parse_history(
      "date,time,game_day,n\n2027-01-03,23:59:00,279,1\n2027-01-04,00:01:00,279,2\n"
      "2027-01-04,00:05:00,280,3\n2027-01-04,00:09:00,278,4\n2027-01-04,00:10:00,280,5\n");
  const std::vector<Night> nights = nights_of(h);
  ASSERT_EQ(nights.size(), 4u);
  const struct {
    const char* day;
    const char* date;
    std::vector<std::size_t> rows;
  } want[] = {{"279", "2027-01-04", {0, 1}},
              {"280", "2027-01-04", {2}},
              {"278", "2027-01-04", {3}},  // a game set back is a night of its own
              {"280", "2027-01-04", {4}}};
  for (std::size_t i = 0; i < nights.size(); ++i) {
    EXPECT_EQ(nights[i].game_day, want[i].day) << i;
    EXPECT_EQ(nights[i].date, want[i].date) << i;
    EXPECT_EQ(nights[i].rows, want[i].rows) << i;
  }
  // A history without game days parts its nights by date.
  const std::vector<Night> by_date = nights_of(parse_history(
      "date,time,n\n1993-06-05,04:00:00,1\n1993-06-05,05:00:00,2\n1993-06-06,04:00:00,3\n"));
  ASSERT_EQ(by_date.size(), 2u);
  EXPECT_EQ(by_date[0].rows, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(by_date[1].date, "1993-06-06");
}

TEST(HistoryTail, KeepsTheNightsAskedForAndCountsTheDamage) {
  storage::MemoryFileSystem game_of_nothing;
  game_of_nothing.put(kHistoryFile, "date,time,n\n" + std::string(3u << 20, '\0'));
  for (const TailCase& c : kTails) {
    storage::MemoryFileSystem fs;
    fs.put(kHistoryFile, c.text);
    std::optional<History> h;
    ASSERT_TRUE(read_history(fs, c.wanted, h).ok()) << c.name;
    ASSERT_TRUE(h.has_value()) << c.name;
    std::vector<std::string> n;
    for (std::size_t r = 0; r < h->rows.size(); ++r) n.push_back(h->text(r, "n"));
    EXPECT_EQ(n, c.n) << c.name;
    EXPECT_EQ(h->damaged_lines, c.damaged) << c.name;
    EXPECT_EQ(h->earlier_nights, c.earlier) << c.name;
    EXPECT_EQ(h->last_night_cut, c.cut) << c.name;
    EXPECT_EQ(h->no_header, c.no_header) << c.name;
    EXPECT_FALSE(h->unread_start) << c.name;
  }
  // A history made sparse, or written full of nothing, past the bytes read back: what lies
  // before them is never read, and none of it is a line.
  HistoryReads reads(game_of_nothing);
  std::optional<History> sparse;
  ASSERT_TRUE(read_history(reads, {60, 10, 1u << 20}, sparse).ok());
  ASSERT_TRUE(sparse.has_value());
  EXPECT_TRUE(sparse->unread_start);
  EXPECT_TRUE(sparse->rows.empty());
  EXPECT_EQ(sparse->damaged_lines, 0u);
  EXPECT_EQ(sparse->columns, (std::vector<std::string>{"date", "time", "n"}));
  EXPECT_LE(reads.bytes, (1u << 20) + kHistoryLineLimit + 1);
  // No file is no history, and no failure.
  storage::MemoryFileSystem none;
  std::optional<History> h;
  EXPECT_TRUE(read_history(none, {60, 10}, h).ok());
  EXPECT_FALSE(h.has_value());
}

}  // namespace
}  // namespace sysop
