// The message record's fields and its time and date stamp against bytes written by hand.
#include "gamedb/message_record.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace gamedb {
namespace {

// The length is passed explicitly because a record holds zero bytes, at which a plain C string
// would end. Comparing all 186 bytes also catches a write that strays outside its field.
std::string bytes_of(const MessageRecord& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
}

// Takes the year and month as written on a calendar and turns them into the counts std::tm keeps:
// 2027 and 1 become tm_year 127 and tm_mon 0. The members left at zero are not read by
// stamp_message.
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
  // The length byte stands in a literal of its own because a hex escape takes in every hex digit
  // after it, here the 1 and 4 of the hour.
  const char time[] =
      "\x0b"
      "14h 22m 31s";
  const char date[] =
      "\x08"
      "06/06/05";
  // Twelve bytes are the length byte and 11 characters; the literal's closing zero is not copied.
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

TEST(MessageLayout, FieldsAreWrittenAtTheirOffsetsAndTheTextIsCutTo160) {
  MessageRecord m;
  m.set_to(7);
  m.set_from(-2);
  m.set_text("~5Hi");
  std::string expected(kMessageSize, '\0');
  expected.replace(0, 5, "\x04~5Hi");
  // Numbers lie low byte first: -2 is 0xfffe, so 0xfe goes to 163 and 0xff to 164.
  expected[161] = 7;
  expected[163] = '\xfe';
  expected[164] = '\xff';
  EXPECT_EQ(bytes_of(m), expected);

  // A long text stops at 160 characters and leaves to and from alone.
  m.set_text(std::string(200, 'x'));
  EXPECT_EQ(m.bytes[0], 160);
  // Byte 160 is the last of the text field; one character more would land in the low byte of to.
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
  // "XYZ" gives "Z": the first two characters are dropped whatever they are, with no check for a
  // display code.
  for (const Case& c : cases) {
    MessageRecord m;
    m.set_text(c.text);
    EXPECT_EQ(m.command_text(), c.command) << '"' << c.text << '"';
  }
  // A damaged length byte past 160 reads no further than the text field.
  MessageRecord m;
  // A length of 255 taken at its word would run through the later fields and past the record's
  // end.
  m.bytes[0] = 0xff;
  m.bytes[161] = 'T';
  EXPECT_EQ(m.text().size(), 160u);
}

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
      {"4 January 2027, as gxhost's page gives it", local(2027, 1, 4, 8, 5, 0), "08h 05m 00s",
       "01/05/39"},
      {"the last two-digit year", local(2087, 12, 31, 12, 0, 0), "12h 00m 00s", "12/32/99"},
      {"the years start again at 00", local(2088, 3, 14, 12, 0, 0), "12h 00m 00s", "03/15/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    MessageRecord m;
    m.set_text("~5x");
    stamp_message(m, c.when);
    // Starts from an empty record, so the comparison also shows that stamping leaves the text, to
    // and from alone.
    std::string expected = bytes_of(MessageRecord());
    expected.replace(0, 4, "\x03~5x");
    expected.replace(165, 12, std::string("\x0b") + c.time);
    expected.replace(177, 9, std::string("\x08") + c.date);
    EXPECT_EQ(bytes_of(m), expected);
  }
}

}  // namespace
}  // namespace gamedb
