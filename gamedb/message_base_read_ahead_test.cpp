// The message base's reads ahead: a walk costs few reads, writes reach the records held, and
// a short read fails at the record it did not deliver.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "gamedb/faulty_file.h"
#include "gamedb/memory_file.h"
#include "gamedb/message_base.h"

namespace gamedb {
namespace {

// Record k of a test base, written by hand: text length 3 "~2" + a letter, to = k, from = 3,
// every other byte 0x5a.
std::string record_bytes(std::uint64_t k, char letter = 'A') {
  std::string r(kMessageSize, '\x5a');
  r[0] = 3;
  r[1] = '~';
  r[2] = '2';
  r[3] = letter;
  r[161] = static_cast<char>(k & 0xff);
  r[162] = static_cast<char>((k >> 8) & 0xff);
  r[163] = 3;
  r[164] = 0;
  return r;
}

std::string base_of(std::uint64_t n) {
  std::string base;
  for (std::uint64_t k = 0; k < n; ++k) base += record_bytes(k);
  return base;
}

std::string bytes_of(const MessageRecord& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
}

std::size_t reads_of_the_base(const FaultyFileSystem& fs) {
  return static_cast<std::size_t>(
      std::count_if(fs.log().begin(), fs.log().end(),
                    [](const std::string& c) { return c.starts_with("read gxsmf.dat"); }));
}

TEST(MessageReadAhead, AWalkSeesEveryRecordInAFewReads) {
  // 1000 records and a trailing partial one, which is neither counted nor read as a record.
  MemoryFileSystem mem;
  mem.put("gxsmf.dat", base_of(1000) + std::string(100, 'x'));
  FaultyFileSystem fs(mem);
  fs.keep_log(true);
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> file = fs.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(file.get(), trouble);

  ASSERT_EQ(base.count(), 1000u);
  for (std::uint64_t k = 0; k < 1000; ++k) {
    MessageRecord m;
    ASSERT_TRUE(base.read_message(k, m)) << k;
    ASSERT_EQ(bytes_of(m), record_bytes(k)) << "record " << k;
  }
  EXPECT_FALSE(trouble.damaged()) << err.str();
  // 1, 1, 2, 4, ... 128 records, then blocks of 256: 12 reads, not one per record.
  EXPECT_LE(reads_of_the_base(fs), 12u);
  // No read ahead goes past the counted records into the partial one.
  for (const std::string& call : fs.log()) {
    if (!call.starts_with("read gxsmf.dat ")) continue;
    std::uint64_t n = 0, at = 0;
    char sep = 0;
    std::istringstream(call.substr(15)) >> n >> sep >> at;
    EXPECT_LE(at + n, 1000 * kMessageSize) << call;
  }
}

TEST(MessageReadAhead, WritesReachTheRecordsHeldAhead) {
  MemoryFileSystem mem;
  mem.put("gxsmf.dat", base_of(40));
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> file = mem.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(file.get(), trouble);
  ASSERT_EQ(base.count(), 40u);

  // Walk to record 16: the last read ahead brought in records 16 to 31.
  MessageRecord m;
  for (std::uint64_t k = 0; k <= 16; ++k) ASSERT_TRUE(base.read_message(k, m));

  // A reply over record 20, ahead of the walk, and one over the record just read.
  MessageRecord reply;
  std::string r20 = record_bytes(20, 'R');
  std::copy(r20.begin(), r20.end(), reply.bytes.begin());
  ASSERT_TRUE(base.write_reply_in_place(20, reply));
  std::string r16 = record_bytes(16, 'S');
  std::copy(r16.begin(), r16.end(), reply.bytes.begin());
  ASSERT_TRUE(base.write_reply_in_place(16, reply));

  ASSERT_TRUE(base.read_message(16, m));
  EXPECT_EQ(bytes_of(m), r16);
  for (std::uint64_t k = 17; k < 20; ++k) {
    ASSERT_TRUE(base.read_message(k, m));
    EXPECT_EQ(bytes_of(m), record_bytes(k));
  }
  ASSERT_TRUE(base.read_message(20, m));
  EXPECT_EQ(bytes_of(m), r20) << "the record held ahead is the one in the file";
  EXPECT_EQ(mem.get("gxsmf.dat").substr(20 * kMessageSize, kMessageSize), r20);

  // An appended record lies past the count: a later read fetches it from the file.
  std::string r40 = record_bytes(40, 'N');
  std::copy(r40.begin(), r40.end(), reply.bytes.begin());
  ASSERT_TRUE(base.append_message(reply));
  ASSERT_TRUE(base.read_message(40, m));
  EXPECT_EQ(bytes_of(m), r40);
  EXPECT_FALSE(trouble.damaged()) << err.str();
}

TEST(MessageReadAhead, AShortReadAheadFailsAtTheFirstRecordItDidNotDeliver) {
  // Find the read that brings in records 8 to 15 (a walk of a 20-record base).
  auto walk = [](FileSystem& fs, std::ostream& err, std::uint64_t& served) {
    Trouble trouble(err);
    std::unique_ptr<File> file = fs.open("gxsmf.dat", OpenMode::kUpdate);
    MessageBase base(file.get(), trouble);
    std::uint64_t n = base.count();
    MessageRecord m;
    for (served = 0; served < n && base.read_message(served, m); ++served) {
      EXPECT_EQ(bytes_of(m), record_bytes(served));
    }
    return trouble.damaged();
  };
  MemoryFileSystem mem;
  mem.put("gxsmf.dat", base_of(20));
  FaultyFileSystem dry(mem);
  dry.keep_log(true);
  std::ostringstream dry_err;
  std::uint64_t served = 0;
  ASSERT_FALSE(walk(dry, dry_err, served));
  ASSERT_EQ(served, 20u);
  const std::string eight =
      "read gxsmf.dat " + std::to_string(8 * kMessageSize) + "@" + std::to_string(8 * kMessageSize);
  auto at = std::find(dry.log().begin(), dry.log().end(), eight);
  ASSERT_NE(at, dry.log().end());

  // That read fails with half of it delivered: records 8 to 11 are served, 12 is not.
  FaultyFileSystem faulty(mem, static_cast<std::uint64_t>(at - dry.log().begin()) + 1);
  std::ostringstream err;
  EXPECT_TRUE(walk(faulty, err, served));
  EXPECT_EQ(served, 12u);
  EXPECT_EQ(err.str(), "cannot read message 12 of gxsmf.dat.\n");
}

}  // namespace
}  // namespace gamedb
