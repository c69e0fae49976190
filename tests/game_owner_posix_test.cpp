// Who the files belong to after a run as root: every file the run makes gets gxdata.dat's
// owner, group and mode, so that the game's own user can go on running Orvantis; a replaced
// galabank.dat keeps its extended attributes and its access control list.
#include "tests/support/game_owner_posix.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedb/record.h"
#include "storage/journal.h"
#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using test_support::TestGame;

using test_support::kGameGroup;
using test_support::kGameUser;
using test_support::kGroupWriteAcl;
using test_support::lstat_of;

// Runs Orvantis with words in dir as the game's user, from a child that drops root first,
// from a copy of the program that user can reach (the build may lie where only root can).
e2e::Ran orvantis_as_game_user(const std::string& dir, const std::vector<std::string>& words) {
  e2e::Ran ran;
  const std::string program = e2e::program_for_other_users(ORVANTIS_BIN, ran.err);
  if (program.empty()) return ran;
  int fds[2];
  if (::pipe(fds) != 0) return ran;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kGameGroup) != 0 || ::setuid(kGameUser) != 0) {
      ::_exit(120);
    }
    e2e::Ran o = e2e::run_built(program, words, dir);
    const std::string said = o.err;
    if (::write(fds[1], said.data(), said.size()) < 0) ::_exit(121);
    ::_exit(o.status);
  }
  ::close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    ran.err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

std::string xattr_of(const std::string& path, const char* name) {
  std::string value(256, '\0');
  ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return "(none: " + std::string(std::strerror(errno)) + ")";
  value.resize(static_cast<std::size_t>(n));
  return value;
}

TEST(GameOwner, FilesARootRunMakesBelongToTheGameAndTheGameUserRunsOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as root and as the game's user";
  if (std::string why; e2e::program_for_other_users(ORVANTIS_BIN, why).empty()) {
    GTEST_SKIP() << why;
  }
  // Ann (3) owes 20000 credits from a loan of day 85, 15 days ago: collection puts a bounty
  // on her, and fedbount.dat is made. Savings interest replaces galabank.dat.
  TestGame g("rec 2\nprec 1\nintr 50\nloan 100\n");
  g.add_trader(2, "Zor Menth", 1050);
  g.add_trader(3, "Ann Rigel", 60);
  g.add_planet(1, "Zorhome", 50, 2);
  gamedb::StateRecord state(g.record(1));
  state.set_current_day(100);
  g.put_record(1, state);
  std::string loans(40, '\0');
  loans[30] = 85;
  loans.replace(32, 8, std::string("\x00\x00\x00\x00\x00\x88\xd3\x40", 8));
  test_support::write_file(g.path("gxloans.dat"), loans);
  test_support::write_file(g.path("galabank.dat"), std::string("\x8a\x00\x00\x00\xc0\x79", 6));
  ASSERT_FALSE(test_support::file_exists(g.path("fedbount.dat")));

  // The game's files and directory are the game user's, writable by its group.
  ASSERT_EQ(::chown(g.dir().c_str(), kGameUser, kGameGroup), 0);
  for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
    ASSERT_EQ(::chown(entry.path().c_str(), kGameUser, kGameGroup), 0);
    ASSERT_EQ(::chmod(entry.path().c_str(), 0664), 0);
  }
  const std::string bank = g.path("galabank.dat");
  ASSERT_EQ(::lsetxattr(bank.c_str(), "user.origin", "the sysop's note", 16, 0), 0)
      << std::strerror(errno);
  const bool lists = ::lsetxattr(bank.c_str(), "system.posix_acl_access", kGroupWriteAcl.data(),
                                 kGroupWriteAcl.size(), 0) == 0;

  e2e::Ran root = e2e::orvantis(g.dir(), {"maint"});
  ASSERT_EQ(root.status, 0) << root.err;
  ASSERT_TRUE(test_support::file_exists(g.path("fedbount.dat"))) << root.err;
  struct stat made = lstat_of(g.path("fedbount.dat"));
  EXPECT_EQ(made.st_uid, kGameUser);
  EXPECT_EQ(made.st_gid, kGameGroup);
  EXPECT_EQ(made.st_mode & 07777, 0664u);
  struct stat replaced = lstat_of(bank);
  EXPECT_EQ(replaced.st_uid, kGameUser);
  EXPECT_EQ(replaced.st_mode & 07777, 0664u);
  EXPECT_EQ(xattr_of(bank, "user.origin"), "the sysop's note");
  if (lists) {
    EXPECT_TRUE(xattr_of(bank, "system.posix_acl_access") == kGroupWriteAcl);
  }
  EXPECT_FALSE(test_support::file_exists(g.path("galabank.daf")));

  // The next night the game's own user runs the maintenance: every file is still its own.
  gamedb::StateRecord next(g.record(1));
  next.set_current_day(101);
  g.put_record(1, next);
  e2e::Ran game = orvantis_as_game_user(g.dir(), {"maint"});
  EXPECT_EQ(game.status, 0) << game.err;
  EXPECT_EQ(game.err.find("fedbount.dat"), std::string::npos) << game.err;
  for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
    EXPECT_EQ(lstat_of(entry.path().string()).st_uid, kGameUser) << entry.path();
  }
}

// A member of the game's group who could write orvantis-backups (an earlier build made it with
// gxdata.dat's mode) could put folders there that pass for backups: a maintenance as root makes
// it Orvantis's own again, and what it makes there is never writable by the group.
TEST(GameOwner, TheBackupsFolderAndTheBackupsAreNeverWritableByTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TestGame g("rec 2\nbackups 3\n");
  g.add_trader(2, "Zor Menth", 1050);
  ASSERT_EQ(::chown(g.dir().c_str(), kGameUser, kGameGroup), 0);
  for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
    ASSERT_EQ(::chown(entry.path().c_str(), kGameUser, kGameGroup), 0);
    ASSERT_EQ(::chmod(entry.path().c_str(), 0664), 0);
  }
  const std::string backups = g.path("orvantis-backups");
  ASSERT_EQ(::mkdir(backups.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(backups.c_str(), 0777), 0);
  ASSERT_EQ(::chown(backups.c_str(), 4242, kGameGroup), 0);  // a member's, say

  e2e::Ran root = e2e::orvantis(g.dir(), {"maint"});
  ASSERT_EQ(root.status, 0) << root.err;
  struct stat folder = lstat_of(backups);
  EXPECT_EQ(folder.st_uid, kGameUser);
  EXPECT_EQ(folder.st_gid, kGameGroup);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  int seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(backups)) {
    const struct stat st = lstat_of(entry.path().string());
    EXPECT_EQ(st.st_uid, kGameUser) << entry.path();
    EXPECT_EQ(st.st_mode & 07777, entry.is_directory() ? 0755u : 0644u) << entry.path();
    ++seen;
  }
  EXPECT_GT(seen, 2);  // the backup's folder, its copies and its manifest
}

// A journal planted by a member of the game's group that makes the history: recovery makes it
// as the run does, Orvantis's own, never writable by the group, whatever it then holds.
TEST(GameOwner, AHistoryMadeByRecoveryIsNeverWritableByTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TestGame g("rec 2\nbackups 0\n");
  g.add_trader(2, "Zor Menth", 1050);
  for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
    ASSERT_EQ(::chown(entry.path().c_str(), kGameUser, kGameGroup), 0);
    ASSERT_EQ(::chmod(entry.path().c_str(), 0664), 0);
  }
  ASSERT_FALSE(test_support::file_exists(g.path("orvantis-history.csv")));
  const storage::JournalTransaction made = {
      {"orvantis-history.csv", 0, "", "not the history's header\n"}};
  test_support::write_file(g.path("orvantis.jnl"),
                           storage::encode_transaction(storage::JournalHeader{77, 1}, 0, made));
  const e2e::Ran root = e2e::orvantis(g.dir(), {});
  EXPECT_NE(root.err.find("Recovered orvantis.jnl"), std::string::npos) << root.err;
  ASSERT_TRUE(test_support::file_exists(g.path("orvantis-history.csv"))) << root.err;
  const struct stat history = lstat_of(g.path("orvantis-history.csv"));
  EXPECT_EQ(history.st_uid, kGameUser);
  EXPECT_EQ(history.st_mode & 07777, 0644u);
}

}  // namespace
