// The small universe of the fuzzers and the fault sweep.
#include "tests/support/small_universe.h"

#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"

namespace test_support {

using namespace gamedb;

namespace {

// Builds the game files of a fixed universe in memory, and a message base of commands that fits
// them. put_at lays fixed-size records into a string by record number, and make_small_universe
// hands each finished string to the file system by name. No clock or random number enters, so
// repeated calls give the same bytes. The values lean on each other: the command table counts on
// the planets' owners, and the messages on trader 2 being the persona.
template <typename R>
void put_at(std::string& file, std::size_t n, const R& rec) {
  // The string grows only when it is too short, so records may come in any order; record 3 put
  // into an empty string leaves records 0 to 2 zero.
  if (file.size() < (n + 1) * R::kSize) file.resize((n + 1) * R::kSize, '\0');
  std::memcpy(file.data() + n * R::kSize, rec.bytes.data(), R::kSize);
}

const char* const kTraders[] = {"Zor Menth", "Ann Rigel", "Joanna Vex", "Bob Kessel",
                                "Mira Tolk", "Kade Ruun", "Ilse Varn"};

}  // namespace

void make_small_universe(MemoryFileSystem& fs) {
  std::string db(kRecordCount * kRecordSize, '\0');
  HeaderRecord header;
  header.set_no_rename_sector(20);
  header.set_off_limits_sector(30);
  put_at(db, 0, header);
  StateRecord state;
  state.set_current_day(100);
  state.set_last_rumour_sector(0);
  put_at(db, 1, state);
  for (int t = 2; t < 9; ++t) {
    TraderRecord tr;
    tr.set_name(kTraders[t - 2]);
    tr.set_location(static_cast<std::int16_t>(t == 4 ? 1000 + 40 : 40 + t));
    put_at(db, *trader_record(t), tr);
  }
  for (int s = 1; s <= kSectorCount; ++s) {
    SectorRecord sr;
    // The ends are joined: sector 1 leads back to kSectorCount and the last sector on to 1, so
    // neither warp of the ring is 0 or past the end.
    sr.set_warp(0, static_cast<std::int16_t>(s == 1 ? kSectorCount : s - 1));
    sr.set_warp(1, static_cast<std::int16_t>(s == kSectorCount ? 1 : s + 1));
    if (s % 7 == 0) sr.set_warp(2, static_cast<std::int16_t>((s * 13) % kSectorCount + 1));
    // Port p lies in sector 3 * p, so no port is given two sectors: sector 9 gets port 3.
    if (s % 3 == 0 && s / 3 <= kPortCount) sr.set_port(static_cast<std::int16_t>(s / 3));
    if (s % 11 == 0) {
      sr.set_fighters(static_cast<std::int16_t>(s % 200));
      // Odd multiples of 11 go to trader 5 and even ones to -1: sector 33 holds 33 fighters of 5,
      // sector 44 holds 44 of -1.
      sr.set_fighter_owner(s % 22 == 0 ? -1 : 5);
      sr.set_fighter_team(s % 22 == 0 ? -1 : 5);
    }
    put_at(db, *sector_record(s), sr);
  }
  for (int p = 1; p <= 20; ++p) {
    PlanetRecord pl;
    pl.set_name("Planet" + std::to_string(p));
    pl.set_sector(static_cast<std::int16_t>(40 + p));
    // Planet 1 aside, owners 3 to 8 take turns: planet 6 goes to 3, planet 7 to 4, planet 20 to 5.
    // The commands in kEveryCode name planets by this rule, so a change here can alter which of
    // them are done and which refused.
    pl.set_owner(static_cast<std::int16_t>(p == 1 ? 2 : 3 + p % 6));
    pl.set_level(static_cast<std::int16_t>(p % 4));
    pl.set_fuel_ore(static_cast<std::int16_t>(100 * p));
    pl.set_organics(static_cast<std::int16_t>(90 * p));
    pl.set_equipment(static_cast<std::int16_t>(80 * p));
    pl.set_colonists_fuel(static_cast<std::int16_t>(10 + p));
    pl.set_colonists_organics(static_cast<std::int16_t>(12 + p));
    pl.set_colonists_equipment(static_cast<std::int16_t>(14 + p));
    pl.set_fighters(static_cast<std::int16_t>(50 * p));
    pl.set_shields(static_cast<std::int16_t>(20 * p));
    pl.set_credits(5000.0 * p + 0.5);
    put_at(db, *planet_record(p), pl);
  }
  fs.put("gxdata.dat", db);

  std::string aliens, ferrengi;
  for (int n = 0; n <= kRosterLast; ++n) {
    AlienRecord a;
    a.set_lstring(0, 26, 25, "Alien" + std::to_string(n));
    a.set_ship_name(n % 5 == 1 ? "ZorRent" : "Drifter");
    a.set_renter(3);
    a.set_work_planet(static_cast<std::int16_t>(n % 4 == 0 ? 1 : 3));
    a.set_colony_goods(static_cast<std::int16_t>(1 << (n % 3)));
    a.set_tag(static_cast<std::int16_t>(n));
    // Tag and saved tag differ only where n ends in 6: alien 6 has tag 6 and saved tag 7.
    a.set_saved_tag(static_cast<std::int16_t>(n % 10 == 6 ? n + 1 : n));
    a.set_sector(static_cast<std::int16_t>(n % 9 == 0 ? 0 : 50 + n));
    a.set_holds(static_cast<std::int16_t>(n % 8));
    put_at(aliens, static_cast<std::size_t>(n), a);
    FerrengiRecord f;
    f.set_lstring(0, 26, 25, "Ferrengi" + std::to_string(n));
    f.set_ship_name(n % 6 == 1 ? "ZorHire" : "Marauder");
    f.set_hirer(4);
    f.set_guard_sector(static_cast<std::int16_t>(100 + n));
    f.set_hunted_trader(static_cast<std::int16_t>(3 + n % 5));
    f.set_tag(static_cast<std::int16_t>(n % 3));
    f.set_saved_tag(static_cast<std::int16_t>(n % 3));
    f.set_sector(static_cast<std::int16_t>(n % 7 == 0 ? 0 : 60 + n));
    f.set_condition1(static_cast<std::int16_t>(n % 4 - 1));
    f.set_condition2(static_cast<std::int16_t>(n % 5 == 0 ? -1 : 2));
    f.set_grudge1(static_cast<std::int16_t>(3 + n % 4));
    f.set_grudge2(static_cast<std::int16_t>(3 + n % 3));
    put_at(ferrengi, static_cast<std::size_t>(n), f);
  }
  fs.put("aliens.dat", aliens);
  fs.put("ferrengi.dat", ferrengi);

  fs.put("gxsmf.dat", "");
  fs.put("gxopeng.dat", "");
  fs.put("convo.dat", "");

  std::string bank;
  // No blank record stands in front, so balance k lies at (k - 1) * r.size(), unlike the loans
  // below, where record k lies at k * 10.
  for (int k = 1; k < 9; ++k) {
    Real6 r = double_to_real6(k == 5 ? 0.5 : 1000.0 * k + 0.75);
    bank.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  fs.put("galabank.dat", bank);

  // Debtors at every stage: traders 3..8 with their last loan 0, 9, 10, 15, 20 and 25 days ago.
  std::string loans(9 * 10, '\0');
  const int ages[] = {-1, 9, 10, 15, 20, 25};
  for (int k = 3; k < 9; ++k) {
    // The age -1 becomes day 0; the others are counted back from the state record's current day,
    // 100, so trader 4 gets 91 and trader 8 gets 75. The two places must change together.
    auto day = static_cast<std::int16_t>(ages[k - 3] < 0 ? 0 : 100 - ages[k - 3]);
    double owed = 20000.0 * (k - 2) + 0.25;
    put_i16(reinterpret_cast<std::uint8_t*>(loans.data() + k * 10), day);
    std::uint64_t bits;
    std::memcpy(&bits, &owed, 8);
    // Bytes 2 to 9 of a record hold the double lowest byte first, and shifting the bits out gives
    // that order on any host.
    for (int i = 0; i < 8; ++i)
      loans[static_cast<std::size_t>(k * 10 + 2 + i)] = static_cast<char>(bits >> (8 * i));
  }
  fs.put("gxloans.dat", loans);
  // Earlier bounties: the file begins with its zero record, and one bounty on trader 4.
  std::string bounties(28, '\0');
  // The 28 bytes are two records of 14, so index 14 begins the second one and index 18, its byte
  // 4, holds the trader.
  bounties[14] = bounties[16] = 1;
  bounties[18] = 4;
  fs.put("fedbount.dat", bounties);

  fs.put("orvantis.cfg",
         "; the fuzzers' universe\n"
         "name Fuzz Galaxy\nbbs The Test Board\npfil players.dat\n"
         "rec 2\ntoll 5\nfuel 10\norg 12\nequ 15\ncol 40\nshld 5\nfght 25\n"
         "plan 1000\nport 2000\nnebu 3000\nrent 1500\nhire 2500\nprec 1\nmove\n"
         "leave 50\nlmin 10\nlmax 20\ntax 10\nintr 50\nloan 100\nplant -1\nrepp 100\nrepn 50\n"
         // Files held in memory have no folders: backups are made and tested on real
         // directories (storage/backup_test.cpp, tests/backups_test.cpp).
         "backups 0\n");
}

namespace {

// Owners in the small universe: trader 3 owns planets 6, 12, 18; 4 owns 7, 13, 19; 5 owns
// 2, 8, 14, 20; 6 owns 3, 9, 15; 7 owns 4, 10, 16; 8 owns 5, 11, 17.
const std::pair<int, const char*> kEveryCode[] = {
    {3, "PO 6 FU 12 Starbase"},
    {4, "PO 6 FU 12 Stolen"},
    {5, "NE 2 CR 45 The Crab Nebula"},
    {5, "NE 2 CR 5 Inner"},
    {6, "PL 3 OR 5 Haven"},
    {6, "PL 3 XX 5 Haven"},
    {7, "AL 4 EQ 4 FU"},
    {7, "AL 4 EQ 4 CR"},
    {8, "FE 5 FT 78 ann"},
    {8, "FE 5 FT 5 ann"},
    {3, "IT FU 100 6 7"},
    {3, "IT FU 100 6 1"},
    {4, "IN joanna"},
    {4, "IN"},
    {5, "LO 5000"},
    {5, "LO 99999999"},
    {6, "PB 3"},
    {6, "PB 7"},
    {4, "PB 13"},
    {7, "Hello there"},
    {3, "IT OR 50 6 1000"},
};

}  // namespace

std::size_t every_code_commands() { return std::size(kEveryCode); }

std::string every_code_messages(std::size_t count) {
  std::string base;
  std::tm when{};
  // A tm counts years from 1900 and months from 0, so 93 and 5 mean June 1993.
  when.tm_year = 93;
  when.tm_mon = 5;
  when.tm_mday = 5;
  for (std::size_t i = 0; i < count; ++i) {
    // The index wraps round the table: with its 21 commands, message 21 is the first command
    // again.
    const auto& [from, text] = kEveryCode[i % std::size(kEveryCode)];
    MessageRecord m;
    m.set_to(2);
    m.set_from(static_cast<std::int16_t>(from));
    m.set_text(std::string("~2") + text);
    stamp_message(m, when);
    base.append(reinterpret_cast<const char*>(m.bytes.data()), m.kSize);
  }
  return base;
}

}  // namespace test_support
