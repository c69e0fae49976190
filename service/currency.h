// The seven means of payment at the fixed indices of the game's rules, and the lookup that
// reads one from a word of a command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

enum class Currency : int {
  kFuelOre = 0,    // "FU", fuel_ore, price key fuel
  kOrganics = 1,   // "OR", organics, organics_price
  kEquipment = 2,  // "EQ", equipment, equipment_price
  kColonists = 3,  // "CO", the three colonist counts together, colonists_price
  kFighters = 4,   // "FT", fighters, fighter_price
  kShields = 5,    // "SH", shields, shield_price_tens * 10
  kCredits = 6,    // "CR", credits, the price itself
};

// The currency's fixed index, 0 to 6.
constexpr int index_of(Currency c) { return static_cast<int>(c); }

// The first currency, in index order, whose two-letter code matches the first two characters
// of token without regard to case; nothing when token is absent or matches none.
std::optional<Currency> lookup_currency(std::optional<std::string_view> token);

}  // namespace service
