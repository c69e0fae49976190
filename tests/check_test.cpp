// orvantis --check end to end: a game made by gxhost, broken one way per case, checked by the
// built program. Each case names the exit status and every line the check must write; no case
// may change a byte, a name or a file's time in the game directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/file.h"
#include "storage/journal.h"
#include "tests/harness.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A game of gxhost's (its orvantis.cfg turns the savings interest and debt collection on),
// with one message waiting for the persona.
class Check : public ::testing::Test {
 public:
  void SetUp() override {
    game = scratch.path() + "/game";
    ASSERT_EQ(e2e::gxhost({"new", game, "--seed", "7"}).status, 0);
    ASSERT_EQ(e2e::gxhost({"post", game, "3", "IN"}).status, 0);
    shown = fs::canonical(game).string();
  }

  // The game's orvantis.cfg with line appended; the number of that line.
  int append_to_config(const std::string& line) {
    std::string cfg = gxhost::read_file(game + "/orvantis.cfg");
    if (!cfg.empty() && cfg.back() != '\n') cfg += '\n';
    const int number = static_cast<int>(std::count(cfg.begin(), cfg.end(), '\n')) + 1;
    gxhost::write_file(game + "/orvantis.cfg", cfg + line + "\n");
    return number;
  }

  // The names, bytes and modification times of the game directory's files.
  struct State {
    std::map<std::string, std::string> bytes;
    std::map<std::string, fs::file_time_type> times;
    bool operator==(const State&) const = default;
  };
  State state() const {
    State s{test_support::snapshot(game), {}};
    for (const auto& entry : fs::directory_iterator(game)) {
      s.times[entry.path().filename().string()] = fs::last_write_time(entry.path());
    }
    return s;
  }

  std::string all_is_well() const {
    return "orvantis: checked " + shown + ": all is well, nothing to report.\n";
  }
  std::string would_meet() const {
    return "orvantis: checked " + shown +
           ": a run would start, and meet what is said above; nothing was changed.\n";
  }
  std::string would_refuse() const {
    return "orvantis: checked " + shown + ": a run would be refused at the start, as said above.\n";
  }

  gxhost::TempDir scratch;
  std::string game, shown;
};

TEST_F(Check, ACleanGameGetsOneLineAndStatusZero) {
  const State before = state();
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--check"}, {"maint", "--check"}, {"--check", "--dry-run"}}) {
    e2e::Ran r = e2e::orvantis(game, words);
    EXPECT_EQ(r.status, 0) << words[0] << r.err;
    EXPECT_EQ(r.err, all_is_well()) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
  }
  EXPECT_TRUE(state() == before) << "the check changed the game directory";
  // Given from elsewhere, the directory is named as the sysop finds it again.
  gxhost::TempDir cwd;
  e2e::Ran elsewhere = e2e::orvantis(cwd.path(), {"--check", "-C", game});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.err, all_is_well());
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

TEST_F(Check, ListsTheBackupsKeptAndFindsABackupsFolderThatIsNone) {
  const e2e::Ran night = e2e::orvantis_at(739290151, game, {"maint"});
  ASSERT_EQ(night.status, 0) << night.err;
  const State before = state();
  // The game's day: record 1 of gxdata.dat, at offset 104, little-endian.
  const std::vector<std::uint8_t> at = gxhost::read_bytes(game + "/gxdata.dat", 126 + 104, 2);
  const std::string day = std::to_string(static_cast<std::int16_t>(at[0] | (at[1] << 8)));
  e2e::Ran r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "orvantis: 1 backup in orvantis-backups, oldest first (orvantis --restore NAME "
            "puts one back):\n  1993-06-05-142231-day" +
                day + "  game day " + day + ", 8 files\n" + all_is_well());
  EXPECT_TRUE(state() == before);
  // A folder that is no backup (one of an earlier build, without a manifest) is named as the
  // maintenance names it, and left alone.
  fs::create_directory(game + "/orvantis-backups/2026-12-20-040007-day272");
  r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("orvantis: orvantis-backups holds what is no backup of this Orvantis (no "
                       "valid manifest: a backup of an earlier build, or something else), left "
                       "alone: 2026-12-20-040007-day272.\n"),
            0u)
      << r.err;
  EXPECT_TRUE(fs::exists(game + "/orvantis-backups/2026-12-20-040007-day272"));
  // A file in the place of the folder: the maintenance's backup could not be made.
  fs::remove_all(game + "/orvantis-backups");
  gxhost::write_file(game + "/orvantis-backups", "");
  r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err,
            "orvantis: orvantis-backups is not a folder that can be read (a file or a "
            "symbolic link is in its place): the backup before a maintenance cannot be "
            "made, and the maintenance would not run.\n" +
                would_meet());
}

// One way of breaking the game: what the check must say of it, line for line, before its last.
struct Case {
  std::string name;
  // Breaks the game; returns the lines the check must write before its last line.
  std::function<std::string(Check&, const std::string& game)> setup;
  int status;
  std::vector<std::string> words = {"--check"};
  e2e::Platform platform = e2e::Platform::kAny;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class CheckFindings : public Check, public ::testing::WithParamInterface<Case> {};

// gxloans.dat with one record: trader 0's (no trader has that number), day 5, 1000 credits
// owed (the double 0x408f400000000000, little-endian).
const std::string kLedgerOfNoTrader("\x05\x00\x00\x00\x00\x00\x00\x40\x8f\x40", 10);

const Case kCases[] = {
    {"a key read by a longer word is a warning",
     [](Check& c, const std::string&) {
       const int line = c.append_to_config("planet 9000");
       return "orvantis.cfg line " + std::to_string(line) +
              ": \"planet\" is read as plan, the key it begins with.\n";
     },
     1},
    {"a tax over 100 percent is a warning",
     [](Check& c, const std::string&) {
       const int line = c.append_to_config("tax 150");
       return "orvantis.cfg line " + std::to_string(line) +
              ": tax 150 is over 100 percent: a transfer then takes the whole shipment as tax "
              "and nothing arrives, though its reply says the goods were transferred.\n";
     },
     1},
    {"a word of the command line that is ignored is said",
     [](Check&, const std::string&) {
       return std::string(
           "orvantis: the word \"mainz\" is neither maint nor debug and is ignored (a game "
           "directory is given with -C DIR).\n");
     },
     1,
     {"--check", "mainz"}},
    {"a damaged ledger record is named",
     [](Check&, const std::string& game) {
       gxhost::write_file(game + "/gxloans.dat", kLedgerOfNoTrader);
       return std::string(
           "gxloans.dat is damaged: 1 record holds what no trader's loan can have made (record "
           "0: 1000 owed since day 5 by no trader); it is left alone.\n");
     },
     1},
    {"a missing game file refuses the run",
     [](Check& c, const std::string& game) {
       fs::remove(game + "/aliens.dat");
       return "cannot find aliens.dat.\nThe game's files were looked for in " + c.shown +
              "; run Orvantis in the game's directory or give it with --dir DIR.\n";
     },
     2},
    {"a missing file does not keep the configuration and the ledger from being checked",
     [](Check& c, const std::string& game) {
       fs::remove(game + "/gxsmf.dat");
       const int line = c.append_to_config("PLANET 8000");
       gxhost::write_file(game + "/gxloans.dat", kLedgerOfNoTrader);
       return "cannot find gxsmf.dat.\nThe game's files were looked for in " + c.shown +
              "; run Orvantis in the game's directory or give it with --dir DIR.\n"
              "orvantis.cfg line " +
              std::to_string(line) +
              ": \"PLANET\" is read as plan, the key it begins with.\n"
              "gxloans.dat is damaged: 1 record holds what no trader's loan can have made "
              "(record 0: 1000 owed since day 5 by no trader); it is left alone.\n";
     },
     2},
    {"a missing orvantis.cfg refuses the run, and the ledger is still read",
     [](Check& c, const std::string& game) {
       fs::remove(game + "/orvantis.cfg");
       gxhost::write_file(game + "/gxloans.dat", kLedgerOfNoTrader);
       return "\ncannot find/open orvantis.cfg\norvantis.cfg was looked for in " + c.shown +
              "; run Orvantis in the game's directory or give it with --dir DIR.\n"
              "gxloans.dat is damaged: 1 record holds what no trader's loan can have made "
              "(record 0: 1000 owed since day 5 by no trader); it is left alone.\n";
     },
     2},
    {"a database cut short refuses the run",
     [](Check&, const std::string& game) {
       fs::resize_file(game + "/gxdata.dat", 126 * 1000);
       return std::string(
           "gxdata.dat holds 126000 bytes, fewer than the 1702 records of 126 bytes (214452) of "
           "the game's database: it is damaged; nothing was changed.\n");
     },
     2},
    {"a database grown past its records is datatrim's to cut back",
     [](Check&, const std::string& game) {
       fs::resize_file(game + "/gxdata.dat", 214452 + 126 + 5);
       return std::string(
           "orvantis: warning: gxdata.dat holds 214583 bytes, 131 past the end of its 1702 "
           "records (214452 bytes): 2 records written past the end of the database. Runs work "
           "on it all the same; datatrim cuts it back (run it while neither the game nor "
           "Orvantis runs).\n");
     },
     1},
    {"a blank database refuses the run",
     [](Check&, const std::string& game) {
       gxhost::write_file(game + "/gxdata.dat", std::string(214452, '\0'));
       return std::string(
           "orvantis.cfg line 6: rec is 2, but trader 2 of gxdata.dat holds no trader (no name, "
           "location 0): the persona is missing or the database is blank; nothing was "
           "changed.\n");
     },
     2},
    {"a missing ledger refuses the maintenance that collects debts",
     [](Check&, const std::string& game) {
       fs::remove(game + "/gxloans.dat");
       return std::string(
           "cannot open gxloans.dat for update; debt collection (loan) needs it. Maintenance "
           "was refused; nothing was changed.\n");
     },
     2},
    {"a game file that is a symbolic link, and one with a second name, refuse the run",
     [](Check& c, const std::string& game) {
       const std::string outside = c.scratch.path() + "/elsewhere.dat";
       fs::rename(game + "/galabank.dat", outside);
       fs::create_symlink(outside, game + "/galabank.dat");
       fs::create_hard_link(game + "/gxloans.dat", c.scratch.path() + "/backup-gxloans.dat");
       return std::string(
           "galabank.dat is a symbolic link; Orvantis writes no game file through a link, which "
           "could lead to any file outside the game's directory. Put the file itself in its "
           "place; nothing was changed.\n"
           "gxloans.dat has a second name (a hard link, as cp -al makes); writing it would "
           "change the file of the other name too. Give it a copy of its own (cp without -l); "
           "nothing was changed.\n");
     },
     2,
     {"--check"},
     e2e::Platform::kPosix},
    {"a history that begins with another header gets no line",
     [](Check&, const std::string& game) {
       // The header a crash cut short at its first write.
       gxhost::write_file(game + "/orvantis-history.csv", "date,time,directory,game_d");
       return std::string(
           "orvantis-history.csv begins with another header line (the columns of another "
           "version of Orvantis?); the night's line was not added to it. Rename it to begin a "
           "new history.\n");
     },
     1},
    {"a FIFO in the place of the history gets no line",
     [](Check&, const std::string& game) {
       EXPECT_TRUE(e2e::make_fifo(game + "/orvantis-history.csv"));
       return std::string(
           "orvantis-history.csv is not a regular file; the night's line was not added to "
           "it.\n");
     },
     1,
     {"--check"},
     e2e::Platform::kPosix},
    {"a FIFO in the place of galabank.dat refuses the maintenance",
     [](Check&, const std::string& game) {
       fs::remove(game + "/galabank.dat");
       EXPECT_TRUE(e2e::make_fifo(game + "/galabank.dat"));
       return std::string(
           "galabank.dat is not a regular file; the savings interest (intr) needs it. "
           "Maintenance was refused; nothing was changed.\n");
     },
     2,
     {"--check"},
     e2e::Platform::kPosix},
};

TEST_P(CheckFindings, SaysEveryFindingAndChangesNothing) {
  const Case& c = GetParam();
  if (c.platform == e2e::Platform::kPosix && !e2e::posix_files()) {
    GTEST_SKIP() << "the case is POSIX's";
  }
  const std::string said = c.setup(*this, game);
  const State before = state();
  e2e::Ran r = e2e::orvantis(game, c.words);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string last = c.status == 1 ? would_meet() : would_refuse();
  EXPECT_EQ(r.err, said + last);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(state() == before) << "the check changed the game directory";
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string n;
  for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Broken, CheckFindings, testing::ValuesIn(kCases), case_name);

// A check reads what a run reads: while another run holds the lock it is writing the files,
// and what they hold then is no state to judge. The check says so, with the status that tells
// a scheduler to try again; once the lock is free it checks.
TEST_F(Check, AnotherRunHoldingTheLockMeansCheckAgainLater) {
  append_to_config("planet 9000");  // a finding that the busy check must not get to
  const State before = state();
  std::unique_ptr<storage::FileSystem> files = storage::make_real_file_system(game);
  std::unique_ptr<storage::File> other = files->open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(other && other->try_lock());
  e2e::Ran r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 75);
  EXPECT_EQ(r.err,
            "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n"
            "orvantis: " +
                shown +
                " was not checked: another run holds the lock on gxdata.dat; check again when "
                "it has ended.\n");
  EXPECT_TRUE(state() == before);
  other.reset();
  e2e::Ran free = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(free.status, 1) << free.err;
  EXPECT_NE(free.err.find("\"planet\" is read as plan"), std::string::npos) << free.err;
}

// A journal left by a run that did not finish is recovered, as the next run will recover it,
// in memory alone: the check says so, and the journal and the files stay as they are for the
// run that recovers them.
TEST_F(Check, APendingJournalIsSaidAndLeftForTheNextRun) {
  const std::string news = gxhost::read_file(game + "/gxopeng.dat");
  const storage::JournalTransaction added = {{"gxopeng.dat", news.size(), "", "Zor was here\r\n"}};
  gxhost::write_file(game + "/" + storage::kJournalName,
                     storage::encode_transaction({77, 739290151}, 0, added));
  const State before = state();
  e2e::Ran r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err,
            "Pending orvantis.jnl: 1 transaction committed by a run that did not finish (1 "
            "change in 1 file), which the next run writes again; nothing of it was written "
            "now.\n"
            "orvantis.jnl is the journal of a run that did not finish; the next run begins with "
            "it, as said above. The check wrote nothing of it.\n" +
                would_meet());
  EXPECT_TRUE(state() == before) << "the check changed the game directory";
  ASSERT_EQ(e2e::orvantis(game).status, 0);
  EXPECT_EQ(gxhost::read_file(game + "/gxopeng.dat"), news + "Zor was here\r\n");
  EXPECT_FALSE(fs::exists(game + "/" + storage::kJournalName));
}

// The history is looked at by the run's own look before its last write: what the check says
// of a damaged header is what every run says, with the run's status, and a history the run
// can add to is no finding.
TEST_F(Check, FindsInTheHistoryWhatTheRunFinds) {
  ASSERT_EQ(e2e::orvantis(game).status, 0);
  const std::string history = game + "/orvantis-history.csv";
  const std::string whole = gxhost::read_file(history);
  ASSERT_NE(whole.find('\n'), std::string::npos);
  e2e::Ran r = e2e::orvantis(game, {"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, all_is_well());
  // The header's first column damaged, one byte of it.
  gxhost::write_file(history, "Date" + whole.substr(4));
  const State before = state();
  r = e2e::orvantis(game, {"--check"});
  const std::string line = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_EQ(line.rfind("orvantis-history.csv begins with another header line", 0), 0u) << r.err;
  EXPECT_EQ(r.err, line + would_meet());
  EXPECT_TRUE(state() == before);
  const e2e::Ran run = e2e::orvantis(game);
  EXPECT_EQ(run.status, r.status);
  EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  EXPECT_EQ(gxhost::read_file(history), "Date" + whole.substr(4));
}

TEST_F(Check, AMissingDirectoryIsRefusedInOneLineAndTheCheckSaysSo) {
  const std::string missing = scratch.path() + "/none";
  e2e::Ran r = e2e::orvantis(scratch.path(), {"--check", "-C", missing});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "orvantis: the game directory " + missing +
                       " does not exist; nothing was changed.\norvantis: checked " +
                       fs::weakly_canonical(missing).string() +
                       ": a run would be refused at the start, as said above.\n");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
