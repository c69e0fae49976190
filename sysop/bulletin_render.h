// The callers' bulletin as the board shows it: an ANSI screen in code page 437 (colours by SGR
// sequences alone, then the SAUCE record that describes it), and the same text in plain 7-bit
// ASCII for callers without ANSI. Both end each line with CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "sysop/bulletin_text.h"

namespace sysop {

inline constexpr std::size_t kSauceSize = 128;
inline constexpr char kSubstitute = '\x1a';  // ends the text before a SAUCE record

// What a SAUCE record says of an ANSI file. Texts longer than their fields are cut, shorter
// ones padded with blanks; a byte outside printable ASCII is written as '?'.
struct SauceFields {
  std::string title;                 // 35 characters
  std::string author = "Zor Menth";  // 20
  std::string group = "Orvantis";    // 20
  std::tm date{};                    // written CCYYMMDD
  std::uint32_t file_size = 0;       // the bytes before the SUB
  std::uint16_t columns = 80;        // TInfo1: the width of the screen drawn
  std::uint16_t lines = 0;           // TInfo2
};

// The 128 bytes: "SAUCE", version "00", title, author, group, date, the file size (4 bytes,
// little-endian), data type 1 (character), file type 1 (ANSI), TInfo1 to TInfo4 (2 bytes
// each, little-endian; 3 and 4 are 0), no comment lines, no flags, and 22 zero bytes.
std::array<std::uint8_t, kSauceSize> sauce_record(const SauceFields& fields);

// The ANSI bulletin: an SGR sequence wherever the colour changes (and nowhere else), each
// line ended by CR LF, ESC[0m after the last, a SUB and the SAUCE record (the title, the date
// made, 80 columns, the lines). Of the text only bytes from 32 up but 127 are written, any
// other as '?': no byte of a name can be taken for a terminal's code.
std::string render_ansi(const Bulletin& bulletin, const std::tm& made);

// The ASCII bulletin: the same lines in bytes 32 to 126 alone, each ended by CR LF. The
// drawing characters of ours are drawn with ASCII ones; a player's byte above 126 (or below
// 32) is '?'.
std::string render_ascii(const Bulletin& bulletin);

}  // namespace sysop
