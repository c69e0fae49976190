// The benchmark's game: what a busy board leaves for Orvantis in one night, from one fixed
// generator so that the same N always gives the same files.
#include "gxhost/bench_messages.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "context/config.h"
#include "context/random.h"
#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "gxhost/host.h"
#include "gxhost/hosted_game.h"
#include "gxhost/universe.h"
#include "hands/ferrengi_hire.h"

namespace gxhost {

using gamedb::GameRecord;
using gamedb::PlanetRecord;
using gamedb::SectorRecord;
using gamedb::TraderRecord;

namespace {

constexpr std::uint32_t kBenchSeed = 1993;
// Out of 100: how often each code of kBenchCodes is posted.
constexpr std::array<int, 9> kCodeWeights = {11, 10, 14, 3, 3, 21, 12, 13, 13};
// Out of 100: how often a command carries an argument that the persona refuses.
constexpr int kRefusedPercent = 10;
// Messages written to gxsmf.dat with one write.
constexpr std::uint64_t kWriteBlock = 1024;

enum Code { kPO, kNE, kPL, kAL, kFE, kIT, kIN, kLO, kPB };

constexpr std::array<const char*, 16> kNames = {
    "Haven", "Eldorado", "Nova",    "Refuge", "Bastion", "Harbor",   "Zenith",   "Frontier",
    "Oasis", "Citadel",  "Horizon", "Avalon", "Solace",  "Valhalla", "Serenity", "Outlook"};
constexpr std::array<const char*, 6> kGoods = {"FU", "OR", "EQ", "CO", "FT", "SH"};
constexpr std::array<const char*, 5> kShipped = {"FU", "OR", "EQ", "FT", "SH"};
constexpr std::array<const char*, 3> kColonised = {"FU", "OR", "EQ"};

bool contains_ignoring_case(const std::string& hay, const std::string& needle) {
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), same) != hay.end();
}

// The parts of the game that the commands are made from.
struct Game : HostedGame {
  std::vector<int> owners;                          // players who own a planet
  std::vector<std::vector<int>> planets_by_trader;  // by trader number: planets_of(t)
  std::vector<int> planets;                         // planets that exist (sector not 0)
  std::vector<int> gone;                            // planets that do not (sector 0)
  std::vector<int> port_sectors, bare_sectors;      // sectors with a port, and without one
  std::vector<int> guard_sectors;  // sectors a ferrengi will guard: free or the ferrengi's own
  std::vector<int> nameable;       // sectors NE renames
  std::vector<std::string> words;  // a word of a player's name, found by FE and IN

  int owner_of(int p) { return PlanetRecord(planet(p)).owner(); }
  std::vector<int>& planets_of(int t) { return planets_by_trader[static_cast<std::size_t>(t)]; }
};

std::optional<Game> load_game(storage::FileSystem& fs, std::ostream& err) {
  std::optional<HostedGame> read = read_hosted_game(fs, err);
  if (!read) return std::nullopt;
  Game g;
  static_cast<HostedGame&>(g) = std::move(*read);

  const std::string persona_name = TraderRecord(g.trader(g.config.persona_trader)).name();
  g.planets_by_trader.resize(gamedb::kTraderLast + 1);
  std::set<int> players;
  for (int t = gamedb::kTraderFirst; t <= gamedb::kTraderLast; ++t) {
    TraderRecord rec(g.trader(t));
    if (t == g.config.persona_trader || rec.location() == 0) continue;
    players.insert(t);
    // The first word of three letters or more that does not also find the persona.
    std::istringstream name(rec.name());
    for (std::string w; name >> w;) {
      if (w.size() >= 3 && !contains_ignoring_case(persona_name, w)) {
        g.words.push_back(w);
        break;
      }
    }
  }
  for (int p = 1; p <= gamedb::kPlanetCount; ++p) {
    PlanetRecord rec(g.planet(p));
    if (rec.sector() == 0) {
      g.gone.push_back(p);
      continue;
    }
    g.planets.push_back(p);
    if (p != g.config.persona_planet_number && players.count(rec.owner()) != 0) {
      g.planets_of(rec.owner()).push_back(p);
    }
  }
  for (int t : players) {
    if (!g.planets_of(t).empty()) g.owners.push_back(t);
  }
  gamedb::HeaderRecord header(g.records[0]);
  for (int s = 1; s <= gamedb::kSectorCount; ++s) {
    SectorRecord rec(g.sector(s));
    (rec.port() != 0 ? g.port_sectors : g.bare_sectors).push_back(s);
    bool reserved = s < 11 || s == header.off_limits_sector() || s == header.no_rename_sector();
    if (!reserved) g.nameable.push_back(s);
    if (!reserved && hands::ferrengi_may_guard(s, rec, header)) g.guard_sectors.push_back(s);
  }
  if (g.owners.size() < 2 || g.words.empty() || g.port_sectors.empty() || g.bare_sectors.empty() ||
      g.guard_sectors.empty()) {
    err << "gxhost: the game has too few players, planets or sectors for a benchmark.\n";
    return std::nullopt;
  }
  return g;
}

// Deep stocks on every planet of a player, so that payments and shipments go on for the
// whole benchmark.
void raise_stocks(Game& g) {
  for (int t : g.owners) {
    for (int p : g.planets_of(t)) {
      PlanetRecord rec(g.planet(p));
      rec.set_fuel_ore(kBenchGoods);
      rec.set_organics(kBenchGoods);
      rec.set_equipment(kBenchGoods);
      rec.set_fighters(kBenchGoods);
      rec.set_shields(kBenchGoods);
      rec.set_colonists_fuel(kBenchColonists);
      rec.set_colonists_organics(kBenchColonists);
      rec.set_colonists_equipment(kBenchColonists);
      rec.set_credits(kBenchCredits);
      g.planet(p) = rec;
    }
  }
}

bool write_game(storage::FileSystem& fs, const Game& g, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(g.records.size() * gamedb::kRecordSize);
  for (const GameRecord& r : g.records) bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
  std::unique_ptr<storage::File> f = fs.open("gxdata.dat", storage::OpenMode::kUpdate);
  if (!f || !f->write_at(0, bytes.data(), bytes.size()).ok()) {
    err << "gxhost: cannot write gxdata.dat.\n";
    return false;
  }
  return true;
}

// One command of the night: who sends it and its text after the display code.
struct Posted {
  int code = 0;
  int from = 0;
  std::string text;
  bool refused = false;
};

class Composer {
 public:
  explicit Composer(Game& g) : g_(g) {}

  Posted next() {
    Posted m;
    int roll = below(100);
    while (roll >= kCodeWeights[static_cast<std::size_t>(m.code)]) {
      roll -= kCodeWeights[static_cast<std::size_t>(m.code)];
      ++m.code;
    }
    m.from = pick(g_.owners);
    // IN is free and takes any text: there is nothing in it to refuse.
    m.refused = below(100) < kRefusedPercent && m.code != kIN;
    m.text = compose(m);
    return m;
  }

 private:
  int below(int n) { return random_.below(n); }
  template <typename V>
  auto pick(const V& v) -> const typename V::value_type& {
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }
  std::string n(int v) { return std::to_string(v); }

  std::string currency() { return below(100) < 80 ? "CR" : pick(kGoods); }
  std::string name() {
    const int number = below(100);
    return std::string(pick(kNames)) + n(number);
  }
  // A planet that is not from's.
  int foreign_planet(int from) {
    for (;;) {
      int p = pick(g_.planets);
      if (g_.owner_of(p) != from) return p;
    }
  }
  int other_planet(int not_this) {
    for (;;) {
      int p = pick(g_.planets);
      if (p != not_this && p != 1) return p;
    }
  }

  // The text of m's command; when m.refused, one argument is one the persona turns down.
  // Each draw is a statement of its own, in a fixed order: the order in which the operands of
  // one expression are worked out is the compiler's, and a seed must post the same night with
  // every compiler.
  std::string compose(const Posted& m) {
    const int own = pick(g_.planets_of(m.from));
    // Which refusal a refused command meets: 0 a planet the sender does not own, 1 a currency
    // nobody knows, 2 one of the command's own.
    const int why = m.refused ? below(3) : -1;
    const int paying = why == 0 ? foreign_planet(m.from) : own;
    const std::string cur = why == 1 ? "GOLD" : currency();
    const std::string pay = n(paying) + " " + cur + " ";
    switch (m.code) {
      case kPO: {
        const std::string new_name = name();
        const int sector = pick(why == 2 ? g_.bare_sectors : g_.port_sectors);
        return "PO " + pay + n(sector) + " " + new_name;
      }
      case kNE: {
        const std::string new_name = name();
        const int sector = why == 2 ? 1 + below(10) : pick(g_.nameable);
        return "NE " + pay + n(sector) + " The " + new_name + " Nebula";
      }
      case kPL: {
        const int target = why == 2 ? (g_.gone.empty() ? 0 : pick(g_.gone)) : pick(g_.planets);
        const std::string new_name = name();
        return "PL " + pay + n(target) + " " + new_name;
      }
      case kAL: {
        const std::string kind = why == 2 ? "CO" : pick(kColonised);
        const int planet = pick(g_.planets);
        return "AL " + pay + n(planet) + " " + kind;
      }
      case kFE: {
        if (why == 2 && below(2) == 0) return "FE " + pay + n(pick(g_.guard_sectors)) + " Nobody";
        const std::string hunted = pick(g_.words);
        const int sector = why == 2 ? 5 : pick(g_.guard_sectors);
        return "FE " + pay + n(sector) + " " + hunted;
      }
      case kIT: {  // shipped from a planet not the sender's, or to planet 1
        const int to = why >= 1 ? 1 : other_planet(paying);
        const int amount = 10 + below(191);
        const std::string goods = pick(kShipped);
        return "IT " + goods + " " + n(amount) + " " + n(paying) + " " + n(to);
      }
      case kIN:
        return below(2) == 0 ? "IN" : "IN " + pick(g_.words);
      case kLO:
        return "LO " + n(m.refused ? 2000000 : 1000 * (1 + below(50)));
      default:
        return "PB " + n(m.refused ? foreign_planet(m.from) : own);
    }
  }

  Game& g_;
  context::Random random_{kBenchSeed};
};

// Rented aliens and hired ferrengi for players: free records still in play, marked as the
// host's own rent and hire commands mark them.
bool put_hands_to_work(storage::FileSystem& fs, Game& g, context::Random& random, BenchPlan& plan,
                       std::ostream& err) {
  std::unique_ptr<storage::File> a = fs.open("aliens.dat", storage::OpenMode::kRead);
  std::unique_ptr<storage::File> f = fs.open("ferrengi.dat", storage::OpenMode::kRead);
  std::ostringstream quiet;
  storage::Trouble trouble(quiet);
  std::array<gamedb::AlienRecord, gamedb::kRosterRecords> aliens{};
  std::array<gamedb::FerrengiRecord, gamedb::kRosterRecords> ferrengi{};
  if (gamedb::AlienRoster(a.get(), trouble).read_block(0, aliens) < aliens.size() ||
      gamedb::FerrengiRoster(f.get(), trouble).read_block(0, ferrengi) < ferrengi.size()) {
    err << "gxhost: aliens.dat or ferrengi.dat holds fewer than 41 records.\n";
    return false;
  }
  auto pick = [&](const std::vector<int>& v) {
    return v[static_cast<std::size_t>(random.below(static_cast<int>(v.size())))];
  };
  for (int i = gamedb::kRosterFirst; i <= gamedb::kRosterLast && plan.rented < kBenchHands; ++i) {
    const gamedb::AlienRecord& rec = aliens[static_cast<std::size_t>(i)];
    if (gamedb::is_marked(rec) || rec.sector() <= 0) continue;
    // One draw a statement, in a fixed order: the same hands with every compiler.
    const int renter = pick(g.owners);
    const int goods = 1 << random.below(3);
    const int planet = pick(g.planets_of(renter));
    if (!mark_rented_alien(fs, i, renter, planet, goods, err)) {
      return false;
    }
    ++plan.rented;
  }
  for (int i = gamedb::kRosterFirst; i <= gamedb::kRosterLast && plan.hired < kBenchHands; ++i) {
    const gamedb::FerrengiRecord& rec = ferrengi[static_cast<std::size_t>(i)];
    if (gamedb::is_marked(rec) || rec.sector() <= 0 || rec.condition1() <= 0 ||
        rec.condition2() < 0) {
      continue;
    }
    const int hunted = pick(g.owners);
    const int sector = pick(g.guard_sectors);
    const int hirer = pick(g.owners);
    if (!mark_hired_ferrengi(fs, i, hirer, sector, hunted, err)) {
      return false;
    }
    ++plan.hired;
  }
  return true;
}

// Debtors at every stage of collection, each a player with planets to take from.
bool write_ledger(storage::FileSystem& fs, Game& g, context::Random& random, BenchPlan& plan,
                  std::ostream& err) {
  const int today = gamedb::StateRecord(g.records[1]).current_day();
  std::vector<int> left = g.owners;
  for (int days : kBenchDebtDays) {
    for (int k = 0; k < kBenchDebtorsPerStage && !left.empty(); ++k) {
      auto at = left.begin() + random.below(static_cast<int>(left.size()));
      int debtor = *at;
      left.erase(at);
      int whole = random.below(30000);  // one draw a statement: the same order with any compiler
      double owed = 20000.0 + whole + random.below(100) / 100.0;
      if (!write_loan(fs, debtor, owed, today - days, err)) return false;
      ++plan.debtors;
    }
  }
  return true;
}

bool post_all(storage::FileSystem& fs, Game& g, std::uint64_t n, const std::tm& local,
              BenchPlan& plan, std::ostream& err) {
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  std::optional<std::uint64_t> length = f ? f->size() : std::nullopt;
  if (!length) {
    err << "gxhost: cannot find gxsmf.dat.\n";
    return false;
  }
  // The game writes whole records from the end of the file as it finds it.
  plan.first = *length / gamedb::kMessageSize;
  std::uint64_t at = *length;
  Composer composer(g);
  std::vector<std::uint8_t> block;
  for (std::uint64_t done = 0; done < n;) {
    block.clear();
    for (std::uint64_t i = 0; i < kWriteBlock && done < n; ++i, ++done) {
      Posted p = composer.next();
      ++plan.by_code[static_cast<std::size_t>(p.code)];
      plan.meant_refused += p.refused;
      gamedb::MessageRecord m;
      m.set_text(with_display_code(p.text));
      m.set_to(g.config.persona_trader);
      m.set_from(static_cast<std::int16_t>(p.from));
      gamedb::stamp_message(m, local);
      block.insert(block.end(), m.bytes.begin(), m.bytes.end());
    }
    if (!f->write_at(at, block.data(), block.size()).ok()) {
      err << "gxhost: cannot write to gxsmf.dat.\n";
      return false;
    }
    at += block.size();
  }
  return true;
}

}  // namespace

std::optional<BenchPlan> bench_messages(storage::FileSystem& fs, std::uint64_t n,
                                        const std::tm& local, std::ostream& err) {
  std::optional<Game> g = load_game(fs, err);
  if (!g) return std::nullopt;
  BenchPlan plan;
  context::Random random(kBenchSeed + 1);
  raise_stocks(*g);
  if (!write_game(fs, *g, err) || !put_hands_to_work(fs, *g, random, plan, err) ||
      !write_ledger(fs, *g, random, plan, err) || !post_all(fs, *g, n, local, plan, err)) {
    return std::nullopt;
  }
  return plan;
}

int bench_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                  const std::function<std::tm()>& local_now) {
  constexpr std::uint64_t kMost = 10000000;
  std::uint64_t n = 0;
  const std::string* count = words.size() == 3 ? &words[2] : nullptr;
  auto [end, ec] = count ? std::from_chars(count->data(), count->data() + count->size(), n)
                         : std::from_chars_result{nullptr, std::errc::invalid_argument};
  if (!count || ec != std::errc() || end != count->data() + count->size() || n > kMost) {
    err << "usage: gxhost bench DIR N   (N from 0 to " << kMost << ")\n";
    return 2;
  }
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(words[1]);
  std::optional<BenchPlan> plan = bench_messages(*fs, n, local_now(), err);
  if (!plan) return 1;
  out << "Posted " << n << " messages to the persona from message " << plan->first << " on:";
  for (std::size_t c = 0; c < kBenchCodes.size(); ++c) {
    out << " " << kBenchCodes[c] << " " << plan->by_code[c];
  }
  out << "; " << plan->meant_refused << " of them meant to be refused.\n"
      << plan->rented << " more aliens rented, " << plan->hired << " more ferrengi hired, "
      << plan->debtors << " debtors in gxloans.dat, deep stocks on every player's planet.\n";
  return 0;
}

}  // namespace gxhost
