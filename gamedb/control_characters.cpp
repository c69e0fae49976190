// Control characters shown in caret notation or left out.
#include "gamedb/control_characters.h"

#include <algorithm>

namespace gamedb {

std::string caret_notation(std::string_view text) {
  // The runs between control characters (nearly always the whole text) are copied whole.
  std::string shown;
  shown.reserve(text.size());
  auto run = text.begin();
  for (;;) {
    const auto at = std::find_if(run, text.end(), shown_in_caret_notation);
    shown.append(run, at);
    if (at == text.end()) return shown;
    shown += '^';
    shown += caret_partner(*at);
    run = at + 1;
  }
}

std::string without_control_characters(std::string_view text) {
  // The runs between control characters (nearly always the whole text) are copied whole.
  std::string kept;
  kept.reserve(text.size());
  auto run = text.begin();
  for (;;) {
    const auto at = std::find_if(run, text.end(), is_control_character);
    kept.append(run, at);
    if (at == text.end()) return kept;
    run = at + 1;
  }
}

}  // namespace gamedb
