// The message base gxsmf.dat: 186-byte message records, and the news (gxopeng.dat) and
// conversation (convo.dat) texts that the persona appends to.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/bytes.h"

namespace gamedb {

constexpr std::size_t kMessageSize = 186;
constexpr std::size_t kMessageTextMax = 160;

struct MessageRecord : ByteRecord<kMessageSize> {
  // The text: a length byte and up to 160 characters, most starting with a display code.
  std::string text() const { return lstring(0, 161); }
  // Stores t cut to 160 characters; the bytes after it are left as they are.
  void set_text(std::string_view t) {
    std::size_t len = std::min(t.size(), kMessageTextMax);
    bytes[0] = static_cast<std::uint8_t>(len);
    std::copy_n(t.begin(), len, bytes.begin() + 1);
  }
  GAMEDB_I16(to, 161)
  GAMEDB_I16(from, 163)
  std::string time() const { return lstring(165, 12); }
  std::string date() const { return lstring(177, 9); }
  // The command text: characters 3 to L of the text, empty when L is 2 or less.
  std::string command_text() const {
    std::string t = text();
    return t.size() <= 2 ? std::string() : t.substr(2);
  }
};

}  // namespace gamedb

#include <ctime>
#include <optional>
#include <ostream>
#include <vector>

#include "gamedb/file.h"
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

// Fills the time ("07h 05m 09s", length 11) and date ("MM/DD+1/YY-1988", length 8) of rec
// from the local calendar time local; the year keeps two digits (2088 is written 00).
void stamp_message(MessageRecord& rec, const std::tm& local);

// Writes text at the end of the open gxopeng.dat, each line feed stored as carriage return and
// line feed (the game reads the news as a DOS text file) and any character 26 left out.
// False (reported) on a failure.
bool append_news(File* gxopeng, Trouble& trouble, std::string_view text);

// Appends one entry to convo.dat: the speaker line "~1Zor Menth~2:\r\n" and then speech,
// byte for byte but for any character 26, which is left out. convo.dat is never created: when
// it is missing the entry is skipped and false returned without a report; an existing file
// that cannot be opened, and a failed write, are reported.
bool append_conversation(FileSystem& fs, Trouble& trouble, std::string_view speech);

// The echo lines on standard output: "\nMessage from %s:\n%s" and "\nMessage to %d:\n%s\n".
// They are not flushed line by line (a large base would cost two writes per message): the
// program's standard output is flushed before each line on standard error, to which it is
// tied, and when the program ends.
void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command);
void echo_reply(std::ostream& out, int to, std::string_view reply_text_from_third);

}  // namespace gamedb
