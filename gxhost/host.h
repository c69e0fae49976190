// What the host game does to a game directory between runs of Orvantis, done by hand: a
// player leaves a message, the ledger holds a loan, an account holds a balance, an alien is
// out on rent or a ferrengi on hire, a new game day begins. Every write lands at the record
// boundaries of its file.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "storage/file.h"

namespace gxhost {

// The persona's trader number as the directory's orvantis.cfg sets it (key rec), or 2 when
// the file is missing or does not set it.
int configured_persona(storage::FileSystem& fs);

// The text as the game stores a player's message: with the display code "~2" in front,
// unless it already begins with a tilde.
std::string with_display_code(const std::string& text);

// Appends to gxsmf.dat a message from trader from to trader to holding text (display code
// included), its time and date stamped from local. Returns the new message's index, or
// nothing (with a message on err) when the text has more than 160 characters, gxsmf.dat is
// missing or the write fails.
std::optional<std::uint64_t> post_message(storage::FileSystem& fs, int from, int to,
                                          const std::string& text, const std::tm& local,
                                          std::ostream& err);

// Writes trader's loan record of gxloans.dat (10 bytes at trader * 10: the day as int16,
// then owed as a little-endian IEEE double); the file grows as needed. False (with a
// message on err) when gxloans.dat is missing or the write fails.
bool write_loan(storage::FileSystem& fs, int trader, double owed, int day, std::ostream& err);

// Writes trader's balance into galabank.dat (six-byte real at (trader - 1) * 6); the file
// grows as needed. False (with a message on err) when galabank.dat is missing or the write
// fails. REQUIRES: trader >= 1.
bool write_balance(storage::FileSystem& fs, int trader, double balance, std::ostream& err);

// Marks alien record alien (1 to 40) as rented: "ZorRent" with renter, work planet, the
// colony goods bits (1 fuel ore, 2 organics, 4 equipment) and the alien's tag as its saved
// tag. False (with a message on err) when the record cannot be read or written.
bool mark_rented_alien(storage::FileSystem& fs, int alien, int renter, int planet, int goods,
                       std::ostream& err);

// Marks ferrengi record ferrengi (1 to 40) as hired: "ZorHire" with hirer, guard sector and
// hunted trader, the ferrengi moved into its sector and its grudge1 on the hunted trader; a
// tag of 0 becomes 1, and the tag is kept as the saved tag. False (with a message on err)
// when the record cannot be read or written.
bool mark_hired_ferrengi(storage::FileSystem& fs, int ferrengi, int hirer, int sector, int hunted,
                         std::ostream& err);

// The largest game day: the day is a signed 16-bit number.
constexpr int kLastDay = 32767;

// Moves the game's day on by days, as the game's own nightly event does: the current_day of
// gxdata.dat's StateRecord (record 1, an int16 at offset 104) becomes current_day + days, and
// no other byte changes. Returns the day before and the day after, or nothing (with a message
// on err, and the file untouched) when gxdata.dat is missing or holds no record 1, the new day
// would pass kLastDay, or the write fails. REQUIRES: days >= 0.
struct DayMoved {
  int was, now;
};
std::optional<DayMoved> advance_day(storage::FileSystem& fs, int days, std::ostream& err);

}  // namespace gxhost
