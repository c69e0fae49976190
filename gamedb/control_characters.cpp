// Control characters shown in caret notation or left out.
#include "gamedb/control_characters.h"

namespace gamedb {

std::string caret_notation(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (!is_control_character(c) || c == '\t') {
      shown += c;
    } else {
      shown += '^';
      // 127 is "^?", 0 to 31 are "^@" to "^_": the character 64 places on.
      shown += c == 127 ? '?' : static_cast<char>(c + 64);
    }
  }
  return shown;
}

std::string without_control_characters(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!is_control_character(c)) kept += c;
  }
  return kept;
}

}  // namespace gamedb
