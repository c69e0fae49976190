// The host game's own writes to a game directory.
#include "gxhost/host.h"

#include <cstring>
#include <sstream>

#include "context/config.h"
#include "gamedb/message_record.h"
#include "gamedb/real6.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "gxhost/universe.h"

namespace gxhost {

namespace {

// Opens the file for update and, when that yields nothing, names it on err, so a caller only has
// to return its own failure value. Each writer below goes through here and stops when its file is
// absent.
std::unique_ptr<storage::File> open_existing(storage::FileSystem& fs, const std::string& name,
                                             std::ostream& err) {
  std::unique_ptr<storage::File> f = fs.open(name, storage::OpenMode::kUpdate);
  if (!f) err << "gxhost: cannot find " << name << ".\n";
  return f;
}

// Reads record n of a roster, changes it with change and writes it back.
template <typename Record, typename Change>
bool change_roster(storage::FileSystem& fs, const std::string& name, int n, std::ostream& err,
                   Change change) {
  // The number is checked before the file is opened. Record 0 has its place in the file, but it is
  // refused like 41.
  if (n < gamedb::kRosterFirst || n > gamedb::kRosterLast) {
    err << "gxhost: " << name << " record " << n << " is not one of 1 to 40.\n";
    return false;
  }
  std::unique_ptr<storage::File> f = open_existing(fs, name, err);
  if (!f) return false;
  Record rec;
  // Record 0 takes up room, so n is not reduced by 1: alien 3, at 76 bytes a record, starts at
  // byte 228.
  std::uint64_t at = static_cast<std::uint64_t>(n) * Record::kSize;
  // A short read counts as a failure, so a file that ends before or inside record n is refused and
  // not extended, unlike the loan and balance files.
  if (f->read_at(at, rec.bytes.data(), Record::kSize) != static_cast<long>(Record::kSize)) {
    err << "gxhost: cannot read record " << n << " of " << name << ".\n";
    return false;
  }
  // The change works on the record as read, so fields it does not set go back with the bytes they
  // had.
  change(rec);
  if (!f->write_at(at, rec.bytes.data(), Record::kSize).ok()) {
    err << "gxhost: cannot write record " << n << " of " << name << ".\n";
    return false;
  }
  return true;
}

}  // namespace

int configured_persona(storage::FileSystem& fs) {
  context::Config config;
  std::ostringstream ignored;
  // The file's existence is tested first, then its reading, and only then is the persona looked
  // at; a persona of 0 counts as not set. Warnings from the reading end in a stream that is
  // dropped.
  if (!fs.exists("orvantis.cfg") || !context::read_configuration(fs, config, ignored) ||
      config.persona_trader == 0) {
    return 2;
  }
  return config.persona_trader;
}

std::string with_display_code(const std::string& text) {
  return !text.empty() && text[0] == '~' ? text : "~2" + text;
}

std::optional<std::uint64_t> post_message(storage::FileSystem& fs, int from, int to,
                                          const std::string& text, const std::tm& local,
                                          std::ostream& err) {
  // The display code counts towards the limit: "~2" and 158 more characters just fit.
  if (text.size() > gamedb::kMessageTextMax) {
    err << "gxhost: a message holds at most 160 characters; this one has " << text.size() << ".\n";
    return std::nullopt;
  }
  std::unique_ptr<storage::File> f = open_existing(fs, "gxsmf.dat", err);
  if (!f) return std::nullopt;
  std::optional<std::uint64_t> length = f->size();
  gamedb::MessageRecord m;
  m.set_text(text);
  m.set_to(static_cast<std::int16_t>(to));
  m.set_from(static_cast<std::int16_t>(from));
  gamedb::stamp_message(m, local);
  // The game writes at the end of the file, as it finds it.
  if (!length || !f->write_at(*length, m.bytes.data(), gamedb::kMessageSize).ok()) {
    err << "gxhost: cannot write to gxsmf.dat.\n";
    return std::nullopt;
  }
  // The length is the one taken before the write, so it gives the new record's index: 186 bytes
  // held one message, and the new one is number 1.
  return *length / gamedb::kMessageSize;
}

bool write_loan(storage::FileSystem& fs, int trader, double owed, int day, std::ostream& err) {
  std::unique_ptr<storage::File> f = open_existing(fs, "gxloans.dat", err);
  if (!f) return false;
  std::uint8_t rec[kLoanSize];
  gamedb::put_i16(rec, static_cast<std::int16_t>(day));
  // The double's bits are copied into an integer and then shifted out lowest byte first, so the
  // record is the same whatever the byte order of the machine. 2500.5 is 0x40a3890000000000 and is
  // stored as 00 00 00 00 00 89 a3 40.
  std::uint64_t bits;
  std::memcpy(&bits, &owed, sizeof bits);
  for (int i = 0; i < 8; ++i) rec[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  if (!f->write_at(static_cast<std::uint64_t>(trader) * kLoanSize, rec, kLoanSize).ok()) {
    err << "gxhost: cannot write to gxloans.dat.\n";
    return false;
  }
  return true;
}

bool write_balance(storage::FileSystem& fs, int trader, double balance, std::ostream& err) {
  std::unique_ptr<storage::File> f = open_existing(fs, "galabank.dat", err);
  if (!f) return false;
  gamedb::Real6 r = gamedb::double_to_real6(balance);
  // Accounts start with trader 1 at byte 0, unlike loans, which leave room for a trader 0. Trader
  // 3's balance is at byte 12; a trader of 0 would wrap to a huge unsigned offset.
  if (!f->write_at(static_cast<std::uint64_t>(trader - 1) * kAccountSize, r.data(), r.size())
           .ok()) {
    err << "gxhost: cannot write to galabank.dat.\n";
    return false;
  }
  return true;
}

bool mark_rented_alien(storage::FileSystem& fs, int alien, int renter, int planet, int goods,
                       std::ostream& err) {
  return change_roster<gamedb::AlienRecord>(fs, "aliens.dat", alien, err,
                                            [&](gamedb::AlienRecord& a) {
                                              // The seven letters and their length byte fill
                                              // offsets 26 to 33 of the record; the terms set next
                                              // begin right behind them, at 34.
                                              a.set_ship_name("ZorRent");
                                              a.set_renter(static_cast<std::int16_t>(renter));
                                              a.set_work_planet(static_cast<std::int16_t>(planet));
                                              a.set_colony_goods(static_cast<std::int16_t>(goods));
                                              a.set_saved_tag(a.tag());
                                            });
}

bool mark_hired_ferrengi(storage::FileSystem& fs, int ferrengi, int hirer, int sector, int hunted,
                         std::ostream& err) {
  return change_roster<gamedb::FerrengiRecord>(
      fs, "ferrengi.dat", ferrengi, err, [&](gamedb::FerrengiRecord& f) {
        f.set_ship_name("ZorHire");
        f.set_hirer(static_cast<std::int16_t>(hirer));
        f.set_hire_planet(0);
        f.set_guard_sector(static_cast<std::int16_t>(sector));
        f.set_hunted_trader(static_cast<std::int16_t>(hunted));
        f.set_sector(static_cast<std::int16_t>(sector));
        f.set_grudge1(static_cast<std::int16_t>(hunted));
        // This must come before the saved tag is set, so that the copy holds 1 and not 0.
        if (f.tag() == 0) f.set_tag(1);
        f.set_saved_tag(f.tag());
      });
}

std::optional<DayMoved> advance_day(storage::FileSystem& fs, int days, std::ostream& err) {
  std::unique_ptr<storage::File> f = open_existing(fs, "gxdata.dat", err);
  if (!f) return std::nullopt;
  gamedb::StateRecord state;
  constexpr std::uint64_t kAt = 1 * gamedb::kRecordSize;
  if (f->read_at(kAt, state.bytes.data(), gamedb::kRecordSize) !=
      static_cast<long>(gamedb::kRecordSize)) {
    err << "gxhost: gxdata.dat holds no state record (record 1) to read the game's day from.\n";
    return std::nullopt;
  }
  const int was = state.current_day();
  // The days are subtracted from the limit, not added to the day, so the test itself cannot
  // overflow for days of 0 or more. From 32766, one day passes (32766 > 32766 is false) and two
  // are refused.
  if (was > kLastDay - days) {
    err << "gxhost: the game's day is " << was << "; " << days
        << " days on it would pass the last day, " << kLastDay << ".\n";
    return std::nullopt;
  }
  const int now = was + days;
  state.set_current_day(static_cast<std::int16_t>(now));
  if (!f->write_at(kAt, state.bytes.data(), gamedb::kRecordSize).ok()) {
    err << "gxhost: cannot write the game's day into gxdata.dat.\n";
    return std::nullopt;
  }
  return DayMoved{was, now};
}

}  // namespace gxhost
