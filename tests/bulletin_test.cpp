// The callers' bulletins end to end: a night of the built program on a small game (a port
// renamed, a debtor under a bounty whose name holds an escape code), its bulletins read as a
// caller's terminal would show them and drawn by ansilove; a link at the name, a name that
// would lead out of the game directory, a dry run, --bulletin PATH alone and --check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gamedb/record.h"
#include "tests/harness.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;

constexpr long long kNight = 1798000000;  // 2026-12-23, 08:26:40 UTC
constexpr const char* kConfig =
    "rec 2\nprec 3\nfuel 20\norg 30\nequ 45\ncol 50\nshld 10\nfght 25\nplan 5000\nport 10000\n"
    "nebu 20000\nrent 15000\nhire 25000\ntax 10\nintr 50\nloan 100\nbackups 0\n";

// The persona (2) with planet 3 in sector 900; Kirk (4) owns planet 12 with 5000 fuel ore
// and asks to rename the port of sector 500; trader 3, whose name holds an escape sequence
// and a byte of code page 437, has owed 120000 credits for 16 days on game day 100.
class Bulletin : public ::testing::Test {
 public:
  Bulletin() : game(std::string(kConfig) + "bulletin zormenth\n") {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(100);
    game.put_record(1, state);
    game.add_planet(3, "Menth Prime", 900, 2);
    game.add_trader(3, "Dark\x1b[2Jstar\x82", 40);
    game.add_trader(4, "Kirk", 41);
    game.add_planet(12, "Haven", 40, 4);
    gamedb::PlanetRecord haven = game.planet(12);
    haven.set_fuel_ore(5000);
    game.put_planet(12, haven);
    gamedb::SectorRecord s;
    s.set_port(7);
    game.put_sector(500, s);
    gamedb::PortRecord p;
    p.set_name("Old Port");
    game.put_port(7, p);
    std::uint8_t loan[10] = {84, 0};
    const double owed = 120000.0;
    std::memcpy(&loan[2], &owed, 8);
    test_support::write_bytes(game.path("gxloans.dat"), 3 * 10, loan, 10);
    game.post(4, "~2PO 12 FU 500 Vega");
  }

  std::string read(const std::string& name) const {
    return test_support::read_file(game.path(name));
  }

  test_support::TestGame game;
};

// The lines of a text whose every line ends with CR LF (a bare LF or CR fails the test).
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a last line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
    at = end + 2;
  }
  return lines;
}

const std::regex kSgr("\x1b\\[[0-9;]*m");

// The ANSI bulletin's text before its SUB, and its SAUCE record.
struct AnsiParts {
  std::string text;
  std::string sauce;
};
AnsiParts ansi_parts(const std::string& ans) {
  EXPECT_GE(ans.size(), 129u);
  const std::size_t sub = ans.size() - 129;
  EXPECT_EQ(ans[sub], '\x1a');
  return {ans.substr(0, sub), ans.substr(sub + 1)};
}

std::string find_ansilove() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const fs::path p = fs::path(dirs.substr(at, end - at)) / "ansilove";
    std::error_code ec;
    if (end > at && fs::is_regular_file(p, ec)) return p.string();
    at = end + 1;
  }
  return {};
}

std::uint32_t big_endian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST_F(Bulletin, ANightLeavesBothBulletinsAsACallerShouldSeeThem) {
  const e2e::Ran r = e2e::orvantis_at(kNight, game.dir(), {"maint"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string asc = read("zormenth.asc");
  const std::string ans = read("zormenth.ans");
  ASSERT_FALSE(asc.empty());
  ASSERT_FALSE(ans.empty());
  EXPECT_FALSE(test_support::file_exists(game.path("zormenth.ans.new")));
  EXPECT_FALSE(test_support::file_exists(game.path("zormenth.asc.new")));

  // The plain one: printable ASCII, 79 columns at most, and what the night did.
  const std::vector<std::string> lines = crlf_lines(asc);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) EXPECT_TRUE(c >= 32 && c <= 126) << line;
  }
  for (const char* want : {
           "| #:. ZOR MENTH'S BULLETIN                                   game day 100 .:# |",
           "  PO  rename a port        10000 credits    e.g. PO 2 FU 12 Orvantia",
           "  IT  ship goods                 10% tax    e.g. IT FU 500 2 104",
           "  SH  shields       100 credits a shield    e.g. 10000 credits = 100 SH",
           "  A loan costs 1.00% a night on what is owed. Counted from your last loan:",
           "  * Port of sector 500    is now called Vega",
           // Owed after tonight's interest, and the bounty posted tonight (a twentieth).
           "  Dark?[2Jstar?                                    121200        6060  hunted",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  }
  // The persona's planet moves so that players must look for it: its sector is not told.
  EXPECT_EQ(asc.find("900"), std::string::npos);

  // The ANSI one: colours alone, the same lines, the name's code page 437 byte kept.
  const AnsiParts parts = ansi_parts(ans);
  ASSERT_GE(parts.text.size(), 4u);
  EXPECT_EQ(parts.text.substr(parts.text.size() - 4), "\x1b[0m");
  const std::string plain = std::regex_replace(parts.text, kSgr, "");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << "an escape that is no colour";
  EXPECT_NE(plain.find("Dark?[2Jstar\x82 "), std::string::npos);
  const std::vector<std::string> ansi_lines = crlf_lines(plain);
  ASSERT_EQ(ansi_lines.size(), lines.size());
  for (const std::string& line : ansi_lines) EXPECT_LE(line.size(), 79u);
  EXPECT_EQ(parts.sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(parts.sauce.substr(42, 20), "Zor Menth           ");
  EXPECT_EQ(parts.sauce.substr(62, 20), "Orvantis            ");
  EXPECT_EQ(parts.sauce.substr(82, 8), "20261223");
  EXPECT_EQ(parts.sauce.substr(94, 2), "\x01\x01");
  EXPECT_EQ(static_cast<unsigned char>(parts.sauce[96]), 80);
  EXPECT_EQ(static_cast<unsigned char>(parts.sauce[98]), lines.size());
}

TEST_F(Bulletin, AnsiloveDrawsItEightyColumnsWideAndALineARow) {
  // ansilove is a program of this machine: a cross build's tests run under an emulator or
  // wine, which cannot start it.
  if (!std::string(PROGRAM_EMULATOR).empty() || !e2e::posix_files()) {
    GTEST_SKIP() << "ansilove is run in the native build only";
  }
  const std::string ansilove = find_ansilove();
  if (ansilove.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "ansilove is missing in CI";
    GTEST_SKIP() << "ansilove is not installed, so the bulletin is not drawn "
                    "(apt-get install ansilove; .ci/run installs it)";
  }
  ASSERT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
  const std::size_t lines = crlf_lines(read("zormenth.asc")).size();
  const std::string png = game.path("zormenth.png");
  const e2e::Ran drawn =
      e2e::run_program(ansilove, {"-o", png, game.path("zormenth.ans")}, game.dir());
  ASSERT_EQ(drawn.status, 0) << drawn.out << drawn.err;
  const std::string picture = test_support::read_file(png);
  ASSERT_GE(picture.size(), 24u);
  ASSERT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  ASSERT_EQ(picture.substr(12, 4), "IHDR");
  const std::uint32_t width = big_endian(picture, 16), height = big_endian(picture, 20);
  // ansilove draws a column 8 pixels wide (9 with its VGA spacing) and a row 16 high.
  EXPECT_TRUE(width == 80 * 8 || width == 80 * 9) << width;
  EXPECT_EQ(height, lines * 16) << lines << " lines";
}

TEST_F(Bulletin, TheBulletinIsTheGamesButOnlyItsOwnerMayWriteIt) {
  if (!e2e::posix_files()) GTEST_SKIP() << "the modes are POSIX's";
  fs::permissions(game.path("gxdata.dat"), fs::perms(0664));
  test_support::write_file(game.path("zormenth.asc"), "an old one");
  fs::permissions(game.path("zormenth.asc"), fs::perms(0666));
  ASSERT_EQ(e2e::orvantis_at(kNight, game.dir(), {"maint"}).status, 0);
  for (const char* name : {"zormenth.ans", "zormenth.asc"}) {
    EXPECT_EQ(fs::status(game.path(name)).permissions(), fs::perms(0644)) << name;
  }
  EXPECT_NE(read("zormenth.asc"), "an old one");
}

TEST_F(Bulletin, ALinkAtTheNameIsNeitherFollowedNorReplaced) {
  if (!e2e::posix_files()) GTEST_SKIP() << "the case makes a symbolic link";
  test_support::TempDir elsewhere;
  const std::string target = elsewhere.file("shadow");
  test_support::write_file(target, "root's");
  fs::create_symlink(target, game.path("zormenth.ans"));
  const e2e::Ran r = e2e::orvantis_at(kNight, game.dir(), {"maint"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the bulletin zormenth.ans is a symbolic link: it is not followed, and "
                       "the bulletin is not written."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test_support::read_file(target), "root's");
  EXPECT_TRUE(fs::is_symlink(game.path("zormenth.ans")));
  EXPECT_FALSE(read("zormenth.asc").empty());  // the other one is written
  // --check says so before a night meets it.
  const e2e::Ran checked = e2e::orvantis(game.dir(), {"--check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("orvantis: the bulletin zormenth.ans is a symbolic link: a run does "
                             "not follow it and does not write the bulletin.\n"),
            std::string::npos)
      << checked.err;
}

TEST_F(Bulletin, ANameThatLeadsOutOfTheGameDirectoryWritesNone) {
  test_support::write_file(game.path("orvantis.cfg"),
                           std::string(kConfig) + "bulletin ../zormenth\n");
  const e2e::Ran r = e2e::orvantis_at(kNight, game.dir(), {"maint"});
  EXPECT_NE(r.err.find("orvantis.cfg line 18: the bulletin name \"../zormenth\" holds a slash"),
            std::string::npos)
      << r.err;
  const fs::path parent = fs::path(game.dir()).parent_path();
  EXPECT_FALSE(fs::exists(parent / "zormenth.ans"));
  EXPECT_FALSE(fs::exists(parent / "zormenth.asc"));
  for (const auto& [name, bytes] : test_support::snapshot(game.dir())) {
    EXPECT_EQ(name.find("zormenth"), std::string::npos) << name;
  }
  const e2e::Ran checked = e2e::orvantis(game.dir(), {"--check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("orvantis.cfg line 18: the bulletin name"), std::string::npos);
}

TEST_F(Bulletin, ADryRunSaysWhatItWouldWriteAndWritesNone) {
  const e2e::Ran r = e2e::orvantis_at(kNight, game.dir(), {"--dry-run", "maint"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err,
      std::regex("orvantis: dry run: the bulletins zormenth\\.ans and zormenth\\.asc \\([0-9]+ "
                 "lines\\) would be written; none is\\.\n")))
      << r.err;
  EXPECT_FALSE(test_support::file_exists(game.path("zormenth.ans")));
  EXPECT_FALSE(test_support::file_exists(game.path("zormenth.asc")));
}

TEST_F(Bulletin, BulletinPathAloneReadsTheGameAndTellsNoNews) {
  test_support::TempDir board;
  const auto before = test_support::snapshot(game.dir());
  const e2e::Ran r = e2e::orvantis(game.dir(), {"--bulletin", board.file("logon")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test_support::snapshot(game.dir()).size(), before.size() + 2);  // zormenth.*
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(test_support::read_file(game.path(name)), bytes) << name;
  }
  const std::string asc = test_support::read_file(board.file("logon.asc"));
  EXPECT_EQ(asc, read("zormenth.asc"));
  EXPECT_NE(asc.find("  No news tonight: this bulletin was made without a run.\r\n"),
            std::string::npos);
  // No interest charged and no bounty posted yet: the debt as it stands, and a twentieth.
  EXPECT_NE(
      asc.find("  Dark?[2Jstar?                                    120000        6000  hunted\r\n"),
      std::string::npos)
      << asc;
  EXPECT_EQ(ansi_parts(test_support::read_file(board.file("logon.ans"))).sauce.substr(0, 7),
            "SAUCE00");
  // A folder that is not there: said, and nothing else is written.
  const e2e::Ran missing = e2e::orvantis(game.dir(), {"--bulletin", board.file("no/logon")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("logon.ans"), std::string::npos) << missing.err;
}

}  // namespace
