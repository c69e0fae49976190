// IT: goods moved from one of the sender's planets to any existing planet. The persona keeps
// the transfer tax, in the same goods, on its own planet. A transfer either moves everything
// it says or nothing: every refusal comes before the first write.
#include "service/transfer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gamedb/format.h"
#include "service/payment.h"

namespace service {

using gamedb::PlanetRecord;

namespace {

// Fuel ore, organics and equipment ship only when the source holds more than the amount;
// fighters and shields when it holds at least the amount.
bool enough(std::int16_t stock, std::int16_t amount, int currency) {
  if (currency == kFighters || currency == kShields) return stock >= amount;
  return stock > amount;
}

bool fits16(std::int32_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() &&
         v <= std::numeric_limits<std::int16_t>::max();
}

// Adds share to the goods field of p; false (p unchanged) when the sum leaves 16 bits.
bool add_goods(PlanetRecord& p, int currency, std::int32_t share) {
  std::int32_t sum = goods_field(p, currency) + share;
  if (!fits16(sum)) return false;
  set_goods_field(p, currency, static_cast<std::int16_t>(sum));
  return true;
}

// Adds the persona's share to p, held at 32767 as the payment holds it: the tax the planet
// has no room for is lost, never the player's goods.
void raise_goods(PlanetRecord& p, int currency, std::int32_t share) {
  set_goods_field(p, currency, raised(goods_field(p, currency), share));
}

}  // namespace

void handle_it(Command& cmd) {
  context::RunContext& ctx = cmd.ctx;
  const int currency = cmd.args.currency();
  const std::int16_t amount = cmd.args.number16();
  const std::int16_t from = cmd.args.number16();
  const std::int16_t to = cmd.args.number16();

  if (amount <= 0) return;  // not recognised: nothing read, nothing written
  if (to == 1) {
    cmd.reply_text = gamedb::format("~5You cannot transfer things to planet 1, %s!", cmd.insult());
    return;
  }
  if (currency == -1) return refuse_currency(cmd);

  std::optional<PlanetRecord> source = ctx.load_planet(from);
  if (!source || source->owner() != cmd.sender) {
    std::string name = source ? source->name() : gamedb::format("planet %d", from);
    cmd.reply_text = gamedb::format("~5You do NOT own %s, %s!", name.c_str(), cmd.insult());
    return;
  }
  std::optional<PlanetRecord> destination = ctx.load_planet(to);
  if (!destination || destination->sector() == 0) {
    cmd.reply_text = gamedb::format("~5Planet %d does not exist, %s!", to, cmd.insult());
    return;
  }
  if (currency == kColonists || currency == kCredits) {
    cmd.reply_text = gamedb::format("~5I only transfer FU/OR/EQ/FT/SH, %s!", cmd.insult());
    return;
  }
  if (!enough(goods_field(*source, currency), amount, currency)) {
    cmd.reply_text = goods_shortage_text(currency, amount, source->name(), cmd.insult());
    return;
  }

  // The shares, from the amount and the run's single-precision rate, in double precision. A
  // tax above 100 percent would give the destination a negative share, taking goods from a
  // planet that may be anybody's: the persona takes at most the whole shipment.
  const double rate = std::min(static_cast<double>(ctx.config.tax_rate()), 1.0);
  const auto to_destination = static_cast<std::int32_t>(amount * (1.0 - rate));
  const bool persona_gets = ctx.persona_planet_present();
  const auto to_persona = persona_gets ? static_cast<std::int32_t>(amount * rate) : 0;

  // Every change is made on the records as they will be written, so that a planet that is
  // both source and destination, or the persona's own planet, gets all of its changes. The
  // destination's field is never taken past 32767: such a transfer is refused.
  const bool same = from == to;
  const PlanetRecord destination_before = *destination;
  PlanetRecord& dest = same ? *source : *destination;
  set_goods_field(*source, currency,
                  static_cast<std::int16_t>(goods_field(*source, currency) - amount));
  if (!add_goods(dest, currency, to_destination)) {
    cmd.reply_text =
        gamedb::format("~5Planet %d cannot hold that much more, %s!", to, cmd.insult());
    return;
  }
  // The tax goes to the written record when the persona's planet is one of the two, and
  // otherwise to the held copy once both writes have succeeded.
  PlanetRecord* tax_record = nullptr;
  if (persona_gets) {
    tax_record = to == ctx.config.prec     ? &dest
                 : from == ctx.config.prec ? &*source
                                           : &ctx.persona_planet;
  }
  if (tax_record != nullptr && tax_record != &ctx.persona_planet) {
    raise_goods(*tax_record, currency, to_persona);
  }

  // The destination first, then the source; a planet that is both is written once.
  if (!ctx.store_planet(to, dest)) {
    cmd.reply_text = "~5Something went wrong, the transfer was not carried out.";
    return;
  }
  if (!same && !ctx.store_planet(from, *source)) {
    ctx.store_planet(to, destination_before);
    cmd.reply_text = "~5Something went wrong, the transfer was not carried out.";
    return;
  }
  if (tax_record == &ctx.persona_planet) raise_goods(ctx.persona_planet, currency, to_persona);
  cmd.reply_text = gamedb::format("Goods transferred from %d to %d.", from, to);
}

}  // namespace service
