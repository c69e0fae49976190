// Choosing sample commands that a game can carry out.
#include "gxhost/samples.h"

#include <cctype>

#include "context/config.h"
#include "gamedb/record.h"
#include "gxhost/hosted_game.h"
#include "hands/ferrengi_hire.h"

namespace gxhost {

using namespace gamedb;

namespace {

// Picks the arguments of nine commands out of a game's own data, so that they suit its present
// state. sample_commands loads gxdata.dat whole into Game, which decodes records from that copy,
// and takes prices and persona from orvantis.cfg. It settles the sender and his two planets first,
// then the sectors, then the player to name, because the later choices depend on the earlier ones.
// That last step compares names through upper, so case does not matter.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The records of a hosted game as the choice of the commands reads them.
class Game {
 public:
  explicit Game(const HostedGame& game) : game_(game) {}
  TraderRecord trader(int t) const { return TraderRecord(game_.trader(t)); }
  SectorRecord sector(int s) const { return SectorRecord(game_.sector(s)); }
  PlanetRecord planet(int p) const { return PlanetRecord(game_.planet(p)); }
  std::vector<int> planets_of(int t) const {
    std::vector<int> found;
    for (int p = 1; p <= kPlanetCount; ++p) {
      if (planet(p).sector() != 0 && planet(p).owner() == t) found.push_back(p);
    }
    return found;
  }

 private:
  const HostedGame& game_;
};

// Whole units of a price at a per-unit price, as a payment counts them.
long units(long price, long per_unit) { return price / per_unit; }

}  // namespace

std::optional<SampleCommands> sample_commands(storage::FileSystem& fs, std::ostream& err) {
  const std::optional<HostedGame> hosted = read_hosted_game(fs, err);
  if (!hosted) return std::nullopt;
  const Game game(*hosted);
  const context::Config& c = hosted->config;
  if (c.fuel_ore_price <= 0 || c.organics_price <= 0 || c.equipment_price <= 0) {
    err << "gxhost: orvantis.cfg must set the prices fuel, org and equ.\n";
    return std::nullopt;
  }
  const HeaderRecord header = hosted->header();
  auto renamable = [&](int s) {
    return s >= 11 && s <= kSectorCount && s != header.no_rename_sector() &&
           s != header.off_limits_sector();
  };
  auto in_play = [&](int t) { return t != c.persona_trader && game.trader(t).location() != 0; };

  SampleCommands out;
  int p1 = 0, p2 = 0;
  for (int t = kTraderFirst; t <= kTraderLast && out.sender == 0; ++t) {
    if (!in_play(t)) continue;
    std::vector<int> owned = game.planets_of(t);
    if (owned.size() < 2) continue;
    PlanetRecord pay = game.planet(owned[0]);
    // PO and FE are paid in credits, NE in fuel ore (and IT then ships 100 more), PL in
    // equipment and AL in organics.
    if (pay.credits() >= static_cast<double>(c.port_name_price) + c.ferrengi_hire_price &&
        pay.fuel_ore() > units(c.sector_name_price, c.fuel_ore_price) + 100 &&
        pay.equipment() >= units(c.planet_name_price, c.equipment_price) &&
        pay.organics() >= units(c.alien_rent_price, c.organics_price)) {
      out.sender = t;
      p1 = owned[0];
      p2 = owned[1];
    }
  }
  if (out.sender == 0) {
    err << "gxhost: no trader in play owns two planets that can pay for the commands.\n";
    return std::nullopt;
  }

  int port_sector = 0, guard = 0;
  for (int s = 1; s <= kSectorCount && port_sector == 0; ++s) {
    if (game.sector(s).port() != 0) port_sector = s;
  }
  for (int s = 11; s <= kSectorCount && guard == 0; ++s) {
    if (hands::ferrengi_may_guard(s, game.sector(s), header)) guard = s;
  }
  int ne_sector = game.planet(p1).sector();
  for (int s = 11; !renamable(ne_sector) && s <= kSectorCount; ++s) ne_sector = s;

  // The player to hunt and ask about: the last one in play whose last name word is found in
  // nobody else's name, so that FE and IN both name him.
  std::string word;
  for (int t = kTraderLast; t >= kTraderFirst && word.empty(); --t) {
    if (!in_play(t) || t == out.sender) continue;
    std::string name = game.trader(t).name();
    std::string last =
        name.substr(name.find_last_of(' ') == std::string::npos ? 0 : name.find_last_of(' ') + 1);
    bool unique = !last.empty();
    for (int o = kTraderFirst; o <= kTraderLast && unique; ++o) {
      if (o != t && upper(game.trader(o).name()).find(upper(last)) != std::string::npos) {
        unique = false;
      }
    }
    if (unique) word = last;
  }
  if (word.empty()) word = "Nobody";

  auto n = [](int v) { return std::to_string(v); };
  out.commands = {
      "PO " + n(p1) + " CR " + n(port_sector) + " Orvantia",
      "NE " + n(p1) + " FU " + n(ne_sector) + " Nebula of the Demo",
      "PL " + n(p1) + " EQ " + n(p2) + " Demohaven",
      "AL " + n(p1) + " OR " + n(p2) + " EQ",
      "FE " + n(p1) + " CR " + n(guard) + " " + word,
      "IT FU 100 " + n(p1) + " " + n(p2),
      "IN " + word,
      "LO 50000",
      "PB " + n(p2),
  };
  return out;
}

}  // namespace gxhost
