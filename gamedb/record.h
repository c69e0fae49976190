// The game database gxdata.dat: 1702 records of 126 bytes, one per header, trader, sector,
// port and planet, with named fields at the game's offsets, and the one place where a
// trader, sector, port or planet number becomes a record number.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gamedb/bytes.h"
#include "gamedb/real6.h"

namespace gamedb {

constexpr std::size_t kRecordSize = 126;
constexpr std::uint16_t kRecordCount = 1702;  // records 0 to 1701

constexpr int kTraderFirst = 2, kTraderLast = 151;
constexpr int kSectorCount = 1000, kPortCount = 400, kPlanetCount = 150;

// Record numbers, or nothing when the number lies outside its table.
std::optional<std::uint16_t> trader_record(int trader);  // 2..151: the trader number itself
std::optional<std::uint16_t> sector_record(int sector);  // 1..1000: sector + 151
std::optional<std::uint16_t> port_record(int port);      // 1..400: port + 1151
std::optional<std::uint16_t> planet_record(int planet);  // 1..150: planet + 1551

// Every record begins with two text slots of 42 bytes: a length byte and up to 40
// characters (41 are read when a damaged length byte says more).
struct GameRecord : ByteRecord<kRecordSize> {
  std::string name() const { return lstring(0, 42); }
  // The name where it lies in the record (valid while the record is).
  std::string_view name_view() const { return lstring_view(0, 42); }
  void set_name(std::string_view t) { set_lstring(0, 42, 40, t); }
  std::string text2() const { return lstring(42, 42); }
  void set_text2(std::string_view t) { set_lstring(42, 42, 40, t); }
};

#define GAMEDB_KIND(Kind) \
  Kind() = default;       \
  explicit Kind(const GameRecord& r) : GameRecord(r) {}

struct HeaderRecord : GameRecord {  // record 0
  GAMEDB_KIND(HeaderRecord)
  GAMEDB_I16(no_rename_sector, 88)
  GAMEDB_I16(off_limits_sector, 90)
};

struct StateRecord : GameRecord {  // record 1
  GAMEDB_KIND(StateRecord)
  GAMEDB_I16(last_rumour_sector, 82)
  GAMEDB_I16(current_day, 104)
};

struct TraderRecord : GameRecord {  // records 2 to 151
  GAMEDB_KIND(TraderRecord)
  GAMEDB_I16(last_day, 84)
  // 0: empty slot; 1..1000: in that sector; sector + 1000: landed on a planet there.
  GAMEDB_I16(location, 92)
};

struct SectorRecord : GameRecord {  // sector s at record s + 151
  GAMEDB_KIND(SectorRecord)
  static constexpr int kWarpSlots = 6;
  std::int16_t warp(int i) const { return i16(84 + 2 * static_cast<std::size_t>(i)); }
  void set_warp(int i, std::int16_t v) { set_i16(84 + 2 * static_cast<std::size_t>(i), v); }
  // The number of warps: the entries before the first 0, at most six.
  int warp_count() const {
    int n = 0;
    while (n < kWarpSlots && warp(n) != 0) ++n;
    return n;
  }
  GAMEDB_I16(port, 96)
  GAMEDB_I16(fighters, 104)
  GAMEDB_I16(fighter_owner, 106)
  GAMEDB_I16(fighter_team, 110)
  GAMEDB_I16(fighter_mode, 118)
};

struct PortRecord : GameRecord {  // port p at record p + 1151
  GAMEDB_KIND(PortRecord)
};

struct PlanetRecord : GameRecord {  // planet p at record p + 1551
  GAMEDB_KIND(PlanetRecord)
  GAMEDB_I16(colonists_fuel, 86)
  GAMEDB_I16(colonists_organics, 88)
  GAMEDB_I16(colonists_equipment, 90)
  GAMEDB_I16(fuel_ore, 92)
  GAMEDB_I16(organics, 94)
  GAMEDB_I16(equipment, 96)
  GAMEDB_I16(fighters, 108)
  GAMEDB_I16(level, 110)
  GAMEDB_I16(sector, 112)  // 0: the planet does not exist
  GAMEDB_I16(owner, 116)
  GAMEDB_I16(shields, 118)
  static constexpr std::size_t kCreditsOffset = 120;
  double credits() const { return real6_to_double(&bytes[kCreditsOffset]); }
  void set_credits(double c) { set_credits_bytes(double_to_real6(c)); }
  Real6 credits_bytes() const {
    Real6 r;
    std::copy_n(bytes.begin() + kCreditsOffset, 6, r.begin());
    return r;
  }
  void set_credits_bytes(const Real6& r) {
    std::copy(r.begin(), r.end(), bytes.begin() + kCreditsOffset);
  }
};

#undef GAMEDB_KIND

// A record's bytes where they lie, to be read only: in the run's cache (GameDb::view_record)
// or in a record held in memory (a persona copy). The accessors of the record kinds that a
// reader needs who changes nothing and keeps nothing. Its texts end where their length bytes
// say (at most 41 characters), as a record's do; the zero byte a read puts after each text
// is not there, as a view is never written. Valid while the bytes are: a view of the cache
// until the next call on the file.
class RecordView {
 public:
  explicit RecordView(std::span<const std::uint8_t, kRecordSize> bytes) : bytes_(bytes) {}
  explicit RecordView(const GameRecord& rec) : bytes_(rec.bytes) {}

  std::span<const std::uint8_t, kRecordSize> bytes() const { return bytes_; }
  std::int16_t i16(std::size_t off) const { return get_i16(&bytes_[off]); }
  std::string_view name_view() const { return lstring_at(&bytes_[0], 42); }
  std::string_view text2_view() const { return lstring_at(&bytes_[42], 42); }

 private:
  std::span<const std::uint8_t, kRecordSize> bytes_;
};

#define GAMEDB_VIEW_I16(field, off) \
  std::int16_t field() const { return i16(off); }

struct TraderView : RecordView {
  using RecordView::RecordView;
  GAMEDB_VIEW_I16(last_day, 84)
  GAMEDB_VIEW_I16(location, 92)
};

struct PlanetView : RecordView {
  using RecordView::RecordView;
  GAMEDB_VIEW_I16(level, 110)
  GAMEDB_VIEW_I16(sector, 112)  // 0: the planet does not exist
  GAMEDB_VIEW_I16(owner, 116)
};

#undef GAMEDB_VIEW_I16

}  // namespace gamedb
