// The persona's day stamp and the walk of the persona's planet through small hand-made warp
// graphs, with the records placed and checked as bytes at their offsets.
#include "hands/relocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "context/random.h"
#include "tests/support/test_game.h"

namespace hands {
namespace {

using gamedb::GameRecord;
using test_support::TestGame;

// Offsets of the fields the walk uses, from the record tables.
constexpr std::size_t kLastDay = 84, kLocation = 92;               // trader
constexpr std::size_t kOffLimits = 90;                             // header
constexpr std::size_t kCurrentDay = 104;                           // state
constexpr std::size_t kWarps = 84, kFighters = 104, kOwner = 106;  // sector
constexpr std::size_t kTeam = 110, kMode = 118;                    // sector
constexpr std::size_t kPlanetSector = 112, kPlanetOwner = 116;     // planet
constexpr int kRec = 2, kPrec = 5;
constexpr int kOther = 3;  // another player

void poke(GameRecord& r, std::size_t off, int v) {
  r.bytes[off] = static_cast<std::uint8_t>(v & 0xff);
  r.bytes[off + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
int peek(const GameRecord& r, std::size_t off) {
  return static_cast<std::int16_t>(r.bytes[off] | (r.bytes[off + 1] << 8));
}

struct Sector {
  int number;
  std::vector<int> warps;
  int fighters = 0, owner = 0, team = 0;
};

struct Graph {
  std::string config;  // added to "rec 2\nprec 5\n"
  std::vector<Sector> sectors;
  int home = 20;
  int location = 500;
  int off_limits = 0;
  int current_day = 77;
};

// A game whose persona (trader 2) owns planet 5 in sector home, with the sectors given.
std::unique_ptr<TestGame> make_game(const Graph& s) {
  auto game = std::make_unique<TestGame>("rec 2\nprec 5\n" + s.config);
  GameRecord header = game->record(0);
  poke(header, kOffLimits, s.off_limits);
  game->put_record(0, header);
  GameRecord state = game->record(1);
  poke(state, kCurrentDay, s.current_day);
  game->put_record(1, state);
  GameRecord trader = game->record(kRec);
  trader.bytes[0] = 9;
  std::copy_n("Zor Menth", 9, trader.bytes.begin() + 1);
  poke(trader, kLocation, s.location);
  game->put_record(kRec, trader);
  GameRecord planet = game->record(1551 + kPrec);
  poke(planet, kPlanetSector, s.home);
  poke(planet, kPlanetOwner, kRec);
  game->put_record(1551 + kPrec, planet);
  for (const Sector& sec : s.sectors) {
    GameRecord r = game->record(static_cast<std::uint16_t>(151 + sec.number));
    for (std::size_t i = 0; i < sec.warps.size(); ++i) poke(r, kWarps + 2 * i, sec.warps[i]);
    poke(r, kFighters, sec.fighters);
    poke(r, kOwner, sec.owner);
    poke(r, kTeam, sec.team);
    game->put_record(static_cast<std::uint16_t>(151 + sec.number), r);
  }
  return game;
}

struct Outcome {
  int planet_sector;  // in the file after the walk
  std::string debug;
};

// One game for many seeds: before each run the records of the graph, the persona's trader
// and planet are put back as they were made.
class Walker {
 public:
  explicit Walker(const Graph& g) : game_(make_game(g)) {
    keep(kRec);
    keep(1551 + kPrec);
    for (const Sector& sec : g.sectors) {
      if (sec.number >= 1 && sec.number <= 1000) keep(151 + sec.number);
    }
  }
  Outcome relocate(std::uint32_t seed) {
    game_->drop_ctx();
    for (const auto& [n, rec] : kept_) game_->put_record(n, rec);
    std::size_t from = game_->err().size();
    context::RunContext& ctx = game_->ctx();
    ctx.debug = true;
    ctx.random.seed(seed);
    relocate_persona_planet(ctx);
    return {peek(game_->record(1551 + kPrec), kPlanetSector), game_->err().substr(from)};
  }
  TestGame& game() { return *game_; }
  // Puts rec as record n, now and before every later run.
  void put(std::uint16_t n, const GameRecord& rec) {
    game_->put_record(n, rec);
    for (auto& [k, kept] : kept_) {
      if (k == n) kept = rec;
    }
  }

 private:
  void keep(int n) {
    auto u = static_cast<std::uint16_t>(n);
    kept_.emplace_back(u, game_->record(u));
  }
  std::unique_ptr<TestGame> game_;
  std::vector<std::pair<std::uint16_t, GameRecord>> kept_;
};

Outcome relocate(const Graph& g, std::uint32_t seed) { return Walker(g).relocate(seed); }

// A draw of the run's generator as a script gives it: its value modulo among (a choice among
// that many things; among 32768 for the whole draw).
struct Draw {
  int value, among;
};

// The first seed from which the run's generator draws as scripted.
std::uint32_t seed_drawing(const std::vector<Draw>& script) {
  for (std::uint32_t seed = 1; seed < (1u << 30); ++seed) {
    context::Random r(seed);
    bool as_scripted = true;
    for (const Draw& d : script) as_scripted = as_scripted && r.draw() % d.among == d.value;
    if (as_scripted) return seed;
  }
  ADD_FAILURE() << "no seed draws as scripted";
  return 0;
}

// The sectors where the planet ends over many seeds.
std::set<int> ends(const Graph& g, int seeds = 60) {
  Walker w(g);
  std::set<int> seen;
  for (int seed = 1; seed <= seeds; ++seed) {
    seen.insert(w.relocate(static_cast<std::uint32_t>(seed)).planet_sector);
  }
  return seen;
}

TEST(DayStamp, IsWrittenAloneWhenThePlanetDoesNotMove) {
  const char* configs[] = {"", "leave 100\nlmin 5\nlmax 9\n"};  // no move
  for (const char* config : configs) {
    std::unique_ptr<TestGame> game = make_game({config, {{20, {30}}, {30, {20}}}});
    std::string before = test_support::read_file(game->path("gxdata.dat"));
    relocate_persona_planet(game->ctx());
    std::string after = test_support::read_file(game->path("gxdata.dat"));
    // Only the persona's last_day changed: 77 = 0x004d at trader record 2, offset 84.
    std::size_t at = kRec * 126 + kLastDay;
    EXPECT_EQ(after[at], 0x4d);
    EXPECT_EQ(after[at + 1], 0x00);
    after[at] = before[at];
    EXPECT_EQ(after, before) << config;
  }
}

TEST(DayStamp, IsWrittenWithoutAPersonaPlanet) {
  auto game = std::make_unique<TestGame>("rec 2\nmove\n");
  GameRecord state = game->record(1);
  poke(state, kCurrentDay, 1234);
  game->put_record(1, state);
  relocate_persona_planet(game->ctx());
  EXPECT_EQ(peek(game->record(kRec), kLastDay), 1234);
  EXPECT_EQ(game->err(), "");
}

TEST(Walk, EndsInTheOnlyAcceptableSector) {
  // 20 holds another player's fighters; 5 lies below 11; only 30 will do.
  Graph s{"move\n", {{20, {5, 30}, 10, kOther, kOther}, {5, {20}}, {30, {20}}}};
  EXPECT_EQ(ends(s), std::set<int>{30});
}

TEST(Walk, FirstStepFromAOneWarpSectorStaysOrGoes) {
  Graph s{"move\n", {{20, {30}}, {30, {20}}}};
  EXPECT_EQ(ends(s), (std::set<int>{20, 30}));
}

TEST(Walk, LaterStepFromAOneWarpSectorAlwaysTakesItsWarpAndPrintsThePath) {
  // 20 and 40 are held by another player. From 20 the first step may stay on 20; the next
  // step from 20 must take its one warp.
  Graph s{"move\n", {{20, {40}, 3, kOther, kOther}, {40, {50}, 3, kOther, kOther}, {50, {40}}}};
  Walker w(s);
  std::set<std::string> paths;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Outcome o = w.relocate(seed);
    EXPECT_EQ(o.planet_sector, 50);
    paths.insert(o.debug);
  }
  EXPECT_EQ(paths,
            (std::set<std::string>{
                "DEBUG : Move Zorplanet\nDEBUG : Zorplanetsector: 40  50  final : 50\n",
                "DEBUG : Move Zorplanet\nDEBUG : Zorplanetsector: 20  40  50  final : 50\n"}));
}

TEST(Walk, EverySlotOfASixWarpListAndTheHomeSectorAreCandidates) {
  Graph s{"move\n",
          {{20, {31, 32, 33, 34, 35, 36}},
           {31, {20}},
           {32, {20}},
           {33, {20}},
           {34, {20}},
           {35, {20}},
           {36, {20}}}};
  EXPECT_EQ(ends(s, 200), (std::set<int>{20, 31, 32, 33, 34, 35, 36}));
}

TEST(Walk, EndOfListOnALaterStepMeansTheFirstWarp) {
  // 20 is held; from 40 (held, warps 60 then 50) the end-of-list choice is 60, never 40: two
  // of the three choices from 40 lead to 60. The first step from 20 picks 40 or, at the end of
  // its list, 20 itself; a later step from 20 takes 40 either way.
  Graph s{
      "move\n",
      {{20, {40}, 3, kOther, kOther}, {40, {60, 50}, 3, kOther, kOther}, {50, {40}}, {60, {40}}}};
  const struct {
    std::vector<Draw> script;  // the choices of the steps, in order
    const char* path;
    int end;
  } cases[] = {
      {{{0, 2}, {0, 3}}, "40  60", 60},
      {{{0, 2}, {1, 3}}, "40  50", 50},
      {{{0, 2}, {2, 3}}, "40  60", 60},  // the end of 40's list
      {{{1, 2}, {0, 2}, {0, 3}}, "20  40  60", 60},
      {{{1, 2}, {0, 2}, {1, 3}}, "20  40  50", 50},
      {{{1, 2}, {0, 2}, {2, 3}}, "20  40  60", 60},
      {{{1, 2}, {1, 2}, {0, 3}}, "20  40  60", 60},
      {{{1, 2}, {1, 2}, {1, 3}}, "20  40  50", 50},
      {{{1, 2}, {1, 2}, {2, 3}}, "20  40  60", 60},  // the end of the list, twice
  };
  Walker w(s);
  for (const auto& c : cases) {
    const std::uint32_t seed = seed_drawing(c.script);
    Outcome o = w.relocate(seed);
    EXPECT_EQ(o.planet_sector, c.end) << c.path;
    EXPECT_EQ(o.debug, "DEBUG : Move Zorplanet\nDEBUG : Zorplanetsector: " + std::string(c.path) +
                           "  final : " + std::to_string(c.end) + "\n")
        << "seed " << seed;
  }
}

// The walk from a held sector 20 whose one warp leads to the candidate and back: an
// acceptable candidate is the new home; otherwise the walk goes round until its bound and
// the planet stays.
TEST(Walk, AcceptsOnlySectorsInRangeNotOffLimitsAndFreeOfOthersFighters) {
  struct Case {
    const char* what;
    int number, fighters, owner, team, off_limits;
    bool accepted;
  } cases[] = {
      {"empty", 30, 0, 0, 0, 0, true},
      {"another player's fighters", 30, 5, kOther, kOther, 0, false},
      {"the persona's own fighters", 30, 5, kRec, kRec, 0, true},
      {"owner is the persona, team is not", 30, 5, kRec, kOther, 0, false},
      {"team is the persona, owner is not", 30, 5, kOther, kRec, 0, false},
      {"ferrengi fighters", 30, 5, -1, -1, 0, false},
      {"a negative fighter count", 30, -5, kOther, kOther, 0, false},
      {"off limits", 30, 0, 0, 0, 30, false},
      {"another sector off limits", 30, 0, 0, 0, 31, true},
      {"sector 10", 10, 0, 0, 0, 0, false},
      {"sector 11", 11, 0, 0, 0, 0, true},
      {"sector 1000", 1000, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    Graph s{"move\n",
            {{20, {c.number}, 3, kOther, kOther}, {c.number, {20}, c.fighters, c.owner, c.team}}};
    s.off_limits = c.off_limits;
    Outcome o = relocate(s, 7);
    EXPECT_EQ(o.planet_sector, c.accepted ? c.number : 20) << c.what;
    if (!c.accepted) {
      EXPECT_NE(o.debug.find("\nDEBUG : Zorplanet stays in sector 20\n"), std::string::npos)
          << c.what;
    }
  }
}

TEST(Walk, PlanetStaysWhenTheWayEndsOrCannotBeRead) {
  struct Case {
    const char* what;
    std::vector<Sector> sectors;
  } cases[] = {
      {"a held home without warps", {{20, {}, 3, kOther, kOther}}},
      {"a held dead end", {{20, {40}, 3, kOther, kOther}, {40, {}, 3, kOther, kOther}}},
      {"a warp outside the sectors", {{20, {1500}, 3, kOther, kOther}}},
      {"a negative warp", {{20, {-4}, 3, kOther, kOther}}},
  };
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
      Graph s{"move\n", c.sectors};
      std::unique_ptr<TestGame> game = make_game(s);
      context::RunContext& ctx = game->ctx();
      ctx.debug = true;
      ctx.random.seed(seed);
      relocate_persona_planet(ctx);
      EXPECT_EQ(peek(game->record(1551 + kPrec), kPlanetSector), 20) << c.what;
      EXPECT_EQ(ctx.persona_planet.sector(), 20) << c.what;
      EXPECT_EQ(peek(game->record(kRec), kLastDay), 77) << c.what;
      std::string err = game->err();
      EXPECT_NE(err.find("\nDEBUG : Zorplanet stays in sector 20\n"), std::string::npos)
          << c.what << err;
      EXPECT_EQ(err.find("final"), std::string::npos) << c.what;
    }
  }
}

TEST(Walk, AnAcceptableHomeWithoutWarpsKeepsThePlanet) {
  Outcome o = relocate({"move\n", {{20, {}}}}, 3);
  EXPECT_EQ(o.planet_sector, 20);
  EXPECT_EQ(o.debug, "DEBUG : Move Zorplanet\nDEBUG : Zorplanetsector: 20  final : 20\n");
}

TEST(Walk, AnUnreadableSectorRecordKeepsThePlanetAndMarksTheRun) {
  Graph s{"move\n", {{20, {900}, 3, kOther, kOther}}};
  std::unique_ptr<TestGame> game = make_game(s);
  // A read that fails in the middle of a run: only without the run's cache, which has read
  // the whole database by then.
  game->set_caching(context::Caching::kOff);
  context::RunContext& ctx = game->ctx();
  // The database ends before sector 900 once the run has started.
  std::filesystem::resize_file(game->path("gxdata.dat"), (151 + 800) * 126);
  ctx.random.seed(2);
  relocate_persona_planet(ctx);
  EXPECT_EQ(ctx.persona_planet.sector(), 20);
  EXPECT_TRUE(ctx.trouble.damaged());
  EXPECT_EQ(peek(game->record(kRec), kLastDay), 77);
}

TEST(Walk, ThePlanetOutsideTheSectorsStays) {
  for (int home : {1001, -3}) {
    Graph s{"move\nleave 100\nlmin 5\nlmax 6\n", {}};
    s.home = home;
    std::unique_ptr<TestGame> game = make_game(s);
    std::string before = test_support::read_file(game->path("gxdata.dat"));
    context::RunContext& ctx = game->ctx();
    ctx.debug = true;
    relocate_persona_planet(ctx);
    EXPECT_EQ(ctx.persona_planet.sector(), home);
    EXPECT_NE(game->err().find("DEBUG : Zorplanet stays in sector " + std::to_string(home)),
              std::string::npos);
    std::string after = test_support::read_file(game->path("gxdata.dat"));
    after[kRec * 126 + kLastDay] = before[kRec * 126 + kLastDay];
    EXPECT_EQ(after, before) << home;
  }
}

TEST(Walk, ALandedPersonaMovesWithThePlanet) {
  struct Case {
    int location, expected;
  } cases[] = {{1020, 1030}, {1001, 1030}, {2000, 1030}, {20, 20},    {1000, 1000},
               {2001, 2001}, {0, 0},       {-5, -5},     {1500, 1030}};
  for (const Case& c : cases) {
    Graph s{"move\n", {{20, {30}, 3, kOther, kOther}, {30, {20}}}};
    s.location = c.location;
    std::unique_ptr<TestGame> game = make_game(s);
    relocate_persona_planet(game->ctx());
    GameRecord trader = game->record(kRec);
    EXPECT_EQ(peek(trader, kLocation), c.expected) << c.location;
    EXPECT_EQ(peek(trader, kLastDay), 77);
    EXPECT_EQ(peek(game->record(1551 + kPrec), kPlanetSector), 30);
    EXPECT_EQ(game->ctx().persona.location(), c.expected);
  }
}

TEST(Walk, WritesThePersonaCopiesAsTheyStandInMemory) {
  Graph s{"move\n", {{20, {30}, 3, kOther, kOther}, {30, {20}}}};
  std::unique_ptr<TestGame> game = make_game(s);
  context::RunContext& ctx = game->ctx();
  ctx.persona_planet.set_fuel_ore(444);  // a payment taken earlier in the run
  relocate_persona_planet(ctx);
  GameRecord planet = game->record(1551 + kPrec);
  EXPECT_EQ(peek(planet, kPlanetSector), 30);
  EXPECT_EQ(peek(planet, 92), 444);
}

// Fighters left in the old sector 20, which then leads only to 30.
struct Left {
  int fighters, owner, team, mode;
};
class Leaving {
 public:
  Leaving(const std::string& config, int fighters = 0, int owner = 0)
      : walker_({"move\n" + config, {{20, {30}, fighters, owner, owner}, {30, {20}}}}) {
    // A name whose length byte says 3, then a stray byte: the read puts a 0 after the three
    // characters, so that byte shows whether the record went back to the file.
    GameRecord old = walker_.game().record(151 + 20);
    const std::uint8_t name[] = {3, 'A', 'B', 'C', 'X'};
    std::copy(std::begin(name), std::end(name), old.bytes.begin());
    walker_.put(151 + 20, old);
  }
  Left from(std::uint32_t seed) {
    walker_.relocate(seed);
    GameRecord r = walker_.game().record(151 + 20);
    EXPECT_EQ(r.bytes[4], 0) << "the old sector was not written back";
    return {peek(r, kFighters), peek(r, kOwner), peek(r, kTeam), peek(r, kMode)};
  }

 private:
  Walker walker_;
};

TEST(LeaveFighters, ChanceDecidesAndNegativeMeansAlways) {
  struct Case {
    const char* config;
    int least, most;  // how many seeds of 40 leave fighters
  } cases[] = {
      {"", 0, 0},
      {"leave 0\nlmin 10\nlmax 20\n", 0, 0},
      {"leave 100\nlmin 10\nlmax 20\n", 40, 40},
      {"leave 250\nlmin 10\nlmax 20\n", 40, 40},
      {"leave -1\nlmin 10\nlmax 20\n", 40, 40},
      {"leave 50\nlmin 10\nlmax 20\n", 8, 32},
  };
  for (const Case& c : cases) {
    Leaving leaving(c.config);
    int left = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      Left l = leaving.from(seed);
      if (l.fighters != 0) {
        ++left;
        EXPECT_EQ(l.owner, kRec);
        EXPECT_EQ(l.team, kRec);
        EXPECT_EQ(l.mode, 1);
      } else {
        EXPECT_EQ(l.mode, 0);
      }
    }
    EXPECT_GE(left, c.least) << c.config;
    EXPECT_LE(left, c.most) << c.config;
  }
}

TEST(LeaveFighters, CountRunsFromLminBelowLmax) {
  // The chance (a choice among 100, below leave 100 whatever it is), then lmin plus the next
  // draw modulo lmax - lmin.
  Leaving leaving("leave 100\nlmin 10\nlmax 20\n");
  for (int k = 0; k < 10; ++k) {
    const std::uint32_t seed = seed_drawing({{99 - 11 * k, 100}, {k, 10}});
    EXPECT_EQ(leaving.from(seed).fighters, 10 + k) << "seed " << seed;
  }
  // The whole draws at both ends: 0 and 32767 (which is 7 modulo 10).
  EXPECT_EQ(leaving.from(seed_drawing({{0, 100}, {0, 32768}})).fighters, 10);
  EXPECT_EQ(leaving.from(seed_drawing({{0, 100}, {32767, 32768}})).fighters, 17);
}

TEST(LeaveFighters, LmaxNotAboveLminLeavesExactlyLmin) {
  for (const char* config : {"leave 100\nlmin 10\nlmax 10\n", "leave 100\nlmin 10\nlmax 3\n",
                             "leave 100\nlmin 10\nlmax -30000\n"}) {
    Leaving leaving(config);
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      EXPECT_EQ(leaving.from(seed).fighters, 10) << config;
    }
  }
}

TEST(LeaveFighters, JoinTheFightersThereAndStopAt32767) {
  Leaving onto_others("leave 100\nlmin 10\nlmax 12\n", 100, kOther);
  Leaving onto_many("leave 100\nlmin 10\nlmax 12\n", 32760);
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    Left l = onto_others.from(seed);
    EXPECT_TRUE(l.fighters == 110 || l.fighters == 111) << l.fighters;
    EXPECT_EQ(l.owner, kRec);
    EXPECT_EQ(l.team, kRec);
    EXPECT_EQ(onto_many.from(seed).fighters, 32767);
  }
}

TEST(LeaveFighters, MakeTheOldSectorAcceptable) {
  // 20 is held by another player; the fighters left there make it the persona's, so the
  // first step may end on it.
  EXPECT_EQ(
      ends({"move\nleave 100\nlmin 1\nlmax 2\n", {{20, {30}, 3, kOther, kOther}, {30, {20}}}}),
      (std::set<int>{20, 30}));
}

}  // namespace
}  // namespace hands
