// The files shipped beside the programs that must say what the programs do: the sample
// orvantis.cfg in docs/ is byte for byte the one gxhost new writes for its default game.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

TEST(ShippedFiles, SampleConfigurationIsTheOneGxhostWrites) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path() + "/game";
  e2e::Ran made = e2e::gxhost({"new", dir});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string written = test_support::read_file(dir + "/orvantis.cfg");
  const std::string shipped = test_support::read_file(ORVANTIS_SOURCE_DIR "/docs/orvantis.cfg");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(shipped, written)
      << "docs/orvantis.cfg has drifted from what gxhost new writes; copy it again from a new "
         "game (build/gxhost new DIR) after changing the sample";
}

}  // namespace
