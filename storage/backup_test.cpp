// Backups on the real file system of the platform: a copy of each file byte for byte and a
// manifest of them (its bytes as written by hand here), made whole or not at all under a
// failure at any call, never started without room for it, and a restore that holds every copy
// to the manifest, puts every file back byte for byte and, cut at any call, leaves after the
// next run's recovery the old files or the restored ones, never a mixture.
#include "storage/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "storage/crc32c.h"
#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::file_exists;
using test_support::Op;
using test_support::read_file;
using test_support::write_file;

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
  test_support::TempDir dir_;
  std::unique_ptr<FileSystem> fs_ = make_real_file_system(dir_.path());
  std::map<std::string, std::unique_ptr<File>> open_;
};

TEST_F(BackupTest, TheBackupHoldsEveryFileByteForByteAndNoSecondNameOfOne) {
  lay(kNight);
  const BackupMade made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(made.made) << made.path;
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
  // The manifest, byte for byte: the mark, a line a copy in the order of names, the check.
  EXPECT_EQ(made.folder, kFolder);
  EXPECT_EQ(read_file(path(kFolder + "/orvantis.manifest")),
            "orvantis backup manifest 1\n"
            "file gxdata.dat 300 4f6ec1ae\n"
            "file gxsmf.dat 14 379dfc45\n"
            "file news.dat 8 b34f78d0\n"
            "check 0ecd432e\n");
  // A second backup of the same name takes the next, the first left as it was.
  write_file(path("gxsmf.dat"), "PAY 5 and more");
  const BackupMade again = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(again.made) << again.path;
  EXPECT_EQ(again.folder, kFolder + "-2");
  EXPECT_EQ(read_file(path(kFolder + "/gxdata.dat")), kNight.at("gxdata.dat"));
  EXPECT_EQ(read_file(path(kFolder + "-2/orvantis.manifest")),
            read_file(path(kFolder + "/orvantis.manifest")));
}

TEST_F(BackupTest, APartialFolderLeftByACrashIsRemovedFirst) {
  lay(kNight);
  ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
  ASSERT_TRUE(fs_->make_dir(kFolder + kPartialSuffix, "gxdata.dat").ok());
  write_file(path(kFolder + kPartialSuffix + "/gxdata.dat"), "half");
  const BackupMade made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(made.made) << made.path;
  EXPECT_EQ(read_file(path(kFolder + "/gxdata.dat")), kNight.at("gxdata.dat"));
  EXPECT_FALSE(file_exists(path(kFolder + kPartialSuffix)));
  // A folder of the sysop's inside one is never removed, nor the folder holding it.
  ASSERT_TRUE(fs_->make_dir(kFolder + "/mine", "gxdata.dat").ok());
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
        ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
      }
    };
    reset();
    FaultyFileSystem count(*fs_);
    ASSERT_TRUE(make_backup(count, kFolder, kNames, "gxdata.dat").made);
    const std::uint64_t calls = count.count();
    ASSERT_GT(calls, 10u);
    for (std::uint64_t fail = 1; fail <= calls; ++fail) {
      reset();
      // A free space the system cannot tell is no reason to go without the backup.
      if (count.calls()[fail - 1].op == Op::kFreeSpace) continue;
      FaultyFileSystem faulty(*fs_, fail);
      const BackupMade made = make_backup(faulty, kFolder, kNames, "gxdata.dat");
      EXPECT_FALSE(made.made) << "call " << fail;
      EXPECT_NE(made.stop, BackupMade::Stop::kNone) << "call " << fail;
      EXPECT_FALSE(file_exists(path(kFolder))) << "call " << fail << ": " << made.path;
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
  const std::vector<std::string> all = {"gxdata.dat", "gxsmf.dat", "news.dat"};
  const RestoreOutcome done = restore_backup(held(*fs_), kFolder, kNames, {5, 6});
  EXPECT_EQ(done.outcome, Restored::kDone);
  std::map<std::string, std::string> want = kNight;
  want["fedbount.dat"] = later["fedbount.dat"];
  EXPECT_EQ(game_files(), want);
  EXPECT_FALSE(file_exists(path(kJournalName)));
  EXPECT_EQ(done.held, all);
  EXPECT_EQ(done.changed, all);
  // Again: nothing to do, nothing written.
  const RestoreOutcome again = restore_backup(held(*fs_), kFolder, kNames, {5, 6});
  EXPECT_EQ(again.outcome, Restored::kNothing);
  EXPECT_EQ(again.held, all);
  EXPECT_TRUE(again.changed.empty());
  // A missing game file is made again.
  std::remove(path("news.dat").c_str());
  const RestoreOutcome made = restore_backup(held(*fs_), kFolder, kNames, {5, 6});
  EXPECT_EQ(made.outcome, Restored::kDone);
  EXPECT_EQ(game_files(), want);
  EXPECT_EQ(made.changed, (std::vector<std::string>{"news.dat"}));
}

TEST_F(BackupTest, ARestoreThatCannotStartChangesNothing) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  std::map<std::string, std::string> later = kNight;
  later["gxsmf.dat"] = "later";
  lay(later);
  struct Case {
    std::string folder;
    Call fails;  // the call made to fail; none when it names no file
    Restored result;
    RestoreOutcome::Stop stop;
    std::string file;  // the file it names
  };
  using Stop = RestoreOutcome::Stop;
  const Case cases[] = {
      {"orvantis-backups/none", {}, Restored::kRefused, Stop::kNoBackup, ""},
      {kFolder,
       {Op::kOpen, kFolder + "/gxsmf.dat"},
       Restored::kRefused,
       Stop::kReadCopy,
       kFolder + "/gxsmf.dat"},
      {kFolder, {Op::kOpen, "orvantis.jnl"}, Restored::kFailed, Stop::kJournal, ""},
      {kFolder, {Op::kSync, "orvantis.jnl"}, Restored::kFailed, Stop::kJournal, ""},
  };
  for (const Case& c : cases) {
    FaultyFileSystem count(*fs_);
    std::uint64_t fail = 0;
    if (!c.fails.name.empty()) {
      ASSERT_EQ(restore_backup(held(count), c.folder, kNames, {5, 6}).outcome, Restored::kDone);
      fail = test_support::find_call(count.calls(), c.fails.op, c.fails.name);
      ASSERT_NE(fail, 0u) << c.fails;
      open_.clear();
      lay(later);
    }
    FaultyFileSystem faulty(*fs_, fail);
    const RestoreOutcome r = restore_backup(held(faulty), c.folder, kNames, {5, 6});
    EXPECT_EQ(r.outcome, c.result) << c.fails;
    open_.clear();
    EXPECT_EQ(r.stop, c.stop) << c.fails;
    EXPECT_EQ(r.file, c.file) << c.fails;
    if (c.stop == Stop::kReadCopy) {
      EXPECT_EQ(r.status.reason(), "an injected failure");
    }
    EXPECT_EQ(game_files(), later) << c.fails;
    EXPECT_FALSE(file_exists(path(kJournalName))) << c.fails;
  }
}

// Where a backup's name and a restore's writes must be on stable storage before the step that
// counts on them: the folder holding the backup synced after the partial one is renamed (else
// a power cut may take the name back), and every file a restore wrote synced before the
// journal that would write it again is removed. A failed sync keeps the journal.
TEST_F(BackupTest, TheBackupsFolderAndTheRestoredFilesAreSyncedBeforeTheyCount) {
  lay(kNight);
  ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
  // Where call is among calls (from 0); calls.size() when it is not.
  const auto at = [](const std::vector<Call>& calls, const Call& call) {
    const auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? calls.size() : static_cast<std::size_t>(it - calls.begin());
  };
  {
    FaultyFileSystem count(*fs_);
    ASSERT_TRUE(make_backup(count, kFolder, kNames, "gxdata.dat").made);
    const std::size_t renamed =
        at(count.calls(), Call{Op::kRename, kFolder + kPartialSuffix, 0, 0, kFolder});
    ASSERT_LT(renamed, count.calls().size());
    const std::vector<Call> after(count.calls().begin() + static_cast<long>(renamed),
                                  count.calls().end());
    EXPECT_LT(at(after, Call{Op::kSyncFolder, "orvantis-backups"}), after.size());
  }
  std::map<std::string, std::string> later = kNight;
  later["gxdata.dat"] = std::string(290, 'e');
  later["gxsmf.dat"] = "later, and longer than it was";
  later["news.dat"] = "n";
  lay(later);
  FaultyFileSystem count(*fs_);
  ASSERT_EQ(restore_backup(held(count), kFolder, kNames, {5, 6}).outcome, Restored::kDone);
  open_.clear();
  const std::vector<Call> log = count.calls();
  const std::size_t removed = at(log, Call{Op::kRemove, kJournalName});
  ASSERT_LT(removed, log.size());
  for (const auto& [name, bytes] : kNight) {
    EXPECT_LT(at(log, Call{Op::kSync, name}), removed) << name;
  }
  // Each of those syncs failing in turn: the restore is unfinished and its journal stays.
  for (const auto& [name, bytes] : kNight) {
    lay(later);
    FaultyFileSystem faulty(*fs_, at(log, Call{Op::kSync, name}) + 1);
    const RestoreOutcome r = restore_backup(held(faulty), kFolder, kNames, {5, 6});
    open_.clear();
    EXPECT_EQ(r.outcome, Restored::kUnfinished) << name;
    EXPECT_EQ(r.stop, RestoreOutcome::Stop::kSyncFile) << name;
    EXPECT_EQ(r.file, name);
    EXPECT_TRUE(file_exists(path(kJournalName))) << name;
    ASSERT_EQ(recover_journal(held(*fs_)).outcome, Recovered::kDone) << name;
    open_.clear();
    EXPECT_EQ(game_files(), kNight) << name;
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
    ASSERT_EQ(restore_backup(held(count), kFolder, kNames, {5, 6}).outcome, Restored::kDone);
    open_.clear();
  }
  int old = 0, restored = 0;
  for (std::uint64_t cut = 1; cut <= count.count(); ++cut) {
    lay(later);
    {
      FaultyFileSystem dying(*fs_, cut, FaultyFileSystem::Mode::kCrashFrom);
      EXPECT_NE(restore_backup(held(dying), kFolder, kNames, {5, 6}).outcome, Restored::kDone)
          << cut;
      open_.clear();
    }
    // The next run recovers the journal the cut left, if any.
    const Recovered r = recover_journal(held(*fs_)).outcome;
    open_.clear();
    EXPECT_TRUE(r == Recovered::kDone || r == Recovered::kNothing) << cut;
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

// Makes a symbolic link at at to target; false where the platform makes none (wine), and the
// case that needs it is then passed over.
bool make_link(const std::string& target, const std::string& at) {
  std::error_code ec;
  std::filesystem::create_symlink(target, at, ec);
  return !ec && std::filesystem::is_symlink(at);
}

// A manifest's bytes with their check line after them.
std::string checked(const std::string& body) {
  char check[16];
  std::snprintf(check, sizeof check, "%08x", crc32c(0, body.data(), body.size()));
  return body + "check " + check + "\n";
}

using Fault = BackupFault::Kind;

// A fault of kind at line, naming name.
BackupFault F(Fault kind, int line = 0, std::string name = {}) {
  return BackupFault{kind, line, std::move(name), Status()};
}

TEST(Manifest, ReadsWhatIsWrittenByHandAndNothingElse) {
  // Written by hand: the empty manifest's check is the CRC-32C of the mark alone.
  EXPECT_EQ(encode_manifest({}), "orvantis backup manifest 1\ncheck 65131e90\n");
  const std::string good =
      "orvantis backup manifest 1\n"
      "file gxdata.dat 300 4f6ec1ae\n"
      "file gxsmf.dat 14 379dfc45\n"
      "file news.dat 8 b34f78d0\n"
      "check 0ecd432e\n";
  const std::vector<ManifestEntry> want = {
      {"gxdata.dat", 300, 0x4f6ec1ae}, {"gxsmf.dat", 14, 0x379dfc45}, {"news.dat", 8, 0xb34f78d0}};
  BackupFault why;
  EXPECT_EQ(parse_manifest(good, kNames, &why), want);
  EXPECT_EQ(encode_manifest(want), good);
  EXPECT_EQ(parse_manifest("orvantis backup manifest 1\ncheck 65131e90\n", kNames, &why),
            std::vector<ManifestEntry>{});
  const std::string mark = "orvantis backup manifest 1\n";
  struct Case {
    const char* what;
    std::string bytes;
    BackupFault why;
  };
  const Case cases[] = {
      {"one check digit changed", good.substr(0, good.size() - 2) + "f\n", F(Fault::kCheckDiffers)},
      {"a length changed, the check left", std::string(good).replace(43, 3, "301"),
       F(Fault::kCheckDiffers)},
      {"another mark", checked("orvantis backup manifest 2\n"), F(Fault::kNoMark)},
      {"empty", "", F(Fault::kNoMark)},
      {"no check line", mark + "file gxdata.dat 300 4f6ec1ae\n", F(Fault::kNoCheckLine)},
      {"cut inside the check line", good.substr(0, good.size() - 1), F(Fault::kNoCheckLine)},
      {"bytes after the check", good + "file gxsmf.dat 1 00000000\n", F(Fault::kAfterCheckLine)},
      {"a name no backup holds", checked(mark + "file orvantis.cfg 3 00000000\n"),
       F(Fault::kNotBackedUp, 2)},
      {"a name in a folder", checked(mark + "file ../gxdata.dat 3 00000000\n"),
       F(Fault::kNotBackedUp, 2)},
      {"a name twice", checked(mark + "file news.dat 8 b34f78d0\nfile news.dat 8 b34f78d0\n"),
       F(Fault::kListedTwice, 3, "news.dat")},
      {"a length with a leading zero", checked(mark + "file news.dat 08 b34f78d0\n"),
       F(Fault::kNotAnEntry, 2)},
      {"a length past 64 bits", checked(mark + "file news.dat 18446744073709551616 b34f78d0\n"),
       F(Fault::kNotAnEntry, 2)},
      {"a CRC in capitals", checked(mark + "file news.dat 8 B34F78D0\n"), F(Fault::kNotAnEntry, 2)},
      {"a CRC of seven digits", checked(mark + "file news.dat 8 b34f78d\n"),
       F(Fault::kNotAnEntry, 2)},
      {"two spaces", checked(mark + "file news.dat  8 b34f78d0\n"), F(Fault::kNotAnEntry, 2)},
      {"a field more", checked(mark + "file news.dat 8 b34f78d0 x\n"), F(Fault::kNotAnEntry, 2)},
      {"a carriage return", checked(mark + "file news.dat 8 b34f78d0\r\n"),
       F(Fault::kNotAnEntry, 2)},
      {"a line of another kind", checked(mark + "dir news.dat\n"),
       F(Fault::kNeitherEntryNorCheck, 2)},
      {"a check line of capitals", mark + "check 65131E90\n", F(Fault::kBadCheckLine, 2)},
      {"longer than 64 KiB", checked(mark + std::string(65536, '#') + "\n"), F(Fault::kTooLong)},
  };
  for (const Case& c : cases) {
    BackupFault said;
    EXPECT_EQ(parse_manifest(c.bytes, kNames, &said), std::nullopt) << c.what;
    EXPECT_EQ(said, c.why) << c.what;
  }
}

TEST_F(BackupTest, AFolderIsABackupOnlyWithItsManifestAndNothingBeside) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  ASSERT_TRUE(check_backup(*fs_, kFolder, kNames, nullptr));
  const std::string manifest = read_file(path(kFolder + "/orvantis.manifest"));
  struct Case {
    const char* what;
    std::function<void()> change;
    BackupFault why;
  };
  const std::string f = path(kFolder);
  bool possible = true;  // false when the platform cannot make the case
  const Case cases[] = {
      {"no manifest", [&] { std::remove((f + "/orvantis.manifest").c_str()); },
       F(Fault::kNoManifest)},
      {"a forged manifest whose check is wrong",
       [&] {
         write_file(f + "/orvantis.manifest",
                    manifest.substr(0, manifest.size() - 9) + "00000000\n");
       },
       F(Fault::kCheckDiffers)},
      {"the manifest a link to a good one",
       [&] {
         write_file(path("elsewhere"), manifest);
         std::remove((f + "/orvantis.manifest").c_str());
         possible = make_link(path("elsewhere"), f + "/orvantis.manifest");
       },
       F(Fault::kManifestNotRegular)},
      {"a file it does not list, with a control byte in its name",
       [&] {
         // Windows allows no control character in a name: passed over there.
         write_file(f + "/notes\x1b[2J", "x");
         possible = file_exists(f + "/notes\x1b[2J");
       },
       F(Fault::kUnlisted, 0, "notes\x1b[2J")},
      {"a file it lists missing", [&] { std::remove((f + "/gxsmf.dat").c_str()); },
       F(Fault::kMissing, 0, "gxsmf.dat")},
      {"a link in the place of a file",
       [&] {
         std::remove((f + "/gxsmf.dat").c_str());
         possible = make_link(path("gxsmf.dat"), f + "/gxsmf.dat");
       },
       F(Fault::kNotRegular, 0, "gxsmf.dat")},
      {"a folder in it", [&] { std::filesystem::create_directory(f + "/sub"); },
       F(Fault::kUnlisted, 0, "sub")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(f);
    std::filesystem::remove(path("elsewhere"));
    ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made) << c.what;
    possible = true;
    c.change();
    if (!possible) continue;
    BackupFault said;
    EXPECT_EQ(check_backup(*fs_, kFolder, kNames, &said), std::nullopt) << c.what;
    EXPECT_EQ(said, c.why) << c.what;
  }
}

TEST_F(BackupTest, AStalePartialIsRemovedOnlyWhenItHoldsWhatABackupHolds) {
  lay(kNight);
  ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
  const std::string partial = kFolder + kPartialSuffix;
  // Ours: copies and a manifest, as a run cut short leaves them.
  ASSERT_TRUE(fs_->make_dir(partial, "gxdata.dat").ok());
  write_file(path(partial + "/gxdata.dat"), "half");
  write_file(path(partial + "/orvantis.manifest"), "orvantis");
  EXPECT_TRUE(partial_is_ours(*fs_, partial, kNames));
  BackupMade made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
  ASSERT_TRUE(made.made) << made.path;
  EXPECT_EQ(made.folder, kFolder);
  EXPECT_TRUE(made.left_alone.empty());
  EXPECT_FALSE(file_exists(path(partial)));

  // Not ours: a subfolder, a file of another name, a link. Each is left as it is, and the
  // backup takes the next name.
  const std::function<bool(const std::string&)> plant[] = {
      [&](const std::string& at) { return std::filesystem::create_directory(path(at + "/sub")); },
      [&](const std::string& at) {
        write_file(path(at + "/run-me.sh"), "x");
        return true;
      },
      [&](const std::string& at) { return make_link(path("gxsmf.dat"), path(at + "/gxsmf.dat")); },
  };
  for (const auto& put : plant) {
    std::filesystem::remove_all(path("orvantis-backups"));
    ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
    ASSERT_TRUE(fs_->make_dir(partial, "gxdata.dat").ok());
    write_file(path(partial + "/gxdata.dat"), "half");
    if (!put(partial)) continue;
    EXPECT_FALSE(partial_is_ours(*fs_, partial, kNames));
    made = make_backup(*fs_, kFolder, kNames, "gxdata.dat");
    ASSERT_TRUE(made.made) << made.path;
    EXPECT_EQ(made.folder, kFolder + "-2");
    EXPECT_EQ(made.left_alone, std::vector<std::string>{partial});
    EXPECT_EQ(read_file(path(partial + "/gxdata.dat")), "half");
    EXPECT_FALSE(file_exists(path(kFolder)));
    EXPECT_TRUE(check_backup(*fs_, kFolder + "-2", kNames, nullptr));
  }
}

// The names make_backup asked the free space of, through asked.
std::vector<std::string> asked_of(const test_support::RecordingFileSystem& asked) {
  std::vector<std::string> names;
  for (const test_support::Call& c : test_support::calls_of(asked.calls(), Op::kFreeSpace)) {
    names.push_back(c.name);
  }
  return names;
}

TEST_F(BackupTest, NoBackupIsStartedWithoutRoomForItsCopiesAndTheMargin) {
  lay(kNight);
  // 322 bytes of files; the margin is 1 MiB.
  const std::uint64_t needed = 322 + 1048576;
  EXPECT_EQ(backup_margin(322), 1048576u);
  EXPECT_EQ(backup_margin(1000u << 20), 10u << 20);  // 1 % of 1000 MiB
  for (const bool folder_there : {false, true}) {
    std::filesystem::remove_all(path("orvantis-backups"));
    if (folder_there) {
      ASSERT_TRUE(fs_->make_dir("orvantis-backups", "gxdata.dat").ok());
    }
    test_support::PosingFileSystem room(*fs_);
    room.free_space_is(needed - 1);
    test_support::RecordingFileSystem short_of(room);
    const BackupMade made = make_backup(short_of, kFolder, kNames, "gxdata.dat");
    EXPECT_FALSE(made.made);
    EXPECT_EQ(made.needed, needed);
    EXPECT_EQ(made.free, needed - 1);
    EXPECT_EQ(made.stop, BackupMade::Stop::kNoRoom);
    EXPECT_EQ(made.copies, 322u);
    EXPECT_EQ(made.margin, 1048576u);
    // Asked where the copies go, and nothing was made.
    EXPECT_EQ(asked_of(short_of),
              std::vector<std::string>{folder_there ? "orvantis-backups" : "."});
    EXPECT_EQ(file_exists(path("orvantis-backups")), folder_there);
    if (folder_there) {
      EXPECT_EQ(fs_->list_dir("orvantis-backups"), std::vector<FolderEntry>{});
    }
    EXPECT_EQ(game_files(), kNight);
  }
  // Just enough, or a file system that cannot tell: made.
  for (const std::optional<std::uint64_t> free :
       {std::optional<std::uint64_t>(needed), std::optional<std::uint64_t>()}) {
    std::filesystem::remove_all(path("orvantis-backups"));
    test_support::PosingFileSystem room(*fs_);
    room.free_space_is(free);
    const BackupMade made = make_backup(room, kFolder, kNames, "gxdata.dat");
    EXPECT_TRUE(made.made) << made.path;
  }
}

TEST_F(BackupTest, AFailedCopyNamesTheFileAndKeepsTheFileLayersReason) {
  lay(kNight);
  for (const std::string reason :
       {"No space left on device", "cannot copy gxsmf.dat: No space left on device"}) {
    // The copy of gxsmf.dat fails with the reason given.
    FaultyFileSystem failing(*fs_);
    failing.fail_from(test_support::on(Op::kCopy, "gxsmf.dat"));
    failing.fail_with(reason);
    const BackupMade made = make_backup(failing, kFolder, kNames, "gxdata.dat");
    EXPECT_FALSE(made.made);
    EXPECT_EQ(made.stop, BackupMade::Stop::kCopyFile) << reason;
    EXPECT_EQ(made.path, "gxsmf.dat") << reason;
    EXPECT_EQ(made.status.reason(), reason);
    EXPECT_FALSE(file_exists(path(kFolder + kPartialSuffix)));
  }
}

TEST_F(BackupTest, ARestoreHoldsEveryCopyToTheManifestBeforeItWritesAnything) {
  lay(kNight);
  ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made);
  std::map<std::string, std::string> later = kNight;
  later["gxdata.dat"] = std::string(300, 'e');
  later["gxsmf.dat"] = "later";
  const std::string f = path(kFolder);
  struct Case {
    const char* what;
    std::function<void()> change;
    RestoreOutcome::Stop stop;
    std::string at;  // the copy it names
    BackupFault fault = {};
  };
  using Stop = RestoreOutcome::Stop;
  bool possible = true;  // false when the platform cannot make the case
  const Case cases[] = {
      {"a copy longer", [&] { write_file(f + "/news.dat", std::string("line\r\n\0\x1a+", 9)); },
       Stop::kCopyLength, kFolder + "/news.dat"},
      {"a copy of its length with another byte",
       [&] { write_file(f + "/news.dat", std::string("line\r\n\0\x1b", 8)); }, Stop::kCopyCrc,
       kFolder + "/news.dat"},
      {"a copy missing", [&] { std::remove((f + "/news.dat").c_str()); }, Stop::kNotWhole, "",
       F(Fault::kMissing, 0, "news.dat")},
      {"a copy a link to another file of the same bytes",
       [&] {
         write_file(path("secret"), kNight.at("news.dat"));
         std::remove((f + "/news.dat").c_str());
         possible = make_link(path("secret"), f + "/news.dat");
       },
       Stop::kNotWhole, "", F(Fault::kNotRegular, 0, "news.dat")},
      {"no manifest", [&] { std::remove((f + "/orvantis.manifest").c_str()); }, Stop::kNotWhole, "",
       F(Fault::kNoManifest)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(f);
    lay(kNight);
    ASSERT_TRUE(make_backup(*fs_, kFolder, kNames, "gxdata.dat").made) << c.what;
    lay(later);
    possible = true;
    c.change();
    if (!possible) continue;
    const RestoreOutcome r = restore_backup(held(*fs_), kFolder, kNames, {5, 6});
    EXPECT_EQ(r.outcome, Restored::kRefused) << c.what;
    open_.clear();
    EXPECT_EQ(r.stop, c.stop) << c.what;
    EXPECT_EQ(r.file, c.at) << c.what;
    EXPECT_EQ(r.fault, c.fault) << c.what;
    EXPECT_EQ(game_files(), later) << c.what;
    EXPECT_FALSE(file_exists(path(kJournalName))) << c.what;
  }
}

}  // namespace
}  // namespace storage
