// The open message base gxsmf.dat: its records read (with reads ahead for the walk), replies
// written in place and new messages appended.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gamedb/file.h"
#include "gamedb/message_record.h"
#include "gamedb/trouble.h"

namespace gamedb {

// The open gxsmf.dat, record k at byte k * 186. Every read and write of the message base goes
// through this class.
//
// A walk over a large base would cost one read per record, so read_message reads ahead: the
// records after k come in with k, as many as the walk has already read one after another (1,
// 1, 2, 4, ... up to kReadAhead, and never past the count of the last count()), and later
// reads are served from them. A read ahead that comes back short makes the first record
// missing from it unreadable, as a read of that record alone would have been. Every write
// through this class goes to the file at once and is also copied into the records read
// ahead, so a read always sees what the file holds.
class MessageBase {
 public:
  static constexpr std::uint64_t kReadAhead = 256;  // records, 47 616 bytes

  MessageBase(File* file, Trouble& trouble) : file_(file), trouble_(&trouble) {}
  // The number of whole records (a trailing partial record is not counted); 0 on an error,
  // which is reported.
  std::uint64_t count();
  // Reads record k into out, cleared first; false (reported) when 186 bytes do not arrive.
  bool read_message(std::uint64_t k, MessageRecord& out);
  // Writes rec over record k, any character 26 left out of its text; false (reported) on a
  // failed write.
  bool write_reply_in_place(std::uint64_t k, const MessageRecord& rec);
  // Writes rec as a new last record, as write_reply_in_place; false (reported) on a failed
  // write.
  bool append_message(const MessageRecord& rec);
  File* file() { return file_; }

 private:
  // Writes n bytes at offset to the file and keeps the records read ahead the same as the
  // file (after a failed write, whose bytes on disk are unknown, they are dropped).
  bool write_through(std::uint64_t offset, const void* buf, std::size_t n);

  File* file_;
  Trouble* trouble_;
  // Records first_ to first_ + held_ - 1, as read from (and since written to) the file.
  std::vector<std::uint8_t> ahead_;
  std::uint64_t first_ = 0, held_ = 0;
  // Where the current run of reads of consecutive records began.
  std::uint64_t run_from_ = 0;
  // The count of the last count(): how far a read may look ahead.
  std::uint64_t known_ = 0;
  // The record that the last read ahead asked for and did not get, if any.
  std::optional<std::uint64_t> unreadable_;
};

}  // namespace gamedb
