// Record access to gxdata.dat.
#include "gamedb/game_db.h"

#include <vector>

namespace gamedb {

void terminate_texts(GameRecord& rec) {
  if (rec.bytes[0] <= 40) rec.bytes[1 + rec.bytes[0]] = 0;
  if (rec.bytes[42] <= 40) rec.bytes[43 + rec.bytes[42]] = 0;
}

bool GameDb::read_raw(std::uint16_t n, GameRecord& out) {
  GameRecord rec;
  if (file_ == nullptr ||
      file_->read_at(std::uint64_t{n} * kRecordSize, rec.bytes.data(), kRecordSize) !=
          static_cast<long>(kRecordSize)) {
    trouble_->report("cannot read record " + std::to_string(n) + " of gxdata.dat.");
    return false;
  }
  out = rec;
  return true;
}

bool GameDb::read_record(std::uint16_t n, GameRecord& out) {
  if (!read_raw(n, out)) return false;
  terminate_texts(out);
  return true;
}

std::size_t GameDb::read_records(std::uint16_t first, std::span<GameRecord> out) {
  if (out.empty()) return 0;
  std::vector<std::uint8_t> block(out.size() * kRecordSize);
  long got = file_ == nullptr ? -1
                              : file_->read_at(std::uint64_t{first} * kRecordSize,
                                               block.data(), block.size());
  std::size_t whole = got < 0 ? 0 : static_cast<std::size_t>(got) / kRecordSize;
  for (std::size_t i = 0; i < whole; ++i) {
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize), kRecordSize,
                out[i].bytes.begin());
    terminate_texts(out[i]);
  }
  if (whole < out.size()) {
    trouble_->report("cannot read record " + std::to_string(first + whole) +
                    " of gxdata.dat.");
  }
  return whole;
}

std::vector<bool> GameDb::read_each(std::uint16_t first, std::span<GameRecord> out) {
  std::vector<bool> arrived(out.size(), false);
  std::size_t whole = read_records(first, out);
  std::fill_n(arrived.begin(), whole, true);
  if (whole == out.size() || file_ == nullptr) return arrived;
  std::optional<std::uint64_t> length = file_->size();
  std::uint64_t held = length ? *length / kRecordSize : 0;
  for (std::size_t i = whole; i < out.size() && first + i < held; ++i) {
    arrived[i] = read_record(static_cast<std::uint16_t>(first + i), out[i]);
  }
  return arrived;
}

bool GameDb::write_record(std::uint16_t n, const GameRecord& rec) {
  if (file_ == nullptr ||
      !file_->write_at(std::uint64_t{n} * kRecordSize, rec.bytes.data(), kRecordSize)) {
    trouble_->report("cannot write record " + std::to_string(n) + " of gxdata.dat.");
    return false;
  }
  return true;
}

}  // namespace gamedb
