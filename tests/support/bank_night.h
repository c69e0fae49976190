// A small night of the bank whose figures are worked out by hand, for the history, the status
// and the report page: a saver, a debtor and the persona's planet.
#pragma once

#include <cstring>

#include "tests/support/bank_fixture.h"
#include "tests/support/test_game.h"

namespace test_support {

// The persona (2) has planet 20 "Zor's Rest" in sector 5 with 1000 credits and 30 fuel ore;
// Bob (3) saves 1000 credits, at 10 percent (intr 1000); Cid (5) owes 500 since day 88, 12
// days on the game's day 100 (warned; no loan interest is set, so no collection runs).
struct BankNight {
  BankNight() : game("rec 2\nprec 20\nintr 1000\n") {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(100);
    game.put_record(1, state);
    game.add_planet(20, "Zor's Rest", 5, 2);
    gamedb::PlanetRecord rest = game.planet(20);
    rest.set_credits(1000.0);
    rest.set_fuel_ore(30);
    game.put_planet(20, rest);
    // Trader 3's entry is the third: 1000 credits.
    put_hex(game, "galabank.dat", "00 00 00 00 00 00  00 00 00 00 00 00  8a 00 00 00 00 7a");
    std::uint8_t cid[10] = {88, 0};
    const double owed = 500.0;
    std::memcpy(&cid[2], &owed, 8);
    write_bytes(game.path("gxloans.dat"), 50, cid, 10);
  }

  TestGame game;
};

}  // namespace test_support
