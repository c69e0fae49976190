// The message base against bytes written by hand: replies in place, the count, appended
// messages, the character 26 and failed writes.
#include "gamedb/message_base.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace gamedb {
namespace {

std::string bytes_of(const MessageRecord& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
}

// Five messages, each of its index's byte throughout.
std::string five_messages() {
  std::string all;
  for (int k = 0; k < 5; ++k) all += std::string(kMessageSize, static_cast<char>('a' + k));
  return all;
}

TEST(MessageBase, ReplyInPlaceTakesTheSlotOfItsMessage) {
  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);

  MessageRecord reply;
  reply.set_text("~5Done.");
  reply.set_to(9);
  ASSERT_TRUE(base.write_reply_in_place(3, reply));
  std::string expected = five_messages();
  expected.replace(558, kMessageSize, bytes_of(reply));  // bytes 558 to 743
  EXPECT_EQ(fs.get("gxsmf.dat"), expected);

  // The next record is read as it was.
  MessageRecord next;
  ASSERT_TRUE(base.read_message(4, next));
  EXPECT_EQ(bytes_of(next), std::string(kMessageSize, 'e'));
  EXPECT_EQ(base.count(), 5u);
  EXPECT_FALSE(trouble.damaged());
}

TEST(MessageBase, CountsWholeRecordsAndReportsAShortRead) {
  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages() + std::string(100, 'z'));
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  EXPECT_EQ(base.count(), 5u);

  MessageRecord m;
  m.set_text("left over");
  EXPECT_FALSE(base.read_message(5, m));  // only 100 bytes there
  EXPECT_TRUE(trouble.damaged());
  EXPECT_NE(err.str().find("gxsmf.dat"), std::string::npos);

  // A read clears the record first: nothing of the previous message survives.
  ASSERT_TRUE(base.read_message(0, m));
  EXPECT_EQ(bytes_of(m), std::string(kMessageSize, 'a'));
}

TEST(MessageBase, AppendedMessageBecomesTheLastRecord) {
  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  MessageRecord notice;
  notice.set_text("Pay up.");
  ASSERT_TRUE(base.append_message(notice));
  EXPECT_EQ(fs.get("gxsmf.dat"), five_messages() + bytes_of(notice));
  EXPECT_EQ(base.count(), 6u);
}

// A text quoting what a player typed may hold the character 26; it never reaches the file.
TEST(MessageBase, TheCharacter26IsLeftOutOfWrittenTexts) {
  MessageRecord m;
  m.set_text(
      "~5What `a\x1a"
      "b\x1a', rat!");
  m.set_to(9);
  m.bytes[150] = 0x77;  // beyond the text: kept
  std::string expected = bytes_of(m);
  expected.replace(0, 20, "\x11~5What `ab', rat!\0\0", 20);  // 19 characters become 17

  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  ASSERT_TRUE(base.write_reply_in_place(1, m));
  ASSERT_TRUE(base.append_message(m));
  const std::string after = fs.get("gxsmf.dat");
  EXPECT_EQ(after.substr(kMessageSize, kMessageSize), expected);
  EXPECT_EQ(after.substr(5 * kMessageSize), expected);
  EXPECT_EQ(after.find('\x1a'), std::string::npos);
}

TEST(MessageBase, FailedWriteIsReported) {
  test_support::MemoryFileSystem memory;
  memory.put("gxsmf.dat", five_messages());
  test_support::FaultyFileSystem fs(memory, 2);  // the open passes, the write fails
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxsmf.dat", storage::OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  EXPECT_FALSE(base.write_reply_in_place(1, MessageRecord()));
  EXPECT_TRUE(trouble.damaged());
  EXPECT_EQ(memory.get("gxsmf.dat"), five_messages());
}

}  // namespace
}  // namespace gamedb
