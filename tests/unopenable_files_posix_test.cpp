// Files that are there but cannot be opened, or that are no regular files (FIFOs, devices and
// symbolic link loops, POSIX's): the run says which and why, and changes nothing it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
       "orvantis.cfg is not a regular file (a FIFO or a device).\n"},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "orvantis.cfg is not a regular file (a FIFO or a device).\n"},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       "orvantis.cfg cannot be opened: Is a directory.\n"},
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

}  // namespace
