// Files that are there but cannot be opened, or that are no regular files (FIFOs, devices and
// symbolic link loops, POSIX's): the run says which and why, and changes nothing it should not.
// A file that is only read may be read-only, for another user too.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_game.h"
#include "tests/harness.h"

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

TEST(UnopenableFiles, ConvoDatThatIsASymbolicLinkLoopIsReported) {
  TestGame g(kConfig);
  make_universe(g);
  std::filesystem::remove(g.path("convo.dat"));
  std::filesystem::create_symlink("convo.dat", g.path("convo.dat"));
  e2e::Ran o = e2e::orvantis(g.dir(), {"maint"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("cannot open convo.dat for update: Too many levels of symbolic links.\n"),
            std::string::npos)
      << o.err;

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

// The user a root test drops to, so that a file's mode binds: nobody on most systems.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Runs Orvantis in dir as another user when this test runs as root (a forked child that drops
// to kOtherUser, which then starts the program; the game directory and its files must be
// that user's), as this user otherwise.
e2e::Ran orvantis_as_other_user(const std::string& dir, const std::vector<std::string>& words) {
  if (::geteuid() != 0) return e2e::orvantis(dir, words);
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err_pipe[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(126);
    }
    e2e::Ran ran = e2e::orvantis(dir, words);
    for (std::size_t done = 0; done < ran.err.size();) {
      ssize_t n = ::write(err_pipe[1], ran.err.data() + done, ran.err.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(ran.status);
  }
  ::close(err_pipe[1]);
  e2e::Ran ran;
  char buf[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) {
    ran.err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    ran.status = WEXITSTATUS(status);
  }
  return ran;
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
    ASSERT_EQ(::chmod(g.dir().c_str(), 0755), 0);
    ASSERT_EQ(::chown(g.dir().c_str(), kOtherUser, kOtherGroup), 0);
    for (const auto& entry : std::filesystem::directory_iterator(g.dir())) {
      ASSERT_EQ(::chown(entry.path().c_str(), kOtherUser, kOtherGroup), 0) << entry.path();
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
