// The making of a new game: every choice comes from one generator seeded with the seed, in a
// fixed order, so a seed always gives the same bytes.
#include "gxhost/universe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "context/random.h"
#include "gamedb/format.h"

namespace gxhost {

using gamedb::AlienRecord;
using gamedb::FerrengiRecord;
using gamedb::GameRecord;
using gamedb::MessageRecord;
using gamedb::PlanetRecord;
using gamedb::PortRecord;
using gamedb::SectorRecord;
using gamedb::TraderRecord;

namespace {

// Draws of the run's generator, widened where a range needs more than 15 bits.
class Dice {
 public:
  // Makes a whole game in memory and turns it into the files of a game directory. Builder fills
  // one Universe step by step, later steps reading what earlier ones left there or in the
  // builder's own lists of warps, players and planets. Dice is the one source of chance, so
  // adding, removing or moving a draw changes what follows it for a given seed. universe_files()
  // then lays the records out as bytes by file name, and write_universe() puts them in a directory
  // that holds none of the game's files yet.
  explicit Dice(std::uint32_t seed) : random_(seed) {}
  // lo to hi inclusive. REQUIRES: lo <= hi.
  int range(int lo, int hi) {
    auto span = static_cast<std::uint32_t>(hi - lo) + 1;
    std::uint32_t d = static_cast<std::uint32_t>(random_.draw());
    // Two draws of 15 bits make one number of 30: the largest, 32767 * 32768 + 32767 = 2^30 - 1,
    // still fits in 32 bits. Spans up to 32768 use one draw; the 1 to 50000 in bank() needs two.
    if (span > 32768) d = d * 32768u + static_cast<std::uint32_t>(random_.draw());
    // The remainder brings the draw into the span: range(11, 1000) has a span of 990, so a draw of
    // 1000 leaves 10 and gives 21.
    return lo + static_cast<int>(d % span);
  }
  // True with a chance of percent in a hundred.
  bool chance(int percent) { return range(0, 99) < percent; }
  template <typename T>
  const T& one_of(const std::vector<T>& v) {
    // REQUIRES: v is not empty. With no elements the range would be 0 to -1, whose span is 0, and
    // the remainder in range() would divide by zero.
    return v[static_cast<std::size_t>(range(0, static_cast<int>(v.size()) - 1))];
  }
  template <typename T, std::size_t N>
  const T& one_of(const std::array<T, N>& v) {
    return v[static_cast<std::size_t>(range(0, static_cast<int>(N) - 1))];
  }
  template <typename T>
  void shuffle(std::vector<T>& v) {
    // Goes from the last place down to the second and swaps each with a place drawn from those up
    // to and including itself, so a place once filled is not touched again and a list of n takes n
    // - 1 calls of range().
    for (std::size_t i = v.size(); i > 1; --i) {
      std::swap(v[i - 1], v[static_cast<std::size_t>(range(0, static_cast<int>(i) - 1))]);
    }
  }

 private:
  context::Random random_;
};

constexpr std::array<const char*, 48> kFirstNames = {
    "Kira",   "Dax",   "Jonas",   "Mira",   "Tomas", "Lena",   "Rurik", "Sasha",
    "Ivo",    "Nadia", "Brann",   "Tess",   "Oskar", "Yara",   "Corin", "Elsa",
    "Havel",  "Juno",  "Kasimir", "Lio",    "Marek", "Nola",   "Orrin", "Petra",
    "Quill",  "Rhea",  "Stellan", "Talia",  "Ulric", "Vesna",  "Wren",  "Xander",
    "Ysolde", "Zane",  "Anika",   "Boris",  "Cyra",  "Dmitri", "Enzo",  "Freya",
    "Gideon", "Hanna", "Ilse",    "Jasper", "Katya", "Leif",   "Magda", "Niko"};
constexpr std::array<const char*, 40> kSurnames = {
    "Vance",     "Okafor",      "Brightwater", "Kessler",   "Moreau",     "Tanaka",   "Halloran",
    "Sokolov",   "Amari",       "Lindqvist",   "Castellan", "Drummond",   "Ferreira", "Grau",
    "Ivers",     "Jovanovic",   "Kowalski",    "Larkin",    "Mbeki",      "Novak",    "Oyelaran",
    "Pryce",     "Quartermain", "Rasmussen",   "Strand",    "Thorne",     "Ueda",     "Varga",
    "Whitlock",  "Xu",          "Yilmaz",      "Zeller",    "Achterberg", "Bellamy",  "Corvin",
    "Delacroix", "Eckhart",     "Fairweather", "Galloway",  "Holt"};
// Callers of the board who play under a handle.
constexpr std::array<const char*, 24> kHandles = {
    "Darkstar",   "Nebula Jack", "Captain Ozone", "Void Runner", "Mad Maxwell",   "Ghostrider",
    "Blue Comet", "Red Baron",   "The Merchant",  "Starhawk",    "Iron Lotus",    "Quasar Kid",
    "Doc Photon", "Wildcard",    "Silent Bob",    "Lady Vortex", "Rogue Trader",  "Cosmo",
    "Hyperion",   "Nightjar",    "Sparky",        "Zed",         "Orbital Annie", "Dusty"};

constexpr std::array<const char*, 26> kSyllableStart = {
    "Al",  "Bel", "Cor", "Dra", "El",  "Fen", "Gal", "Hex", "Ir",  "Jor", "Kel", "Lum", "Mor",
    "Nex", "Or",  "Pra", "Qua", "Ryn", "Sol", "Tar", "Ul",  "Vor", "Wyn", "Xan", "Yr",  "Zan"};
constexpr std::array<const char*, 10> kSyllableMiddle = {"a",  "e",  "i",  "o",  "u",
                                                         "ar", "en", "is", "on", "ur"};
constexpr std::array<const char*, 12> kSyllableEnd = {"dor", "nis", "thar", "ax",  "ia", "ion",
                                                      "ora", "us",  "eth",  "ant", "el", "yx"};
constexpr std::array<const char*, 8> kPortKinds = {"Exchange", "Depot",  "Trading Post", "Outpost",
                                                   "Station",  "Market", "Emporium",     "Bazaar"};
constexpr std::array<const char*, 6> kNebulaKinds = {"Nebula", "Cloud",   "Drift",
                                                     "Reach",  "Expanse", "Veil"};
constexpr std::array<const char*, 8> kAlienShips = {"Voyager", "Seeker", "Wanderer", "Drifter",
                                                    "Pilgrim", "Nomad",  "Ark",      "Shell"};
constexpr std::array<const char*, 8> kFerrengiShips = {"Marauder", "Raider", "Claw",  "Fang",
                                                       "Profit",   "Greed",  "Talon", "Reaver"};

// A made-up word such as "Koronis", different from every word in used.
std::string fresh_word(Dice& dice, std::set<std::string>& used) {
  // A word already used is thrown away and drawn again. There are at most 26 * 10 * 12 = 3120
  // words, so the loop can end only while one of them is still unused.
  for (;;) {
    // One draw a statement: the order in which the operands of one expression are worked
    // out is the compiler's, and a seed must make the same game with every compiler.
    const char* end = dice.one_of(kSyllableEnd);
    const char* middle = dice.one_of(kSyllableMiddle);
    std::string w = std::string(dice.one_of(kSyllableStart)) + middle + end;
    std::transform(w.begin() + 1, w.end(), w.begin() + 1,
                   [](char c) { return static_cast<char>(c | 0x20); });
    if (used.insert(w).second) return w;
  }
}

// Unused bytes of a record belong to the host game, which keeps values of its own there; a
// stand-in that leaves them zero would hide a program that fails to carry them through.
template <std::size_t N>
void fill_host_bytes(Dice& dice, gamedb::ByteRecord<N>& rec, std::size_t from, std::size_t to) {
  // Writes a two-byte value from 0 to 999 at every second offset while both of its bytes lie
  // before to: 84 to 86 gives one value, 112 to 118 gives three, at 112, 114 and 116.
  for (std::size_t off = from; off + 1 < to; off += 2) {
    rec.set_i16(off, static_cast<std::int16_t>(dice.range(0, 999)));
  }
}

// REQUIRES: the steps run once each, in the order of make_universe(). The records in u hold the
// game; the lists beside them repeat what later steps would otherwise have to search the records
// for, so a step that changes a warp or a player's planets must keep both in agreement.
struct Builder {
  Dice dice;
  Universe u;
  std::set<std::string> words;                      // planet, port, alien and ferrengi words
  std::vector<std::vector<int>> warps_by_sector;    // by sector, 1 to 1000: warps(s)
  std::vector<int> players;                         // traders in play, the persona not among them
  std::vector<std::vector<int>> planets_by_trader;  // by trader number: planets_of(t)
  int no_rename_sector = 0, off_limits_sector = 0;
  std::int16_t current_day = 0;

  explicit Builder(const UniverseOptions& o) : dice(o.seed) {
    u.persona = o.persona;
    u.records.resize(gamedb::kRecordCount);
    // One entry more than there are sectors, and likewise for traders, so that the number itself
    // is the index; entry 0 stays empty.
    warps_by_sector.resize(gamedb::kSectorCount + 1);
    planets_by_trader.resize(gamedb::kTraderLast + 1);
  }

  // The lists by sector and by trader, indexed with the number itself (always positive).
  std::vector<int>& warps(int s) { return warps_by_sector[static_cast<std::size_t>(s)]; }
  const std::vector<int>& warps(int s) const {
    return warps_by_sector[static_cast<std::size_t>(s)];
  }
  std::vector<int>& planets_of(int t) { return planets_by_trader[static_cast<std::size_t>(t)]; }

  GameRecord& trader(int t) { return u.records[*gamedb::trader_record(t)]; }
  GameRecord& sector(int s) { return u.records[*gamedb::sector_record(s)]; }
  GameRecord& port(int p) { return u.records[*gamedb::port_record(p)]; }
  GameRecord& planet(int p) { return u.records[*gamedb::planet_record(p)]; }

  void header_and_state() {
    no_rename_sector = dice.range(11, 1000);
    // Drawn again until it differs: sector_names() names both sectors, and if they were one, the
    // second name would replace the first.
    do {
      off_limits_sector = dice.range(11, 1000);
    } while (off_limits_sector == no_rename_sector);
    gamedb::HeaderRecord h;
    h.set_name("GX4700");
    h.set_text2("The Outer Rim");
    h.set_no_rename_sector(static_cast<std::int16_t>(no_rename_sector));
    h.set_off_limits_sector(static_cast<std::int16_t>(off_limits_sector));
    u.records[0] = h;

    // At least 150, so the last days traders() counts back from it, by up to 30, stay above zero.
    current_day = static_cast<std::int16_t>(dice.range(150, 349));
    gamedb::StateRecord st;
    st.set_current_day(current_day);
    st.set_last_rumour_sector(0);
    u.records[1] = st;
  }

  bool linked(int a, int b) const {
    return std::find(warps(a).begin(), warps(a).end(), b) != warps(a).end();
  }
  void link(int a, int b) {
    warps(a).push_back(b);
    warps(b).push_back(a);
  }

  // A random tree over all sectors (so every sector reaches every other), then extra warps
  // between sectors that still have a free slot. Warps are listed both ways.
  void warp_graph() {
    std::vector<int> order;
    for (int s = 1; s <= gamedb::kSectorCount; ++s) order.push_back(s);
    dice.shuffle(order);
    // The sectors before place i are already joined into one tree, and sector v is hung on one of
    // them, so all are joined at the end.
    for (std::size_t i = 1; i < order.size(); ++i) {
      int v = order[i], u_ = 0;
      // Eight tries to find an earlier sector with a free slot at random; u_ stays 0 while none is
      // found, which no sector has as its number.
      for (int tries = 0; tries < 8 && u_ == 0; ++tries) {
        int c = order[static_cast<std::size_t>(dice.range(0, static_cast<int>(i) - 1))];
        if (warps(c).size() < SectorRecord::kWarpSlots) u_ = c;
      }
      // Has work to do only when all tries failed. The loop needs no bound on j because a free
      // slot is certain: i sectors in a tree hold 2 * (i - 1) ends of warps, fewer than two each
      // on average, so some sector before place i has at most one.
      for (std::size_t j = 0; u_ == 0; ++j) {
        if (warps(order[j]).size() < SectorRecord::kWarpSlots) u_ = order[j];
      }
      link(u_, v);
    }
    // 900 is the number of tries, not of warps: a pair that is one sector, already linked or full
    // on either side is passed over without a replacement.
    for (int extra = 0; extra < 900; ++extra) {
      int a = dice.range(1, gamedb::kSectorCount), b = dice.range(1, gamedb::kSectorCount);
      if (a == b || linked(a, b) || warps(a).size() >= SectorRecord::kWarpSlots ||
          warps(b).size() >= SectorRecord::kWarpSlots) {
        continue;
      }
      link(a, b);
    }
    for (int s = 1; s <= gamedb::kSectorCount; ++s) {
      std::sort(warps(s).begin(), warps(s).end());
      SectorRecord rec;
      for (std::size_t i = 0; i < warps(s).size(); ++i) {
        rec.set_warp(static_cast<int>(i), static_cast<std::int16_t>(warps(s)[i]));
      }
      fill_host_bytes(dice, rec, 112, 118);
      fill_host_bytes(dice, rec, 120, 126);
      // Replaces the whole record, so names, ports and fighters must be put in by later steps.
      sector(s) = rec;
    }
  }

  void sector_names() {
    // Records are changed by copy: read into a typed record, altered, then assigned back. Without
    // the last assignment the change would be lost; the steps below work the same way.
    SectorRecord sol(sector(1));
    sol.set_name("Sol");
    sector(1) = sol;
    SectorRecord dock(sector(no_rename_sector));
    dock.set_name("Stardock");
    sector(no_rename_sector) = dock;
    SectorRecord home(sector(off_limits_sector));
    home.set_name("Ferrengal");
    sector(off_limits_sector) = home;
    for (int i = 0; i < 8; ++i) {
      int s = dice.range(11, gamedb::kSectorCount);
      SectorRecord rec(sector(s));
      // A sector that already has a name uses up its turn before a word is drawn, so at most eight
      // sectors are named here, and Stardock and Ferrengal keep their names.
      if (!rec.name().empty()) continue;
      const char* kind = dice.one_of(kNebulaKinds);
      rec.set_name(fresh_word(dice, words) + " " + kind);
      sector(s) = rec;
    }
  }

  void ports() {
    std::vector<int> where;
    for (int s = 1; s <= gamedb::kSectorCount; ++s) where.push_back(s);
    dice.shuffle(where);
    // The shuffled list gives port p the sector at place p - 1, so no sector gets two ports. That
    // holds as long as there are no more ports than sectors.
    for (int p = 1; p <= gamedb::kPortCount; ++p) {
      int s = where[static_cast<std::size_t>(p - 1)];
      SectorRecord sec(sector(s));
      sec.set_port(static_cast<std::int16_t>(p));
      sector(s) = sec;
      PortRecord rec;
      const char* kind = dice.one_of(kPortKinds);
      rec.set_name(fresh_word(dice, words) + " " + kind);
      rec.set_text2(gamedb::format("Class %d", dice.range(1, 8)));
      // The host keeps its port's stocks and prices in the rest of the record.
      fill_host_bytes(dice, rec, 84, 126);
      port(p) = rec;
    }
  }

  void traders() {
    std::set<std::string> names;
    // The persona's name counts as taken from the start, so no player can be given it.
    names.insert(kPersonaName);
    auto fresh_name = [&] {
      for (;;) {
        std::string n;
        if (dice.chance(15)) {
          n = dice.one_of(kHandles);
        } else {
          const char* surname = dice.one_of(kSurnames);
          n = std::string(dice.one_of(kFirstNames)) + " " + surname;
        }
        // A name already taken sends the loop back to the choice between handle and full name, so
        // running out of the 24 handles does not stop it.
        if (names.insert(n).second) return n;
      }
    };
    for (int t = gamedb::kTraderFirst; t <= gamedb::kTraderLast; ++t) {
      TraderRecord rec;
      fill_host_bytes(dice, rec, 94, 126);
      if (t == u.persona) {
        rec.set_name(kPersonaName);
        // The persona's maintenance last ran the day before: the game's own nightly event has
        // since begun a new day, so tonight's maintenance is due.
        rec.set_last_day(static_cast<std::int16_t>(current_day - 1));
      } else if (t < 13 || dice.chance(75)) {  // the first slots are always taken
        // Slots up to 12, other than the persona's, come here without a chance draw. They make
        // sure that players holds several traders, which one_of() needs and without which
        // messages() could not find two different ones.
        rec.set_name(fresh_name());
        rec.set_last_day(static_cast<std::int16_t>(current_day - dice.range(0, 30)));
        rec.set_location(static_cast<std::int16_t>(dice.range(1, gamedb::kSectorCount)));
        players.push_back(t);
      } else {
        // An empty slot (location 0); some still hold the name of a trader who left.
        rec = TraderRecord();
        if (dice.chance(35)) rec.set_name(fresh_name());
      }
      trader(t) = rec;
    }
  }

  // A sector where the persona's planet may stand: 11 to 1000, not off limits.
  int home_sector() {
    int s;
    do {
      s = dice.range(11, gamedb::kSectorCount);
    } while (s == off_limits_sector || s == no_rename_sector);
    return s;
  }

  // richness counts in halves: 2 leaves the amounts as drawn, 3 makes them half as large again, so
  // 6000 becomes 9000. The product is taken before the division, so 5 at richness 3 gives 7 rather
  // than 5. Above 10 the largest goods would no longer fit in 16 bits: 6000 * 11 / 2 = 33000.
  void stock(PlanetRecord& rec, int richness) {
    rec.set_colonists_fuel(static_cast<std::int16_t>(dice.range(0, 2500) * richness / 2));
    rec.set_colonists_organics(static_cast<std::int16_t>(dice.range(0, 2500) * richness / 2));
    rec.set_colonists_equipment(static_cast<std::int16_t>(dice.range(0, 2500) * richness / 2));
    rec.set_fuel_ore(static_cast<std::int16_t>(dice.range(0, 6000) * richness / 2));
    rec.set_organics(static_cast<std::int16_t>(dice.range(0, 6000) * richness / 2));
    rec.set_equipment(static_cast<std::int16_t>(dice.range(0, 6000) * richness / 2));
    rec.set_fighters(static_cast<std::int16_t>(dice.range(0, 2000) * richness / 2));
    rec.set_shields(static_cast<std::int16_t>(dice.range(0, 400) * richness / 2));
    rec.set_level(static_cast<std::int16_t>(dice.range(0, 6)));
    double credits = 0.0;
    if (!dice.chance(15)) {
      int thousands = dice.range(1, 2000);
      credits = thousands * 1000.0 + dice.range(0, 999);
    }
    rec.set_credits(credits * richness / 2);
    // The host's production counters and the like.
    fill_host_bytes(dice, rec, 84, 86);
    fill_host_bytes(dice, rec, 98, 108);
    fill_host_bytes(dice, rec, 114, 116);
  }

  void planets() {
    std::set<int> gone;
    while (gone.size() < 6) gone.insert(dice.range(2, gamedb::kPlanetCount));
    // The persona's planet is drawn after the destroyed ones and may not be one of them; both
    // start from 2, which leaves planet 1 for Terra.
    do {
      u.persona_planet = dice.range(2, gamedb::kPlanetCount);
    } while (gone.count(u.persona_planet) != 0);

    for (int p = 1; p <= gamedb::kPlanetCount; ++p) {
      PlanetRecord rec;
      if (gone.count(p) != 0) {  // a destroyed planet: sector 0, nothing left
        planet(p) = rec;
        continue;
      }
      stock(rec, 2);
      if (p == 1) {
        rec.set_name("Terra");
        rec.set_sector(1);
        rec.set_owner(0);
      } else if (p == u.persona_planet) {
        rec.set_name("Zorplanet");
        rec.set_sector(static_cast<std::int16_t>(home_sector()));
        rec.set_owner(static_cast<std::int16_t>(u.persona));
        // Stocks the planet a second time over the amounts above, now richer. It has to come
        // before the fixed credits, which it would overwrite.
        stock(rec, 3);
        rec.set_credits(250000);
      } else {
        rec.set_name(fresh_word(dice, words));
        rec.set_sector(static_cast<std::int16_t>(dice.range(11, gamedb::kSectorCount)));
        int roll = dice.range(0, 99);
        // Of a hundred rolls 75 give the planet to a player, 8 give owner -1, 7 give -2 and 10
        // give 0; only the first case takes another draw.
        int owner = roll < 75 ? dice.one_of(players) : roll < 83 ? -1 : roll < 90 ? -2 : 0;
        rec.set_owner(static_cast<std::int16_t>(owner));
        if (owner > 0) planets_of(owner).push_back(p);
      }
      planet(p) = rec;
    }
  }

  // Some players are landed on one of their planets; the persona on his own.
  void locations() {
    for (int t : players) {
      if (planets_of(t).empty() || !dice.chance(30)) continue;
      TraderRecord rec(trader(t));
      PlanetRecord where(planet(dice.one_of(planets_of(t))));
      // 1000 more than the sector marks a landing: a planet in sector 345 gives 1345.
      rec.set_location(static_cast<std::int16_t>(where.sector() + 1000));
      trader(t) = rec;
    }
    TraderRecord zor(trader(u.persona));
    zor.set_location(
        static_cast<std::int16_t>(PlanetRecord(planet(u.persona_planet)).sector() + 1000));
    trader(u.persona) = zor;
  }

  // Replaces the four fighter fields of the sector and keeps its warps, name and port; a second
  // call for the same sector overwrites the first.
  void station(int s, int fighters, int owner, int team, int mode) {
    SectorRecord rec(sector(s));
    rec.set_fighters(static_cast<std::int16_t>(fighters));
    rec.set_fighter_owner(static_cast<std::int16_t>(owner));
    rec.set_fighter_team(static_cast<std::int16_t>(team));
    rec.set_fighter_mode(static_cast<std::int16_t>(mode));
    sector(s) = rec;
  }

  // Fighters of players, of the ferrengi (owner and team -1) and a few of the persona. The
  // sector of the persona's planet stays clear; the ferrengi home holds their largest fleet.
  void fighters() {
    int home = PlanetRecord(planet(u.persona_planet)).sector();
    for (int s = 11; s <= gamedb::kSectorCount; ++s) {
      if (s == home) continue;
      // Of a hundred sectors about 7 get a player's fighters, 5 the ferrengi's and 1 the
      // persona's; the rest stay clear, as do sectors 1 to 10.
      int roll = dice.range(0, 99);
      if (roll < 7) {
        int t = dice.one_of(players);
        int level = dice.range(1, 3);
        station(s, dice.range(10, 1500), t, t, level);
      } else if (roll < 12) {
        // About one ferrengi force in five has 1000 or more fighters and counts as a fleet by the
        // repn 500 that config() writes; the others stop at 400 and do not.
        int n = dice.chance(20) ? dice.range(1000, 4000) : dice.range(20, 400);
        station(s, n, -1, -1, dice.range(1, 3));
      } else if (roll < 13) {
        station(s, dice.range(50, 500), u.persona, u.persona, 1);
      }
    }
    // Comes after the loop, which may have put other fighters in this sector. home_sector() does
    // not pick it, so the sector of the persona's planet stays clear.
    station(off_limits_sector, 5000, -1, -1, 3);
  }

  void aliens() {
    std::vector<int> hired;  // two records already at work when the game is made
    while (hired.size() < 2) {
      // Drawn from 1, so record 0 is never at work. The list keeps the order of drawing: its first
      // entry may be the higher record number.
      int a = dice.range(1, gamedb::kRosterLast);
      if (std::find(hired.begin(), hired.end(), a) == hired.end()) hired.push_back(a);
    }
    for (int i = 0; i < kRosterRecords; ++i) {
      AlienRecord rec;
      std::string name = fresh_word(dice, words);
      gamedb::ByteRecord<kAlienSize>& raw = rec;
      raw.set_lstring(0, 26, 25, name);
      rec.set_ship_name(name.substr(0, 12) + " " + dice.one_of(kAlienShips));
      int roll = dice.range(0, 99);
      rec.set_sector(static_cast<std::int16_t>(roll < 10   ? 0
                                               : roll < 12 ? -1
                                                           : dice.range(1, 1000)));
      rec.set_holds(
          static_cast<std::int16_t>(dice.chance(30) ? dice.range(1, 4) : dice.range(5, 40)));
      // Starts from 1 so that one less, which the second hired alien gets as its saved tag, is
      // still not negative: tag 1 gives 0.
      rec.set_tag(static_cast<std::int16_t>(dice.range(1, 32000)));
      fill_host_bytes(dice, rec, 54, 62);
      fill_host_bytes(dice, rec, 66, 76);
      auto at = std::find(hired.begin(), hired.end(), i);
      if (at != hired.end()) {
        // The renter must own a planet for his alien to work on, so players without one are drawn
        // again; the loop relies on planets() having given at least one player a planet.
        int renter = dice.one_of(players);
        while (planets_of(renter).empty()) renter = dice.one_of(players);
        rec.set_sector(static_cast<std::int16_t>(dice.range(11, 1000)));
        rec.set_holds(static_cast<std::int16_t>(dice.range(10, 40)));
        rec.set_ship_name("ZorRent");
        rec.set_renter(static_cast<std::int16_t>(renter));
        rec.set_work_planet(static_cast<std::int16_t>(dice.one_of(planets_of(renter))));
        rec.set_colony_goods(static_cast<std::int16_t>(1 << dice.range(0, 2)));
        // The first still works; the game has since changed the second one's tag, so the
        // next maintenance run lets it go.
        rec.set_saved_tag(
            static_cast<std::int16_t>(at == hired.begin() ? rec.tag() : rec.tag() - 1));
      }
      u.aliens.push_back(rec);
    }
  }

  void ferrengi() {
    std::vector<int> hired;
    while (hired.size() < 2) {
      int f = dice.range(1, gamedb::kRosterLast);
      if (std::find(hired.begin(), hired.end(), f) == hired.end()) hired.push_back(f);
    }
    auto grudge = [&] {
      return static_cast<std::int16_t>(dice.chance(35) ? dice.one_of(players) : 0);
    };
    for (int i = 0; i < kRosterRecords; ++i) {
      FerrengiRecord rec;
      std::string name = fresh_word(dice, words);
      gamedb::ByteRecord<kFerrengiSize>& raw = rec;
      raw.set_lstring(0, 26, 25, name);
      rec.set_ship_name(name.substr(0, 12) + " " + dice.one_of(kFerrengiShips));
      int roll = dice.range(0, 99);
      rec.set_sector(static_cast<std::int16_t>(roll < 10   ? 0
                                               : roll < 20 ? -1
                                                           : dice.range(11, 1000)));
      roll = dice.range(0, 99);
      rec.set_condition1(static_cast<std::int16_t>(roll < 10   ? 0
                                                   : roll < 20 ? -dice.range(1, 20)
                                                               : dice.range(1, 100)));
      rec.set_condition2(
          static_cast<std::int16_t>(dice.chance(15) ? -dice.range(1, 10) : dice.range(0, 50)));
      rec.set_tag(static_cast<std::int16_t>(dice.chance(30) ? 0 : dice.range(1, 10)));
      rec.set_grudge1(grudge());
      rec.set_grudge2(grudge());
      rec.set_grudge3(grudge());
      fill_host_bytes(dice, rec, 60, 62);
      fill_host_bytes(dice, rec, 68, 70);
      auto at = std::find(hired.begin(), hired.end(), i);
      if (at != hired.end()) {
        int hirer = dice.one_of(players), hunted = dice.one_of(players);
        int guard = dice.range(11, 1000);
        rec.set_ship_name("ZorHire");
        rec.set_hirer(static_cast<std::int16_t>(hirer));
        rec.set_hire_planet(0);
        rec.set_guard_sector(static_cast<std::int16_t>(guard));
        rec.set_hunted_trader(static_cast<std::int16_t>(hunted));
        rec.set_grudge1(static_cast<std::int16_t>(hunted));
        rec.set_sector(static_cast<std::int16_t>(dice.range(11, 1000)));
        // Drawn anew because the tag above may be 0. Both hired records save the tag they have, so
        // here it is the condition, not the tag, that sets them apart.
        rec.set_tag(static_cast<std::int16_t>(dice.range(1, 10)));
        rec.set_saved_tag(rec.tag());
        rec.set_condition2(0);
        // The first is fit for work; the second has been beaten and is let go next time.
        rec.set_condition1(
            static_cast<std::int16_t>(at == hired.begin() ? dice.range(1, 100) : -5));
      }
      u.ferrengi.push_back(rec);
    }
  }

  std::tm moment() {
    std::tm tm{};
    tm.tm_year = 95;  // 1995
    tm.tm_mon = 2;
    tm.tm_mday = dice.range(1, 27);
    tm.tm_hour = dice.range(0, 23);
    tm.tm_min = dice.range(0, 59);
    tm.tm_sec = dice.range(0, 59);
    return tm;
  }

  std::string player_name(int t) { return TraderRecord(trader(t)).name(); }

  // A few messages between players; none is addressed to the persona or comes from him, so a
  // fresh game has nothing for Orvantis to serve and every message of his is a new one.
  void messages() {
    // Each text names a sector between its two halves.
    const std::pair<const char*, const char*> texts[] = {
        {"~2Meet me in sector ", ", I have organics to sell."},
        {"~2Stay out of sector ", " or lose your fighters."},
        {"~2Thanks for the help against the ferrengi near ", "."},
        {"~2Anyone selling equipment near sector ", "?"}};
    for (const auto& [before, after] : texts) {
      int from = dice.one_of(players), to;
      // Needs at least two players, or the loop would not end.
      do {
        to = dice.one_of(players);
      } while (to == from);
      MessageRecord m;
      m.set_text(before + std::to_string(dice.range(11, 1000)) + after);
      m.set_to(static_cast<std::int16_t>(to));
      m.set_from(static_cast<std::int16_t>(from));
      gamedb::stamp_message(m, moment());
      u.messages.push_back(m);
    }
  }

  void news_and_convo() {
    int a = dice.one_of(players), b = dice.one_of(players);
    int sector = dice.range(11, 1000);
    int fighters = dice.range(10, 300);
    u.news += gamedb::format("~Z~Z~Z~5%s destroyed %d ferrengi fighters in sector %d.~Z~Z~Z\r\n",
                             player_name(a).c_str(), fighters, sector);
    int p = dice.range(2, gamedb::kPlanetCount);
    // Draws past destroyed planets, which have sector 0 and no name to print, and past the
    // persona's.
    while (PlanetRecord(planet(p)).sector() == 0 || p == u.persona_planet) {
      p = dice.range(2, gamedb::kPlanetCount);
    }
    u.news += gamedb::format("~Z~Z~Z~5Planet %s was attacked by %s.~Z~Z~Z\r\n",
                             PlanetRecord(planet(p)).name().c_str(), player_name(b).c_str());
    u.news += "~Z~Z~Z~5The Federation doubled the bounty on ferrengi raiders.~Z~Z~Z\r\n";
    u.convo = "~1Zor Menth~2:\r\n~5Fine goods for fine credits, as always.\r\n\r\n";
  }

  void bank() {
    // One balance for each trader number from 1, so trader t is at place t - 1; players passed
    // over below keep 0.
    u.balances.assign(gamedb::kTraderLast, 0.0);
    for (int t : players) {
      if (dice.chance(30)) continue;
      double b = dice.range(1, 50000) * 10.0;
      // Adds 0.25, 0.50 or 0.75, which binary fractions hold exactly, so nothing is lost in the
      // bank's six-byte form.
      if (dice.chance(10)) b += dice.range(1, 3) * 0.25;
      u.balances[static_cast<std::size_t>(t - 1)] = b;
    }
    u.balances[static_cast<std::size_t>(u.persona - 1)] = 1000000.0;
  }

  void config() {
    struct Line {
      std::string setting;
      std::string comment;
    };
    // Some of the lines carry numbers settled earlier, the persona's trader number and his planet,
    // so planets() must have run.
    std::vector<Line> lines = {
        {"name Zor Menth", "the persona's name (kept, not used)"},
        {"bbs The Outer Rim BBS", "the board's name (kept, not used)"},
        {"pfil zormenth.pfl", "a file name (kept, not used)"},
        {gamedb::format("rec %d", u.persona), "trader number (record) of the persona, Zor Menth"},
        {"toll 100", "toll (kept, not used)"},
        {"fuel 20", "credits per unit of fuel ore (FU)"},
        {"org 30", "credits per unit of organics (OR)"},
        {"equ 45", "credits per unit of equipment (EQ)"},
        {"col 50", "credits per hold of colonists (CO)"},
        {"shld 10", "shield price in tens of credits: a shield costs 100 (SH)"},
        {"fght 25", "credits per fighter (FT)"},
        {"plan 5000", "price of renaming a planet (PL)"},
        {"port 10000", "price of renaming a port (PO)"},
        {"nebu 20000", "price of naming a sector (NE)"},
        {"rent 15000", "price of renting an alien (AL)"},
        {"hire 25000", "price of hiring a ferrengi (FE)"},
        {gamedb::format("prec %d", u.persona_planet),
         gamedb::format("the persona's planet, Zorplanet, owned by trader %d", u.persona)},
        {"move", "the persona's planet moves in every maintenance run"},
        {"leave 30", "chance in percent that it leaves fighters behind when it moves"},
        {"lmin 10", "fewest fighters left behind"},
        {"lmax 50", "the fighters left behind stay below this"},
        {"tax 10", "transfer tax in percent (IT)"},
        {"intr 50", "savings interest per maintenance run, hundredths of a percent"},
        {"loan 100", "lending interest per maintenance run, hundredths of a percent"},
        {"plant -1", "owner code of a repossessed planet (-1 or -2)"},
        {"repp 50", "chance in percent of a ferrengi-fleet rumour in a maintenance run"},
        {"repn 500", "fewest ferrengi fighters in one sector that make a fleet"},
        {"backups 7", "backups kept in orvantis-backups, one made before each maintenance"},
    };
    u.config =
        "; orvantis.cfg: the persona's settings for this game.\n"
        "; A line is a key and its value; a semicolon starts a comment.\n";
    for (const Line& l : lines) {
      u.config += gamedb::format("%-24s; %s\n", l.setting.c_str(), l.comment.c_str());
    }
  }
};

template <std::size_t N>
void append_bytes(std::string& out, const gamedb::ByteRecord<N>& rec) {
  out.append(reinterpret_cast<const char*>(rec.bytes.data()), N);
}

}  // namespace

// The order of the calls matters beyond the draws: traders() fills the players that planets()
// gives planets to, locations(), fighters() and aliens() look up those planets, and the sectors
// set by header_and_state() are used from sector_names() on.
Universe make_universe(const UniverseOptions& options) {
  Builder b(options);
  b.header_and_state();
  b.warp_graph();
  b.sector_names();
  b.ports();
  b.traders();
  b.planets();
  b.locations();
  b.fighters();
  b.aliens();
  b.ferrengi();
  b.messages();
  b.news_and_convo();
  b.bank();
  b.config();
  return b.u;
}

// Names the same nine files as universe_files(). A file added there must be added here too, or
// write_universe() would not notice that it is already present.
const std::vector<std::string>& game_file_names() {
  static const std::vector<std::string> names = {"gxdata.dat",   "aliens.dat",  "ferrengi.dat",
                                                 "gxsmf.dat",    "gxopeng.dat", "convo.dat",
                                                 "galabank.dat", "gxloans.dat", "orvantis.cfg"};
  return names;
}

std::map<std::string, std::string> universe_files(const Universe& u) {
  std::map<std::string, std::string> files;
  // Records are appended in list order with nothing between them, so a record's number times its
  // size is its offset.
  for (const GameRecord& r : u.records) append_bytes(files["gxdata.dat"], r);
  for (const AlienRecord& r : u.aliens) append_bytes(files["aliens.dat"], r);
  for (const FerrengiRecord& r : u.ferrengi) append_bytes(files["ferrengi.dat"], r);
  // Naming the entry creates it empty, so the file is written even without messages; gxloans.dat
  // below is made the same way and stays empty, as a new game has no loans.
  files["gxsmf.dat"];
  for (const MessageRecord& r : u.messages) append_bytes(files["gxsmf.dat"], r);
  files["gxopeng.dat"] = u.news;
  files["convo.dat"] = u.convo;
  std::string& bank = files["galabank.dat"];
  for (double b : u.balances) {
    gamedb::Real6 r = gamedb::double_to_real6(b);
    bank.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  files["gxloans.dat"];
  files["orvantis.cfg"] = u.config;
  return files;
}

bool write_universe(storage::FileSystem& fs, const Universe& universe, std::ostream& err) {
  // All names are checked before the first write, so a refusal leaves the directory as it was.
  for (const std::string& name : game_file_names()) {
    if (fs.exists(name)) {
      err << "gxhost: " << name << " is already there; a new game needs an empty directory.\n";
      return false;
    }
  }
  for (const auto& [name, bytes] : universe_files(universe)) {
    std::unique_ptr<storage::File> f = fs.open(name, storage::OpenMode::kCreate);
    // Each file must be written and synced before the next is opened. After a failure the files
    // already written remain, and a new attempt in that directory is refused until they are gone.
    if (!f || !f->write_at(0, bytes.data(), bytes.size()).ok() || !f->sync().ok()) {
      err << "gxhost: cannot write " << name << ".\n";
      return false;
    }
  }
  return true;
}

}  // namespace gxhost
