// The configuration reader: keyword matching, values, comments, line pieces, word limits and
// the three complaints.
#include "context/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "gamedb/control_characters.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace context {
namespace {

// Checks parse_configuration by giving it small texts and comparing three results: the return
// value, the Config it filled and the exact text it wrote to the error stream. Most tests go
// through parse, which starts from a fresh Config on each call, so no case sees what another one
// stored. Tests that also want the map from key to line call parse_configuration or
// read_configuration themselves. The read_configuration tests reach the same reader through a file
// system, real or in memory, to cover a file that is missing, cannot be written or fails while
// being read.
struct Parsed {
  bool ok;
  Config config;
  std::string err;
};

// Runs the reader over text with a new Config and a string stream in place of the error stream, so
// a test can compare each complaint to the letter. The key-to-line map is left out here.
Parsed parse(std::string_view text) {
  Parsed p{false, Config{}, ""};
  std::ostringstream err;
  p.ok = parse_configuration(text, p.config, err);
  p.err = err.str();
  return p;
}

// The case holds a change to make and not a check, so the test can build the whole expected Config
// and notice a value that landed in a wrong field.
struct KeyCase {
  const char* line;
  std::function<void(Config&)> expect;  // what the line changes in a fresh Config
};

// Every keyword of the table stores into its own field, and into no other.
TEST(Configuration, EachKeyStoresItsOwnField) {
  // The values mostly differ from row to row, so two keys swapped in the reader's table would
  // show. The words "extra" after pfil and bulletin must be dropped, while name and bbs keep all
  // their words. The prices from 100000 up do not fit in 16 bits and so prove that these fields
  // are wider.
  const KeyCase cases[] = {
      {"name Zor Menth", [](Config& c) { c.persona_name = "Zor Menth"; }},
      {"bbs The Outpost", [](Config& c) { c.board_name = "The Outpost"; }},
      {"pfil C:\\GAME\\Players.DAT extra",
       [](Config& c) { c.persona_file = "C:\\GAME\\Players.DAT"; }},
      {"rec 7", [](Config& c) { c.persona_trader = 7; }},
      {"toll 11", [](Config& c) { c.toll = 11; }},
      {"fuel 12", [](Config& c) { c.fuel_ore_price = 12; }},
      {"org 13", [](Config& c) { c.organics_price = 13; }},
      {"equ 14", [](Config& c) { c.equipment_price = 14; }},
      {"col 15", [](Config& c) { c.colonists_price = 15; }},
      {"shld 16", [](Config& c) { c.shield_price_tens = 16; }},
      {"fght 17", [](Config& c) { c.fighter_price = 17; }},
      {"plan 100000", [](Config& c) { c.planet_name_price = 100000; }},
      {"port 100001", [](Config& c) { c.port_name_price = 100001; }},
      {"nebu 100002", [](Config& c) { c.sector_name_price = 100002; }},
      {"rent 100003", [](Config& c) { c.alien_rent_price = 100003; }},
      {"hire 100004", [](Config& c) { c.ferrengi_hire_price = 100004; }},
      {"prec 18", [](Config& c) { c.persona_planet_number = 18; }},
      {"move", [](Config& c) { c.persona_planet_moves = true; }},
      {"leave 19", [](Config& c) { c.fighters_left_chance = 19; }},
      {"lmin 20", [](Config& c) { c.fighters_left_min = 20; }},
      {"lmax 21", [](Config& c) { c.fighters_left_bound = 21; }},
      {"tax 22", [](Config& c) { c.transfer_tax = 22; }},
      {"intr 23", [](Config& c) { c.savings_interest = 23; }},
      {"loan 24", [](Config& c) { c.loan_interest = 24; }},
      {"plant -1", [](Config& c) { c.repossessed_planet_owner = -1; }},
      {"repp 25", [](Config& c) { c.fleet_rumour_chance = 25; }},
      {"repn 26", [](Config& c) { c.fleet_fighters_min = 26; }},
      {"backups 3", [](Config& c) { c.backups_kept = 3; }},
      {"BACKUPS 0", [](Config& c) { c.backups_kept = 0; }},
      {"bulletin ZorMenth.bul extra", [](Config& c) { c.bulletin_name = "ZorMenth.bul"; }},
  };
  for (const KeyCase& k : cases) {
    // The table's lines have no line feed; it is added here.
    Parsed p = parse(std::string(k.line) + "\n");
    // Both sides begin with the same start values, so after the one change the two must be equal
    // as a whole. A row whose value equalled the start value would prove nothing, which is why
    // BACKUPS is tried with 0 and not with 7.
    Config expected;
    k.expect(expected);
    EXPECT_TRUE(p.ok) << k.line;
    EXPECT_EQ(p.err, "") << k.line;
    EXPECT_TRUE(p.config == expected) << k.line;
  }
}

// A word matches when it begins with a key, not when a key begins with the word: "backup" is one
// letter short of "backups" and is unknown, so its 2 is stored nowhere. A negative count is stored
// as it was written, -1, and only the warning tells that it means no backups.
TEST(Configuration, SevenBackupsAreKeptUnlessTheFileSaysOtherwise) {
  EXPECT_EQ(Config{}.backups_kept, 7);
  Parsed p = parse("backup 2\nbackups -1\n");
  EXPECT_EQ(p.config.backups_kept, -1);
  EXPECT_EQ(p.err,
            "Unknown option : backup\norvantis.cfg line 1: no key begins \"backup\"; the line is "
            "ignored.\norvantis.cfg line 2: backups -1 is below 0; no backups are made.\n");
}

// A bulletin name that could lead out of the game directory is warned of, with its line, and
// leaves no name: no bulletin is written, not even one named before.
TEST(Configuration, ABulletinNameIsAPlainFileNameOrNone) {
  // The second member is the phrase the warning must give as its reason. "../zormenth" has both a
  // slash and two dots and is expected to be reported for the slash, so the order of the reader's
  // checks is part of what is tested.
  const struct {
    const char* line;
    const char* holds;
  } refused[] = {
      {"bulletin ../zormenth", "a slash"},
      {"bulletin /bbs/text/zormenth", "a slash"},
      {"bulletin text/zormenth", "a slash"},
      {"bulletin ..zormenth", "\"..\""},
      {"bulletin C:zormenth", "a colon"},
      {"bulletin text\\zormenth", "a backslash"},
      {"bulletin zor\x1bmenth", "a control character"},
  };
  for (const auto& r : refused) {
    Parsed p = parse(std::string("bulletin first\n") + r.line + "\n");
    // A refused name is a warning and not a failure, so the reading still succeeds.
    EXPECT_TRUE(p.ok) << r.line;
    EXPECT_EQ(p.config.bulletin_name, "") << r.line;
    // Dropping 9 characters removes "bulletin " and leaves the name. It is then put into caret
    // notation, because the warning shows a control character in that form and not as the raw
    // byte.
    const std::string name = gamedb::caret_notation(std::string(r.line).substr(9));
    EXPECT_EQ(p.err, "orvantis.cfg line 2: the bulletin name \"" + name + "\" holds " + r.holds +
                         ": a bulletin is a plain file name in the game directory (--bulletin "
                         "PATH writes one elsewhere); no bulletin is written.\n")
        << r.line;
  }
  Parsed none = parse("\nbulletin\n");
  EXPECT_EQ(none.config.bulletin_name, "");
  EXPECT_EQ(none.err, "orvantis.cfg line 2: bulletin has no name; no bulletin is written.\n");
  // Dots that are no ".." are a plain name's.
  EXPECT_EQ(parse("bulletin zor.menth.\n").config.bulletin_name, "zor.menth.");
}

TEST(Configuration, EmptyFileLeavesEveryStartValue) {
  // A text without settings is a success and not an error. The third one also shows that blanks, a
  // tab and a carriage return make no word, since a word would be reported as an unknown option.
  for (const char* text : {"", "\n\n", "   \t\r\n", "; nothing here\n"}) {
    Parsed p = parse(text);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(p.config == Config{}) << '"' << text << '"';
  }
}

// A row for tests that look only at the fields a line is about; what names the row when a check
// fails. It has no place for expected complaints, so each test using it decides how to treat the
// error text.
struct NumberCase {
  const char* text;
  std::function<bool(const Config&)> holds;
  const char* what;
};

// A word longer than the key it begins with is read as that key, as the game reads it, and
// said with its line (a word that is the key in other capitals is the key itself).
TEST(Configuration, KeywordsMatchByPrefixInTableOrderAndPlantBeforePlan) {
  // Like NumberCase, with the expected complaints added, since a word read as a shorter key must
  // also be reported.
  struct PrefixCase {
    const char* text;
    std::function<bool(const Config&)> holds;
    const char* what;
    const char* err;  // the reader's lines, "" for none
  };
  // The order of the keys matters because "plant" itself begins with "plan". Were plan tried
  // first, "plant 5" would store a price of 5 and leave the owner at 0. The rows for plant
  // therefore check both fields. "Prec" holds the letters of rec but does not begin with them, so
  // only the start of a word counts.
  const PrefixCase cases[] = {
      {"recx 7\n", [](const Config& c) { return c.persona_trader == 7; }, "recx selects rec",
       "orvantis.cfg line 1: \"recx\" is read as rec, the key it begins with.\n"},
      {"RECORDS 9\n", [](const Config& c) { return c.persona_trader == 9; },
       "case-insensitive prefix",
       "orvantis.cfg line 1: \"RECORDS\" is read as rec, the key it begins with.\n"},
      {"REC 9\n", [](const Config& c) { return c.persona_trader == 9; },
       "the key in capitals is the key", ""},
      {"Prec 3\n",
       [](const Config& c) { return c.persona_planet_number == 3 && c.persona_trader == 0; },
       "prec is not rec", ""},
      {"plant 5\n",
       [](const Config& c) { return c.repossessed_planet_owner == -2 && c.planet_name_price == 0; },
       "other plant values store -2",
       "orvantis.cfg line 1: plant \"5\" is read as -2 (plant is -1 or -2, any other number "
       "stores -2).\n"},
      {"plant -2\n", [](const Config& c) { return c.repossessed_planet_owner == -2; },
       "plant -2 kept", ""},
      {"plant 65535\n", [](const Config& c) { return c.repossessed_planet_owner == -2; },
       "plant compares the number before it is cut",
       "orvantis.cfg line 1: plant \"65535\" is read as -2 (plant is -1 or -2, any other number "
       "stores -2).\n"},
      {"PLANTATION -1\n",
       [](const Config& c) { return c.repossessed_planet_owner == -1 && c.planet_name_price == 0; },
       "a longer word beginning with plant",
       "orvantis.cfg line 1: \"PLANTATION\" is read as plant, the key it begins with.\n"},
      {"plan -1\n",
       [](const Config& c) { return c.planet_name_price == -1 && c.repossessed_planet_owner == 0; },
       "plan leaves plant alone", ""},
      {"planet 500\n",
       [](const Config& c) {
         // "planet" parts from "plant" at its fifth letter, so it passes that key by and is taken
         // by plan.
         return c.planet_name_price == 500 && c.repossessed_planet_owner == 0;
       },
       "planet is plan",
       "orvantis.cfg line 1: \"planet\" is read as plan, the key it begins with.\n"},
      {"; prices\nplann 6000\nPLANET 8000\n",
       [](const Config& c) { return c.planet_name_price == 8000; },
       "each word that is not the key is said, with its own line",
       "orvantis.cfg line 2: \"plann\" is read as plan, the key it begins with.\n"
       "orvantis.cfg line 3: \"PLANET\" is read as plan, the key it begins with.\n"},
      {"colonists 40x\n", [](const Config& c) { return c.colonists_price == 40; },
       "the word is said before its value",
       "orvantis.cfg line 1: \"colonists\" is read as col, the key it begins with.\n"
       "orvantis.cfg line 1: col \"40x\" is read as 40 (the number ends before \"x\").\n"},
      {"tax 5\ntaxes 9\n", [](const Config& c) { return c.transfer_tax == 9; },
       "the later line wins",
       "orvantis.cfg line 2: \"taxes\" is read as tax, the key it begins with.\n"},
      {"move 0\n", [](const Config& c) { return c.persona_planet_moves; }, "move takes no value",
       ""},
      {"move\nmove off\n", [](const Config& c) { return c.persona_planet_moves; },
       "move cannot be undone", ""},
      {"moveable\n", [](const Config& c) { return c.persona_planet_moves; },
       "a flag by a longer word",
       "orvantis.cfg line 1: \"moveable\" is read as move, the key it begins with.\n"},
  };
  for (const PrefixCase& k : cases) {
    Parsed p = parse(k.text);
    EXPECT_TRUE(p.ok) << k.what;
    // The whole text is compared, so a complaint too many fails as surely as one that is absent,
    // and two complaints must come in the given order.
    EXPECT_EQ(p.err, k.err) << k.what;
    EXPECT_TRUE(k.holds(p.config)) << k.what;
  }
}

TEST(Configuration, UnknownOptionIsNamedAndReadingGoesOn) {
  // "re" is shorter than rec and so begins with no key. The percent signs in the second word must
  // come out unchanged, which they would not if the word were used as a format string.
  Parsed p = parse("re 7\nbogus%s%n 1\nrec 8\n");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err,
            "Unknown option : re\n"
            "orvantis.cfg line 1: no key begins \"re\"; the line is ignored.\n"
            "Unknown option : bogus%s%n\n"
            "orvantis.cfg line 2: no key begins \"bogus%s%n\"; the line is ignored.\n");
  EXPECT_EQ(p.config.persona_trader, 8);
}

TEST(Configuration, NumbersParseLikeDecimalIntegersAndKeepTheirWidth) {
  // A number too large for its field keeps its low bits. For 16 bits, 70000 - 65536 = 4464, 65535
  // - 65536 = -1 and -32769 + 65536 = 32767; for 32 bits, 4294967297 - 4294967296 = 1. A key
  // without a value does store something: "rec" after "rec 7" sets the field back to 0.
  const NumberCase cases[] = {
      {"fuel 70000\n", [](const Config& c) { return c.fuel_ore_price == 4464; }, "low 16 bits"},
      {"fuel 65535\n", [](const Config& c) { return c.fuel_ore_price == -1; },
       "low 16 bits, negative"},
      {"fuel -32769\n", [](const Config& c) { return c.fuel_ore_price == 32767; },
       "low 16 bits, below"},
      {"port 70000\n", [](const Config& c) { return c.port_name_price == 70000; },
       "int32 keeps it whole"},
      {"port 4294967297\n", [](const Config& c) { return c.port_name_price == 1; },
       "wraps in 32 bits"},
      {"port -2147483648\n", [](const Config& c) { return c.port_name_price == INT32_MIN; },
       "the lowest int32"},
      {"rec 12abc\n", [](const Config& c) { return c.persona_trader == 12; }, "stops at a letter"},
      {"rec +12\n", [](const Config& c) { return c.persona_trader == 12; }, "plus sign"},
      {"rec -12\n", [](const Config& c) { return c.persona_trader == -12; }, "minus sign"},
      {"rec abc\n", [](const Config& c) { return c.persona_trader == 0; }, "no digits"},
      {"rec -\n", [](const Config& c) { return c.persona_trader == 0; }, "a sign alone"},
      {"rec 7\nrec\n", [](const Config& c) { return c.persona_trader == 0; },
       "a missing value is 0"},
      {"rec 7 8 9\n", [](const Config& c) { return c.persona_trader == 7; },
       "further words ignored"},
  };
  for (const NumberCase& k : cases) {
    Parsed p = parse(k.text);
    // Several of these rows draw a warning, yet p.err is not compared here; the
    // ConfigurationWarnings tests hold the wording.
    EXPECT_TRUE(p.ok) << k.what;
    EXPECT_TRUE(k.holds(p.config)) << k.what;
  }
}

TEST(Configuration, TextsKeepTheirCaseAndTheirLimits) {
  // The name is put together again from its words with one blank between them, so the tab and the
  // three blanks each become a single one. The other two values are longer than their limits, to
  // show where they are cut.
  Parsed p = parse("NAME  Zor\tMenth's   Den\nbbs " + std::string(60, 'B') + "\npfil " +
                   std::string(90, 'p') + "\n");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.config.persona_name, "Zor Menth's Den");
  // 60 letters are given and 41 are kept, without a complaint being required here.
  EXPECT_EQ(p.config.board_name, std::string(41, 'B'));
  EXPECT_EQ(p.config.persona_file, std::string(79, 'p'));

  // A text key without a value clears what an earlier line stored, just as a number key without
  // one stores 0.
  Parsed none = parse("pfil x\npfil\nname y\nname\n");
  EXPECT_EQ(none.config.persona_file, "");
  EXPECT_EQ(none.config.persona_name, "");
}

TEST(Configuration, CommentsAndSeparators) {
  // A carriage return is a separator like a blank: in "rec 7\rprec 3" the word prec is only a
  // further word on the line of rec and is ignored. The literal with the end-of-file mark is
  // written in two parts because a hex escape takes all hex digits that follow, and would swallow
  // the 7.
  const NumberCase cases[] = {
      {"rec 7 ; prec 3 more words\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_number == 0; },
       "a semicolon starts a comment"},
      {"rec 7;prec 3\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_number == 0; },
       "a semicolon inside a word"},
      {";rec 7\n", [](const Config& c) { return c.persona_trader == 0; }, "a comment line"},
      {"   ;rec 7\n", [](const Config& c) { return c.persona_trader == 0; },
       "blanks before a comment"},
      {"rec\t7\r\nprec\t3\r\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_number == 3; },
       "tabs and DOS line ends"},
      {"rec 7\rprec 3\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_number == 0; },
       "a lone carriage return separates words, it ends no line"},
      {"rec 7", [](const Config& c) { return c.persona_trader == 7; }, "no line end at the end"},
      {"rec\x1a"
       "7\n",
       [](const Config& c) { return c.persona_trader == 0; },
       "the end-of-file mark ends the text mid-line"},
      {"rec 7\n\x1a\nprec 3\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_number == 0; },
       "nothing after the end-of-file mark is read"},
  };
  for (const NumberCase& k : cases) {
    Parsed p = parse(k.text);
    EXPECT_TRUE(p.ok) << k.what;
    // The end-of-file mark leaves rec without its value, which is said.
    EXPECT_EQ(p.err, std::string_view(k.text).starts_with("rec\x1a")
                         ? "orvantis.cfg line 1: rec has no value; it is read as 0.\n"
                         : "")
        << k.what;
    EXPECT_TRUE(k.holds(p.config)) << k.what;
  }
}

// A line is read in pieces of 199 characters (its line feed counted), each a line of its own.
TEST(Configuration, LongLinesAreReadInPiecesOf199Characters) {
  // "rec" then blanks, the digits 1 and 2 as characters 198 and 199, 3 and 4 after them.
  std::string split = "rec" + std::string(194, ' ') + "1234\n";
  Parsed p = parse(split);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.config.persona_trader, 12);
  EXPECT_EQ(p.err,
            "Unknown option : 34\norvantis.cfg line 1: no key begins \"34\"; the line is "
            "ignored.\n");

  // A comment stays a comment to the end of its line, however many pieces the line takes:
  // after a leading semicolon, and after one that ends the settings of a line.
  const struct {
    // The lengths are chosen so that the words "rec 3" fall into a later piece. In the first row 7
    // + 191 characters and one blank make 199, so the second piece starts exactly at "rec" and
    // would be taken as a setting if the comment ended with its piece. In the last row 1 + 197
    // characters and the line feed fill one piece, and "rec 3" on the next line must count.
    std::string text;
    std::int16_t persona_trader, transfer_tax;
    const char* what;
  } comments[] = {
      {"; note " + std::string(191, 'x') + " rec 3 old server\nprec 4\n", 0, 0, "a comment line"},
      {";" + std::string(198, 'x') + "rec 3\nprec 4\n", 0, 0, "the second piece begins a setting"},
      {"tax 5 ;" + std::string(400, 'x') + " rec 3 " + std::string(200, 'y') + "rec 3\nprec 4\n", 0,
       5, "a comment after a setting, three pieces on"},
      {";" + std::string(197, 'x') + "\nrec 3\nprec 4\n", 3, 0,
       "a comment of exactly one piece; the next line is read"},
  };
  for (const auto& c : comments) {
    Parsed got = parse(c.text);
    EXPECT_TRUE(got.ok) << c.what;
    EXPECT_EQ(got.err, "") << c.what;
    EXPECT_EQ(got.config.persona_trader, c.persona_trader) << c.what;
    EXPECT_EQ(got.config.transfer_tax, c.transfer_tax) << c.what;
    // Each text ends with "prec 4" on a line of its own, so this proves that the comment state is
    // dropped at the line feed and does not run on into the next line.
    EXPECT_EQ(got.config.persona_planet_number, 4) << c.what;
  }

  // A long line without a semicolon keeps its pieces.
  Parsed plain = parse("name " + std::string(194, 'x') + "rec 3\n");
  // "name " and 194 letters fill the first 199 characters, so "rec 3" opens the second piece and
  // is obeyed as a setting. Only a comment carries over from piece to piece.
  EXPECT_EQ(plain.config.persona_trader, 3);

  // 198 characters and the line feed make one piece; the next line is whole.
  Parsed exact = parse("rec" + std::string(193, ' ') + "12\nprec 4\n");
  // 3 + 193 + 2 characters make 198, and the line feed is the 199th.
  EXPECT_EQ(exact.err, "");
  EXPECT_EQ(exact.config.persona_trader, 12);
  EXPECT_EQ(exact.config.persona_planet_number, 4);

  // 199 characters and then the line feed: the lone line feed is an empty piece.
  Parsed full = parse("rec" + std::string(194, ' ') + "12\nprec 4\n");
  // With one blank more the line feed no longer fits and becomes a piece by itself, which must
  // neither complain nor change a value.
  EXPECT_EQ(full.err, "");
  EXPECT_EQ(full.config.persona_trader, 12);
  EXPECT_EQ(full.config.persona_planet_number, 4);
}

// Builds a line of n words, the key counted among them: words_line(40) is "rec" and 39 nines. Even
// with 41 words it has only 84 characters, so it fits in one piece and the word limit is tested
// alone. n must be at least 1 for the count to be right.
std::string words_line(int n) {
  std::string line = "rec";
  for (int i = 1; i < n; ++i) line += " 9";
  return line + "\n";
}

TEST(Configuration, FortyWordsAreAcceptedAndFortyOneEndTheReading) {
  Parsed forty = parse(words_line(40));
  EXPECT_TRUE(forty.ok);
  EXPECT_EQ(forty.err, "");
  EXPECT_EQ(forty.config.persona_trader, 9);

  // Unlike the other complaints, too many words make the reader return false. The Config is not
  // rolled back, so a caller must not take a false result to mean that nothing was stored.
  Parsed many = parse("tax 5\n" + words_line(41) + "prec 3\n");
  EXPECT_FALSE(many.ok);
  EXPECT_EQ(many.err,
            "\n!Too many arguments!\norvantis.cfg line 2: 41 words, more than the 40 a line may "
            "hold; the run stops here.\n");
  EXPECT_EQ(many.config.transfer_tax, 5);           // lines before keep their effect
  EXPECT_EQ(many.config.persona_trader, 0);         // the long line does nothing
  EXPECT_EQ(many.config.persona_planet_number, 0);  // nothing after it is read

  // Words after a semicolon do not count.
  std::string comment;
  // 45 words and the two before the semicolon would make 47, over the limit of 40, if the comment
  // were counted.
  for (int i = 0; i < 45; ++i) comment += " w";
  Parsed commented = parse("rec 9 ;" + comment + "\n");
  EXPECT_TRUE(commented.ok);
  EXPECT_EQ(commented.config.persona_trader, 9);
}

// The same reader is run here on a real file with DOS line ends, to check the way from the game
// directory to the Config.
TEST(Configuration, ReadsOrvantisCfgFromTheGameDirectory) {
  gxhost::TestGame game("name Zor Menth\r\nrec 5 ; the persona\r\nprec 12\r\nfuel 70000\r\n");
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(game.dir());
  Config config;
  std::ostringstream err;
  ConfigLines lines;
  // The last argument is optional; when given, it receives the keys that were read.
  EXPECT_TRUE(read_configuration(*fs, config, err, &lines));
  EXPECT_EQ(err.str(),
            "orvantis.cfg line 4: fuel \"70000\" is read as 4464 (fuel keeps 16 bits, -32768 to "
            "32767).\n");
  EXPECT_EQ(lines, (ConfigLines{{"name", 1}, {"rec", 2}, {"prec", 3}, {"fuel", 4}}));
  EXPECT_EQ(config.persona_name, "Zor Menth");
  EXPECT_EQ(config.persona_trader, 5);
  EXPECT_EQ(config.persona_planet_number, 12);
  EXPECT_EQ(config.fuel_ore_price, 4464);

  // With the file gone, the same file system object must report failure and leave the caller's
  // Config at its start values.
  std::remove(game.path("orvantis.cfg").c_str());
  Config untouched;
  std::ostringstream missing;
  EXPECT_FALSE(read_configuration(*fs, untouched, missing));
  EXPECT_EQ(missing.str(), "\ncannot find/open orvantis.cfg\n");
  EXPECT_TRUE(untouched == Config{});
}

// A file system whose orvantis.cfg can be read but not written, as for a read-only file.
class ReadOnlyConfig : public storage::MemoryFileSystem {
 public:
  using MemoryFileSystem::open;
  // Refuses only this one name, and only in a mode other than reading; everything else goes to the
  // file system in memory. On refusal the caller's pointer is emptied, so no earlier file is left
  // in it.
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override {
    if (name == "orvantis.cfg" && mode != storage::OpenMode::kRead) {
      file.reset();
      return storage::Status::error("open " + name, "");
    }
    return MemoryFileSystem::open(name, mode, file);
  }
};

// orvantis.cfg is only read, so it is opened for reading: a file that cannot be written is
// read like any other.
TEST(Configuration, FileThatCanOnlyBeReadIsRead) {
  ReadOnlyConfig read_only;
  read_only.put("orvantis.cfg", "rec 5\n");
  Config config;
  std::ostringstream err;
  // Had the reader asked for a mode that also writes, the open above would have failed and this
  // call would return false.
  EXPECT_TRUE(read_configuration(read_only, config, err));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(config.persona_trader, 5);
}

TEST(Configuration, FileThatCannotBeReadIsRefused) {
  Config config;
  // A read that fails after the open (calls: open, size, read).
  storage::MemoryFileSystem memory;
  memory.put("orvantis.cfg", "rec 5\n");
  // The third call on the file system is made to fail, which is the read. The number depends on
  // the order in which the reader makes its calls: with one call more before the read, another
  // step would fail and the test would no longer cover what it is meant to.
  storage::FaultyFileSystem faulty(memory, 3);
  std::ostringstream read_err;
  EXPECT_FALSE(read_configuration(faulty, config, read_err));
  // The complaint is the same as for a file that is absent, although here the open succeeded.
  EXPECT_EQ(read_err.str(), "\ncannot find/open orvantis.cfg\n");
  // The file holds "rec 5", so 0 shows that no part of a failed read was parsed into the Config.
  EXPECT_EQ(config.persona_trader, 0);
}

}  // namespace
}  // namespace context

namespace context {
namespace {

// A value read other than it was written is warned about with its line, what was written and
// what was read; the reading goes on and the value is the game's.
TEST(ConfigurationWarnings, ValuesReadOtherThanWrittenAreSaidAndKeptAsTheGameReadsThem) {
  // The texts are given whole, since the line number in the warning is part of what is checked.
  struct Case {
    std::string text;
    std::function<bool(const Config&)> holds;
    std::string warning;  // "" for none
  };
  // Which numbers are out of range depends on the key. fuel and rec take -32768 to 32767, while
  // tax and loan take 0 to 65535, so "tax -1" is reported as 65535 though the field holds -1. The
  // cut values follow from the width: 65543 - 65536 = 7, -40000 + 65536 = 25536 and 4294967396 -
  // 4294967296 = 100. When a value has both trailing letters and too large a number, as in
  // "70000x", one warning gives both reasons.
  const Case cases[] = {
      {"hire 25,000\n", [](const Config& c) { return c.ferrengi_hire_price == 25; },
       "orvantis.cfg line 1: hire \"25,000\" is read as 25 (the number ends before \",000\").\n"},
      {"rec 2\nintr 2OO\n", [](const Config& c) { return c.savings_interest == 2; },
       "orvantis.cfg line 2: intr \"2OO\" is read as 2 (the number ends before \"OO\").\n"},
      {"tax ten\n", [](const Config& c) { return c.transfer_tax == 0; },
       "orvantis.cfg line 1: tax \"ten\" is read as 0 (it holds no number).\n"},
      {"rec 65543\n", [](const Config& c) { return c.persona_trader == 7; },
       "orvantis.cfg line 1: rec \"65543\" is read as 7 (rec keeps 16 bits, -32768 to 32767).\n"},
      {"fuel -40000\n", [](const Config& c) { return c.fuel_ore_price == 25536; },
       "orvantis.cfg line 1: fuel \"-40000\" is read as 25536 (fuel keeps 16 bits, -32768 to "
       "32767).\n"},
      {"tax -1\n", [](const Config& c) { return c.transfer_tax == -1; },
       "orvantis.cfg line 1: tax \"-1\" is read as 65535 (tax keeps 16 bits, 0 to 65535).\n"
       "orvantis.cfg line 1: tax 65535 is over 100 percent: a transfer then takes the whole "
       "shipment as tax and nothing arrives, though its reply says the goods were "
       "transferred.\n"},
      {"loan 70000x\n", [](const Config& c) { return c.loan_interest == 4464; },
       "orvantis.cfg line 1: loan \"70000x\" is read as 4464 (the number ends before \"x\"; loan "
       "keeps 16 bits, 0 to 65535).\n"},
      {"port 4294967396\n", [](const Config& c) { return c.port_name_price == 100; },
       "orvantis.cfg line 1: port \"4294967396\" is read as 100 (port keeps 32 bits, -2147483648 "
       "to 2147483647).\n"},
      {"plant 0\n", [](const Config& c) { return c.repossessed_planet_owner == -2; },
       "orvantis.cfg line 1: plant \"0\" is read as -2 (plant is -1 or -2, any other number stores "
       "-2).\n"},
      {"\n; a note\nprec\n", [](const Config& c) { return c.persona_planet_number == 0; },
       "orvantis.cfg line 3: prec has no value; it is read as 0.\n"},
      // What the game reads as written is not warned about.
      {"intr 65535\nrepn 40000\nfuel -32768\nhire -2147483648\nrec +7\nplant -1\n",
       [](const Config& c) {
         // 65535 is within the range of intr and so draws no warning, but the field is a signed
         // one with the same 16 bits and reads as -1.
         return c.savings_interest == -1 && c.persona_trader == 7 &&
                c.repossessed_planet_owner == -1;
       },
       ""},
      {"rec 7 old server ; words after the value are left alone\nmove fast\n",
       [](const Config& c) { return c.persona_trader == 7 && c.persona_planet_moves; }, ""},
  };
  for (const Case& c : cases) {
    Config config;
    std::ostringstream err;
    EXPECT_TRUE(parse_configuration(c.text, config, err)) << c.text;
    EXPECT_EQ(err.str(), c.warning) << c.text;
    EXPECT_TRUE(c.holds(config)) << c.text;
  }
}

// A tax over 100 percent (taken unsigned) takes every shipment whole: it is said with its
// line, and read as the game reads it.
TEST(ConfigurationWarnings, TaxOver100PercentIsSaid) {
  const std::string over =
      " is over 100 percent: a transfer then takes the whole shipment as tax and nothing "
      "arrives, though its reply says the goods were transferred.\n";
  // The expected tax is signed like the field, so 65535 is expected as -1, while the warning
  // prints the unsigned number; "-5" likewise is printed as 65536 - 5 = 65531. The limit is tested
  // on the value after it was cut: 65636 becomes 100, which is not over 100, so only the cut is
  // reported. Each line is judged as it is read, and "tax 150" is reported even though the next
  // line replaces it with 10.
  const struct {
    std::string text;
    std::int16_t tax;
    std::string warning;  // "" for none
  } cases[] = {
      {"tax 0\n", 0, ""},
      {"tax 100\n", 100, ""},
      {"tax 101\n", 101, "orvantis.cfg line 1: tax 101" + over},
      {"rec 2\ntax 65535\n", -1, "orvantis.cfg line 2: tax 65535" + over},
      {"tax 150\ntax 10\n", 10, "orvantis.cfg line 1: tax 150" + over},
      {"taxrate 200\n", 200,
       "orvantis.cfg line 1: \"taxrate\" is read as tax, the key it begins with.\n"
       "orvantis.cfg line 1: tax 200" +
           over},
      {"tax 65636\n", 100,
       "orvantis.cfg line 1: tax \"65636\" is read as 100 (tax keeps 16 bits, 0 to 65535).\n"},
      {"tax -5\n", -5,
       "orvantis.cfg line 1: tax \"-5\" is read as 65531 (tax keeps 16 bits, 0 to 65535).\n"
       "orvantis.cfg line 1: tax 65531" +
           over},
  };
  // The rows with two warnings also fix their order: first how the word or number was read, then
  // what the resulting tax does.
  for (const auto& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_TRUE(p.ok) << c.text;
    EXPECT_EQ(p.err, c.warning) << c.text;
    EXPECT_EQ(p.config.transfer_tax, c.tax) << c.text;
  }
}

TEST(ConfigurationWarnings, LinesAreCountedAcrossCommentsBlankLinesAndLongPieces) {
  const std::string text = "; head\n\n" + std::string(250, 'x') + "\r\nrec 1x\n";
  Config config;
  std::ostringstream err;
  ConfigLines lines;
  EXPECT_TRUE(parse_configuration(text, config, err, &lines));
  const std::string x199(199, 'x'), x51(51, 'x');
  EXPECT_EQ(err.str(), "Unknown option : " + x199 + "\norvantis.cfg line 3: no key begins \"" +
                           x199 + "\"; the line is ignored.\nUnknown option : " + x51 +
                           "\norvantis.cfg line 3: no key begins \"" + x51 +
                           "\"; the line is ignored.\norvantis.cfg line 4: rec \"1x\" is read "
                           "as 1 (the number ends before \"x\").\n");
  EXPECT_EQ(lines, (ConfigLines{{"rec", 4}}));
}

}  // namespace
}  // namespace context
