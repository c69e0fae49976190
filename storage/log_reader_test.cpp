// The journal's framing read back block by block, against records written out by hand: the
// head, the CRC with the salt, the zeros that end a block, and where the records end.
#include "storage/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/crc32c.h"
#include "tests/support/faulty_file.h"
#include "tests/support/log_bytes.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;

constexpr std::size_t kBlock = 32 * 1024;

using test_support::le32;
using test_support::log_record;

struct Read {
  std::vector<std::pair<int, std::string>> records;  // type and payload of each
  std::vector<std::uint64_t> offsets;
  LogReader::Next last;
};

Read read_all_records(const std::string& bytes, std::uint32_t salt) {
  MemoryFileSystem mem;
  mem.put("j", bytes);
  std::unique_ptr<File> f = mem.open("j", OpenMode::kRead);
  LogReader reader(*f);
  reader.set_salt(salt);
  Read got;
  LogRecord r;
  while ((got.last = reader.next(r)) == LogReader::Next::kRecord) {
    got.records.emplace_back(r.type, std::string(r.payload));
    got.offsets.push_back(r.offset);
  }
  // After the end it stays at the end.
  EXPECT_EQ(reader.next(r), got.last);
  return got;
}

TEST(LogReader, RecordsAsWrittenByHandAcrossBlocks) {
  const std::uint32_t salt = 0xa1b2c3d4;
  // The first record's bytes, head and all, laid out by hand: CRC, length 3 (03 00), type 1.
  const std::string covered = std::string("\xd4\xc3\xb2\xa1\x01", 5) + "abc";
  const std::uint32_t crc = crc32c(0, covered.data(), covered.size());
  const std::string first = le32(crc) + std::string("\x03\x00\x01", 3) + "abc";
  ASSERT_EQ(first, log_record(salt, 1, "abc"));
  // A second record fills the block but for 5 bytes (too few for a head: skipped); a third
  // leaves 20 bytes of zeros (a head of zeros inside a block: the padding); then the next
  // block's records.
  const std::string second = log_record(salt, 2, std::string(kBlock - 10 - 7 - 5, 'x'));
  std::string j = first + second + std::string(5, '\0');
  ASSERT_EQ(j.size(), kBlock);
  const std::string third = log_record(salt, 2, std::string(kBlock - 7 - 20, 'y'));
  j += third + std::string(20, '\0');
  j += log_record(salt, 3, le32(2));
  const Read got = read_all_records(j, salt);
  EXPECT_EQ(got.last, LogReader::Next::kEnd);
  ASSERT_EQ(got.records.size(), 4u);
  EXPECT_EQ(got.records[0], (std::pair<int, std::string>{1, "abc"}));
  EXPECT_EQ(got.records[1].second.size(), kBlock - 22);
  EXPECT_EQ(got.records[2], (std::pair<int, std::string>{2, std::string(kBlock - 27, 'y')}));
  EXPECT_EQ(got.records[3], (std::pair<int, std::string>{3, le32(2)}));
  EXPECT_EQ(got.offsets, (std::vector<std::uint64_t>{0, 10, kBlock, 2 * kBlock}));
}

TEST(LogReader, WhereTheRecordsEnd) {
  const std::uint32_t salt = 7;
  const std::string a = log_record(salt, 1, "header");
  const std::string b = log_record(salt, 2, "change");
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t records;
  };
  std::string crossing = a + std::string(kBlock - a.size() - 10, '\x01');  // 10 bytes left
  crossing = a + log_record(salt, 2, std::string(kBlock - a.size() - 7 - 10, 'p')) +
             log_record(salt, 2, "twelve bytes");  // 19 bytes where 10 are left
  const Case cases[] = {
      {"whole", a + b, 2},
      {"a torn head", a + b.substr(0, 5), 1},
      {"a torn payload", a + b.substr(0, b.size() - 1), 1},
      {"another salt", a + log_record(salt + 1, 2, "change"), 1},
      {"a flipped payload byte", a + b.substr(0, 8) + "X" + b.substr(9), 1},
      {"a record across its block's end", crossing, 2},
      // A block that starts with zeros holds nothing: the writer never starts one so. A
      // journal made sparse ends there, not a block later each time.
      {"a block of zeros, then a record",
       a + std::string(kBlock - a.size(), '\0') + std::string(kBlock, '\0') +
           log_record(salt, 2, "late"),
       1},
      {"zeros at the start", std::string(7, '\0') + a, 0},
      {"a length past its block", a + le32(0) + std::string("\xff\xff\x02", 3), 1},
  };
  for (const Case& c : cases) {
    const Read got = read_all_records(c.bytes, salt);
    EXPECT_EQ(got.records.size(), c.records) << c.what;
    EXPECT_EQ(got.last, LogReader::Next::kEnd) << c.what;
  }
}

TEST(LogReader, WithoutASaltTheCRCIsLeftToTheCallerAndAFailedReadIsAnError) {
  MemoryFileSystem mem;
  mem.put("j", log_record(99, 1, "header") + log_record(99, 2, "x"));
  {
    std::unique_ptr<File> f = mem.open("j", OpenMode::kRead);
    LogReader reader(*f);
    LogRecord r;
    ASSERT_EQ(reader.next(r), LogReader::Next::kRecord);
    EXPECT_EQ(r.crc, journal_record_crc(99, 1, "header"));
    reader.set_salt(98);
    EXPECT_EQ(reader.next(r), LogReader::Next::kEnd);  // 98 is not its salt
  }
  // The calls up to the first read counted, then that read made to fail.
  std::uint64_t upto_read = 0;
  {
    FaultyFileSystem count(mem);
    std::unique_ptr<File> f = count.open("j", OpenMode::kRead);
    LogReader reader(*f);
    LogRecord r;
    ASSERT_EQ(reader.next(r), LogReader::Next::kRecord);
    upto_read = count.count();
  }
  FaultyFileSystem faulty(mem, upto_read, FaultyFileSystem::Mode::kCrashFrom);
  std::unique_ptr<File> f = faulty.open("j", OpenMode::kRead);
  LogReader reader(*f);
  LogRecord r;
  EXPECT_EQ(reader.next(r), LogReader::Next::kError);
  EXPECT_EQ(reader.next(r), LogReader::Next::kError);
}

// A read of a block that comes short (half of what was asked) is an error, not the journal's
// end: taken for the end, it would drop the committed records after it. A block that is short
// because the file ends there is the end, as ever.
TEST(LogReader, AReadThatComesShortIsAnErrorNotTheEnd) {
  MemoryFileSystem mem;
  const std::string first = log_record(5, 2, std::string(100, 'a'));
  const std::string far = log_record(5, 2, std::string(20000, 'b'));
  mem.put("j", first + far);
  // The open is call 1, the block's read call 2: made to come short, it holds the first
  // record whole and stops inside the second.
  FaultyFileSystem faulty(mem, 2);
  std::unique_ptr<File> f = faulty.open("j", OpenMode::kRead);
  LogReader reader(*f);
  reader.set_salt(5);
  LogRecord r;
  EXPECT_EQ(reader.next(r), LogReader::Next::kError);
  EXPECT_EQ(read_all_records(first + far, 5).records.size(), 2u);
  EXPECT_EQ(read_all_records(first + far.substr(0, 100), 5).last, LogReader::Next::kEnd);
}

}  // namespace
}  // namespace storage
