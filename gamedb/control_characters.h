// Control characters in the texts that come from players and from the game's files: trader,
// planet, port and sector names, message texts. On the sysop's console each is shown in caret
// notation, so that a text can neither drive the terminal (an escape sequence, a bell) nor
// forge a line of a log (a carriage return, a line feed); names the persona stores and the
// lines he adds to the news and the conversation leave them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gamedb {

// True for the bytes 0 to 31 and 127 (the tab among them).
constexpr bool is_control_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// True for the control characters that caret notation shows: all of them but the tab.
constexpr bool shown_in_caret_notation(char c) { return is_control_character(c) && c != '\t'; }

// The character that follows the caret for c: 127 is "^?", 0 to 31 are "^@" to "^_", the
// character 64 places on.
constexpr char caret_partner(char c) { return c == 127 ? '?' : static_cast<char>(c + 64); }

// Whether one of the eight bytes of word is a control character (the tab among them), for a
// quick look at eight characters at once. A byte b below 32 is found by b - 32 borrowing into
// its top bit while b's own top bit is clear (the first such byte is always found; a borrow
// can only carry on from one); 127 is found in the same way as a byte that xor 127 makes 0,
// that is below 1.
constexpr bool holds_control_character(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;  // 1 in each byte
  constexpr std::uint64_t kTops = 0x8080808080808080u;  // the top bit of each byte
  auto holds_byte_below = [](std::uint64_t w, std::uint64_t n) {
    return ((w - kOnes * n) & ~w & kTops) != 0;
  };
  return holds_byte_below(word, 32) || holds_byte_below(word ^ (kOnes * 127), 1);
}

// text with each control character but the tab in caret notation: 27 as "^[", 7 as "^G", a
// carriage return as "^M", a line feed as "^J", 127 as "^?". The tab and the bytes from 128
// up (the callers' code page 437) stay as they are, as does every printable character.
std::string caret_notation(std::string_view text);

// text without its control characters, the tab among them.
std::string without_control_characters(std::string_view text);

}  // namespace gamedb
