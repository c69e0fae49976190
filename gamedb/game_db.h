// Access to the open gxdata.dat: whole 126-byte records read and written in place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/file.h"
#include "gamedb/record.h"
#include "gamedb/record_file.h"
#include "storage/trouble.h"

namespace gamedb {

class GameDb {
 public:
  // file may be null (no database open): every access then fails.
  GameDb(storage::File* file, storage::Trouble& trouble) : records_(file, trouble, "gxdata.dat") {}

  // Reads record n into out and terminates its two texts: a zero byte after the characters
  // of each slot whose length byte is 40 or less. On failure (no file, a short read) reports
  // it, leaves out unchanged and returns false.
  bool read_record(std::uint16_t n, GameRecord& out);
  // Reads record n into out exactly as stored, without terminating the texts.
  bool read_raw(std::uint16_t n, GameRecord& out);
  // Reads records first, first + 1, ... into out in one call, terminating their texts; returns
  // how many whole records arrived (fewer than out.size() only at the end of the file or on
  // an error, which is reported).
  std::size_t read_records(std::uint16_t first, std::span<GameRecord> out);
  // Reads like read_records; when the block comes up short, each later record that the file
  // holds is tried on its own, so that one bad record skips only itself. Element i tells
  // whether record first + i arrived.
  std::vector<bool> read_each(std::uint16_t first, std::span<GameRecord> out);
  // Writes rec as record n; reports a failure and returns false.
  bool write_record(std::uint16_t n, const GameRecord& rec);

  storage::File* file() { return records_.file(); }

 private:
  RecordFile<GameRecord> records_;
};

// Writes the zero bytes that end the two texts of rec (each only when its length byte is
// 40 or less, so that a damaged length never moves a write outside its slot).
void terminate_texts(GameRecord& rec);

}  // namespace gamedb
