// Readable views of records, messages, news and conversation.
#include "gxhost/show.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "gamedb/format.h"
#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "gxhost/universe.h"

namespace gxhost {

using gamedb::format;

namespace {

// Reads a whole file into memory, or writes one line to err and returns nothing. A file that does
// not open and one whose size cannot be told both count as "cannot find"; "cannot read" is kept
// for a read that comes back short. Callers that can do without the file pass a throwaway stream
// as err.
std::optional<std::string> slurp(storage::FileSystem& fs, const std::string& name,
                                 std::ostream& err) {
  std::unique_ptr<storage::File> f = fs.open(name, storage::OpenMode::kRead);
  std::optional<std::uint64_t> length = f ? f->size() : std::nullopt;
  if (!length) {
    err << "gxhost: cannot find " << name << ".\n";
    return std::nullopt;
  }
  // The buffer has its full length before the read, because read_at fills it in place.
  std::string bytes(*length, '\0');
  if (f->read_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    err << "gxhost: cannot read " << name << ".\n";
    return std::nullopt;
  }
  return bytes;
}

// Copies record n out of a file image, counting from 0, or returns nothing unless all of its bytes
// are there. With records of 76 bytes, a roster of 3116 bytes gives n = 40 (3040 + 76 = 3116),
// while n = 41 would end at 3192 and gives nothing. A record cut short by the end of the file
// therefore counts as absent.
template <typename Record>
std::optional<Record> record_at(const std::string& bytes, std::uint64_t n) {
  std::uint64_t at = n * Record::kSize;
  if (at + Record::kSize > bytes.size()) return std::nullopt;
  Record r;
  std::memcpy(r.bytes.data(), bytes.data() + at, Record::kSize);
  return r;
}

// The game database as read from gxdata.dat; records past its end read as nothing.
struct Database {
  std::string bytes;
  // An empty n passes straight through as "no record", so the result of trader_record, port_record
  // and their like can be handed in without a test of its own. An empty bytes, as when gxdata.dat
  // could not be read, makes every lookup come back empty.
  std::optional<gamedb::GameRecord> record(std::optional<std::uint16_t> n) const {
    if (!n) return std::nullopt;
    return record_at<gamedb::GameRecord>(bytes, *n);
  }
  // "5 (Kira Vance)" for a trader in the table, the bare number otherwise.
  std::string trader_label(int t) const {
    std::optional<gamedb::GameRecord> r = record(gamedb::trader_record(t));
    if (!r) return std::to_string(t);
    return format("%d (%s)", t, readable(r->name(), DisplayCodes::kKeep).c_str());
  }
  // Lists, in ascending order, the planets for which test holds. Planets in sector 0 are passed
  // over, so a destroyed planet never shows up as owned or present. test is a plain function
  // pointer and its lambdas cannot capture, which is why the number to compare with travels
  // separately as value.
  std::vector<int> planets_where(bool (*test)(const gamedb::PlanetRecord&, int), int value) const {
    std::vector<int> found;
    for (int p = 1; p <= gamedb::kPlanetCount; ++p) {
      std::optional<gamedb::GameRecord> r = record(gamedb::planet_record(p));
      if (r && gamedb::PlanetRecord(*r).sector() != 0 && test(gamedb::PlanetRecord(*r), value)) {
        found.push_back(p);
      }
    }
    return found;
  }
};

// Joins with single spaces and none at the ends: 12 and 800 give "12 800", and an empty list gives
// an empty string, so the field line is still printed with nothing after its colon.
std::string numbers(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
  return s;
}

// Twelve significant digits without trailing zeros: 100.0 prints as "100" and 10000.75 as
// "10000.75". From 1e12 upwards the format turns to exponent notation.
std::string credits_text(double c) { return format("%.12g", c); }

// Names and stamps keep their display codes whatever the caller asked for; the caller's choice
// reaches only message texts and text files.
std::string text_of(const std::string& t) { return readable(t, DisplayCodes::kKeep); }

// Writes one "key: value" line a call. The int overload also takes the 16-bit fields of the
// records by promotion, so numbers need no conversion at the call. It holds a reference to the
// stream, which must outlive it.
class Lines {
 public:
  explicit Lines(std::ostream& out) : out_(out) {}
  void operator()(const char* key, const std::string& value) {
    out_ << key << ": " << value << "\n";
  }
  void operator()(const char* key, int value) { out_ << key << ": " << value << "\n"; }

 private:
  std::ostream& out_;
};

// A location holds two things in one number: 1 to 1000 is a sector in space, and 1001 to 2000 is a
// planet's sector plus 1000. So 12 reads "12 (in sector 12)" and 1345 reads "1345 (landed in
// sector 345)". Anything else, negative numbers included, is shown bare.
std::string location_text(int location) {
  if (location == 0) return "0 (empty slot)";
  if (location >= 1 && location <= 1000) return format("%d (in sector %d)", location, location);
  if (location > 1000 && location <= 2000) {
    return format("%d (landed in sector %d)", location, location - 1000);
  }
  return std::to_string(location);
}

void show_trader(storage::FileSystem& fs, const Database& db, int t, const gamedb::TraderRecord& r,
                 std::ostream& out) {
  Lines line(out);
  line("name", text_of(r.name()));
  line("location", location_text(r.location()));
  line("last_day", r.last_day());
  line("planets",
       numbers(db.planets_where(
           [](const gamedb::PlanetRecord& p, int owner) { return p.owner() == owner; }, t)));
  // The bank and loan files are optional here. When one cannot be read its lines are left out and
  // the message goes to this stream, so the rest of the trader still shows and show_record still
  // succeeds.
  std::ostringstream ignored;
  if (std::optional<std::string> bank = slurp(fs, "galabank.dat", ignored)) {
    // Accounts start with trader 1, so trader 5 is at 4 * 6 = byte 24. A bank file that ends
    // before the account shows a balance of 0, unlike a missing file, which shows no line.
    std::uint64_t at = static_cast<std::uint64_t>(t - 1) * kAccountSize;
    double balance = 0;
    if (at + kAccountSize <= bank->size()) {
      balance = gamedb::real6_to_double(reinterpret_cast<const std::uint8_t*>(bank->data() + at));
    }
    line("account", credits_text(balance));
  }
  if (std::optional<std::string> loans = slurp(fs, "gxloans.dat", ignored)) {
    // Loans are indexed by the trader number itself, with no shift by one as in the bank: trader 5
    // is at 5 * 10 = byte 50. An entry past the end of the file shows as 0 owed since day 0.
    std::uint64_t at = static_cast<std::uint64_t>(t) * kLoanSize;
    double owed = 0;
    int day = 0;
    if (at + kLoanSize <= loans->size()) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(loans->data() + at);
      day = gamedb::get_i16(p);
      // The amount follows the two-byte day as an eight-byte double, low byte first. It is put
      // together by shifts so that the result does not hang on the byte order of the machine, then
      // copied bit for bit; bytes ending in 89 a3 40 after five zeros give 2500.5.
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[2 + i]) << (8 * i);
      std::memcpy(&owed, &bits, sizeof owed);
    }
    line("owed", credits_text(owed));
    line("loan_day", day);
  }
}

// Only for fighters: -1 is spelled out as the ferrengi, and any other number goes through
// trader_label, which leaves it bare when no trader has it.
std::string owner_text(const Database& db, int owner) {
  if (owner == -1) return "-1 (ferrengi)";
  return db.trader_label(owner);
}

void show_sector(const Database& db, int s, const gamedb::SectorRecord& r, std::ostream& out) {
  Lines line(out);
  line("name", text_of(r.name()));
  std::vector<int> warps;
  for (int i = 0; i < r.warp_count(); ++i) warps.push_back(r.warp(i));
  line("warps", numbers(warps));
  std::string port = std::to_string(r.port());
  // The name is added only when the port number has a record; otherwise the bare number stands.
  if (std::optional<gamedb::GameRecord> p = db.record(gamedb::port_record(r.port()))) {
    port += " (" + text_of(p->name()) + ")";
  }
  line("port", port);
  line("fighters", r.fighters());
  // The owner is put into words only while fighters are stationed. Without them the field says
  // nothing about who holds the sector, so its raw number is shown.
  line("fighter_owner",
       r.fighters() != 0 ? owner_text(db, r.fighter_owner()) : std::to_string(r.fighter_owner()));
  line("fighter_team", r.fighter_team());
  line("fighter_mode", r.fighter_mode());
  line("planets",
       numbers(db.planets_where(
           [](const gamedb::PlanetRecord& p, int sec) { return p.sector() == sec; }, s)));
}

void show_port(const Database& db, int n, const gamedb::PortRecord& r, std::ostream& out) {
  Lines line(out);
  line("name", text_of(r.name()));
  line("text2", text_of(r.text2()));
  // The sector is found from the other side: every sector is searched for one that names this
  // port. All matches are listed, and the line is empty when no sector has the port.
  std::vector<int> sectors;
  for (int s = 1; s <= gamedb::kSectorCount; ++s) {
    std::optional<gamedb::GameRecord> rec = db.record(gamedb::sector_record(s));
    if (rec && gamedb::SectorRecord(*rec).port() == n) sectors.push_back(s);
  }
  line("sector", numbers(sectors));
}

void show_planet(const Database& db, const gamedb::PlanetRecord& r, std::ostream& out) {
  Lines line(out);
  line("name", text_of(r.name()));
  line("sector", r.sector());
  // Only a positive owner is a trader. Zero and the negative codes are printed as they stand,
  // without the wording that owner_text gives to fighters.
  line("owner", r.owner() > 0 ? db.trader_label(r.owner()) : std::to_string(r.owner()));
  line("level", r.level());
  line("colonists_fuel", r.colonists_fuel());
  line("colonists_organics", r.colonists_organics());
  line("colonists_equipment", r.colonists_equipment());
  line("fuel_ore", r.fuel_ore());
  line("organics", r.organics());
  line("equipment", r.equipment());
  line("fighters", r.fighters());
  line("shields", r.shields());
  line("credits", credits_text(r.credits()));
}

// The marker test of the rosters: the first seven characters of the ship name, whatever its
// length byte says, compared without regard to case.
bool marked(const std::uint8_t* ship_name_chars, const char* marker) {
  // Setting bit 0x20 folds an ASCII capital onto its small letter: 'Z' (0x5a) and 'z' (0x7a) both
  // give 0x7a. Both pointers must have seven characters to read.
  for (int i = 0; i < 7; ++i) {
    if ((ship_name_chars[i] | 0x20) != (marker[i] | 0x20)) return false;
  }
  return true;
}

void show_alien(const Database& db, const gamedb::AlienRecord& a, std::ostream& out) {
  Lines line(out);
  line("name", text_of(a.name()));
  line("ship_name", text_of(a.ship_name()));
  // Byte 26 is the length byte of the ship name, so its characters start at 27. The terms of a
  // renting are shown only under the marker, because otherwise the same bytes can belong to an
  // ordinary ship name.
  if (marked(&a.bytes[27], "ZorRent")) {
    line("renter", db.trader_label(a.renter()));
    line("work_planet", a.work_planet());
    line("colony_goods", a.colony_goods());
    line("saved_tag", a.saved_tag());
  }
  line("sector", a.sector());
  line("holds", a.holds());
  line("tag", a.tag());
}

void show_ferrengi(const Database& db, const gamedb::FerrengiRecord& f, std::ostream& out) {
  Lines line(out);
  line("name", text_of(f.name()));
  line("ship_name", text_of(f.ship_name()));
  // The same test as for aliens, with the marker of a hired ferrengi; without it the terms are
  // left out and only the game's own fields are listed.
  if (marked(&f.bytes[27], "ZorHire")) {
    line("hirer", db.trader_label(f.hirer()));
    line("hire_planet", f.hire_planet());
    line("guard_sector", f.guard_sector());
    line("saved_tag", f.saved_tag());
    line("hunted_trader", db.trader_label(f.hunted_trader()));
  }
  line("sector", f.sector());
  line("condition1", f.condition1());
  line("condition2", f.condition2());
  line("tag", f.tag());
  line("grudge1", f.grudge1());
  line("grudge2", f.grudge2());
  line("grudge3", f.grudge3());
}

}  // namespace

std::string readable(std::string_view text, DisplayCodes codes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be negative: 0xe9 has to compare as 233 and print as
    // \xe9.
    auto c = static_cast<unsigned char>(text[i]);
    // The tilde and whatever follows it are both dropped, so "~~x" becomes "x". A tilde as the
    // very last byte has no partner and is kept as text.
    if (c == '~' && codes == DisplayCodes::kStrip && i + 1 < text.size()) {
      ++i;
    } else if (c == '\r') {
      // The LF of a CR LF pair is swallowed here, or the pair would come out as two line ends.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '\n') {
      out += '\n';
    } else if (c < 32 || c > 126) {
      out += format("\\x%02x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool show_messages(storage::FileSystem& fs, const MessageFilter& filter, DisplayCodes codes,
                   std::ostream& out, std::ostream& err) {
  std::optional<std::string> base = slurp(fs, "gxsmf.dat", err);
  if (!base) return false;
  Database db;
  std::ostringstream ignored;
  // The database only supplies names for the heading lines. Without it every trader shows as a
  // bare number and the messages are still listed.
  db.bytes = slurp(fs, "gxdata.dat", ignored).value_or(std::string());
  for (std::uint64_t k = 0; k < base->size() / gamedb::kMessageSize; ++k) {
    // The loop runs over whole messages only, so the record is sure to be there and needs no test.
    gamedb::MessageRecord m = *record_at<gamedb::MessageRecord>(*base, k);
    // Both conditions must hold when both are given. Skipped messages still count in k, so a
    // message keeps its index under every filter.
    if ((filter.to && m.to() != *filter.to) || (filter.from && m.from() != *filter.from)) continue;
    out << "message " << k << ": from " << db.trader_label(m.from()) << " to "
        << db.trader_label(m.to()) << ", " << text_of(m.date()) << " " << text_of(m.time()) << "\n";
    std::string text = readable(m.text(), codes);
    // One closing line end is dropped, since it would otherwise print as an extra line of two
    // spaces.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::size_t start = 0;
    // Prints the text line by line: "first\nsecond" prints from 0 to 5, goes on from 6, finds no
    // further line end and stops. The body runs at least once, so an empty text still gives one
    // indented line.
    do {
      std::size_t end = text.find('\n', start);
      out << "  " << text.substr(start, end == std::string::npos ? end : end - start) << "\n";
      start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
  }
  // Left-over bytes are reported but are no failure, and the note appears whatever the filter let
  // through.
  if (base->size() % gamedb::kMessageSize != 0) {
    out << "(and " << base->size() % gamedb::kMessageSize
        << " bytes after the last whole message)\n";
  }
  return true;
}

bool show_record(storage::FileSystem& fs, const std::string& kind, int n, std::ostream& out,
                 std::ostream& err) {
  // The rosters are files of their own with records counted from 0, so they are dealt with
  // completely here and never reach the gxdata.dat numbering below.
  if (kind == "alien" || kind == "ferrengi") {
    if (n < 0 || n >= kRosterRecords) {
      err << "gxhost: " << kind << " " << n << " is not one of 0 to 40.\n";
      return false;
    }
    std::optional<std::string> roster =
        slurp(fs, kind == "alien" ? "aliens.dat" : "ferrengi.dat", err);
    if (!roster) return false;
    Database db;
    std::ostringstream ignored;
    db.bytes = slurp(fs, "gxdata.dat", ignored).value_or(std::string());
    out << kind << " " << n << "\n";
    if (kind == "alien") {
      std::optional<gamedb::AlienRecord> a =
          record_at<gamedb::AlienRecord>(*roster, static_cast<std::uint64_t>(n));
      if (!a) {
        err << "gxhost: aliens.dat has no record " << n << ".\n";
        return false;
      }
      show_alien(db, *a, out);
    } else {
      std::optional<gamedb::FerrengiRecord> f =
          record_at<gamedb::FerrengiRecord>(*roster, static_cast<std::uint64_t>(n));
      if (!f) {
        err << "gxhost: ferrengi.dat has no record " << n << ".\n";
        return false;
      }
      show_ferrengi(db, *f, out);
    }
    return true;
  }

  // The number within a kind is turned into a record number of gxdata.dat: planet 12 is record
  // 1563, sector 345 is record 496. The table functions return nothing for a number outside their
  // table, which is tested before the file is opened. For "header" and "state" n is ignored.
  std::optional<std::uint16_t> number;
  if (kind == "header")
    number = 0;
  else if (kind == "state")
    number = 1;
  else if (kind == "trader")
    number = gamedb::trader_record(n);
  else if (kind == "sector")
    number = gamedb::sector_record(n);
  else if (kind == "port")
    number = gamedb::port_record(n);
  else if (kind == "planet")
    number = gamedb::planet_record(n);
  else {
    err << "gxhost: there are no records of kind " << kind
        << " (header, state, trader, sector, port, planet, alien, ferrengi).\n";
    return false;
  }
  if (!number) {
    err << "gxhost: " << kind << " " << n << " lies outside its table.\n";
    return false;
  }
  std::optional<std::string> bytes = slurp(fs, "gxdata.dat", err);
  if (!bytes) return false;
  Database db{*bytes};
  std::optional<gamedb::GameRecord> r = db.record(number);
  // Reached when the number is valid for its kind but the file is too short to hold the record.
  if (!r) {
    err << "gxhost: gxdata.dat ends before record " << *number << ".\n";
    return false;
  }
  if (kind == "header" || kind == "state") {
    out << kind << " (record " << *number << ")\n";
  } else {
    out << kind << " " << n << " (record " << *number << ")\n";
  }
  Lines line(out);
  if (kind == "header") {
    gamedb::HeaderRecord h(*r);
    line("name", text_of(h.name()));
    line("text2", text_of(h.text2()));
    line("no_rename_sector", h.no_rename_sector());
    line("off_limits_sector", h.off_limits_sector());
  } else if (kind == "state") {
    gamedb::StateRecord s(*r);
    line("last_rumour_sector", s.last_rumour_sector());
    line("current_day", s.current_day());
  } else if (kind == "trader") {
    show_trader(fs, db, n, gamedb::TraderRecord(*r), out);
  } else if (kind == "sector") {
    show_sector(db, n, gamedb::SectorRecord(*r), out);
  } else if (kind == "port") {
    show_port(db, n, gamedb::PortRecord(*r), out);
  } else {
    show_planet(db, gamedb::PlanetRecord(*r), out);
  }
  return true;
}

bool show_text_file(storage::FileSystem& fs, const std::string& name, DisplayCodes codes,
                    std::ostream& out, std::ostream& err) {
  std::optional<std::string> bytes = slurp(fs, name, err);
  if (!bytes) return false;
  // The whole file is converted in one piece, so a CR LF pair or a display code cannot be split
  // between two reads. No line end is added after the last line.
  out << readable(*bytes, codes);
  return true;
}

}  // namespace gxhost
