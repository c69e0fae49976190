// Players' control characters, end to end: a trader name and command texts that carry escape
// sequences (a terminal title, hidden text, a cleared screen), bells, line ends and DEL. The
// console shows each in caret notation, the echo on standard output and every line on
// standard error (here both are pipes, as in a log); the names PL, PO and NE store and the
// news leave them out. A tab and the bytes from 128 up pass unchanged, and so do the game's
// tilde codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "service/insult.h"
#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using gamedb::AlienRecord;
using gamedb::PlanetRecord;
using test_support::TestGame;

const std::string kConfig =
    "rec 2\nprec 1\nfuel 10\norg 10\nequ 10\ncol 10\nshld 1\nfght 10\n"
    "plan 100\nport 100\nnebu 100\nrent 100\nhire 100\ntax 10\n";

// Sets the terminal's title and rings the bell.
const std::string kAnn = "Ann\x1b]0;owned\x07Rigel";
const std::string kAnnShown = "Ann^[]0;owned^GRigel";

// A command no code matches: it hides text, forges an echo line in a log, and carries DEL, a
// tab, a byte of code page 437 and a tilde code.
const std::string kForged = "XX \x1b[8mhid\x1b[0m\r\nMessage to 2:\x7f\ttab \x82~1";
const std::string kForgedShown = "XX ^[[8mhid^[[0m^M^JMessage to 2:^?\ttab \x82~1";

// Ann (trader 3) owns planet 3 in sector 60; sector 151 holds port 400; one free alien whose
// name, read from aliens.dat, carries an escape sequence too.
void make_universe(TestGame& g) {
  g.add_trader(2, "Zor Menth", 1050);
  g.add_trader(3, kAnn, 60);
  g.add_planet(1, "Zorhome", 50, 2);
  PlanetRecord pl = g.planet(3);
  pl.set_name("Annwyn");
  pl.set_sector(60);
  pl.set_owner(3);
  pl.set_fuel_ore(1000);
  g.put_planet(3, pl);
  gamedb::SectorRecord sec = g.sector(151);
  sec.set_port(400);
  g.put_sector(151, sec);
  AlienRecord alien;
  alien.set_lstring(0, 26, 25, "Gr\x1b[5mik");
  alien.set_sector(70);
  alien.set_holds(5);
  alien.set_tag(9);
  test_support::write_bytes(g.path("aliens.dat"), 1 * AlienRecord::kSize, alien.bytes.data(),
                            AlienRecord::kSize);
}

// Ann's commands, in the order of the message base.
const std::vector<std::string> kCommands = {
    "~5" + kForged,
    "~5PL 3 FU 3 Ev\x1b[2Jil\x07",       // planet 3 becomes Ev[2Jil
    "~5PO 3 FU 151 P\x7fo\x1brt",        // port 400 becomes Port
    "~5NE 3 FU 60 Dark\x07 Nebula\x1b",  // sector 60 becomes Dark Nebula
    "~5PL 3 FU 3 \x1b\x07\x7f",          // a name of control characters alone is no name
    "~5AL 3 FU 3 FU",                    // the news names the alien and Ann
    "~5LO 100",                          // its DEBUG line names Ann
};

void post_commands(TestGame& g) {
  for (const std::string& text : kCommands) g.post(3, text);
}

// The bytes of text that are control characters but the line feed and the tab, each shown.
std::string raw_control_characters(const std::string& text) {
  std::string found;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 || b == 127) && c != '\n' && c != '\t') found += std::to_string(b) + " ";
  }
  return found;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// The length byte and the characters of a record's name, as the game reads them.
std::string stored_name(const gamedb::GameRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), 1 + r.bytes[0]);
}

// What the console shows of the commands: out and err of one run.
void expect_caret_notation(const std::string& out, const std::string& err, const char* where) {
  EXPECT_EQ(raw_control_characters(out), "") << where << "\n" << out;
  EXPECT_EQ(raw_control_characters(err), "") << where << "\n" << err;
  EXPECT_EQ(count(out, "\nMessage from " + kAnnShown + ":\n"), kCommands.size()) << where;
  EXPECT_NE(out.find("\nMessage from " + kAnnShown + ":\n" + kForgedShown +
                     "\nMessage to 3:\n"
                     "What do you mean with `" +
                     kForgedShown + "', "),
            std::string::npos)
      << where << "\n"
      << out;
  // The forged echo line is no line of its own: only the real replies start one.
  EXPECT_EQ(count(out, "\nMessage to 2:"), 0u) << where << "\n" << out;
  EXPECT_NE(err.find("\nDEBUG : Request for a loan of 100 credits by " + kAnnShown + ".\n"),
            std::string::npos)
      << where << "\n"
      << err;
}

TEST(ControlCharacters, TheConsoleShowsThemInCaretNotationInALogAsOnATerminal) {
  TestGame log(kConfig);
  make_universe(log);
  post_commands(log);
  const e2e::Ran o = e2e::orvantis(log.dir(), {"debug"});  // its streams are pipes
  EXPECT_EQ(o.status, 0) << o.err;
  expect_caret_notation(o.out, o.err, "in a log");

  // The run in this process takes its error stream for a terminal.
  TestGame terminal(kConfig);
  make_universe(terminal);
  post_commands(terminal);
  EXPECT_EQ(terminal.run({"debug"}), 0) << terminal.err();
  expect_caret_notation(terminal.out(), terminal.err(), "on a terminal");
}

TEST(ControlCharacters, StoredNamesAndTheNewsLeaveThemOut) {
  TestGame g(kConfig);
  make_universe(g);
  post_commands(g);
  const e2e::Ran o = e2e::orvantis(g.dir());
  ASSERT_EQ(o.status, 0) << o.err;

  EXPECT_EQ(stored_name(g.planet(3)),
            "\x07"
            "Ev[2Jil");
  EXPECT_EQ(stored_name(g.port(400)),
            "\x04"
            "Port");
  EXPECT_EQ(stored_name(g.sector(60)),
            "\x0b"
            "Dark Nebula");
  // PL, PO, NE and AL took 10 holds each; the name of control characters alone took nothing.
  EXPECT_EQ(g.planet(3).fuel_ore(), 960);
  const std::string no_name = g.message(4).text();
  EXPECT_EQ(no_name.rfind("What do you mean with `PL', ", 0), 0u) << no_name;
  EXPECT_EQ(test_support::read_file(g.path("gxopeng.dat")),
            "~Z~Z~Z~5Gr[5mik was set to work by Ann]0;ownedRigel.~Z~Z~Z\r\n");
}

TEST(ControlCharacters, TheDryRunsReportShowsThemInCaretNotation) {
  TestGame g(kConfig);
  make_universe(g);
  post_commands(g);
  const e2e::Ran o = e2e::orvantis(g.dir(), {"--dry-run"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(raw_control_characters(o.err), "") << o.err;
  EXPECT_NE(
      o.err.find("    record 0, reply to trader 3: What do you mean with `" + kForgedShown + "', "),
      std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("    ~Z~Z~Z~5Gr[5mik was set to work by Ann]0;ownedRigel.~Z~Z~Z\n"),
            std::string::npos)
      << o.err;
}

}  // namespace
