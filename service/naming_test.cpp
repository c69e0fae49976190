// PO, NE and PL: the order of their refusals, what each writes and in which order, the
// names they store, and what becomes of a payment when a write after it fails.
#include "service/naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/insult.h"
#include "tests/support/record_watch.h"
#include "tests/support/test_game.h"

namespace service {
namespace {

using test_support::Op;

using gamedb::PlanetRecord;

// Record numbers of the game below, from the record tables: planet p at p + 1551, sector s
// at s + 151, port p at p + 1151.
constexpr std::uint16_t kHavenRec = 12 + 1551;
constexpr std::uint16_t kRockRec = 37 + 1551;
constexpr std::uint16_t kSector500Rec = 500 + 151;
constexpr std::uint16_t kPort7Rec = 7 + 1151;

// A game with the persona (trader 2, planet 3 in sector 900) and the sender Kirk (trader 5),
// who owns planet 12 Haven with 50 fuel ore. A PO costs 10 fuel ore, an NE 20, a PL 30.
class NamingTest : public ::testing::Test {
 protected:
  NamingTest() : game_("rec 2\nprec 3\nfuel 10\nport 100\nnebu 200\nplan 300\n") {
    game_.add_trader(2, "Zor Menth");
    game_.add_trader(5, "Kirk");
    game_.add_trader(6, "Spock");
    game_.add_planet(3, "Menth Prime", 900, 2);
    game_.add_planet(12, "Haven", 40, 5);
    set_fuel(12, 50);
    game_.add_planet(13, "Elsewhere", 41, 6);
    set_fuel(13, 50);
    game_.add_planet(37, "Rock", 42, 6);
    game_.add_planet(38, "Ghost", 0, 6);  // a planet that does not exist
    gamedb::SectorRecord s;
    s.set_name("Old Sector");
    s.set_port(7);
    game_.put_sector(500, s);
    s.set_port(0);
    game_.put_sector(600, s);
    s.set_port(401);  // a port number outside the port table
    game_.put_sector(700, s);
    gamedb::PortRecord p;
    p.set_name("Old Port");
    p.set_text2("A very long second text of the port");
    game_.put_port(7, p);
    gamedb::HeaderRecord h;
    h.set_no_rename_sector(77);
    h.set_off_limits_sector(88);
    game_.put_record(0, h);
  }

  // The context of the run, with the prices set on it and the persona's planet loaded as at
  // the start of a run.
  context::RunContext& ctx() {
    context::RunContext& c = game_.ctx();
    if (!configured_) {
      configured_ = true;
      c.config.persona_trader = 2;
      c.config.persona_planet_number = 3;
      c.config.fuel_ore_price = 10;
      c.config.port_name_price = port_price_;
      c.config.sector_name_price = nebula_price_;
      c.config.planet_name_price = planet_price_;
      c.persona = game_.trader(2);
      c.persona_loaded = true;
      c.persona_planet = game_.planet(3);
      c.persona_planet_loaded = true;
    }
    return c;
  }

  void set_fuel(int planet, std::int16_t fuel) {
    PlanetRecord p = game_.planet(planet);
    p.set_fuel_ore(fuel);
    game_.put_planet(planet, p);
  }

  // The insult word the next reply will end with.
  std::string next_insult() {
    context::Random peek = ctx().random;
    return insult_words[peek.draw() % 12];
  }

  // Runs handler on args (the text after the command word) for sender; returns the reply.
  std::string serve(Handler handler, const std::string& args, std::int16_t sender = 5) {
    Command cmd(ctx(), sender);
    text_ = args;
    cmd.args = Args(text_);
    handler(cmd);
    outcome_ = cmd.outcome;
    return cmd.reply_text;
  }

  std::string gxdata() const { return test_support::read_file(game_.path("gxdata.dat")); }

  test_support::TestGame game_;
  std::string text_;
  Command::Outcome outcome_ = Command::Outcome::kRefused;  // of the last serve
  std::int32_t port_price_ = 100, nebula_price_ = 200, planet_price_ = 300;
  bool configured_ = false;
};

// A command that fails one of its tests writes nothing and charges nothing.
struct Refusal {
  const char* what;
  Handler handler;
  const char* args;
  const char* reply;  // the reply before its insult word and "!"
};

TEST_F(NamingTest, EachRefusalComesInItsOrderAndChangesNothing) {
  const Refusal cases[] = {
      // PO: currency, ownership, port.
      {"PO currency before all", handle_po, "13 XX 600 Vega",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"PO ownership before the port", handle_po, "13 FU 600 Vega", "~5You do NOT own Elsewhere, "},
      {"PO paying planet outside the table", handle_po, "151 FU 500 Vega",
       "~5You do NOT own planet 151, "},
      {"PO paying planet 0", handle_po, "0 FU 500 Vega", "~5You do NOT own planet 0, "},
      {"PO sector without a port", handle_po, "12 FU 600 Vega",
       "~5Sector 600 does not have a port, "},
      {"PO sector outside the table", handle_po, "12 FU 1001 Vega",
       "~5Sector 1001 does not have a port, "},
      {"PO negative sector", handle_po, "12 FU -4 Vega", "~5Sector -4 does not have a port, "},
      {"PO port outside the table", handle_po, "12 FU 700 Vega",
       "~5Sector 700 does not have a port, "},
      // NE: sector, currency, ownership.
      {"NE sector 10 before the currency", handle_ne, "13 XX 10 Veil",
       "~5I won't rename sector 10, "},
      {"NE sector 1", handle_ne, "12 FU 1 Veil", "~5I won't rename sector 1, "},
      {"NE sector 0", handle_ne, "12 FU 0 Veil", "~5I won't rename sector 0, "},
      {"NE negative sector", handle_ne, "12 FU -20 Veil", "~5I won't rename sector -20, "},
      {"NE sector the game keeps from renaming", handle_ne, "12 FU 77 Veil",
       "~5I won't rename sector 77, "},
      {"NE off-limits sector", handle_ne, "12 FU 88 Veil", "~5I won't rename sector 88, "},
      {"NE sector outside the table", handle_ne, "12 FU 1001 Veil",
       "~5I won't rename sector 1001, "},
      {"NE sector 11 gets the currency test", handle_ne, "13 XX 11 Veil",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"NE ownership", handle_ne, "13 FU 11 Veil", "~5You do NOT own Elsewhere, "},
      {"NE paying planet outside the table", handle_ne, "-3 FU 11 Veil",
       "~5You do NOT own planet -3, "},
      // PL: currency, target, ownership.
      {"PL currency before all", handle_pl, "13 XX 38 Dust",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"PL missing target before ownership", handle_pl, "13 FU 38 Dust",
       "~5Planet 38 does not exist, "},
      {"PL target outside the table", handle_pl, "12 FU 151 Dust", "~5Planet 151 does not exist, "},
      {"PL target 0", handle_pl, "12 FU 0 Dust", "~5Planet 0 does not exist, "},
      {"PL ownership", handle_pl, "13 FU 37 Dust", "~5You do NOT own Elsewhere, "},
      {"PL paying planet outside the table", handle_pl, "999 FU 37 Dust",
       "~5You do NOT own planet 999, "},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = gxdata();
    const PlanetRecord persona_before = ctx().persona_planet;
    const std::string insult = next_insult();
    EXPECT_EQ(serve(c.handler, c.args), c.reply + insult + "!");
    EXPECT_TRUE(gxdata() == before) << "a record was written";
    EXPECT_TRUE(ctx().persona_planet == persona_before);
  }
}

// Too little of the currency on the paying planet: at 600 credits each service costs 60
// fuel ore, and Haven holds 50.
TEST_F(NamingTest, AFailedPaymentNamesNothing) {
  port_price_ = nebula_price_ = planet_price_ = 600;
  const std::string before = gxdata();
  for (Handler h : {handle_po, handle_ne, handle_pl}) {
    const std::string insult = next_insult();
    EXPECT_EQ(serve(h, h == handle_pl ? "12 FU 37 Vega" : "12 FU 500 Vega"),
              "~5There are no 60 units of fuel ore on Haven, " + insult + "!");
  }
  EXPECT_TRUE(gxdata() == before);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
}

TEST_F(NamingTest, PoRenamesThePortAndWritesItBeforeThePlanet) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  EXPECT_EQ(serve(handle_po, "12 fu 500 Vega"), "~5I took 10 holds of ore from Haven.");
  EXPECT_EQ(watch.writes, (std::vector<std::uint16_t>{kPort7Rec, kHavenRec}));

  const gamedb::GameRecord port = game_.record(kPort7Rec);
  // name: length 4, "Vega", a zero; "rt" of the old "Old Port" stays behind it.
  const std::uint8_t name[] = {4, 'V', 'e', 'g', 'a', 0, 'o', 'r', 't'};
  for (std::size_t i = 0; i < sizeof name; ++i) EXPECT_EQ(port.bytes[i], name[i]) << i;
  // text2 at 42: length 14, " - Orvantis - ", a zero.
  const char second[] = " - Orvantis - ";
  EXPECT_EQ(port.bytes[42], 14);
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(port.bytes[43 + i], second[i]) << i;
  EXPECT_EQ(port.bytes[57], 0);

  EXPECT_EQ(game_.planet(12).fuel_ore(), 40);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 10);  // in memory until the write-back
  EXPECT_EQ(game_.planet(3).fuel_ore(), 0);
  EXPECT_EQ(game_.sector(500).name(), "Old Sector");
}

TEST_F(NamingTest, NeWritesThePlanetThenReadsAndNamesTheSector) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  EXPECT_EQ(serve(handle_ne, "12 FU 500 The  Great Nebula "),
            "~5I took 20 holds of ore from Haven.");
  EXPECT_EQ(watch.log, (std::vector<test_support::RecordAccess>{{Op::kRead, kHavenRec},
                                                                {Op::kWrite, kHavenRec},
                                                                {Op::kRead, kSector500Rec},
                                                                {Op::kWrite, kSector500Rec}}));
  // The rest of the line, blanks inside and at the end included.
  const std::string stored = "The  Great Nebula ";
  const gamedb::GameRecord sector = game_.record(kSector500Rec);
  EXPECT_EQ(sector.bytes[0], stored.size());
  EXPECT_EQ(std::string(sector.bytes.begin() + 1, sector.bytes.begin() + 1 + 18), stored);
  EXPECT_EQ(sector.bytes[19], 0);
  EXPECT_EQ(gamedb::SectorRecord(sector).port(), 7);  // the rest of the record is kept
  EXPECT_EQ(game_.planet(12).fuel_ore(), 30);
}

TEST_F(NamingTest, NeNameEndsAtATabOrLineEnd) {
  EXPECT_EQ(serve(handle_ne, "12 FU 500 Dark Veil\tand more"),
            "~5I took 20 holds of ore from Haven.");
  EXPECT_EQ(game_.sector(500).name(), "Dark Veil");
}

TEST_F(NamingTest, PoAndPlTakeOneWordAsTheName) {
  EXPECT_EQ(serve(handle_po, "12 FU 500 New Port Royal"), "~5I took 10 holds of ore from Haven.");
  EXPECT_EQ(game_.port(7).name(), "New");
  EXPECT_EQ(serve(handle_pl, "12 FU 37 New Haven"), "~5I took 30 holds of ore from Haven.");
  EXPECT_EQ(game_.planet(37).name(), "New");
}

TEST_F(NamingTest, ANameIsCutToFortyCharacters) {
  const std::string long_name(50, 'x');
  const std::string forty(40, 'x');
  EXPECT_EQ(serve(handle_pl, "12 FU 37 " + long_name), "~5I took 30 holds of ore from Haven.");
  const gamedb::GameRecord planet = game_.record(kRockRec);
  EXPECT_EQ(planet.bytes[0], 40);
  EXPECT_EQ(std::string(planet.bytes.begin() + 1, planet.bytes.begin() + 41), forty);
  EXPECT_EQ(planet.bytes[41], 0);
  EXPECT_EQ(serve(handle_ne, "12 FU 500 " + long_name + " y"),
            "~5I took 20 holds of ore from Haven.");
  EXPECT_EQ(game_.sector(500).name(), forty);
}

TEST_F(NamingTest, PlNamesAPlanetOfAnotherTrader) {
  EXPECT_EQ(serve(handle_pl, "12 FU 37 Dust"), "~5I took 30 holds of ore from Haven.");
  EXPECT_EQ(game_.planet(37).name(), "Dust");
  EXPECT_EQ(game_.planet(37).owner(), 6);
  EXPECT_EQ(game_.planet(12).fuel_ore(), 20);
  EXPECT_EQ(game_.planet(12).name(), "Haven");
}

TEST_F(NamingTest, PlOnThePayingPlanetKeepsBothTheChargeAndTheNameInOneWrite) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  Command cmd(ctx(), 5);
  text_ = "12 FU 12 Eden";
  cmd.args = Args(text_);
  handle_pl(cmd);
  EXPECT_EQ(cmd.reply_text, "~5I took 30 holds of ore from Haven.");
  EXPECT_EQ(cmd.outcome, Command::Outcome::kDone);  // counted done in the night's account
  EXPECT_EQ(watch.writes, (std::vector<std::uint16_t>{kHavenRec}));
  EXPECT_EQ(game_.planet(12).name(), "Eden");
  EXPECT_EQ(game_.planet(12).fuel_ore(), 20);
}

TEST_F(NamingTest, PlOnThePayingPlanetWhoseWriteFailsTakesNothing) {
  const std::string before = gxdata();
  const PlanetRecord persona_before = ctx().persona_planet;
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  watch.fail_write(kHavenRec);
  EXPECT_EQ(serve(handle_pl, "12 FU 12 Eden"),
            "~5Something went wrong, your order was not carried out.");
  EXPECT_EQ(outcome_, Command::Outcome::kRefused);
  EXPECT_EQ(watch.writes, (std::vector<std::uint16_t>{kHavenRec}));
  EXPECT_EQ(gxdata(), before);
  EXPECT_EQ(ctx().persona_planet, persona_before);
}

TEST_F(NamingTest, AMessageWithoutANameIsNotRecognisedAndCostsNothing) {
  const struct {
    Handler handler;
    const char* args;
  } cases[] = {
      {handle_po, "12 FU 500"}, {handle_po, "12 FU 500 "}, {handle_po, "13 XX 600"},
      {handle_ne, "12 FU 500"}, {handle_ne, "12 FU 5"},    {handle_ne, "12 FU 500\r\n"},
      {handle_pl, "12 FU 37"},  {handle_pl, "13 XX 38"},   {handle_pl, ""},
  };
  const std::string before = gxdata();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    EXPECT_EQ(serve(c.handler, c.args), "");
    EXPECT_TRUE(watch.log.empty()) << "a record was read";
  }
  EXPECT_TRUE(gxdata() == before);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
}

TEST_F(NamingTest, ANeOutsideTheSectorTableReadsNothing) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  const std::string insult = next_insult();
  EXPECT_EQ(serve(handle_ne, "12 FU 1001 Veil"), "~5I won't rename sector 1001, " + insult + "!");
  EXPECT_TRUE(watch.log.empty());
}

TEST_F(NamingTest, APortNumberOutsideItsTableIsNeverRead) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  serve(handle_po, "12 FU 700 Vega");
  // Port 401 would be record 1552, planet 1: only Haven and sector 700 are read.
  EXPECT_EQ(watch.log, (std::vector<test_support::RecordAccess>{{Op::kRead, kHavenRec},
                                                                {Op::kRead, 700 + 151}}));
}

// When a record cannot be read before the payment, the step that reads it refuses.
TEST_F(NamingTest, AFailedReadBeforeThePaymentIsThatStepsRefusal) {
  const struct {
    Handler handler;
    std::uint16_t record;
    const char* reply;
  } cases[] = {
      {handle_po, kHavenRec, "~5You do NOT own planet 12, "},
      {handle_po, kSector500Rec, "~5Sector 500 does not have a port, "},
      {handle_po, kPort7Rec, "~5Sector 500 does not have a port, "},
      {handle_pl, kRockRec, "~5Planet 37 does not exist, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string before = gxdata();
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    watch.fail_read(c.record);
    const std::string insult = next_insult();
    const std::string args = c.handler == handle_pl ? "12 FU 37 Dust" : "12 FU 500 Vega";
    EXPECT_EQ(serve(c.handler, args), c.reply + insult + "!");
    EXPECT_TRUE(watch.writes.empty());
    EXPECT_TRUE(gxdata() == before);
    EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
  }
  EXPECT_TRUE(ctx().trouble.damaged());
}

// A read or write that fails after the payment was taken: the reply says so (never "I
// took"), the paying planet keeps or gets back what it had, and the persona gains nothing.
TEST_F(NamingTest, AFailureAfterThePaymentGivesThePaymentBack) {
  const struct {
    const char* what;
    Handler handler;
    const char* args;
    std::uint16_t record;
    bool read;  // the read fails (else the write)
    int nth;
  } cases[] = {
      {"PO port write", handle_po, "12 FU 500 Vega", kPort7Rec, false, 1},
      {"PO planet write", handle_po, "12 FU 500 Vega", kHavenRec, false, 1},
      {"NE planet write", handle_ne, "12 FU 500 Veil", kHavenRec, false, 1},
      {"NE sector read", handle_ne, "12 FU 500 Veil", kSector500Rec, true, 1},
      {"NE sector write", handle_ne, "12 FU 500 Veil", kSector500Rec, false, 1},
      {"PL planet write", handle_pl, "12 FU 37 Dust", kHavenRec, false, 1},
      {"PL second read of the target", handle_pl, "12 FU 37 Dust", kRockRec, true, 2},
      {"PL target write", handle_pl, "12 FU 37 Dust", kRockRec, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = gxdata();
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    if (c.read) {
      watch.fail_read(c.record, c.nth);
    } else {
      watch.fail_write(c.record, c.nth);
    }
    EXPECT_EQ(serve(c.handler, c.args), "~5Something went wrong, your order was not carried out.");
    EXPECT_TRUE(gxdata() == before) << "the game was left changed";
    EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
  }
}

// Through whole runs: the reply takes the command's place, and a rename of the persona's own
// planet is not undone by the write-back of that planet at the end of the run.
TEST_F(NamingTest, ARunRenamesThePersonasPlanetAndKeepsThePayment) {
  game_.drop_ctx();
  game_.post(5, "~2PL 12 FU 3 Zorville");
  game_.post(5, "~2po 12 FU 500 Vega");
  game_.post(5, "~2NE 12 FU 500");
  ASSERT_EQ(game_.run(), 0) << game_.err();
  EXPECT_EQ(game_.message(0).text(), "~5I took 30 holds of ore from Haven.");
  EXPECT_EQ(game_.message(0).to(), 5);
  EXPECT_EQ(game_.message(1).text(), "~5I took 10 holds of ore from Haven.");
  EXPECT_EQ(game_.message(2).text().rfind("What do you mean with `NE', ", 0), 0u)
      << game_.message(2).text();
  EXPECT_EQ(game_.planet(3).name(), "Zorville");
  EXPECT_EQ(game_.planet(3).fuel_ore(), 40);
  EXPECT_EQ(game_.planet(12).fuel_ore(), 10);
  EXPECT_EQ(game_.port(7).name(), "Vega");
  EXPECT_EQ(game_.sector(500).name(), "Old Sector");
}

// The night's account keeps each name given, as stored (control characters left out), in the
// order served; a refusal gives none.
TEST_F(NamingTest, EachNameGivenIsKeptForTheNightsNews) {
  set_fuel(12, 5000);
  using Kind = context::NameGiven::Kind;
  serve(handle_po, "12 FU 500 Ve\x1b[2Jga");
  serve(handle_ne, "12 FU 300 The Far Reach");
  serve(handle_pl, "12 FU 12 Havenhome");  // the paying planet names itself
  serve(handle_pl, "12 FU 37 Boulder");
  serve(handle_po, "12 FU 600 Nowhere");  // no port there: refused
  serve(handle_pl, "13 FU 37 Stolen");    // not his planet: refused
  const std::vector<context::NameGiven> want = {{Kind::kPort, 500, "Ve[2Jga"},
                                                {Kind::kSector, 300, "The Far Reach"},
                                                {Kind::kPlanet, 12, "Havenhome"},
                                                {Kind::kPlanet, 37, "Boulder"}};
  EXPECT_EQ(ctx().account.names_given.kept(), want);
}

}  // namespace
}  // namespace service
