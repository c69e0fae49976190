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
//   1, the header, first in the file: "ORVANTIS", the format version (4 bytes, 2), the salt
//      (4 bytes) and the time the run started (8 bytes, seconds since 1970);
//   2, changes of one file: the length of the file's name (1 byte), the name, then one span
//      or more up to the payload's end. A span is three varints, then its bytes: its place,
//      which is twice the gap from the end of the span before it in the record to its start
//      (for the first, its offset in the file), plus one when the span goes on with the range
//      of the change before it in the transaction (see below); the count of the bytes it
//      wrote; the count of those past the end the file had before (the bytes before are that
//      many fewer); then the bytes the file held there before the change and the bytes the
//      change wrote there. The spans of a record lie in the order of their offsets, apart or
//      touching, never overlapping;
//   3, a commit: the number of change and cut records since the header or the last commit
//      (4 bytes). It ends one transaction: the records before it are committed;
//   4, a cut: the length of the file's name (1 byte), the name, the length the file is cut to
//      (8 bytes), the count of the bytes cut (4 bytes), then those bytes: every byte the file
//      held from that length to its end.
// A transaction writes ranges of whole records, but only the bytes of a range that changed
// are journaled: a range is one span or more, the first at the range's start and the last
// up to its end (where the bytes have not changed, the bytes before and after are the same),
// the others going on with it. The bytes between two spans of one range were not changed, so
// the file itself holds them; recovery writes the range again whole, those bytes read from
// the file, so that no record is written in part.
// Every fixed number is little-endian. A varint is LEB128: seven bits a byte, the lowest
// first, the top bit set on every byte but the last; at most 10 bytes. A change record is
// filled up to the block's end: a span that does not fit goes on, as a span of the
// neighbouring range, in the next record. A cut of more bytes than a record holds is written
// as several cut records, the last piece first: each cuts the file at its own length and
// holds the bytes from there to the end of the file as the cuts before it left it.
//
// Version 1 (written by earlier builds) differs only in its change records, which hold one
// range each: the name's length (1 byte), the name, the offset (8 bytes), the count of the
// bytes before (4 bytes) and of the bytes after (4 bytes), then the bytes before and after.
// A journal of version 1 is read as that version; one of any other version is no journal.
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
inline constexpr std::uint32_t kVersion = 2, kVersionOne = 1;
// The most bytes one cut record holds.
inline constexpr std::size_t kMaxChunk = 16 * 1024 - 256;
// A change record is begun only where a block has this many bytes left for its spans (after
// the head and the name); otherwise the block is ended with zeros first.
inline constexpr std::size_t kMinSpanRoom = 32;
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
  bool joined = false;       // the change goes on with the range of the change before it (of
                             // the same file, ending at or before offset): the bytes between
                             // are the file's own, unchanged, and are written again with both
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

// Encodes one transaction into records, change by change, for a journal of header that holds
// at bytes now: the header first when at is 0, then its change and cut records and its
// commit record, with the zeros that end a block where a record does not fit in it. Changes
// of one file in the order of their offsets share change records. The bytes of whole records
// can be taken out as they come, so that a long transaction is never held encoded whole.
class JournalEncoder {
 public:
  JournalEncoder(const JournalHeader& header, std::uint64_t at);
  // The change of file at offset that wrote after over before (fewer bytes where the file
  // ended); a change of no bytes is nothing. joined: it goes on with the range of the change
  // before it, which is of the same file and ends at or before offset.
  void change(std::string_view file, std::uint64_t offset, std::string_view before,
              std::string_view after, bool joined = false);
  // The cut of file to length bytes, of a file that held before from there on.
  void cut(std::string_view file, std::uint64_t length, std::string_view before);
  // The change or cut of a transaction, as the two calls above.
  void put(const JournalChange& change);
  // Ends the transaction with its commit record.
  void commit();
  // The bytes of whole records (and the zeros between them) encoded and not taken yet.
  std::string_view ready() const { return std::string_view(out_.data(), ready_); }
  // Forgets the ready bytes (the caller has written them out).
  void take_ready();
  // The change and cut records so far, the one being filled too.
  std::uint32_t records() const { return records_ + (filling_ ? 1u : 0u); }

 private:
  // Ends the change record being filled, if one is.
  void close_record();
  // Begins a change or cut record of file, after zeros that end the block when fewer than
  // room payload bytes (past the name) are left in it; the payload's name is put in.
  void open_record(std::string_view file, std::size_t room);
  // Ends the record begun at record_at_, its payload all that follows in out_.
  void seal(std::uint8_t type);

  std::uint32_t salt_;
  std::uint64_t base_;         // the journal's offset of out_[0]
  std::string out_;            // the bytes not taken yet
  std::size_t ready_ = 0;      // out_'s bytes up to here are whole records
  bool filling_ = false;       // a change record is being filled
  std::size_t record_at_ = 0;  // where in out_ its head is
  std::string file_;           // its file
  std::uint64_t end_ = 0;      // the end of its last span
  std::size_t room_ = 0;       // the payload bytes still free in it
  std::uint32_t records_ = 0;
};

// The records that put transaction into a journal of header that holds at bytes now (the
// whole of what a JournalEncoder makes of it).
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

  // A commit in pieces, for a transaction too long to be held encoded whole: begin(), then
  // the changes into encoder() with a flush() after each, then end(). The journal is made at
  // the first write (a transaction of no changes makes none); flush() writes the ready
  // records once they pass kWriteBytes. end() writes the rest and the commit record and
  // forces them to stable storage, as commit() does. On false from flush() or end() the
  // journal is cut back to what it held before, and the transaction must not touch the
  // game's files.
  static constexpr std::size_t kWriteBytes = 256 * 1024;
  void begin();
  JournalEncoder& encoder() { return *encoder_; }
  bool flush();
  bool end();
  // Gives up the commit under way (its transaction failed before its end): the journal is
  // cut back to what it held before it.
  void abandon();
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
  // Writes the encoder's ready bytes at the end of what this commit wrote so far; false (the
  // journal cut back) when that fails.
  bool write_ready();
  // Cuts the journal back to length_ after a failed commit.
  void cut_back();

  std::unique_ptr<File> file_;
  std::uint64_t length_ = 0;
  std::unique_ptr<JournalEncoder> encoder_;  // of the commit under way
  std::uint64_t written_ = 0;                // the bytes it has written past length_
  bool made_ = false;                        // it made the journal
};

}  // namespace storage
