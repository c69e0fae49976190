// Payment from a planet: the price turned into units of the chosen currency, taken from the
// charged planet and added to the persona's planet. Memory only; the callers write records.
#include "service/payment.h"

#include <cinttypes>

#include "gamedb/bytes.h"
#include "gamedb/format.h"
#include "service/insult.h"

namespace service {
namespace {

constexpr std::int32_t kInt16Max = 32767;
// The largest u whose u * 6 still fits a signed 16-bit number.
constexpr std::int32_t kColonistStepMax = 5461;

// The "I took" texts of the goods, each a literal so that its format is checked.
gamedb::Text goods_taken_text(Currency currency, int units, const char* name) {
  switch (currency) {
    case Currency::kFuelOre:
      return gamedb::format("~5I took %d holds of ore from %s.", units, name);
    case Currency::kOrganics:
      return gamedb::format("~5I took %d holds of organics from %s.", units, name);
    case Currency::kEquipment:
      return gamedb::format("~5I took %d holds of your equipement from %s.", units, name);
    case Currency::kFighters:
      return gamedb::format("~5I took %d fighters from %s.", units, name);
    default:
      return gamedb::format("~5I took %d shields from %s.", units, name);
  }
}

// What the persona calls a currency when refusing it.
const char* currency_name(Currency currency) {
  static const char* const kNames[] = {"fuel ore", "organics", "equipment", "colonists",
                                       "fighters", "shields",  "credits"};
  return kNames[index_of(currency)];
}

// Credits per unit of a goods or colonist currency, as an unsigned 16-bit value; shields
// cost ten times their key. A shield price past 65535 does not fit the game's arithmetic and
// comes back as more than 65535, which the caller treats as a price no planet can meet.
std::int32_t unit_price(const context::Config& config, Currency currency) {
  auto u16 = [](std::int16_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(v));
  };
  switch (currency) {
    case Currency::kFuelOre:
      return u16(config.fuel_ore_price);
    case Currency::kOrganics:
      return u16(config.organics_price);
    case Currency::kEquipment:
      return u16(config.equipment_price);
    case Currency::kColonists:
      return u16(config.colonists_price);
    case Currency::kFighters:
      return u16(config.fighter_price);
    case Currency::kShields:
      return u16(config.shield_price_tens) * 10;
    default:
      return 0;
  }
}

bool pay_goods(context::RunContext& ctx, gamedb::PlanetRecord& charged, gamedb::PlanetRecord* gains,
               Currency currency, std::int32_t units, bool affordable, gamedb::Text& reply) {
  const std::string name = charged.name();
  const std::int16_t stock = goods_field(charged, currency);
  if (!affordable || units > kInt16Max ||
      stock_left(stock, static_cast<std::int16_t>(units)) == -1) {
    reply = goods_shortage_text(currency, static_cast<int>(units), name, pick_insult(ctx));
    return false;
  }
  reply = goods_taken_text(currency, static_cast<int>(units), name.c_str());
  set_goods_field(charged, currency, static_cast<std::int16_t>(stock - units));
  if (gains) set_goods_field(*gains, currency, raised(goods_field(*gains, currency), units));
  return true;
}

bool pay_colonists(context::RunContext& ctx, gamedb::PlanetRecord& charged,
                   gamedb::PlanetRecord* gains, std::int32_t units, gamedb::Text& reply) {
  const std::string name = charged.name();
  auto refuse = [&] {
    reply = gamedb::format("~5There are no %d holds of colonisers on %s, %s!",
                           static_cast<int>(units), name.c_str(), pick_insult(ctx));
    return false;
  };
  if (units > kInt16Max) return refuse();
  // The total is summed wider than the fields, so that a planet whose three counts together
  // pass 32767 is not told it holds none.
  const std::int32_t total = std::int32_t{charged.colonists_fuel()} + charged.colonists_organics() +
                             charged.colonists_equipment();
  if (total < units) return refuse();

  // Each count gives a third of u; when one cannot, the others make up for it by u * 6 / 4.
  // The steps are worked out before anything changes, so that a u too large for the 16-bit
  // product refuses the payment with both planets as they were.
  std::int32_t u = units;
  const std::int16_t before[3] = {charged.colonists_fuel(), charged.colonists_organics(),
                                  charged.colonists_equipment()};
  std::int16_t after[3] = {before[0], before[1], before[2]};
  for (int i = 0; i < 3; ++i) {
    if (u / 3 <= before[i]) {
      after[i] = static_cast<std::int16_t>(before[i] - u / 3);
    } else if (i < 2) {
      if (u > kColonistStepMax) return refuse();
      u = u * 6 / 4;
    }
  }

  reply = gamedb::format("~5I took %" PRId32 " people from %s.", units * 1000, name.c_str());
  charged.set_colonists_fuel(after[0]);
  charged.set_colonists_organics(after[1]);
  charged.set_colonists_equipment(after[2]);
  if (gains) {
    gains->set_colonists_fuel(raised(gains->colonists_fuel(), u / 3));
    gains->set_colonists_organics(raised(gains->colonists_organics(), u / 3));
    gains->set_colonists_equipment(raised(gains->colonists_equipment(), u / 3));
  }
  return true;
}

bool pay_credits(context::RunContext& ctx, gamedb::PlanetRecord& charged,
                 gamedb::PlanetRecord* gains, std::int32_t price, gamedb::Text& reply) {
  const std::string name = charged.name();
  const double c = charged.credits();
  if (c - price < 0.0) {
    reply = gamedb::format("~5There are no %" PRId32 " credits on %s, %s!", price, name.c_str(),
                           pick_insult(ctx));
    return false;
  }
  // Built of its pieces, as format would write it (the name up to its first zero byte), for
  // the reply of nearly every paid command.
  reply = "~5I took ";
  reply.append_decimal(price).append(" credits from ").append(name.c_str()).append(".");
  charged.set_credits(c - price);
  if (gains) gains->set_credits(gains->credits() + price);
  return true;
}

// The record that receives a payment: none while the persona's planet is not present; the
// charged copy when it is the persona's planet, since the caller's write of that copy
// replaces the held one (a gain put into the held copy would be lost with it); otherwise the
// held copy.
gamedb::PlanetRecord* gains_of(context::RunContext& ctx, std::int16_t charged_number,
                               gamedb::PlanetRecord& charged) {
  if (!ctx.persona_planet_present()) return nullptr;
  if (charged_number == ctx.config.persona_planet_number) return &charged;
  return &ctx.persona_planet;
}

}  // namespace

std::int16_t stock_left(std::int16_t stock, std::int16_t wanted) {
  if (stock < wanted) return -1;
  return static_cast<std::int16_t>(stock - wanted);
}

std::int16_t goods_field(const gamedb::PlanetRecord& p, Currency currency) {
  switch (currency) {
    case Currency::kFuelOre:
      return p.fuel_ore();
    case Currency::kOrganics:
      return p.organics();
    case Currency::kEquipment:
      return p.equipment();
    case Currency::kFighters:
      return p.fighters();
    default:
      return p.shields();
  }
}

void set_goods_field(gamedb::PlanetRecord& p, Currency currency, std::int16_t v) {
  switch (currency) {
    case Currency::kFuelOre:
      return p.set_fuel_ore(v);
    case Currency::kOrganics:
      return p.set_organics(v);
    case Currency::kEquipment:
      return p.set_equipment(v);
    case Currency::kFighters:
      return p.set_fighters(v);
    default:
      return p.set_shields(v);
  }
}

std::int16_t raised(std::int16_t field, std::int32_t gain) {
  return gamedb::clamp_i16(static_cast<std::int32_t>(field) + gain);
}

// Each text a literal, so that its format is checked.
gamedb::Text goods_shortage_text(Currency currency, int units, const std::string& planet,
                                 const char* insult) {
  const char* name = planet.c_str();
  switch (currency) {
    case Currency::kFuelOre:
      return gamedb::format("~5There are no %d units of fuel ore on %s, %s!", units, name, insult);
    case Currency::kOrganics:
      return gamedb::format("~5There are no %d units of org on %s, %s!", units, name, insult);
    case Currency::kEquipment:
      return gamedb::format("~5There are no %d units of equipement on %s, %s!", units, name,
                            insult);
    case Currency::kFighters:
      return gamedb::format("~5There are no %d fighters on %s, %s!", units, name, insult);
    default:
      return gamedb::format("~5There are no %d shields on %s, %s!", units, name, insult);
  }
}

std::optional<gamedb::PlanetRecord> load_paying_planet(Command& cmd, std::int16_t paying) {
  std::optional<gamedb::PlanetRecord> planet = cmd.ctx.load_planet(paying);
  if (planet && planet->owner() == cmd.sender) return planet;
  std::string name = planet ? planet->name() : gamedb::format("planet %d", paying);
  cmd.reply_text = gamedb::format("~5You do NOT own %s, %s!", name.c_str(), cmd.insult());
  return std::nullopt;
}

bool take_payment(context::RunContext& ctx, std::int16_t charged_number,
                  gamedb::PlanetRecord& charged, std::int32_t price, Currency currency,
                  gamedb::Text& reply) {
  // Only a cast can make a value outside the seven.
  if (index_of(currency) < index_of(Currency::kFuelOre) ||
      index_of(currency) > index_of(Currency::kCredits)) {
    reply = gamedb::format("~5You don't seem to know what you want, %s!", pick_insult(ctx));
    return false;
  }
  // A negative price would pay the planet instead of charging it.
  if (price < 0) {
    reply = gamedb::format("~5I don't work at that price, %s!", pick_insult(ctx));
    return false;
  }
  gamedb::PlanetRecord* gains = gains_of(ctx, charged_number, charged);
  if (currency == Currency::kCredits) return pay_credits(ctx, charged, gains, price, reply);

  // A per-unit price of 0 is a key the sysop did not set: that currency is not taken.
  const std::int32_t per_unit = unit_price(ctx.config, currency);
  if (per_unit == 0) {
    reply = gamedb::format("~5I don't take %s as payment, %s!", currency_name(currency),
                           pick_insult(ctx));
    return false;
  }
  // Shields past 65535 credits a unit cannot be counted in 16 bits: no planet can pay them.
  const bool affordable = per_unit <= 0xffff;
  const std::int32_t units = price / per_unit;
  if (currency == Currency::kColonists) return pay_colonists(ctx, charged, gains, units, reply);
  return pay_goods(ctx, charged, gains, currency, units, affordable, reply);
}

void refuse_currency(Command& cmd) {
  cmd.reply_text =
      gamedb::format("~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, %s!", cmd.insult());
}

}  // namespace service
