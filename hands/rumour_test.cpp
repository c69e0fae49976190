// The fleet rumour: which sector it names, what it writes to convo.dat and to the state
// record, and when it stays silent.
#include "hands/rumour.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_game.h"

namespace hands {
namespace {

using gamedb::GameRecord;
using gxhost::TestGame;

// Byte offsets of two-byte fields, which the tests place and read directly in the record rather
// than through SectorRecord and the state's accessors.
constexpr std::size_t kFighters = 104, kOwner = 106;  // sector
constexpr std::size_t kLastRumour = 82;               // state record 1

// Stores the low 16 bits of v, low byte first, so -1 goes in as ff ff.
void poke(GameRecord& r, std::size_t off, int v) {
  r.bytes[off] = static_cast<std::uint8_t>(v & 0xff);
  r.bytes[off + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
// The cast to int16_t brings the sign back: ff ff reads as -1, where the bare bytes would give
// 65535.
int peek(const GameRecord& r, std::size_t off) {
  return static_cast<std::int16_t>(r.bytes[off] | (r.bytes[off + 1] << 8));
}

// Sector records start after record 151, so sector 70 is record 221. The record is read first and
// put back, which keeps its other fields as they were.
void put_fleet(TestGame& game, int sector, int fighters, int owner = -1) {
  GameRecord r = game.record(static_cast<std::uint16_t>(151 + sector));
  poke(r, kFighters, fighters);
  poke(r, kOwner, owner);
  game.put_record(static_cast<std::uint16_t>(151 + sector), r);
}

// The expected text of one conversation entry. The speaker's line in front comes from
// append_conversation, since the speech that the rumour hands over starts at "~5".
std::string entry(int sector) {
  return "~1Zor Menth~2:\r\n~5I've heard rumors that a large Ferrengi Fleet was spotted near "
         "sector " +
         std::to_string(sector) + ".\r\n\r\n";
}

// Spreads the rumour in a fresh context (as a new run would) and returns the sector then
// recorded in the file's state record.
int spread(TestGame& game, std::uint32_t seed = 1) {
  // Dropping the context makes the next one take its state from the file, so the last rumour
  // sector has to survive on disk to affect the next call.
  game.drop_ctx();
  context::RunContext& ctx = game.ctx();
  ctx.debug = true;
  ctx.random.seed(seed);
  spread_fleet_rumour(ctx);
  return peek(game.record(1), kLastRumour);
}

// With a chance of 100 the draw, at most 99, never stops the rumour. The first run names 70, whose
// 50 fighters just reach the minimum. The second passes over 70 and names 90. The third stops at
// 70 again, because only the very last sector is remembered, and so 1000 is never reached.
TEST(Rumour, AlternatesBetweenTheTwoLowestFleets) {
  TestGame game("rec 2\nrepp 100\nrepn 50\n");
  put_fleet(game, 10, 500);    // below 11: never named
  put_fleet(game, 40, 49);     // too few
  put_fleet(game, 45, 80, 3);  // another owner's fighters
  put_fleet(game, 70, 50);
  put_fleet(game, 90, 60);
  put_fleet(game, 1000, 60);
  EXPECT_EQ(spread(game), 70);
  EXPECT_EQ(spread(game), 90);
  EXPECT_EQ(game.ctx().account.rumour_sector, 90);  // the night's news tells it
  EXPECT_EQ(spread(game), 70);
  EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), entry(70) + entry(90) + entry(70));
  // Record 1 was written from the state copy: 70 = 0x46 at offset 82.
  std::vector<std::uint8_t> b = gxhost::read_bytes(game.path("gxdata.dat"), 126 + 82, 2);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0x46, 0x00}));
  EXPECT_FALSE(game.ctx().trouble.damaged());
}

// The scan passes over sector 300 and runs to its end without a break, so neither file is written.
// The 300 that spread returns is the value placed here beforehand.
TEST(Rumour, TheOnlyFleetNamedLastTimeGivesNoRumour) {
  TestGame game("rec 2\nrepp 100\n");
  put_fleet(game, 300, 10);
  GameRecord state = game.record(1);
  poke(state, kLastRumour, 300);
  game.put_record(1, state);
  std::string before = gxhost::read_file(game.path("gxdata.dat"));
  EXPECT_EQ(spread(game), 300);
  EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), "");
  EXPECT_EQ(gxhost::read_file(game.path("gxdata.dat")), before);
  EXPECT_EQ(game.err(), "DEBUG : Searching for ferrengi clouds, last: 300\n");
}

// Both sides are compared as 16-bit unsigned numbers: -1 fighters count as 65535 and pass a
// minimum of 30000, while a minimum of -1 is 65535 and turns 32767 away.
TEST(Rumour, FleetSizeIsComparedUnsigned) {
  struct Case {
    const char* what;
    int repn, fighters;
    bool named;
  } cases[] = {
      {"repn 0 names a fleet of no fighters", 0, 0, true},
      {"just enough", 50, 50, true},
      {"one short", 50, 49, false},
      {"a negative count is a large one", 30000, -1, true},
      {"a negative repn is a large one", -1, 32767, false},
      {"a negative repn met by a negative count", -1, -1, true},
  };
  for (const Case& c : cases) {
    TestGame game("rec 2\nrepp 100\nrepn " + std::to_string(c.repn) + "\n");
    put_fleet(game, 500, c.fighters);
    EXPECT_EQ(spread(game), c.named ? 500 : 0) << c.what;
    EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), c.named ? entry(500) : "") << c.what;
  }
}

// The draw runs from 0 to 99 and must be below the chance, taken as unsigned: 0 never passes, 100
// and 1000 do every time, and -1 becomes 65535. For 50 about 20 of 40 are expected, and the wide
// limits leave room for the generator.
TEST(Rumour, ChanceDecides) {
  struct Case {
    const char* config;
    int least, most;  // rumours in 40 runs
  } cases[] = {
      {"rec 2\n", 0, 0},
      {"rec 2\nrepp 0\n", 0, 0},
      {"rec 2\nrepp 100\n", 40, 40},
      {"rec 2\nrepp 1000\n", 40, 40},
      {"rec 2\nrepp -1\n", 40, 40},
      {"rec 2\nrepp 50\n", 8, 32},
  };
  for (const Case& c : cases) {
    TestGame game(c.config);
    put_fleet(game, 20, 5);
    // A second fleet is needed because the sector named last is passed over; with one fleet alone,
    // no run after the first telling could tell another.
    put_fleet(game, 21, 5);
    for (std::uint32_t seed = 1; seed <= 40; ++seed) spread(game, seed);
    std::string convo = gxhost::read_file(game.path("convo.dat"));
    std::size_t told = 0;
    for (std::size_t at = convo.find("~1Zor"); at != std::string::npos;
         at = convo.find("~1Zor", at + 1)) {
      ++told;
    }
    EXPECT_GE(told, static_cast<std::size_t>(c.least)) << c.config;
    EXPECT_LE(told, static_cast<std::size_t>(c.most)) << c.config;
  }
}

// append_conversation fails without creating the file, so the state and the account both keep 0.
// The missing file does not count as damage.
TEST(Rumour, MissingConversationFileKeepsTheLastRumour) {
  TestGame game("rec 2\nrepp 100\n");
  put_fleet(game, 33, 5);
  std::filesystem::remove(game.path("convo.dat"));
  EXPECT_EQ(spread(game), 0);
  EXPECT_FALSE(gxhost::file_exists(game.path("convo.dat")));
  EXPECT_EQ(game.ctx().state.last_rumour_sector(), 0);
  EXPECT_EQ(game.ctx().account.rumour_sector, 0);  // a rumour not told is no news
  EXPECT_FALSE(game.ctx().trouble.damaged());
}

// Passing over sector 12 adds to the open debug line, naming 13 adds nothing, and the line feed
// after the loop closes it.
TEST(Rumour, DebugLinesFollowTheScan) {
  TestGame game("rec 2\nrepp 100\n");
  put_fleet(game, 12, 5);
  put_fleet(game, 13, 5);
  GameRecord state = game.record(1);
  poke(state, kLastRumour, 12);
  game.put_record(1, state);
  spread(game);
  EXPECT_EQ(game.err(), "DEBUG : Searching for ferrengi clouds, last: 12\n");
  EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), entry(13));
}

// No hired hand is set up here, so this also shows that an upkeep with nobody at work still goes
// on to the rumour, and that the sector is still in record 1 when the run has ended.
TEST(Rumour, FollowsTheUpkeepInAMaintenanceRun) {
  TestGame game("rec 2\nrepp 100\n");
  game.add_trader(2, "Zor Menth", 40);
  put_fleet(game, 600, 5);
  EXPECT_EQ(game.run({"maint"}), 0) << game.err();
  EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), entry(600));
  EXPECT_EQ(peek(game.record(1), kLastRumour), 600);
}

}  // namespace
}  // namespace hands
