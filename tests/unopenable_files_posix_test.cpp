// Files that are there but cannot be opened (another user's among them, tried by a run as user
// 65534), or that are no regular files (FIFOs, devices and
// symbolic link loops, POSIX's): the run says which and why, and changes nothing it should not.
// A file that is only read may be read-only, for another user too.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using gxhost::TestGame;

const std::string kConfig = "rec 2\nprec 1\nrepp 100\nrepn 0\n";

// The persona (2) with planet 1 in sector 50 and a ferrengi fleet of fighters in sector 60, so
// that every maintenance tells a rumour in convo.dat.
void make_universe(TestGame& g) {
  g.add_trader(2, "Zor Menth", 1050);
  g.add_planet(1, "Zorhome", 50, 2);
  gamedb::SectorRecord fleet = g.sector(60);
  fleet.set_fighters(500);
  fleet.set_fighter_owner(-1);
  g.put_sector(60, fleet);
}

// A symbolic link is never written through, a loop among them too: refused at the start.
TEST(UnopenableFiles, ConvoDatThatIsASymbolicLinkLoopIsRefused) {
  TestGame g(kConfig);
  make_universe(g);
  std::filesystem::remove(g.path("convo.dat"));
  std::filesystem::create_symlink("convo.dat", g.path("convo.dat"));
  const std::string news = gxhost::read_file(g.path("gxopeng.dat"));
  e2e::Ran o = e2e::orvantis(g.dir(), {"maint"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("convo.dat is a symbolic link; Orvantis writes no game file through a "
                       "link, which could lead to any file outside the game's directory."),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("Running maintenance"), std::string::npos) << o.err;
  EXPECT_TRUE(gxhost::read_file(g.path("gxopeng.dat")) == news);

  // A convo.dat that is not there is skipped without a word.
  TestGame quiet(kConfig);
  make_universe(quiet);
  std::filesystem::remove(quiet.path("convo.dat"));
  e2e::Ran q = e2e::orvantis(quiet.dir(), {"maint"});
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(q.err.find("convo.dat"), std::string::npos) << q.err;
  EXPECT_FALSE(gxhost::file_exists(quiet.path("convo.dat")));
}

// orvantis.cfg in the shape of things that hold no configuration.
TEST(UnopenableFiles, OrvantisCfgThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO, never waited on", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); },
       "orvantis.cfg is not a regular file (a directory, a FIFO or a device).\n"},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "orvantis.cfg is not a regular file (a directory, a FIFO or a device).\n"},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       "orvantis.cfg is not a regular file (a directory, a FIFO or a device).\n"},
      {"a symbolic link loop",
       [](const std::string& p) { std::filesystem::create_symlink("orvantis.cfg", p); },
       "orvantis.cfg cannot be opened: Too many levels of symbolic links.\n"},
  };
  for (const Case& c : cases) {
    TestGame g(kConfig);
    make_universe(g);
    g.post(3, "~5IN");
    const std::string base = gxhost::read_file(g.path("gxsmf.dat"));
    std::filesystem::remove(g.path("orvantis.cfg"));
    c.make(g.path("orvantis.cfg"));
    e2e::Ran o = e2e::orvantis(g.dir(), {"maint"});
    EXPECT_NE(o.status, 0) << c.what;
    EXPECT_NE(o.err.find(std::string("\ncannot find/open orvantis.cfg\n") + c.why),
              std::string::npos)
        << c.what << "\n"
        << o.err;
    EXPECT_EQ(o.err.find("Running maintenance"), std::string::npos) << c.what;
    EXPECT_TRUE(gxhost::read_file(g.path("gxsmf.dat")) == base) << c.what;
  }
}

// ---- Files another user owns ---------------------------------------------------------------

constexpr uid_t kNobody = 65534;

// The name of user uid, as the system's user database has it.
std::string user_name(uid_t uid) {
  struct passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

// Orvantis run with words in dir by a child process that has dropped to the user (and group)
// 65534: its exit status and its error stream. The program is started from a copy that user
// can reach (the build may lie where only root can: a home folder of mode 0700); a test
// first skips where none can be had (other_users_cannot_run).
e2e::Ran as_nobody(const std::string& dir, const std::vector<std::string>& words) {
  std::string why;
  const std::string program = e2e::program_for_other_users(ORVANTIS_BIN, why);
  if (program.empty()) return {-1, "", why};
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(120);
    }
    e2e::Ran r = e2e::run_built(program, words, dir);
    if (::write(pipe_fds[1], r.err.data(), r.err.size()) < 0) ::_exit(121);
    ::_exit(r.status);
  }
  ::close(pipe_fds[1]);
  e2e::Ran ran;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
    ran.err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    ran.status = WEXITSTATUS(status);
  }
  return ran;
}

// Why user 65534 cannot start Orvantis (no copy of it can be had where he may reach it);
// nothing when he can.
std::optional<std::string> other_users_cannot_run() {
  std::string why;
  if (!e2e::program_for_other_users(ORVANTIS_BIN, why).empty()) return std::nullopt;
  return why;
}

// Runs Orvantis in dir as user 65534 when this test runs as root (the game directory and its
// files must then be that user's), as this user otherwise.
e2e::Ran orvantis_as_other_user(const std::string& dir, const std::vector<std::string>& words) {
  if (::geteuid() != 0) return e2e::orvantis(dir, words);
  return as_nobody(dir, words);
}

// Every regular file of dir by name.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = gxhost::read_file(entry.path().string());
    }
  }
  return files;
}

const std::string kFiveMissing =
    "cannot find gxdata.dat.\ngxdata.dat cannot be opened: Permission denied.\n"
    "cannot find ferrengi.dat.\nferrengi.dat cannot be opened: Permission denied.\n"
    "cannot find gxsmf.dat.\ngxsmf.dat cannot be opened: Permission denied.\n"
    "cannot find gxopeng.dat.\ngxopeng.dat cannot be opened: Permission denied.\n"
    "cannot find aliens.dat.\naliens.dat cannot be opened: Permission denied.\n";

// Files that are there but that the permissions keep from the user who runs Orvantis: after
// the game's lines, whose they are and what to do; the files were found, so no word of
// running Orvantis in the game's directory.
TEST(UnopenableFiles, FilesOfAnotherUserSayWhoseTheyAreAndWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (const auto why = other_users_cannot_run()) GTEST_SKIP() << *why;
  struct Case {
    const char* what;
    void (*arrange)(TestGame& g);
    std::string advice;
  };
  const Case cases[] = {
      {"root's files that others may only read", [](TestGame&) {},
       "gxdata.dat, ferrengi.dat, gxsmf.dat, gxopeng.dat and aliens.dat belong to user " +
           user_name(0) + "; run Orvantis as that user, or give them write access.\n"},
      {"the user's own files, read-only",
       [](TestGame& g) {
         for (const char* f :
              {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "gxopeng.dat", "aliens.dat"}) {
           ASSERT_EQ(::chown(g.path(f).c_str(), kNobody, kNobody), 0);
           ASSERT_EQ(::chmod(g.path(f).c_str(), 0444), 0);
         }
       },
       "gxdata.dat, ferrengi.dat, gxsmf.dat, gxopeng.dat and aliens.dat belong to user " +
           user_name(kNobody) +
           ", who runs Orvantis, but their permissions keep that user out; give them read and "
           "write access.\n"},
      {"one file of root's among the user's own",
       [](TestGame& g) {
         for (const char* f : {"ferrengi.dat", "gxsmf.dat", "gxopeng.dat", "aliens.dat"}) {
           ASSERT_EQ(::chown(g.path(f).c_str(), kNobody, kNobody), 0);
         }
       },
       ""},
  };
  for (const Case& c : cases) {
    TestGame g(kConfig);
    make_universe(g);
    g.post(3, "~5IN");
    ASSERT_EQ(::chmod(g.dir().c_str(), 0755), 0);
    c.arrange(g);
    const auto before = files_of(g.dir());
    e2e::Ran r = as_nobody(g.dir(), {"maint"});
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    if (c.advice.empty()) {
      EXPECT_NE(
          r.err.find("cannot find gxdata.dat.\ngxdata.dat cannot be opened: Permission "
                     "denied.\ngxdata.dat belongs to user " +
                     user_name(0) + "; run Orvantis as that user, or give it write access.\n"),
          std::string::npos)
          << c.what << "\n"
          << r.err;
    } else {
      EXPECT_NE(r.err.find(kFiveMissing + c.advice), std::string::npos) << c.what << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("looked for in"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("game's directory"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_TRUE(files_of(g.dir()) == before) << c.what;
  }
}

// --check as a user the permissions keep out says what the run would say, whose the files are
// among it, and that a run would be refused; it changes nothing.
TEST(UnopenableFiles, TheCheckSaysWhoseTheFilesAreThatTheUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (const auto why = other_users_cannot_run()) GTEST_SKIP() << *why;
  TestGame g(kConfig);
  make_universe(g);
  ASSERT_EQ(::chmod(g.dir().c_str(), 0755), 0);
  const auto before = files_of(g.dir());
  e2e::Ran r = as_nobody(g.dir(), {"--check"});
  EXPECT_EQ(r.status, 2) << r.err;
  const std::string shown = std::filesystem::canonical(g.dir()).string();
  EXPECT_EQ(r.err, kFiveMissing +
                       "gxdata.dat, ferrengi.dat, gxsmf.dat, gxopeng.dat and aliens.dat belong to "
                       "user " +
                       user_name(0) +
                       "; run Orvantis as that user, or give them write access.\n"
                       "orvantis: checked " +
                       shown + ": a run would be refused at the start, as said above.\n");
  EXPECT_TRUE(files_of(g.dir()) == before);
}

// A game directory that the user may not enter: its files cannot be told apart from missing
// ones by their owner, and the line says so; -C to it is no missing directory either.
TEST(UnopenableFiles, AGameDirectoryClosedToTheUserIsSaidToBeClosed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (const auto why = other_users_cannot_run()) GTEST_SKIP() << *why;
  TestGame g(kConfig);
  make_universe(g);
  const auto before = files_of(g.dir());  // the directory stays root's, mode 700
  e2e::Ran r = as_nobody("/", {"-C", g.dir(), "maint"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(kFiveMissing +
                       "gxdata.dat, ferrengi.dat, gxsmf.dat, gxopeng.dat and aliens.dat are "
                       "closed to the user who runs Orvantis; run Orvantis as the owner of the "
                       "game's files, or give this user access to them and to " +
                       std::filesystem::canonical(g.dir()).string() + ".\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(files_of(g.dir()) == before);

  // -C to a directory inside it: it cannot be reached, which is one line.
  const std::string inside = g.dir() + "/game";
  std::filesystem::create_directory(inside);
  e2e::Ran c = as_nobody("/", {"-C", inside});
  EXPECT_EQ(c.status, 2) << c.err;
  EXPECT_EQ(c.err, "orvantis: cannot reach the game directory " + inside +
                       ": Permission denied; nothing was changed.\n");
}

// An orvantis.cfg that nobody may write (its owner included) is only read, so it is no reason
// to refuse the run; the other game files stay writable by the user of the run.
TEST(UnopenableFiles, ReadOnlyOrvantisCfgIsRead) {
  TestGame g(kConfig);
  make_universe(g);
  g.post(3, "~5IN");
  const std::string config = g.path("orvantis.cfg");
  ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
  if (::geteuid() == 0) {
    if (const auto why = other_users_cannot_run()) GTEST_SKIP() << *why;
    ASSERT_EQ(::chmod(g.dir().c_str(), 0755), 0);
    ASSERT_EQ(::chown(g.dir().c_str(), kNobody, kNobody), 0);
    for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }
  e2e::Ran o = orvantis_as_other_user(g.dir(), {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err.find("orvantis.cfg"), std::string::npos) << o.err;
  EXPECT_EQ(g.message(0).text(), "There are no ferrengi grudges against you.\n");
  EXPECT_EQ(g.message(0).to(), 3);
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(gxhost::read_file(config), kConfig);
}

}  // namespace
