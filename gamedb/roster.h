// The rosters aliens.dat (76-byte records) and ferrengi.dat (70-byte records): the game's
// aliens and ferrengi, of which the persona rents and hires out records 1 to 40, marking each
// in its ship name and keeping the terms in the rest of that field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedb/bytes.h"
#include "gamedb/record_file.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

constexpr int kRosterFirst = 1, kRosterLast = 40;
// Records 0 to 40: record 0 is read by every scan and counted by the grudge report.
constexpr int kRosterRecords = kRosterLast + 1;

struct AlienRecord : ByteRecord<76> {
  static constexpr std::string_view kFileName = "aliens.dat";
  static constexpr std::string_view kMarker = "ZorRent";
  std::string name() const { return lstring(0, 26); }
  std::string ship_name() const { return lstring(26, 26); }
  void set_ship_name(std::string_view t) { set_lstring(26, 26, 25, t); }
  // The terms, valid while the ship name is marked "ZorRent".
  GAMEDB_I16(renter, 34)
  GAMEDB_I16(work_planet, 36)
  GAMEDB_I16(colony_goods, 40)  // one bit per group: 1 fuel ore, 2 organics, 4 equipment
  GAMEDB_I16(saved_tag, 42)
  GAMEDB_I16(sector, 52)
  GAMEDB_I16(holds, 62)
  GAMEDB_I16(tag, 64)
};

struct FerrengiRecord : ByteRecord<70> {
  static constexpr std::string_view kFileName = "ferrengi.dat";
  static constexpr std::string_view kMarker = "ZorHire";
  std::string name() const { return lstring(0, 26); }
  std::string ship_name() const { return lstring(26, 26); }
  void set_ship_name(std::string_view t) { set_lstring(26, 26, 25, t); }
  // The terms, valid while the ship name is marked "ZorHire".
  GAMEDB_I16(hirer, 34)
  GAMEDB_I16(hire_planet, 36)
  GAMEDB_I16(guard_sector, 38)
  GAMEDB_I16(saved_tag, 40)
  GAMEDB_I16(hunted_trader, 42)
  GAMEDB_I16(sector, 52)
  GAMEDB_I16(condition1, 54)
  GAMEDB_I16(condition2, 56)
  GAMEDB_I16(tag, 58)
  GAMEDB_I16(grudge1, 62)
  GAMEDB_I16(grudge2, 64)
  GAMEDB_I16(grudge3, 66)
};

// True when bytes 27 to 33 (the first seven characters of the ship name) spell the record's
// marker in any mix of cases; the length byte takes no part in the test.
bool is_marked(const AlienRecord& rec);
bool is_marked(const FerrengiRecord& rec);

// Marks rec: length byte 7 and the seven characters of its marker. The terms that follow
// (offsets 34 onward) are the caller's to write.
void mark(AlienRecord& rec);
void mark(FerrengiRecord& rec);

// Gives a released record's ship an ordinary name: the length byte, the characters and a 0
// byte after them; the rest of the field keeps what it held.
inline void set_release_name(AlienRecord& rec, std::string_view name) { rec.set_ship_name(name); }
inline void set_release_name(FerrengiRecord& rec, std::string_view name) {
  rec.set_ship_name(name);
}

enum class ScanOutcome { kFound, kNone, kFileTrouble };

template <class R>
struct ScanResult {
  ScanOutcome outcome = ScanOutcome::kNone;
  int number = 0;  // the record taken, when found
  R record{};      // its contents as written back, when found
};

// One open roster file, record n at byte n * R::kSize. Every failure is reported through the
// trouble object with the file's name and the record's number.
template <class R>
class Roster {
 public:
  // file may be null (the file is not open): every access then fails.
  Roster(storage::File* file, storage::Trouble& trouble) : records_(file, trouble, R::kFileName) {}

  // Reads record n into out; false (reported, out unchanged) unless the whole record arrives.
  bool read(int n, R& out) { return records_.read(n, out); }
  // Writes rec as record n; false (reported) unless the whole record was stored.
  bool write(int n, const R& rec) { return records_.write(n, rec); }
  // Reads records first, first + 1, ... into out with one read; returns how many whole
  // records arrived. Fewer than out.size() (the end of the file, an error) is reported.
  std::size_t read_block(int first, std::span<R> out) { return records_.read_block(first, out); }
  // Reads like read_block; when the block comes up short, each later record that the file
  // holds is tried on its own, so that one bad record skips only itself. Element i tells
  // whether record first + i arrived.
  std::vector<bool> read_each(int first, std::span<R> out) {
    return records_.read_each(first, out);
  }

  // The roster scan: reads record 0, then records 1 to 40 in order; the first for which
  // qualifies holds is handed to change and written back in place. Found (its number and
  // contents as written), none, or file trouble: a record 0 to 40 that cannot be read before
  // one qualifies (a short file included), or a failed write. Where the file holds records 0
  // to 40 in memory as one piece (the run's cache), they are tested there: qualifies must
  // not use the file.
  ScanResult<R> scan(const std::function<bool(const R&)>& qualifies,
                     const std::function<void(R&)>& change);

  // The roster walk: hands records 1 to 40 in order to visit, which returns true when it
  // changed the record; a changed record is written back in place before the next one. A
  // record that cannot be read is skipped. A failed write ends the walk: false.
  bool walk(const std::function<bool(int n, R& rec)>& visit);

  storage::File* file() { return records_.file(); }
  storage::Trouble& trouble() { return records_.trouble(); }

 private:
  RecordFile<R> records_;
};

using AlienRoster = Roster<AlienRecord>;
using FerrengiRoster = Roster<FerrengiRecord>;

// How many of the three grudge slots (offsets 62, 64 and 66) of ferrengi records 0 to 40 hold
// trader, record 0 included. Nothing when the roster holds fewer than 41 whole records (the
// record missing is reported, as read_block reports it).
std::optional<int> count_grudges(FerrengiRoster& ferrengi, std::int16_t trader);

// Walks both rosters in step: for n = 1 to 40, alien record n and then ferrengi record n, each
// as Roster::walk does it (an unreadable record skipped, a changed one written back at once).
// after_ferrengi, when given, is called once ferrengi record n has been visited and written
// back. A failed write of either ends the walk at once: false.
bool walk_rosters(AlienRoster& aliens, FerrengiRoster& ferrengi,
                  const std::function<bool(int n, AlienRecord& rec)>& visit_alien,
                  const std::function<bool(int n, FerrengiRecord& rec)>& visit_ferrengi,
                  const std::function<void(int n)>& after_ferrengi = {});

}  // namespace gamedb
