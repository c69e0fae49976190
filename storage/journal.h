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
// block is zeros and the record starts the next block; no block starts with zeros, so one that
// does (a file grown whose bytes never came, or made sparse) ends the records. The types:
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
//   3, a commit: the number of change, cut and note records since the header or the last
//      commit (4 bytes). It ends one transaction: the records before it are committed;
//   4, a cut: the length of the file's name (1 byte), the name, the length the file is cut to
//      (8 bytes), the count of the bytes cut (4 bytes), then those bytes: every byte the file
//      held from that length to its end;
//   5, a note: a piece of the transaction's note, bytes of the caller's that the journal does
//      not interpret. A transaction has one note at most, of 1 to 65536 bytes; it is the
//      payloads of its note records one after the other, each of at most kMaxChunk bytes. The
//      note records come after the transaction's change and cut records, just before its
//      commit, which counts them with those.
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
// Notes came later than version 2 and did not change its number: a journal without them is
// read as it always was, and a build older than notes finds a note record damage (it keeps the
// journal) rather than no journal (it would drop the committed work).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"
#include "storage/log_reader.h"
#include "storage/log_writer.h"

namespace storage {

inline constexpr const char* kJournalName = "orvantis.jnl";

namespace journal_format {
inline constexpr std::size_t kBlockSize = 32 * 1024;
inline constexpr std::size_t kHeadSize = 7;  // CRC, length, type
inline constexpr std::uint8_t kPadding = 0, kHeader = 1, kChange = 2, kCommit = 3, kCut = 4,
                              kNote = 5;
inline constexpr std::uint32_t kVersion = 2, kVersionOne = 1;
// The most bytes one cut or note record holds.
inline constexpr std::size_t kMaxChunk = 16 * 1024 - 256;
// The most bytes a transaction's note holds.
inline constexpr std::size_t kMaxNote = 64 * 1024;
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

// The header of a new journal of a run that began at began: a salt unlike that of any
// journal left before (drawn from the system, which leaves the game's own draws untouched,
// and mixed with began), and began as its start.
JournalHeader new_journal_header(std::time_t began);

// Encodes one transaction into records, change by change, for a journal of header that holds
// at bytes now: the header first when at is 0, then its change and cut records and its
// commit record, with the zeros that end a block where a record does not fit in it. Changes
// of one file in the order of their offsets share change records. The bytes of whole records
// can be taken out as they come, so that a long transaction is never held encoded whole.
class JournalEncoder {
 public:
  // buffer: memory to encode in, what it holds not counting (a last encoder's
  // release_buffer()), so that a run's transactions share one.
  JournalEncoder(const JournalHeader& header, std::uint64_t at, std::string buffer = {});
  // The change of file at offset that wrote after over before (fewer bytes where the file
  // ended); a change of no bytes is nothing. joined: it goes on with the range of the change
  // before it, which is of the same file and ends at or before offset.
  void change(std::string_view file, std::uint64_t offset, std::string_view before,
              std::string_view after, bool joined = false);
  // The same in two steps, for a caller with many changes of one file: to_file() names the
  // file (ending a record of another file's changes being filled), then span() puts each of
  // its changes as change() does.
  void to_file(std::string_view file);
  void span(std::uint64_t offset, std::string_view before, std::string_view after,
            bool joined = false);
  // The cut of file to length bytes, of a file that held before from there on.
  void cut(std::string_view file, std::uint64_t length, std::string_view before);
  // The change or cut of a transaction, as the two calls above.
  void put(const JournalChange& change);
  // The transaction's note (at most kMaxNote bytes), in note records of at most kMaxChunk
  // bytes; called once, after the last change or cut and before commit(). An empty note is
  // none: nothing is put.
  void note(std::string_view note);
  // Ends the transaction with its commit record.
  void commit();
  // The bytes of whole records (and the zeros between them) encoded and not taken yet.
  std::string_view ready() const { return log_.ready(); }
  // Forgets the ready bytes (the caller has written them out).
  void take_ready() { log_.take_ready(); }
  // The change, cut and note records so far, the change record being filled too.
  std::uint32_t records() const { return records_ + (filling_ ? 1u : 0u); }
  // The memory encoded in, for the next transaction's encoder; this one is spent.
  std::string release_buffer() { return log_.release(); }

 private:
  // Ends the change record being filled, if one is.
  void close_record();
  // Begins a change or cut record of file whose payload holds at least room bytes past the
  // name, and puts the name in; returns the payload bytes left past the name.
  std::size_t open_record(std::string_view file, std::size_t room);

  LogWriter log_;          // the records' framing
  bool filling_ = false;   // a change record is being filled
  std::string file_;       // the file of the changes (and of that record)
  std::uint64_t end_ = 0;  // the end of its last span
  std::size_t room_ = 0;   // the payload bytes still free in it
  std::uint32_t records_ = 0;
};

// The records that put transaction (with its note, when it is not empty) into a journal of
// header that holds at bytes now (the whole of what a JournalEncoder makes of it).
std::string encode_transaction(const JournalHeader& header, std::uint64_t at,
                               const JournalTransaction& transaction, std::string_view note = {});

// One item of a journal as JournalReader streams it: the header, one change (a span of a
// change record, or a change record of version 1), one cut, one piece of a note (in after),
// or a commit. Its views are valid until the reader's next call.
struct JournalItem {
  enum class Kind { kHeader, kChange, kCut, kNote, kCommit };
  Kind kind = Kind::kHeader;
  std::string_view file;          // the file's name, as the record holds it
  std::uint64_t offset = 0;       // where the change starts; for a cut, the length it leaves
  std::string_view before;        // as JournalChange's
  std::string_view after;         // as JournalChange's; for a note, the piece it holds
  bool joined = false;            // as JournalChange's
  std::uint64_t record = 0;       // a change's or cut's number, from 1 over the journal (each span
                                  // of a change record counts, as each cut record does; notes
                                  // do not)
  std::uint64_t transaction = 0;  // from 1: the transaction it belongs to (a commit ends it)
  std::uint64_t at = 0;           // the offset of the record holding it in the journal
  std::uint64_t end = 0;          // the offset just past that record
};

// Whether name is one a journal may hold: one byte or more of letters, digits, '.', '_' and
// '-', and neither "." nor "..".
bool journal_name_allowed(std::string_view name);

// name as a line on the console shows it: control characters in caret notation ("^@" for NUL,
// "^[" for ESC, "^?" for DEL), bytes from 128 on as "M-" and the byte below 128.
std::string journal_name_shown(std::string_view name);

// What is wrong with a record whose CRC matches but whose payload this system never writes:
// the record's offset in the journal, its fault, and what the fault is about.
struct JournalDamage {
  enum class Kind {
    kNone,
    kSpanHeadPastEnd,   // a span whose head runs past the record's end
    kSpanCounts,        // a span whose counts no record can hold
    kSpanBytesPastEnd,  // a span whose bytes run past the record's end
    kUnknownType,       // a record of type value, which no journal holds
    kCommitLength,      // a commit of value bytes instead of 4
    kCommitCount,       // a commit that counts value records where expected came before it
    kNoteTooLong,       // a note record that ends a note of more than kMaxNote bytes
    kTooShort,          // a change or cut too short for the name it holds
    kNameNotPlain,      // a change or cut of name, outside journal_name_allowed
    kNoChange,          // a change record that names a file and holds no change of it
    kCutBytes,          // a cut whose bytes do not add up
    kChangeBytes,       // a change (of version 1) whose bytes do not add up
  };
  Kind kind = Kind::kNone;
  std::uint64_t at = 0;        // the record's offset in the journal
  std::uint64_t value = 0;     // kUnknownType: the type; kCommitLength: the payload's length;
                               // kCommitCount: the count the commit holds
  std::uint64_t expected = 0;  // kCommitCount: the records before it
  std::string name;            // kNameNotPlain: the name as the record holds it, raw
  friend bool operator==(const JournalDamage&, const JournalDamage&) = default;
};

// Streams the items of a journal file from its start, one 32 KiB block held at a time, in
// bounded memory whatever the file holds.
class JournalReader {
 public:
  enum class Next {
    kItem,    // an item into the item given
    kEnd,     // no more: the end of the file, a torn or damaged head, a CRC that does not match
              // (a record left by another journal), or no header at the start (no journal)
    kDamage,  // a record whose CRC matches but whose payload this system never writes: a
              // name outside journal_name_allowed, spans that do not add up, a commit that
              // counts other records, a note longer than kMaxNote, a type of no record;
              // damage() says which
    kError,   // the file could not be read
  };
  // file must outlive the reader.
  explicit JournalReader(File& file) : log_(file) {}
  // The next item, or why there is none; after anything but kItem it gives the same again.
  Next next(JournalItem& item);
  // Whether the header was read, and what it holds.
  bool has_header() const { return version_ != 0; }
  const JournalHeader& header() const { return header_; }
  // The transactions committed so far, and the offset just past the last commit record (or
  // the header, when none; 0 without a header).
  std::uint64_t committed() const { return committed_; }
  std::uint64_t committed_length() const { return committed_length_; }
  // What is wrong, after kDamage: the record and its fault.
  const JournalDamage& damage() const { return damage_; }

 private:
  // The next span of the change record being read into item (kItem), kDamage, or kEnd when
  // none is left in it.
  Next span(JournalItem& item);
  // The item of record r, by its kind: the header (the first record), a commit, a piece of a
  // note, or a change or cut (a record that names its file).
  Next read_header(const LogRecord& r, JournalItem& item);
  Next read_commit(const LogRecord& r, JournalItem& item);
  Next read_note(const LogRecord& r, JournalItem& item);
  Next read_named(const LogRecord& r, JournalItem& item);
  // Notes what is wrong with the record at damage.at, and gives kDamage from then on.
  Next damaged(JournalDamage damage);
  Next damaged(std::uint64_t at, JournalDamage::Kind kind) {
    return damaged(JournalDamage{kind, at, 0, 0, {}});
  }

  LogReader log_;
  std::uint32_t version_ = 0;
  JournalHeader header_;
  std::uint64_t committed_ = 0, committed_length_ = 0;
  std::uint64_t changes_ = 0;     // changes and cuts so far
  std::uint32_t pending_ = 0;     // change, cut and note records since the last commit
  std::uint64_t note_bytes_ = 0;  // in the note records since the last commit
  Next stuck_ = Next::kItem;
  JournalDamage damage_;
  // The change record of version 2 whose spans are being given.
  std::string_view payload_;
  std::string_view file_;
  std::size_t span_at_ = 0;     // where in payload_ the next span is
  std::uint64_t span_end_ = 0;  // the end of the span before it
  bool spans_ = false;          // a record's spans are being given
  std::uint64_t record_at_ = 0, record_end_ = 0;
};

// What a journal's bytes hold.
struct JournalContents {
  bool has_header = false;  // false: not a journal, or its header is torn (nothing committed)
  JournalHeader header;
  std::vector<JournalTransaction> committed;  // in the order they were committed
  std::vector<std::string> notes;             // beside committed: each one's note ("" for none)
  std::uint64_t committed_length = 0;  // the bytes up to the end of the last commit record (or
                                       // of the header, when none)
  std::uint64_t dropped = 0;  // the bytes after those: a torn or uncommitted tail, damage, or
                              // what was left there by another journal
  JournalDamage damage;       // as JournalReader::damage, when a record was damaged (kNone
                              // otherwise)
};

// Reads a journal held in memory whole (a test's, or a small one): every transaction whose
// commit record and change records are whole, from the header up to the first record that is
// torn, damaged, of another journal or of no known type; whatever follows that is dropped,
// committed or not. Recovery streams the file with JournalReader instead.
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
  // Ok when all of it is on stable storage. On a failure (the failed call's Status, with the
  // system's reason) the journal is cut back to what it held before (when the cut works), and
  // the transaction must not touch the game's files. A note that is not empty goes with it (at
  // most kMaxNote bytes).
  Status commit(const JournalTransaction& transaction, std::string_view note = {});

  // A commit in pieces, for a transaction too long to be held encoded whole: begin(), then
  // the changes into encoder() with a flush() after each, then end(). The journal is made at
  // the first write (a transaction of no changes makes none, its note dropped); flush() writes
  // the ready records once they pass kWriteBytes. end() writes the rest, the note (when it is
  // not empty) and the commit record and forces them to stable storage, as commit() does. On a
  // failure from flush() or end() (the failed call's Status) the journal is cut back to what it
  // held before, and the transaction must not touch the game's files. The encoder's memory,
  // kept from one commit to the next, is about kWriteBytes and two blocks: a night's journal
  // goes out in about as many writes as it has quarter-mebibytes.
  static constexpr std::size_t kWriteBytes = 256 * 1024;
  void begin();
  JournalEncoder& encoder() { return *encoder_; }
  // Called after every span of a commit: the check inline, the write out of line.
  Status flush() {
    if (encoder_->ready().size() < kWriteBytes) return {};
    return write_ready();
  }
  Status end(std::string_view note = {});
  // Gives up the commit under way (its transaction failed before its end): the journal is
  // cut back to what it held before it.
  void abandon();
  // Closes and removes the journal and forces the directory to stable storage; ok when no
  // journal is left (also when there was none) and the directory is synced, else the failed
  // call's Status. The next commit starts a new one.
  Status remove();
  // Whether this run has a journal open (committed since the last remove).
  bool open() const { return file_ != nullptr; }
  // The journal's length in bytes.
  std::uint64_t length() const { return length_; }

 private:
  FileSystem& fs_;
  JournalHeader header_;
  // Writes the encoder's ready bytes at the end of what this commit wrote so far; the failed
  // call's Status (the journal cut back) when that fails.
  Status write_ready();
  // Cuts the journal back to length_ after a failed commit.
  void cut_back();
  // Ends the encoder of the commit under way, its memory kept for the next one.
  void drop_encoder();

  std::unique_ptr<File> file_;
  std::uint64_t length_ = 0;
  std::unique_ptr<JournalEncoder> encoder_;  // of the commit under way
  std::string encoder_buffer_;               // the memory of the last one
  std::uint64_t written_ = 0;                // the bytes it has written past length_
  bool made_ = false;                        // it made the journal
};

}  // namespace storage
