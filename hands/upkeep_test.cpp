// The upkeep of rented aliens and hired ferrengi, with roster records placed and checked as
// bytes at their offsets, and the news line it writes.
#include "hands/upkeep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "storage/forwarding_file.h"
#include "tests/support/test_game.h"

namespace hands {
namespace {

using gxhost::TestGame;
using Bytes = std::vector<std::uint8_t>;

// Record n begins at n times the size, so record 0 takes up the start of the file although the
// upkeep walks from record 1 to 40.
constexpr std::size_t kAlienSize = 76, kFerrengiSize = 70;
// Where record n (0 to 40) of a roster of records of size bytes begins.
constexpr std::uint64_t record_at(int n, std::size_t size) {
  return static_cast<std::uint64_t>(n) * size;
}
// Offsets from the roster tables.
constexpr std::size_t kShipName = 26, kTermA = 34, kTermB = 36, kTermC = 38, kTermD = 40,
                      kTermE = 42, kSector = 52;
// The alien's tag is compared with the copy saved in its terms; a difference means that the record
// now holds another alien.
constexpr std::size_t kAlienHolds = 62, kAlienTag = 64;
// The two conditions and the tag decide whether a ferrengi is kept. Of the three grudges the
// upkeep sets the first and leaves the others.
constexpr std::size_t kCond1 = 54, kCond2 = 56, kFerrengiTag = 58, kGrudge1 = 62, kGrudge2 = 64,
                      kGrudge3 = 66;
// Planet colonist fields.
constexpr std::size_t kColFuel = 86, kColOrganics = 88, kColEquipment = 90;

// Writes the low 16 bits of v, low byte first, at p; the caller must leave room for two bytes.
void poke(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v & 0xff);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
// Reads the two bytes back as a signed number, which the tests need for negative sectors and
// conditions.
int peek(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// Writes a length byte and then the characters, with no zero after them and no check of the
// field's size. A seven-letter marker at offset 26 fills bytes 27 to 33 and ends just before the
// terms at 34.
void put_name(Bytes& r, std::size_t at, const std::string& name) {
  r[at] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

// A rented alien: marker "ZorRent" and the terms (renter, work planet, colony goods, saved
// tag), in play in sector 40 with its tag unchanged.
struct Alien {
  // The defaults describe an alien that is kept: equal tags, a sector above 0 and a work planet
  // that the fixture creates. With goods 1 and 12 holds, one upkeep adds 12 colonists to the fuel
  // group.
  int work_planet = 7, goods = 1, holds = 12, tag = 5, saved_tag = 5, sector = 40;
  std::string ship = "ZorRent";
  // Builds the whole record from zeros, so the fields not set here, such as the third term, hold 0
  // and a test can compare all 76 bytes.
  Bytes bytes() const {
    Bytes r(kAlienSize, 0);
    put_name(r, 0, "Quarn");
    put_name(r, kShipName, ship);
    poke(&r[kTermA], 9);  // renter
    // The order of the terms differs between the rosters: an alien has its colony goods in the
    // fourth and its saved tag in the fifth, where a ferrengi has its saved tag and its hunted
    // trader.
    poke(&r[kTermB], work_planet);
    poke(&r[kTermD], goods);
    poke(&r[kTermE], saved_tag);
    // Bytes past the terms, which a release leaves as they are.
    for (std::size_t i = 44; i < 52; ++i) r[i] = static_cast<std::uint8_t>(0xa0 + i);
    poke(&r[kSector], sector);
    poke(&r[kAlienHolds], holds);
    poke(&r[kAlienTag], tag);
    return r;
  }
};

// A hired ferrengi: marker "ZorHire" and the terms (hirer, hire planet 0, guard sector,
// saved tag, hunted trader), somewhere else than its guard sector.
struct Ferrengi {
  // A kept ferrengi whose upkeep is visible: sector 77 must become 300 and grudge1 must turn from
  // 4 into 12. The values 5 and 6 differ from both, so a write to the wrong grudge would show.
  int tag = 3, saved_tag = 3, sector = 77, cond1 = 1, cond2 = 1, guard = 300, hunted = 12;
  int grudge1 = 4, grudge2 = 5, grudge3 = 6;
  std::string ship = "ZorHire";
  Bytes bytes() const {
    Bytes r(kFerrengiSize, 0);
    put_name(r, 0, "Grel");
    put_name(r, kShipName, ship);
    poke(&r[kTermA], 9);  // hirer
    // The second term, the hire planet, is left at 0 from the zeroed buffer, and the guard sector
    // goes into the third.
    poke(&r[kTermC], guard);
    poke(&r[kTermD], saved_tag);
    poke(&r[kTermE], hunted);
    // The longest release name has 16 characters, so its closing zero lands on byte 43. These
    // bytes begin right behind it and would reveal a name written too far.
    for (std::size_t i = 44; i < 52; ++i) r[i] = static_cast<std::uint8_t>(0xb0 + i);
    poke(&r[kSector], sector);
    poke(&r[kCond1], cond1);
    poke(&r[kCond2], cond2);
    poke(&r[kFerrengiTag], tag);
    poke(&r[kGrudge1], grudge1);
    poke(&r[kGrudge2], grudge2);
    poke(&r[kGrudge3], grudge3);
    return r;
  }
};

// Gives each test its own game with a work planet, and reads results back from the files, so that
// a change made only in memory does not pass as stored. The configuration is a parameter so that a
// derived fixture can make planet 7 the persona's own.
class Upkeep : public ::testing::Test {
 protected:
  explicit Upkeep(const std::string& config = "rec 2\n") : game_(config) {
    // Planet 7 is the default work planet of Alien. It needs a sector other than 0, or
    // deliver_colonists would treat it as not existing and no alien would count as at work.
    game_.add_planet(7, "Vega", 40, 9);
  }
  // Overwrites one record in place and leaves the rest of the roster file as it is.
  void put_alien(int n, const Bytes& b) {
    gxhost::write_bytes(game_.path("aliens.dat"), record_at(n, kAlienSize), b.data(), b.size());
  }
  void put_ferrengi(int n, const Bytes& b) {
    gxhost::write_bytes(game_.path("ferrengi.dat"), record_at(n, kFerrengiSize), b.data(),
                        b.size());
  }
  Bytes alien(int n) const {
    return gxhost::read_bytes(game_.path("aliens.dat"), record_at(n, kAlienSize), kAlienSize);
  }
  Bytes ferrengi(int n) const {
    return gxhost::read_bytes(game_.path("ferrengi.dat"), record_at(n, kFerrengiSize),
                              kFerrengiSize);
  }
  // The upkeep ends its news line with a bare line feed, but the file holds a carriage return and
  // a line feed, so the expected texts end in both.
  std::string news() const { return gxhost::read_file(game_.path("gxopeng.dat")); }
  // Runs the upkeep with the seed; the debug lines are kept in err().
  void keep(std::uint32_t seed = 1) {
    // The context is reused if there is one, so settings a test has made on it still hold. A test
    // that needs files opened afresh calls drop_ctx first.
    context::RunContext& ctx = game_.ctx();
    ctx.debug = true;
    // The seed fixes which release names are drawn, which makes a failing case repeatable.
    ctx.random.seed(seed);
    keep_hired_hands(ctx);
  }
  // Reads the stored planet record. For the persona's planet this shows a delivery only after the
  // run has written its copy back.
  int colonists(int planet, std::size_t field) const {
    gamedb::PlanetRecord p = game_.planet(planet);
    return peek(&p.bytes[field]);
  }

  TestGame game_;
};

// The bits combine: goods 5 is 1 + 4, so fuel goes from 100 to 112 and equipment from 300 to 312
// while organics stay at 200. Every selected group gets the full 12 holds; they are not divided
// among the groups.
TEST_F(Upkeep, AlienAtWorkServesEveryGroupItsBitsSelect) {
  struct Case {
    int goods;
    int fuel, organics, equipment;  // after, from 100, 200, 300
  } cases[] = {
      {1, 112, 200, 300}, {2, 100, 212, 300}, {4, 100, 200, 312},
      {6, 100, 212, 312}, {5, 112, 200, 312}, {7, 112, 212, 312},
  };
  for (const Case& c : cases) {
    // A new game for each case starts the colonists and the news from nothing, so no delivery adds
    // to an earlier one. The fixture's own game is not used.
    TestGame game;
    game.add_planet(7, "Vega", 40, 9);
    gamedb::PlanetRecord p = game.planet(7);
    // Three different starting values make a delivery to the wrong group visible.
    poke(&p.bytes[kColFuel], 100);
    poke(&p.bytes[kColOrganics], 200);
    poke(&p.bytes[kColEquipment], 300);
    game.put_planet(7, p);
    Alien a;
    a.goods = c.goods;
    Bytes before = a.bytes();
    gxhost::write_bytes(game.path("aliens.dat"), 3 * kAlienSize, before.data(), before.size());
    keep_hired_hands(game.ctx());
    gamedb::PlanetRecord after = game.planet(7);
    EXPECT_EQ(peek(&after.bytes[kColFuel]), c.fuel) << c.goods;
    EXPECT_EQ(peek(&after.bytes[kColOrganics]), c.organics) << c.goods;
    EXPECT_EQ(peek(&after.bytes[kColEquipment]), c.equipment) << c.goods;
    // The alien's own record is not written.
    EXPECT_EQ(gxhost::read_bytes(game.path("aliens.dat"), 3 * kAlienSize, kAlienSize), before);
    EXPECT_EQ(gxhost::read_file(game.path("gxopeng.dat")),
              "~Z~Z~Z~5  1 aliens went to work.~Z~Z~Z\r\n");
  }
}

// 32760 + 12 is 32772, which does not fit a signed 16-bit field and would wrap to -32764; the
// clamp holds it at 32767.
TEST_F(Upkeep, ColonistsStopAt32767) {
  gamedb::PlanetRecord p = game_.planet(7);
  poke(&p.bytes[kColOrganics], 32760);
  game_.put_planet(7, p);
  Alien a;
  a.goods = 2;
  put_alien(1, a.bytes());
  keep();
  EXPECT_EQ(colonists(7, kColOrganics), 32767);
}

// Whether a planet fails to load or has sector 0, deliver_colonists returns false before it stores
// anything. The alien is then not counted, hence no news, but keep_alien still does not release
// it: its tag and sector alone decide that.
TEST_F(Upkeep, AlienWithoutAPlanetToWorkOnDeliversNothingAndStaysRented) {
  game_.add_planet(8, "Gone", 0, 9);  // sector 0: the planet does not exist
  for (int planet : {0, -1, 151, 2000, 8}) {
    Alien a;
    a.work_planet = planet;
    put_alien(1, a.bytes());
    std::string before = gxhost::read_file(game_.path("gxdata.dat"));
    keep();
    EXPECT_EQ(gxhost::read_file(game_.path("gxdata.dat")), before) << planet;
    EXPECT_EQ(alien(1), a.bytes()) << planet;
    EXPECT_EQ(news(), "") << planet;
    game_.drop_ctx();
  }
}

// Each case breaks one condition of staying rented. The twenty seeds are there to draw all four
// names, and the checks on the kept bytes hold for whichever name comes up.
TEST_F(Upkeep, AlienIsReleasedWhenItsTagChangedOrItLeftPlay) {
  struct Case {
    const char* what;
    int tag, sector;
  } cases[] = {{"tag changed", 6, 40}, {"sector 0", 5, 0}, {"sector below 0", 5, -2}};
  for (const Case& c : cases) {
    std::set<std::string> names;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      Alien a;
      a.tag = c.tag;
      a.sector = c.sector;
      Bytes before = a.bytes();
      // The marked record must be put back for every seed. A release replaces the marker in the
      // ship name, so the next upkeep would pass over the record and draw no name.
      put_alien(2, before);
      keep(seed);
      Bytes after = alien(2);
      std::size_t len = after[kShipName];
      std::string name(&after[kShipName + 1], &after[kShipName + 1] + len);
      names.insert(name);
      EXPECT_EQ(after[kShipName + 1 + len], 0) << c.what << name;
      // Past the name's 0 byte the field keeps what it held; so does the rest of the record.
      for (std::size_t i = kShipName + 2 + len; i < kAlienSize; ++i) {
        // The length is at byte 26 and the characters start at 27, so a 13-letter name puts its
        // zero at 40 and the first kept byte is 41. The name thus covers the first terms but
        // leaves the saved tag at 42.
        EXPECT_EQ(after[i], before[i]) << c.what << " byte " << i;
      }
      // A released alien delivers nothing, even though its work planet exists and its terms select
      // the fuel group.
      EXPECT_EQ(colonists(7, kColFuel), 0) << c.what;
      EXPECT_EQ(news(), "") << c.what;
      game_.drop_ctx();
    }
    EXPECT_EQ(names, (std::set<std::string>{"Ship For Rent", "Shui Qerniqa", "Sh`p Allaraat",
                                            "Asbel Iubruip"}))
        << c.what;
  }
}

// The expected record is the old one with just the length, the characters and the zero laid over
// it, so comparing the whole record also catches a stray byte elsewhere.
TEST_F(Upkeep, ReleaseNameIsWrittenAsLengthCharactersAndAZero) {
  Alien a;
  a.sector = 0;
  Bytes before = a.bytes();
  put_alien(1, before);
  Ferrengi f;
  f.sector = 0;
  Bytes fbefore = f.bytes();
  put_ferrengi(1, fbefore);
  keep(1);
  Bytes expect = before;
  Bytes got = alien(1);
  std::size_t len = got[kShipName];
  // The four alien names have 12 or 13 characters; checking this first keeps the copies below
  // within the record whatever the file holds.
  ASSERT_TRUE(len == 13 || len == 12) << len;
  std::string name(got.begin() + 27, got.begin() + 27 + static_cast<std::ptrdiff_t>(len));
  expect[kShipName] = static_cast<std::uint8_t>(len);
  std::copy(name.begin(), name.end(), expect.begin() + 27);
  expect[27 + len] = 0;
  EXPECT_EQ(got, expect) << name;
  // The grave accent and the apostrophe are the characters 96 and 39.
  const std::string accents[] = {std::string("Sh") + char(96) + "p Allaraat",
                                 std::string("Sh") + char(96) + "p Farrat",
                                 std::string("Sh") + char(39) + "p lkerwpa"};
  std::set<std::string> seen;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    // The context is dropped before the records are replaced, so that the next upkeep opens the
    // rosters anew and finds both hands marked again.
    game_.drop_ctx();
    put_ferrengi(1, fbefore);
    put_alien(1, before);
    keep(seed);
    // One upkeep releases both hands from the same generator, so each seed adds one alien name and
    // one ferrengi name to the set.
    for (const Bytes& r : {alien(1), ferrengi(1)}) {
      seen.insert(std::string(r.begin() + 27, r.begin() + 27 + r[kShipName]));
    }
  }
  for (const std::string& s : accents) EXPECT_EQ(seen.count(s), 1u) << s;
  EXPECT_EQ(seen, (std::set<std::string>{"Ship For Rent", "Shui Qerniqa", "Sh`p Allaraat",
                                         "Asbel Iubruip", "Farrangl vicious", "Sh'p lkerwpa",
                                         "Sh`p Farrat", "Qeeghiz Ophicus"}));
}

// A condition of 0 still counts as fit; a value below 0 is what releases a ferrengi. Record 40 is
// the last of the roster, so this also shows that the walk reaches its end.
TEST_F(Upkeep, FerrengiAtWorkGoesBackToItsPostWithItsGrudgeRenewed) {
  struct Case {
    const char* what;
    int cond1, cond2;
  } cases[] = {{"fit", 1, 1}, {"condition1 0", 0, 1}, {"condition2 0", 1, 0}, {"both 0", 0, 0}};
  for (const Case& c : cases) {
    Ferrengi f;
    f.cond1 = c.cond1;
    f.cond2 = c.cond2;
    Bytes expect = f.bytes();
    put_ferrengi(40, expect);
    keep();
    poke(&expect[kSector], 300);  // the guard sector
    poke(&expect[kGrudge1], 12);  // the hunted trader
    // Comparing the whole record proves that the marker and the terms stay, so the ferrengi is
    // still hired at the next upkeep.
    EXPECT_EQ(ferrengi(40), expect) << c.what;
    EXPECT_EQ(peek(&ferrengi(40)[kGrudge2]), 5);
    EXPECT_EQ(peek(&ferrengi(40)[kGrudge3]), 6);
    EXPECT_EQ(news(), "~Z~Z~Z~5  1 ferrengi's went to work.~Z~Z~Z\r\n") << c.what;
    game_.drop_ctx();
    // News is appended, so without emptying the file the next case would find two lines.
    gxhost::write_file(game_.path("gxopeng.dat"), "");
  }
}

// Each case breaks one of the conditions that keep_ferrengi joins, and any one of them is enough.
// A released ferrengi is not sent to its guard sector and its grudge stays as it was.
TEST_F(Upkeep, FerrengiIsReleasedWhenChangedOutOfPlayOrUnfit) {
  struct Case {
    const char* what;
    int tag, sector, cond1, cond2;
  } cases[] = {{"tag changed", 4, 77, 1, 1},
               {"sector 0", 3, 0, 1, 1},
               {"sector below 0", 3, -1, 1, 1},
               {"condition1 below 0", 3, 77, -1, 1},
               {"condition2 below 0", 3, 77, 1, -3}};
  const std::set<std::string> names = {"Farrangl vicious", "Sh'p lkerwpa", "Sh`p Farrat",
                                       "Qeeghiz Ophicus"};
  for (const Case& c : cases) {
    Ferrengi f;
    f.tag = c.tag;
    f.sector = c.sector;
    f.cond1 = c.cond1;
    f.cond2 = c.cond2;
    Bytes before = f.bytes();
    put_ferrengi(5, before);
    // One seed is enough, since the case asks for any name of the list and not for a particular
    // one.
    keep(3);
    Bytes after = ferrengi(5);
    std::size_t len = after[kShipName];
    std::string name(after.begin() + 27, after.begin() + 27 + static_cast<std::ptrdiff_t>(len));
    EXPECT_EQ(names.count(name), 1u) << c.what << ": " << name;
    EXPECT_EQ(after[27 + len], 0);
    // Byte 28 + len is the first one behind the closing zero. At most it is 44, so sector 77 at 52
    // and grudge 4 at 62 are always among the bytes compared.
    for (std::size_t i = 28 + len; i < kFerrengiSize; ++i) {
      EXPECT_EQ(after[i], before[i]) << c.what << " byte " << i;  // sector and grudge1 too
    }
    EXPECT_EQ(news(), "") << c.what;
    game_.drop_ctx();
  }
}

// All four hands stand in sector 0 and would be released if the upkeep looked at them. Records 1
// are passed over for lack of the marker; records 0 carry it but lie before the start of the walk.
TEST_F(Upkeep, UnmarkedHandsAndRecordZeroAreLeftAlone) {
  Alien a;
  a.ship = "Starwind";
  a.sector = 0;
  put_alien(1, a.bytes());
  Ferrengi f;
  f.ship = "Zorhir";  // one letter short of the marker
  f.sector = 0;
  put_ferrengi(1, f.bytes());
  Alien zero;
  zero.sector = 0;
  put_alien(0, zero.bytes());
  Ferrengi fzero;
  fzero.sector = 0;
  put_ferrengi(0, fzero.bytes());
  std::string aliens = gxhost::read_file(game_.path("aliens.dat"));
  std::string ferrengi = gxhost::read_file(game_.path("ferrengi.dat"));
  keep();
  EXPECT_EQ(gxhost::read_file(game_.path("aliens.dat")), aliens);
  EXPECT_EQ(gxhost::read_file(game_.path("ferrengi.dat")), ferrengi);
}

// The old line shows that news is added at the end and that nothing is written when no hand
// worked. The last case fills both rosters, the highest counts there can be.
TEST_F(Upkeep, NewsLineCountsTheHandsAtWorkAliensFirst) {
  struct Case {
    int aliens, ferrengi;
    const char* line;
  } cases[] = {
      {3, 0, "~Z~Z~Z~5  3 aliens went to work.~Z~Z~Z\r\n"},
      {0, 2, "~Z~Z~Z~5  2 ferrengi's went to work.~Z~Z~Z\r\n"},
      {3, 2, "~Z~Z~Z~5  3 aliens and 2 ferrengi's went to work.~Z~Z~Z\r\n"},
      {0, 0, ""},
      {40, 40, "~Z~Z~Z~5  40 aliens and 40 ferrengi's went to work.~Z~Z~Z\r\n"},
  };
  for (const Case& c : cases) {
    TestGame game;
    game.add_planet(7, "Vega", 40, 9);
    gxhost::write_file(game.path("gxopeng.dat"), "old news\r\n");
    for (int n = 1; n <= 40; ++n) {
      Alien a;
      // With 3 aliens, records 1 to 3 are in play and 4 to 40 are released, so a count of all
      // marked records would give 40 in place of 3.
      a.sector = n <= c.aliens ? 40 : 0;  // the others are released, and not counted
      Bytes b = a.bytes();
      gxhost::write_bytes(game.path("aliens.dat"), record_at(n, kAlienSize), b.data(), b.size());
      Ferrengi f;
      f.sector = n <= c.ferrengi ? 77 : 0;
      b = f.bytes();
      gxhost::write_bytes(game.path("ferrengi.dat"), record_at(n, kFerrengiSize), b.data(),
                          b.size());
    }
    keep_hired_hands(game.ctx());
    EXPECT_EQ(gxhost::read_file(game.path("gxopeng.dat")), std::string("old news\r\n") + c.line);
  }
}

TEST_F(Upkeep, DebugLinesShowTheCountsAsTheyGrow) {
  put_alien(2, Alien().bytes());
  put_ferrengi(3, Ferrengi().bytes());
  keep();
  std::string expect = "DEBUG : Running Alien & Ferrengi tasks\n";
  for (int n = 1; n <= 40; ++n) {
    expect += "DEBUG : Zoractive - Aliens:" + std::string(n >= 2 ? "1" : "0") +
              " Ferrengi:" + std::string(n >= 3 ? "1" : "0") + "\r";
  }
  expect += "\n";
  EXPECT_EQ(game_.err(), expect);
}

TEST_F(Upkeep, InALogEachProgressLineEndsWithALineFeed) {
  put_alien(2, Alien().bytes());
  put_ferrengi(3, Ferrengi().bytes());
  // This must be set before the upkeep; keep then takes the same context and leaves the console
  // setting alone.
  game_.ctx().console = context::Console::kLog;
  keep();
  std::string expect = "DEBUG : Running Alien & Ferrengi tasks\n";
  for (int n = 1; n <= 40; ++n) {
    expect += "DEBUG : Zoractive - Aliens:" + std::string(n >= 2 ? "1" : "0") +
              " Ferrengi:" + std::string(n >= 3 ? "1" : "0") + "\n";
  }
  EXPECT_EQ(game_.err(), expect) << "no carriage return, and no empty line after the last";
}

// The upkeep reads alien 1 as a check before anything else, so a failure there leaves the ferrengi
// roster unwritten too, although its record 1 is a hand that would have been moved.
TEST_F(Upkeep, NothingHappensWhenAliensFileCannotBeRead) {
  put_ferrengi(1, Ferrengi().bytes());
  // 86 bytes hold record 0 and the first 10 bytes of record 1, so the read of record 1 comes up
  // short.
  std::filesystem::resize_file(game_.path("aliens.dat"), kAlienSize + 10);
  std::string ferrengi = gxhost::read_file(game_.path("ferrengi.dat"));
  context::RunContext& ctx = game_.ctx();
  // With a chance of 100 and a minimum of 0 the sector below qualifies for a rumour, so an empty
  // conversation file means that the rumour was not reached.
  ctx.config.fleet_rumour_chance = 100;
  ctx.config.fleet_fighters_min = 0;
  gamedb::SectorRecord fleet = game_.sector(50);
  fleet.set_fighter_owner(-1);
  game_.put_sector(50, fleet);
  keep();
  EXPECT_EQ(gxhost::read_file(game_.path("ferrengi.dat")), ferrengi);
  EXPECT_EQ(news(), "");
  EXPECT_EQ(gxhost::read_file(game_.path("convo.dat")), "");
  // Debug output is on in keep, so its absence shows that the upkeep returned before its first
  // debug line.
  EXPECT_EQ(game_.err().find("DEBUG"), std::string::npos);
  EXPECT_TRUE(ctx.trouble.damaged());
}

// The ferrengi file ends after record 1, yet the walk goes on to alien 30, and the two aliens
// bring 2 x 12 = 24 colonists. A missing record is thus unlike a failed write, which stops
// everything.
TEST_F(Upkeep, AShortRosterSkipsTheMissingRecordsAndGoesOn) {
  put_alien(1, Alien().bytes());
  put_ferrengi(1, Ferrengi().bytes());
  std::filesystem::resize_file(game_.path("ferrengi.dat"), 2 * kFerrengiSize);
  put_alien(30, Alien().bytes());
  keep();
  EXPECT_EQ(colonists(7, kColFuel), 24);
  EXPECT_EQ(news(), "~Z~Z~Z~5  2 aliens and 1 ferrengi's went to work.~Z~Z~Z\r\n");
}

// A file whose writes fail from the n-th on, for the stop on a failed write.
class FailingWrites : public storage::ForwardingFile {
 public:
  // One less than fail_from is the number of writes let through: 1 fails from the first write, 3
  // would let two pass.
  FailingWrites(std::unique_ptr<storage::File> inner, int fail_from)
      : ForwardingFile(std::move(inner)), left_(fail_from - 1) {}
  storage::Status write_at(std::uint64_t o, const void* b, std::size_t n) override {
    // Counted before the failure is decided, so writes holds the attempts, failed ones included.
    ++writes;
    if (left_ <= 0) return storage::Status::error("write", "a failure set up");
    --left_;
    return inner().write_at(o, b, n);
  }
  int writes = 0;

 private:
  // Writes still to let through. It stops at 0, after which every further write fails.
  int left_;
};

// The walk takes alien 2 and then ferrengi 2. In the first case the release of alien 2 cannot be
// stored; in the second that write succeeds and the one for ferrengi 2 fails. Either way the
// upkeep must stop before record 3.
TEST_F(Upkeep, AFailedRosterWriteEndsTheUpkeepWithoutNewsOrRumour) {
  struct Case {
    const char* what;
    bool alien_file;  // whose writes fail
  } cases[] = {{"released alien", true}, {"kept ferrengi", false}};
  for (const Case& c : cases) {
    TestGame game;
    game.add_planet(7, "Vega", 40, 9);
    gamedb::SectorRecord fleet = game.sector(50);
    fleet.set_fighter_owner(-1);
    game.put_sector(50, fleet);
    // 1: an alien at work; 2: an alien to release; a ferrengi at 2 with nothing to change;
    // 3: an alien at work that the upkeep never reaches.
    Bytes a1 = Alien().bytes();
    Alien gone;
    gone.tag = 99;
    Bytes a2 = gone.bytes(), a3 = Alien().bytes();
    Ferrengi settled;
    // This ferrengi is already at its post with its grudge set, so its bytes do not change. It is
    // still written, because keep_ferrengi returns true for every marked record, and that write is
    // the one that fails.
    settled.sector = settled.guard;
    settled.grudge1 = settled.hunted;
    Bytes f2 = settled.bytes();
    gxhost::write_bytes(game.path("aliens.dat"), 1 * kAlienSize, a1.data(), a1.size());
    gxhost::write_bytes(game.path("aliens.dat"), 2 * kAlienSize, a2.data(), a2.size());
    gxhost::write_bytes(game.path("aliens.dat"), 3 * kAlienSize, a3.data(), a3.size());
    gxhost::write_bytes(game.path("ferrengi.dat"), 2 * kFerrengiSize, f2.data(), f2.size());
    context::RunContext& ctx = game.ctx();
    ctx.config.fleet_rumour_chance = 100;
    // A plain pointer to the wrapper that the context's files take over. It may be used as long as
    // that context lives and the file is not wrapped again.
    FailingWrites* seen = nullptr;
    ctx.game_files.wrap(c.alien_file ? "aliens.dat" : "ferrengi.dat",
                        [&](std::unique_ptr<storage::File> file) {
                          auto failing = std::make_unique<FailingWrites>(std::move(file), 1);
                          seen = failing.get();
                          return failing;
                        });
    ASSERT_NE(seen, nullptr) << c.what;
    keep_hired_hands(ctx);
    // One attempt means that the failed write is neither repeated nor followed by another to the
    // same file.
    EXPECT_EQ(seen->writes, 1) << c.what;
    // Alien 1 was served before the failure; alien 3 was never reached.
    EXPECT_EQ(peek(&game.planet(7).bytes[kColFuel]), 12) << c.what;
    EXPECT_EQ(gxhost::read_file(game.path("gxopeng.dat")), "") << c.what;
    EXPECT_EQ(gxhost::read_file(game.path("convo.dat")), "") << c.what;
    EXPECT_TRUE(ctx.trouble.damaged());
  }
}

// keep_ferrengi raises its count before the record is written, so a progress line after the
// failure would report one ferrengi at work whose record never reached the file.
TEST_F(Upkeep, NoProgressLineFollowsAFailedFerrengiWrite) {
  put_ferrengi(2, Ferrengi().bytes());
  context::RunContext& ctx = game_.ctx();
  ctx.game_files.wrap("ferrengi.dat", [](std::unique_ptr<storage::File> file) {
    return std::make_unique<FailingWrites>(std::move(file), 1);
  });
  keep();
  // The line for record 1, then the failure of record 2 ends the upkeep: no line counts the
  // ferrengi whose record did not go back. The failure starts a line of its own below the
  // progress line, which it would otherwise overwrite on the terminal.
  EXPECT_EQ(game_.err(),
            "DEBUG : Running Alien & Ferrengi tasks\n"
            "DEBUG : Zoractive - Aliens:0 Ferrengi:0\r"
            "\ncannot write record 2 of ferrengi.dat: a failure set up.\n");
}

// The prec setting makes planet 7 the persona's, which the context holds as a copy for the run, so
// deliveries must go into that copy.
class PersonaPlanetUpkeep : public Upkeep {
 protected:
  PersonaPlanetUpkeep() : Upkeep("rec 2\nprec 7\n") {}
};

// Goods 3 is 1 + 2, so fuel and organics each get 12. The 50 ore exist only in the copy: a
// delivery that loaded the planet from the file and replaced the copy would lose them.
TEST_F(PersonaPlanetUpkeep, ColonistsForThePersonaPlanetGoIntoItsCopy) {
  Alien a;
  a.goods = 3;
  put_alien(1, a.bytes());
  context::RunContext& ctx = game_.ctx();
  ctx.persona_planet.set_fuel_ore(50);  // taken as a payment earlier in the run
  keep();
  EXPECT_EQ(ctx.persona_planet.colonists_fuel(), 12);
  EXPECT_EQ(ctx.persona_planet.colonists_organics(), 12);
  EXPECT_EQ(ctx.persona_planet.fuel_ore(), 50);
  EXPECT_EQ(news(), "~Z~Z~Z~5  1 aliens went to work.~Z~Z~Z\r\n");
}

// A whole run shows that the copy is stored at the end with the colonists in it. The first run
// brings 12; the second, with two maintenance words, adds 2 x 12 and makes 36.
TEST_F(PersonaPlanetUpkeep, ColonistsForThePersonaPlanetSurviveTheWriteBack) {
  game_.add_trader(2, "Zor Menth", 40);
  Alien a;
  a.goods = 4;
  put_alien(1, a.bytes());
  EXPECT_EQ(game_.run({"maint"}), 0) << game_.err();
  EXPECT_EQ(colonists(7, kColEquipment), 12);
  // Checked before the second run, which would append news of its own.
  EXPECT_EQ(news(), "~Z~Z~Z~5  1 aliens went to work.~Z~Z~Z\r\n");
  // Two maintenance words deliver twice.
  EXPECT_EQ(game_.run({"maint", "maintenance"}), 0) << game_.err();
  EXPECT_EQ(colonists(7, kColEquipment), 36);
}

}  // namespace
}  // namespace hands
