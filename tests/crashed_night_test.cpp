// A night killed part way and finished by the next run, as cron runs it (--once-a-day maint),
// with the clock held still: whatever call the kill came at, the night's history holds the
// figures of the night that was never killed, the runs recovered aside. The kill is the crash
// sweep's: every call of the file layer from the chosen one on fails and nothing more reaches
// the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "context/fixed_clock.h"
#include "context/run_account.h"
#include "gamedb/message_record.h"
#include "run/run.h"
#include "storage/journal.h"
#include "sysop/history.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/small_universe.h"

namespace {

using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::Op;

// A message base of count commands to the persona, commands of every code over and over.
std::string message_base(std::size_t count) { return test_support::every_code_messages(count); }

struct Ran {
  int status;
  std::string err;
  std::vector<test_support::Call> log;  // every call of the file layer, in order
};

// One cron run over fs, the clock held at one moment, killed at call crash_at (0: never).
Ran run_night(storage::FileSystem& fs, std::uint64_t crash_at) {
  FaultyFileSystem faulty(fs, crash_at, FaultyFileSystem::Mode::kCrashFrom);
  std::ostringstream out, err;
  Ran ran{};
  {
    context::RunContext ctx(faulty, out, err);
    ctx.clock = context::fixed_clock(739290151);  // 5 June 1993
    ran.status = run::run_orvantis(ctx, {"--once-a-day", "maint"});
  }
  ran.err = err.str();
  ran.log = faulty.calls();
  return ran;
}

// The night as its history tells it: each figure of the account added up over the night's
// lines (the runs recovered apart), every other column as the last line left it.
struct NightFigures {
  std::map<std::string, std::string> figures;
  std::int64_t recovered_runs = 0;  // on the last line
  std::size_t lines = 0;
};

NightFigures night_of(const std::string& history) {
  const sysop::History h = sysop::parse_history(history);
  EXPECT_EQ(h.damaged_lines, 0u);
  std::set<std::string> account;
  for (const context::AccountFigure& f : context::RunAccount().figures()) account.insert(f.name);
  NightFigures n;
  n.lines = h.rows.size();
  if (h.rows.empty()) return n;
  for (const std::string& column : h.columns) {
    if (column == "recovered_runs") continue;
    if (account.count(column) == 0) {
      n.figures[column] = h.text(h.rows.size() - 1, column);
      continue;
    }
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < h.rows.size(); ++r) sum += h.number(r, column).value_or(-1000000);
    n.figures[column] = std::to_string(sum);
  }
  n.recovered_runs = h.number(h.rows.size() - 1, "recovered_runs").value_or(-1);
  return n;
}

// The figures that differ between two nights, for the failure's message.
std::string differences(const NightFigures& want, const NightFigures& got) {
  std::string out;
  for (const auto& [name, value] : want.figures) {
    const auto it = got.figures.find(name);
    const std::string other = it == got.figures.end() ? "(none)" : it->second;
    if (other != value) out += " " + name + " " + value + " != " + other + ";";
  }
  return out;
}

class CrashedNight : public ::testing::Test {
 protected:
  // The universe with count commands, and its night run once unkilled.
  void start(std::size_t count) {
    test_support::make_small_universe(mem);
    mem.put("gxsmf.dat", message_base(count));
    before = mem.snapshot();
    clean = run_night(mem, 0);
    ASSERT_EQ(clean.status, 0) << clean.err;
    whole = night_of(mem.get(sysop::kHistoryFile));
    ASSERT_EQ(whole.lines, 1u);
    ASSERT_EQ(whole.recovered_runs, 0);
    ASSERT_NE(whole.figures["commands_done"], "0");
    ASSERT_EQ(whole.figures["maintenance_passes"], "1");
  }

  // The night killed at each of kills in turn (the runs killed, in order, each on the files
  // the one before left), then finished by an unkilled run: the history says what the night
  // did, and the last run's console says how much of it it recovered.
  // The runs recovered, as the night's last line counts them.
  std::int64_t expect_whole_night(const std::vector<std::uint64_t>& kills,
                                  const std::string& label) {
    mem.restore(before);
    bool journal_left = false;
    for (std::uint64_t k : kills) {
      run_night(mem, k);
      journal_left = mem.exists(storage::kJournalName);
    }
    const Ran last = run_night(mem, 0);
    EXPECT_EQ(last.status, 0) << label << "\n" << last.err;
    EXPECT_FALSE(mem.exists(storage::kJournalName)) << label;
    const NightFigures night = night_of(mem.get(sysop::kHistoryFile));
    EXPECT_EQ(night.figures, whole.figures) << label << ":" << differences(whole, night);
    const bool said = last.err.find("orvantis: recovered: ") != std::string::npos;
    EXPECT_EQ(said, night.recovered_runs > 0) << label << "\n" << last.err;
    if (!journal_left) {
      EXPECT_EQ(night.recovered_runs, 0) << label;
    }
    recovered += night.recovered_runs > 0;
    return night.recovered_runs;
  }

  // The calls of the unkilled night that force the journal to stable storage: each ends the
  // journaling of a commit.
  std::vector<std::uint64_t> journal_syncs() const {
    std::vector<std::uint64_t> at;
    for (std::size_t i = 0; i < clean.log.size(); ++i) {
      if (clean.log[i] == Call{Op::kSync, storage::kJournalName}) at.push_back(i + 1);
    }
    return at;
  }

  test_support::MemoryFileSystem mem;
  std::map<std::string, std::string> before;
  Ran clean;
  NightFigures whole;
  int recovered = 0;  // nights whose last line holds a recovered part
};

// Every call of a short night (a maintenance commit and the walk's one) as the kill.
TEST_F(CrashedNight, KilledAtAnyCallTheNightIsAccountedWhole) {
  ASSERT_NO_FATAL_FAILURE(start(test_support::every_code_commands()));
  ASSERT_EQ(journal_syncs().size(), 2u);
  for (std::uint64_t k = 1; k <= clean.log.size(); ++k) {
    expect_whole_night(
        {k}, "killed at call " + std::to_string(k) + " (" + clean.log[k - 1].text() + ")");
    if (HasFailure()) break;
  }
  // Killed after the maintenance's commit, before the walk's: the recovering run serves the
  // commands and takes the maintenance from the note.
  EXPECT_GT(recovered, 0);
  std::printf("crashed nights: killed at each of %zu calls, %d recovered a note\n",
              clean.log.size(), recovered);
}

// Killed just after the maintenance was journaled: the next run serves the commands and
// writes the night's line. Its summary line is its own; the account lines after it are the
// whole night's, and the last of them says what of it was recovered.
TEST_F(CrashedNight, TheRecoveringRunTellsTheWholeNightAndWhatItRecovered) {
  ASSERT_NO_FATAL_FAILURE(start(test_support::every_code_commands()));
  const std::vector<std::uint64_t> syncs = journal_syncs();
  ASSERT_EQ(syncs.size(), 2u);
  const auto account_part = [](const std::string& err) {
    const std::size_t summary = err.find("orvantis: 1993-06-05 ");
    return summary == std::string::npos ? std::string() : err.substr(err.find('\n', summary) + 1);
  };
  const std::string whole_lines = account_part(clean.err);
  ASSERT_NE(whole_lines.find("orvantis: debtors: "), std::string::npos) << clean.err;

  mem.restore(before);
  run_night(mem, syncs[0] + 1);
  ASSERT_TRUE(mem.exists(storage::kJournalName));
  const Ran last = run_night(mem, 0);
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.err.find("21 commands served (11 done, 10 refused), 0 maintenance passes, exit "
                          "status 0, 0.00 s.\n"),
            std::string::npos)
      << last.err;
  EXPECT_NE(clean.err.find("21 commands served (11 done, 10 refused), 1 maintenance pass, exit "
                           "status 0, 0.00 s.\n"),
            std::string::npos)
      << clean.err;
  EXPECT_EQ(account_part(last.err),
            whole_lines +
                "orvantis: recovered: the lines above hold 1 maintenance pass and 0 commands of a "
                "run that did not finish, recovered from orvantis.jnl.\n")
      << last.err;
  const sysop::History h = sysop::parse_history(mem.get(sysop::kHistoryFile));
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.number(0, "recovered_runs"), 1);
  EXPECT_EQ(h.number(0, "maintenance_passes"), 1);
}

// A night long enough that the walk commits several times: killed just as each commit is
// journaled and just after; then the recovering run killed too, after its own first commit,
// and a third run finishing the night.
TEST_F(CrashedNight, KilledAfterAnyCommitOfALongNightAndAgainInItsRecovery) {
  ASSERT_NO_FATAL_FAILURE(start(12000));
  const std::vector<std::uint64_t> syncs = journal_syncs();
  ASSERT_GE(syncs.size(), 4u) << "the walk should commit more than once";
  int twice = 0;
  for (std::uint64_t s : syncs) {
    expect_whole_night({s}, "killed at the journal's sync, call " + std::to_string(s));
    expect_whole_night({s + 1}, "killed after the journal's sync, call " + std::to_string(s));
  }
  for (std::uint64_t s : syncs) {
    // The recovering run's own first commit is its first journal sync after its start-up.
    mem.restore(before);
    run_night(mem, s + 1);
    const Ran recovering = run_night(mem, 0);
    std::uint64_t its_sync = 0;
    for (std::size_t i = 0; i < recovering.log.size() && its_sync == 0; ++i) {
      if (recovering.log[i] == Call{Op::kSync, storage::kJournalName}) its_sync = i + 1;
    }
    if (its_sync == 0) continue;  // the night's last commit: nothing left to serve
    // Both killed runs left a journal with a note: the last line counts both.
    const std::int64_t runs = expect_whole_night(
        {s + 1, its_sync + 1}, "killed after the sync at call " + std::to_string(s) +
                                   ", then its recovery at " + std::to_string(its_sync + 1));
    twice += runs == 2;
  }
  EXPECT_GT(recovered, 0);
  EXPECT_GT(twice, 0);
  std::printf("crashed long nights: %zu commits, %d of the recovering runs killed too\n",
              syncs.size(), twice);
}

// A night whose journal grows past the length at which the run cuts it back (the game's files
// synced, the journal removed, a new one begun at the next commit): the new journal's first
// note holds the whole night's account so far, not only what came after the cut. Killed up to
// the cut, or once the new journal holds a commit, the night is accounted whole. (Killed
// between the two, the account before the cut is lost with the old journal: the files hold
// the work, the history only the rest.)
TEST_F(CrashedNight, KilledAroundTheCutBackOfALongJournalTheNightIsAccountedWhole) {
  ASSERT_NO_FATAL_FAILURE(start(480000));
  const Call removal{Op::kRemove, storage::kJournalName};
  std::vector<std::uint64_t> removals;
  for (std::size_t i = 0; i < clean.log.size(); ++i) {
    if (clean.log[i] == removal) removals.push_back(i + 1);
  }
  // The cut back, and the removal of the night's end.
  ASSERT_EQ(removals.size(), 2u);
  const std::uint64_t cut = removals[0];
  const std::vector<std::uint64_t> syncs = journal_syncs();
  const auto next = std::upper_bound(syncs.begin(), syncs.end(), cut);
  ASSERT_NE(next, syncs.end());
  ASSERT_NE(next, syncs.begin());
  const std::uint64_t before_cut = *(next - 1);  // the last commit into the old journal
  for (std::uint64_t k : {before_cut + 1, cut - 1, cut, *next, *next + 1}) {
    expect_whole_night({k}, "killed at call " + std::to_string(k) + " (" + clean.log[k - 1].text() +
                                "), the journal cut back at " + std::to_string(cut));
  }
}

}  // namespace
