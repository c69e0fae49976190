// Access to the open aliens.dat and ferrengi.dat: whole records read and written in place,
// the marker in the ship name, and the scan and walk over records 1 to 40.
#include "gamedb/roster.h"

#include <algorithm>
#include <array>
#include <vector>

namespace gamedb {
namespace {

constexpr std::size_t kMarkerAt = 27;  // the first character of the ship name

char lower(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

template <class R>
bool marked(const R& rec) {
  for (std::size_t i = 0; i < R::kMarker.size(); ++i) {
    if (lower(rec.bytes[kMarkerAt + i]) != lower(static_cast<std::uint8_t>(R::kMarker[i]))) {
      return false;
    }
  }
  return true;
}

template <class R>
void mark_record(R& rec) {
  rec.bytes[kMarkerAt - 1] = static_cast<std::uint8_t>(R::kMarker.size());
  std::copy(R::kMarker.begin(), R::kMarker.end(), rec.bytes.begin() + kMarkerAt);
}

// The records of one roster from 1 to 40 as the walk read them.
template <class R>
struct Block {
  std::array<R, kRosterLast> records{};
  std::vector<bool> arrived;  // arrived[n - 1]: record n was read
  // Record n, from kRosterFirst to kRosterLast, when it arrived; else null.
  R* get(int n) {
    const auto i = static_cast<std::size_t>(n - 1);
    return arrived[i] ? &records[i] : nullptr;
  }
};

}  // namespace

bool is_marked(const AlienRecord& rec) { return marked(rec); }
bool is_marked(const FerrengiRecord& rec) { return marked(rec); }
void mark(AlienRecord& rec) { mark_record(rec); }
void mark(FerrengiRecord& rec) { mark_record(rec); }

template <class R>
ScanResult<R> Roster<R>::scan(const std::function<bool(const R&)>& qualifies,
                              const std::function<void(R&)>& change) {
  // Records 0 to 40 in one read; the scan looks at them in order, so a short file is
  // trouble for the scan only once it reaches its end without a record taken. The short read
  // is reported in any case: the roster should hold all 41 records.
  std::array<R, kRosterRecords> records{};
  std::size_t whole = read_block(0, records);
  ScanResult<R> result;
  for (int n = 0; n <= kRosterLast; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (i >= whole) {
      result.outcome = ScanOutcome::kFileTrouble;
      return result;
    }
    if (n == 0 || !qualifies(records[i])) continue;
    R& rec = records[i];
    change(rec);
    if (!write(n, rec)) {
      result.outcome = ScanOutcome::kFileTrouble;
      return result;
    }
    result.outcome = ScanOutcome::kFound;
    result.number = n;
    result.record = rec;
    return result;
  }
  result.outcome = ScanOutcome::kNone;
  return result;
}

namespace {

template <class R>
Block<R> read_walk_block(Roster<R>& roster) {
  Block<R> block;
  block.arrived = roster.read_each(kRosterFirst, block.records);
  return block;
}

// Visits record n of the block when it arrived, then calls after (when given); false when
// its write-back failed, and after is then not called.
template <class R>
bool visit_one(Roster<R>& roster, Block<R>& block, int n, const std::function<bool(int, R&)>& visit,
               const std::function<void(int)>& after = {}) {
  R* rec = block.get(n);
  if (rec == nullptr) return true;
  if (visit(n, *rec) && !roster.write(n, *rec)) return false;
  if (after) after(n);
  return true;
}

}  // namespace

template <class R>
bool Roster<R>::walk(const std::function<bool(int n, R& rec)>& visit) {
  Block<R> block = read_walk_block(*this);
  for (int n = kRosterFirst; n <= kRosterLast; ++n) {
    if (!visit_one(*this, block, n, visit)) return false;
  }
  return true;
}

bool walk_rosters(AlienRoster& aliens, FerrengiRoster& ferrengi,
                  const std::function<bool(int n, AlienRecord& rec)>& visit_alien,
                  const std::function<bool(int n, FerrengiRecord& rec)>& visit_ferrengi,
                  const std::function<void(int n)>& after_ferrengi) {
  // A visit changes only its own record, so reading each roster up front in one block sees
  // what a record-by-record walk would.
  Block<AlienRecord> alien_block = read_walk_block(aliens);
  Block<FerrengiRecord> ferrengi_block = read_walk_block(ferrengi);
  for (int n = kRosterFirst; n <= kRosterLast; ++n) {
    if (!visit_one(aliens, alien_block, n, visit_alien)) return false;
    if (!visit_one(ferrengi, ferrengi_block, n, visit_ferrengi, after_ferrengi)) return false;
  }
  return true;
}

template class Roster<AlienRecord>;
template class Roster<FerrengiRecord>;

}  // namespace gamedb
