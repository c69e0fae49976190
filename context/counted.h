// A count and its noun for the sysop's lines: "1 file", "9 files".
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace context {

// n, a space, and one when n is 1, else many.
template <std::integral N>
std::string counted(N n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

}  // namespace context
