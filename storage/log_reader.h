// The journal's framing: records read back block by block from the file, in bounded memory.
// The bytes are laid out as storage/journal.h describes (32 KiB blocks, a 7-byte head of
// CRC-32C, length and type, a record never across a block's end, zeros ending a block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/file.h"

namespace storage {

// The CRC-32C of a record of type with payload in a journal of salt: the salt (4 bytes,
// little-endian), the type and the payload.
std::uint32_t journal_record_crc(std::uint32_t salt, std::uint8_t type, std::string_view payload);

// One record as the framing gives it.
struct LogRecord {
  std::uint64_t offset = 0;  // where its head is in the file
  std::uint8_t type = 0;
  std::uint32_t crc = 0;     // the CRC its head holds
  std::string_view payload;  // valid until the next call of LogReader::next
  // The offset just past the record.
  std::uint64_t end() const { return offset + 7 + payload.size(); }
};

// Reads the records of a journal file from its start, one block (32 KiB) held at a time.
class LogReader {
 public:
  enum class Next {
    kRecord,  // a whole record, its CRC matching the salt given
    kEnd,     // no record here: the end of the file, a torn or zeroed head or payload, a
              // record that would cross its block's end, or a CRC that does not match
    kError,   // the file could not be read, or a read gave fewer bytes than the file holds
  };
  // file must outlive the reader.
  explicit LogReader(File& file) : file_(file) {}
  // The salt records are checked with; until it is given, a record's CRC is not checked (the
  // caller checks the first one, the header, with the salt it holds).
  void set_salt(std::uint32_t salt) {
    salt_ = salt;
    salted_ = true;
  }
  // The next record into out (kRecord), or why there is none. After kEnd or kError it gives
  // the same again. A head of zeros inside a block, after the first record, is the padding
  // that ends the block, and is stepped over; at a block's start it is the end: the writer
  // never begins a block with zeros.
  Next next(LogRecord& out);

 private:
  // Makes the block at index the one held; false on a failed read.
  bool load(std::uint64_t index);

  File& file_;
  std::uint32_t salt_ = 0;
  bool salted_ = false;
  bool any_ = false;                 // a record was given
  std::uint64_t pos_ = 0;            // where the next head is looked for
  std::string block_;                // the bytes of the held block (fewer at the file's end)
  std::uint64_t held_ = UINT64_MAX;  // its index
  Next stuck_ = Next::kRecord;       // kEnd or kError once reached
};

}  // namespace storage
