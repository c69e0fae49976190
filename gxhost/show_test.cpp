// The readable views: display codes, line ends, and records as "field: value" lines.
#include "gxhost/show.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace gxhost {
namespace {

using test_support::TestGame;

using namespace gamedb;

// Checks the exact text the views give. The first test runs readable() over a table of strings in
// both modes. The others share ShowGame, whose SetUp() builds a small game file by file: two
// traders, a planet, a sector and a port that refer to each other by number, a bank balance and a
// loan. Files a test needs beyond these, such as messages, rosters and news, it adds itself, so
// those not added serve as the missing files of the refusal test.
TEST(Readable, TakesOutDisplayCodesAndShowsLineEndsAsLineEnds) {
  struct Case {
    std::string in;
    std::string stripped;
    std::string kept;
  };
  // A code is the tilde with whatever follows it, so in ~~x the second tilde goes with the first
  // and x stays; a tilde at the very end has nothing to go with and is kept in both modes.
  const Case cases[] = {
      {"~5I took 3 holds.", "I took 3 holds.", "~5I took 3 holds."},
      {"~Z~Z~Z~5news~Z~Z~Z\r\n", "news\n", "~Z~Z~Z~5news~Z~Z~Z\n"},
      {"one\r\ntwo\nthree\rfour", "one\ntwo\nthree\nfour", "one\ntwo\nthree\nfour"},
      {"\r\n\r\n", "\n\n", "\n\n"},
      {"tab\there\x1a", "tab\\x09here\\x1a", "tab\\x09here\\x1a"},
      {"high \xe9", "high \\xe9", "high \\xe9"},
      {"ends in ~", "ends in ~", "ends in ~"},
      {"~~x", "x", "~~x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readable(c.in, DisplayCodes::kStrip), c.stripped) << c.in;
    EXPECT_EQ(readable(c.in, DisplayCodes::kKeep), c.kept) << c.in;
  }
}

class ShowGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string db(kRecordCount * kRecordSize, '\0');
    auto put = [&](std::uint16_t n, const GameRecord& r) {
      // Record n starts at byte n * kRecordSize, so each put overwrites one zeroed record and
      // leaves the size of the file as it was.
      db.replace(n * kRecordSize, kRecordSize, reinterpret_cast<const char*>(r.bytes.data()),
                 kRecordSize);
    };
    TraderRecord zor, kira;
    zor.set_name("Zor Menth");
    // A location above 1000 means landed on a planet: 1345 is a landing in sector 345, while
    // Kira's 12 below is sector 12 itself.
    zor.set_location(1345);
    kira.set_name("Kira Vance");
    kira.set_location(12);
    kira.set_last_day(170);
    put(2, zor);
    put(5, kira);
    PlanetRecord haven;
    haven.set_name("Haven");
    haven.set_sector(345);
    haven.set_owner(5);
    haven.set_level(3);
    haven.set_colonists_fuel(1);
    haven.set_colonists_organics(2);
    haven.set_colonists_equipment(3);
    haven.set_fuel_ore(100);
    haven.set_organics(-5);
    haven.set_equipment(7);
    haven.set_fighters(8);
    haven.set_shields(9);
    haven.set_credits(10000.75);
    put(12 + 1551, haven);
    SectorRecord s;
    s.set_warp(0, 12);
    s.set_warp(1, 800);
    s.set_port(17);
    s.set_fighters(250);
    s.set_fighter_owner(-1);
    s.set_fighter_team(-1);
    s.set_fighter_mode(3);
    put(345 + 151, s);
    PortRecord port;
    port.set_name("Vendrel Exchange");
    port.set_text2(" - Orvantis - ");
    put(17 + 1151, port);
    fs.put("gxdata.dat", db);
    // Balances take six bytes each from trader 1 on, so the one of trader 5 starts at (5 - 1) * 6
    // = 24. The length is given because a string made from the literal alone would end at its
    // first zero byte.
    fs.put("galabank.dat",
           std::string(24, '\0') + std::string("\x87\0\0\0\0\x48", 6));  // trader 5: 100
    std::string loans(60, '\0');
    // Loans take ten bytes each and, unlike the balances, are indexed by the trader number itself:
    // 5 * 10 = 50. Two bytes hold the day and eight the sum.
    loans.replace(50, 10, std::string("\xaa\0\0\0\0\0\0\x89\xa3\x40", 10));  // 2500.5 since 170
    fs.put("gxloans.dat", loans);
  }

  void add_message(int from, int to, const std::string& text) {
    MessageRecord m;
    m.set_text(text);
    m.set_from(static_cast<std::int16_t>(from));
    m.set_to(static_cast<std::int16_t>(to));
    // A fixed time gives every message the same stamp, so the expected output can be written out
    // in full.
    stamp_message(m, TestGame::fixed_local_time());
    std::string base = fs.get("gxsmf.dat");
    base.append(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
    fs.put("gxsmf.dat", base);
  }

  std::string show(const std::string& kind, int n) {
    std::ostringstream out, err;
    EXPECT_TRUE(show_record(fs, kind, n, out, err)) << err.str();
    return out.str();
  }

  test_support::MemoryFileSystem fs;
};

TEST_F(ShowGame, MessagesShowSenderAddresseeStampAndIndentedText) {
  add_message(5, 2, "~2PL 12 FU 37 Haven");
  add_message(2, 5, "There are no ferrengi grudges against you.\n");
  add_message(2, 300, "~5first\r\nsecond");
  std::ostringstream out, err;
  ASSERT_TRUE(show_messages(fs, {}, DisplayCodes::kStrip, out, err)) << err.str();
  EXPECT_EQ(out.str(),
            "message 0: from 5 (Kira Vance) to 2 (Zor Menth), 06/06/05 14h 22m 31s\n"
            "  PL 12 FU 37 Haven\n"
            "message 1: from 2 (Zor Menth) to 5 (Kira Vance), 06/06/05 14h 22m 31s\n"
            "  There are no ferrengi grudges against you.\n"
            "message 2: from 2 (Zor Menth) to 300, 06/06/05 14h 22m 31s\n"
            "  first\n"
            "  second\n");

  std::ostringstream to_kira;
  // The index shown is the message's place in the file, not among those that pass the filter, and
  // bytes too few for a message are counted at the end rather than refused.
  fs.put("gxsmf.dat", fs.get("gxsmf.dat") + "stray");
  ASSERT_TRUE(show_messages(fs, {5, std::nullopt}, DisplayCodes::kKeep, to_kira, err));
  EXPECT_EQ(to_kira.str(),
            "message 1: from 2 (Zor Menth) to 5 (Kira Vance), 06/06/05 14h 22m 31s\n"
            "  There are no ferrengi grudges against you.\n"
            "(and 5 bytes after the last whole message)\n");

  std::ostringstream persona_to_300, from_kira;
  // Both conditions must hold: trader 2 also sent message 1, but to 5, so it stays out.
  ASSERT_TRUE(show_messages(fs, {300, 2}, DisplayCodes::kStrip, persona_to_300, err));
  EXPECT_EQ(persona_to_300.str().rfind("message 2: from 2 (Zor Menth) to 300,", 0), 0u);
  EXPECT_EQ(persona_to_300.str().find("message 1"), std::string::npos);
  ASSERT_TRUE(show_messages(fs, {std::nullopt, 5}, DisplayCodes::kStrip, from_kira, err));
  EXPECT_EQ(from_kira.str().rfind("message 0: from 5 (Kira Vance)", 0), 0u);
  EXPECT_EQ(from_kira.str().find("message 1"), std::string::npos);
}

TEST_F(ShowGame, PlanetTraderSectorAndPortAsFieldLines) {
  EXPECT_EQ(show("planet", 12),
            "planet 12 (record 1563)\n"
            "name: Haven\n"
            "sector: 345\n"
            "owner: 5 (Kira Vance)\n"
            "level: 3\n"
            "colonists_fuel: 1\n"
            "colonists_organics: 2\n"
            "colonists_equipment: 3\n"
            "fuel_ore: 100\n"
            "organics: -5\n"
            "equipment: 7\n"
            "fighters: 8\n"
            "shields: 9\n"
            "credits: 10000.75\n");
  // The planets, account and loan lines are not in the trader's own record: they come from the
  // planets he owns, galabank.dat and gxloans.dat.
  EXPECT_EQ(show("trader", 5),
            "trader 5 (record 5)\n"
            "name: Kira Vance\n"
            "location: 12 (in sector 12)\n"
            "last_day: 170\n"
            "planets: 12\n"
            "account: 100\n"
            "owed: 2500.5\n"
            "loan_day: 170\n");
  EXPECT_EQ(show("sector", 345),
            "sector 345 (record 496)\n"
            "name: \n"
            "warps: 12 800\n"
            "port: 17 (Vendrel Exchange)\n"
            "fighters: 250\n"
            "fighter_owner: -1 (ferrengi)\n"
            "fighter_team: -1\n"
            "fighter_mode: 3\n"
            "planets: 12\n");
  // The port record was given no sector; 345 is found through the sector record that names port
  // 17.
  EXPECT_EQ(show("port", 17),
            "port 17 (record 1168)\n"
            "name: Vendrel Exchange\n"
            "text2:  - Orvantis - \n"
            "sector: 345\n");
  EXPECT_NE(show("trader", 2).find("location: 1345 (landed in sector 345)\n"), std::string::npos);
}

TEST_F(ShowGame, RefusesUnknownKindsNumbersOutsideTheTableAndMissingFiles) {
  const std::pair<std::string, int> cases[] = {
      {"planet", 0}, {"planet", 151}, {"trader", 1},    {"sector", 1001},
      {"port", 401}, {"alien", 41},   {"ferrengi", -1}, {"ship", 1},
  };
  for (const auto& [kind, n] : cases) {
    std::ostringstream out, err;
    EXPECT_FALSE(show_record(fs, kind, n, out, err)) << kind << " " << n;
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
  }
  // err gathers the messages of all three calls, so the check looks for the one it wants inside
  // the text.
  std::ostringstream out, err;
  EXPECT_FALSE(show_record(fs, "alien", 1, out, err)) << "aliens.dat is missing";
  EXPECT_FALSE(show_messages(fs, {}, DisplayCodes::kStrip, out, err));
  EXPECT_FALSE(show_text_file(fs, "convo.dat", DisplayCodes::kStrip, out, err));
  EXPECT_NE(err.str().find("cannot find gxsmf.dat"), std::string::npos);
}

TEST_F(ShowGame, RosterRecordsShowTheirTermsOnlyWhileMarked) {
  std::string aliens(41 * 76, '\0');
  aliens.replace(76 + 0, 6, "\x05Grelk");
  // The length byte says 3, so the name reads zor although the mark's other letters follow it in
  // the field.
  aliens.replace(76 + 26, 8, "\x03zorRENT", 8);  // marked by its first seven bytes alone
  aliens.replace(76 + 34, 2, "\x05\x00", 2);
  // Record 2 has a plain ship name without the mark, so no renter line is shown for it.
  aliens.replace(2 * 76 + 0, 5, "\x04Ooze");
  aliens.replace(2 * 76 + 26, 6, "\x05Shell");
  fs.put("aliens.dat", aliens);
  std::string rented = show("alien", 1);
  EXPECT_NE(rented.find("ship_name: zor\n"), std::string::npos) << rented;
  EXPECT_NE(rented.find("renter: 5 (Kira Vance)\n"), std::string::npos) << rented;
  std::string free_one = show("alien", 2);
  EXPECT_EQ(free_one.find("renter"), std::string::npos) << free_one;
  EXPECT_NE(free_one.find("name: Ooze\nship_name: Shell\n"), std::string::npos) << free_one;
}

TEST_F(ShowGame, NewsAndConversationReadAsPlainLines) {
  fs.put("gxopeng.dat", "~Z~Z~Z~5Grelk was set to work by Kira Vance.~Z~Z~Z\r\n");
  fs.put("convo.dat", "~1Zor Menth~2:\r\n~5I've heard rumors.\r\n\r\n");
  std::ostringstream news, convo, err;
  ASSERT_TRUE(show_text_file(fs, "gxopeng.dat", DisplayCodes::kStrip, news, err));
  ASSERT_TRUE(show_text_file(fs, "convo.dat", DisplayCodes::kStrip, convo, err));
  EXPECT_EQ(news.str(), "Grelk was set to work by Kira Vance.\n");
  EXPECT_EQ(convo.str(), "Zor Menth:\nI've heard rumors.\n\n");
}

}  // namespace
}  // namespace gxhost
