// A count and its noun for the sysop's lines ("1 file", "9 files"), and a list of names
// ("a, b and c").
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace context {

// n, a space, and one when n is 1, else many.
template <std::integral N>
std::string counted(N n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

// "a", "a and b", "a, b and c"; nothing for no names.
inline std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace context
