// The journal's framing as the writer lays it out, against bytes written by hand: the head
// with the salted CRC, the zeros that end a block where a record does not fit, and records
// taken out while another is still being filled.
#include "storage/log_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/crc32c.h"
#include "storage/log_reader.h"
#include "tests/support/log_bytes.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

using test_support::MemoryFileSystem;

constexpr std::size_t kBlock = 32 * 1024;

using test_support::le32;
using test_support::log_record;

TEST(LogWriter, RecordsAsLaidOutByHand) {
  const std::uint32_t salt = 0xa1b2c3d4;
  LogWriter w(salt, 0);
  w.add_record(1, "abc");
  w.add_record(3, le32(2));
  // The first record's head by hand: the CRC over d4 c3 b2 a1 (the salt), 01 and "abc", then
  // the length 3 (03 00) and the type 1.
  const std::string covered = std::string("\xd4\xc3\xb2\xa1\x01", 5) + "abc";
  const std::string first =
      le32(crc32c(0, covered.data(), covered.size())) + std::string("\x03\x00\x01", 3) + "abc";
  EXPECT_EQ(std::string(w.ready()), first + log_record(salt, 3, std::string("\x02\0\0\0", 4)));
  // The same bytes under another salt are another CRC: a record of an older journal never
  // passes for one of this.
  LogWriter other(salt + 1, 0);
  other.add_record(1, "abc");
  EXPECT_NE(std::string(other.ready()).substr(0, 4), first.substr(0, 4));
  EXPECT_EQ(std::string(other.ready()).substr(4), first.substr(4));
}

// A record put where left bytes remain in the block: where it fits it follows at once, else
// zeros end the block and it starts the next. A commit (4 bytes of payload, 11 in all) after
// a record ending 7 to 10 bytes before a block's end has room for its head but not its
// payload: written there, it would cross the block's end and the reader would drop it.
TEST(LogWriter, ARecordThatDoesNotFitStartsTheNextBlock) {
  const std::uint32_t salt = 0x5eed;
  struct Case {
    std::size_t left;     // the bytes left in the block after the first record
    std::size_t payload;  // the second record's payload
    bool padded;          // whether zeros end the block before it
  };
  const Case cases[] = {
      {0, 4, false},
      {3, 4, true},
      {6, 4, true},
      {7, 4, true},
      {8, 4, true},
      {9, 4, true},
      {10, 4, true},
      {11, 4, false},
      {12, 4, false},
      {7, 0, false},
      {100, 93, false},
      {100, 94, true},
      {kBlock - 7, kBlock - 14, false},
      {kBlock - 7, kBlock - 13, true},
  };
  for (const Case& c : cases) {
    // The first record fills the block (its head and payload) up to left bytes before its end.
    const std::string first_bytes(kBlock - 7 - c.left, 'f');
    LogWriter w(salt, 0);
    w.add_record(2, first_bytes);
    const std::string second_bytes(c.payload, 's');
    w.add_record(3, second_bytes);
    const std::string expected = log_record(salt, 2, first_bytes) +
                                 std::string(c.padded ? c.left : 0, '\0') +
                                 log_record(salt, 3, second_bytes);
    EXPECT_EQ(std::string(w.ready()), expected) << "left " << c.left << ", payload " << c.payload;
  }
}

// A record filled in pieces: open_record gives the room up to the block's end, the pieces go
// in by extend and append, and the whole records before it can be taken out meanwhile.
TEST(LogWriter, ARecordFilledInPiecesWhileTheOnesBeforeAreTakenOut) {
  const std::uint32_t salt = 42;
  // The journal holds 3 blocks less 30 bytes: a record asking for 13 bytes of payload may
  // hold 23 there; after its 20 bytes, one asking for 20 starts the next block.
  LogWriter w(salt, 3 * kBlock - 30);
  EXPECT_EQ(w.open_record(13), 23u);
  w.append("thirteen.....");
  w.close_record(2);
  EXPECT_EQ(w.open_record(20), kBlock - 7);
  std::memcpy(w.extend(4), "head", 4);
  EXPECT_EQ(w.payload_size(), 4u);
  // Only the closed record is ready; the zeros at the block's end come with it.
  const std::string closed = log_record(salt, 2, "thirteen.....") + std::string(10, '\0');
  EXPECT_EQ(std::string(w.ready()), closed);
  w.take_ready();
  EXPECT_TRUE(w.ready().empty());
  w.append(" and tail");
  w.close_record(4);
  EXPECT_EQ(std::string(w.ready()), log_record(salt, 4, "head and tail"));
}

// What the writer lays out, the reader reads back, block after block.
TEST(LogWriter, TheReaderReadsBackWhatItWrites) {
  const std::uint32_t salt = 0xfeedbeef;
  LogWriter w(salt, 0);
  std::vector<std::string> payloads;
  for (std::size_t n : {10u, 30000u, 2760u, 5000u, 32761u, 0u, 4u}) {
    payloads.emplace_back(n, static_cast<char>('a' + payloads.size()));
    w.add_record(2, payloads.back());
  }
  MemoryFileSystem mem;
  mem.put("j", std::string(w.ready()));
  std::unique_ptr<File> f = mem.open("j", OpenMode::kRead);
  LogReader reader(*f);
  reader.set_salt(salt);
  LogRecord r;
  for (const std::string& p : payloads) {
    ASSERT_EQ(reader.next(r), LogReader::Next::kRecord) << p.size();
    EXPECT_EQ(std::string(r.payload), p);
  }
  EXPECT_EQ(reader.next(r), LogReader::Next::kEnd);
}

}  // namespace
}  // namespace storage
