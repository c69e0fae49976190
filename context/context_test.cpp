// Record access through the run context: the persona's copies stand in for their records,
// but only when they were read; planets read in one block.
#include "context/context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_game.h"

namespace context {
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
    test_support::TestGame game("rec 9\nprec 5\n");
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
    // A view gives what a load gives.
    const std::optional<gamedb::TraderView> trader_view = ctx.view_trader(9);
    EXPECT_EQ(trader_view.has_value(), c.trader);
    if (trader_view) {
      EXPECT_EQ(trader_view->name_view(), "Zor Menth");
    }
    const std::optional<gamedb::PlanetView> planet_view = ctx.view_planet(5);
    EXPECT_EQ(planet_view.has_value(), c.planet);
    if (planet_view) {
      EXPECT_EQ(planet_view->name_view(), "Menthos");
    }
  }
}

using test_support::TestGame;

// A planet record written by hand: name length 3 and its letters, owner at offset 116, and a
// stray byte after the name that reading terminates.
gamedb::GameRecord planet_bytes(const char* name, int owner) {
  gamedb::GameRecord r;
  r.bytes[0] = 3;
  std::copy_n(name, 3, r.bytes.begin() + 1);
  r.bytes[4] = 'x';
  r.bytes[112] = 40;  // sector 40
  r.bytes[116] = static_cast<std::uint8_t>(owner);
  return r;
}

TEST(RunContextLoadPlanets, OneBlockWithThePersonasCopyAndNothingOutsideTheTable) {
  TestGame game("rec 2\nprec 3\n");
  game.put_planet(1, planet_bytes("One", 7));
  game.put_planet(2, planet_bytes("Two", 8));
  game.put_planet(3, planet_bytes("Zor", 2));
  RunContext& ctx = game.ctx();
  ctx.persona_planet.set_name("Held");  // the copy, changed in memory only

  std::vector<std::optional<gamedb::PlanetRecord>> planets = ctx.load_planets(0, 151);
  ASSERT_EQ(planets.size(), 152u);
  EXPECT_FALSE(planets[0]) << "planet 0 lies outside the table";
  EXPECT_FALSE(planets[151]) << "planet 151 lies outside the table";
  ASSERT_TRUE(planets[1] && planets[2] && planets[3] && planets[150]);
  EXPECT_EQ(planets[1]->name(), "One");
  EXPECT_EQ(planets[1]->bytes[4], 0) << "texts terminated as read_record does";
  EXPECT_EQ(planets[2]->owner(), 8);
  EXPECT_EQ(planets[3]->name(), "Held") << "the persona's planet is his copy";
  EXPECT_EQ(planets[150]->sector(), 0);
  EXPECT_FALSE(ctx.trouble.damaged()) << game.err();
}

TEST(RunContextLoadPlanets, PlanetsPastAShortDatabaseAreNothingAndReported) {
  TestGame game("rec 2\nprec 40\n");  // the persona's planet, too, is past the end
  game.put_planet(10, planet_bytes("Ten", 4));
  // gxdata.dat ends halfway through planet 11.
  std::filesystem::resize_file(game.path("gxdata.dat"), (11 + 1551) * 126 + 60);
  RunContext& ctx = game.ctx();
  std::vector<std::optional<gamedb::PlanetRecord>> planets = ctx.load_planets(1, 74);
  ASSERT_EQ(planets.size(), 74u);
  ASSERT_TRUE(planets[9]);
  EXPECT_EQ(planets[9]->name(), "Ten");
  for (std::size_t i = 10; i < 74; ++i) EXPECT_FALSE(planets[i]) << "planet " << i + 1;
  EXPECT_TRUE(ctx.trouble.damaged());
  EXPECT_NE(game.err().find("cannot read record 1562 of gxdata.dat."), std::string::npos)
      << game.err();
}

TEST(RunContextViews, ThePersonasRecordsAreHisCopiesAndOthersAreAsStored) {
  TestGame game("rec 2\nprec 3\n");
  game.put_planet(1, planet_bytes("One", 7));
  game.put_planet(3, planet_bytes("Zor", 2));
  RunContext& ctx = game.ctx();
  ctx.persona_planet.set_name("Held");  // the copy, changed in memory only
  ctx.persona.set_location(1234);
  const std::optional<gamedb::PlanetView> held = ctx.view_planet(3);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->name_view(), "Held");
  EXPECT_EQ(held->bytes().data(), ctx.persona_planet.bytes.data()) << "the copy, not a copy of it";
  EXPECT_EQ(ctx.view_trader(2)->location(), 1234);
  const std::optional<gamedb::PlanetView> one = ctx.view_planet(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->name_view(), "One");
  EXPECT_EQ(one->owner(), 7);
  EXPECT_EQ(one->sector(), 40);
  EXPECT_EQ(one->bytes()[4], 'x') << "as stored: the stray byte a read would end";
  EXPECT_FALSE(ctx.view_planet(0)) << "outside the table";
  EXPECT_FALSE(ctx.view_trader(152)) << "outside the table";
  EXPECT_FALSE(ctx.trouble.damaged()) << game.err();
}

// A trader's copy for the command: the persona's copy for him, every other trader with his
// texts ended as a read ends them, from the file before any name search and from the trader
// table after one; a trader written since is copied as written, and a number outside the
// table gives nothing and leaves the copy as it was.
TEST(RunContextCopyTrader, FromTheFileOrTheKeptTableAlwaysAsRead) {
  TestGame game("rec 2\nprec 3\n");
  game.put_trader(5, planet_bytes("Ann", 0));  // the stray 'x' after the name
  RunContext& ctx = game.ctx();
  ctx.persona.set_location(1234);
  const gamedb::TraderRecord read = *ctx.load_trader(5);
  ASSERT_EQ(read.bytes[4], 0) << "a read ends the name";

  gamedb::TraderRecord copy;
  ASSERT_TRUE(ctx.copy_trader(5, copy));
  EXPECT_EQ(copy.bytes, read.bytes) << "before a name search";
  ASSERT_TRUE(ctx.copy_trader(2, copy));
  EXPECT_EQ(copy.location(), 1234) << "the persona's copy";

  ASSERT_NE(ctx.db.traders().size(), 0u);
  ASSERT_NE(ctx.db.traders_held(), nullptr);
  gamedb::TraderRecord other;
  ASSERT_TRUE(ctx.copy_trader(5, other));
  EXPECT_EQ(other.bytes, read.bytes) << "from the table";
  ASSERT_TRUE(ctx.copy_trader(2, other));
  EXPECT_EQ(other.location(), 1234) << "the persona's copy, not the table's record";

  gamedb::TraderRecord renamed = read;
  renamed.set_name("Bea");
  renamed.set_location(77);
  ASSERT_TRUE(ctx.db.write_record(5, renamed));
  ASSERT_TRUE(ctx.copy_trader(5, other));
  EXPECT_EQ(other.name(), "Bea");
  EXPECT_EQ(other.location(), 77);

  gamedb::TraderRecord untouched = read;
  EXPECT_FALSE(ctx.copy_trader(152, untouched));
  EXPECT_FALSE(ctx.copy_trader(1, untouched));
  EXPECT_EQ(untouched.bytes, read.bytes);
  EXPECT_FALSE(ctx.trouble.damaged()) << game.err();
}

}  // namespace
}  // namespace context
