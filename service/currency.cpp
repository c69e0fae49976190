// The currency lookup: a command's word matched against the seven two-letter codes.
#include "service/currency.h"

#include "gamedb/trader_table.h"

namespace service {

std::optional<Currency> lookup_currency(std::optional<std::string_view> token) {
  static const char* const kCodes[] = {"FU", "OR", "EQ", "CO", "FT", "SH", "CR"};
  if (!token || token->size() < 2) return std::nullopt;
  const char first = gamedb::capital((*token)[0]), second = gamedb::capital((*token)[1]);
  for (int i = 0; i < 7; ++i) {
    if (first == kCodes[i][0] && second == kCodes[i][1]) return static_cast<Currency>(i);
  }
  return std::nullopt;
}

}  // namespace service
