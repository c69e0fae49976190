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
bool enough(std::int16_t stock, std::int16_t amount, Currency currency) {
  if (currency == Currency::kFighters || currency == Currency::kShields) return stock >= amount;
  return stock > amount;
}

bool fits16(std::int32_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() &&
         v <= std::numeric_limits<std::int16_t>::max();
}

// Adds share to the goods field of p; false (p unchanged) when the sum leaves 16 bits.
bool add_goods(PlanetRecord& p, Currency currency, std::int32_t share) {
  std::int32_t sum = goods_field(p, currency) + share;
  if (!fits16(sum)) return false;
  set_goods_field(p, currency, static_cast<std::int16_t>(sum));
  return true;
}

// Adds the persona's share to p, held at 32767 as the payment holds it: the tax the planet
// has no room for is lost, never the player's goods.
void raise_goods(PlanetRecord& p, Currency currency, std::int32_t share) {
  set_goods_field(p, currency, raised(goods_field(p, currency), share));
}

// IT's arguments, in the order they are read.
struct TransferArgs {
  std::optional<Currency> currency;
  std::int16_t amount = 0;
  std::int16_t from = 0;  // the source planet
  std::int16_t to = 0;    // the destination planet
};

// A transfer that passed every test: the goods it moves and its two planets as they were
// read.
struct Shipment {
  Currency goods;
  PlanetRecord source;
  PlanetRecord destination;
};

// IT's tests in their order. The first that fails sets the reply (an amount of 0 or less
// leaves it empty: not recognised) and gives nothing; nothing has been written then.
std::optional<Shipment> check(Command& cmd, const TransferArgs& a) {
  if (a.amount <= 0) return std::nullopt;  // nothing read, nothing written
  if (a.to == 1) {
    cmd.reply_text = gamedb::format("~5You cannot transfer things to planet 1, %s!", cmd.insult());
    return std::nullopt;
  }
  if (!a.currency) {
    refuse_currency(cmd);
    return std::nullopt;
  }
  const Currency goods = *a.currency;
  std::optional<PlanetRecord> source = load_paying_planet(cmd, a.from);
  if (!source) return std::nullopt;
  std::optional<PlanetRecord> destination = cmd.ctx.load_planet(a.to);
  if (!destination || destination->sector() == 0) {
    cmd.reply_text = gamedb::format("~5Planet %d does not exist, %s!", a.to, cmd.insult());
    return std::nullopt;
  }
  if (goods == Currency::kColonists || goods == Currency::kCredits) {
    cmd.reply_text = gamedb::format("~5I only transfer FU/OR/EQ/FT/SH, %s!", cmd.insult());
    return std::nullopt;
  }
  if (!enough(goods_field(*source, goods), a.amount, goods)) {
    cmd.reply_text = goods_shortage_text(goods, a.amount, source->name(), cmd.insult());
    return std::nullopt;
  }
  return Shipment{goods, *source, *destination};
}

// What the destination and the persona's planet get of a shipment: each share truncated on
// its own, so that together they may be less than the amount.
struct Shares {
  std::int32_t destination = 0;
  std::int32_t persona = 0;  // 0 while the persona's planet is not present
};

// The shares, from the amount and the run's single-precision rate, in double precision. A
// tax above 100 percent would give the destination a negative share, taking goods from a
// planet that may be anybody's: the persona takes at most the whole shipment.
Shares shares_of(const context::RunContext& ctx, std::int16_t amount) {
  const double rate = std::min(static_cast<double>(ctx.config.tax_rate()), 1.0);
  Shares s;
  s.destination = static_cast<std::int32_t>(amount * (1.0 - rate));
  if (ctx.persona_planet_present()) s.persona = static_cast<std::int32_t>(amount * rate);
  return s;
}

// Where the persona's share goes. A write of the persona's planet replaces the copy held for
// the run, so when that planet is one of the two the share goes into the record written for
// it; otherwise into the held copy, once both writes have succeeded.
enum class TaxTo { kNowhere, kDestination, kSource, kHeldCopy };

TaxTo tax_to(const context::RunContext& ctx, const TransferArgs& a) {
  if (!ctx.persona_planet_present()) return TaxTo::kNowhere;
  if (a.to == ctx.config.persona_planet_number) return TaxTo::kDestination;
  if (a.from == ctx.config.persona_planet_number) return TaxTo::kSource;
  return TaxTo::kHeldCopy;
}

// Moves the goods and writes the destination, then the source; a planet that is both gets
// every change and is written once. The destination's field is never taken past 32767: such
// a transfer is refused with nothing written. When the second write fails the first is
// undone.
void apply(Command& cmd, const TransferArgs& a, Shipment shipment, Shares shares) {
  context::RunContext& ctx = cmd.ctx;
  const Currency goods = shipment.goods;
  const bool same = a.from == a.to;
  PlanetRecord& source = shipment.source;
  PlanetRecord& destination = same ? shipment.source : shipment.destination;
  const PlanetRecord destination_before = shipment.destination;

  set_goods_field(source, goods, static_cast<std::int16_t>(goods_field(source, goods) - a.amount));
  if (!add_goods(destination, goods, shares.destination)) {
    cmd.reply_text =
        gamedb::format("~5Planet %d cannot hold that much more, %s!", a.to, cmd.insult());
    return;
  }
  const TaxTo tax = tax_to(ctx, a);
  if (tax == TaxTo::kDestination) raise_goods(destination, goods, shares.persona);
  if (tax == TaxTo::kSource) raise_goods(source, goods, shares.persona);

  if (!ctx.store_planet(a.to, destination)) {
    cmd.reply_text = "~5Something went wrong, the transfer was not carried out.";
    return;
  }
  if (!same && !ctx.store_planet(a.from, source)) {
    ctx.store_planet(a.to, destination_before);
    cmd.reply_text = "~5Something went wrong, the transfer was not carried out.";
    return;
  }
  if (tax == TaxTo::kHeldCopy) raise_goods(ctx.persona_planet, goods, shares.persona);
  // Built of its pieces, as format would write it: the reply of every transfer.
  cmd.reply_text = "Goods transferred from ";
  cmd.reply_text.append_decimal(a.from).append(" to ").append_decimal(a.to).append(".");
  cmd.done();
}

}  // namespace

void handle_it(Command& cmd) {
  TransferArgs a;
  a.currency = cmd.args.currency();
  a.amount = cmd.args.number16();
  a.from = cmd.args.number16();
  a.to = cmd.args.number16();
  std::optional<Shipment> shipment = check(cmd, a);
  if (!shipment) return;
  apply(cmd, a, *shipment, shares_of(cmd.ctx, a.amount));
}

}  // namespace service
