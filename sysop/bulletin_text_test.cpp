// The bulletin's text for a small game, line by line as a caller reads it in the ASCII
// bulletin; the ANSI one held to the same text; and the layout into screens.
#include "sysop/bulletin_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sysop/bulletin_render.h"

namespace sysop {
namespace {

// A small game: the sample prices, a port renamed tonight, one debtor under a bounty whose
// name holds an escape code and a byte of code page 437, one alien rented.
BulletinFacts small_game() {
  BulletinFacts f;
  f.persona = "Zor Menth";
  f.game_day = 7;
  context::Config& c = f.config;
  c.port_name_price = 10000;
  c.sector_name_price = 20000;
  c.planet_name_price = 5000;
  c.alien_rent_price = 15000;
  c.ferrengi_hire_price = 25000;
  c.transfer_tax = 10;
  c.fuel_ore_price = 20;
  c.organics_price = 30;
  c.equipment_price = 45;
  c.colonists_price = 50;
  c.shield_price_tens = 10;
  c.fighter_price = 25;
  c.savings_interest = 50;
  c.loan_interest = 125;
  c.persona_planet_number = 135;
  f.debt_limit = 1000000;
  f.days = {10, 15, 20, 25};
  f.news_known = true;
  f.names = {{context::NameGiven::Kind::kPort, 2, "Orvantia"}};
  f.wanted = {{5, "Dark\x1b[2Jstar\x82", 120000, 6000, bank::DebtStage::kBounty}};
  f.hands_known = true;
  f.aliens = 1;
  return f;
}

TEST(BulletinText, ASmallGameAsACallerReadsIt) {
  const std::string want =
      "+=============================================================================+\r\n"
      "| #:. ZOR MENTH'S BULLETIN                                     game day 7 .:# |\r\n"
      "+=============================================================================+\r\n"
      " Zor Menth: \"Read my prices before you write to me, and pay what you owe.\"\r\n"
      "\r\n"
      " -- What I sell, in credits ---------------------------------------------------\r\n"
      "  PO  rename a port        10000 credits    e.g. PO 2 FU 12 Orvantia\r\n"
      "  NE  name a sector        20000 credits    e.g. NE 2 CR 345 The Far Reach\r\n"
      "  PL  rename a planet       5000 credits    e.g. PL 2 EQ 104 Demohaven\r\n"
      "  AL  rent an alien        15000 credits    e.g. AL 2 OR 104 FU\r\n"
      "  FE  hire a ferrengi      25000 credits    e.g. FE 2 FT 345 Rasmussen\r\n"
      "  IT  ship goods                 10% tax    e.g. IT FU 500 2 104\r\n"
      "  IN  count grudges                 free    e.g. IN Rasmussen\r\n"
      "\r\n"
      " -- How I count your payment --------------------------------------------------\r\n"
      "  FU  fuel ore       20 credits a unit      e.g. 10000 credits = 500 FU\r\n"
      "  OR  organics       30 credits a unit      e.g. 10000 credits = 333 OR\r\n"
      "  EQ  equipment      45 credits a unit      e.g. 10000 credits = 222 EQ\r\n"
      "  CO  colonists      50 credits a hold      e.g. 10000 credits = 200 CO\r\n"
      "  FT  fighters       25 credits a fighter   e.g. 10000 credits = 400 FT\r\n"
      "  SH  shields       100 credits a shield    e.g. 10000 credits = 100 SH\r\n"
      "  CR  credits         1 credit a credit     e.g. 10000 credits = 10000 CR\r\n"
      "  A hold is 1000 people. I take whole units, rounded down, from your planet.\r\n"
      " -- The Galactic Bank ---------------------------------------------------------\r\n"
      "  Savings earn 0.50% a night, paid at each night's maintenance.\r\n"
      "  Borrow with LO 50000; pay back from a planet's credits with PB 2.\r\n"
      "  Nobody may owe the bank more than 1000000 credits.\r\n"
      "  A loan costs 1.25% a night on what is owed. Counted from your last loan:\r\n"
      "  after 10 days a warning, after 15 a federal bounty on your head,\r\n"
      "  after 20 my fighters, and after 25 I take your credits, goods and planets.\r\n"
      "\r\n"
      " -- Tonight's news ------------------------------------------------------------\r\n"
      "  * Port of sector 2      is now called Orvantia\r\n"
      "\r\n"
      " -- The most wanted -----------------------------------------------------------\r\n"
      "  Trader                                             owes      bounty  facing\r\n"
      "  Dark?[2Jstar?                                    120000        6000  hunted\r\n"
      " Zor Menth: \"Pay what you owe, or your name is next on this list.\"\r\n"
      "\r\n"
      " -- Hired hands at work -------------------------------------------------------\r\n"
      "  1 alien is rented and 0 ferrengi are hired.\r\n"
      " Zor Menth: \"Whom they hunt, I keep to myself.\"\r\n";
  EXPECT_EQ(render_ascii(compose_bulletin(small_game())), want);
}

// The ANSI bulletin without its colours, its drawing characters read as the ASCII one draws
// them, is the ASCII text; a player's code page 437 byte stays in it, and every escape is the
// start of a colour.
TEST(BulletinText, TheAnsiOneSaysWhatTheAsciiOneSays) {
  const Bulletin b = compose_bulletin(small_game());
  const std::string ansi = render_ansi(b, std::tm{});
  const std::string text = ansi.substr(0, ansi.rfind('\x1a'));
  std::string plain = std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << "an escape that starts no colour";
  EXPECT_NE(plain.find("Dark?[2Jstar\x82 "), std::string::npos);
  for (char& c : plain) {
    switch (static_cast<unsigned char>(c)) {
      case 0xCD:
        c = '=';
        break;
      case 0xBA:
        c = '|';
        break;
      case 0xC9:
      case 0xBB:
      case 0xC8:
      case 0xBC:
        c = '+';
        break;
      case 0xC4:
        c = '-';
        break;
      case 0xFE:
        c = '*';
        break;
      case 0xB0:
        c = '.';
        break;
      case 0xB1:
        c = ':';
        break;
      case 0xB2:
      case 0x82:
        c = c == '\xB2' ? '#' : '?';
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(plain, render_ascii(b));
}

TEST(BulletinText, PricesThatAreNotSetSayWhatAPlayerMeets) {
  BulletinFacts f = small_game();
  f.config.port_name_price = 0;       // free
  f.config.sector_name_price = -5;    // refused at any price
  f.config.organics_price = 0;        // not a currency
  f.config.shield_price_tens = 7000;  // past what a planet can pay
  f.config.savings_interest = 0;
  f.config.loan_interest = 0;
  const std::string ascii = render_ascii(compose_bulletin(f));
  for (const char* line : {
           "  PO  rename a port                 free    e.g. PO 2 FU 12 Orvantia\r\n",
           "  NE  name a sector             not sold    e.g. NE 2 CR 345 The Far Reach\r\n",
           "  OR  organics     not taken\r\n",
           "  SH  shields      not taken\r\n",
           // The examples are worked out for the first service sold for credits: PL.
           "  FU  fuel ore       20 credits a unit      e.g. 5000 credits = 250 FU\r\n",
           "  Savings earn no interest.\r\n",
           "  A loan costs no interest, and no debt is collected.\r\n",
       }) {
    EXPECT_NE(ascii.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(ascii.find("after 10 days"), std::string::npos);
}

TEST(BulletinText, WithoutARunThereIsNoNews) {
  BulletinFacts f = small_game();
  f.news_known = false;
  const std::string ascii = render_ascii(compose_bulletin(f));
  EXPECT_NE(ascii.find(" -- Tonight's news ---"), std::string::npos);
  EXPECT_NE(ascii.find("  No news tonight: this bulletin was made without a run.\r\n"),
            std::string::npos);
  EXPECT_EQ(ascii.find("is now called"), std::string::npos);
}

// Long lists: every line fits 79 columns, a section never begins on the last lines of a
// screen, and one that runs past a screen's end has its heading again at the next one's top.
TEST(BulletinText, LongListsGoOnInFurtherScreens) {
  BulletinFacts f = small_game();
  f.names.clear();
  for (int i = 0; i < 30; ++i) {
    f.names.push_back({context::NameGiven::Kind::kSector, 100 + i, std::string(40, 'N')});
  }
  f.wanted.clear();
  for (int i = 0; i < 70; ++i) {
    f.wanted.push_back({10 + i, std::string(40, 'W'), 999999, 49999, bank::DebtStage::kFighters});
  }
  const Bulletin b = compose_bulletin(f);
  int continued = 0;
  for (std::size_t i = 0; i < b.lines.size(); ++i) {
    std::string text;
    for (const Span& s : b.lines[i].spans) text += s.text;
    EXPECT_LE(text.size(), kBulletinColumns) << "line " << i;
    const bool heading = text.rfind(" \xC4\xC4 ", 0) == 0;
    if (heading) {
      EXPECT_LT(i % kScreenLines, kScreenLines - 2) << "a heading at the foot of a screen: " << i;
    }
    if (text.find("(continued)") != std::string::npos) {
      ++continued;
      EXPECT_TRUE(heading);
      EXPECT_EQ(i % kScreenLines, 0u) << "line " << i;
    } else if (i % kScreenLines == 0 && i > 0 && !heading) {
      EXPECT_TRUE(text.empty()) << "a list goes on without its heading at line " << i;
    }
  }
  EXPECT_GE(continued, 2);
  // Sixty debtors are listed, and the others counted.
  const std::string ascii = render_ascii(b);
  EXPECT_NE(ascii.find("  ... and 10 more.\r\n"), std::string::npos);
  EXPECT_NE(ascii.find("  * Sector 129            is now called " + std::string(39, 'N') + "\r\n"),
            std::string::npos);
}

// A night of more names than the bulletin lists: the first sixty, in the order given, and
// the others counted.
TEST(BulletinText, SixtyNamesAreListedAndTheOthersCounted) {
  BulletinFacts f = small_game();
  f.names.clear();
  for (int i = 0; i < 75; ++i) {
    f.names.push_back({context::NameGiven::Kind::kPlanet, i + 1, "World" + std::to_string(i + 1)});
  }
  const std::string ascii = render_ascii(compose_bulletin(f));
  EXPECT_NE(ascii.find("  * Planet 1" + std::string(14, ' ') + "is now called World1\r\n"),
            std::string::npos);
  EXPECT_NE(ascii.find("  * Planet 60" + std::string(13, ' ') + "is now called World60\r\n"),
            std::string::npos);
  EXPECT_EQ(ascii.find("is now called World61\r\n"), std::string::npos);
  EXPECT_NE(ascii.find("    ... and 15 more names.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace sysop
