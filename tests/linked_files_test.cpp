// Game files that are symbolic links or have a second name (a hard link), end to end: Orvantis
// and datatrim refuse to start (status 2) with a line naming the file, and no file inside the
// game directory or outside it is created, emptied or written. The links lead to a directory
// of their own beside the game's, which stands for any file of the sysop's.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using test_support::TempDir;
using test_support::TestGame;

// What a directory holds, name by name, a link not followed: "link -> target" for a symbolic
// link, the bytes for a file.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      seen[name] = "link -> " + std::filesystem::read_symlink(entry.path()).string();
    } else {
      seen[name] = test_support::read_file(entry.path().string());
    }
  }
  return seen;
}

enum class LinkKind {
  kToAFile,    // a symbolic link to a file outside, of the sysop's
  kToNothing,  // a symbolic link to a name outside where nothing is yet
  kHard,       // the file itself, with a second name outside
};

const char* kind_name(LinkKind kind) {
  switch (kind) {
    case LinkKind::kToAFile:
      return "a link to a file outside";
    case LinkKind::kToNothing:
      return "a link to nothing";
    case LinkKind::kHard:
      return "a second name outside";
  }
  return "";
}

// Puts a link at game/name as kind says, into outside; false (with a reason) when this
// platform or user cannot make one.
bool plant(LinkKind kind, const std::string& game_dir, const std::string& name,
           const std::string& outside, std::string& why) {
  const std::filesystem::path at = std::filesystem::path(game_dir) / name;
  const std::filesystem::path target = std::filesystem::path(outside) / ("victim-" + name);
  std::error_code ec;
  if (kind != LinkKind::kToNothing) {
    if (!std::filesystem::exists(at))
      test_support::write_file(at.string(), "the sysop's own bytes");
    std::filesystem::copy_file(at, target, ec);
  }
  std::filesystem::remove(at, ec);
  switch (kind) {
    case LinkKind::kToAFile:
    case LinkKind::kToNothing:
      std::filesystem::create_symlink(target, at, ec);
      break;
    case LinkKind::kHard:
      std::filesystem::create_hard_link(target, at, ec);
      break;
  }
  if (ec) {
    why = "cannot make " + std::string(kind_name(kind)) + " here: " + ec.message();
    return false;
  }
  if (kind != LinkKind::kHard && !std::filesystem::is_symlink(at)) {
    why = "the platform's links are no symbolic links of the file system";
    return false;
  }
  return true;
}

std::string refusal(const std::string& name, LinkKind kind, const std::string& program) {
  if (kind == LinkKind::kHard) {
    return name +
           " has a second name (a hard link, as cp -al makes); writing it would change "
           "the file of the other name too.";
  }
  return name + " is a symbolic link; " + program +
         " writes no game file through a link, which could lead to any file outside the "
         "game's directory.";
}

// The persona with its planet, a saver, a debtor long overdue and a message waiting: a
// maintenance would pay interest, post a bounty, write convo.dat and the news, and the
// message would be answered, were the run not refused.
void make_busy_game(TestGame& g) {
  g.add_trader(2, "Zor Menth", 1050);
  g.add_trader(3, "Ann Rigel", 60);
  g.add_planet(1, "Zorhome", 50, 2);
  test_support::write_file(g.path("galabank.dat"), std::string("\x8a\0\0\0\xc0\x79", 6));
  std::string loans(40, '\0');
  loans[30] = 1;
  loans[32] = static_cast<char>(0x8f);
  loans[36] = 0x1c;
  test_support::write_file(g.path("gxloans.dat"), loans);
  g.post(3, "~5IN");
}

TEST(LinkedGameFiles, OrvantisRefusesToStartAndTouchesNothingInsideOrOutside) {
  const char* names[] = {"gxdata.dat",   "ferrengi.dat", "gxsmf.dat",    "aliens.dat",
                         "gxopeng.dat",  "convo.dat",    "fedbount.dat", "galabank.dat",
                         "galabank.daf", "gxloans.dat"};
  std::set<std::string> cannot;  // why a kind of link could not be made here
  int made = 0;
  for (LinkKind kind : {LinkKind::kToAFile, LinkKind::kToNothing, LinkKind::kHard}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + " " + kind_name(kind));
      TestGame g("rec 2\nprec 1\nintr 50\nloan 100\nrepp 100\n");
      make_busy_game(g);
      TempDir outside;
      std::string why;
      if (!plant(kind, g.dir(), name, outside.path(), why)) {
        cannot.insert(why);
        continue;
      }
      ++made;
      const auto game_before = contents(g.dir());
      const auto outside_before = contents(outside.path());

      for (const std::vector<std::string>& words :
           {std::vector<std::string>{"maint"}, {"maint", "--dry-run"}, {}}) {
        e2e::Ran o = e2e::orvantis(g.dir(), words);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(refusal(name, kind, "Orvantis")), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("Running maintenance"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
      }
      EXPECT_TRUE(contents(g.dir()) == game_before);
      EXPECT_TRUE(contents(outside.path()) == outside_before);
    }
  }
  if (!cannot.empty()) GTEST_SKIP() << made << " cases ran; " << *cannot.begin();
}

TEST(LinkedGameFiles, DatatrimRefusesToStartAndTouchesNothingInsideOrOutside) {
  std::set<std::string> cannot;
  int made = 0;
  for (LinkKind kind : {LinkKind::kToAFile, LinkKind::kToNothing, LinkKind::kHard}) {
    for (const char* name : {"gxdata.dat", "gxdata.daf"}) {
      SCOPED_TRACE(std::string(name) + " " + kind_name(kind));
      TempDir game, outside;
      std::string bytes(1800 * 126, '\0');
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
      test_support::write_file(game.path() + "/gxdata.dat", bytes);
      std::string why;
      if (!plant(kind, game.path(), name, outside.path(), why)) {
        cannot.insert(why);
        continue;
      }
      ++made;
      const auto game_before = contents(game.path());
      const auto outside_before = contents(outside.path());

      e2e::Ran r = e2e::datatrim(game.path());
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find(refusal(name, kind, "datatrim")), std::string::npos) << r.err;
      EXPECT_TRUE(contents(game.path()) == game_before);
      EXPECT_TRUE(contents(outside.path()) == outside_before);
    }
  }
  if (!cannot.empty()) GTEST_SKIP() << made << " cases ran; " << *cannot.begin();
}

// What a directory holds, walked into its folders, a link not followed: "/" for a folder.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).generic_string();
    if (entry.is_symlink()) {
      seen[name] = "link -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      seen[name] = "/";
    } else {
      seen[name] = test_support::read_file(entry.path().string());
    }
  }
  return seen;
}

// Links planted among the backups, in each place a member of the game's group may put one:
// the backups folder, a folder named as a backup, a file in a backup. Maintenances that make
// and prune backups, and a restore, read, make, change and remove nothing outside, and no
// byte from outside reaches a game file.
TEST(LinkedBackups, NothingOutsideIsReadMadeChangedOrRemovedThroughThem) {
  const char* const kOld = "1993-06-01-000000-day36";
  enum class Planted { kBackupsFolder, kBackupFolder, kFileInABackup };
  int made = 0;
  for (Planted planted :
       {Planted::kBackupsFolder, Planted::kBackupFolder, Planted::kFileInABackup}) {
    SCOPED_TRACE(static_cast<int>(planted));
    TestGame g("rec 2\nbackups 1\n");
    make_busy_game(g);
    TempDir outside;
    const std::filesystem::path out(outside.path());
    // Outside: files a backup would hold, as another backup's folder would.
    std::filesystem::create_directories(out / kOld);
    for (const char* name : {"gxdata.dat", "gxloans.dat", "victim"}) {
      test_support::write_file((out / kOld / name).string(), std::string("root's only ") + name);
    }
    const std::filesystem::path backups = std::filesystem::path(g.dir()) / "orvantis-backups";
    std::error_code ec;
    switch (planted) {
      case Planted::kBackupsFolder:
        std::filesystem::create_directory_symlink(out, backups, ec);
        break;
      case Planted::kBackupFolder:
        std::filesystem::create_directory(backups);
        std::filesystem::create_directory_symlink(out / kOld, backups / kOld, ec);
        break;
      case Planted::kFileInABackup:
        std::filesystem::create_directories(backups / kOld);
        std::filesystem::create_symlink(out / kOld / "gxloans.dat", backups / kOld / "gxloans.dat",
                                        ec);
        break;
    }
    if (ec) continue;  // no symbolic links on this platform or for this user
    ++made;
    const auto outside_before = tree(outside.path());
    for (int night = 0; night < 2; ++night) {
      e2e::Ran r = e2e::orvantis_at(739290151 + night * 86400, g.dir(), {"maint"});
      EXPECT_NE(r.status, 134) << r.err;
      EXPECT_EQ(tree(outside.path()), outside_before) << r.err;
    }
    e2e::orvantis(g.dir(), {"--restore", kOld});
    EXPECT_EQ(tree(outside.path()), outside_before);
    for (const auto& [name, bytes] : tree(g.dir())) {
      EXPECT_EQ(bytes.find("root's only"), std::string::npos) << name;
    }
  }
  if (made == 0) GTEST_SKIP() << "no symbolic links can be made here";
}

}  // namespace
