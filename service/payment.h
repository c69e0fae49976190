// Payment from a planet: a price in credits turned into a quantity of the currency the sender
// chose, taken from the charged planet and added to the persona's planet, in memory only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "context/context.h"
#include "gamedb/record.h"
#include "service/command.h"
#include "service/currency.h"

namespace service {

// -1 when stock is less than wanted (signed), otherwise stock - wanted.
std::int16_t stock_left(std::int16_t stock, std::int16_t wanted);

// The field of p that a goods currency (fuel ore, organics, equipment, fighters or shields)
// is taken from; REQUIRES one of those five.
std::int16_t goods_field(const gamedb::PlanetRecord& p, Currency currency);
void set_goods_field(gamedb::PlanetRecord& p, Currency currency, std::int16_t v);

// field + gain, held at 32767: the persona's planet never wraps past its 16-bit field.
std::int16_t raised(std::int16_t field, std::int32_t gain);

// The reply when planet holds fewer than units of a goods currency (REQUIRES one of the five).
gamedb::Text goods_shortage_text(Currency currency, int units, const std::string& planet,
                                 const char* insult);

// Reads the paying planet (the charged planet of a payment) and checks that the sender owns
// it. On a refusal sets the reply "~5You do NOT own %s, %s!" and returns nothing; a planet
// outside the table, or one whose read failed, is refused by its number ("planet 999") since
// there is no name to show.
std::optional<gamedb::PlanetRecord> load_paying_planet(Command& cmd, std::int16_t paying);

// Takes price credits' worth of currency from charged (the caller's copy of planet
// charged_number) and, while the persona's planet is present, adds it to the persona's
// planet: to ctx.persona_planet, or to charged itself when charged_number is the persona's
// planet (the caller's write of charged then replaces the held copy, and the planet ends as
// it was). Always sets reply to exactly one text: the "I took" text when paid (returns
// true), or the reason nothing was taken (returns false; then neither planet has changed).
// Writes nothing.
bool take_payment(context::RunContext& ctx, std::int16_t charged_number,
                  gamedb::PlanetRecord& charged, std::int32_t price, Currency currency,
                  gamedb::Text& reply);

// Sets the reply that every command gives a currency lookup_currency does not know.
void refuse_currency(Command& cmd);

}  // namespace service
