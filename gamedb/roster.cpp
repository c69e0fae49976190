// Access to the open aliens.dat and ferrengi.dat: whole records read and written in place,
// the marker in the ship name, and the scan and walk over records 1 to 40.
#include "gamedb/roster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace gamedb {
namespace {

constexpr std::size_t kMarkerAt = 27;  // the first character of the ship name

// The seven bytes of the ship name that hold the marker, as one word (the eighth byte 0).
std::uint64_t marker_word(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, 7);
  return word;
}

// The seven bytes given, and a 0 as the eighth, as marker_word loads them (on any byte order).
constexpr std::uint64_t word_of(const std::array<std::uint8_t, 7>& seven) {
  std::array<std::uint8_t, 8> eight{};
  std::copy(seven.begin(), seven.end(), eight.begin());
  return std::bit_cast<std::uint64_t>(eight);
}

// R's marker in small letters, as marker_word would load it. Every character of a marker is
// a letter, so that setting bit 5 of a byte (0x20) gives that letter in small for the letter
// in either case and for no other byte: 'A' | 0x20 is 'a', and the only bytes that become 'a'
// by it are 'A' and 'a'. The marker is thus compared in any mix of cases as one word.
template <class R>
constexpr std::uint64_t small_marker() {
  static_assert(R::kMarker.size() == 7, "the marker fills the first seven name characters");
  std::array<std::uint8_t, 7> small{};
  for (std::size_t i = 0; i < small.size(); ++i) {
    const char c = R::kMarker[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) throw "a marker holds letters only";
    small[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) | 0x20u);
  }
  return word_of(small);
}

// Bit 5 of each of the seven bytes.
constexpr std::uint64_t kSmallBits = word_of({0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});

template <class R>
bool marked(const R& rec) {
  static constexpr std::uint64_t kSmall = small_marker<R>();
  return (marker_word(&rec.bytes[kMarkerAt]) | kSmallBits) == kSmall;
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
  ScanResult<R> result;
  // The record taken: changed, written, and the scan's result.
  const auto take = [&](int n, R& rec) {
    change(rec);
    if (!write(n, rec)) {
      result.outcome = ScanOutcome::kFileTrouble;
      return result;
    }
    result.outcome = ScanOutcome::kFound;
    result.number = n;
    result.record = rec;
    return result;
  };
  // Where the run's cache holds records 0 to 40 as one piece, each is tested from there, one
  // record's copy at a time; the bytes are those a read would give, and nothing is read, so
  // nothing can come up short. The view lasts until the write of the record taken.
  storage::File* f = file();
  const std::span<const std::uint8_t> held =
      f != nullptr ? f->view(0, kRosterRecords * R::kSize) : std::span<const std::uint8_t>();
  if (held.size() == kRosterRecords * R::kSize) {
    R rec;
    for (int n = kRosterFirst; n <= kRosterLast; ++n) {
      std::memcpy(rec.bytes.data(), held.data() + static_cast<std::size_t>(n) * R::kSize, R::kSize);
      if (qualifies(rec)) return take(n, rec);
    }
    result.outcome = ScanOutcome::kNone;
    return result;
  }

  // Records 0 to 40 in one read; the scan looks at them in order, so a short file is
  // trouble for the scan only once it reaches its end without a record taken. The short read
  // is reported in any case: the roster should hold all 41 records.
  std::array<R, kRosterRecords> records{};
  std::size_t whole = read_block(0, records);
  for (int n = 0; n <= kRosterLast; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (i >= whole) {
      result.outcome = ScanOutcome::kFileTrouble;
      return result;
    }
    if (n != 0 && qualifies(records[i])) return take(n, records[i]);
  }
  result.outcome = ScanOutcome::kNone;
  return result;
}

std::optional<int> count_grudges(FerrengiRoster& ferrengi, std::int16_t trader) {
  constexpr std::size_t kBytes = kRosterRecords * FerrengiRecord::kSize;
  constexpr std::size_t kGrudgesAt = 62;  // grudge1, grudge2 and grudge3 follow one another
  // The slots of the record whose bytes begin at rec that hold trader.
  auto count_in = [trader](const std::uint8_t* rec) {
    const std::uint8_t* g = rec + kGrudgesAt;
    return (get_i16(g) == trader) + (get_i16(g + 2) == trader) + (get_i16(g + 4) == trader);
  };
  int count = 0;
  // Counted where the run's cache holds the records, without a copy; else read in one block.
  storage::File* f = ferrengi.file();
  if (f != nullptr) {
    const std::span<const std::uint8_t> held = f->view(0, kBytes);
    if (held.size() == kBytes) {
      for (std::size_t n = 0; n < kRosterRecords; ++n) {
        count += count_in(held.data() + n * FerrengiRecord::kSize);
      }
      return count;
    }
  }
  std::array<FerrengiRecord, kRosterRecords> records;
  if (ferrengi.read_block(0, records) < records.size()) return std::nullopt;
  for (const FerrengiRecord& rec : records) count += count_in(rec.bytes.data());
  return count;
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
