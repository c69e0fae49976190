// Access to the open gxdata.dat: whole 126-byte records read and written in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "gamedb/record.h"
#include "gamedb/record_file.h"
#include "gamedb/trader_table.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

// Writes the zero bytes that end the two texts of rec (each only when its length byte is
// 40 or less, so that a damaged length never moves a write outside its slot).
void terminate_texts(GameRecord& rec);

// The record rec as read_record gives it: the viewed bytes, the two texts terminated.
inline void copy_record(const RecordView& view, GameRecord& rec) {
  std::copy_n(view.bytes().data(), kRecordSize, rec.bytes.data());
  terminate_texts(rec);
}

class GameDb {
 public:
  // The database is the file source gives at each access (the run's open gxdata.dat, which
  // may be opened anew between two accesses); null (no database open) fails every access.
  GameDb(std::function<storage::File*()> source, storage::Trouble& trouble)
      : source_(std::move(source)), trouble_(&trouble) {}
  // Over file, which stays the database; it may be null.
  GameDb(storage::File* file, storage::Trouble& trouble)
      : GameDb([file] { return file; }, trouble) {}

  // Reads record n into out and terminates its two texts: a zero byte after the characters
  // of each slot whose length byte is 40 or less. On failure (no file, a short read) reports
  // it, leaves out unchanged and returns false.
  bool read_record(std::uint16_t n, GameRecord& out);
  // Reads record n into out exactly as stored, without terminating the texts.
  bool read_raw(std::uint16_t n, GameRecord& out);
  // Record n to be read only, as stored (see RecordView): where it lies in the run's cache,
  // valid until the next call on gxdata.dat; when the file does not hold it in memory, read
  // as read_raw into a copy this GameDb keeps, valid until the next view_record. Nothing on
  // a failure of that read (reported).
  std::optional<RecordView> view_record(std::uint16_t n);
  // Reads records first, first + 1, ... into out in one call, straight into records of the
  // kind R (GameRecord or one of its kinds), terminating their texts; returns how many whole
  // records arrived (fewer than out.size() only at the end of the file or on an error, which
  // is reported).
  template <class R>
  std::size_t read_records(std::uint16_t first, std::span<R> out) {
    static_assert(std::is_base_of_v<GameRecord, R> && sizeof(R) == kRecordSize,
                  "a kind of record is a record's bytes and nothing else");
    std::size_t whole = RecordFile<R>(source_(), *trouble_, "gxdata.dat").read_block(first, out);
    for (std::size_t i = 0; i < whole; ++i) terminate_texts(out[i]);
    return whole;
  }
  // Reads like read_records; when the block comes up short, each later record that the file
  // holds is tried on its own, so that one bad record skips only itself. Element i tells
  // whether record first + i arrived.
  std::vector<bool> read_each(std::uint16_t first, std::span<GameRecord> out);
  // Writes rec as record n; reports a failure and returns false.
  bool write_record(std::uint16_t n, const GameRecord& rec);

  // The trader records 2 to 151 for the run's name searches, read in one block at the first
  // call and kept while the file holds them so: after a write to a trader record (whether it
  // succeeded or not) or when the source gives another file, the next call reads them again,
  // and a block that came up short (reported) is read again, and reported again, at each
  // call. Every change of gxdata.dat's trader records must come through write_record (a
  // file opened anew in the place of one let go is told apart only by its address; the run
  // holds gxdata.dat from its start-up to its end). The table stays as it is until the next
  // call.
  const TraderTable& traders();
  // The trader table while it is kept for the file the source gives now (whole, read by an
  // earlier traders() and no trader record written since); null otherwise. Reads nothing and
  // reports nothing: a copy of a trader from it is the record as read_record would give it.
  const TraderTable* traders_held();

  storage::File* file() { return source_(); }

 private:
  // Record n where it lies in the run's cache; nothing when the file holds it nowhere in
  // memory (or there is no file).
  std::optional<RecordView> cached_view(std::uint16_t n);
  // The records of the file the source gives now.
  RecordFile<GameRecord> records() {
    return RecordFile<GameRecord>(source_(), *trouble_, "gxdata.dat");
  }

  std::function<storage::File*()> source_;
  storage::Trouble* trouble_;
  GameRecord viewed_;  // the record view_record read when the file held it nowhere in memory
  TraderTable traders_;
  // The file the kept trader table was read from; null while none is kept.
  const storage::File* traders_from_ = nullptr;
};

}  // namespace gamedb
