// AL: the refusals in their order, the alien that qualifies, the six changes at the offsets of
// the alien record, the news line, and what happens to the payment when no alien is rented.
#include "hands/alien_rental.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>

#include "gamedb/roster.h"
#include "tests/support/insult_match.h"
#include "tests/support/test_game.h"

namespace hands {
namespace {

using gamedb::AlienRecord;
using test_support::read_bytes;

constexpr std::int16_t kSender = 5;
// Must agree with the prec line of the configuration below, or the payments would be looked for on
// the wrong planet.
constexpr int kPersonaPlanet = 40;

using test_support::insulting;

// Builds a record as the file holds it: the name's length in byte 0, then its characters with no
// closing zero. The ship name is left unset, so the alien counts as free until gamedb::mark is
// called on it.
AlienRecord alien(const char* name, std::int16_t sector, std::int16_t holds, std::int16_t tag = 0) {
  AlienRecord a;
  a.bytes[0] = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(&a.bytes[1], name, std::strlen(name));
  a.set_sector(sector);
  a.set_holds(holds);
  a.set_tag(tag);
  return a;
}

// A game with the persona (trader 2, planet 40), the sender Mira (trader 5) owning planet 12
// with 500 fuel ore, and planet 37 of another trader to colonise. The rent is 1000 credits, 100
// units of fuel ore.
struct RentalGame {
  RentalGame() : game("rec 2\nprec 40\nrent 1000\nfuel 10\norg 10\n") {
    game.add_trader(2, "Zor Menth");
    game.add_trader(kSender, "Mira");
    game.add_planet(kPersonaPlanet, "Menth Prime", 77, 2);
    game.add_planet(12, "Greenhome", 300, kSender);
    // One rent takes 1000 / 10 = 100 units, so 500 leaves 400 after one rental and 300 after two.
    set_planet(12, [](gamedb::PlanetRecord& p) { p.set_fuel_ore(500); });
    game.add_planet(37, "Haven", 200, 8);
  }
  // Takes a plain function pointer, so a lambda passed here cannot capture anything.
  void set_planet(int p, void (*change)(gamedb::PlanetRecord&)) {
    gamedb::PlanetRecord r = game.planet(p);
    change(r);
    game.put_planet(p, r);
  }
  void put_alien(int n, const AlienRecord& a) {
    // Records are 76 bytes each and numbered from 0: alien 3 starts at byte 228.
    test_support::write_bytes(game.path("aliens.dat"), std::uint64_t(n) * 76, a.bytes.data(), 76);
  }
  std::vector<std::uint8_t> alien_bytes(int n, std::size_t off, std::size_t len) const {
    // off counts from the start of record n, not from the start of the file.
    return read_bytes(game.path("aliens.dat"), std::uint64_t(n) * 76 + off, len);
  }
  // Runs AL with the words after the command word, as the message service would.
  service::Command al(const std::string& words, std::int16_t sender = kSender) {
    context::RunContext& ctx = game.ctx();
    texts.push_back(words);
    service::Command cmd(ctx, sender);
    cmd.reply_to = sender;
    // The sender must already be in the game, since the loaded record is used unchecked. Its name
    // is the one the news line gives the renter.
    cmd.sender_copy = *ctx.load_trader(sender);
    cmd.args = service::Args(texts.back());
    // The handler is called directly, with no end of run after it, so the persona's share of a
    // payment has to be looked for in ctx().persona_planet and not in the file.
    handle_al(cmd);
    return cmd;
  }
  // The aliens, the game data and the news joined together: equal strings before and after a
  // command show that it left all three files as they were.
  std::string files() const {
    return test_support::read_file(game.path("aliens.dat")) +
           test_support::read_file(game.path("gxdata.dat")) +
           test_support::read_file(game.path("gxopeng.dat"));
  }

  test_support::TestGame game;
  // A deque does not move its earlier strings when one is appended, so the words of an earlier
  // command stay in place while later ones are run.
  std::deque<std::string> texts;
};

// Aliens 1 and 2 each fail one condition, being marked and in sector 0. Alien 3 passes with
// exactly 5 holds, and alien 4 would pass too but comes later.
TEST(AlienRental, RentsTheFirstFreeAlienAndWritesItsTermsAndTheNews) {
  RentalGame g;
  AlienRecord rented = alien("Rented", 3, 50);
  gamedb::mark(rented);
  g.put_alien(1, rented);
  g.put_alien(2, alien("Lost", 0, 50));
  g.put_alien(3, alien("Xaarg", 7, 5, 0x0109));
  g.put_alien(4, alien("Later", 7, 50));
  service::Command cmd = g.al("12 FU 37 OR");
  EXPECT_EQ(cmd.reply_text, "~5Xaarg is now working on Haven with 10 holds.");
  EXPECT_EQ(cmd.reply_to, kSender);

  // Ship name: length 7 and the marker; renter 5, work planet 37, colony goods 2 (organics),
  // saved tag 0x0109; holds 10; the tag unchanged.
  const std::vector<std::uint8_t> ship = {7, 'Z', 'o', 'r', 'R', 'e', 'n', 't',  5,
                                          0, 37,  0,   0,   0,   2,   0,   0x09, 0x01};
  // Numbers are stored low byte first. From offset 26 come 8 bytes of ship name, then the renter
  // at 34, the work planet at 36, the goods at 40 and the saved tag at 42.
  EXPECT_EQ(g.alien_bytes(3, 26, 18), ship);
  // Holds are at offset 62 and the tag at 64; 5 + 5 gives 10.
  EXPECT_EQ(g.alien_bytes(3, 62, 4), (std::vector<std::uint8_t>{10, 0, 0x09, 0x01}));
  // The scan stops at the first alien that qualifies, so the next one keeps its 50 holds.
  EXPECT_EQ(g.alien_bytes(4, 62, 2), (std::vector<std::uint8_t>{50, 0}));
  EXPECT_EQ(g.alien_bytes(2, 26, 1), (std::vector<std::uint8_t>{0}));

  // The handler ends the line with a line feed alone; in the news file it stands as carriage
  // return and line feed.
  EXPECT_EQ(test_support::read_file(g.game.path("gxopeng.dat")),
            "~Z~Z~Z~5Xaarg was set to work by Mira.~Z~Z~Z\r\n");
  EXPECT_EQ(g.game.planet(12).fuel_ore(), 400);            // the charged planet written
  EXPECT_EQ(g.game.ctx().persona_planet.fuel_ore(), 100);  // the payment in memory
  EXPECT_EQ(g.game.planet(kPersonaPlanet).fuel_ore(), 0);  // reaches the file at the end
  EXPECT_FALSE(g.game.ctx().trouble.damaged());
}

// Several rows break two rules at once, and the reply shows which is checked first: 13 FU 38 EQ
// names both a planet of another trader and a work planet that does not exist, and the work planet
// is reported. Missing goods are an empty optional, which equals none of the three allowed
// currencies, so they are refused just as colonists are.
TEST(AlienRental, RefusesInTheOrderOfItsStepsAndChangesNothing) {
  struct Case {
    const char* what;
    const char* words;
    const char* prefix;  // then an insult word and "!"
  } cases[] = {
      {"unknown currency, before the goods", "12 XX 37 ZZ",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"no currency at all", "12", "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"colonists are no goods", "12 FU 37 CO", "~5Aliens can only colonise to FU/OR/EQ, "},
      {"credits are no goods", "12 FU 37 CR", "~5Aliens can only colonise to FU/OR/EQ, "},
      {"goods missing", "12 FU 37", "~5Aliens can only colonise to FU/OR/EQ, "},
      {"work planet missing before ownership", "13 FU 38 EQ", "~5Planet 38 does not exist, "},
      {"work planet 0", "12 FU 0 FU", "~5Planet 0 does not exist, "},
      {"work planet not a number", "12 FU x FU", "~5Planet 0 does not exist, "},
      {"work planet beyond the table", "12 FU 151 FU", "~5Planet 151 does not exist, "},
      {"work planet negative", "12 FU -3 FU", "~5Planet -3 does not exist, "},
      {"charged planet of another", "13 FU 37 FU", "~5You do NOT own Elsewhere, "},
      {"charged planet gone", "14 FU 37 FU", "~5You do NOT own Ruin, "},
      {"charged planet beyond the table", "999 FU 37 FU", "~5You do NOT own planet 999, "},
      {"charged planet missing", "", "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"too little to pay", "15 FU 37 FU", "~5There are no 100 units of fuel ore on Poor, "},
  };
  for (const Case& c : cases) {
    RentalGame g;
    g.game.add_planet(13, "Elsewhere", 300, 8);
    // Sector 0 means the planet is gone, so owning it does not help; its record still loads, which
    // is why the reply can give its name.
    g.game.add_planet(14, "Ruin", 0, kSender);
    g.game.add_planet(15, "Poor", 300, kSender);
    // A free alien is waiting, so a refusal that failed to stop the command would show up as a
    // changed file.
    g.put_alien(1, alien("Xaarg", 7, 50));
    std::string before = g.files();
    // Compared apart from the files because a payment reaches this planet in memory first.
    gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
    service::Command cmd = g.al(c.words);
    EXPECT_TRUE(insulting(cmd.reply_text, c.prefix, "!")) << c.what << ": " << cmd.reply_text;
    EXPECT_EQ(g.files(), before) << c.what;
    EXPECT_EQ(g.game.ctx().persona_planet, persona_before) << c.what;
  }
}

// The limits of the choice: any sector but 0 will do, even a negative one, and 5 holds are enough.
// 32765 + 5 = 32770 does not fit in 16 bits and is held at 32767.
TEST(AlienRental, QualifyingAliens) {
  struct Case {
    const char* what;
    AlienRecord candidate;
    bool taken;
    int holds_after;
  } cases[] = {
      {"exactly 5 holds", alien("A", 7, 5), true, 10},
      {"negative sector", alien("A", -4, 20), true, 25},
      {"sector 0", alien("A", 0, 500), false, 500},
      {"4 holds", alien("A", 9, 4), false, 4},
      {"negative holds", alien("A", 9, -6), false, -6},
      {"holds held at 32767", alien("A", 9, 32765), true, 32767},
  };
  for (Case& c : cases) {
    RentalGame g;
    // It meets every condition and stands first in the file, so it would be taken if the scan
    // began at record 0.
    g.put_alien(0, alien("Zero", 7, 50));  // record 0 is never rented
    g.put_alien(6, c.candidate);
    service::Command cmd = g.al("12 FU 37 FU");
    AlienRecord after;
    std::vector<std::uint8_t> b = g.alien_bytes(6, 0, 76);
    std::copy(b.begin(), b.end(), after.bytes.begin());
    EXPECT_EQ(gamedb::is_marked(after), c.taken) << c.what;
    EXPECT_EQ(after.holds(), c.holds_after) << c.what;
    EXPECT_EQ(g.alien_bytes(0, 26, 1), (std::vector<std::uint8_t>{0})) << c.what;
    if (c.taken) {
      EXPECT_EQ(cmd.reply_text,
                "~5A is now working on Haven with " + std::to_string(c.holds_after) + " holds.")
          << c.what;
    } else {
      EXPECT_EQ(cmd.reply_text, "~5No proper aliens are for rent, you'll have to destroy some.")
          << c.what;
    }
  }
}

TEST(AlienRental, MarkedInAnyCaseIsNotRentedAgain) {
  RentalGame g;
  g.put_alien(1, alien("Busy", 7, 50));
  // Offset 26 is the ship name. The length byte 3 makes it ZOR in capitals, not the ZorRent that
  // mark writes, and the alien must still count as rented.
  test_support::write_bytes(g.game.path("aliens.dat"), 76 + 26, "\x03ZORRENT", 8);
  g.put_alien(2, alien("Free", 7, 50));
  EXPECT_EQ(g.al("12 FU 37 FU").reply_text, "~5Free is now working on Haven with 55 holds.");
}

// The goods are stored as 1 shifted by their index, so fuel ore gives 1 and equipment 4. The words
// also show that a currency may be typed in small letters or in full.
TEST(AlienRental, PlanetOneIsStoredAsTwoAndGoodsMapToTheirBits) {
  struct Case {
    const char* words;
    std::int16_t work_planet, goods;
  } cases[] = {{"12 FU 1 FU", 2, 1}, {"12 FU 37 eq", 37, 4}, {"12 FU 2 Organics", 2, 2}};
  for (const Case& c : cases) {
    RentalGame g;
    // The handler loads the planet by the number typed, before 1 is turned into 2, so planet 1 has
    // to exist as well.
    g.game.add_planet(1, "First", 5, 9);
    g.game.add_planet(2, "Second", 5, 9);
    g.put_alien(1, alien("Xaarg", 7, 50));
    service::Command cmd = g.al(c.words);
    // Only the start is compared, as the planet's name differs from case to case.
    EXPECT_TRUE(cmd.reply_text.view().starts_with("~5Xaarg is now working on ")) << c.words;
    AlienRecord a;
    std::vector<std::uint8_t> b = g.alien_bytes(1, 0, 76);
    std::copy(b.begin(), b.end(), a.bytes.begin());
    EXPECT_EQ(a.work_planet(), c.work_planet) << c.words;
    EXPECT_EQ(a.colony_goods(), c.goods) << c.words;
  }
}

// By the time the scan finds nothing the payment has been taken, but only in memory: the charged
// planet is never stored and the persona's planet is put back from its copy.
TEST(AlienRental, NoFreeAlienLeavesBothPlanetsAsTheyWere) {
  RentalGame g;
  std::string before = g.files();
  gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
  service::Command cmd = g.al("12 FU 37 FU");
  EXPECT_EQ(cmd.reply_text, "~5No proper aliens are for rent, you'll have to destroy some.");
  EXPECT_EQ(g.files(), before);
  EXPECT_EQ(g.game.ctx().persona_planet, persona_before);
}

TEST(AlienRental, UnreadableRosterIsReportedAndTheTakeUndone) {
  RentalGame g;
  // Leaves records 0 to 19 only. None of them qualifies, so the scan goes on to record 20 and
  // fails there.
  std::filesystem::resize_file(g.game.path("aliens.dat"), 20 * 76);
  g.put_alien(19, alien("Lost", 0, 50));
  std::string before = g.files();
  gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
  service::Command cmd = g.al("12 FU 37 FU");
  EXPECT_TRUE(insulting(cmd.reply_text,
                        "~5I couldn't check out the aliensfile, tell your sysop THAT, ", "!"))
      << cmd.reply_text;
  EXPECT_EQ(g.files(), before);
  EXPECT_EQ(g.game.ctx().persona_planet, persona_before);
  EXPECT_NE(g.game.err().find("cannot read record 20 of aliens.dat."), std::string::npos);
}

// Goes through posted messages and a whole run. The mark written by the first rental makes the
// second pass over Xaarg and take Yoth, whose 6 holds become 11.
TEST(AlienRental, TwoRentalsInOneRunTakeTwoAliens) {
  RentalGame g;
  g.put_alien(1, alien("Xaarg", 7, 5));
  g.put_alien(2, alien("Yoth", 8, 6));
  g.game.post(kSender, "~2AL 12 FU 37 FU");
  g.game.post(kSender, "~2AL 12 FU 37 EQ");
  EXPECT_EQ(g.game.run(), 0) << g.game.err();
  // Each reply is read back under the number of the message that asked for it.
  EXPECT_EQ(g.game.message(0).text(), "~5Xaarg is now working on Haven with 10 holds.");
  EXPECT_EQ(g.game.message(1).text(), "~5Yoth is now working on Haven with 11 holds.");
  EXPECT_EQ(g.game.planet(12).fuel_ore(), 300);
  // Both payments, 2 x 100, are in the file here, because the run has ended and written the
  // persona's planet.
  EXPECT_EQ(g.game.planet(kPersonaPlanet).fuel_ore(), 200);
  EXPECT_EQ(test_support::read_file(g.game.path("gxopeng.dat")),
            "~Z~Z~Z~5Xaarg was set to work by Mira.~Z~Z~Z\r\n"
            "~Z~Z~Z~5Yoth was set to work by Mira.~Z~Z~Z\r\n");
}

}  // namespace
}  // namespace hands
