// The host's writes, checked byte for byte against records written out by hand.
#include "gxhost/host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace gxhost {
namespace {

using test_support::TestGame;

using test_support::MemoryFileSystem;

// Takes the bytes as numbers, so a list may hold zeros, at which a plain string literal would be
// cut short, and values above 0x7f.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(HostPost, AppendsAStampedMessageRecordAtTheEnd) {
  test_support::MemoryFileSystem fs;
  // The old message is filled with x, so a write that strayed into it would show. Its 186 bytes
  // also make the expected index 1.
  fs.put("gxsmf.dat", std::string(186, 'x'));  // one message already there
  std::ostringstream err;
  ASSERT_EQ(post_message(fs, 5, 2, "~2PL 12 FU 37 Haven", TestGame::fixed_local_time(), err), 1u)
      << err.str();

  // The record is built from zeros, so the unused rest of the text field is checked too.
  std::string expected(186, '\0');
  // The length byte 0x13 stands for the 19 characters after it. The field takes 161 bytes, one for
  // the length and 160 for text, which puts the next field at 161.
  expected.replace(0, 20, "\x13~2PL 12 FU 37 Haven");
  // The addressee (2) is stored before the sender (5), the reverse of the order of the arguments.
  expected.replace(161, 4, bytes({0x02, 0x00, 0x05, 0x00}));
  // The literal is split after the length byte because a hex escape takes in every hex digit that
  // follows: joined, "\x0b14" would be read as one escape. The date below is split for the same
  // reason.
  expected.replace(165, 12,
                   "\x0b"
                   "14h 22m 31s");
  expected.replace(177, 9,
                   "\x08"
                   "06/06/05");
  std::string file = fs.get("gxsmf.dat");
  ASSERT_EQ(file.size(), 372u);
  EXPECT_EQ(file.substr(0, 186), std::string(186, 'x'));
  EXPECT_EQ(file.substr(186), expected);
}

TEST(HostPost, NegativeNumbersAndTheLongestTextFitTheirFields) {
  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", "");
  std::ostringstream err;
  // Two characters of display code and 158 letters make exactly 160, the longest text accepted.
  std::string text = "~2" + std::string(158, 'a');
  ASSERT_EQ(post_message(fs, -1, 300, text, TestGame::fixed_local_time(), err), 0u);
  std::string file = fs.get("gxsmf.dat");
  ASSERT_EQ(file.size(), 186u);
  // The cast matters where char is signed: the length byte 160 would otherwise compare as -96.
  EXPECT_EQ(static_cast<unsigned char>(file[0]), 160);
  EXPECT_EQ(file.substr(1, 160), text);
  // 300 is 0x012c, stored low byte first, and -1 is 0xffff.
  EXPECT_EQ(file.substr(161, 4), bytes({0x2c, 0x01, 0xff, 0xff}));
}

TEST(HostPost, RefusesTooLongATextAndAMissingMessageBase) {
  test_support::MemoryFileSystem fs;
  fs.put("gxsmf.dat", "");
  std::ostringstream err;
  // One letter more than the longest text: 161 characters with the display code.
  EXPECT_FALSE(
      post_message(fs, 5, 2, "~2" + std::string(159, 'a'), TestGame::fixed_local_time(), err));
  EXPECT_EQ(fs.get("gxsmf.dat"), "");
  EXPECT_NE(err.str().find("160"), std::string::npos);

  test_support::MemoryFileSystem empty;
  EXPECT_FALSE(post_message(empty, 5, 2, "~2LO 5", TestGame::fixed_local_time(), err));
  EXPECT_FALSE(empty.exists("gxsmf.dat")) << "the message base is the game's to create";
  // The stream still holds the first refusal's message, so the test searches it and does not
  // compare the whole.
  EXPECT_NE(err.str().find("cannot find gxsmf.dat"), std::string::npos);
}

TEST(HostPost, DisplayCodeGoesInFrontUnlessTheTextHasOne) {
  // Only the first character decides: a lone tilde counts as a code, and a leading blank is kept
  // behind the added one.
  const std::pair<std::string, std::string> cases[] = {
      {"PL 12 FU 37 Haven", "~2PL 12 FU 37 Haven"},
      {"~5already coded", "~5already coded"},
      {"~", "~"},
      {"", "~2"},
      {" leading blank", "~2 leading blank"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(with_display_code(in), out) << in;
}

TEST(HostPost, TheAddresseeIsThePersonaOfTheConfiguration) {
  // The cases also cover a key in mixed case, a comment after the value, and a file that sets
  // other keys but no persona.
  const std::pair<const char*, int> cases[] = {
      {"rec 7\n", 7},
      {"; no persona set\nfuel 20\n", 2},
      {"RECord 33 ; the persona\n", 33},
  };
  for (const auto& [cfg, persona] : cases) {
    test_support::MemoryFileSystem fs;
    fs.put("orvantis.cfg", cfg);
    EXPECT_EQ(configured_persona(fs), persona) << cfg;
  }
  test_support::MemoryFileSystem none;
  EXPECT_EQ(configured_persona(none), 2);
}

TEST(HostLedger, LoanRecordIsTheDayThenALittleEndianDoubleAtTraderTimesTen) {
  test_support::MemoryFileSystem fs;
  fs.put("gxloans.dat", "");
  std::ostringstream err;
  ASSERT_TRUE(write_loan(fs, 3, 2500.5, 170, err)) << err.str();
  // The file was empty, so records 0 to 2 come out as 30 zero bytes before trader 3's record.
  std::string expected(30, '\0');
  expected += bytes({0xaa, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x89, 0xa3, 0x40});
  EXPECT_EQ(fs.get("gxloans.dat"), expected);

  // A record inside the file is overwritten in place; a negative day is two's complement.
  ASSERT_TRUE(write_loan(fs, 1, 1.0, -2, err));
  // The day -2 is 0xfffe and 1.0 is 0x3ff0000000000000, both low byte first.
  EXPECT_EQ(fs.get("gxloans.dat").substr(10, 10),
            bytes({0xfe, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f}));
  EXPECT_EQ(fs.get("gxloans.dat").size(), 40u);
}

TEST(HostLedger, BalanceIsASixByteRealAtTraderMinusOneTimesSix) {
  test_support::MemoryFileSystem fs;
  fs.put("galabank.dat", "");
  std::ostringstream err;
  ASSERT_TRUE(write_balance(fs, 3, 100, err)) << err.str();
  // The first byte is the exponent plus 128: 100 is 0.78125 * 2^7, hence 0x87. The last byte holds
  // the top of the mantissa, 0xc8, with its leading 1 bit left out, hence 0x48.
  EXPECT_EQ(fs.get("galabank.dat"),
            std::string(12, '\0') + bytes({0x87, 0x00, 0x00, 0x00, 0x00, 0x48}));
  ASSERT_TRUE(write_balance(fs, 1, 1000000, err));
  // 1000000 is 0xf4240, below 2^20, so the exponent byte is 0x94. The mantissa f4 24 00 loses its
  // leading bit and is stored in reverse, ending 24 74.
  EXPECT_EQ(fs.get("galabank.dat").substr(0, 6), bytes({0x94, 0x00, 0x00, 0x00, 0x24, 0x74}));
}

TEST(HostLedger, MissingBankFilesAreNotCreated) {
  test_support::MemoryFileSystem fs;
  std::ostringstream err;
  EXPECT_FALSE(write_loan(fs, 3, 1, 1, err));
  EXPECT_FALSE(write_balance(fs, 3, 1, err));
  EXPECT_TRUE(fs.snapshot().empty());
  EXPECT_NE(err.str().find("gxloans.dat"), std::string::npos);
  EXPECT_NE(err.str().find("galabank.dat"), std::string::npos);
}

TEST(HostRoster, RentedAlienCarriesTheMarkerAndTermsInsideItsShipName) {
  test_support::MemoryFileSystem fs;
  // Record 0 and the 40 aliens. The filler 0x11 lets the final comparison catch a byte changed
  // anywhere else.
  std::string aliens(41 * 76, '\x11');
  // Alien 3: ship name "Old Tub" and tag 0x1234.
  aliens.replace(3 * 76 + 26, 8, "\x07Old Tub");
  aliens.replace(3 * 76 + 64, 2, bytes({0x34, 0x12}));
  fs.put("aliens.dat", aliens);
  std::ostringstream err;
  ASSERT_TRUE(mark_rented_alien(fs, 3, 9, 44, 2, err)) << err.str();

  std::string expected = aliens;
  expected.replace(3 * 76 + 26, 8, "\x07ZorRent");
  // Renter 9, planet 44, two filler bytes that must survive, goods 2, and the saved tag copied
  // from the tag at offset 64.
  expected.replace(3 * 76 + 34, 10, bytes({9, 0, 44, 0, 0x11, 0x11, 2, 0, 0x34, 0x12}));
  EXPECT_EQ(fs.get("aliens.dat"), expected);
}

TEST(HostRoster, HiredFerrengiGuardsItsSectorAndHoldsTheGrudge) {
  test_support::MemoryFileSystem fs;
  std::string ferrengi(41 * 70, '\0');
  fs.put("ferrengi.dat", ferrengi);  // tag 0: the hire gives it 1
  std::ostringstream err;
  ASSERT_TRUE(mark_hired_ferrengi(fs, 40, 7, 500, 12, err)) << err.str();
  std::string expected = ferrengi;
  // Ferrengi 40 is the last record of the file, at byte 2800.
  std::size_t r = 40 * 70;
  expected.replace(r + 26, 8, "\x07ZorHire");
  // hirer, hire_planet, guard_sector, saved_tag, hunted_trader
  expected.replace(r + 34, 10, bytes({7, 0, 0, 0, 0xf4, 0x01, 1, 0, 12, 0}));
  // Sector 500 is 0x01f4; it appears here and as the guard sector at offset 38, since the ferrengi
  // is placed where it guards.
  expected.replace(r + 52, 2, bytes({0xf4, 0x01}));  // sector
  expected.replace(r + 58, 2, bytes({1, 0}));        // tag
  expected.replace(r + 62, 2, bytes({12, 0}));       // grudge1
  EXPECT_EQ(fs.get("ferrengi.dat"), expected);
}

TEST(HostRoster, RefusesRecordZeroRecordsPastFortyAndShortFiles) {
  test_support::MemoryFileSystem fs;
  // Ten records, 0 to 9, so alien 10 is within the roster's range but its read starts at the end
  // of the file.
  fs.put("aliens.dat", std::string(10 * 76, '\0'));
  fs.put("ferrengi.dat", std::string(41 * 70, '\0'));
  std::ostringstream err;
  EXPECT_FALSE(mark_rented_alien(fs, 0, 9, 44, 1, err));
  EXPECT_FALSE(mark_rented_alien(fs, 10, 9, 44, 1, err)) << "aliens.dat ends at record 9";
  EXPECT_FALSE(mark_hired_ferrengi(fs, 41, 7, 500, 12, err));
  EXPECT_EQ(fs.get("aliens.dat"), std::string(10 * 76, '\0'));
  EXPECT_EQ(fs.get("ferrengi.dat"), std::string(41 * 70, '\0'));
}

// The day lives in record 1 (bytes 126 to 251) at offset 104: bytes 230 and 231 of gxdata.dat,
// low byte first.
TEST(HostDay, TheDayIsTheStateRecordsInt16AtByte230AndNothingElseChanges) {
  struct Case {
    const char* what;
    std::string day;  // the two bytes before
    int days;
    std::string after;  // the two bytes after
    int was, now;
  };
  // The bytes are low first: 16 01 is 0x0116, or 278. The day is signed, so fd ff is -3 and five
  // days on it is 2.
  const Case cases[] = {
      {"one day on", bytes({0x16, 0x01}), 1, bytes({0x17, 0x01}), 278, 279},
      {"the low byte carries into the high", bytes({0xff, 0x00}), 1, bytes({0x00, 0x01}), 255, 256},
      {"a week on", bytes({0x16, 0x01}), 7, bytes({0x1d, 0x01}), 278, 285},
      {"a day before 0 counts up through it", bytes({0xfd, 0xff}), 5, bytes({0x02, 0x00}), -3, 2},
      {"0 days leaves it", bytes({0x34, 0x12}), 0, bytes({0x34, 0x12}), 0x1234, 0x1234},
      {"up to the last day", bytes({0xfe, 0x7f}), 1, bytes({0xff, 0x7f}), 32766, 32767},
  };
  for (const Case& c : cases) {
    // A whole database of 0x5a but for the day: every other byte must come out as it was.
    std::string db(1702 * 126, '\x5a');
    db.replace(230, 2, c.day);
    test_support::MemoryFileSystem fs;
    fs.put("gxdata.dat", db);
    std::ostringstream err;
    std::optional<DayMoved> moved = advance_day(fs, c.days, err);
    ASSERT_TRUE(moved) << c.what << ": " << err.str();
    EXPECT_EQ(moved->was, c.was) << c.what;
    EXPECT_EQ(moved->now, c.now) << c.what;
    // Built from the same database with only the two day bytes replaced, so the comparison covers
    // all the other records too.
    std::string expected = db;
    expected.replace(230, 2, c.after);
    EXPECT_EQ(fs.get("gxdata.dat"), expected) << c.what;
  }
}

TEST(HostDay, RefusesPastTheLastDayAShortDatabaseAndAMissingOne) {
  struct Case {
    const char* what;
    std::string db;
    int days;
    const char* said;
  };
  // 252 bytes are records 0 and 1 and nothing more, the shortest file whose day can be read; the
  // case of 251 bytes lacks just the last one.
  std::string at_last(252, '\0');
  at_last.replace(230, 2, bytes({0xff, 0x7f}));  // 32767
  std::string near_last(252, '\0');
  // With 256 days to add, the highest day allowed is 32767 - 256 = 32511, so 32512 is refused by
  // one.
  near_last.replace(230, 2, bytes({0x00, 0x7f}));  // 32512
  const Case cases[] = {
      {"a day past 32767", at_last, 1, "would pass the last day, 32767"},
      {"256 days past it", near_last, 256, "would pass the last day, 32767"},
      {"no whole record 1", std::string(251, '\0'), 1, "no state record"},
      {"only the header", std::string(126, '\0'), 1, "no state record"},
  };
  for (const Case& c : cases) {
    test_support::MemoryFileSystem fs;
    fs.put("gxdata.dat", c.db);
    std::ostringstream err;
    EXPECT_FALSE(advance_day(fs, c.days, err)) << c.what;
    EXPECT_EQ(fs.get("gxdata.dat"), c.db) << c.what << ": the file is left as it was";
    EXPECT_NE(err.str().find(c.said), std::string::npos) << c.what << ": " << err.str();
  }
  test_support::MemoryFileSystem none;
  std::ostringstream err;
  EXPECT_FALSE(advance_day(none, 1, err));
  EXPECT_FALSE(none.exists("gxdata.dat")) << "the database is the game's to create";
  EXPECT_NE(err.str().find("cannot find gxdata.dat"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace gxhost
