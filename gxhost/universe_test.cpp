// The promises of a new game: whole files of the right sizes, a warp graph that joins every
// sector and lists each warp both ways, ports each in one sector, the persona and his planet
// where Orvantis expects them, and a configuration that sets every key.
#include "gxhost/universe.h"

#include <gtest/gtest.h>

#include <queue>
#include <set>
#include <sstream>

#include "context/config.h"
#include "gxhost/fingerprint.h"
#include "tests/support/memory_file.h"

namespace gxhost {
namespace {

using namespace gamedb;

// Seeds and persona slots that the invariants must hold for, whatever the draws.
const UniverseOptions kCases[] = {{1, 2}, {kDefaultSeed, 2}, {12345, 77}, {0xffffffffu, 151}};

// Fixture for the TEST_P cases. GoogleTest builds a fresh fixture for each test and parameter, so
// SetUp makes the universe anew and no test sees what another did to u. The helpers turn a sector,
// planet or trader number into its record in gxdata.dat.
class UniverseInvariants : public ::testing::TestWithParam<UniverseOptions> {
 protected:
  void SetUp() override { u = make_universe(GetParam()); }
  // The number comes as an optional, and an empty one must not reach this dereference. at() throws
  // for a number past the last record. The record is returned by value, so nothing done to the
  // result changes u.
  GameRecord rec(std::optional<std::uint16_t> n) const { return u.records.at(*n); }
  SectorRecord sector(int s) const { return SectorRecord(rec(sector_record(s))); }
  PlanetRecord planet(int p) const { return PlanetRecord(rec(planet_record(p))); }
  TraderRecord trader(int t) const { return TraderRecord(rec(trader_record(t))); }
  HeaderRecord header() const { return HeaderRecord(u.records.at(0)); }
  Universe u;
};

// Each listed name found once, together with equal counts, means the map holds exactly the listed
// files. The sizes are then record count times record size, so 1702 is records 0 to 1701.
TEST_P(UniverseInvariants, FilesHaveWholeRecordsOfEveryKind) {
  std::map<std::string, std::string> files = universe_files(u);
  for (const std::string& name : game_file_names()) EXPECT_EQ(files.count(name), 1u) << name;
  EXPECT_EQ(files.size(), game_file_names().size());
  EXPECT_EQ(files["gxdata.dat"].size(), 1702u * 126u);
  EXPECT_EQ(files["aliens.dat"].size(), 41u * 76u);
  EXPECT_EQ(files["ferrengi.dat"].size(), 41u * 70u);
  EXPECT_EQ(files["gxsmf.dat"].size() % 186u, 0u);
  EXPECT_GT(files["gxsmf.dat"].size(), 0u);
  EXPECT_EQ(files["galabank.dat"].size(), 151u * 6u);  // traders 1 to 151
  // operator[] would add an empty string for a missing name, so this check relies on the loop
  // above having shown that the file is there.
  EXPECT_EQ(files["gxloans.dat"].size(), 0u);
  // The records land at n * 126: record 1's current_day at byte 126 + 104.
  StateRecord state(u.records[1]);
  // Only the low byte is compared, at byte 230 of the file. A current day of 300 is 0x012C, so
  // 0x2C (44) must stand there. The casts keep a signed char or a negative day from spoiling the
  // comparison.
  EXPECT_EQ(static_cast<std::uint8_t>(files["gxdata.dat"][126 + 104]),
            static_cast<std::uint16_t>(state.current_day()) & 0xff);
}

// Checks each sector's own warp list first, then walks the graph from sector 1. The walk depends
// on the first part, because it uses the warps as indexes.
TEST_P(UniverseInvariants, WarpGraphIsSymmetricBoundedAndConnected) {
  for (int s = 1; s <= kSectorCount; ++s) {
    SectorRecord r = sector(s);
    int n = r.warp_count();
    EXPECT_GE(n, 1) << "sector " << s;
    std::set<int> seen;
    for (int i = 0; i < SectorRecord::kWarpSlots; ++i) {
      int w = r.warp(i);
      // Slots past the warp count must be zero, so a reader that stops at the first zero and one
      // that goes by the count see the same list.
      if (i >= n) {
        EXPECT_EQ(w, 0) << "sector " << s << " slot " << i << " after the end of the list";
        continue;
      }
      // ASSERT leaves the whole test, so a warp out of range never becomes an index in sector(w)
      // below or in the walk.
      ASSERT_GE(w, 1) << "sector " << s;
      ASSERT_LE(w, kSectorCount) << "sector " << s;
      EXPECT_NE(w, s) << "sector " << s << " warps to itself";
      EXPECT_TRUE(seen.insert(w).second) << "sector " << s << " lists " << w << " twice";
      SectorRecord back = sector(w);
      bool listed = false;
      // Looks for s in the list of the sector it warps to: if 5 lists 9, then 9 must list 5.
      for (int j = 0; j < back.warp_count(); ++j) listed |= back.warp(j) == s;
      EXPECT_TRUE(listed) << s << " -> " << w << " but not back";
    }
  }
  // One element more than there are sectors, so that sector numbers from 1 index it directly and
  // element 0 stays unused.
  std::vector<bool> reached(kSectorCount + 1, false);
  std::queue<int> todo;
  todo.push(1);
  reached[1] = true;
  int count = 1;
  while (!todo.empty()) {
    SectorRecord r = sector(todo.front());
    todo.pop();
    for (int i = 0; i < r.warp_count(); ++i) {
      const auto to = static_cast<std::size_t>(r.warp(i));  // 1 to 1000, as checked above
      if (!reached[to]) {
        // Marked when queued and not when taken out, so a sector that several neighbours list is
        // queued and counted once.
        reached[to] = true;
        ++count;
        todo.push(r.warp(i));
      }
    }
  }
  // As warps go both ways, reaching every sector from sector 1 means that any sector can reach any
  // other.
  EXPECT_EQ(count, kSectorCount);
}

TEST_P(UniverseInvariants, EveryPortStandsInExactlyOneSector) {
  std::map<int, int> where;
  for (int s = 1; s <= kSectorCount; ++s) {
    int p = sector(s).port();
    if (p == 0) continue;
    ASSERT_GE(p, 1);
    ASSERT_LE(p, kPortCount);
    // Must come before the assignment, which would itself create the key.
    EXPECT_EQ(where.count(p), 0u) << "port " << p << " in two sectors";
    where[p] = s;
  }
  // The ports found are distinct and within 1 to kPortCount, so this many of them means that no
  // port is left without a sector.
  EXPECT_EQ(where.size(), static_cast<std::size_t>(kPortCount));
  for (int p = 1; p <= kPortCount; ++p) {
    EXPECT_FALSE(PortRecord(rec(port_record(p))).name().empty()) << "port " << p;
  }
}

TEST_P(UniverseInvariants, PersonaIsLandedOnHisPlanetInAnAcceptableSector) {
  EXPECT_EQ(u.persona, GetParam().persona);
  TraderRecord zor = trader(u.persona);
  EXPECT_EQ(zor.name(), "Zor Menth");
  PlanetRecord home = planet(u.persona_planet);
  EXPECT_EQ(home.owner(), u.persona);
  EXPECT_GE(home.sector(), 11);
  EXPECT_LE(home.sector(), 1000);
  EXPECT_NE(home.sector(), header().off_limits_sector());
  // A location above 1000 means landed: the sector plus 1000. With a planet in sector 345, the
  // persona's location is 1345.
  EXPECT_EQ(zor.location(), home.sector() + 1000);
  SectorRecord there = sector(home.sector());
  // Either the sector holds no fighters or they are his own, with both owner and team set to his
  // trader number.
  EXPECT_TRUE(there.fighters() == 0 ||
              (there.fighter_owner() == u.persona && there.fighter_team() == u.persona));
  EXPECT_GT(home.credits(), 0.0);
  // The persona owns no other planet, and nobody else is called Zor Menth.
  for (int p = 1; p <= kPlanetCount; ++p) {
    if (p != u.persona_planet) {
      EXPECT_NE(planet(p).owner(), u.persona) << "planet " << p;
    }
  }
  for (int t = kTraderFirst; t <= kTraderLast; ++t) {
    if (t != u.persona) {
      EXPECT_NE(trader(t).name(), "Zor Menth") << "trader " << t;
    }
  }
}

// Works in three passes that build on each other: traders in play are collected first, planet
// owners are checked against them, and landed traders are then checked against the planets'
// sectors.
TEST_P(UniverseInvariants, TradersPlanetsAndOwnersFitTogether) {
  std::set<int> in_play;
  std::set<std::string> names;
  int empty = 0;
  for (int t = kTraderFirst; t <= kTraderLast; ++t) {
    TraderRecord r = trader(t);
    // Location 0 marks an empty trader slot. Its name is not checked, and its number may not own a
    // planet.
    if (r.location() == 0) {
      ++empty;
      continue;
    }
    in_play.insert(t);
    EXPECT_FALSE(r.name().empty()) << "trader " << t;
    EXPECT_TRUE(names.insert(r.name()).second) << "two traders called " << r.name();
    EXPECT_GE(r.location(), 1);
    EXPECT_LE(r.location(), 2000);
  }
  EXPECT_GT(empty, 0);
  EXPECT_GT(in_play.size(), 50u);

  std::set<std::string> planet_names;
  std::set<int> planet_sectors;
  int missing = 0, owned_by_players = 0;
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord r = planet(p);
    // Sector 0 marks a planet that does not exist, so its name and owner are left out of the
    // checks.
    if (r.sector() == 0) {
      ++missing;
      continue;
    }
    EXPECT_LE(r.sector(), 1000);
    EXPECT_TRUE(planet_names.insert(r.name()).second) << "two planets called " << r.name();
    EXPECT_EQ(r.name().find(' '), std::string::npos) << "planet names are one word";
    planet_sectors.insert(r.sector());
    int o = r.owner();
    // 0, -1 and -2 are the owners accepted that are not traders; any other owner must be a trader
    // in play.
    EXPECT_TRUE(o == 0 || o == -1 || o == -2 || in_play.count(o) != 0)
        << "planet " << p << " owner " << o;
    if (o > 0 && o != u.persona) ++owned_by_players;
  }
  EXPECT_GT(missing, 0);
  EXPECT_GT(owned_by_players, 50);
  // A landed trader is in a sector that has a planet.
  for (int t : in_play) {
    int loc = trader(t).location();
    // Location 1345 needs a planet in sector 345. Locations up to 1000 are in space and need none.
    if (loc > 1000) {
      EXPECT_EQ(planet_sectors.count(loc - 1000), 1u) << "trader " << t;
    }
  }
}

TEST_P(UniverseInvariants, HeaderStateAndFightersAreWhereTheGameKeepsThem) {
  HeaderRecord h = header();
  EXPECT_GE(h.no_rename_sector(), 11);
  EXPECT_LE(h.no_rename_sector(), 1000);
  EXPECT_GE(h.off_limits_sector(), 11);
  EXPECT_LE(h.off_limits_sector(), 1000);
  EXPECT_NE(h.no_rename_sector(), h.off_limits_sector());
  EXPECT_GT(StateRecord(u.records[1]).current_day(), 0);

  int player_fighters = 0, fleets = 0;
  for (int s = 1; s <= kSectorCount; ++s) {
    SectorRecord r = sector(s);
    if (r.fighters() == 0) continue;
    EXPECT_GE(s, 11) << "no fighters in the first ten sectors";
    // Fighters of owner -1 must have team -1 too, and 500 or more of them in one sector count as a
    // fleet. Other fighters carry the same number as owner and team.
    if (r.fighter_owner() == -1) {
      EXPECT_EQ(r.fighter_team(), -1);
      if (r.fighters() >= 500) ++fleets;
    } else {
      EXPECT_EQ(r.fighter_owner(), r.fighter_team());
      // The persona's own fighters don't count, so the check below needs some that belong to
      // another owner.
      if (r.fighter_owner() != u.persona) ++player_fighters;
    }
  }
  EXPECT_GT(player_fighters, 0);
  EXPECT_GE(fleets, 2) << "the fleet rumour needs sectors to name";
  EXPECT_GE(sector(h.off_limits_sector()).fighters(), 500);
}

TEST_P(UniverseInvariants, RostersHoldPlausibleHandsSomeAlreadyAtWork) {
  ASSERT_EQ(u.aliens.size(), 41u);
  ASSERT_EQ(u.ferrengi.size(), 41u);
  int rented = 0, working_alien = 0, hired = 0, working_ferrengi = 0, free_alien = 0,
      free_ferrengi = 0;
  for (int i = 0; i <= 40; ++i) {
    const AlienRecord& a = u.aliens[static_cast<std::size_t>(i)];
    EXPECT_FALSE(a.name().empty());
    // Bytes 0 and 26 may be at most 25, the number of bytes that lie between them.
    EXPECT_LE(a.bytes[0], 25);
    EXPECT_LE(a.bytes[26], 25);
    EXPECT_NE(a.tag(), 0);
    if (a.ship_name() == "ZorRent") {
      EXPECT_GE(i, 1) << "record 0 is never rented";
      ++rented;
      // A rented alien counts as working when its tag equals the saved one and it is in a sector.
      // Its work planet must then belong to whoever rents it.
      if (a.tag() == a.saved_tag() && a.sector() > 0) {
        ++working_alien;
        EXPECT_EQ(planet(a.work_planet()).owner(), a.renter());
      }
    } else if (i >= 1 && a.sector() != 0 && a.holds() >= 5) {
      ++free_alien;
    }
    const FerrengiRecord& f = u.ferrengi[static_cast<std::size_t>(i)];
    EXPECT_FALSE(f.name().empty());
    EXPECT_LE(f.bytes[0], 25);
    EXPECT_LE(f.bytes[26], 25);
    if (f.ship_name() == "ZorHire") {
      EXPECT_GE(i, 1) << "record 0 is never hired";
      ++hired;
      EXPECT_EQ(f.grudge1(), f.hunted_trader());
      if (f.tag() == f.saved_tag() && f.sector() > 0 && f.condition1() >= 0 &&
          f.condition2() >= 0) {
        ++working_ferrengi;
      }
    } else if (i >= 1 && f.sector() > 0 && f.condition1() > 0 && f.condition2() >= 0) {
      ++free_ferrengi;
    }
  }
  EXPECT_EQ(rented, 2);
  // Two rented and exactly one working means the other fails the working test, so a new game shows
  // both states. The ferrengi counts below do the same.
  EXPECT_EQ(working_alien, 1);
  EXPECT_EQ(hired, 2);
  EXPECT_EQ(working_ferrengi, 1);
  EXPECT_GT(free_alien, 0) << "AL needs an alien to rent";
  EXPECT_GT(free_ferrengi, 0) << "FE needs a ferrengi to hire";
}

TEST_P(UniverseInvariants, MessagesNewsAndBankAreInTheGamesFormats) {
  for (const MessageRecord& m : u.messages) {
    EXPECT_NE(m.to(), u.persona) << "a fresh game leaves the persona nothing to serve";
    EXPECT_NE(m.from(), u.persona);
    EXPECT_EQ(m.bytes[165], 11);
    EXPECT_EQ(m.bytes[177], 8);
    // substr(0, 1) of an empty text gives an empty string, so an empty message fails here without
    // throwing.
    EXPECT_EQ(m.text().substr(0, 1), "~");
  }
  std::istringstream news(u.news);
  std::string line;
  int lines = 0;
  while (std::getline(news, line)) {
    ++lines;
    // The opening mark takes 8 characters and the closing one 7 with its CR, so 16 leaves at least
    // one character of news. ASSERT also keeps size() - 7 below from wrapping round on a short
    // line.
    ASSERT_GE(line.size(), 16u);
    EXPECT_EQ(line.substr(0, 8), "~Z~Z~Z~5");
    // getline removes only the LF, so the CR is still at the end of the line.
    EXPECT_EQ(line.substr(line.size() - 7), "~Z~Z~Z\r");
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(u.convo.substr(0, 16), "~1Zor Menth~2:\r\n");
  EXPECT_EQ(u.convo.substr(u.convo.size() - 4), "\r\n\r\n");
  ASSERT_EQ(u.balances.size(), 151u);
  int with_money = 0;
  for (double b : u.balances) {
    EXPECT_GE(b, 0.0);
    with_money += b > 0;
  }
  EXPECT_GT(with_money, 20);
}

TEST_P(UniverseInvariants, ConfigurationSetsEveryKeyWithACommentOnEachLine) {
  context::Config c;
  std::ostringstream err;
  ASSERT_TRUE(context::parse_configuration(u.config, c, err));
  EXPECT_EQ(err.str(), "") << "no key may be unknown";
  EXPECT_EQ(c.persona_trader, u.persona);
  EXPECT_EQ(c.persona_planet_number, u.persona_planet);
  EXPECT_TRUE(c.persona_planet_moves);
  EXPECT_EQ(c.persona_name, "Zor Menth");
  for (const std::string* t : {&c.board_name, &c.persona_file}) EXPECT_FALSE(t->empty());
  // The braces convert the fields to one type, as the list needs, and would refuse a narrowing
  // conversion. The test is for nonzero, so a negative value passes.
  for (std::int32_t v : {std::int32_t{c.toll},
                         std::int32_t{c.fuel_ore_price},
                         std::int32_t{c.organics_price},
                         std::int32_t{c.equipment_price},
                         std::int32_t{c.colonists_price},
                         std::int32_t{c.shield_price_tens},
                         std::int32_t{c.fighter_price},
                         c.planet_name_price,
                         c.port_name_price,
                         c.sector_name_price,
                         c.alien_rent_price,
                         c.ferrengi_hire_price,
                         std::int32_t{c.fighters_left_chance},
                         std::int32_t{c.fighters_left_min},
                         std::int32_t{c.fighters_left_bound},
                         std::int32_t{c.transfer_tax},
                         std::int32_t{c.savings_interest},
                         std::int32_t{c.loan_interest},
                         std::int32_t{c.repossessed_planet_owner},
                         std::int32_t{c.fleet_rumour_chance},
                         std::int32_t{c.fleet_fighters_min},
                         std::int32_t{c.backups_kept}}) {
    EXPECT_NE(v, 0);
  }
  EXPECT_GT(c.fighters_left_bound, c.fighters_left_min);
  std::istringstream in(u.config);
  std::string line;
  int settings = 0;
  while (std::getline(in, line)) {
    EXPECT_NE(line.find(';'), std::string::npos) << "uncommented: " << line;
    EXPECT_LE(line.size(), 199u);
    // A line that starts with a semicolon is all comment; any other line counts as a setting.
    settings += line[0] != ';';
  }
  // The 28 settings match the fields checked above: 22 numbers, four persona values, the board
  // name and the persona file. A new key needs this count raised and a check of its own.
  EXPECT_EQ(settings, 28);
}

// Runs each TEST_P above once for each entry of kCases; without it they would have no parameters
// to run with.
INSTANTIATE_TEST_SUITE_P(Seeds, UniverseInvariants, ::testing::ValuesIn(kCases));

TEST(Universe, SameSeedSameBytesOtherSeedOtherGame) {
  EXPECT_EQ(universe_files(make_universe({99, 2})), universe_files(make_universe({99, 2})));
  // Compares gxdata.dat alone because other files may be equal for two seeds, as gxloans.dat is
  // empty in both.
  EXPECT_NE(universe_files(make_universe({99, 2}))["gxdata.dat"],
            universe_files(make_universe({100, 2}))["gxdata.dat"]);
}

// A seed makes the same game whatever compiler built gxhost: the fingerprints are those of the
// game the seed makes with g++. (An expression with two draws in it would make the order of
// the draws the compiler's choice: g++ and clang++ work such operands out in other orders.)
TEST(Universe, ASeedMakesTheSameGameWithEveryCompiler) {
  // Any change to what seed 1234 makes, even one more draw, alters these values, and a new file
  // needs an entry, since the maps must match in names as well.
  const std::map<std::string, std::uint64_t> expected = {
      {"aliens.dat", 4264279656140416031u},    {"convo.dat", 10346707996341067591u},
      {"ferrengi.dat", 15437024590560714442u}, {"galabank.dat", 6379305278450132695u},
      {"gxdata.dat", 5351415373270383291u},    {"gxloans.dat", 14695981039346656037u},
      {"gxopeng.dat", 15624352063805336890u},  {"gxsmf.dat", 9723035233992229650u},
      {"orvantis.cfg", 17742761590710718735u},
  };
  EXPECT_EQ(fingerprints(universe_files(make_universe({1234, 2}))), expected);
}

TEST(Universe, WritesEveryFileAndNeverOverwritesAGame) {
  test_support::MemoryFileSystem fs;
  Universe u = make_universe({7, 2});
  std::ostringstream err;
  ASSERT_TRUE(write_universe(fs, u, err)) << err.str();
  EXPECT_EQ(fs.snapshot(), universe_files(u));

  test_support::MemoryFileSystem game;
  // A single file of the game is enough to cause the refusal, even when the other names are free.
  game.put("gxloans.dat", "precious");
  EXPECT_FALSE(write_universe(game, u, err));
  EXPECT_NE(err.str().find("gxloans.dat"), std::string::npos);
  // The snapshot shows that the refusal comes before anything is written: no other file has
  // appeared and the old content is intact.
  EXPECT_EQ(game.snapshot(), (std::map<std::string, std::string>{{"gxloans.dat", "precious"}}));
}

}  // namespace
}  // namespace gxhost
