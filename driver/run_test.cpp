// The run as a whole: its console lines, its order, its exit status.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gxhost/test_game.h"

namespace driver {
namespace {

TEST(Run, NamesEveryMissingFileInItsOrderAndReadsNoConfiguration) {
  gxhost::TestGame game;
  for (const char* f : {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "aliens.dat", "gxopeng.dat",
                        "orvantis.cfg"}) {
    std::filesystem::remove(game.path(f));
  }
  EXPECT_NE(game.run(), 0);
  // The five lines are matched as one string, so their order and adjacency are both checked. The
  // loop above removes aliens.dat before gxopeng.dat, yet the report must name gxopeng.dat first.
  std::string err = game.err();
  EXPECT_NE(err.find("cannot find gxdata.dat.\ncannot find ferrengi.dat.\ncannot find gxsmf.dat.\n"
                     "cannot find gxopeng.dat.\ncannot find aliens.dat.\n"),
            std::string::npos)
      << err;
  // Removed as well, so a complaint about it would show here.
  EXPECT_EQ(err.find("orvantis.cfg"), std::string::npos);
  EXPECT_EQ(game.out(), "");
}

TEST(Run, BannerComesFirstOnTheErrorStream) {
  gxhost::TestGame game;
  game.run();
  std::string err = game.err();
  // rfind from position 0 can match only at the start, so any earlier output gives npos.
  EXPECT_EQ(err.rfind("Orvantis, A Zor Menth simulator for GX4700 1.03", 0), 0u) << err;
  EXPECT_NE(err.find("\nVersion 2.7, Compiled at "), std::string::npos);
}

}  // namespace
}  // namespace driver
