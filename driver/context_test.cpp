// Record access through the run context: the persona's copies stand in for their records,
// but only when they were read.
#include "driver/context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gxhost/test_game.h"

namespace driver {
namespace {

TEST(RunContext, PersonaCopiesThatCouldNotBeReadAreNotHandedOut) {
  struct Case {
    const char* behaviour;
    std::uintmax_t size;  // of gxdata.dat
    bool trader, planet;  // whether the persona's trader 9 and planet 5 can be read
  } cases[] = {
      {"both read", 1702 * 126, true, true},
      {"the planet cut off", 1556 * 126, true, false},
      {"both cut off", 9 * 126, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    gxhost::TestGame game("rec 9\nprec 5\n");
    game.add_trader(9, "Zor Menth");
    game.add_planet(5, "Menthos", 500, 9);
    std::filesystem::resize_file(game.path("gxdata.dat"), c.size);
    RunContext& ctx = game.ctx();

    std::optional<gamedb::TraderRecord> trader = ctx.load_trader(9);
    EXPECT_EQ(trader.has_value(), c.trader);
    if (trader) {
      EXPECT_EQ(trader->name(), "Zor Menth");
    }
    std::optional<gamedb::PlanetRecord> planet = ctx.load_planet(5);
    EXPECT_EQ(planet.has_value(), c.planet);
    if (planet) {
      EXPECT_EQ(planet->name(), "Menthos");
    }
  }
}

}  // namespace
}  // namespace driver
