// The program's command table: each code, in any mix of capitals, reaches its own handler,
// which answers with a reply that no other handler of the table gives to these messages.
#include "run/command_table.h"

#include <gtest/gtest.h>

#include <string>

#include "context/run_account.h"
#include "tests/support/test_game.h"

namespace run {
namespace {

TEST(CommandCodes, EachReachesItsOwnHandler) {
  gxhost::TestGame game("rec 2\nfuel 1\nport 10\nnebu 10\nplan 10\nrent 10\nhire 10\n");
  game.add_trader(5, "Kirk");
  game.add_planet(12, "Haven", 40, 5);
  gamedb::PlanetRecord haven = game.planet(12);
  haven.set_fuel_ore(1000);
  game.put_planet(12, haven);
  const struct {
    const char* text;
    const char* reply;  // the whole reply, or its start before the insult word
  } cases[] = {
      {"~5PO 12 FU 40 Dock", "~5Sector 40 does not have a port, "},
      {"~5ne 12 FU 1 Deep Space", "~5I won't rename sector 1, "},
      {"~5Pl 12 FU 37 Eden", "~5Planet 37 does not exist, "},
      {"~5aL 12 FU 12 FU", "~5No proper aliens are for rent, you'll have to destroy some."},
      {"~5FE 12 FU 40 kirk", "~5No ferrengi can be hired, you'll have to d-stroy some."},
      {"~5it FU 1 12 12", "Goods transferred from 12 to 12."},
      {"~5IN Kirk", "There are no ferrengi grudges against you."},
      {"~5Lo 0", "The galactic bank is not interested in lending nothing."},
      {"~5pb 12", "Debt fulfilled, Haven's reserves: 0."},
  };
  for (const auto& c : cases) game.post(5, c.text);
  ASSERT_EQ(game.run(), 0) << game.err();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const gamedb::MessageRecord reply = game.message(i);
    EXPECT_EQ(reply.text().rfind(cases[i].reply, 0), 0u) << cases[i].text << ": " << reply.text();
    EXPECT_EQ(reply.to(), 5) << cases[i].text;
  }
}

// The night's account lists the commands by the codes of this table, in its order, so that
// none is counted as "other".
TEST(CommandCodes, AreTheCodesTheAccountListsInItsOrder) {
  ASSERT_EQ(std::size(command_codes), context::kAccountCodes.size());
  for (std::size_t i = 0; i < context::kAccountCodes.size(); ++i) {
    EXPECT_EQ(command_codes[i].code, context::kAccountCodes[i]) << i;
  }
}

}  // namespace
}  // namespace run
