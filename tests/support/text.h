// Helpers on text and bytes shared by the tests: counting pieces of a page or a console's
// lines, and bytes spelled as hex so that an expected layout is written out byte by byte.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

// How many times piece stands in text, none of them overlapping another.
inline int occurrences(std::string_view text, std::string_view piece) {
  int n = 0;
  if (piece.empty()) return n;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

// The bytes spelled by hex, pairs of digits separated by blanks ("8a 00 c0").
inline std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// bytes as hex pairs separated by blanks, the form unhex reads.
inline std::string hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

}  // namespace test_support
