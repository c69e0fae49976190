// Backups on the real file system of the platform: a copy of each file byte for byte, made
// whole or not at all under a failure at any call, and a restore that puts every file back
// byte for byte and, cut at any call, leaves after the next run's recovery the old files or the
// restored ones, never a mixture.
#include "storage/backup.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/faulty_file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using gxhost::file_exists;
using gxhost::read_file;
using gxhost::write_file;

const std::vector<std::string> kNames = {"gxdata.dat", "gxsmf.dat", "news.dat", "fedbount.dat"};
const std::string kFolder = "orvantis-backups/2026-12-26-040007-day278";

// The files of a test night: fedbount.dat is missing.
const std::map<std::string, std::string> kNight = {
    {"gxdata.dat", std::string(300, 'd')},
    {"gxsmf.dat", "PAY 5 and more"},
    {"news.dat", std::string("line\r\n\0\x1a", 8)},
};

class BackupTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  void lay(const std::map<std::string, std::string>& files) {
    for (const std::string& name : kNames) std::remove(path(name).c_str());
    for (const auto& [name, bytes] : files) write_file(path(name), bytes);
  }
  // The game files as they are now (a missing one is left out).
  std::map<std::string, std::string> game_files() const {
    std::map<std::string, std::string> got;
    for (const std::string& name : kNames) {
      if (file_exists(path(name))) got[name] = read_file(path(name));
    }
    return got;
  }
  // The files a restore or recovery holds open, as a run holds them.
  RecoveryFiles held(FileSystem& fs) {
    open_.clear();
    return {fs,
            [this, &fs](const std::string& name) -> File* {
              auto& f = open_[name];
              if (!f) f = fs.open(name, OpenMode::kUpdate);
              return f.get();
            },
            kNames};
  }
  gxhost::TempDir dir_;
  std::unique_ptr<FileSystem> fs_ = make_real_file_system(dir_.path());
  std::map<std::string, std::unique_ptr<File>> open_;
};

TEST_F(BackupTest, TheBackupHoldsEveryFileByteForByteAndNoSecondNameOfOne) {
  lay(kNight);
  const BackupMade made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(made.made) << made.why;
  EXPECT_EQ(made.files, 3);
  EXPECT_EQ(made.bytes, 300u + 14u + 8u);
  for (const auto& [name, bytes] : kNight) EXPECT_EQ(read_file(path(kFolder + "/" + name)), bytes);
  EXPECT_FALSE(file_exists(path(kFolder + "/fedbount.dat")));
  EXPECT_FALSE(file_exists(path(kFolder + kPartialSuffix)));
  EXPECT_EQ(files_in_folder(*fs_, kFolder, kNames),
            (std::vector<std::string>{"gxdata.dat", "gxsmf.dat", "news.dat"}));
  // A copy, not another name of the file: a change to the game's file leaves it alone.
  EXPECT_NE(fs_->identity("gxsmf.dat"), fs_->identity(kFolder + "/gxsmf.dat"));
  write_file(path("gxsmf.dat"), "changed");
  EXPECT_EQ(read_file(path(kFolder + "/gxsmf.dat")), "PAY 5 and more");
  // A second backup of the same name is refused, the first left as it was.
  const BackupMade again = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.why, kFolder + " is there already");
  EXPECT_EQ(read_file(path(kFolder + "/gxdata.dat")), kNight.at("gxdata.dat"));
}

TEST_F(BackupTest, APartialFolderLeftByACrashIsRemovedFirst) {
  lay(kNight);
  ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat", nullptr));
  ASSERT_TRUE(fs_->make_dir(kFolder + kPartialSuffix, "gxdata.dat", nullptr));
  write_file(path(kFolder + kPartialSuffix + "/gxdata.dat"), "half");
  const BackupMade made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(made.made) << made.why;
  EXPECT_EQ(read_file(path(kFolder + "/gxdata.dat")), kNight.at("gxdata.dat"));
  EXPECT_FALSE(file_exists(path(kFolder + kPartialSuffix)));
  // A folder of the sysop's inside one is never removed, nor the folder holding it.
  ASSERT_TRUE(fs_->make_dir(kFolder + "/mine", "gxdata.dat", nullptr));
  EXPECT_FALSE(remove_folder(*fs_, kFolder));
  EXPECT_TRUE(file_exists(path(kFolder + "/mine")));
}

TEST_F(BackupTest, AFailureAtAnyCallLeavesNoBackupAndNoPartOfOne) {
  lay(kNight);
  // With the backups' folder there, and without it (the first backup makes it).
  for (const bool folder_there : {true, false}) {
    auto reset = [&] {
      if (file_exists(path(kFolder))) {
        ASSERT_TRUE(remove_folder(*fs_, kFolder));
      }
      if (!folder_there && file_exists(path("orvantis-backups"))) {
        ASSERT_TRUE(remove_folder(*fs_, "orvantis-backups"));
      }
      if (folder_there && !file_exists(path("orvantis-backups"))) {
        ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat", nullptr));
      }
    };
    reset();
    FaultyFileSystem count(*fs_);
    ASSERT_TRUE(make_backup(count, kFolder, kNames, "gxdata.dat").made);
    const std::uint64_t calls = count.calls();
    ASSERT_GT(calls, 10u);
    for (std::uint64_t fail = 1; fail <= calls; ++fail) {
      reset();
      FaultyFileSystem faulty(*fs_, fail);
      const BackupMade made = make_backup(faulty, kFolder, kNames, "gxdata.dat");
      EXPECT_FALSE(made.made) << "call " << fail;
      EXPECT_FALSE(made.why.empty()) << "call " << fail;
      EXPECT_FALSE(file_exists(path(kFolder))) << "call " << fail << ": " << made.why;
      EXPECT_FALSE(file_exists(path(kFolder + kPartialSuffix))) << "call " << fail;
      EXPECT_EQ(file_exists(path("orvantis-backups")), folder_there) << "call " << fail;
      EXPECT_EQ(game_files(), kNight) << "call " << fail;
    }
  }
}

TEST_F(BackupTest, ARestorePutsEveryFileBackByteForByte) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  // The night after: gxdata.dat changed, gxsmf.dat longer (a cut), news.dat shorter,
  // fedbount.dat made (the backup has none: it is left).
  std::map<std::string, std::string> later = kNight;
  later["gxdata.dat"][120] = 'X';
  later["gxsmf.dat"] = "Done! and more, and a reply appended";
  later["news.dat"] = "li";
  later["fedbount.dat"] = std::string(14, '\0');
  lay(later);
  std::ostringstream err;
  EXPECT_EQ(restore_backup(held(*fs_), kFolder, kNames, {5, 6}, err), Restored::kDone);
  std::map<std::string, std::string> want = kNight;
  want["fedbount.dat"] = later["fedbount.dat"];
  EXPECT_EQ(game_files(), want);
  EXPECT_FALSE(file_exists(path(kJournalName)));
  EXPECT_EQ(err.str(),
            "Restored " + kFolder + ": gxdata.dat, gxsmf.dat and news.dat were put back.\n");
  // Again: nothing to do, nothing written.
  std::ostringstream again;
  EXPECT_EQ(restore_backup(held(*fs_), kFolder, kNames, {5, 6}, again), Restored::kNothing);
  EXPECT_EQ(again.str(), "The game's files already hold what " + kFolder +
                             " holds (gxdata.dat, gxsmf.dat and news.dat); nothing was changed.\n");
  // A missing game file is made again.
  std::remove(path("news.dat").c_str());
  std::ostringstream made;
  EXPECT_EQ(restore_backup(held(*fs_), kFolder, kNames, {5, 6}, made), Restored::kDone);
  EXPECT_EQ(game_files(), want);
  EXPECT_EQ(made.str(), "Restored " + kFolder +
                            ": news.dat was put back (the other files already held the backup's "
                            "bytes).\n");
}

TEST_F(BackupTest, ARestoreThatCannotStartChangesNothing) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  std::map<std::string, std::string> later = kNight;
  later["gxsmf.dat"] = "later";
  lay(later);
  struct Case {
    std::string folder;
    std::string fails;  // the call made to fail, or none
    Restored result;
    std::string said;
  };
  const Case cases[] = {
      {"orvantis-backups/none", "", Restored::kRefused,
       "there is no backup orvantis-backups/none; nothing was changed.\n"},
      {kFolder, "open " + kFolder + "/gxsmf.dat", Restored::kRefused,
       "cannot read " + kFolder + "/gxsmf.dat: an injected failure; nothing was changed.\n"},
      {kFolder, "open orvantis.jnl", Restored::kFailed,
       "cannot write the journal orvantis.jnl to restore " + kFolder + "; nothing was changed.\n"},
      {kFolder, "sync orvantis.jnl", Restored::kFailed,
       "cannot write the journal orvantis.jnl to restore " + kFolder + "; nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    FaultyFileSystem count(*fs_);
    count.keep_log(true);
    std::uint64_t fail = 0;
    if (!c.fails.empty()) {
      std::ostringstream ignored;
      ASSERT_EQ(restore_backup(held(count), c.folder, kNames, {5, 6}, ignored), Restored::kDone);
      for (std::size_t k = 0; k < count.log().size() && fail == 0; ++k) {
        if (count.log()[k].starts_with(c.fails)) fail = k + 1;
      }
      ASSERT_NE(fail, 0u) << c.fails;
      open_.clear();
      lay(later);
    }
    FaultyFileSystem faulty(*fs_, fail);
    std::ostringstream err;
    EXPECT_EQ(restore_backup(held(faulty), c.folder, kNames, {5, 6}, err), c.result) << c.fails;
    open_.clear();
    EXPECT_EQ(err.str(), c.said);
    EXPECT_EQ(game_files(), later) << c.fails;
    EXPECT_FALSE(file_exists(path(kJournalName))) << c.fails;
  }
}

TEST_F(BackupTest, ARestoreCutAtAnyCallLeavesTheOldFilesOrTheRestoredOnesAfterRecovery) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  std::map<std::string, std::string> later = kNight;
  later["gxdata.dat"] = std::string(290, 'e');
  later["gxsmf.dat"] = "Done! and more, and a reply appended";
  later.erase("news.dat");
  lay(later);
  FaultyFileSystem count(*fs_);
  {
    std::ostringstream err;
    ASSERT_EQ(restore_backup(held(count), kFolder, kNames, {5, 6}, err), Restored::kDone);
    open_.clear();
  }
  int old = 0, restored = 0;
  for (std::uint64_t cut = 1; cut <= count.calls(); ++cut) {
    lay(later);
    {
      FaultyFileSystem dying(*fs_, cut, FaultyFileSystem::Mode::kCrashFrom);
      std::ostringstream err;
      EXPECT_NE(restore_backup(held(dying), kFolder, kNames, {5, 6}, err), Restored::kDone) << cut;
      open_.clear();
    }
    // The next run recovers the journal the cut left, if any.
    std::ostringstream err;
    const Recovered r = recover_journal(held(*fs_), err);
    open_.clear();
    EXPECT_TRUE(r == Recovered::kDone || r == Recovered::kNothing) << cut << err.str();
    EXPECT_FALSE(file_exists(path(kJournalName))) << cut;
    const std::map<std::string, std::string> now = game_files();
    if (now == later) {
      ++old;
    } else {
      EXPECT_EQ(now, kNight) << "cut at call " << cut;
      ++restored;
    }
  }
  // Cuts before the journal's commit leave the old files, every later one the restored ones.
  EXPECT_GT(old, 0);
  EXPECT_GT(restored, 0);
}

}  // namespace
}  // namespace storage
