// Payment from a planet: unit counts, what each currency takes and gives, the replies, and
// the refusals that leave both planets as they were.
#include "service/payment.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "gamedb/roster.h"
#include "service/command.h"
#include "tests/support/insult_match.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace service {
namespace {

// Different from kHaven and kOutpost, because take_payment treats a charged planet with the
// persona's number as the persona's own planet and would then add the payment to charged instead
// of ctx->persona_planet.
constexpr int kPersonaPlanet = 40;
constexpr std::int16_t kHaven = 12;
constexpr std::int16_t kOutpost = 13;

// The run's context with planet 40 as the persona's planet, present unless its sector or the
// persona's planet number is 0. The keys are set in the context, as the configuration would
// leave them.
struct PaymentGame {
  // The persona's planet goes into the game's files first and is then copied into the context, so
  // the two start equal. charged is built in memory and has no record in the game. Unit prices are
  // left unset, so a test that pays in goods or colonists must set its key first.
  explicit PaymentGame(std::int16_t persona_sector = 77,
                       std::int16_t persona_planet_number = kPersonaPlanet) {
    game.add_planet(kPersonaPlanet, "Menth Prime", persona_sector, 2);
    ctx = &game.ctx();
    ctx->config.persona_trader = 2;
    ctx->config.persona_planet_number = persona_planet_number;
    ctx->persona_planet = game.planet(kPersonaPlanet);
    charged.set_name("Haven");
    charged.set_sector(300);
    charged.set_owner(5);
  }
  test_support::TestGame game;
  // Borrowed from game, so it must not be used after the fixture is gone.
  context::RunContext* ctx;
  gamedb::PlanetRecord charged;
  gamedb::Text reply;

  // Works on the fixture's own charged, persona's planet and reply. A second call therefore starts
  // from the stocks the first one left, while reply holds the text of the latest call.
  bool pay(std::int32_t price, Currency currency) {
    return take_payment(*ctx, kHaven, charged, price, currency, reply);
  }
};

using test_support::insulting;  // prefix, an insult word, then "!"

TEST(StockLeft, IsMinusOneOnlyWhenStockIsShort) {
  // The edges are equal amounts, which leave 0 and not -1, and a negative stock, which is short
  // even when nothing is wanted: -4 against 0 gives -1.
  struct Case {
    std::int16_t stock, wanted, left;
  } cases[] = {{5, 3, 2}, {3, 3, 0}, {2, 3, -1}, {0, 0, 0}, {-4, 0, -1}, {32767, 0, 32767}};
  for (const Case& c : cases) {
    EXPECT_EQ(stock_left(c.stock, c.wanted), c.left) << c.stock << " - " << c.wanted;
  }
}

TEST(LookupCurrency, MatchesTheFirstTwoCharactersWithoutCase) {
  // "FU5" and "CRedits" match because characters after the second are ignored, while "F" and the
  // empty token are too short to match. The bytes 0xC6 and 0xD5 are F and U with the top bit set,
  // so a lookup that masked that bit would wrongly accept them. The escape in "\xc6U" ends before
  // U, which is not a hex digit.
  struct Case {
    const char* token;
    int index;
  } cases[] = {{"fuel", 0},   {"Fu", 0},     {"FU5", 0}, {"or", 1},  {"eQuip", 2},   {"CO", 3},
               {"ft", 4},     {"sh", 5},     {"cr", 6},  {"Cr", 6},  {"CRedits", 6}, {"XY", -1},
               {"F", -1},     {"", -1},      {"FI", -1}, {"UF", -1}, {"RC", -1},     {"TF", -1},
               {"\xc6U", -1}, {"F\xd5", -1}, {"Q", -1},  {"sH", 5},  {"oR!", 1}};
  // The fixed index of what the lookup gives, -1 for nothing.
  auto index = [](std::optional<Currency> c) { return c ? index_of(*c) : -1; };
  for (const Case& c : cases) {
    EXPECT_EQ(index(lookup_currency(std::string(c.token))), c.index) << c.token;
  }
  // A missing argument arrives as nullopt and must give no currency, just like a token that
  // matches nothing.
  EXPECT_EQ(index(lookup_currency(std::nullopt)), -1);
}

// One goods payment: the per-unit key, the price, the stock before, and what follows.
struct GoodsCase {
  const char* behaviour;
  Currency currency;
  // Stored signed but divided by as an unsigned number: -1 stands for a price of 65535 a unit.
  std::int16_t key;  // the per-unit key of the currency
  std::int32_t price;
  std::int16_t stock;
  bool paid;
  std::int16_t stock_after;
  // Added to the 1000 units that the persona's planet is given before the payment; 0 in the
  // refused cases.
  std::int16_t persona_gain;
  const char* reply;  // the whole reply when paid, the text before the insult when not
};

// Covers the five goods currencies. Colonists and credits fall to the default and change nothing,
// so the colonist tests set colonists_price themselves.
void set_key(context::Config& config, Currency currency, std::int16_t key) {
  switch (currency) {
    case Currency::kFuelOre:
      config.fuel_ore_price = key;
      break;
    case Currency::kOrganics:
      config.organics_price = key;
      break;
    case Currency::kEquipment:
      config.equipment_price = key;
      break;
    case Currency::kFighters:
      config.fighter_price = key;
      break;
    case Currency::kShields:
      // This key counts tens of credits: with 5 a shield costs 50, so a price of 1000 buys 20
      // shields.
      config.shield_price_tens = key;
      break;
    default:
      break;
  }
}

// A mapping separate from goods_field in the service, so that two fields mixed up there make a
// case fail instead of cancelling out in the check.
std::int16_t field(const gamedb::PlanetRecord& p, Currency currency) {
  switch (currency) {
    case Currency::kFuelOre:
      return p.fuel_ore();
    case Currency::kOrganics:
      return p.organics();
    case Currency::kEquipment:
      return p.equipment();
    case Currency::kFighters:
      return p.fighters();
    case Currency::kShields:
      return p.shields();
    default:
      return 0;
  }
}

// Must pair each currency with the same field as field() above, or the stock would be set in one
// place and checked in another.
void set_field(gamedb::PlanetRecord& p, Currency currency, std::int16_t v) {
  switch (currency) {
    case Currency::kFuelOre:
      p.set_fuel_ore(v);
      break;
    case Currency::kOrganics:
      p.set_organics(v);
      break;
    case Currency::kEquipment:
      p.set_equipment(v);
      break;
    case Currency::kFighters:
      p.set_fighters(v);
      break;
    case Currency::kShields:
      p.set_shields(v);
      break;
    default:
      break;
  }
}

TEST(TakePayment, GoodsTakeTheUnitCountFromTheFieldOfTheirCurrency) {
  // The unit count is the price divided by the unit price, with the rest dropped: 11 at 3 a unit
  // takes 3, and 99 at 100 takes 0 and still counts as paid. The key -1 gives 131070 / 65535 = 2
  // units. Two refusals come from size and not from stock: 40000 units do not fit a signed 16-bit
  // field, and a shield key of 6554 makes a unit price of 65540, past 65535, although 655400 /
  // 65540 is just 10 shields.
  const GoodsCase cases[] = {
      {"fuel ore taken", Currency::kFuelOre, 10, 370, 100, true, 63, 37,
       "~5I took 37 holds of ore from Haven."},
      {"organics taken", Currency::kOrganics, 7, 50, 8, true, 1, 7,
       "~5I took 7 holds of organics from Haven."},
      {"equipment taken", Currency::kEquipment, 3, 30, 10, true, 0, 10,
       "~5I took 10 holds of your equipement from Haven."},
      {"fighters taken", Currency::kFighters, 100, 250, 2, true, 0, 2,
       "~5I took 2 fighters from Haven."},
      {"shields cost ten times their key", Currency::kShields, 5, 1000, 25, true, 5, 20,
       "~5I took 20 shields from Haven."},
      {"a price below the unit price takes nothing", Currency::kFuelOre, 100, 99, 0, true, 0, 0,
       "~5I took 0 holds of ore from Haven."},
      {"the unit count is truncated", Currency::kOrganics, 3, 11, 5, true, 2, 3,
       "~5I took 3 holds of organics from Haven."},
      {"the per-unit key is unsigned", Currency::kFuelOre, -1, 131070, 5, true, 3, 2,
       "~5I took 2 holds of ore from Haven."},
      {"short fuel ore", Currency::kFuelOre, 10, 370, 36, false, 36, 0,
       "~5There are no 37 units of fuel ore on Haven, "},
      {"short organics", Currency::kOrganics, 1, 9, 8, false, 8, 0,
       "~5There are no 9 units of org on Haven, "},
      {"short equipment", Currency::kEquipment, 1, 1, 0, false, 0, 0,
       "~5There are no 1 units of equipement on Haven, "},
      {"short fighters", Currency::kFighters, 1, 3, -2, false, -2, 0,
       "~5There are no 3 fighters on Haven, "},
      {"short shields", Currency::kShields, 5, 1000, 19, false, 19, 0,
       "~5There are no 20 shields on Haven, "},
      {"a unit count past 16 bits", Currency::kFuelOre, 1, 40000, 32767, false, 32767, 0,
       "~5There are no 40000 units of fuel ore on Haven, "},
      {"a shield price past 16 bits", Currency::kShields, 6554, 655400, 32767, false, 32767, 0,
       "~5There are no 10 shields on Haven, "},
  };
  for (const GoodsCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PaymentGame g;
    set_key(g.ctx->config, c.currency, c.key);
    set_field(g.charged, c.currency, c.stock);
    // A start other than 0 shows that the gain is added to the field and does not replace it.
    set_field(g.ctx->persona_planet, c.currency, 1000);
    // Copied after the field is set, so that a refused case can compare the whole record and also
    // catch a change in some other field.
    const gamedb::PlanetRecord persona_before = g.ctx->persona_planet;

    EXPECT_EQ(g.pay(c.price, c.currency), c.paid);
    EXPECT_EQ(field(g.charged, c.currency), c.stock_after);
    EXPECT_EQ(field(g.ctx->persona_planet, c.currency), 1000 + c.persona_gain);
    if (c.paid) {
      EXPECT_EQ(g.reply, c.reply);
    } else {
      // The insult word can differ from call to call, so a refusal is matched by the text before
      // it and not as a whole string.
      EXPECT_TRUE(insulting(g.reply, c.reply)) << g.reply;
      EXPECT_EQ(g.ctx->persona_planet, persona_before);
    }
  }
}

TEST(TakePayment, ColonistsComeFromTheThreeCountsByThirds) {
  // u starts as the unit count, and each group is asked for u / 3. A group that is short gives
  // nothing and raises u by half, truncated. With {0, 10, 10} and 9 units the first group lacks 3,
  // u becomes 13, and the other two give 4 each. With {0, 0, 5} and 4 units u goes 4, 6, 9 and the
  // last group gives 3. The persona's planet gains the final third in all three groups, including
  // those that gave nothing.
  struct Case {
    const char* behaviour;
    std::int16_t counts[3];
    std::int32_t units;
    std::int16_t after[3];
    std::int16_t persona_gain;
  } cases[] = {
      {"each count gives a third", {10, 10, 10}, 9, {7, 7, 7}, 3},
      {"a short first count raises u to 13", {0, 10, 10}, 9, {0, 6, 6}, 4},
      {"two short counts raise u to 6 and then 9", {0, 0, 5}, 4, {0, 0, 2}, 3},
      {"a third of 3 from each of three ones", {1, 1, 1}, 3, {0, 0, 0}, 1},
      {"a short last count gives nothing", {5, 5, 0}, 6, {3, 3, 0}, 2},
      {"no units take nothing", {0, 0, 0}, 0, {0, 0, 0}, 0},
      {"counts past 32767 together still pay", {20000, 20000, 0}, 300, {19900, 19900, 0}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PaymentGame g;
    g.ctx->config.colonists_price = 100;
    g.charged.set_colonists_fuel(c.counts[0]);
    g.charged.set_colonists_organics(c.counts[1]);
    g.charged.set_colonists_equipment(c.counts[2]);
    // Three different starting values, so that a gain added to the wrong group cannot pass
    // unnoticed.
    g.ctx->persona_planet.set_colonists_fuel(50);
    g.ctx->persona_planet.set_colonists_organics(60);
    g.ctx->persona_planet.set_colonists_equipment(70);

    // The extra 99 credits are one short of another unit, so the division must drop them: 999 /
    // 100 is 9 units.
    ASSERT_TRUE(g.pay(c.units * 100 + 99, Currency::kColonists));
    // The reply counts 1000 people for each unit paid for, not for what left the groups: {0, 10,
    // 10} loses 8 units in all, yet the text says 9000.
    EXPECT_EQ(g.reply, "~5I took " + std::to_string(c.units * 1000) + " people from Haven.");
    EXPECT_EQ(g.charged.colonists_fuel(), c.after[0]);
    EXPECT_EQ(g.charged.colonists_organics(), c.after[1]);
    EXPECT_EQ(g.charged.colonists_equipment(), c.after[2]);
    EXPECT_EQ(g.ctx->persona_planet.colonists_fuel(), 50 + c.persona_gain);
    EXPECT_EQ(g.ctx->persona_planet.colonists_organics(), 60 + c.persona_gain);
    EXPECT_EQ(g.ctx->persona_planet.colonists_equipment(), 70 + c.persona_gain);
  }
}

TEST(TakePayment, ColonistsRefusedWhenTheTotalIsShortOrTheStepsPass16Bits) {
  // The first case has 8 units against 9. The others hold enough in total and fail on size: 32768
  // units pass 16 bits, and u may be raised only while it is at most 5461. 5462 fails at the first
  // empty group; 4000 passes there, becomes 6000, and fails at the second. By then the groups have
  // been partly worked through, so the records must still come out untouched.
  struct Case {
    const char* behaviour;
    std::int16_t counts[3];
    std::int32_t units;
  } cases[] = {
      {"total one short", {3, 3, 2}, 9},
      {"a unit count past 16 bits", {32767, 32767, 32767}, 32768},
      {"u past 5461 before its first step", {0, 32767, 32767}, 5462},
      {"u past 5461 before its second step", {0, 0, 32767}, 4000},  // 4000 -> 6000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PaymentGame g;
    // At 1 credit a unit the price passed to pay is also the unit count.
    g.ctx->config.colonists_price = 1;
    g.charged.set_colonists_fuel(c.counts[0]);
    g.charged.set_colonists_organics(c.counts[1]);
    g.charged.set_colonists_equipment(c.counts[2]);
    const gamedb::PlanetRecord charged_before = g.charged;
    const gamedb::PlanetRecord persona_before = g.ctx->persona_planet;

    EXPECT_FALSE(g.pay(c.units, Currency::kColonists));
    // A refusal names the bare unit count as holds, without the factor of 1000 that the paid reply
    // uses.
    EXPECT_TRUE(insulting(
        g.reply, "~5There are no " + std::to_string(c.units) + " holds of colonisers on Haven, "))
        << g.reply;
    EXPECT_EQ(g.charged, charged_before);
    EXPECT_EQ(g.ctx->persona_planet, persona_before);
  }
}

TEST(TakePayment, CreditsTakeThePriceItself) {
  PaymentGame g;
  // Exactly the price, so the payment must be allowed to empty the planet.
  g.charged.set_credits(5000.0);
  // The half credit shows that the sum is made in floating point: 250.5 + 5000 gives 5250.5, which
  // whole-number arithmetic would lose.
  g.ctx->persona_planet.set_credits(250.5);
  ASSERT_TRUE(g.pay(5000, Currency::kCredits));
  EXPECT_EQ(g.reply, "~5I took 5000 credits from Haven.");
  // Zero credits are six zero bytes.
  EXPECT_EQ(g.charged.credits_bytes(), (gamedb::Real6{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g.ctx->persona_planet.credits(), 5250.5);

  // A price past 16 bits is reported in full.
  g.charged.set_credits(100000.0);
  // 70000 cut to 16 bits would be 4464, so the reply and both balances would show a narrowed
  // price. The persona's planet goes on from the 5250.5 of the first payment.
  ASSERT_TRUE(g.pay(70000, Currency::kCredits));
  EXPECT_EQ(g.reply, "~5I took 70000 credits from Haven.");
  EXPECT_EQ(g.charged.credits(), 30000.0);
  EXPECT_EQ(g.ctx->persona_planet.credits(), 75250.5);
}

TEST(TakePayment, CreditsRefusedWhenThePlanetHasLessThanThePrice) {
  PaymentGame g;
  // Half a credit short. Rounding the balance to 5000 before comparing would accept the payment
  // and leave the planet at -0.5.
  g.charged.set_credits(4999.5);
  const gamedb::PlanetRecord charged_before = g.charged;
  const gamedb::PlanetRecord persona_before = g.ctx->persona_planet;
  EXPECT_FALSE(g.pay(5000, Currency::kCredits));
  EXPECT_TRUE(insulting(g.reply, "~5There are no 5000 credits on Haven, ")) << g.reply;
  EXPECT_EQ(g.charged, charged_before);
  EXPECT_EQ(g.ctx->persona_planet, persona_before);
}

TEST(TakePayment, WithoutThePersonasPlanetOnlyThePayingPlanetChanges) {
  // Either condition alone makes the persona's planet absent: no planet number configured, or a
  // planet whose sector is 0. The payment still succeeds, and what was taken is added nowhere.
  struct Case {
    const char* behaviour;
    std::int16_t persona_sector;
    std::int16_t persona_planet_number;
  } cases[] = {
      {"prec is 0", 77, 0},
      {"the persona's planet has sector 0", 0, kPersonaPlanet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PaymentGame g(c.persona_sector, c.persona_planet_number);
    g.ctx->config.fuel_ore_price = 10;
    g.ctx->config.colonists_price = 10;
    g.charged.set_fuel_ore(50);
    g.charged.set_colonists_fuel(10);
    g.charged.set_colonists_organics(10);
    g.charged.set_colonists_equipment(10);
    g.charged.set_credits(100.0);
    const gamedb::PlanetRecord persona_before = g.ctx->persona_planet;

    // One payment of each kind, since goods, colonists and credits are stored differently: 200 /
    // 10 takes 20 of the 50 fuel ore, 90 / 10 takes 3 colonists from each group, and the credits
    // go down by the price itself.
    EXPECT_TRUE(g.pay(200, Currency::kFuelOre));
    EXPECT_TRUE(g.pay(90, Currency::kColonists));
    EXPECT_TRUE(g.pay(100, Currency::kCredits));
    EXPECT_EQ(g.charged.fuel_ore(), 30);
    EXPECT_EQ(g.charged.colonists_organics(), 7);
    EXPECT_EQ(g.charged.credits(), 0.0);
    EXPECT_EQ(g.ctx->persona_planet, persona_before);
  }
}

TEST(TakePayment, PersonasPlanetGainsStopAt32767) {
  PaymentGame g;
  g.ctx->config.fighter_price = 1;
  g.ctx->config.colonists_price = 1;
  // Room for 7 more. The 100 fighters still leave the charged planet in full, and the 93 that do
  // not fit are lost.
  g.ctx->persona_planet.set_fighters(32760);
  g.ctx->persona_planet.set_colonists_fuel(32767);
  g.ctx->persona_planet.set_colonists_organics(32000);
  // A negative field is a valid start: 3000 units give 1000 to each group, so -5 becomes 995,
  // while 32000 + 1000 is held at 32767.
  g.ctx->persona_planet.set_colonists_equipment(-5);
  g.charged.set_fighters(100);
  g.charged.set_colonists_fuel(3000);
  g.charged.set_colonists_organics(3000);
  g.charged.set_colonists_equipment(3000);

  ASSERT_TRUE(g.pay(100, Currency::kFighters));
  EXPECT_EQ(g.charged.fighters(), 0);
  EXPECT_EQ(g.ctx->persona_planet.fighters(), 32767);
  ASSERT_TRUE(g.pay(3000, Currency::kColonists));
  EXPECT_EQ(g.ctx->persona_planet.colonists_fuel(), 32767);
  EXPECT_EQ(g.ctx->persona_planet.colonists_organics(), 32767);
  EXPECT_EQ(g.ctx->persona_planet.colonists_equipment(), 995);
}

TEST(TakePayment, UnsetUnitPriceNegativePriceAndUnknownIndexChangeNothing) {
  // Stocks are ample in all the cases, so a refusal can only come from the key, the sign of the
  // price or the currency. The indices 7 and -1 lie just outside the known range of 0 to 6 and
  // must be refused without touching a field.
  struct Case {
    const char* behaviour;
    std::int32_t price;
    Currency currency;
    const char* before_insult;
  } cases[] = {
      {"fuel key not set", 100, Currency::kFuelOre, "~5I don't take fuel ore as payment, "},
      {"organics key not set", 100, Currency::kOrganics, "~5I don't take organics as payment, "},
      {"equipment key not set", 100, Currency::kEquipment, "~5I don't take equipment as payment, "},
      {"colonist key not set", 100, Currency::kColonists, "~5I don't take colonists as payment, "},
      {"fighter key not set", 100, Currency::kFighters, "~5I don't take fighters as payment, "},
      {"shield key not set", 100, Currency::kShields, "~5I don't take shields as payment, "},
      {"negative price in goods", -100, Currency::kOrganics, "~5I don't work at that price, "},
      {"negative price in credits", -1, Currency::kCredits, "~5I don't work at that price, "},
      {"index past credits", 100, static_cast<Currency>(7),
       "~5You don't seem to know what you want, "},
      {"index below fuel ore", 100, static_cast<Currency>(-1),
       "~5You don't seem to know what you want, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PaymentGame g;
    g.ctx->config.organics_price = 10;  // set, so that only the negative price refuses organics
    // Organics appears twice: the case with a positive price tests the unset key, so the key is
    // cleared again for it, while the negative price keeps the 10.
    if (c.currency == Currency::kOrganics && c.price > 0) g.ctx->config.organics_price = 0;
    g.charged.set_fuel_ore(1000);
    g.charged.set_organics(1000);
    g.charged.set_equipment(1000);
    g.charged.set_colonists_fuel(1000);
    g.charged.set_fighters(1000);
    g.charged.set_shields(1000);
    g.charged.set_credits(1000.0);
    const gamedb::PlanetRecord charged_before = g.charged;
    const gamedb::PlanetRecord persona_before = g.ctx->persona_planet;

    EXPECT_FALSE(g.pay(c.price, c.currency));
    EXPECT_TRUE(insulting(g.reply, c.before_insult)) << g.reply;
    // Guards against a reply in which the refusal and the text of a paid payment are run together.
    EXPECT_EQ(g.reply.view().find("I took"), std::string::npos);
    EXPECT_EQ(g.charged, charged_before);
    EXPECT_EQ(g.ctx->persona_planet, persona_before);
  }
}

TEST(TakePayment, PaymentsOfARunAccumulateOnThePersonasPlanet) {
  PaymentGame g;
  g.ctx->config.equipment_price = 4;
  g.charged.set_equipment(20);
  ASSERT_TRUE(g.pay(40, Currency::kEquipment));
  // A second paying planet, also in memory only. take_payment is called directly for it because
  // pay charges kHaven and the fixture's own record.
  gamedb::PlanetRecord second;
  second.set_name("Outpost");
  second.set_equipment(5);
  ASSERT_TRUE(take_payment(*g.ctx, kOutpost, second, 20, Currency::kEquipment, g.reply));
  EXPECT_EQ(g.reply, "~5I took 5 holds of your equipement from Outpost.");
  EXPECT_EQ(g.charged.equipment(), 10);
  EXPECT_EQ(second.equipment(), 0);
  // 40 / 4 = 10 from the first planet and 20 / 4 = 5 from the second, both added to the copy held
  // in the context.
  EXPECT_EQ(g.ctx->persona_planet.equipment(), 15);
  // Memory only: the record on file has not changed.
  EXPECT_EQ(g.game.planet(kPersonaPlanet).equipment(), 0);
}

// The persona pays from its own planet, whole runs: the one record loses the payment and
// gains it, so that it ends as it was and the night took nothing. Planet 20 stands in sector
// 600, which has port 1, with 300 fuel ore, 2000 credits and 90 colonists in each group;
// every service costs 500 credits (50 fuel ore, 5 of each group of colonists at 100 a unit).
TEST(PersonaPayment, APaymentFromThePersonasOwnPlanetLeavesItAsItWas) {
  constexpr int kPrec = 20;
  // The first number in each command is the paying planet, here the persona's own. Fuel ore,
  // credits and colonists are all used as payment, and one PL command also names planet 20 as its
  // target, so the same record is both charged and changed by the service.
  const char* const kCommands[] = {
      "~5PO 20 FU 600 Bazaar", "~5NE 20 FU 600 Dust Cloud", "~5PL 20 FU 13 Eden",
      "~5PL 20 CR 13 Eden",    "~5PL 20 CO 13 Eden",        "~5PL 20 FU 20 Home",
      "~5AL 20 FU 13 FU",      "~5FE 20 FU 600 ann",
  };
  // The planet's bytes after the run, by hand: fuel ore at 92 (300), credits at 120 (the
  // six-byte real of 2000: exponent 0x8b, mantissa bits 1111010), colonists at 86, 88 and 90.
  const std::uint8_t kFuelOre[] = {0x2c, 0x01};
  const std::uint8_t kCredits[] = {0x8b, 0x00, 0x00, 0x00, 0x00, 0x7a};
  const std::uint8_t kColonists[] = {0x5a, 0x00, 0x5a, 0x00, 0x5a, 0x00};
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    // A new game for each command, so that what one run leaves behind cannot affect the next. The
    // keys come in as configuration text here, where PaymentGame sets them in the context.
    test_support::TestGame game(
        "rec 2\nprec 20\nfuel 10\ncol 100\nplan 500\nport 500\nnebu 500\nrent 500\nhire 500\n");
    game.add_trader(2, "Zor Menth", 600);
    game.add_trader(3, "Ann");
    game.add_planet(kPrec, "Zor's Rest", 600, 2);
    // Read back, changed and put again, so that what add_planet stored, such as the name and
    // sector, is kept next to the new stocks.
    gamedb::PlanetRecord rest = game.planet(kPrec);
    rest.set_fuel_ore(300);
    rest.set_credits(2000.0);
    rest.set_colonists_fuel(90);
    rest.set_colonists_organics(90);
    rest.set_colonists_equipment(90);
    game.put_planet(kPrec, rest);
    game.add_planet(13, "Old", 41, 2);
    gamedb::SectorRecord sector = game.sector(600);
    sector.set_port(1);
    game.put_sector(600, sector);
    gamedb::AlienRecord alien;
    alien.set_sector(40);
    alien.set_holds(12);
    test_support::write_bytes(game.path("aliens.dat"), 76, alien.bytes.data(), alien.bytes.size());
    gamedb::FerrengiRecord ferrengi;
    ferrengi.set_sector(70);
    ferrengi.set_condition1(5);
    test_support::write_bytes(game.path("ferrengi.dat"), 70, ferrengi.bytes.data(),
                              ferrengi.bytes.size());
    game.post(2, command);

    ASSERT_EQ(game.run(), 0) << game.err();
    // Needed for the byte checks to mean anything: a refused command would also leave the planet's
    // stocks as they were.
    EXPECT_NE(game.err().find("1 command served (1 done, 0 refused)"), std::string::npos)
        << game.err();
    EXPECT_NE(game.err().find("\norvantis: takings: nothing.\n"), std::string::npos) << game.err();
    // The stocks are read as raw bytes at their place in the file and not through PlanetRecord, so
    // an error shared by its getters and setters cannot hide. The record number is widened to 64
    // bits before it is multiplied.
    const std::uint64_t at = std::uint64_t{*gamedb::planet_record(kPrec)} * gamedb::kRecordSize;
    const std::vector<std::uint8_t> fuel =
        test_support::read_bytes(game.path("gxdata.dat"), at + 92, 2);
    const std::vector<std::uint8_t> credits =
        test_support::read_bytes(game.path("gxdata.dat"), at + 120, 6);
    const std::vector<std::uint8_t> colonists =
        test_support::read_bytes(game.path("gxdata.dat"), at + 86, 6);
    EXPECT_EQ(fuel, std::vector<std::uint8_t>(std::begin(kFuelOre), std::end(kFuelOre)));
    EXPECT_EQ(credits, std::vector<std::uint8_t>(std::begin(kCredits), std::end(kCredits)));
    EXPECT_EQ(colonists, std::vector<std::uint8_t>(std::begin(kColonists), std::end(kColonists)));
  }
}

}  // namespace
}  // namespace service
