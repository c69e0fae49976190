// A maintenance run of the real program in a game directory: the persona's planet moves with
// the landed persona, a rented alien and a hired ferrengi go to work and are announced, and a
// fleet rumour is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedb/roster.h"
#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using test_support::TestGame;

using e2e::Ran;

Ran run_orvantis(const TestGame& game, const std::vector<std::string>& words) {
  return e2e::orvantis(game.dir(), words);
}

TEST(MaintenanceProgram, MovesThePlanetKeepsTheHandsAtWorkAndTellsARumour) {
  TestGame game("rec 2\nprec 5\nmove\nrepp 100\nrepn 20\n");
  gamedb::StateRecord state(game.record(1));
  state.set_current_day(321);
  game.put_record(1, state);
  game.add_trader(2, "Zor Menth", 1020);  // landed on the persona's planet in sector 20
  game.add_planet(5, "Zorhome", 20, 2);
  game.add_planet(7, "Vega", 40, 9);
  gamedb::SectorRecord home = game.sector(20);  // held by another player; its one warp is 30
  home.set_warp(0, 30);
  home.set_fighters(3);
  home.set_fighter_owner(3);
  home.set_fighter_team(3);
  game.put_sector(20, home);
  gamedb::SectorRecord fleet = game.sector(600);
  fleet.set_fighters(25);
  fleet.set_fighter_owner(-1);
  game.put_sector(600, fleet);

  gamedb::AlienRecord alien;
  alien.bytes[0] = 5;
  std::copy_n("Quarn", 5, alien.bytes.begin() + 1);
  gamedb::mark(alien);
  alien.set_renter(9);
  alien.set_work_planet(7);
  alien.set_colony_goods(2);
  alien.set_saved_tag(4);
  alien.set_tag(4);
  alien.set_sector(40);
  alien.set_holds(15);
  test_support::write_bytes(game.path("aliens.dat"), 76, alien.bytes.data(), 76);
  gamedb::FerrengiRecord ferrengi;
  gamedb::mark(ferrengi);
  ferrengi.set_hirer(9);
  ferrengi.set_guard_sector(300);
  ferrengi.set_saved_tag(6);
  ferrengi.set_tag(6);
  ferrengi.set_hunted_trader(12);
  ferrengi.set_sector(88);
  ferrengi.set_condition1(1);
  test_support::write_bytes(game.path("ferrengi.dat"), 2 * 70, ferrengi.bytes.data(), 70);

  Ran r = run_orvantis(game, {"maint", "debug"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\nRunning maintenance.\nDEBUG : Move Zorplanet\nDEBUG : Zorplanetsector: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" final : 30\nDEBUG : Running Alien & Ferrengi tasks\n"), std::string::npos)
      << r.err;
  // Standard error is a pipe here, not a terminal: each progress line ends with a line feed,
  // and no carriage return runs two lines together in a log.
  EXPECT_NE(r.err.find("DEBUG : Zoractive - Aliens:1 Ferrengi:1\n"
                       "DEBUG : Searching for ferrengi clouds\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;

  EXPECT_EQ(game.planet(5).sector(), 30);
  EXPECT_EQ(game.trader(2).location(), 1030);
  EXPECT_EQ(game.trader(2).last_day(), 321);
  EXPECT_EQ(game.planet(7).colonists_organics(), 15);
  gamedb::FerrengiRecord kept;
  std::vector<std::uint8_t> b = test_support::read_bytes(game.path("ferrengi.dat"), 2 * 70, 70);
  std::copy(b.begin(), b.end(), kept.bytes.begin());
  EXPECT_EQ(kept.sector(), 300);
  EXPECT_EQ(kept.grudge1(), 12);
  EXPECT_EQ(test_support::read_file(game.path("gxopeng.dat")),
            "~Z~Z~Z~5  1 aliens and 1 ferrengi's went to work.~Z~Z~Z\r\n");
  EXPECT_EQ(test_support::read_file(game.path("convo.dat")),
            "~1Zor Menth~2:\r\n~5I've heard rumors that a large Ferrengi Fleet was spotted near "
            "sector 600.\r\n\r\n");
  EXPECT_EQ(gamedb::StateRecord(game.record(1)).last_rumour_sector(), 600);
}

// A sysop rehearses three nights on a sample game: gxhost day stands in for the game's own
// nightly event, and --once-a-day runs the maintenance once per game day, however often it is
// started.
TEST(MaintenanceProgram, GxhostDayRehearsesNightsForOnceADay) {
  test_support::TempDir tmp;
  const std::string game = tmp.path() + "/game";
  ASSERT_EQ(e2e::gxhost({"new", game}).status, 0);
  const auto day = [&] {
    const std::string b = test_support::read_file(game + "/gxdata.dat").substr(230, 2);
    return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
  };
  const int first = day();
  const std::vector<std::string> words = {"--once-a-day", "maint"};
  for (int night = 0; night < 3; ++night) {
    const std::string when = "night " + std::to_string(night + 1);
    Ran ran = e2e::orvantis(game, words);
    EXPECT_EQ(ran.status, 0) << when << ran.err;
    EXPECT_NE(ran.err.find("\nRunning maintenance.\n"), std::string::npos) << when << ran.err;
    EXPECT_NE(ran.err.find(", 1 maintenance pass,"), std::string::npos) << when << ran.err;
    Ran again = e2e::orvantis(game, words);
    EXPECT_EQ(again.status, 0) << when << again.err;
    EXPECT_NE(again.err.find("maintenance already ran on game day " +
                             std::to_string(first + night) + "; --once-a-day skips it"),
              std::string::npos)
        << when << again.err;
    EXPECT_EQ(again.err.find("Running maintenance."), std::string::npos) << when << again.err;
    Ran next = e2e::gxhost({"day", game});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(day(), first + night + 1) << when;
  }
}

}  // namespace
