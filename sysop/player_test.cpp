// orvantis --player against a small game whose figures are laid down byte by byte: one
// player's lines, the names that match nobody or several, and a directory left as it was.
#include "sysop/player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "context/exit_status.h"
#include "gamedb/record.h"
#include "storage/platform.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace sysop {
namespace {

struct Shown {
  int status;
  std::string out, err;
};

// Game day 100, loans at 1 percent. The persona is Zor Menth (2). Ann (3) is landed on a
// planet in sector 40 and owns Haven (12) and Eden (13); Joanna (4) owns Rock (14); Bo^[b (5)
// has an escape in his name. Ann saves 10000 credits and has owed 1234 since day 88 (12
// days: warned, a bounty at 15 days). The persona has answered her once and Joanna once;
// ferrengi 4 (Hexarax) holds two grudges against her, ferrengi 7 (Vorl) one, ferrengi 9 one
// against Joanna.
class PlayerGame : public ::testing::Test {
 protected:
  PlayerGame() : game("rec 2\nloan 100\n") {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(100);
    game.put_record(1, state);
    game.add_trader(2, "Zor Menth", 500);
    game.add_trader(3, "Ann", 1040);
    gamedb::TraderRecord ann = game.trader(3);
    ann.set_last_day(98);
    game.put_trader(3, ann);
    game.add_trader(4, "Joanna", 77);
    game.add_trader(5,
                    "Bo\x1b"
                    "b",
                    78);
    game.add_planet(12, "Haven", 40, 3);
    gamedb::PlanetRecord haven = game.planet(12);
    haven.set_fuel_ore(200);
    haven.set_credits(5000.0);
    game.put_planet(12, haven);
    game.add_planet(13, "Eden", 41, 3);
    game.add_planet(14, "Rock", 42, 4);

    // galabank.dat: Ann's account at (3 - 1) * 6, the six-byte real of 10000 (exponent 0x8e,
    // mantissa 0.220703125).
    const std::uint8_t savings[6] = {0x8e, 0x00, 0x00, 0x00, 0x40, 0x1c};
    gxhost::write_bytes(game.path("galabank.dat"), 12, savings, 6);
    // gxloans.dat: Ann's record at 3 * 10, day 88 and then 1234.0 as a little-endian double.
    const std::uint8_t loan[10] = {0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x93, 0x40};
    gxhost::write_bytes(game.path("gxloans.dat"), 30, loan, 10);

    game.post(3, "~2IN");                                     // a command, not the persona's
    game.post(2, "~5I took 20 holds of ore from Haven.", 3);  // the persona's reply to Ann
    game.post(2, "~5Pay back, Joanna!", 4);

    // ferrengi.dat: 70-byte records, a name (length byte and text) and the grudges at 62,
    // 64 and 66.
    auto ferrengi = [&](int n, const char* name, std::int16_t g1, std::int16_t g2,
                        std::int16_t g3) {
      std::uint8_t r[70] = {};
      r[0] = static_cast<std::uint8_t>(std::string(name).size());
      for (std::size_t i = 0; name[i] != '\0'; ++i) r[1 + i] = static_cast<std::uint8_t>(name[i]);
      const std::int16_t g[3] = {g1, g2, g3};
      for (int i = 0; i < 3; ++i) {
        r[62 + 2 * i] = static_cast<std::uint8_t>(g[i] & 0xff);
        r[63 + 2 * i] = static_cast<std::uint8_t>((g[i] >> 8) & 0xff);
      }
      gxhost::write_bytes(game.path("ferrengi.dat"), static_cast<std::uint64_t>(n) * 70, r, 70);
    };
    ferrengi(4, "Hexarax", 3, 0, 3);
    ferrengi(7, "Vorl", 0, 3, 0);
    ferrengi(9, "Kesh", 4, 0, 0);
  }

  Shown player(const std::string& piece) {
    std::ostringstream out, err;
    const int status = show_player(game.file_system(), out, err, game.dir(), game.dir(), piece);
    return {status, out.str(), err.str()};
  }

  gxhost::TestGame game;
};

TEST_F(PlayerGame, TellsThePlayersStandingAndChangesNothing) {
  const auto before = test_support::snapshot(game.dir());
  const Shown s = player("ANN");  // Joanna's name holds it too: the whole name wins
  EXPECT_EQ(s.status, context::kExitClean) << s.err;
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.out,
            "Player: Ann, trader 3, landed on a planet in sector 40; last active on game day 98 "
            "(today is game day 100).\n"
            "Credits: 5000 on his planets, 10000 in savings.\n"
            "Planets: 2\n"
            "  12 Haven in sector 40: 5000 credits, 200 fuel ore, 0 organics, 0 equipment, 0 "
            "colonists, 0 fighters, 0 shields.\n"
            "  13 Eden in sector 41: 0 credits, 0 fuel ore, 0 organics, 0 equipment, 0 "
            "colonists, 0 fighters, 0 shields.\n"
            "Savings: 10000 credits in galabank.dat.\n"
            "Loan: 1234 credits owed since game day 88, 12 days; stage warned (charged interest "
            "and warned), 1.00 percent interest at each maintenance.\n"
            "  Next: stage bounty at 15 days, on game day 103 (the maintenance 3 days from "
            "now), unless he pays back.\n"
            "Persona's messages to him in gxsmf.dat: 1\n"
            "  1  06/06/05 14h 22m 31s  I took 20 holds of ore from Haven.\n"
            "Ferrengi grudges against him: 3: Hexarax (ferrengi 4) 2, Vorl (ferrengi 7) 1.\n");
  EXPECT_EQ(test_support::snapshot(game.dir()), before);
}

// A debtor at each stage: what comes next, and when; none past the last stage.
TEST_F(PlayerGame, TheLoanSaysItsStageAndWhatComesNext) {
  struct Case {
    std::uint8_t day;
    const char* loan;
  } cases[] = {
      {95,
       "Loan: 1234 credits owed since game day 95, 5 days; stage owing (charged interest only), "
       "1.00 percent interest at each maintenance.\n"
       "  Next: stage warned at 10 days, on game day 105 (the maintenance 5 days from now), "
       "unless he pays back.\n"},
      {81,
       "Loan: 1234 credits owed since game day 81, 19 days; stage bounty (charged interest, and "
       "a bounty is put on him), 1.00 percent interest at each maintenance.\n"
       "  Next: stage fighters at 20 days, on game day 101 (the maintenance 1 day from now), "
       "unless he pays back.\n"},
      {70,
       "Loan: 1234 credits owed since game day 70, 30 days; stage repossession (charged "
       "interest, fighters are sent, and his credits, goods and a planet are taken), 1.00 "
       "percent interest at each maintenance.\n"
       "  Next: the same at each maintenance until he pays back.\n"},
  };
  for (const Case& c : cases) {
    gxhost::write_bytes(game.path("gxloans.dat"), 30, &c.day, 1);
    const Shown s = player("Ann");
    EXPECT_EQ(s.status, context::kExitClean) << s.err;
    EXPECT_NE(s.out.find(c.loan), std::string::npos) << s.out;
  }
  const std::uint8_t none[10] = {};
  gxhost::write_bytes(game.path("gxloans.dat"), 30, none, 10);
  EXPECT_NE(player("Ann").out.find("\nLoan: none.\n"), std::string::npos);
}

// Nobody, or several: the lines on the error stream, nothing on standard output, status 1.
// Names from the files are shown in caret notation; the persona is no player.
TEST_F(PlayerGame, ANameThatMatchesNobodyOrSeveralSaysSo) {
  struct Case {
    const char* piece;
    const char* err;
  } cases[] = {
      {"xyz", "No player's name holds \"xyz\".\n"},
      {"zor", "No player's name holds \"zor\".\n"},
      {"n",
       "2 players' names hold \"n\"; give more of the name:\n"
       "  Ann (trader 3)\n"
       "  Joanna (trader 4)\n"},
      {"o",
       "2 players' names hold \"o\"; give more of the name:\n"
       "  Joanna (trader 4)\n"
       "  Bo^[b (trader 5)\n"},
  };
  for (const Case& c : cases) {
    const Shown s = player(c.piece);
    EXPECT_EQ(s.status, context::kExitTrouble) << c.piece;
    EXPECT_EQ(s.out, "") << c.piece;
    EXPECT_EQ(s.err, c.err) << c.piece;
  }
  const Shown bob = player("b");
  EXPECT_EQ(bob.status, context::kExitClean) << bob.err;
  EXPECT_EQ(bob.out.rfind("Player: Bo^[b, trader 5, in sector 78;", 0), 0u) << bob.out;
}

// A run that holds the lock: try again later, nothing read.
TEST_F(PlayerGame, ARunHoldingTheLockMeansTryAgainLater) {
  std::unique_ptr<storage::File> held =
      game.file_system().open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(held && held->try_lock());
  const Shown s = player("Ann");
  EXPECT_EQ(s.status, context::kExitTryLater);
  EXPECT_EQ(s.out, "");
}

}  // namespace
}  // namespace sysop
