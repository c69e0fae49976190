// The dry run as a sysop uses it before trusting a new setting: the whole run on tonight's
// real data, the directory byte-identical after it, and a report that lists exactly what the
// real run at the same moment then changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "gamedb/message_record.h"
#include "gxhost/test_game.h"
#include "tests/harness.h"
#include "tests/support/snapshot.h"

namespace {

constexpr long long kMoment = 739290151;  // 5 June 1993, 14:22:31 UTC

using test_support::snapshot;

// The report's line for a file of fixed records, worked out here from the files as a real
// run left them: the records whose bytes differ, and those past the old end.
std::string records_line(const std::string& name, const std::string* before,
                         const std::string& after, std::size_t size) {
  const std::string old = before ? *before : std::string();
  const std::size_t had = (old.size() + size - 1) / size, has = (after.size() + size - 1) / size;
  std::string changed, added;
  for (std::size_t k = 0; k < std::max(had, has); ++k) {
    const std::string a = k * size < old.size() ? old.substr(k * size, size) : "";
    const std::string b = k * size < after.size() ? after.substr(k * size, size) : "";
    if (a == b) continue;
    std::string& list = k < had ? changed : added;
    list += (list.empty() ? "" : ", ") + std::to_string(k);
  }
  std::string line = "  " + name + ":";
  if (!before) line += " made,";
  if (!changed.empty()) line += " records " + changed + " change";
  if (!changed.empty() && !added.empty()) line += ",";
  if (!added.empty()) line += " records " + added + " are added";
  return line + " (" + std::to_string(size) + " bytes each)\n";
}

const std::map<std::string, std::size_t> kRecordSizes = {
    {"gxdata.dat", 126}, {"gxsmf.dat", 186},   {"aliens.dat", 76},  {"ferrengi.dat", 70},
    {"gxloans.dat", 10}, {"fedbount.dat", 14}, {"galabank.dat", 6},
};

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
  gxhost::TempDir tmp;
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

  // The console is the real run's, byte for byte, and the report follows it.
  EXPECT_EQ(dry.out, real.out);
  ASSERT_EQ(dry.err.substr(0, real.err.size()), real.err);
  const std::string report = dry.err.substr(real.err.size());

  std::string expected = "\nDry run: nothing was written to " +
                         std::filesystem::canonical(dir).string() + ". A real run would change:\n";
  std::set<std::string> names;
  for (const auto& [name, bytes] : before) names.insert(name);
  for (const auto& [name, bytes] : after) names.insert(name);
  int files_changed = 0;
  for (const std::string& name : names) {
    auto was = before.find(name), is = after.find(name);
    if (was != before.end() && is != after.end() && was->second == is->second) continue;
    ++files_changed;
    ASSERT_NE(is, after.end()) << name << " is never removed";
    auto size = kRecordSizes.find(name);
    if (size != kRecordSizes.end()) {
      const std::string line = records_line(name, was == before.end() ? nullptr : &was->second,
                                            is->second, size->second);
      EXPECT_NE(report.find(line), std::string::npos) << line << "in:\n" << report;
    } else {
      // The news and the conversation: the lines added, each shown in the report.
      const std::string added = is->second.substr(was == before.end() ? 0 : was->second.size());
      std::istringstream lines(added);
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_NE(report.find("\n    " + line + "\n"), std::string::npos) << line << report;
      }
      EXPECT_NE(report.find("  " + name + ": "), std::string::npos) << name << report;
    }
  }
  EXPECT_GE(files_changed, 3);
  // One line for each changed file, and no other file named.
  int file_lines = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0) ++file_lines;
  }
  EXPECT_EQ(file_lines, files_changed) << report;
  EXPECT_EQ(report.rfind(expected, 0), 0u) << report;
  EXPECT_TRUE(
      report.ends_with("\nThe random draws (the planet's move, rumours, insults) follow the "
                       "clock: a real run at another moment draws otherwise.\n"))
      << report;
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

TEST_F(DryRun, TakesTheLockAndTellsATryLaterAsARealRunDoes) {
  const std::map<std::string, std::string> before = snapshot(dir);
  std::unique_ptr<gamedb::FileSystem> fs = gamedb::make_real_file_system(dir);
  std::unique_ptr<gamedb::File> other = fs->open("gxdata.dat", gamedb::OpenMode::kUpdate);
  ASSERT_TRUE(other && other->try_lock());
  const e2e::Ran dry = e2e::orvantis_at(kMoment, dir, {"--dry-run", "maint"});
  EXPECT_EQ(dry.status, 75);
  EXPECT_NE(dry.err.find("A real run would change nothing.\n"), std::string::npos) << dry.err;
  EXPECT_EQ(snapshot(dir), before);
}

TEST(FixedClockBuild, RefusesToRunWithoutItsMoment) {
  gxhost::TempDir dir;
  e2e::unset_environment("ORVANTIS_FIXED_CLOCK");
  const e2e::Ran r = e2e::run_built(ORVANTIS_FIXED_CLOCK_BIN, {}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ORVANTIS_FIXED_CLOCK"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FixedClockBuild, TheSysopsProgramPaysTheVariableNoHeed) {
  gxhost::TempDir tmp;
  const std::string dir = tmp.path() + "/game";
  ASSERT_EQ(e2e::gxhost({"new", dir, "--seed", "5"}).status, 0);
  ASSERT_EQ(e2e::gxhost({"post", dir, "3", "XX"}).status, 0);
  e2e::set_environment("ORVANTIS_FIXED_CLOCK", "1000000000");  // 9 September 2001, 01:46:40 UTC
  const e2e::Ran r = e2e::orvantis(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string smf = gxhost::read_file(dir + "/gxsmf.dat");
  ASSERT_GE(smf.size(), 186u);
  gamedb::MessageRecord reply;
  std::copy_n(smf.end() - 186, 186, reply.bytes.begin());
  ASSERT_EQ(reply.text().rfind("What do you mean with `XX'", 0), 0u) << reply.text();
  // Stamped with the system's clock, not with the variable's moment ("09/10/13").
  EXPECT_NE(reply.date(), "09/10/13");
}

}  // namespace
