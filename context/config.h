// The system operator's settings from orvantis.cfg, read once per run before anything else
// touches the game.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "storage/file.h"

namespace context {

// Every value starts the run at 0, empty or off (but backups_kept); a key the file does not set
// keeps it. The
// words of the file name these values only in the reader's table of keys (config.cpp).
struct Config {
  std::string persona_name;                // read and kept; nothing uses it
  std::string board_name;                  // read and kept; nothing uses it
  std::string persona_file;                // read and kept; nothing uses it
  std::int16_t persona_trader = 0;         // the persona's trader number
  std::int16_t toll = 0;                   // read and kept; nothing uses it
  std::int16_t fuel_ore_price = 0;         // credits per unit of fuel ore (FU)
  std::int16_t organics_price = 0;         // credits per unit of organics (OR)
  std::int16_t equipment_price = 0;        // credits per unit of equipment (EQ)
  std::int16_t colonists_price = 0;        // credits per hold of colonists (CO)
  std::int16_t shield_price_tens = 0;      // shield price in tens of credits (SH)
  std::int16_t fighter_price = 0;          // credits per fighter (FT)
  std::int32_t planet_name_price = 0;      // price of renaming a planet (PL)
  std::int32_t port_name_price = 0;        // price of renaming a port (PO)
  std::int32_t sector_name_price = 0;      // price of naming a sector (NE)
  std::int32_t alien_rent_price = 0;       // price of renting an alien (AL)
  std::int32_t ferrengi_hire_price = 0;    // price of hiring a ferrengi (FE)
  std::int16_t persona_planet_number = 0;  // the persona's planet; 0 = none
  bool persona_planet_moves = false;       // the persona's planet moves in maintenance
  std::int16_t fighters_left_chance = 0;   // chance in percent of fighters left behind
  std::int16_t fighters_left_min = 0;      // fewest fighters left behind
  std::int16_t fighters_left_bound = 0;    // bound of the fighters left behind
  std::int16_t transfer_tax = 0;           // transfer tax in percent (unsigned)
  // Savings and lending interest per maintenance run, in hundredths of a percent (unsigned);
  // 0 switches the pass off.
  std::int16_t savings_interest = 0;
  std::int16_t loan_interest = 0;
  // Owner code of a repossessed planet: -1, -2, or 0 (never set).
  std::int16_t repossessed_planet_owner = 0;
  std::int16_t fleet_rumour_chance = 0;  // chance in percent of a fleet rumour
  std::int16_t fleet_fighters_min = 0;   // fewest ferrengi fighters that make a fleet (unsigned)
  // How many backups of the game's files, one made before each maintenance, are kept in
  // orvantis-backups; 0 makes none. The one value that does not start at 0.
  std::int16_t backups_kept = 7;
  // The callers' bulletins: NAME.ans and NAME.asc in the game directory, rewritten after every
  // run that changed the game; empty: none. Only ever a plain file name (the reader leaves
  // out, with a warning, a name that could lead out of the directory).
  std::string bulletin_name;

  bool operator==(const Config&) const = default;

  // The transfer tax as a rate: the percentage, unsigned, over 100, held in single precision
  // as the game's own program held it (10 percent is then a little more than 0.1).
  float tax_rate() const {
    return static_cast<float>(static_cast<std::uint16_t>(transfer_tax) / 100.0);
  }
};

// The line of orvantis.cfg (counted from 1) that last set each key, by the key's word; a key
// that no line set is absent.
using ConfigLines = std::map<std::string, int>;

// Applies the configuration text to config, writing its complaints to err, each naming
// orvantis.cfg and its line: the game's own lines ("Unknown option : %s", "!Too many
// arguments!") with a line of ours after them, and warnings for a key word that is longer than
// the key it is read as (a key is taken by its first letters: "planet" is plan), for a value
// that is read other than it was written (anything after its digits, a number outside its
// key's range, no value) and for a tax over 100 percent. Warnings leave the reading going.
// Returns false (after its message) on a line of more than 40 words; lines before it keep
// their effect. When lines is given, it receives the line that set each key.
bool parse_configuration(std::string_view text, Config& config, std::ostream& err,
                         ConfigLines* lines = nullptr);

// Reads orvantis.cfg from fs into config; the file is opened for reading only. Returns false
// after writing its message to err when the file cannot be opened or read (the system's
// reason, when it gives one, on a line after the game's own), when it is not a regular file (a
// directory, a FIFO or a device, which is never read), or when parse_configuration fails.
bool read_configuration(storage::FileSystem& fs, Config& config, std::ostream& err,
                        ConfigLines* lines = nullptr);

}  // namespace context
