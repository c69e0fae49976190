// What orvantis --player NAME tells of one player: his trader, his planets with their goods,
// his savings, his loan and where debt collection takes it next, the persona's messages to him
// still in the message base, and the ferrengi's grudges against him. Read under the lock
// through an overlay of the game directory, as --status reads, so that nothing is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bank/standing.h"
#include "gamedb/record.h"
#include "storage/file.h"

namespace sysop {

// A trader whose name the piece given matched.
struct PlayerMatch {
  std::int16_t trader = 0;
  std::string name;
};

// The traders whose name holds piece, compared as IN compares (ASCII letters in capitals),
// in slot order, the persona left out. When more than one match and exactly one of them is
// the whole name (in capitals), that one alone.
std::vector<PlayerMatch> match_players(const std::vector<PlayerMatch>& traders,
                                       const std::string& piece, std::int16_t persona);

// One planet of the player's, as the file holds it.
struct PlayerPlanet {
  int number = 0;
  gamedb::PlanetRecord record;
};

// A message from the persona to the player still in gxsmf.dat.
struct PersonaMessage {
  std::uint64_t index = 0;  // its place in the message base, from 0
  std::string date, time, text;
};

// A ferrengi that holds a grudge against the player: its record, its name and how many of
// its three grudge slots name him.
struct Grudge {
  int record = 0;
  std::string name;
  int count = 0;
};

struct PlayerStanding {
  std::int16_t trader = 0;
  gamedb::TraderRecord record;
  int game_day = 0;
  std::vector<PlayerPlanet> planets;
  // Nothing when galabank.dat is not there or cannot be read.
  std::optional<double> savings;
  // The ledger record; nothing when gxloans.dat is not there or cannot be read.
  bool ledger_read = false;
  std::int16_t loan_day = 0;  // 0: no loan
  double owed = 0;
  bool loan_damaged = false;       // a record no loan can have made (left alone by the bank)
  std::int16_t loan_interest = 0;  // orvantis.cfg's loan, in hundredths of a percent
  std::vector<PersonaMessage> messages;
  bool messages_read = true;
  std::vector<Grudge> grudges;
  bool grudges_read = true;
};

// The lines of orvantis --player for standing, each ended by a line feed; every name and
// text from the files in caret notation.
std::string player_text(const PlayerStanding& standing);

// orvantis --player piece: the standing of the one player whose name holds piece, as
// player_text on out. Returns the exit status: 0 with out filled; 1 when nobody's name holds
// piece (one line on err) or several do (the line and their names on err), or when a read
// failed (reported on err; out filled with what could be read); 2 when the start of a run
// would be refused (its lines on err); 75 when a run holds the lock.
int show_player(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                const std::string& dir_shown, const std::string& dir_path,
                const std::string& piece);

}  // namespace sysop
