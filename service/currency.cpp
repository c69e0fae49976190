// The currency lookup: a command's word matched against the seven two-letter codes.
#include "service/currency.h"

#include <cctype>

namespace service {

std::optional<Currency> lookup_currency(std::optional<std::string_view> token) {
  static const char* const kCodes[] = {"FU", "OR", "EQ", "CO", "FT", "SH", "CR"};
  if (!token || token->size() < 2) return std::nullopt;
  for (int i = 0; i < 7; ++i) {
    if (std::toupper(static_cast<unsigned char>((*token)[0])) == kCodes[i][0] &&
        std::toupper(static_cast<unsigned char>((*token)[1])) == kCodes[i][1]) {
      return static_cast<Currency>(i);
    }
  }
  return std::nullopt;
}

}  // namespace service
