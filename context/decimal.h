// Decimal numbers as orvantis.cfg and the command texts write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace context {

// A decimal number as orvantis.cfg and the command texts write it: an optional sign and
// digits, read up to the first other character; no digits give 0. Its low 32 bits as a
// signed 32-bit number.
std::int32_t parse_decimal(std::string_view word);

}  // namespace context
