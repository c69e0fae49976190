// The currency lookup: a command's word matched against the seven two-letter codes.
#include "service/currency.h"

#include "gamedb/trader_table.h"

namespace service {

namespace {

// Two characters as one number, the first in the high byte, for a switch over the codes.
constexpr unsigned pair_of(char first, char second) {
  return static_cast<unsigned>(static_cast<unsigned char>(first)) << 8 |
         static_cast<unsigned char>(second);
}

}  // namespace

std::optional<Currency> lookup_currency(std::optional<std::string_view> token) {
  if (!token || token->size() < 2) return std::nullopt;
  switch (pair_of(gamedb::capital((*token)[0]), gamedb::capital((*token)[1]))) {
    case pair_of('F', 'U'):
      return Currency::kFuelOre;
    case pair_of('O', 'R'):
      return Currency::kOrganics;
    case pair_of('E', 'Q'):
      return Currency::kEquipment;
    case pair_of('C', 'O'):
      return Currency::kColonists;
    case pair_of('F', 'T'):
      return Currency::kFighters;
    case pair_of('S', 'H'):
      return Currency::kShields;
    case pair_of('C', 'R'):
      return Currency::kCredits;
    default:
      return std::nullopt;
  }
}

}  // namespace service
