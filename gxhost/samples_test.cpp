// Sample commands fit the game they are made for: the sender owns and can pay from his
// planets, the sectors are ones the commands accept, and the hunted word names one player.
#include "gxhost/samples.h"

#include <gtest/gtest.h>

#include <sstream>

#include "context/config.h"
#include "gxhost/universe.h"
#include "tests/support/memory_file.h"

namespace gxhost {
namespace {

using namespace gamedb;

// Builds whole games in memory, asks sample_commands() for its nine commands and checks them
// against the records each game was written from. words_of() splits a command at its spaces, so
// w[4][3] is the fourth word of the fifth command, and number words are turned back into the
// planet or sector they name. This runs for four seeds. A second test covers the refusals: a
// directory with no files, and a game in which no planet holds enough credits.
std::vector<std::string> words_of(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

class Samples : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Samples, FitTheGameTheyAreMadeFor) {
  Universe u = make_universe({GetParam(), 2});
  test_support::MemoryFileSystem fs;
  std::ostringstream err;
  ASSERT_TRUE(write_universe(fs, u, err));
  std::optional<SampleCommands> s = sample_commands(fs, err);
  ASSERT_TRUE(s) << err.str();
  ASSERT_EQ(s->commands.size(), 9u);
  const char* codes[] = {"PO", "NE", "PL", "AL", "FE", "IT", "IN", "LO", "PB"};
  std::vector<std::vector<std::string>> w;
  for (std::size_t i = 0; i < 9; ++i) {
    w.push_back(words_of(s->commands[i]));
    EXPECT_EQ(w[i][0], codes[i]);
  }
  auto planet = [&](const std::string& n) {
    return PlanetRecord(u.records[*planet_record(std::stoi(n))]);
  };
  auto sector = [&](const std::string& n) {
    return SectorRecord(u.records[*sector_record(std::stoi(n))]);
  };
  HeaderRecord header(u.records[0]);
  TraderRecord sender(u.records[*trader_record(s->sender)]);
  EXPECT_NE(s->sender, u.persona);
  EXPECT_NE(sender.location(), 0);

  PlanetRecord pay = planet(w[0][1]);
  EXPECT_EQ(pay.owner(), s->sender);
  EXPECT_EQ(planet(w[2][3]).owner(), s->sender);
  // The five paid commands must draw on one planet, so that the stock checks below can all be made
  // on pay.
  for (const auto& cmd : {w[0], w[1], w[2], w[3], w[4]}) EXPECT_EQ(cmd[1], w[0][1]);
  EXPECT_EQ(w[5][3], w[0][1]);
  EXPECT_EQ(w[8][1], w[2][3]) << "PB pays from the second planet";
  context::Config c;
  ASSERT_TRUE(context::parse_configuration(u.config, c, err));
  // PO and FE in credits; NE in fuel ore, then IT ships 100.
  EXPECT_GE(pay.credits(), static_cast<double>(c.port_name_price) + c.ferrengi_hire_price);
  // With the prices config() writes into a new game, 20000 credits at 20 a unit make 1000 units of
  // ore, so the planet needs more than 1100.
  EXPECT_GT(pay.fuel_ore(), c.sector_name_price / c.fuel_ore_price + 100);
  EXPECT_GE(pay.equipment(), c.planet_name_price / c.equipment_price);
  EXPECT_GE(pay.organics(), c.alien_rent_price / c.organics_price);

  EXPECT_NE(sector(w[0][3]).port(), 0) << "PO names a sector with a port";
  int ne = std::stoi(w[1][3]);
  EXPECT_GE(ne, 11);
  EXPECT_NE(ne, header.no_rename_sector());
  EXPECT_NE(ne, header.off_limits_sector());
  int guard = std::stoi(w[4][3]);
  EXPECT_GE(guard, 11);
  EXPECT_NE(guard, header.off_limits_sector());
  SectorRecord g = sector(w[4][3]);
  // The guard sector is one without fighters or one already held by ferrengi, who have -1 as both
  // owner and team; a player's fighters there fail the test.
  EXPECT_TRUE(g.fighters() == 0 || (g.fighter_owner() == -1 && g.fighter_team() == -1));

  // The word is found in exactly one trader's name, a player in play who is not the sender.
  std::string word = w[4][4];
  EXPECT_EQ(w[6][1], word);
  auto up = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  int found = 0;
  // Empty slots are searched as well, since some keep the name of a trader who left; a word that
  // also fits such a name fails the location check and the count.
  for (int t = kTraderFirst; t <= kTraderLast; ++t) {
    TraderRecord r(u.records[*trader_record(t)]);
    if (up(r.name()).find(up(word)) == std::string::npos) continue;
    ++found;
    EXPECT_NE(t, s->sender);
    EXPECT_NE(t, u.persona);
    EXPECT_NE(r.location(), 0);
  }
  EXPECT_EQ(found, 1) << word;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Samples, ::testing::Values(1u, kDefaultSeed, 31u, 999u));

TEST(SamplesRefused, WithoutAGameOrWithoutAPlayerWhoCanPay) {
  test_support::MemoryFileSystem none;
  std::ostringstream err;
  EXPECT_FALSE(sample_commands(none, err));
  EXPECT_NE(err.str(), "");

  Universe u = make_universe({5, 2});
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord r(u.records[*planet_record(p)]);
    r.set_credits(1000);  // nobody can pay for a ferrengi any more
    // r is a copy of the planet's record, so the change reaches the game only when it is written
    // back.
    u.records[*planet_record(p)] = r;
  }
  test_support::MemoryFileSystem poor;
  ASSERT_TRUE(write_universe(poor, u, err));
  std::ostringstream why;
  EXPECT_FALSE(sample_commands(poor, why));
  EXPECT_NE(why.str().find("no trader"), std::string::npos) << why.str();
}

}  // namespace
}  // namespace gxhost
