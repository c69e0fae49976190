// Helpers for the bank's tests: file bytes written and compared as hex text, so that every
// expected layout in a test is spelled out byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "gxhost/test_game.h"

namespace bank::testing {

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

// The whole of a file of the game as hex; "" when it is empty or missing.
inline std::string file_hex(const gxhost::TestGame& game, const std::string& name) {
  return hex(gxhost::read_file(game.path(name)));
}

// Replaces a file of the game with the bytes spelled by hex.
inline void put_hex(const gxhost::TestGame& game, const std::string& name, std::string_view h) {
  gxhost::write_file(game.path(name), unhex(h));
}

// n bytes of a file at offset, as hex.
inline std::string hex_at(const gxhost::TestGame& game, const std::string& name,
                          std::uint64_t offset, std::size_t n) {
  std::string all = gxhost::read_file(game.path(name));
  return offset >= all.size() ? std::string() : hex(std::string_view(all).substr(offset, n));
}

}  // namespace bank::testing
