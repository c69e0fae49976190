// End to end, what a member of the game's group can leave in the game directory for root's
// run: a game file grown sparse under a small journal, and counterfeit backups. Each case
// holds the run to a documented status and to the backups it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "storage/journal.h"
#include "tests/harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class HostileDirectory : public ::testing::Test {
 public:
  void SetUp() override {
    game = scratch.path() + "/game";
    ASSERT_EQ(e2e::gxhost({"new", game, "--seed", "7"}).status, 0);
  }

  // The folders of orvantis-backups, by name.
  std::set<std::string> backup_folders() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(game + "/orvantis-backups")) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  test_support::TempDir scratch;
  std::string game;
};

// A journal of one committed byte in gxsmf.dat is 64 bytes; the group may grow gxsmf.dat to a
// terabyte of holes. Every entry point that recovers the journal in memory must end with a
// documented status and a line, not abort trying to hold the file whole.
TEST_F(HostileDirectory, ASparseFileUnderASmallJournalEndsEveryEntryPointWithAStatus) {
  if (!e2e::posix_files()) GTEST_SKIP() << "sparse files are made by POSIX's file systems";
  const std::string smf = game + "/gxsmf.dat";
  const std::string first = test_support::read_file(smf).substr(0, 1);
  ASSERT_EQ(first.size(), 1u);
  std::error_code ec;
  fs::resize_file(smf, std::uint64_t{1} << 40, ec);
  if (ec) GTEST_SKIP() << "this file system holds no file of a terabyte: " << ec.message();
  const std::string changed(1, static_cast<char>(first[0] ^ 1));
  const storage::JournalTransaction one = {{"gxsmf.dat", 0, first, changed}};
  const std::string journal = storage::encode_transaction({77, 739290151}, 0, one);
  ASSERT_LT(journal.size(), 100u);
  test_support::write_file(game + "/" + storage::kJournalName, journal);

  // A run (and a dry run) then walks the whole message base, a terabyte of it: that takes
  // as long as the file is long, journal or none, and is left out here.
  const std::vector<std::vector<std::string>> entry_points = {
      {"--status"},
      {"--check"},
      {"--report", scratch.path() + "/page.html"},
  };
  for (const std::vector<std::string>& words : entry_points) {
    SCOPED_TRACE(words.front());
    const e2e::Ran r = e2e::orvantis(game, words);
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2 || r.status == 75)
        << "status " << r.status << "\n"
        << r.err;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  }
}

// The group may put a folder of its own at orvantis-backups (it may rename the directory's
// entries), filled with copies of a real backup under later dates, every file and folder
// writable by the group as it leaves them. Such folders are no backups of Orvantis's: the
// maintenance must keep the backup it made rather than prune it for them.
TEST_F(HostileDirectory, CounterfeitBackupsWritableByTheGroupDisplaceNoRealOne) {
  if (!e2e::posix_files()) GTEST_SKIP() << "the group's write is a POSIX mode";
  ASSERT_EQ(e2e::orvantis(game, {"maint"}).status, 0);
  const std::set<std::string> first = backup_folders();
  ASSERT_EQ(first.size(), 1u);
  const fs::path real = fs::path(game) / "orvantis-backups" / *first.begin();

  // The real folder set aside; a folder of the group's in its place.
  fs::rename(game + "/orvantis-backups", game + "/aside");
  const fs::path planted = fs::path(game) / "orvantis-backups";
  fs::create_directory(planted);
  fs::permissions(planted, fs::perms::all);
  for (int n = 1; n <= 7; ++n) {
    const fs::path copy =
        planted / ("2099-01-0" + std::to_string(n) + "-000000-day9" + std::to_string(n));
    fs::copy(fs::path(game) / "aside" / real.filename(), copy);
    fs::permissions(copy, fs::perms::all);
    for (const fs::directory_entry& e : fs::directory_iterator(copy)) {
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::group_write |
                                    fs::perms::others_read | fs::perms::others_write);
    }
  }

  const e2e::Ran r = e2e::orvantis(game, {"maint"});
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
  std::set<std::string> made;
  for (const std::string& name : backup_folders()) {
    if (name.rfind("2099-", 0) != 0) made.insert(name);
  }
  EXPECT_EQ(made.size(), 1u) << "the backup made before this maintenance is gone:\n" << r.err;
  EXPECT_EQ(r.err.find("removed: 7 are kept"), std::string::npos) << r.err;
}

}  // namespace
