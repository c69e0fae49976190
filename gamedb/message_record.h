// One 186-byte record of the message base gxsmf.dat: the text, the addressee and sender, and
// the time and date stamp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "gamedb/bytes.h"

namespace gamedb {

constexpr std::size_t kMessageSize = 186;
constexpr std::size_t kMessageTextMax = 160;

struct MessageRecord : ByteRecord<kMessageSize> {
  // The text: a length byte and up to 160 characters, most starting with a display code.
  std::string text() const { return lstring(0, 161); }
  // Stores t cut to 160 characters; the bytes after it are left as they are.
  void set_text(std::string_view t) {
    std::size_t len = std::min(t.size(), kMessageTextMax);
    bytes[0] = static_cast<std::uint8_t>(len);
    if (len != 0) std::memcpy(bytes.data() + 1, t.data(), len);
  }
  GAMEDB_I16(to, 161)
  GAMEDB_I16(from, 163)
  std::string time() const { return lstring(165, 12); }
  std::string date() const { return lstring(177, 9); }
  // The command text: characters 3 to L of the text, empty when L is 2 or less.
  std::string command_text() const { return std::string(command_view()); }
  // The same characters where they lie in the record (valid while the record is).
  std::string_view command_view() const {
    const std::string_view t = lstring_view(0, 161);
    return t.size() <= 2 ? std::string_view() : t.substr(2);
  }
};

// Fills the time ("07h 05m 09s", length 11) and date ("MM/DD+1/YY-1988", length 8) of rec
// from the local calendar time local; the year keeps two digits (2088 is written 00).
void stamp_message(MessageRecord& rec, const std::tm& local);

}  // namespace gamedb
