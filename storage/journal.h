// The redo journal (orvantis.jnl in the game directory): the changes of each transaction are
// written here and forced to stable storage before any of them touches a game file, so that
// after a crash the next run can write every committed transaction again, whole, and drop
// what was never committed.
//
// The file is a run of records in blocks of 32 KiB, as LevelDB's log keeps them. A record is
// a 7-byte head, the CRC-32C (little-endian, 4 bytes), the payload's length (2 bytes) and the
// record's type (1 byte), then the payload. The CRC covers the journal's salt (4 bytes,
// little-endian), the type and the payload, so that a record left from another journal (a
// file cut back and written anew) never passes for one of this journal. A record never
// crosses a block's end: when it does not fit in what is left of a block, the rest of the
// block is zeros and the record starts the next block. The types:
//   1, the header, first in the file: "ORVANTIS", the format version (4 bytes, 1), the salt
//      (4 bytes) and the time the run started (8 bytes, seconds since 1970);
//   2, a change: the length of the file's name (1 byte), the name, the offset (8 bytes), the
//      length of the bytes before (4 bytes) and of the bytes after (4 bytes), then the bytes
//      the file held there before the change and the bytes the change wrote there. The bytes
//      before are fewer than the bytes after where the file ended inside the change;
//   3, a commit: the number of change and cut records since the header or the last commit
//      (4 bytes). It ends one transaction: the records before it are committed;
//   4, a cut: the length of the file's name (1 byte), the name, the length the file is cut to
//      (8 bytes), the count of the bytes cut (4 bytes), then those bytes: every byte the file
//      held from that length to its end.
// Every number is little-endian. A change of more bytes than a record holds is written as
// several change records of neighbouring ranges. A cut of more bytes than a record holds is
// written as several cut records, the last piece first: each cuts the file at its own
// length and holds the bytes from there to the end of the file as the cuts before it left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"

namespace storage {

inline constexpr const char* kJournalName = "orvantis.jnl";

namespace journal_format {
inline constexpr std::size_t kBlockSize = 32 * 1024;
inline constexpr std::size_t kHeadSize = 7;  // CRC, length, type
inline constexpr std::uint8_t kPadding = 0, kHeader = 1, kChange = 2, kCommit = 3, kCut = 4;
inline constexpr std::uint32_t kVersion = 1;
// The most bytes after of one change record (the bytes before as many at most).
inline constexpr std::size_t kMaxChunk = 16 * 1024 - 256;
}  // namespace journal_format

// One change of a game file: bytes written, or (cut) the file cut short.
struct JournalChange {
  std::string file;          // the file's name in the game directory
  std::uint64_t offset = 0;  // where the change starts; for a cut, the length it leaves
  std::string before;        // what the file held at [offset, offset + after.size()) before it:
                             // fewer bytes when the file ended there; for a cut, every byte
                             // it held from offset to its end
  std::string after;         // the bytes it wrote there; empty for a cut
  bool cut = false;          // true: the file is cut to offset bytes
  friend bool operator==(const JournalChange&, const JournalChange&) = default;
};

// The change that cuts file to length bytes, of a file that held before from there on.
inline JournalChange journal_cut(std::string file, std::uint64_t length, std::string before) {
  return JournalChange{std::move(file), length, std::move(before), std::string(), true};
}

// A transaction: its changes in the order they were made.
using JournalTransaction = std::vector<JournalChange>;

// What the header tells of the journal's run.
struct JournalHeader {
  std::uint32_t salt = 0;     // this journal's own number, in every record's CRC
  std::uint64_t started = 0;  // when the run that wrote it started (seconds since 1970)
  friend bool operator==(const JournalHeader&, const JournalHeader&) = default;
};

// The records that put transaction into a journal of header that holds at bytes now: the
// header first when at is 0, then its change records and its commit record, with the zeros
// that end a block where a record does not fit in it.
std::string encode_transaction(const JournalHeader& header, std::uint64_t at,
                               const JournalTransaction& transaction);

// What a journal's bytes hold.
struct JournalContents {
  bool has_header = false;  // false: not a journal, or its header is torn (nothing committed)
  JournalHeader header;
  std::vector<JournalTransaction> committed;  // in the order they were committed
  std::uint64_t committed_length = 0;  // the bytes up to the end of the last commit record (or
                                       // of the header, when none)
  std::uint64_t dropped = 0;  // the bytes after those: a torn or uncommitted tail, damage, or
                              // what was left there by another journal
};

// Reads a journal: every transaction whose commit record and change records are whole, from
// the header up to the first record that is torn, damaged, of another journal or of no known
// type; whatever follows that is dropped, committed or not.
JournalContents read_journal(std::string_view bytes);

// The journal file of one run, appended to one transaction at a time.
class Journal {
 public:
  // The journal at kJournalName in fs, which must outlive this object; nothing is made until
  // the first commit. header's salt should differ from that of every journal the directory
  // held before.
  Journal(FileSystem& fs, JournalHeader header) : fs_(fs), header_(header) {}

  // Appends transaction as one committed transaction and forces it to stable storage: the
  // journal (made now when there is none), and the directory when the journal was made now.
  // True when all of it is on stable storage. On false the journal is cut back to what it held
  // before (when the cut works), and the transaction must not touch the game's files.
  bool commit(const JournalTransaction& transaction);
  // Closes and removes the journal and forces the directory to stable storage; true when no
  // journal is left (also when there was none). The next commit starts a new one.
  bool remove();
  // Whether this run has a journal open (committed since the last remove).
  bool open() const { return file_ != nullptr; }
  // The journal's length in bytes.
  std::uint64_t length() const { return length_; }

 private:
  FileSystem& fs_;
  JournalHeader header_;
  std::unique_ptr<File> file_;
  std::uint64_t length_ = 0;
};

}  // namespace storage
