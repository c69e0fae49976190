// The rosters aliens.dat (76-byte records) and ferrengi.dat (70-byte records): the game's
// aliens and ferrengi, of which the persona rents and hires out records 1 to 40, marking each
// in its ship name and keeping the terms in the rest of that field.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/bytes.h"
#include "gamedb/file.h"
#include "gamedb/trouble.h"

namespace gamedb {

constexpr int kRosterFirst = 1, kRosterLast = 40;

struct AlienRecord : ByteRecord<76> {
  std::string name() const { return lstring(0, 26); }
  std::string ship_name() const { return lstring(26, 26); }
  void set_ship_name(std::string_view t) { set_lstring(26, 26, 25, t); }
  // The terms, valid while the ship name is marked "ZorRent".
  GAMEDB_I16(renter, 34)
  GAMEDB_I16(work_planet, 36)
  GAMEDB_I16(colony_goods, 40)  // one bit per group: 1 fuel ore, 2 organics, 4 equipment
  GAMEDB_I16(saved_tag, 42)
  GAMEDB_I16(sector, 52)
  GAMEDB_I16(holds, 62)
  GAMEDB_I16(tag, 64)
};

struct FerrengiRecord : ByteRecord<70> {
  std::string name() const { return lstring(0, 26); }
  std::string ship_name() const { return lstring(26, 26); }
  void set_ship_name(std::string_view t) { set_lstring(26, 26, 25, t); }
  // The terms, valid while the ship name is marked "ZorHire".
  GAMEDB_I16(hirer, 34)
  GAMEDB_I16(hire_planet, 36)
  GAMEDB_I16(guard_sector, 38)
  GAMEDB_I16(saved_tag, 40)
  GAMEDB_I16(hunted_trader, 42)
  GAMEDB_I16(sector, 52)
  GAMEDB_I16(condition1, 54)
  GAMEDB_I16(condition2, 56)
  GAMEDB_I16(tag, 58)
  GAMEDB_I16(grudge1, 62)
  GAMEDB_I16(grudge2, 64)
  GAMEDB_I16(grudge3, 66)
};

}  // namespace gamedb
