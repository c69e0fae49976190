// Record access through the run context, with the persona's copies in the way.
#include "context/context.h"

#include <algorithm>

namespace context {

using namespace gamedb;

namespace {

// Answers record requests by number from two places: the persona's copies in RunContext for his
// trader and planet, and GameDb for the rest. Table numbers are turned into optional record
// numbers, and load, view and store treat an empty one as a failure before the database is
// reached. A change stored to a persona copy stays in memory until write_persona_planet or
// write_persona_trader puts it in the file.
template <typename Kind>
std::optional<Kind> load(GameDb& db, std::optional<std::uint16_t> n) {
  std::optional<Kind> rec;
  if (!n) return rec;
  // Read straight into the record returned (read_record leaves it as it was on a failure).
  if (!db.read_record(*n, rec.emplace())) rec.reset();
  return rec;
}

// The view lies over the bytes where the database holds them; unlike load, it leaves stray bytes
// after a text as stored.
template <typename View>
std::optional<View> view(GameDb& db, std::optional<std::uint16_t> n) {
  if (!n) return std::nullopt;
  std::optional<RecordView> v = db.view_record(*n);
  if (!v) return std::nullopt;
  return View(v->bytes());
}

bool store(GameDb& db, std::optional<std::uint16_t> n, const GameRecord& rec) {
  return n && db.write_record(*n, rec);
}

}  // namespace

// A persona_planet_number of 0 means there is no such planet; planet 0 then goes on to
// planet_record and gives nothing.
std::optional<PlanetRecord> RunContext::load_planet(int planet) {
  if (config.persona_planet_number != 0 && planet == config.persona_planet_number) {
    if (!persona_planet_loaded) return std::nullopt;
    return persona_planet;
  }
  return load<PlanetRecord>(db, planet_record(planet));
}

std::vector<std::optional<PlanetRecord>> RunContext::load_planets(int first, int last) {
  std::vector<std::optional<PlanetRecord>> planets;
  // The part of first..last that lies in the planet table, in one read.
  const int from = std::max(first, 1), to = std::min(last, kPlanetCount);
  // For planets 0 to 151 in a table of 150, from is 1, to is 150, and planet 1 lies at index 0.
  // When the range misses the table, from exceeds to and the block stays empty; a negative
  // difference would otherwise become a huge size.
  std::vector<GameRecord> block(from <= to ? static_cast<std::size_t>(to - from + 1) : 0);
  const std::vector<bool> arrived =
      block.empty() ? std::vector<bool>() : db.read_each(*planet_record(from), block);
  for (int p = first; p <= last; ++p) {
    // The block may hold this planet's stored record too, but the copy wins because it can carry
    // changes not yet written.
    if (config.persona_planet_number != 0 && p == config.persona_planet_number) {
      planets.push_back(persona_planet_loaded ? std::optional<PlanetRecord>(persona_planet)
                                              : std::nullopt);
    } else if (p >= from && p <= to && arrived[static_cast<std::size_t>(p - from)]) {
      planets.push_back(PlanetRecord(block[static_cast<std::size_t>(p - from)]));
    } else {
      planets.push_back(std::nullopt);
    }
  }
  return planets;
}

bool RunContext::store_planet(int planet, const PlanetRecord& rec) {
  if (config.persona_planet_number != 0 && planet == config.persona_planet_number) {
    persona_planet = rec;
    return true;
  }
  return store(db, planet_record(planet), rec);
}

std::optional<TraderRecord> RunContext::load_trader(int trader) {
  if (trader == config.persona_trader) {
    if (!persona_loaded) return std::nullopt;
    return persona;
  }
  return load<TraderRecord>(db, trader_record(trader));
}

std::optional<TraderView> RunContext::view_trader(int trader) {
  if (trader == config.persona_trader) {
    if (!persona_loaded) return std::nullopt;
    return TraderView(persona);
  }
  return view<TraderView>(db, trader_record(trader));
}

bool RunContext::copy_trader(int trader, TraderRecord& copy) {
  // The persona is kept out because the table may lack his unwritten changes. The range test comes
  // before the subtraction, which would wrap for a number below kTraderFirst.
  if (trader != config.persona_trader && trader >= kTraderFirst && trader <= kTraderLast) {
    const auto slot = static_cast<std::size_t>(trader - kTraderFirst);
    if (const TraderTable* table = db.traders_held(); table != nullptr && slot < table->size()) {
      copy = table->record(slot);
      return true;
    }
  }
  const std::optional<TraderView> view = view_trader(trader);
  if (!view) return false;
  // Ends the texts, which the view leaves as stored, so that both ways give the same bytes.
  copy_record(*view, copy);
  return true;
}

std::optional<PlanetView> RunContext::view_planet(int planet) {
  if (config.persona_planet_number != 0 && planet == config.persona_planet_number) {
    if (!persona_planet_loaded) return std::nullopt;
    return PlanetView(persona_planet);
  }
  return view<PlanetView>(db, planet_record(planet));
}

bool RunContext::store_trader(int trader, const TraderRecord& rec) {
  if (trader == config.persona_trader) {
    persona = rec;
    return true;
  }
  return store(db, trader_record(trader), rec);
}

std::optional<SectorRecord> RunContext::load_sector(int sector) {
  return load<SectorRecord>(db, sector_record(sector));
}

bool RunContext::store_sector(int sector, const SectorRecord& rec) {
  return store(db, sector_record(sector), rec);
}

std::optional<PortRecord> RunContext::load_port(int port) {
  return load<PortRecord>(db, port_record(port));
}

bool RunContext::store_port(int port, const PortRecord& rec) {
  return store(db, port_record(port), rec);
}

// False also when there is no persona planet or its copy was not read, so false alone does not
// mean a failed write.
bool RunContext::write_persona_planet() {
  return config.persona_planet_number != 0 && persona_planet_loaded &&
         store(db, planet_record(config.persona_planet_number), persona_planet);
}

bool RunContext::write_persona_trader() {
  return persona_loaded && store(db, trader_record(config.persona_trader), persona);
}

}  // namespace context
