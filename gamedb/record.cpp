// Record numbering of gxdata.dat.
#include "gamedb/record.h"

namespace gamedb {

// Turns table numbers into record numbers by a range check and a fixed shift, which lays the
// tables end to end: traders at 2 to 151, sectors at 152 to 1151, ports at 1152 to 1551, planets
// at 1552 to 1701.
std::optional<std::uint16_t> trader_record(int trader) {
  if (trader < kTraderFirst || trader > kTraderLast) return std::nullopt;
  return static_cast<std::uint16_t>(trader);
}
std::optional<std::uint16_t> sector_record(int sector) {
  if (sector < 1 || sector > kSectorCount) return std::nullopt;
  return static_cast<std::uint16_t>(sector + 151);
}
std::optional<std::uint16_t> port_record(int port) {
  if (port < 1 || port > kPortCount) return std::nullopt;
  return static_cast<std::uint16_t>(port + 1151);
}
std::optional<std::uint16_t> planet_record(int planet) {
  if (planet < 1 || planet > kPlanetCount) return std::nullopt;
  return static_cast<std::uint16_t>(planet + 1551);
}

}  // namespace gamedb
