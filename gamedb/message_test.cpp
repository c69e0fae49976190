// The message base, the news and the conversation file against bytes written by hand.
#include "gamedb/message.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gamedb/faulty_file.h"
#include "gamedb/memory_file.h"

namespace gamedb {
namespace {

// Checks what reaches the disk when messages, news and conversation entries are written, and what
// the echo functions print. The record tests work on bytes in memory; the file tests put a known
// file into a MemoryFileSystem, make the calls and compare the whole result. FaultyFileSystem
// wraps such a file system to make a chosen call fail. Trouble collects the reports in a string
// stream, so a test can tell a reported error from a quiet refusal. Nothing is shared between
// tests, so their order does not matter.
std::string bytes_of(const MessageRecord& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
}

// Takes the year and month as people write them; std::tm counts years from 1900 and months from 0,
// while the day of the month needs no shift.
std::tm local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

TEST(MessageLayout, FieldsAreReadFromTheirOffsets) {
  MessageRecord m;
  const std::uint8_t text[] = {5, '~', '5', 'P', 'L', ' '};
  std::copy(std::begin(text), std::end(text), m.bytes.begin());
  m.bytes[161] = 0x02;  // to = 2
  m.bytes[162] = 0x00;
  m.bytes[163] = 0x97;  // from = 151
  m.bytes[164] = 0x00;
  const char time[] =
      "\x0b"
      "14h 22m 31s";
  const char date[] =
      "\x08"
      "06/06/05";
  // Twelve bytes are the length byte and 11 characters. The array also ends in a zero, which the
  // count leaves out: it would land on byte 177, the length byte of the date.
  std::copy_n(time, 12, m.bytes.begin() + 165);
  std::copy_n(date, 9, m.bytes.begin() + 177);

  EXPECT_EQ(m.text(), "~5PL ");
  EXPECT_EQ(m.to(), 2);
  EXPECT_EQ(m.from(), 151);
  EXPECT_EQ(m.time(), "14h 22m 31s");
  EXPECT_EQ(m.date(), "06/06/05");
  EXPECT_EQ(m.command_text(), "PL ");

  m.bytes[162] = 0xff;  // to = -254: signed 16 bits
  EXPECT_EQ(m.to(), static_cast<std::int16_t>(0xff02));
}

// The numbers are stored low byte first: -2 is 0xfffe, so 0xfe goes to byte 163 and 0xff to 164.
// The comparison covers all 186 bytes, so it also shows that bytes 5 to 160 stay zero after a
// short text.
TEST(MessageLayout, FieldsAreWrittenAtTheirOffsetsAndTheTextIsCutTo160) {
  MessageRecord m;
  m.set_to(7);
  m.set_from(-2);
  m.set_text("~5Hi");
  std::string expected(kMessageSize, '\0');
  expected.replace(0, 5, "\x04~5Hi");
  expected[161] = 7;
  expected[163] = '\xfe';
  expected[164] = '\xff';
  EXPECT_EQ(bytes_of(m), expected);

  // A long text stops at 160 characters and leaves to and from alone.
  m.set_text(std::string(200, 'x'));
  EXPECT_EQ(m.bytes[0], 160);
  // With the length in byte 0, character 160 lies at byte 160, the last one before to begins at
  // 161.
  EXPECT_EQ(m.bytes[160], 'x');
  EXPECT_EQ(m.to(), 7);
  EXPECT_EQ(m.from(), -2);
  EXPECT_EQ(m.text(), std::string(160, 'x'));
}

TEST(MessageLayout, CommandTextIsTheTextFromItsThirdCharacter) {
  struct Case {
    const char* text;
    const char* command;
  } cases[] = {{"", ""},    {"~", ""}, {"~5", ""}, {"~5P", "P"}, {"~5IN Bob Smith", "IN Bob Smith"},
               {"XYZ", "Z"}};
  for (const Case& c : cases) {
    MessageRecord m;
    m.set_text(c.text);
    EXPECT_EQ(m.command_text(), c.command) << '"' << c.text << '"';
  }
  // A damaged length byte past 160 reads no further than the text field.
  MessageRecord m;
  m.bytes[0] = 0xff;
  // This is the first byte past the text field; a length of 255 taken at its word would bring it
  // into the text.
  m.bytes[161] = 'T';
  EXPECT_EQ(m.text().size(), 160u);
}

// The expected dates follow from the stamp's sums: for 5 June 1993 the day is 5 + 1 = 6 and the
// year 1993 - 1988 = 5, hence 06/06/05.
TEST(StampMessage, WritesTimeAndDateWithTheirLengthBytes) {
  struct Case {
    const char* behaviour;
    std::tm when;
    const char* time;
    const char* date;
  } cases[] = {
      {"the last day of 1993 is day 32", local(1993, 12, 31, 23, 59, 59), "23h 59m 59s",
       "12/32/05"},
      {"5 June 1993", local(1993, 6, 5, 7, 5, 9), "07h 05m 09s", "06/06/05"},
      {"midnight on the first", local(2001, 1, 1, 0, 0, 0), "00h 00m 00s", "01/02/13"},
      {"the last two-digit year", local(2087, 12, 31, 12, 0, 0), "12h 00m 00s", "12/32/99"},
      {"the years start again at 00", local(2088, 3, 14, 12, 0, 0), "12h 00m 00s", "03/15/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    MessageRecord m;
    m.set_text("~5x");
    stamp_message(m, c.when);
    // Starting from an empty record and filling in three fields makes the comparison cover to and
    // from as well: stamping must leave them, and the text, alone.
    std::string expected = bytes_of(MessageRecord());
    expected.replace(0, 4, "\x03~5x");
    expected.replace(165, 12, std::string("\x0b") + c.time);
    expected.replace(177, 9, std::string("\x08") + c.date);
    EXPECT_EQ(bytes_of(m), expected);
  }
}

// Five messages, each of its index's byte throughout.
std::string five_messages() {
  // A different letter for each record makes a write to the wrong slot visible. The file is 5 *
  // 186 = 930 bytes long.
  std::string all;
  for (int k = 0; k < 5; ++k) all += std::string(kMessageSize, static_cast<char>('a' + k));
  return all;
}

TEST(MessageBase, ReplyInPlaceTakesTheSlotOfItsMessage) {
  MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);

  MessageRecord reply;
  reply.set_text("~5Done.");
  reply.set_to(9);
  ASSERT_TRUE(base.write_reply_in_place(3, reply));
  // The expected file differs from the old one in record 3 alone, so a changed neighbour or a
  // changed file length fails the test too.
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
  MemoryFileSystem fs;
  // The length is 1030 bytes, and 1030 / 186 leaves 5 whole records. Record 5 would begin at byte
  // 930, where 100 bytes remain.
  fs.put("gxsmf.dat", five_messages() + std::string(100, 'z'));
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxsmf.dat", OpenMode::kUpdate);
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
  MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  MessageRecord notice;
  notice.set_text("Pay up.");
  ASSERT_TRUE(base.append_message(notice));
  EXPECT_EQ(fs.get("gxsmf.dat"), five_messages() + bytes_of(notice));
  // The base keeps no count of its own: count() asks the file for its length at each call, so the
  // new record shows at once.
  EXPECT_EQ(base.count(), 6u);
}

// A text quoting what a player typed may hold the character 26; it never reaches the file.
TEST(MessageBase, TheCharacter26IsLeftOutOfWrittenTexts) {
  MessageRecord m;
  // The literal is broken after the first \x1a because the b that follows is a hex digit and would
  // become part of the escape.
  m.set_text("~5What `a\x1a" "b\x1a', rat!");
  m.set_to(9);
  m.bytes[150] = 0x77;  // beyond the text: kept
  std::string expected = bytes_of(m);
  // The count of 20 is given because the replacement holds zeros, at which a plain C string would
  // end. It covers the length byte (0x11 is 17), the 17 characters kept and the two places freed.
  expected.replace(0, 20, "\x11~5What `ab', rat!\0\0", 20);  // 19 characters become 17

  MemoryFileSystem fs;
  fs.put("gxsmf.dat", five_messages());
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  ASSERT_TRUE(base.write_reply_in_place(1, m));
  // The write before this one cleaned a copy, so m still holds both characters 26 and the append
  // has to drop them itself.
  ASSERT_TRUE(base.append_message(m));
  const std::string after = fs.get("gxsmf.dat");
  EXPECT_EQ(after.substr(kMessageSize, kMessageSize), expected);
  // Taking everything from byte 930 to the end also proves that exactly one record was added.
  EXPECT_EQ(after.substr(5 * kMessageSize), expected);
  EXPECT_EQ(after.find('\x1a'), std::string::npos);
}

TEST(MessageBase, FailedWriteIsReported) {
  MemoryFileSystem memory;
  memory.put("gxsmf.dat", five_messages());
  FaultyFileSystem fs(memory, 2);  // the open passes, the write fails
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxsmf.dat", OpenMode::kUpdate);
  MessageBase base(f.get(), trouble);
  EXPECT_FALSE(base.write_reply_in_place(1, MessageRecord()));
  EXPECT_TRUE(trouble.damaged());
  EXPECT_EQ(memory.get("gxsmf.dat"), five_messages());
}

// A news line can be built from several calls: the first piece has no line end, so the second
// continues it. A \n in the text becomes \r\n in the file, while the old contents stay in front.
TEST(News, LinesEndWithCarriageReturnAndLineFeedOnDisk) {
  MemoryFileSystem fs;
  fs.put("gxopeng.dat", "old news\r\n");
  std::ostringstream err;
  Trouble trouble(err);
  std::unique_ptr<File> f = fs.open("gxopeng.dat", OpenMode::kUpdate);
  ASSERT_TRUE(append_news(f.get(), trouble, "~Z~Z~Z~5  3 aliens "));
  ASSERT_TRUE(append_news(f.get(), trouble, "went to work.~Z~Z~Z\n"));
  // A character 26 in a name is left out: the game would stop reading the news there.
  ASSERT_TRUE(append_news(f.get(), trouble, "~Z~Z~Z~5Ug\x1a was set to work by Al.~Z~Z~Z\n"));
  EXPECT_EQ(fs.get("gxopeng.dat"),
            "old news\r\n"
            "~Z~Z~Z~5  3 aliens went to work.~Z~Z~Z\r\n"
            "~Z~Z~Z~5Ug was set to work by Al.~Z~Z~Z\r\n");
  EXPECT_FALSE(trouble.damaged());
}

// Each entry gets the same heading line in front of it. Unlike the news, the text here brings its
// own \r\n. The character 26 is the one byte of the second entry that does not arrive.
TEST(Conversation, EntryIsAppendedByteForByte) {
  MemoryFileSystem fs;
  fs.put("convo.dat", "earlier");
  std::ostringstream err;
  Trouble trouble(err);
  ASSERT_TRUE(append_conversation(
      fs, trouble,
      "~5I've heard rumors that a large Ferrengi Fleet was spotted near sector 12.\r\n\r\n"));
  ASSERT_TRUE(append_conversation(fs, trouble, "~5Hey, Bo\x1a, pay!\r\n\r\n"));
  EXPECT_EQ(fs.get("convo.dat"),
            "earlier"
            "~1Zor Menth~2:\r\n"
            "~5I've heard rumors that a large Ferrengi Fleet was spotted near sector 12.\r\n\r\n"
            "~1Zor Menth~2:\r\n"
            "~5Hey, Bo, pay!\r\n\r\n");
  EXPECT_FALSE(trouble.damaged());
}

// False alone does not mean an error here: a missing file leaves trouble untouched and prints
// nothing, whereas a failed open of an existing file, tested next, also returns false but is
// reported.
TEST(Conversation, MissingFileIsSkippedAndNotCreated) {
  MemoryFileSystem fs;
  std::ostringstream err;
  Trouble trouble(err);
  EXPECT_FALSE(append_conversation(fs, trouble, "~5Hello.\r\n\r\n"));
  EXPECT_FALSE(fs.exists("convo.dat"));
  EXPECT_FALSE(trouble.damaged());
  EXPECT_EQ(err.str(), "");
}

TEST(Conversation, FileThatIsThereButCannotBeOpenedIsReported) {
  MemoryFileSystem memory;
  memory.put("convo.dat", "earlier");
  FaultyFileSystem fs(memory, 1);  // the open fails
  std::ostringstream err;
  Trouble trouble(err);
  EXPECT_FALSE(append_conversation(fs, trouble, "~5Hello.\r\n\r\n"));
  EXPECT_TRUE(trouble.damaged());
  EXPECT_EQ(err.str(), "cannot open convo.dat for update: an injected failure.\n");
  EXPECT_EQ(memory.get("convo.dat"), "earlier");
}

// An incoming message is printed without a line end after its text; the \n that opens the next
// block supplies it. A reply ends its own line, so a blank line follows it when another block
// comes. Empty names and texts and the number -1 are printed as they are.
TEST(Echo, LinesAreWrittenByteForByte) {
  std::ostringstream out;
  echo_incoming(out, "Bob", "PL 12 FU 37 Haven");
  echo_reply(out, 5, "I took 3 holds of ore from Home.");
  echo_incoming(out, "", "");
  echo_reply(out, -1, "");
  EXPECT_EQ(out.str(),
            "\nMessage from Bob:\nPL 12 FU 37 Haven"
            "\nMessage to 5:\nI took 3 holds of ore from Home.\n"
            "\nMessage from :\n"
            "\nMessage to -1:\n\n");
}

}  // namespace
}  // namespace gamedb
