// Record access to gxdata.dat.
#include "gamedb/game_db.h"

#include <vector>

namespace gamedb {

// Each slot is a length byte and 41 characters, at bytes 0 and 42. Length 5 puts the zero at byte
// 6 and length 40 at byte 41, the slot's last; 41 would hit the second text's length byte.
void terminate_texts(GameRecord& rec) {
  if (rec.bytes[0] <= 40) rec.bytes[1 + rec.bytes[0]] = 0;
  if (rec.bytes[42] <= 40) rec.bytes[43 + rec.bytes[42]] = 0;
}

bool GameDb::read_raw(std::uint16_t n, GameRecord& out) { return records().read(n, out); }

std::optional<RecordView> GameDb::cached_view(std::uint16_t n) {
  storage::File* file = source_();
  if (file == nullptr) return std::nullopt;
  const std::span<const std::uint8_t> bytes =
      file->view(std::uint64_t{n} * kRecordSize, kRecordSize);
  // A span of fixed extent must be given exactly kRecordSize bytes, so a shorter or empty view
  // counts as not held.
  if (bytes.size() != kRecordSize) return std::nullopt;
  return RecordView(std::span<const std::uint8_t, kRecordSize>(bytes.data(), kRecordSize));
}

bool GameDb::read_record(std::uint16_t n, GameRecord& out) {
  // From where the record lies in the run's cache, in one copy; else read.
  if (const std::optional<RecordView> cached = cached_view(n)) {
    copy_record(*cached, out);
    return true;
  }
  if (!read_raw(n, out)) return false;
  terminate_texts(out);
  return true;
}

std::optional<RecordView> GameDb::view_record(std::uint16_t n) {
  if (std::optional<RecordView> cached = cached_view(n)) return cached;
  if (!read_raw(n, viewed_)) return std::nullopt;
  return RecordView(viewed_);
}

std::vector<bool> GameDb::read_each(std::uint16_t first, std::span<GameRecord> out) {
  std::vector<bool> arrived = records().read_each(first, out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (arrived[i]) terminate_texts(out[i]);
  }
  return arrived;
}

bool GameDb::write_record(std::uint16_t n, const GameRecord& rec) {
  // Forgotten before the write, so that a failed write also makes traders() read again.
  if (n >= kTraderFirst && n <= kTraderLast) traders_from_ = nullptr;
  return records().write(n, rec);
}

const TraderTable& GameDb::traders() {
  const storage::File* file = source_();
  // Null is tested by itself because traders_from_ is null too while nothing is kept, and the two
  // would compare equal.
  if (file == nullptr || file != traders_from_) {
    traders_from_ = nullptr;
    traders_.take(read_records(static_cast<std::uint16_t>(kTraderFirst), traders_.slots()));
    // With 100 records in the file only 98 traders arrive, the table is not whole, and
    // traders_from_ stays null.
    if (traders_.whole()) traders_from_ = file;
  }
  return traders_;
}

const TraderTable* GameDb::traders_held() {
  const storage::File* file = source_();
  return file != nullptr && file == traders_from_ ? &traders_ : nullptr;
}

}  // namespace gamedb
