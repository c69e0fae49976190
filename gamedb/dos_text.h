// The DOS text conventions of the game's files: the character 26 ends a text where it stands.
#pragma once

#include <string>
#include <string_view>

namespace gamedb {

// Orvantis never writes the character 26, so that no name or quoted text in a message, a news
// line or a conversation entry can hide what follows it from the game.
constexpr char kEndOfText = '\x1a';

// text with every character 26 left out.
inline std::string without_end_of_text(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != kEndOfText) kept += c;
  }
  return kept;
}

}  // namespace gamedb
