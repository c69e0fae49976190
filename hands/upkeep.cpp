// The upkeep of the hired hands: rented aliens bring colonists to their planets, hired
// ferrengi go back to the sectors they guard, and every hand the game has changed or taken
// out of play is released; the news then tells how many went to work.
#include "hands/upkeep.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gamedb/bytes.h"
#include "gamedb/format.h"
#include "gamedb/news.h"
#include "gamedb/roster.h"
#include "hands/rumour.h"

namespace hands {

using context::RunContext;
using gamedb::AlienRecord;
using gamedb::FerrengiRecord;
using gamedb::PlanetRecord;

namespace {

// The ordinary ship names a released hand gets, one drawn of four.
constexpr std::string_view kAlienShipNames[] = {"Ship For Rent", "Shui Qerniqa", "Sh`p Allaraat",
                                                "Asbel Iubruip"};
constexpr std::string_view kFerrengiShipNames[] = {"Farrangl vicious", "Sh'p lkerwpa",
                                                   "Sh`p Farrat", "Qeeghiz Ophicus"};

// The colonist groups by their bit in colony_goods.
struct ColonistGroup {
  int bit;
  std::int16_t (PlanetRecord::*get)() const;
  void (PlanetRecord::*set)(std::int16_t);
};
constexpr ColonistGroup kGroups[] = {
    {1, &PlanetRecord::colonists_fuel, &PlanetRecord::set_colonists_fuel},
    {2, &PlanetRecord::colonists_organics, &PlanetRecord::set_colonists_organics},
    {4, &PlanetRecord::colonists_equipment, &PlanetRecord::set_colonists_equipment},
};

struct Counts {
  int aliens = 0, ferrengi = 0;
};

// Adds the alien's holds to every colonist group of its work planet that colony_goods
// selects (a count stops at 32767). The persona's own planet receives them in its copy for
// the run. False, and nothing delivered, when the planet lies outside the planet records,
// cannot be read or stored, or does not exist (sector 0).
bool deliver_colonists(RunContext& ctx, const AlienRecord& alien) {
  int p = alien.work_planet();
  std::optional<PlanetRecord> planet = ctx.load_planet(p);
  if (!planet || planet->sector() == 0) return false;
  for (const ColonistGroup& g : kGroups) {
    if ((alien.colony_goods() & g.bit) != 0) {
      ((*planet).*g.set)(gamedb::clamp_i16(((*planet).*g.get)() + alien.holds()));
    }
  }
  return ctx.store_planet(p, *planet);
}

// A rented alien that is still the same alien and still in play works; any other is
// released. True when the record changed and goes back to the file.
bool keep_alien(RunContext& ctx, AlienRecord& alien, Counts& counts) {
  if (!gamedb::is_marked(alien)) return false;
  if (alien.tag() == alien.saved_tag() && alien.sector() > 0) {
    if (deliver_colonists(ctx, alien)) ++counts.aliens;
    return false;
  }
  gamedb::set_release_name(alien, kAlienShipNames[ctx.random.below(4)]);
  return true;
}

// A hired ferrengi that is still the same ferrengi, in play and fit goes back to its guard
// sector with its grudge against the hunted trader renewed; any other is released. True
// when the record goes back to the file (every marked one does).
bool keep_ferrengi(RunContext& ctx, FerrengiRecord& ferrengi, Counts& counts) {
  if (!gamedb::is_marked(ferrengi)) return false;
  if (ferrengi.tag() == ferrengi.saved_tag() && ferrengi.sector() > 0 &&
      ferrengi.condition1() >= 0 && ferrengi.condition2() >= 0) {
    ferrengi.set_sector(ferrengi.guard_sector());
    ferrengi.set_grudge1(ferrengi.hunted_trader());
    ++counts.ferrengi;
  } else {
    gamedb::set_release_name(ferrengi, kFerrengiShipNames[ctx.random.below(4)]);
  }
  return true;
}

// The news line of the hands that went to work, aliens first; nothing when none did.
void announce(RunContext& ctx, const Counts& counts) {
  if (counts.aliens == 0 && counts.ferrengi == 0) return;
  std::string line;
  if (counts.aliens != 0) {
    line = gamedb::format("~Z~Z~Z~5  %d aliens ", counts.aliens);
    if (counts.ferrengi != 0) line += gamedb::format("and %d ferrengi's ", counts.ferrengi);
  } else {
    line = gamedb::format("~Z~Z~Z~5  %d ferrengi's ", counts.ferrengi);
  }
  line += "went to work.~Z~Z~Z\n";
  gamedb::append_news(ctx.game_files.file(context::GameFiles::kNews), ctx.trouble, line);
}

}  // namespace

void keep_hired_hands(RunContext& ctx) {
  gamedb::AlienRoster aliens(ctx.game_files.file(context::GameFiles::kAliens), ctx.trouble);
  gamedb::FerrengiRoster ferrengi(ctx.game_files.file(context::GameFiles::kFerrengi), ctx.trouble);
  AlienRecord check;
  if (!aliens.read(1, check)) return;
  ctx.debug_line("DEBUG : Running Alien & Ferrengi tasks\n");

  Counts counts;
  bool whole = gamedb::walk_rosters(
      aliens, ferrengi, [&](int, AlienRecord& rec) { return keep_alien(ctx, rec, counts); },
      [&](int, FerrengiRecord& rec) { return keep_ferrengi(ctx, rec, counts); },
      [&](int) {
        ctx.debug_progress(gamedb::format("DEBUG : Zoractive - Aliens:%d Ferrengi:%d",
                                          counts.aliens, counts.ferrengi));
      });
  ctx.account.aliens_at_work = counts.aliens;
  ctx.account.ferrengi_at_work = counts.ferrengi;
  // A roster record that could not be written back ends the upkeep: no news, no rumour.
  if (!whole) return;
  ctx.end_debug_progress();
  announce(ctx, counts);
  spread_fleet_rumour(ctx);
}

}  // namespace hands
