// Hostile and broken input, end to end: the orvantis program run in game directories with
// broken configurations, odd message texts, numbers and names at and past the edges of the
// tables, and data files cut short or grown odd. Each case names the exit status, what the
// error stream must say, the reply the message gets and the files the run may change; every
// other file must come out byte for byte as it went in, and no case may crash the program or
// draw a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "tests/harness.h"
#include "tests/support/insult_match.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_game.h"

namespace {

using gamedb::AlienRecord;
using gamedb::FerrengiRecord;
using gamedb::MessageRecord;
using gamedb::PlanetRecord;
using gxhost::TestGame;

// ---- Running the program -------------------------------------------------------------------

using test_support::snapshot;

// ---- The game --------------------------------------------------------------------------------

// The persona is trader 2 with planet 1; Ann Rigel (3) owns planet 3 and planet 150 (the last
// record of gxdata.dat), Joanna Vex (4) planet 4. One alien and one ferrengi are free; one
// ferrengi grudge is held against Ann.
const std::string kConfig =
    "rec 2\nprec 1\nfuel 10\norg 10\nequ 10\ncol 10\nshld 1\nfght 10\n"
    "plan 100\nport 100\nnebu 100\nrent 100\nhire 100\ntax 10\n";

// Lays down the records every case starts from, before its own setup alters or damages them. The
// numbers are picked so that a payment shows: the paying planet holds 1000 of each good and a unit
// price is 10, so a command that was paid for leaves 990 and one that was refused leaves 1000.
// Many expected replies and checks below repeat these names and amounts, so a change here has to
// be carried through to them.
void make_universe(TestGame& g) {
  g.add_trader(2, "Zor Menth", 1050);
  g.add_trader(3, "Ann Rigel", 60);
  g.add_trader(4, "Joanna Vex", 70);
  g.add_planet(1, "Zorhome", 50, 2);
  for (int p : {3, 150}) {
    // Each record is read, altered and put back whole, so the fields not set here keep what the
    // game's file already held. Planet 150 gets the same stock and owner as planet 3, which lets a
    // case on the last record differ from its ordinary twin in the planet's number and name alone.
    PlanetRecord pl = g.planet(p);
    pl.set_name(p == 3 ? "Annwyn" : "Farpoint");
    // The conditional expression is an int, so it is narrowed to the record's 16-bit field by an
    // explicit cast; both values, 60 and 900, fit.
    pl.set_sector(static_cast<std::int16_t>(p == 3 ? 60 : 900));
    pl.set_owner(3);
    pl.set_fuel_ore(1000);
    pl.set_organics(1000);
    pl.set_equipment(1000);
    pl.set_fighters(1000);
    pl.set_shields(1000);
    pl.set_colonists_fuel(100);
    pl.set_colonists_organics(100);
    pl.set_colonists_equipment(100);
    // The cases of PB expect to find exactly this sum afterwards, since each of them ends with
    // nothing paid: with the loan file gone, with a debt cut off at its last byte, and with a debt
    // below zero.
    pl.set_credits(50000);
    g.put_planet(p, pl);
  }
  // Joanna's planet is the destination of the transfers and the target of a renaming with an
  // overlong name. Its sector, 70, is checked after that renaming to show that the name did not
  // run on into the fields behind it.
  g.add_planet(4, "Vexhold", 70, 4);
  // Sector 151 holds the last port, 400; sectors 152 and 153 name ports that do not exist.
  for (const auto& [sector, port] : {std::pair{151, 400}, {152, 401}, {153, -1}}) {
    // The sector is read first so that the port number is all that changes. Port 400 is the last
    // one, so sector 151 tests the upper edge from inside; 401 is the first number past it and -1
    // lies below the table, and a command on either must answer as if the sector had no port.
    gamedb::SectorRecord sec = g.sector(sector);
    sec.set_port(static_cast<std::int16_t>(port));
    g.put_sector(sector, sec);
  }

  // The free alien that a rental finds. It is built from an empty record, and the name goes into a
  // slot of 26 bytes, a length byte and at most 25 characters, which is the limit the case with a
  // length byte of 255 relies on.
  AlienRecord alien;
  alien.set_lstring(0, 26, 25, "Grik");
  alien.set_ship_name("Drifter");
  alien.set_sector(70);
  alien.set_holds(5);
  alien.set_tag(9);
  // Record 1 starts one record length into the file, so record 0 is left as it was. A scan for a
  // free alien meets this one first, which is why a file cut at its far end can still give a
  // successful rental.
  gxhost::write_bytes(g.path("aliens.dat"), 1 * AlienRecord::kSize, alien.bytes.data(),
                      AlienRecord::kSize);
  FerrengiRecord ferrengi;
  ferrengi.set_lstring(0, 26, 25, "Quark");
  ferrengi.set_ship_name("Marauder");
  ferrengi.set_sector(80);
  ferrengi.set_condition1(1);
  ferrengi.set_tag(4);
  // This single grudge against trader 3 is what the IN replies to Ann count. Another grudge
  // against her anywhere in the file would change the total of 1 that a large part of the cases
  // expect.
  ferrengi.set_grudge1(3);
  gxhost::write_bytes(g.path("ferrengi.dat"), 1 * FerrengiRecord::kSize, ferrengi.bytes.data(),
                      FerrengiRecord::kSize);
}

// Cuts or grows a file to length bytes (new bytes are zero).
void resize_file(TestGame& g, const std::string& name, std::uint64_t length) {
  std::filesystem::resize_file(g.path(name), length);
}
std::uint64_t file_size(TestGame& g, const std::string& name) {
  return std::filesystem::file_size(g.path(name));
}

// ---- The cases -------------------------------------------------------------------------------

struct Reply {
  // A reply takes the record of the message it answers, so one posted message gives slot 0, and of
  // two posted messages the second is answered in slot 1. Notices that a maintenance sends are
  // appended instead and are looked for by the check functions of the bank cases.
  std::uint64_t slot;  // the message base record that must hold it
  std::int16_t to;
  std::string text;  // "{insult}" stands for any insult word
};

// One row of the tables: what is laid down, how the program is called and what must be true
// afterwards. Rows are written as aggregates in this order, so a field added in the middle shifts
// the values of the rows after it. An empty setup, reply or check means that the step is skipped,
// and a platform left out stands for any.
struct Case {
  std::string name;
  std::function<void(TestGame&)> setup;  // after the universe is made; posts the messages
  std::vector<std::string> words;
  int status;           // 0: a clean run; 1: a run that reports trouble; 2: refused at the start
  std::string err_has;  // what the error stream must say ("" for nothing)
  std::optional<Reply> reply;
  // A name in this set permits a change and does not demand one. A case that needs the file to
  // have changed has to prove it through its reply or its check.
  std::set<std::string> may_change;      // every other file stays byte-identical
  // Runs last, after the comparison of the files and the look at the reply. An ASSERT inside it
  // leaves just this function, and an ASSERT that fails earlier in the test keeps it from running
  // at all.
  std::function<void(TestGame&)> check;  // further checks of the changed files
  // kPosix: a FIFO, a device, a symbolic link loop or a POSIX error text; only where the
  // build's files are POSIX's.
  e2e::Platform platform = e2e::Platform::kAny;
};

// GoogleTest prints the parameter of a test through this operator. Without it a failure would show
// the bytes of the structure and not the name of the case.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Posts one message from Ann to the persona.
std::function<void(TestGame&)> ann_says(const std::string& text) {
  // The text is captured by value because the returned function is stored in a table and called
  // long after the argument is gone.
  return [text](TestGame& g) { g.post(3, text); };
}

// The configuration replaced, then one message from Ann.
std::function<void(TestGame&)> with_config(const std::string& config, const std::string& text) {
  // The file is replaced whole, so a configuration without kConfig in it also lacks the persona
  // and the prices. Text added behind kConfig may repeat a key, and the later line counts: rent
  // -100 overrides the earlier rent 100. kConfig has 14 lines, so what is added begins at the
  // fifteenth, and the messages that give a line of orvantis.cfg depend on that count.
  return [config, text](TestGame& g) {
    gxhost::write_file(g.path("orvantis.cfg"), config);
    g.post(3, text);
  };
}

// The set for a command that was answered and otherwise had no effect. As it leaves out
// gxdata.dat, each refusal that uses it also proves that no price was taken. These constants have
// to stay above the tables, because objects at namespace scope are constructed in the order of
// their definition and the tables copy them.
const std::set<std::string> kReplyOnly = {"gxsmf.dat"};
// A rental takes its price from a planet in gxdata.dat, marks the alien in aliens.dat and puts a
// line in the news, gxopeng.dat.
const std::set<std::string> kRental = {"gxsmf.dat", "gxdata.dat", "aliens.dat", "gxopeng.dat"};
// A hire pays and marks a ferrengi, but unlike a rental it tells no news: gxopeng.dat is left out
// on purpose of the comparison, so a line in it would fail the case.
const std::set<std::string> kHire = {"gxsmf.dat", "gxdata.dat", "ferrengi.dat"};

// The reply to Ann's own IN, with its newline as part of the text. It is also what she gets when
// the name she gives matches nobody, whereas a name that matches sends the reply to that trader:
// with Joanna the receiver is 4. The receiver therefore tells whether a name was found.
const std::string kAnnGrudge = "There are a total of 1 ferrengi grudges against you.\n";
const std::string kRented = "~5Grik is now working on Annwyn with 10 holds.";

// Builds a configuration line of n words, the leading key counted: words(41) is "name" followed by
// w1 to w40. The two cases that use it stand on either side of the limit, 40 words being taken and
// 41 refused.
std::string words(int n) {
  std::string line = "name";
  for (int i = 1; i < n; ++i) line += " w" + std::to_string(i);
  return line + "\n";
}

// The fixture holds nothing. Each test makes its own game as a local object, so no case can see
// what another one left behind.
class BadInput : public testing::TestWithParam<Case> {};

// The one body behind all the tables. The order matters: the universe, then the setup, then the
// picture of the files, then the run, so that whatever damage the setup did counts as the state
// the run must preserve. The files are compared before the reply is looked at, and the case's own
// check comes last.
TEST_P(BadInput, EndsAsExpectedAndChangesOnlyItsFiles) {
  const Case& c = GetParam();
  // Tested before the game is made, so that the setup, which would create a FIFO or a link, is not
  // tried where the files are not POSIX's.
  if (c.platform == e2e::Platform::kPosix && !e2e::posix_files()) {
    GTEST_SKIP() << "the case is POSIX's";
  }
  TestGame g(kConfig);
  make_universe(g);
  if (c.setup) c.setup(g);
  // Taken after the setup, so posted messages, replaced configurations and shortened files are
  // part of what has to come out unchanged.
  const std::map<std::string, std::string> before = snapshot(g.dir());

  e2e::Ran o = e2e::orvantis(g.dir(), c.words);

  EXPECT_EQ(o.status, c.status) << o.err;
  // The report is looked for by its text because the exit status may not reveal it: the undefined
  // behaviour sanitizer by default prints its "runtime error" line and lets the program go on.
  for (const char* sanitizer : {"AddressSanitizer", "LeakSanitizer", "runtime error"}) {
    EXPECT_EQ(o.err.find(sanitizer), std::string::npos) << o.err;
  }
  // An empty string asks for nothing here; it does not demand that the error stream be empty. A
  // case that expects silence is therefore not checked for it.
  if (!c.err_has.empty()) {
    EXPECT_NE(o.err.find(c.err_has), std::string::npos) << o.err;
  }

  std::map<std::string, std::string> after_run = snapshot(g.dir());
  // A run that started adds one line to the history (a refused run none): its header and the
  // line, and then it is left out of the files compared.
  const auto history = after_run.find("orvantis-history.csv");
  // Status 75 is the answer when another run holds the lock, and like status 2 it means that the
  // run did not start.
  if (o.status == 2 || o.status == 75) {
    EXPECT_TRUE(history == after_run.end()) << "a refused run wrote the history";
  } else if (history != after_run.end()) {
    // Two newlines are the header and one line, as the file did not exist before the run. Taking
    // it out of the map afterwards keeps it from being reported below as a file that appeared.
    EXPECT_EQ(std::count(history->second.begin(), history->second.end(), '\n'), 2)
        << history->second;
    after_run.erase(history);
  } else {
    // Reached when there is no history file after a run that was not refused. A run that ended in
    // trouble may lack its line, one that ended with status 0 may not.
    EXPECT_NE(o.status, 0) << "a clean run without its line in the history";
  }
  const std::map<std::string, std::string> after = std::move(after_run);
  // A maintenance that ran first backed the files up, as they were before the run.
  const auto made = test_support::backups(g.dir());
  // A single run makes one backup at most: none without a maintenance, and none when the
  // maintenance is refused at the start. The loop below then has nothing to compare, and the case
  // passes on its other checks.
  EXPECT_LE(made.size(), 1u);
  for (const auto& [name, files] : made) {
    EXPECT_TRUE(files == test_support::backed_up(before)) << name;
  }
  // The names of both pictures are joined, because a walk over the earlier one alone would miss a
  // file that the run created, and a walk over the later one a file that it removed.
  std::set<std::string> names;
  for (const auto& [name, bytes] : before) names.insert(name);
  for (const auto& [name, bytes] : after) names.insert(name);
  for (const std::string& name : names) {
    // The backups folder is let through just when a backup was found in it, so the exemption does
    // not hide a folder that a run without a backup left.
    if (c.may_change.count(name) != 0 || (name == sysop::kBackupsFolder && !made.empty())) {
      continue;
    }
    auto was = before.find(name), is = after.find(name);
    // These two stop the test rather than note a failure, since the comparison after them
    // dereferences both iterators, and an end iterator must not be dereferenced.
    ASSERT_TRUE(was != before.end()) << name << " appeared";
    ASSERT_TRUE(is != after.end()) << name << " vanished";
    // The comparison is made inside EXPECT_TRUE so that a failure prints the file's name and not
    // two copies of a binary file, which for gxdata.dat would be over 200000 bytes each.
    EXPECT_TRUE(was->second == is->second) << name << " changed";
  }

  if (c.reply) {
    // Has to stop the test: without that record there is nothing to read in the lines that follow.
    ASSERT_LT(c.reply->slot, g.message_count());
    MessageRecord m = g.message(c.reply->slot);
    EXPECT_EQ(m.to(), c.reply->to);
    EXPECT_EQ(m.from(), 2);
    // The insult differs from run to run, so the text is compared as a pattern in which {insult}
    // accepts any of the insult words. A reply that was cut to 160 characters has lost that part,
    // and its expected text has no placeholder.
    EXPECT_TRUE(test_support::matches_with_insult(c.reply->text, m.text()))
        << "reply: " << m.text();
    // The text field has room for 160 characters behind its length byte, so a larger count here
    // would make a reader take bytes of the fields that follow for text.
    EXPECT_LE(m.bytes[0], 160);
    EXPECT_EQ(m.bytes[165], 11);  // the stamp is whole: nothing ran over it
    EXPECT_EQ(m.bytes[177], 8);
  }
  if (c.check) c.check(g);
}

// GoogleTest takes just letters, digits and underscores in the name of a parameterised test, and
// wants each name once per suite. Two names that differ in punctuation alone would collide: "LO
// -1" becomes LO__1, and so would "LO +1".
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string n;
  // The cast is needed because std::isalnum is undefined for a negative value, which a plain char
  // above 127 can be.
  for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
}

// The tables below keep one case to a few lines, unformatted.
// clang-format off

// orvantis.cfg: too many words, numbers past 32 bits, negative prices, no persona.
const Case kConfigCases[] = {
    {"41 words on a line end the run before anything changes",
     with_config(kConfig + words(41), "~5IN"), {}, 2, "\n!Too many arguments!\n", {}, {}, {}},
    {"40 words on a line are taken", with_config(kConfig + words(40), "~5IN"), {}, 0, "",
     Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
    {"no rec names no persona and nothing changes", with_config("prec 1\nfuel 10\n", "~5IN"), {},
     2, "rec is 0", {}, {}, {}},
    {"rec past 32 bits keeps its low 16 bits",
     with_config("rec 4295032834\nprec 1\n", "~5IN"), {}, 0, "", Reply{0, 3, kAnnGrudge},
     kReplyOnly, {}},
    {"rec of 99999999999 is no trader", with_config("rec 99999999999\n", "~5IN"), {}, 2,
     "rec is -6145", {}, {}, {}},
    {"prec past the planets is refused", with_config("rec 2\nprec 151\n", "~5IN"), {}, 2,
     "prec is 151", {}, {}, {}},
    {"prec of -1 is refused", with_config("rec 2\nprec -1\n", "~5IN"), {}, 2, "prec is -1", {},
     {}, {}},
    {"a price past 32 bits keeps its low 32 bits",
     with_config(kConfig + "rent 4294967396\n", "~5AL 3 FU 3 FU"), {}, 0, "",
     Reply{0, 3, kRented}, kRental,
     [](TestGame& g) { EXPECT_EQ(g.planet(3).fuel_ore(), 990); }},
    {"a negative price is refused", with_config(kConfig + "rent -100\n", "~5AL 3 FU 3 FU"), {},
     0, "", Reply{0, 3, "~5I don't work at that price, {insult}!"}, kReplyOnly, {}},
    {"a negative hire is refused", with_config(kConfig + "hire -1\n", "~5FE 3 CR 151 Joanna"),
     {}, 0, "", Reply{0, 3, "~5I don't work at that price, {insult}!"}, kReplyOnly, {}},
    {"an unset unit price is not taken", with_config("rec 2\nprec 1\nrent 100\n", "~5AL 3 FU 3 FU"),
     {}, 0, "", Reply{0, 3, "~5I don't take fuel ore as payment, {insult}!"}, kReplyOnly, {}},
    {"a missing orvantis.cfg ends the run",
     [](TestGame& g) {
       std::filesystem::remove(g.path("orvantis.cfg"));
       g.post(3, "~5IN");
     },
     {}, 2, "\ncannot find/open orvantis.cfg\n", {}, {}, {}},
    {"a read-only orvantis.cfg is read",
     [](TestGame& g) {
       // Takes the write permission away from owner, group and others alike, so that the run can
       // open the file for reading and in no other way.
       std::filesystem::permissions(g.path("orvantis.cfg"), std::filesystem::perms::owner_write |
                                    std::filesystem::perms::group_write |
                                    std::filesystem::perms::others_write,
                                    std::filesystem::perm_options::remove);
       g.post(3, "~5IN");
     },
     {}, 0, "", Reply{0, 3, kAnnGrudge}, kReplyOnly,
     [](TestGame& g) {
       // Gives the owner the permission back at the end, since on Windows a file without it cannot
       // be deleted.
       std::filesystem::permissions(g.path("orvantis.cfg"), std::filesystem::perms::owner_write,
                                    std::filesystem::perm_options::add);
     }},
    {"a key by a longer word and a tax over 100 are said; nothing an IT sends arrives",
     with_config(kConfig + "planet 8000\ntax 150\n", "~5IT FU 10 3 4"), {}, 0,
     "orvantis.cfg line 15: \"planet\" is read as plan, the key it begins with.\n"
     "orvantis.cfg line 16: tax 150 is over 100 percent: a transfer then takes the whole shipment "
     "as tax and nothing arrives, though its reply says the goods were transferred.\n",
     Reply{0, 3, "Goods transferred from 3 to 4."}, {"gxsmf.dat", "gxdata.dat"},
     [](TestGame& g) {
       // With a tax of 150 percent the tax on 10 units would be 15, more than was sent, and it is
       // held at the shipment. So 10 leave planet 3, nothing reaches planet 4, and all 10 stand on
       // planet 1, which prec names as the persona's. No more than was sent may turn up anywhere.
       EXPECT_EQ(g.planet(3).fuel_ore(), 990);
       EXPECT_EQ(g.planet(4).fuel_ore(), 0);
       EXPECT_EQ(g.planet(1).fuel_ore(), 10);
     }},
    {"a name of 200 characters: its last characters are a piece of their own",
     with_config(kConfig + "name " + std::string(200, 'x') + "\n", "~5IN"), {}, 0,
     "Unknown option : xxxxxx\n", Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
    {"a line of 500 characters is read in pieces",
     with_config("name " + std::string(495, 'x') + "\n" + kConfig, "~5IN"), {}, 0,
     "Unknown option : xxxx", Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
    {"a comment line longer than a piece names no persona",
     with_config(kConfig + "; note " + std::string(191, '-') + " rec 3 old server\n", "~5IN"), {},
     0, "", Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
    {"bytes above 127 and zero bytes in orvantis.cfg",
     with_config(std::string("\xe9rec 7\n\x00\x01\xff\n", 11) + kConfig, "~5IN"), {}, 0,
     "Unknown option : \xe9rec", Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
};
INSTANTIATE_TEST_SUITE_P(Config, BadInput, testing::ValuesIn(kConfigCases), case_name);

// A message record whose length byte says more than its text field holds.
void post_overlong_length_byte(TestGame& g) {
  // The message is put together by hand because the point is a length byte that disagrees with the
  // text, which posting a string would not give.
  MessageRecord m;
  // Fills the length byte and all 160 characters, so it must come before the length is set to 255;
  // the other way round it would overwrite that byte with the letter.
  std::memset(m.bytes.data(), 'A', 161);
  m.bytes[0] = 255;
  m.set_to(2);
  m.set_from(3);
  gamedb::stamp_message(m, TestGame::fixed_local_time());
  // The record is appended by reading the whole file and writing it back, so it becomes the next
  // message behind any that are there. In the case that uses it, it is the first, and its reply is
  // expected in slot 0.
  std::string all = gxhost::read_file(g.path("gxsmf.dat"));
  all.append(reinterpret_cast<const char*>(m.bytes.data()), m.kSize);
  gxhost::write_file(g.path("gxsmf.dat"), all);
}

// The longest text a message holds. Its reply begins with 23 characters of its own, "What do you
// mean with `", and then quotes what follows the display code: of those 158 characters 137 still
// fit into 160. The closing quote and the insult fall off the end, so the expected reply is built
// with substr and has no placeholder.
const std::string kLongText = "~5Hello" + std::string(153, 'z');  // 160 characters

// Message texts: empty, short, full, bytes above 127, character 26 and tabs, odd senders.
const Case kTextCases[] = {
    {"an empty text is not recognised", ann_says(""), {}, 0, "",
     Reply{0, 3, "What do you mean with `', {insult}!"}, kReplyOnly, {}},
    {"a text of one character is not recognised", ann_says("~"), {}, 0, "",
     Reply{0, 3, "What do you mean with `', {insult}!"}, kReplyOnly, {}},
    {"a text of only the display code is not recognised", ann_says("~5"), {}, 0, "",
     Reply{0, 3, "What do you mean with `', {insult}!"}, kReplyOnly, {}},
    {"a text of 160 characters gets a reply cut to 160", ann_says(kLongText), {}, 0, "",
     Reply{0, 3, ("What do you mean with `" + kLongText.substr(2)).substr(0, 160)}, kReplyOnly,
     {}},
    {"a length byte above 160 is read as 160", post_overlong_length_byte, {}, 0, "",
     Reply{0, 3, ("What do you mean with `" + std::string(158, 'A')).substr(0, 160)},
     kReplyOnly, {}},
    {"bytes above 127 are quoted as they are", ann_says("~5\xc9\xe9\xff\x80 gr\xfc\xdf"), {}, 0,
     "", Reply{0, 3, "What do you mean with `\xc9\xe9\xff\x80 gr\xfc\xdf', {insult}!"},
     kReplyOnly, {}},
    {"bytes above 127 in a name match nobody", ann_says("~5IN \xe9\xe9\xff"), {}, 0, "",
     Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},
    {"character 26 ends the command word", ann_says("~5IN\x1aJoanna"), {}, 0, "",
     Reply{0, 4, "There are no ferrengi grudges against you.\n"}, kReplyOnly, {}},
    {"character 26 is left out of a quoted unknown command", ann_says("~5zz\x1aqq"), {}, 0, "",
     Reply{0, 3, "What do you mean with `zzqq', {insult}!"}, kReplyOnly, {}},
    {"tabs separate the words of a command", ann_says("~5AL\t3\tFU\t3\tFU"), {}, 0, "",
     Reply{0, 3, kRented}, kRental, {}},
    {"a tab ends a name", ann_says("~5IN Joanna\tAnn"), {}, 0, "",
     Reply{0, 4, "There are no ferrengi grudges against you.\n"}, kReplyOnly, {}},
    {"a message from trader 1 is left alone", [](TestGame& g) { g.post(1, "~5IN"); }, {}, 0, "",
     {}, {}, {}},
    {"a message from trader 0 is left alone", [](TestGame& g) { g.post(0, "~5IN"); }, {}, 0, "",
     {}, {}, {}},
    {"a message from trader -1 is left alone", [](TestGame& g) { g.post(-1, "~5IN"); }, {}, 0,
     "", {}, {}, {}},
    {"a message from beyond the traders is left alone",
     [](TestGame& g) { g.post(152, "~5IN"); }, {}, 0, "", {}, {}, {}},
};
INSTANTIATE_TEST_SUITE_P(MessageText, BadInput, testing::ValuesIn(kTextCases), case_name);

// A number word of a command at and past the edges of the tables, and the number the reply
// shows: 70000 keeps its low 16 bits, 4464.
const std::pair<const char*, int> kNumbers[] = {
    {"0", 0}, {"-1", -1}, {"1001", 1001}, {"32767", 32767}, {"70000", 4464}};

// Each command with "#" for a planet or sector number, and its reply with "#" for the number
// shown.
struct NumberWord {
  // The command and the reply must each contain one "#", which with_number replaces. The name,
  // with the number word behind it, becomes the name of the case, so no two rows may share it.
  const char* name;
  const char* command;
  const char* reply;
};
// Every row is a refusal, and number_cases pairs each with all of kNumbers and expects nothing but
// the reply to be written. A number added to kNumbers must therefore be refused by all these
// commands: 151, say, would not do, as it is no planet but is a sector.
const NumberWord kNumberWords[] = {
    {"AL work planet", "~5AL 3 FU # FU", "~5Planet # does not exist, {insult}!"},
    {"AL paying planet", "~5AL # FU 3 FU", "~5You do NOT own planet #, {insult}!"},
    {"FE guard sector", "~5FE 3 FU # Joanna", "~5No ferrengi wants to guard sector #."},
    {"FE paying planet", "~5FE # FU 151 Joanna",
     "~5You don't own planet #, are you silly, you {insult}!"},
    {"PL target planet", "~5PL 3 FU # Eden", "~5Planet # does not exist, {insult}!"},
    {"PL paying planet", "~5PL # FU 3 Eden", "~5You do NOT own planet #, {insult}!"},
    {"PO sector", "~5PO 3 FU # Dock", "~5Sector # does not have a port, {insult}!"},
    {"NE sector", "~5NE 3 FU # Dark Cloud", "~5I won't rename sector #, {insult}!"},
    {"IT source planet", "~5IT FU 10 # 4", "~5You do NOT own planet #, {insult}!"},
    {"IT destination planet", "~5IT FU 10 3 #", "~5Planet # does not exist, {insult}!"},
    {"PB planet", "~5PB #", "~5Planet # does not exist, {insult}!"},
};

// pattern with its "#" replaced by number.
std::string with_number(const std::string& pattern, const std::string& number) {
  // The pattern has to contain the mark. Without one, find gives npos, and npos + 1 wraps to 0, so
  // the result would be the whole pattern, the number and the whole pattern again, with no error
  // raised.
  const std::size_t at = pattern.find('#');
  return pattern.substr(0, at) + number + pattern.substr(at + 1);
}

// Planet and sector numbers at and past the edges of their tables in every command that takes
// one, long names, big numbers and amounts.
std::vector<Case> number_cases() {
  std::vector<Case> cases;
  for (const NumberWord& c : kNumberWords) {
    for (const auto& [word, n] : kNumbers) {
      // Eleven commands with five numbers each give 55 cases. The command gets the word as it is
      // typed and the reply gets the number it was read as, which differ for 70000: 70000 - 65536
      // = 4464.
      cases.push_back({std::string(c.name) + " " + word, ann_says(with_number(c.command, word)),
                       {}, 0, "", Reply{0, 3, with_number(c.reply, std::to_string(n))},
                       kReplyOnly, {}});
    }
  }
  // The first planet number past the table, whose last is 150. It is tried here and not through
  // kNumbers because the same number is a valid sector.
  cases.push_back({"AL work planet 151", ann_says("~5AL 3 FU 151 FU"), {}, 0, "",
                   Reply{0, 3, "~5Planet 151 does not exist, {insult}!"}, kReplyOnly, {}});
  cases.push_back({"AL paying planet 151", ann_says("~5AL 151 FU 3 FU"), {}, 0, "",
                   Reply{0, 3, "~5You do NOT own planet 151, {insult}!"}, kReplyOnly, {}});
  // The low 16 bits of 99999999999 are 59391, which as a signed number is 59391 - 65536 = -6145.
  // The reply shows that value, so the number was cut down before it was looked up and not clamped
  // or rejected as too long.
  cases.push_back({"AL paying planet 99999999999", ann_says("~5AL 99999999999 FU 3 FU"), {}, 0,
                   "", Reply{0, 3, "~5You do NOT own planet -6145, {insult}!"}, kReplyOnly, {}});
  // The inner side of the same edge: the last planet must still be accepted. It belongs to Ann as
  // well, so nothing but the number could make the command fail.
  cases.push_back({"AL work planet 150, the last record", ann_says("~5AL 3 FU 150 FU"), {}, 0, "",
                   Reply{0, 3, "~5Grik is now working on Farpoint with 10 holds."}, kRental, {}});
  // Sectors go on where planets end, so 151 is taken here although it is refused as a planet. The
  // check adds that the price was taken once, 1000 - 10 = 990.
  cases.push_back({"FE guard sector 151 is a sector", ann_says("~5FE 3 FU 151 Joanna"), {}, 0, "",
                   Reply{0, 3, "~5Quark is now working on JOANNA VEX from sector 151."}, kHire,
                   [](TestGame& g) { EXPECT_EQ(g.planet(3).fuel_ore(), 990); }});
  cases.push_back({"FE guard sector 10 is below the range", ann_says("~5FE 3 FU 10 Joanna"), {}, 0,
                   "", Reply{0, 3, "~5No ferrengi wants to guard sector 10."}, kReplyOnly, {}});

  // The longest names a message can carry: a 160-character text holds at most 158 after the
  // display code, so no name of 200 characters can arrive; these are cut to 79.
  const std::string long_name(146, 'q');
  // The command before the name takes 14 characters, so a name of 146 fills the message to its
  // last one. The reply quotes the first 79 of them in capitals, as the hunted name is cut to that
  // length and turned to upper case before it is looked up.
  cases.push_back({"FE hunted name of 146 characters", ann_says("~5FE 3 FU 151 " + long_name), {},
                   0, "",
                   Reply{0, 3, "~5Who in fedspace is " + std::string(79, 'Q') + ", {insult}!"},
                   kReplyOnly, {}});
  cases.push_back({"IN name of 155 characters", ann_says("~5IN " + std::string(155, 'q')), {}, 0,
                   "", Reply{0, 3, kAnnGrudge}, kReplyOnly, {}});
  // Five characters of command, 145 spaces and the ten of "Joanna Vex" make 160. The name lies
  // behind the 79 characters that are kept, so it is not found and the answer goes to Ann about
  // herself. A reply addressed to trader 4 would mean that the cut no longer happens.
  cases.push_back({"IN name of 155 characters ending in a trader's name",
                   ann_says("~5IN " + std::string(145, ' ') + "Joanna Vex"), {}, 0, "",
                   Reply{0, 3, kAnnGrudge}, kReplyOnly, {}});

  // Names in the files whose length byte says 255: a trader's is read as its slot's 41
  // characters, an alien's as its 25.
  const std::string long_ann = "Ann Rigel" + std::string(32, 'r');
  cases.push_back({"a trader's name with length byte 255",
                   [long_ann](TestGame& g) {
                     // The bytes are written directly so that the length and the text can
                     // disagree. "Ann Rigel" and 32 letters are 41 characters, and they fill the
                     // slot from byte 1 to byte 41. The hunted name "rigel" is found inside this
                     // name, and the reply must give all 41 characters and none of the fields
                     // behind them.
                     gamedb::TraderRecord t = g.trader(3);
                     t.bytes[0] = 255;
                     std::copy(long_ann.begin(), long_ann.end(), t.bytes.begin() + 1);
                     g.put_trader(3, t);
                     g.post(3, "~5FE 3 FU 151 rigel");
                   },
                   {}, 0, "",
                   Reply{0, 3, "~5Quark is now working on ANN RIGEL" + std::string(32, 'R') +
                                   " from sector 151."},
                   kHire, {}});
  cases.push_back({"an alien's name with length byte 255",
                   [](TestGame& g) {
                     // The length byte and 44 characters are 45 bytes, more than the name's slot
                     // of 26, so letters also stand directly behind the slot. A reader that trusts
                     // the length would run on into them; the expected name stops at 25
                     // characters, "Grik" and 21 more. The write ends well within the 76 bytes of
                     // record 1.
                     std::string name = "\xff" + std::string("Grik") + std::string(40, 'k');
                     gxhost::write_bytes(g.path("aliens.dat"), 76, name.data(), name.size());
                     g.post(3, "~5AL 3 FU 3 FU");
                   },
                   {}, 0, "",
                   Reply{0, 3,
                         "~5Grik" + std::string(21, 'k') + " is now working on Annwyn with 10 holds."},
                   kRental,
                   [](TestGame& g) {
                     // The file is compared whole, so the name is shown to be cut in the news as
                     // it is in the reply, and the rental is shown to have written one line and no
                     // more.
                     EXPECT_EQ(gxhost::read_file(g.path("gxopeng.dat")),
                               "~Z~Z~Z~5Grik" + std::string(21, 'k') +
                                   " was set to work by Ann Rigel.~Z~Z~Z\r\n");
                   }});

  // The same numbers in the naming, transfer and bank commands, and amounts of 0, -1 and past
  // 32 bits.
  const std::set<std::string> kRenamed = {"gxsmf.dat", "gxdata.dat"};
  cases.push_back({"PO on the last port", ann_says("~5PO 3 FU 151 Dock"), {}, 0, "",
                   Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) {
                     // The port is reached through sector 151, so the new name must land in record
                     // 400 of the ports and not in one numbered after the sector. Naming a port
                     // also sets its second text.
                     EXPECT_EQ(g.port(400).name(), "Dock");
                     EXPECT_EQ(g.port(400).text2(), " - Orvantis - ");
                   }});
  // The sector does name a port here, but one that the table does not have. It must be answered
  // like a sector with no port, and no record may be written for it.
  cases.push_back({"PO on a port past the table", ann_says("~5PO 3 FU 152 Dock"), {}, 0, "",
                   Reply{0, 3, "~5Sector 152 does not have a port, {insult}!"}, kReplyOnly, {}});
  cases.push_back({"PO on port -1", ann_says("~5PO 3 FU 153 Dock"), {}, 0, "",
                   Reply{0, 3, "~5Sector 153 does not have a port, {insult}!"}, kReplyOnly, {}});
  cases.push_back({"NE sector 151", ann_says("~5NE 3 FU 151 Dark Cloud"), {}, 0, "",
                   Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) { EXPECT_EQ(g.sector(151).name(), "Dark Cloud"); }});
  cases.push_back({"PL target planet 151", ann_says("~5PL 3 FU 151 Eden"), {}, 0, "",
                   Reply{0, 3, "~5Planet 151 does not exist, {insult}!"}, kReplyOnly, {}});
  cases.push_back({"PL on planet 150, the last record", ann_says("~5PL 3 FU 150 Eden"), {}, 0, "",
                   Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) { EXPECT_EQ(g.planet(150).name(), "Eden"); }});
  cases.push_back({"IT destination planet 151", ann_says("~5IT FU 10 3 151"), {}, 0, "",
                   Reply{0, 3, "~5Planet 151 does not exist, {insult}!"}, kReplyOnly, {}});
  cases.push_back({"PB planet 151", ann_says("~5PB 151"), {}, 0, "",
                   Reply{0, 3, "~5Planet 151 does not exist, {insult}!"}, kReplyOnly, {}});

  // Amounts: 0 and -1 are no transfer (not recognised), 99999999999 keeps its low 16 bits
  // (-6145) in IT and its low 32 bits (1215752191) in LO.
  for (const char* amount : {"0", "-1", "99999999999"}) {
    // The third amount belongs with the other two because its low 16 bits are negative, -6145. The
    // reply quotes just the command word, as for a command with a word left out, and nothing is
    // taken from the planet.
    cases.push_back({std::string("IT amount ") + amount,
                     ann_says(std::string("~5IT FU ") + amount + " 3 4"), {}, 0, "",
                     Reply{0, 3, "What do you mean with `IT', {insult}!"}, kReplyOnly, {}});
  }
  // The same cut gives a positive number here, 4464, so the command is understood and fails one
  // step later, against the 1000 units that the planet holds.
  cases.push_back({"IT amount 70000 is 4464, more than the planet holds",
                   ann_says("~5IT FU 70000 3 4"), {}, 0, "",
                   Reply{0, 3, "~5There are no 4464 units of fuel ore on Annwyn, {insult}!"},
                   kReplyOnly, {}});
  cases.push_back({"IT amount 32767 into a planet that cannot hold it",
                   [](TestGame& g) {
                     // Both planets have to be prepared for the refusal to come from the right
                     // test. Planet 3 holds 32767, so the 32766 asked for are there; planet 4
                     // holds 32000 and has room for 767 before a 16-bit count is full. Added
                     // without a test the sum would wrap to a negative stock. As the reply is all
                     // that may change, planet 3 must keep its goods too.
                     PlanetRecord p = g.planet(3);
                     p.set_fuel_ore(32767);
                     g.put_planet(3, p);
                     p = g.planet(4);
                     p.set_fuel_ore(32000);
                     g.put_planet(4, p);
                     g.post(3, "~5IT FU 32766 3 4");
                   },
                   {}, 0, "", Reply{0, 3, "~5Planet 4 cannot hold that much more, {insult}!"},
                   kReplyOnly, {}});
  const std::string kNothing = "The galactic bank is not interested in lending nothing.";
  cases.push_back({"LO 0", ann_says("~5LO 0"), {}, 0, "", Reply{0, 3, kNothing}, kReplyOnly, {}});
  cases.push_back({"LO -1 lends nothing", ann_says("~5LO -1"), {}, 0, "", Reply{0, 3, kNothing},
                   kReplyOnly, {}});
  // The lowest 32-bit number has no positive counterpart, so any step that negated it would
  // overflow. The case wants the same answer as for -1, and no sanitizer report.
  cases.push_back({"LO -2147483648 lends nothing", ann_says("~5LO -2147483648"), {}, 0, "",
                   Reply{0, 3, kNothing}, kReplyOnly, {}});
  // Cut to 32 bits the amount is 1215752191, still positive and far over the million that may be
  // lent, so it is refused for its size and not as a loan of nothing.
  cases.push_back({"LO 99999999999 is too much",
                   ann_says("~5LO 99999999999"), {}, 0, "",
                   Reply{0, 3,
                         "Your request could not be granted due to an excess of debt; you can "
                         "lend no    more than 1 million credits."},
                   kReplyOnly, {}});
  // 4295967296 - 4294967296 = 1000000, which is just the largest sum the bank lends, so this also
  // shows that the limit itself is granted.
  cases.push_back({"LO 4295967296 keeps its low 32 bits, 1000000", ann_says("~5LO 4295967296"),
                   {}, 0, "", Reply{0, 3, "The galactic bank has lent you 1000000 credits."},
                   {"gxsmf.dat", "galabank.dat", "gxloans.dat"},
                   [](TestGame& g) {
                     // Both files grow to the end of Ann's entry. The loan records of 10 bytes
                     // count from trader 0, so trader 3 ends at 4 * 10 = 40; the bank's entries of
                     // 6 bytes count from trader 1, so hers ends at 3 * 6 = 18.
                     EXPECT_EQ(gxhost::read_file(g.path("gxloans.dat")).size(), 40u);
                     EXPECT_EQ(gxhost::read_file(g.path("galabank.dat")).size(), 18u);
                   }});

  // Names longer than a record's 40 characters are cut to 40.
  const std::string name60(60, 'n');
  cases.push_back({"PL name of 60 characters", ann_says("~5PL 3 FU 4 " + name60), {}, 0, "",
                   Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) {
                     // The name keeps its first 40 characters, and the byte behind them and the
                     // planet's sector still hold what they held. Together the three lines show
                     // that the 60 characters were cut before they were stored.
                     EXPECT_EQ(g.planet(4).name(), std::string(40, 'n'));
                     EXPECT_EQ(g.planet(4).bytes[41], 0);  // the slot's own terminating zero
                     EXPECT_EQ(g.planet(4).sector(), 70);
                   }});
  cases.push_back({"NE name of 140 characters", ann_says("~5NE 3 FU 151 " + std::string(140, 'm')),
                   {}, 0, "", Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) {
                     EXPECT_EQ(g.sector(151).name(), std::string(40, 'm'));
                     // The second text of the sector stays empty, which it would not if the
                     // characters past the fortieth had been written on behind the name.
                     EXPECT_EQ(g.sector(151).text2(), "");
                   }});
  cases.push_back({"PO name of 140 characters", ann_says("~5PO 3 FU 151 " + std::string(140, 'p')),
                   {}, 0, "", Reply{0, 3, "~5I took 10 holds of ore from Annwyn."}, kRenamed,
                   [](TestGame& g) {
                     EXPECT_EQ(g.port(400).name(), std::string(40, 'p'));
                     EXPECT_EQ(g.port(400).text2(), " - Orvantis - ");
                   }});
  // A naming command with no name is not understood at all, so it is refused before the price is
  // considered.
  cases.push_back({"PL without a name is not recognised", ann_says("~5PL 3 FU 4"), {}, 0, "",
                   Reply{0, 3, "What do you mean with `PL', {insult}!"}, kReplyOnly, {}});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Numbers, BadInput, testing::ValuesIn(number_cases()), case_name);

// The exit status of a run refused at the start because of its input.
constexpr int kRefusedAtStart = 2;

// The length of a whole gxdata.dat.
constexpr std::uint64_t kDb = std::uint64_t{gamedb::kRecordCount} * gamedb::kRecordSize;

// Data files empty, one byte short, a record short, or of odd length.
std::vector<Case> data_file_cases() {
  // Makes a setup that changes a file's length by a number of bytes, below zero to cut and above
  // zero to lengthen. The length is taken when the setup runs, after the universe is made, and the
  // sum is formed in signed numbers so that a negative step works. The inner function copies the
  // arguments, since it is called after this one has returned.
  auto cut = [](const std::string& name, std::int64_t by, const std::string& text) {
    return [name, by, text](TestGame& g) {
      auto length = static_cast<std::int64_t>(file_size(g, name)) + by;
      resize_file(g, name, static_cast<std::uint64_t>(length));
      if (!text.empty()) g.post(3, text);
    };
  };
  // The counterpart for a file with nothing in it. As with cut, an empty text posts no message.
  auto emptied = [](const std::string& name, const std::string& text) {
    return [name, text](TestGame& g) {
      resize_file(g, name, 0);
      if (!text.empty()) g.post(3, text);
    };
  };
  std::vector<Case> cases = {
      {"gxdata.dat empty", emptied("gxdata.dat", "~5IN"), {}, 2,
       "Cannot allocate just a few bytes\n", {}, {}, {}},
      // A database of zero bytes holds no persona: nobody would serve or collect.
      {"gxdata.dat of 214452 zero bytes",
       [](TestGame& g) {
         // The blank file has the full length, so it passes the test of the size and is refused
         // for its content: the record of trader 2 has neither a name nor a location.
         gxhost::write_file(g.path("gxdata.dat"), std::string(kDb, '\0'));
         g.post(3, "~5IN");
       },
       {"maint"}, kRefusedAtStart,
       "orvantis.cfg line 1: rec is 2, but trader 2 of gxdata.dat holds no trader (no name, "
       "location 0): the persona is missing or the database is blank; nothing was changed.\n",
       {}, {}, {}},
      {"gxdata.dat of the header alone", cut("gxdata.dat", -static_cast<std::int64_t>(kDb - 126),
                                             "~5IN"),
       {}, kRefusedAtStart, "Cannot allocate just a few bytes\n", {}, {}, {}},
      // A database shorter than its 1702 records is damaged: refused before anything changes.
      {"gxdata.dat one byte short", cut("gxdata.dat", -1, "~5AL 150 FU 3 FU"), {},
       kRefusedAtStart, "gxdata.dat holds 214451 bytes, fewer than the 1702 records of 126 bytes "
       "(214452) of the game's database: it is damaged; nothing was changed.\n", {}, {}, {}},
      {"gxdata.dat 63 bytes short", cut("gxdata.dat", -63, "~5IN"), {"maint"}, kRefusedAtStart,
       "gxdata.dat holds 214389 bytes", {}, {}, {}},
      {"gxdata.dat a record short holding the persona's planet",
       [](TestGame& g) {
         // The persona's planet is moved to the last record, 150, and that record is then cut off:
         // 214452 - 126 = 214326 bytes. The refusal has to come from the file's length, before the
         // planet is looked for.
         gxhost::write_file(g.path("orvantis.cfg"), "rec 2\nprec 150\n");
         resize_file(g, "gxdata.dat", file_size(g, "gxdata.dat") - 126);
         g.post(3, "~5IN");
       },
       {}, kRefusedAtStart, "gxdata.dat holds 214326 bytes", {}, {}, {}},
      {"gxdata.dat cut to 1000 bytes", cut("gxdata.dat", 1000 - static_cast<std::int64_t>(kDb),
                                           "~5IN"),
       {"maint"}, kRefusedAtStart, "gxdata.dat holds 1000 bytes", {}, {}, {}},
      {"gxdata.dat a link to /dev/zero",
       [](TestGame& g) {
         // The file has to go first, as a link cannot be made at a name that is taken. The device
         // behind this link never comes to an end, so a program that followed it and read to the
         // end of the file would not finish; it must be refused for being a link.
         std::filesystem::remove(g.path("gxdata.dat"));
         std::filesystem::create_symlink("/dev/zero", g.path("gxdata.dat"));
         g.post(3, "~5IN");
       },
       {"maint"}, kRefusedAtStart,
       "gxdata.dat is a symbolic link; Orvantis writes no game file through a link", {}, {},
       [](TestGame& g) { EXPECT_TRUE(std::filesystem::is_symlink(g.path("gxdata.dat"))); },
       e2e::Platform::kPosix},
      {"gxdata.dat a directory",
       [](TestGame& g) {
         // A directory can stand at the name of a file and even be opened for reading on POSIX
         // systems, so the error has to be found and named rather than taken for an empty
         // database.
         std::filesystem::remove(g.path("gxdata.dat"));
         std::filesystem::create_directory(g.path("gxdata.dat"));
         g.post(3, "~5IN");
       },
       {"maint"}, kRefusedAtStart,
       "cannot find gxdata.dat.\ngxdata.dat cannot be opened: Is a directory.\n", {}, {}, {},
       e2e::Platform::kPosix},
      {"aliens.dat a symbolic link loop",
       [](TestGame& g) {
         // The link names itself, so following it can never reach a file. The message expected is
         // the one for links in general, which shows that the link was noticed before an attempt
         // to follow it.
         std::filesystem::remove(g.path("aliens.dat"));
         std::filesystem::create_symlink("aliens.dat", g.path("aliens.dat"));
         g.post(3, "~5IN");
       },
       {"maint"}, kRefusedAtStart,
       "aliens.dat is a symbolic link; Orvantis writes no game file through a link", {}, {}, {},
       e2e::Platform::kPosix},
      {"gxdata.dat of odd length", cut("gxdata.dat", 5, "~5AL 3 FU 3 FU"), {}, 0, "",
       Reply{0, 3, kRented}, kRental,
       [](TestGame& g) { EXPECT_EQ(file_size(g, "gxdata.dat"), kDb + 5); }},

      {"ferrengi.dat empty, IN", emptied("ferrengi.dat", "~5IN"), {}, 1,
       "ferrengi.dat holds fewer than 41 records", {}, {}, {}},
      {"ferrengi.dat one byte short, IN", cut("ferrengi.dat", -1, "~5IN"), {}, 1,
       "ferrengi.dat holds fewer than 41 records", {}, {}, {}},
      // The hire is made from record 1, and the short roster is still reported.
      {"ferrengi.dat a record short, FE", cut("ferrengi.dat", -70, "~5FE 3 FU 151 Joanna"), {}, 1,
       "cannot read record 40 of ferrengi.dat",
       Reply{0, 3, "~5Quark is now working on JOANNA VEX from sector 151."}, kHire, {}},
      {"ferrengi.dat empty, FE", emptied("ferrengi.dat", "~5FE 3 FU 151 Joanna"), {}, 1,
       "ferrengi.dat",
       Reply{0, 3, "~5I couldn't dig the ferrengifile! Tell your sysop THAT, {insult}!"},
       kReplyOnly, [](TestGame& g) { EXPECT_EQ(g.planet(3).fuel_ore(), 1000); }},
      {"ferrengi.dat of odd length, IN", cut("ferrengi.dat", 3, "~5IN"), {}, 0, "",
       Reply{0, 3, kAnnGrudge}, kReplyOnly, {}},

      {"aliens.dat empty, AL", emptied("aliens.dat", "~5AL 3 FU 3 FU"), {}, 1, "aliens.dat",
       Reply{0, 3, "~5I couldn't check out the aliensfile, tell your sysop THAT, {insult}!"},
       kReplyOnly, [](TestGame& g) { EXPECT_EQ(g.planet(3).fuel_ore(), 1000); }},
      {"aliens.dat one byte short, AL finds record 1 first",
       cut("aliens.dat", -1, "~5AL 3 FU 3 FU"),
       {}, 1, "cannot read record 40 of aliens.dat", Reply{0, 3, kRented}, kRental, {}},
      {"aliens.dat a record short, no alien free",
       [](TestGame& g) {
         // 41 records of 76 bytes less one leave records 0 to 39, so a scan that goes through the
         // whole roster fails at record 40.
         resize_file(g, "aliens.dat", 41 * 76 - 76);
         AlienRecord none;  // record 1 no longer qualifies: the scan runs into the short end
         gxhost::write_bytes(g.path("aliens.dat"), 76, none.bytes.data(), 76);
         g.post(3, "~5AL 3 FU 3 FU");
       },
       {}, 1, "aliens.dat",
       Reply{0, 3, "~5I couldn't check out the aliensfile, tell your sysop THAT, {insult}!"},
       kReplyOnly, {}},
      {"aliens.dat of odd length, AL", cut("aliens.dat", 7, "~5AL 3 FU 3 FU"), {}, 0, "",
       Reply{0, 3, kRented}, kRental, {}},

      {"gxsmf.dat empty", {}, {}, 0, "", {}, {}, {}},
      {"gxsmf.dat one byte short: the partial record is not walked",
       [](TestGame& g) {
         // Both messages are posted before the cut, which takes the last byte of the second: 371
         // bytes are one whole record and 185 bytes. The first is answered in its place. As
         // gxsmf.dat may change in this case, the size is what shows that the rest was neither
         // completed nor dropped.
         g.post(3, "~5IN");
         g.post(3, "~5IN Joanna");
         resize_file(g, "gxsmf.dat", 2 * 186 - 1);
       },
       {}, 0, "", Reply{0, 3, kAnnGrudge}, kReplyOnly,
       [](TestGame& g) { EXPECT_EQ(file_size(g, "gxsmf.dat"), 2u * 186 - 1); }},
      {"gxsmf.dat with 10 stray bytes: two records walked",
       [](TestGame& g) {
         // 382 bytes hold two whole records and 10 bytes over. The two messages get replies to
         // different traders, 4 in slot 0 and 3 in slot 1, so the case shows that both were walked
         // and that neither reply was put at the end of the file.
         g.post(3, "~5IN Joanna");
         g.post(3, "~5IN");
         resize_file(g, "gxsmf.dat", 2 * 186 + 10);
       },
       {}, 0, "", Reply{1, 3, kAnnGrudge}, kReplyOnly,
       [](TestGame& g) {
         EXPECT_EQ(g.message(0).to(), 4);
         EXPECT_EQ(file_size(g, "gxsmf.dat"), 2u * 186 + 10);
       }},
  };
  return cases;
}
INSTANTIATE_TEST_SUITE_P(DataFiles, BadInput, testing::ValuesIn(data_file_cases()), case_name);


// The bank's files: galabank.dat in the interest pass and LO, gxloans.dat in collection, LO
// and PB, fedbount.dat when a bounty is put on a debtor. The game is on day 100; Ann (3)
// owes 20000 credits from a loan of day 100 - overdue.
std::string hex_bytes(const std::string& hex) {
  // Reads pairs of hexadecimal digits with one character between them, which is why it steps by
  // three. The separator is skipped without being looked at: pairs written without one would be
  // misread. A separator at the very end does no harm, as the loop wants two characters to be
  // left.
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

const std::string k999 = hex_bytes("8a 00 00 00 c0 79");   // 999 credits
// 999 * 1.005 = 1003.995, and the account is expected to hold 1003: the fraction is dropped and
// not rounded. The interest cases set intr 50 for this half percent.
const std::string k1003 = hex_bytes("8a 00 00 00 c0 7a");  // 999 with 0.5 % interest
// Ann's loan record: day 85 or 90, 20000 credits owed (the double 0x40d3880000000000).
const std::string kOwed20000 = hex_bytes("00 00 00 00 00 88 d3 40");
// The bounty on Ann after one maintenance at 1 %: 20200 / 20 = 1010 credits.
const std::string kBountyOnAnn = hex_bytes("01 00 01 00 03 00 00 00 8a 00 00 00 80 7c");

// Makes a setup with the bank's files on day 100: three accounts of 999 credits each and a loan
// file of four records, in which Ann's, the last, is filled when overdue is 0 or more and left
// blank for -1. The function more runs at the end, so that it can cut, remove or replace what was
// just laid down.
std::function<void(TestGame&)> bank_game(const std::string& config, int overdue,
                                         std::function<void(TestGame&)> more) {
  return [config, overdue, more](TestGame& g) {
    gxhost::write_file(g.path("orvantis.cfg"), config);
    gamedb::StateRecord state(g.record(1));
    state.set_current_day(100);
    g.put_record(1, state);
    gxhost::write_file(g.path("galabank.dat"), k999 + k999 + k999);
    std::string loans(40, '\0');
    if (overdue >= 0) {
      // Ann's record begins at 3 * 10 = 30 with the day in two bytes, of which just the lower is
      // set, and the sum owed takes the eight bytes from 32 on. With 15 days overdue the day is
      // 85, with 10 it is 90. The day must stay below 256 for this to hold.
      loans[30] = static_cast<char>(100 - overdue);
      loans.replace(32, 8, kOwed20000);
    }
    gxhost::write_file(g.path("gxloans.dat"), loans);
    if (more) more(g);
  };
}

std::vector<Case> bank_file_cases() {
  // Each of the two configurations switches on one of the bank's passes, so a case on one file is
  // not disturbed by the demands of the other pass.
  const std::string interest = kConfig + "intr 50\n";
  const std::string collection = kConfig + "loan 100\n";
  // The persona's day stamp changes gxdata.dat in every maintenance of day 100.
  const std::set<std::string> kInterest = {"gxdata.dat", "galabank.dat"};
  // All that a collection may touch, from the notice to the bounty. A mere warning leaves
  // fedbount.dat as it is, and the set allows that too.
  const std::set<std::string> kCollection = {"gxdata.dat", "gxloans.dat", "gxsmf.dat",
                                             "convo.dat", "fedbount.dat"};
  // Sets a length outright, where cut in the tables above changes it by a step. A file made longer
  // is filled with zero bytes, so galabank.dat at 20 bytes has its 18 and two zeros.
  auto sized = [](const std::string& name, std::uint64_t n) {
    return [name, n](TestGame& g) { resize_file(g, name, n); };
  };
  auto bank_is = [](std::string bytes) {
    return [bytes](TestGame& g) {
      EXPECT_TRUE(gxhost::read_file(g.path("galabank.dat")) == bytes);
    };
  };
  // Ann's notice, appended behind the messages already there, at a record boundary.
  auto notice_at = [](std::uint64_t slot, std::string text) {
    return [slot, text](TestGame& g) {
      // A file that is a whole number of records long is half of the proof that the notice starts
      // at a boundary; reading it whole at its slot is the other half.
      EXPECT_EQ(gxhost::read_file(g.path("gxsmf.dat")).size() % 186, 0u);
      ASSERT_GT(g.message_count(), slot);
      MessageRecord m = g.message(slot);
      EXPECT_EQ(m.to(), 3);
      EXPECT_EQ(m.from(), 2);
      EXPECT_EQ(m.text(), text);
      EXPECT_EQ(m.bytes[165], 11);
      EXPECT_EQ(m.bytes[177], 8);
    };
  };
  // One day's collection at loan 100, which is 1 percent, adds 200 to the 20000 owed before the
  // notice is written, so the notice names the new sum.
  const std::string kWarning = "Please pay back your debt of 20200 credits!";
  auto bounty_file_is = [](std::string bytes) {
    return [bytes](TestGame& g) {
      EXPECT_TRUE(gxhost::read_file(g.path("fedbount.dat")) == bytes)
          << gxhost::read_file(g.path("fedbount.dat")).size() << " bytes";
    };
  };

  return {
      {"galabank.dat empty stays empty", bank_game(interest, -1, sized("galabank.dat", 0)),
       {"maint"}, 0, "", {}, kInterest, bank_is("")},
      // A partial entry at the end is damage: reported, and kept byte for byte.
      {"galabank.dat of 20 bytes keeps its 3 entries and the 2 bytes after them",
       bank_game(interest, -1, sized("galabank.dat", 20)),
       {"maint"}, 1, "galabank.dat ends in a partial entry: 2 bytes after its 3 entries", {},
       kInterest, bank_is(k1003 + k1003 + k1003 + std::string(2, '\0'))},  // grown with zeros
      {"galabank.dat one byte short keeps its 2 whole entries and the 5 bytes after them",
       bank_game(interest, -1, sized("galabank.dat", 17)), {"maint"}, 1,
       "galabank.dat ends in a partial entry: 5 bytes after its 2 entries", {}, kInterest,
       bank_is(k1003 + k1003 + k999.substr(0, 5))},
      // What the bank's passes need is tried before the maintenance changes anything.
      {"galabank.dat missing at maintenance",
       bank_game(interest, -1,
                 [](TestGame& g) { std::filesystem::remove(g.path("galabank.dat")); }),
       {"maint"}, kRefusedAtStart, "cannot open galabank.dat for update; the savings interest "
       "(intr) needs it. Maintenance was refused; nothing was changed.\n", {}, {},
       [](TestGame& g) { EXPECT_FALSE(gxhost::file_exists(g.path("galabank.daf"))); }},
      {"galabank.dat a FIFO at maintenance",
       bank_game(interest, -1,
                 [](TestGame& g) {
                   std::filesystem::remove(g.path("galabank.dat"));
                   // Opening a FIFO can wait for a partner at its other end, so a run that opened
                   // this one like an ordinary file might hang. The kind of the file has to be
                   // looked at first.
                   ASSERT_EQ(e2e::make_fifo(g.path("galabank.dat")), true);
                 }),
       {"maint"}, kRefusedAtStart, "galabank.dat is not a regular file", {}, {}, {},
       e2e::Platform::kPosix},
      // galabank.daf, through which earlier versions replaced galabank.dat, is no longer made:
      // whatever is at that name is left alone, and the interest is paid in place.
      {"a directory at galabank.daf is left alone at maintenance",
       bank_game(interest, -1,
                 [](TestGame& g) { std::filesystem::create_directory(g.path("galabank.daf")); }),
       {"maint"}, 0, "", {}, kInterest,
       [](TestGame& g) {
         EXPECT_TRUE(std::filesystem::is_directory(g.path("galabank.daf")));
         EXPECT_TRUE(gxhost::read_file(g.path("galabank.dat")) == k1003 + k1003 + k1003);
       },
       e2e::Platform::kPosix},
      {"a FIFO at galabank.daf is left alone at maintenance",
       bank_game(interest, -1,
                 [](TestGame& g) { ASSERT_EQ(e2e::make_fifo(g.path("galabank.daf")), true); }),
       {"maint"}, 0, "", {}, kInterest,
       [](TestGame& g) {
         EXPECT_TRUE(std::filesystem::is_fifo(g.path("galabank.daf")));
         EXPECT_TRUE(gxhost::read_file(g.path("galabank.dat")) == k1003 + k1003 + k1003);
       },
       e2e::Platform::kPosix},
      {"galabank.daf left by an earlier version is left alone",
       bank_game(interest, -1,
                 [](TestGame& g) { gxhost::write_file(g.path("galabank.daf"), "leftover"); }),
       {"maint"}, 0, "", {}, kInterest,
       [](TestGame& g) {
         EXPECT_EQ(gxhost::read_file(g.path("galabank.daf")), "leftover");
         EXPECT_TRUE(gxhost::read_file(g.path("galabank.dat")) == k1003 + k1003 + k1003);
       }},
      {"galabank.dat missing without intr: the maintenance runs",
       bank_game(kConfig, -1,
                 [](TestGame& g) { std::filesystem::remove(g.path("galabank.dat")); }),
       {"maint"}, 0, "", {}, {"gxdata.dat"}, {}},
      {"gxloans.dat missing at maintenance",
       bank_game(collection, 10,
                 [](TestGame& g) { std::filesystem::remove(g.path("gxloans.dat")); }),
       {"maint"}, kRefusedAtStart, "cannot open gxloans.dat for update; debt collection (loan) "
       "needs it. Maintenance was refused; nothing was changed.\n", {}, {}, {}},
      {"fedbount.dat a symbolic link loop at maintenance",
       bank_game(collection, 15,
                 [](TestGame& g) {
                   // Nothing has to be removed first, as neither the universe nor bank_game makes
                   // a fedbount.dat. The link is found although no other case needs that file to
                   // exist before the run.
                   std::filesystem::create_symlink("fedbount.dat", g.path("fedbount.dat"));
                 }),
       {"maint"}, kRefusedAtStart,
       "fedbount.dat is a symbolic link; Orvantis writes no game file through a link", {}, {}, {},
       e2e::Platform::kPosix},
      {"galabank.dat missing at LO",
       bank_game(kConfig, -1,
                 [](TestGame& g) {
                   std::filesystem::remove(g.path("galabank.dat"));
                   g.post(3, "~5LO 500");
                 }),
       {}, 1, "galabank.dat", Reply{0, 3, "The galactic bank is closed, inform your sysop!"},
       kReplyOnly, {}},
      {"galabank.dat empty at LO: the account is made",
       bank_game(kConfig, -1,
                 [](TestGame& g) {
                   // Emptied after bank_game has filled it. The loan of 999 then has to make Ann's
                   // account, the third, with 12 zero bytes in front of it for the two accounts
                   // before hers.
                   resize_file(g, "galabank.dat", 0);
                   g.post(3, "~5LO 999");
                 }),
       {}, 0, "", Reply{0, 3, "The galactic bank has lent you 999 credits."},
       {"gxsmf.dat", "galabank.dat", "gxloans.dat"},
       bank_is(std::string(12, '\0') + k999)},

      {"gxloans.dat empty: no debtor", bank_game(collection, 10, sized("gxloans.dat", 0)),
       {"maint"}, 0, "", {}, {"gxdata.dat"}, {}},
      {"gxloans.dat one byte short: the partial record is passed over",
       bank_game(collection, 10, sized("gxloans.dat", 39)), {"maint"}, 0, "", {}, {"gxdata.dat"},
       {}},
      {"gxloans.dat of odd length: the debtor is warned",
       bank_game(collection, 10, sized("gxloans.dat", 43)), {"maint"}, 0, "", {}, kCollection,
       [notice_at, kWarning](TestGame& g) {
         // notice_at makes the check and the second pair of parentheses runs it at once. The 43
         // bytes are four records and 3 bytes over; the debtor in record 3 is found, and the bytes
         // behind her are still there afterwards.
         notice_at(0, kWarning)(g);
         EXPECT_EQ(file_size(g, "gxloans.dat"), 43u);
       }},
      {"gxloans.dat missing at PB",
       bank_game(kConfig, -1,
                 [](TestGame& g) {
                   std::filesystem::remove(g.path("gxloans.dat"));
                   g.post(3, "~5PB 3");
                 }),
       {}, 1, "gxloans.dat", Reply{0, 3, "The galactic bank is closed, inform your sysop!"},
       kReplyOnly, [](TestGame& g) { EXPECT_EQ(g.planet(3).credits(), 50000); }},
      {"gxloans.dat one byte short at PB: the debt in the partial record reads as none",
       bank_game(kConfig, 5,
                 [](TestGame& g) {
                   // Record 3 needs bytes 30 to 39, and the last of them is cut away. The partial
                   // record counts as no debt, so nothing is paid and the reserves stay at 50000.
                   // Settling it writes the record out whole, which brings the file back to 40
                   // bytes, now all zero.
                   resize_file(g, "gxloans.dat", 39);
                   g.post(3, "~5PB 3");
                 }),
       {}, 0, "", Reply{0, 3, "Debt fulfilled, Annwyn's reserves: 50000."},
       {"gxsmf.dat", "gxdata.dat", "gxloans.dat"},
       [](TestGame& g) {
         EXPECT_EQ(gxhost::read_file(g.path("gxloans.dat")), std::string(40, '\0'));
       }},

      // A ledger record that no trader's loan can have made is reported on one line and left
      // alone: nobody who is no trader is sent a notice or gets a bounty, no debt below zero
      // or past 32 bits pays anybody anything.
      {"gxloans.dat of 500 random bytes", bank_game(collection, -1, [](TestGame& g) {
         // The generator's output for a given seed is laid down by the C++ standard, so the same
         // 50 records of noise are made on every platform and a failure can be repeated.
         std::mt19937 bytes(20);
         std::string noise(500, '\0');
         for (char& b : noise) b = static_cast<char>(bytes() & 0xff);
         gxhost::write_file(g.path("gxloans.dat"), noise);
       }),
       {"maint"}, 1, "gxloans.dat is damaged: ", {}, kCollection,
       [](TestGame& g) {
         // The noise must not turn into mail: a notice may go to traders 2 to 151 and to nobody
         // else.
         for (std::uint64_t k = 0; k < g.message_count(); ++k) {
           EXPECT_GE(g.message(k).to(), 2) << "notice " << k << ": " << g.message(k).text();
           EXPECT_LE(g.message(k).to(), 151) << "notice " << k << ": " << g.message(k).text();
         }
         const std::string bounties = gxhost::read_file(g.path("fedbount.dat"));
         // Starts at 14 to pass over the zero record at the head of the file and takes whole
         // records only. The debtor is a 16-bit number with its low byte first: the low byte is
         // read unsigned and the high one signed, so a number below zero stays below zero and
         // fails the range instead of looking like a large trader number.
         for (std::size_t at = 14; at + 14 <= bounties.size(); at += 14) {
           const int debtor = static_cast<unsigned char>(bounties[at + 4]) |
                              static_cast<signed char>(bounties[at + 5]) << 8;
           EXPECT_GE(debtor, 2) << "bounty at " << at;
           EXPECT_LE(debtor, 151) << "bounty at " << at;
         }
         for (int p : {3, 150}) {  // Ann's planets: nothing is ever added to them
           const PlanetRecord pl = g.planet(p);
           // A seizure takes from these stocks, so each may have fallen from 1000 but not below
           // zero, and none may have risen: a damaged debt must not be paid out in goods.
           for (int held : {pl.fuel_ore(), pl.organics(), pl.equipment(), pl.fighters(),
                            pl.shields()}) {
             EXPECT_GE(held, 0) << "planet " << p;
             EXPECT_LE(held, 1000) << "planet " << p;
           }
           EXPECT_LE(pl.credits(), 50000) << "planet " << p;
         }
       }},
      {"gxloans.dat of 32768 records: only the traders' are collected",
       bank_game(collection, 15, [](TestGame& g) {
         std::string loans = gxhost::read_file(g.path("gxloans.dat"));
         // The record that stands for nobody's debt is a copy of Ann's own, so it is damaged in no
         // way but by where it stands in the file. Whether a trader has that number is the one
         // thing that can set the two apart.
         const std::string nobodys = loans.substr(30, 10);  // 20000 since day 85, as Ann's
         std::string all;
         // Records 2 to 151 are the traders', and all of them but Ann's are blank. The rest are
         // 32768 - 150 = 32618 bad records, of which five are described, so 32613 more are
         // counted. The last record is 32767, the highest number that 16 signed bits can hold, so
         // the walk has to get past it without wrapping round.
         for (int k = 0; k < 32768; ++k) {
           all += k == 3 ? loans.substr(30, 10)
                  : k >= 2 && k <= 151 ? std::string(10, '\0') : nobodys;
         }
         gxhost::write_file(g.path("gxloans.dat"), all);
       }),
       {"maint"}, 1,
       "gxloans.dat is damaged: 32618 records hold what no trader's loan can have made (record "
       "0: 20000 owed since day 85 by no trader; record 1: 20000 owed since day 85 by no trader; "
       "record 152: 20000 owed since day 85 by no trader; record 153: 20000 owed since day 85 by "
       "no trader; record 154: 20000 owed since day 85 by no trader; and 32613 more); they are "
       "left alone.\n", {}, kCollection,
       [bounty_file_is](TestGame& g) {
         EXPECT_EQ(g.message_count(), 1u);
         EXPECT_EQ(g.message(0).to(), 3);
         bounty_file_is(std::string(14, '\0') + kBountyOnAnn)(g);
         const std::string loans = gxhost::read_file(g.path("gxloans.dat"));
         ASSERT_EQ(loans.size(), 327680u);
         // The records on both sides of the traders' range and the last of the file. Each must
         // still hold day 85 and 20000, with no interest added and no new day set.
         for (int k : {0, 1, 152, 32767}) {
           EXPECT_EQ(loans.substr(static_cast<std::size_t>(k) * 10, 10),
                     hex_bytes("55 00") + kOwed20000) << "record " << k;
         }
       }},
      {"gxloans.dat with a debt below zero at PB: the planet gets nothing",
       bank_game(kConfig, -1, [](TestGame& g) {
         // Ann's record again, at byte 30, with day 85 and a debt below zero. If it were settled
         // like any other debt, paying -500 would add 500 credits to the planet; the bank must
         // answer that it is closed and leave both files as they were.
         gxhost::write_bytes(g.path("gxloans.dat"), 30,
                             hex_bytes("55 00 00 00 00 00 00 40 7f c0 ").data(), 10);  // -500
         g.post(3, "~5PB 3");
       }),
       {}, 1, "gxloans.dat is damaged: 1 record holds what no trader's loan can have made "
       "(record 3: -500 owed, below zero); it is left alone.\n",
       Reply{0, 3, "The galactic bank is closed, inform your sysop!"}, kReplyOnly,
       [](TestGame& g) { EXPECT_EQ(g.planet(3).credits(), 50000); }},

      {"gxsmf.dat with stray bytes: the notice starts at a record boundary",
       bank_game(collection, 10,
                 [](TestGame& g) {
                   // This message goes to Ann and not to the persona, so it is not answered and
                   // keeps slot 0. The stray bytes begin at 186, where slot 1 would start.
                   g.post(4, "~5hello Ann", 3);
                   const std::string stray(10, '\x07');
                   gxhost::write_bytes(g.path("gxsmf.dat"), 186, stray.data(), stray.size());
                 }),
       {"maint"}, 0, "", {}, kCollection,
       [notice_at, kWarning](TestGame& g) {
         notice_at(2, kWarning)(g);
         std::string base = gxhost::read_file(g.path("gxsmf.dat"));
         // The 10 stray bytes are kept and filled up with 176 zeros to a full record, which puts
         // the notice at 2 * 186 = 372, in slot 2.
         EXPECT_EQ(base.substr(186, 186), std::string(10, '\x07') + std::string(176, '\0'));
       }},

      {"fedbount.dat missing: made with its zero record", bank_game(collection, 15, {}),
       {"maint"}, 0, "", {}, kCollection, bounty_file_is(std::string(14, '\0') + kBountyOnAnn)},
      {"fedbount.dat empty (its making was cut short): the zero record comes first",
       bank_game(collection, 15,
                 [](TestGame& g) { gxhost::write_file(g.path("fedbount.dat"), ""); }),
       {"maint"}, 0, "", {}, kCollection,
       bounty_file_is(std::string(14, '\0') + kBountyOnAnn)},
      {"fedbount.dat one byte short: the bounty starts at a record boundary",
       bank_game(collection, 15,
                 [](TestGame& g) {
                   // One byte is wanting to the 14 of a record, so one zero is added and the
                   // bounty starts at 14. The odd value of the old bytes shows that they were kept
                   // and not replaced by a fresh zero record.
                   gxhost::write_file(g.path("fedbount.dat"), std::string(13, '\x07'));
                 }),
       {"maint"}, 0, "", {}, kCollection,
       bounty_file_is(std::string(13, '\x07') + std::string(1, '\0') + kBountyOnAnn)},
      {"fedbount.dat of odd length: the bounty starts at a record boundary",
       bank_game(collection, 15,
                 [](TestGame& g) {
                   // 19 bytes reach into the second record, so 9 zeros carry the file to 28 and
                   // the bounty becomes the third record.
                   gxhost::write_file(g.path("fedbount.dat"), std::string(19, '\x07'));
                 }),
       {"maint"}, 0, "", {}, kCollection,
       bounty_file_is(std::string(19, '\x07') + std::string(9, '\0') + kBountyOnAnn)},
  };
}
INSTANTIATE_TEST_SUITE_P(BankFiles, BadInput, testing::ValuesIn(bank_file_cases()), case_name);

// Maintenance over records that hold what the game never writes: rented aliens working for
// planets that do not exist, ferrengi guarding sectors that do not exist, the persona's
// planet in a sector past the table, warps leading nowhere.
const std::string kMaintConfig = kConfig + "move\nleave 100\nlmin 10\nlmax 20\nrepp 100\nrepn 0\n";

// A rented alien in record 2 of aliens.dat, working for planet p.
std::function<void(TestGame&)> alien_working_for(std::int16_t p) {
  return [p](TestGame& g) {
    // The record is built from an empty one and put at record 2, so the free alien in record 1
    // stays. All but the work planet is plausible, which leaves that number as the one thing that
    // can go wrong in the maintenance.
    AlienRecord a;
    a.set_lstring(0, 26, 25, "Vrax");
    gamedb::mark(a);
    a.set_renter(3);
    a.set_work_planet(p);
    a.set_colony_goods(7);
    a.set_tag(5);
    a.set_saved_tag(5);
    a.set_sector(40);
    a.set_holds(10);
    gxhost::write_bytes(g.path("aliens.dat"), 2 * 76, a.bytes.data(), 76);
  };
}

// A hired ferrengi in record 2 of ferrengi.dat, guarding sector s and hunting trader t.
std::function<void(TestGame&)> ferrengi_guarding(std::int16_t s, std::int16_t t) {
  return [s, t](TestGame& g) {
    // The hired counterpart, likewise beside the free ferrengi in record 1. The sector guarded and
    // the trader hunted are both given by the caller, so that a case can spoil one and leave the
    // other valid.
    FerrengiRecord f;
    f.set_lstring(0, 26, 25, "Nog");
    gamedb::mark(f);
    f.set_hirer(3);
    f.set_guard_sector(s);
    f.set_hunted_trader(t);
    f.set_tag(2);
    f.set_saved_tag(2);
    f.set_sector(90);
    f.set_condition1(1);
    gxhost::write_bytes(g.path("ferrengi.dat"), 2 * 70, f.bytes.data(), 70);
  };
}

// The persona's planet standing in sector s, whose warps are ws.
std::function<void(TestGame&)> persona_planet_in(std::int16_t s, std::vector<std::int16_t> ws) {
  return [s, ws](TestGame& g) {
    gxhost::write_file(g.path("orvantis.cfg"), kMaintConfig);
    PlanetRecord pl = g.planet(1);
    pl.set_sector(s);
    g.put_planet(1, pl);
    // The warps are written just when the sector exists: for 1001 or -1 there is no record to read
    // or change, and the planet alone carries the bad number. The list fills the warps from the
    // first on and leaves the others as they are, so it must not be longer than the record has
    // warps.
    if (gamedb::sector_record(s)) {
      gamedb::SectorRecord sec = g.sector(s);
      for (std::size_t i = 0; i < ws.size(); ++i) sec.set_warp(static_cast<int>(i), ws[i]);
      g.put_sector(s, sec);
    }
  };
}

std::vector<Case> maintenance_cases() {
  const std::set<std::string> kMaint = {"gxdata.dat", "aliens.dat", "ferrengi.dat",
                                        "gxopeng.dat", "convo.dat"};
  std::vector<Case> cases;
  // Zero, a negative number, the first past the last planet and the largest that 16 bits hold. The
  // empty set of files that may change makes this stricter than the other maintenance cases: not
  // even aliens.dat may be written.
  for (std::int16_t p : std::initializer_list<std::int16_t>{0, -1, 151, 32767}) {
    // Nothing to deliver to: no record is written, no news is told.
    cases.push_back({"maint: a rented alien works for planet " + std::to_string(p),
                     alien_working_for(p), {"maint"}, 0, "", {}, {}, {}});
  }
  for (std::int16_t s : std::initializer_list<std::int16_t>{0, -1, 1001, 32767}) {
    // The trader hunted is a real one, so the sector is the one bad number. Here the maintenance
    // does write: the roster and the news may change, but gxdata.dat may not, which shows that no
    // sector was touched for a guard with nowhere to stand.
    cases.push_back({"maint: a hired ferrengi guards sector " + std::to_string(s),
                     ferrengi_guarding(s, 3), {"maint"}, 0, "", {}, {"ferrengi.dat", "gxopeng.dat"},
                     {}});
  }
  // The reverse of the cases above: a sector that exists and a hunted trader that does not.
  cases.push_back({"maint: a hired ferrengi hunts trader 32767", ferrengi_guarding(100, 32767),
                   {"maint"}, 0, "", {}, {"ferrengi.dat", "gxopeng.dat"}, {}});
  for (std::int16_t s : std::initializer_list<std::int16_t>{-1, 1001, 32767}) {
    // The configuration set by this setup lets aliens and ferrengi move and has rumours told, so
    // each step that starts from the persona's planet meets a sector outside the table.
    cases.push_back({"maint: the persona's planet in sector " + std::to_string(s),
                     persona_planet_in(s, {}), {"maint"}, 0, "", {}, kMaint, {}});
  }
  cases.push_back({"maint: warps to no sector", persona_planet_in(50, {0}), {"maint"}, 0, "", {},
                   kMaint, {}});
  // One warp below the table, one past it and one at the largest 16-bit number, all in a sector
  // that exists, so the bad numbers are met while its neighbours are followed.
  cases.push_back({"maint: warps past the table", persona_planet_in(50, {-5, 2000, 32767}),
                   {"maint"}, 0, "", {}, kMaint, {}});
  // The single warp leads back to where it starts, so a search that follows warps has to end by
  // its own count or marks and not by running out of new sectors.
  cases.push_back({"maint: a warp back to itself", persona_planet_in(5, {5}), {"maint"}, 0, "", {},
                   kMaint, {}});
  // The rumour's DEBUG line is still open when convo.dat cannot be opened: the failure
  // starts a line of its own, and the DEBUG line is ended as it is.
  cases.push_back({"maint: a failure after a DEBUG line left open starts its own line",
                   [](TestGame& g) {
                     // The configuration has rumours without the movement of the rosters, and the
                     // program is run with debug. The expected text joins the DEBUG line and the
                     // error by a single newline, so both an error stuck to the end of that line
                     // and an empty line between them would fail.
                     gxhost::write_file(g.path("orvantis.cfg"), kConfig + "repp 100\nrepn 0\n");
                     gamedb::SectorRecord sec = g.sector(20);
                     sec.set_fighter_owner(-1);
                     sec.set_fighters(500);
                     g.put_sector(20, sec);
                     // A convo.dat that cannot be opened: a directory in its place.
                     std::filesystem::remove(g.path("convo.dat"));
                     // The check at the end of the case finds the directory still there: the
                     // failed opening must not have replaced it with a file. Status 1 and not 2 is
                     // expected, because the trouble comes up after the maintenance has started.
                     std::filesystem::create_directory(g.path("convo.dat"));
                   },
                   {"maint", "debug"}, 1,
                   "\nDEBUG : Searching for ferrengi clouds\ncannot open convo.dat for update", {},
                   kMaint,
                   [](TestGame& g) { EXPECT_TRUE(std::filesystem::is_directory(g.path("convo.dat"))); }});
  cases.push_back({"maint: aliens.dat empty",
                   [](TestGame& g) {
                     // The configuration with movement is needed for the maintenance to turn to
                     // the roster. The roster is emptied rather than removed, so the file can be
                     // opened and the trouble shows when its first record is read.
                     gxhost::write_file(g.path("orvantis.cfg"), kMaintConfig);
                     resize_file(g, "aliens.dat", 0);
                   },
                   {"maint"}, 1, "aliens.dat", {}, kMaint, {}});
  cases.push_back({"maint: ferrengi.dat empty",
                   [](TestGame& g) {
                     // The same for the other roster. The run ends with status 1, so an unreadable
                     // roster is reported as trouble during the maintenance and does not refuse it
                     // at the start as a damaged gxdata.dat would.
                     gxhost::write_file(g.path("orvantis.cfg"), kMaintConfig);
                     resize_file(g, "ferrengi.dat", 0);
                   },
                   {"maint"}, 1, "ferrengi.dat", {}, kMaint, {}});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Maintenance, BadInput, testing::ValuesIn(maintenance_cases()), case_name);

// clang-format on

}  // namespace
