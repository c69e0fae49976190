// IT: the tax shares at the run's single-precision rate, the more-than and at-least rules,
// the order of the refusals, and the transfers whose planets coincide.
#include "service/transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/insult.h"
#include "service/payment.h"
#include "tests/support/record_watch.h"
#include "tests/support/test_game.h"

namespace service {
namespace {

using gamedb::PlanetRecord;

constexpr std::uint16_t kPersonaRec = 3 + 1551;  // planet p at record p + 1551
constexpr std::uint16_t kHavenRec = 12 + 1551;
constexpr std::uint16_t kRockRec = 37 + 1551;

void set_all_goods(PlanetRecord& p, std::int16_t n) {
  p.set_fuel_ore(n);
  p.set_organics(n);
  p.set_equipment(n);
  p.set_fighters(n);
  p.set_shields(n);
}

// The persona (trader 2) has planet 3 in sector 900; the sender Kirk (trader 5) owns planet
// 12 Haven with 500 of every good; planet 37 Rock belongs to Spock and holds 100 of each.
class TransferTest : public ::testing::Test {
 protected:
  TransferTest() {
    game_.add_trader(2, "Zor Menth");
    game_.add_trader(5, "Kirk");
    game_.add_planet(3, "Menth Prime", 900, 2);
    game_.add_planet(12, "Haven", 40, 5);
    game_.add_planet(13, "Elsewhere", 41, 6);
    game_.add_planet(37, "Rock", 42, 6);
    game_.add_planet(38, "Ghost", 0, 6);  // does not exist
    PlanetRecord p = game_.planet(12);
    set_all_goods(p, 500);
    p.set_colonists_fuel(50);
    p.set_credits(5000);
    game_.put_planet(12, p);
    p = game_.planet(37);
    set_all_goods(p, 100);
    game_.put_planet(37, p);
  }

  // The run's context, started as a run starts from an orvantis.cfg naming the persona
  // (trader 2), its planet prec_ and the tax tax_.
  context::RunContext& ctx() {
    if (!configured_) {
      configured_ = true;
      test_support::write_file(
          game_.path("orvantis.cfg"),
          "rec 2\nprec " + std::to_string(prec_) + "\ntax " + std::to_string(tax_) + "\n");
    }
    return game_.ctx();
  }

  // A fresh start of the run with the tax; what the persona's planet took so far is dropped.
  void set_tax(std::int16_t tax) {
    tax_ = tax;
    configured_ = false;
    game_.drop_ctx();
  }

  std::string next_insult() {
    context::Random peek = ctx().random;
    return insult_words[peek.draw() % 12];
  }

  std::string serve(const std::string& args, std::int16_t sender = 5) {
    Command cmd(ctx(), sender);
    text_ = args;
    cmd.args = Args(text_);
    handle_it(cmd);
    return cmd.reply_text;
  }

  std::string gxdata() const { return test_support::read_file(game_.path("gxdata.dat")); }

  test_support::TestGame game_;
  std::string text_;
  std::int16_t prec_ = 3;
  std::int16_t tax_ = 10;
  bool configured_ = false;
};

TEST_F(TransferTest, SharesFollowTheSinglePrecisionTaxRate) {
  const struct {
    std::int16_t tax, amount, to_destination, to_persona;
  } cases[] = {
      {0, 100, 100, 0},
      {25, 100, 75, 25},
      {10, 10, 8, 1},  // 10 x (1 - 0.1f) falls just short of 9
      {10, 100, 89, 10},
      {5, 100, 94, 5},
      // Past 100 percent the persona takes the whole shipment and nothing is taken from the
      // destination (-5 is 65531 unsigned).
      {100, 10, 0, 10},
      {150, 10, 0, 10},
      {-5, 10, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tax);
    set_tax(c.tax);
    const std::int16_t source = game_.planet(12).fuel_ore();
    const std::int16_t destination = game_.planet(37).fuel_ore();
    const std::int16_t persona = ctx().persona_planet.fuel_ore();
    EXPECT_EQ(serve("FU " + std::to_string(c.amount) + " 12 37"),
              "Goods transferred from 12 to 37.");
    EXPECT_EQ(game_.planet(12).fuel_ore(), source - c.amount);
    EXPECT_EQ(game_.planet(37).fuel_ore(), destination + c.to_destination);
    EXPECT_EQ(ctx().persona_planet.fuel_ore(), persona + c.to_persona);
    EXPECT_EQ(game_.planet(3).fuel_ore(), 0);  // the persona's planet waits for the write-back
  }
}

TEST_F(TransferTest, MovesTheFieldOfEachCurrencyAtItsOffset) {
  const struct {
    const char* code;
    std::size_t offset;  // of the goods field in a planet record
  } cases[] = {{"FU", 92}, {"OR", 94}, {"EQ", 96}, {"FT", 108}, {"SH", 118}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(serve(std::string(c.code) + " 100 12 37"), "Goods transferred from 12 to 37.");
    // 500 - 100 = 400 (0x0190) left on Haven, 100 + 89 = 189 (0x00bd) on Rock.
    const gamedb::GameRecord haven = game_.record(kHavenRec);
    const gamedb::GameRecord rock = game_.record(kRockRec);
    EXPECT_EQ(haven.bytes[c.offset], 0x90);
    EXPECT_EQ(haven.bytes[c.offset + 1], 0x01);
    EXPECT_EQ(rock.bytes[c.offset], 0xbd);
    EXPECT_EQ(rock.bytes[c.offset + 1], 0x00);
  }
  // Nothing else of the records moved.
  EXPECT_EQ(game_.planet(12).colonists_fuel(), 50);
  EXPECT_EQ(game_.planet(12).credits(), 5000);
  EXPECT_EQ(game_.planet(37).owner(), 6);
}

// Cargo ships only when the source holds more than the amount, fighters and shields when it
// holds at least the amount.
TEST_F(TransferTest, CargoNeedsMoreThanTheAmountDefencesAtLeastIt) {
  PlanetRecord p = game_.planet(12);
  set_all_goods(p, 100);
  game_.put_planet(12, p);
  const struct {
    const char* code;
    const char* refusal;  // before the insult; empty: it ships
  } cases[] = {
      {"FU", "~5There are no 100 units of fuel ore on Haven, "},
      {"OR", "~5There are no 100 units of org on Haven, "},
      {"EQ", "~5There are no 100 units of equipement on Haven, "},
      {"FT", ""},
      {"SH", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string before = gxdata();
    const std::string insult = next_insult();
    const std::string reply = serve(std::string(c.code) + " 100 12 37");
    if (*c.refusal != '\0') {
      EXPECT_EQ(reply, c.refusal + insult + "!");
      EXPECT_TRUE(gxdata() == before);
    } else {
      EXPECT_EQ(reply, "Goods transferred from 12 to 37.");
    }
  }
  EXPECT_EQ(game_.planet(12).fighters(), 0);
  EXPECT_EQ(game_.planet(12).shields(), 0);
  EXPECT_EQ(game_.planet(37).fighters(), 189);
  EXPECT_EQ(serve("FU 99 12 37"), "Goods transferred from 12 to 37.");
  EXPECT_EQ(game_.planet(12).fuel_ore(), 1);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 9);
}

TEST_F(TransferTest, AnAmountOfNothingEndsTheCommandBeforeAnythingIsRead) {
  for (const char* args :
       {"FU 0 12 37", "FU -5 12 37", "XX 0 999 1", "FU abc 12 37", "FU", "", "FU 65536 12 37"}) {
    SCOPED_TRACE(args);
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    EXPECT_EQ(serve(args), "");
    EXPECT_TRUE(watch.log.empty());
  }
}

TEST_F(TransferTest, EachRefusalComesInItsOrderAndChangesNothing) {
  const struct {
    const char* what;
    const char* args;
    const char* reply;  // before the insult and "!"
  } cases[] = {
      {"planet 1 before everything but the amount", "XX 10 999 1",
       "~5You cannot transfer things to planet 1, "},
      {"planet 1 from an own planet", "FU 10 12 1", "~5You cannot transfer things to planet 1, "},
      {"currency before the source", "XX 10 13 37",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, "},
      {"source of another trader", "FU 10 13 37", "~5You do NOT own Elsewhere, "},
      {"ownership before the destination", "FU 10 13 38", "~5You do NOT own Elsewhere, "},
      {"source outside the table", "FU 10 151 37", "~5You do NOT own planet 151, "},
      {"source 0", "FU 10 0 37", "~5You do NOT own planet 0, "},
      {"destination that does not exist", "FU 10 12 38", "~5Planet 38 does not exist, "},
      {"destination outside the table", "FU 10 12 151", "~5Planet 151 does not exist, "},
      {"destination 0", "FU 10 12 0", "~5Planet 0 does not exist, "},
      {"negative destination", "FU 10 12 -7", "~5Planet -7 does not exist, "},
      {"destination before the currency's use", "CO 10 12 38", "~5Planet 38 does not exist, "},
      {"colonists", "CO 10 12 37", "~5I only transfer FU/OR/EQ/FT/SH, "},
      {"credits", "cr 10 12 37", "~5I only transfer FU/OR/EQ/FT/SH, "},
      {"too little", "FU 501 12 37", "~5There are no 501 units of fuel ore on Haven, "},
      {"too few fighters", "FT 501 12 37", "~5There are no 501 fighters on Haven, "},
      {"too few shields", "SH 501 12 37", "~5There are no 501 shields on Haven, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = gxdata();
    const PlanetRecord persona_before = ctx().persona_planet;
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    const std::string insult = next_insult();
    EXPECT_EQ(serve(c.args), c.reply + insult + "!");
    EXPECT_TRUE(watch.writes.empty());
    EXPECT_TRUE(gxdata() == before);
    EXPECT_TRUE(ctx().persona_planet == persona_before);
  }
}

// The destination's field is never taken past 32767: the transfer is refused whole. The
// persona's planet, like a payment, is held at 32767 and loses the tax it has no room for.
TEST_F(TransferTest, ATransferThatWouldOverfillTheDestinationIsRefused) {
  PlanetRecord rock = game_.planet(37);
  rock.set_fuel_ore(32679);  // + 89 = 32768
  rock.set_organics(32678);  // + 89 = 32767: fits
  game_.put_planet(37, rock);
  const std::string before = gxdata();
  const std::string insult = next_insult();
  EXPECT_EQ(serve("FU 100 12 37"), "~5Planet 37 cannot hold that much more, " + insult + "!");
  EXPECT_TRUE(gxdata() == before);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);

  EXPECT_EQ(serve("OR 100 12 37"), "Goods transferred from 12 to 37.");
  EXPECT_EQ(game_.planet(37).organics(), 32767);
  EXPECT_EQ(game_.planet(12).organics(), 400);
}

TEST_F(TransferTest, APersonaPlanetWithoutRoomKeepsWhatFits) {
  ctx().persona_planet.set_equipment(32758);  // + 10 would be 32768
  EXPECT_EQ(serve("EQ 100 12 37"), "Goods transferred from 12 to 37.");
  EXPECT_EQ(ctx().persona_planet.equipment(), 32767);
  EXPECT_EQ(game_.planet(37).equipment(), 189);
  EXPECT_EQ(game_.planet(12).equipment(), 400);

  // Sent to the persona's planet itself: its share fits, the tax is what is cut.
  ctx().persona_planet.set_fuel_ore(32670);  // + 89 = 32759, + 10 would be 32769
  EXPECT_EQ(serve("FU 100 12 3"), "Goods transferred from 12 to 3.");
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 32767);
  const std::string insult = next_insult();
  ctx().persona_planet.set_fuel_ore(32700);  // + 89 = 32789: no room for the goods
  EXPECT_EQ(serve("FU 100 12 3"), "~5Planet 3 cannot hold that much more, " + insult + "!");
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 32700);
}

TEST_F(TransferTest, WritesTheDestinationThenTheSource) {
  test_support::RecordWatch& watch = test_support::watch_records(ctx());
  serve("FU 100 12 37");
  EXPECT_EQ(watch.writes, (std::vector<std::uint16_t>{kRockRec, kHavenRec}));
}

// From a planet to itself both changes land on the one record: it keeps its share.
TEST_F(TransferTest, FromAPlanetToItselfKeepsTheDestinationShare) {
  EXPECT_EQ(serve("FU 100 12 12"), "Goods transferred from 12 to 12.");
  EXPECT_EQ(game_.planet(12).fuel_ore(), 500 - 100 + 89);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 10);
}

// Goods sent to the persona's planet go to its held copy with the tax, and reach the file
// with the copy's write-back, not before.
TEST_F(TransferTest, ToThePersonasPlanetBothSharesReachTheHeldCopy) {
  EXPECT_EQ(serve("FT 100 12 3"), "Goods transferred from 12 to 3.");
  EXPECT_EQ(ctx().persona_planet.fighters(), 89 + 10);
  EXPECT_EQ(ctx().persona_planet.name(), "Menth Prime");
  EXPECT_EQ(game_.planet(3).fighters(), 0);
  EXPECT_EQ(game_.planet(12).fighters(), 400);
  ASSERT_TRUE(ctx().write_persona_planet());
  const gamedb::GameRecord persona = game_.record(kPersonaRec);
  EXPECT_EQ(persona.bytes[108], 99);
  EXPECT_EQ(persona.bytes[109], 0);
}

TEST_F(TransferTest, WithoutAPersonaPlanetTheTaxIsNotKeptAnywhere) {
  prec_ = 0;
  EXPECT_EQ(serve("FU 100 12 37"), "Goods transferred from 12 to 37.");
  EXPECT_EQ(game_.planet(12).fuel_ore(), 400);
  EXPECT_EQ(game_.planet(37).fuel_ore(), 189);
  EXPECT_EQ(game_.planet(3).fuel_ore(), 0);
}

TEST_F(TransferTest, APersonaPlanetOutOfTheGalaxyGetsNoShare) {
  ctx().persona_planet.set_sector(0);
  EXPECT_EQ(serve("FU 100 12 37"), "Goods transferred from 12 to 37.");
  EXPECT_EQ(game_.planet(37).fuel_ore(), 189);
  EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
}

// A write that fails: the reply says so, and the planets keep what they had.
TEST_F(TransferTest, AFailedWriteMovesNothing) {
  for (std::uint16_t failing : {kRockRec, kHavenRec}) {
    SCOPED_TRACE(failing);
    const std::string before = gxdata();
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    watch.fail_write(failing);
    EXPECT_EQ(serve("FU 100 12 37"), "~5Something went wrong, the transfer was not carried out.");
    EXPECT_TRUE(gxdata() == before);
    EXPECT_EQ(ctx().persona_planet.fuel_ore(), 0);
  }
  EXPECT_TRUE(ctx().trouble.damaged());
}

TEST_F(TransferTest, AFailedReadOfTheSourceOrDestinationIsItsRefusal) {
  const struct {
    std::uint16_t record;
    const char* reply;
  } cases[] = {{kHavenRec, "~5You do NOT own planet 12, "},
               {kRockRec, "~5Planet 37 does not exist, "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    test_support::RecordWatch& watch = test_support::watch_records(ctx());
    watch.fail_read(c.record);
    const std::string insult = next_insult();
    EXPECT_EQ(serve("FU 100 12 37"), c.reply + insult + "!");
    EXPECT_TRUE(watch.writes.empty());
  }
}

// A whole run: goods sent to the persona's planet are in the file after the run, together
// with the tax, and the reply takes the command's place.
TEST_F(TransferTest, ARunDeliversToThePersonasPlanetThroughItsWriteBack) {
  test_support::write_file(game_.path("orvantis.cfg"), "rec 2\nprec 3\ntax 10\n");
  game_.post(5, "~2IT FU 100 12 3");
  game_.post(5, "~2it sh 10 12 37");
  game_.post(5, "~2IT FU 0 12 3");
  ASSERT_EQ(game_.run(), 0) << game_.err();
  EXPECT_EQ(game_.message(0).text(), "Goods transferred from 12 to 3.");
  EXPECT_EQ(game_.message(0).to(), 5);
  EXPECT_EQ(game_.message(1).text(), "Goods transferred from 12 to 37.");
  EXPECT_EQ(game_.message(2).text().rfind("What do you mean with `IT', ", 0), 0u)
      << game_.message(2).text();
  EXPECT_EQ(game_.planet(3).fuel_ore(), 99);
  EXPECT_EQ(game_.planet(3).shields(), 1);
  EXPECT_EQ(game_.planet(37).shields(), 108);
  EXPECT_EQ(game_.planet(12).fuel_ore(), 400);
  EXPECT_EQ(game_.planet(12).shields(), 490);
}

}  // namespace
}  // namespace service
