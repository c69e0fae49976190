// The gxhost command line, run in-process on real directories.
#include "gxhost/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gamedb/message_record.h"
#include "tests/support/test_game.h"

namespace gxhost {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::TempDir;
using test_support::TestGame;

// Runs gxhost_main inside the test process on temporary directories and checks the exit status,
// both streams and the bytes left in the files. gx is the way in: it gives a call fresh streams
// and a fixed local time and hands everything back as a Result. The tests make a game with new,
// change it with further commands and read it back, either raw or through show and messages. Calls
// that must be refused are also checked for leaving no game behind.
struct Result {
  int status;
  std::string out, err;
};

// The fixed time is what stamps a posted message 06/06/05 14h 22m 31s, the text the tests look
// for.
Result gx(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  int status = gxhost_main(words, out, err, [] { return TestGame::fixed_local_time(); });
  return {status, out.str(), err.str()};
}

TEST(GxhostCli, NewMakesAGameOnceAndPostReachesThePersona) {
  TempDir tmp;
  std::string dir = tmp.path() + "/game";
  // The persona is not the default 2, so an option that was ignored would show.
  Result made = gx({"new", dir, "--seed", "11", "--persona", "9"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("Zor Menth is trader 9"), std::string::npos) << made.out;
  EXPECT_EQ(read_file(dir + "/gxdata.dat").size(), 1702u * 126u);

  std::string before = read_file(dir + "/gxdata.dat");
  // The status alone would not reveal a file that was overwritten before the failure, so the bytes
  // are compared as well.
  Result again = gx({"new", dir});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(read_file(dir + "/gxdata.dat"), before) << "an existing game is never overwritten";

  // A new game can have messages already. The posted one is therefore found by counting: it is
  // record had, at byte had * 186.
  std::uint64_t had = read_file(dir + "/gxsmf.dat").size() / 186;
  Result posted = gx({"post", dir, "5", "LO 5000"});
  ASSERT_EQ(posted.status, 0) << posted.err;
  std::string base = read_file(dir + "/gxsmf.dat");
  ASSERT_EQ(base.size(), (had + 1) * 186);
  gamedb::MessageRecord m;
  std::copy_n(base.begin() + static_cast<std::ptrdiff_t>(had * 186), 186, m.bytes.begin());
  EXPECT_EQ(m.text(), "~2LO 5000");
  EXPECT_EQ(m.from(), 5);
  EXPECT_EQ(m.to(), 9) << "the persona of the directory's orvantis.cfg";
  EXPECT_EQ(m.date(), "06/06/05");

  Result shown = gx({"messages", dir, "--to", "9"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Without --codes the listing drops the "~2" that post put in front.
  EXPECT_NE(shown.out.find("to 9 (Zor Menth), 06/06/05 14h 22m 31s\n  LO 5000\n"),
            std::string::npos)
      << shown.out;

  // A text that starts with "~" gets no "~2", and --to takes the place of the configured persona.
  Result elsewhere = gx({"post", dir, "5", "~5hello", "--to", "7"});
  ASSERT_EQ(elsewhere.status, 0);
  Result coded = gx({"messages", dir, "--to", "7", "--codes"});
  EXPECT_NE(coded.out.find("  ~5hello\n"), std::string::npos) << coded.out;
}

TEST(GxhostCli, SeedDecidesTheGame) {
  TempDir tmp;
  ASSERT_EQ(gx({"new", tmp.path() + "/a", "--seed", "3"}).status, 0);
  ASSERT_EQ(gx({"new", tmp.path() + "/b", "--seed", "3"}).status, 0);
  ASSERT_EQ(gx({"new", tmp.path() + "/c", "--seed", "4"}).status, 0);
  for (const char* f : {"gxdata.dat", "aliens.dat", "ferrengi.dat", "gxsmf.dat", "orvantis.cfg"}) {
    EXPECT_EQ(read_file(tmp.path() + "/a/" + f), read_file(tmp.path() + "/b/" + f)) << f;
  }
  // Without this, a seed that had no effect would pass the loop above.
  EXPECT_NE(read_file(tmp.path() + "/a/gxdata.dat"), read_file(tmp.path() + "/c/gxdata.dat"));
}

// The seed is a whole 32-bit unsigned number on every platform, long of 32 or 64 bits.
TEST(GxhostCli, TheLargestSeedIsTakenAsItIs) {
  TempDir tmp;
  Result made = gx({"new", tmp.path() + "/g", "--seed", "4294967295"});
  ASSERT_EQ(made.status, 0) << made.err;
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit number. Finding it in the output shows
  // that it was neither cut nor made negative.
  EXPECT_NE(made.out.find("(seed 4294967295)"), std::string::npos) << made.out;
}

TEST(GxhostCli, LoanBankRentAndHireWriteTheirFiles) {
  TempDir tmp;
  std::string dir = tmp.path() + "/g";
  ASSERT_EQ(gx({"new", dir}).status, 0);
  EXPECT_EQ(gx({"loan", dir, "4", "2500.5", "170"}).status, 0);
  // Trader 4's record follows the empty ones of 0 to 3, four times 10 bytes. The day 170 is AA 00,
  // and 2500.5 is the double 40A3890000000000 in hex, lowest byte first.
  EXPECT_EQ(read_file(dir + "/gxloans.dat"),
            std::string(40, '\0') + std::string("\xaa\0\0\0\0\0\0\x89\xa3\x40", 10));
  EXPECT_EQ(gx({"bank", dir, "1", "100"}).status, 0);
  // The balance is a six-byte real with its exponent in the first byte: 87 in hex is 135, less 129
  // gives 2^6 = 64. The last byte, 48 in hex, adds the fraction 72 / 128, and 64 * 1.5625 = 100.
  EXPECT_EQ(read_file(dir + "/galabank.dat").substr(0, 6), std::string("\x87\0\0\0\0\x48", 6));
  EXPECT_EQ(gx({"rent", dir, "5", "3", "12", "EQ"}).status, 0);
  // Alien 5 starts at byte 380, and its marker is at 406 behind a length byte of 7.
  EXPECT_EQ(read_file(dir + "/aliens.dat").substr(5 * 76 + 26, 8), "\x07ZorRent");
  // EQ is stored as its bit, 4.
  EXPECT_EQ(read_file(dir + "/aliens.dat")[5 * 76 + 40], 4);
  EXPECT_EQ(gx({"hire", dir, "6", "3", "500", "12"}).status, 0);
  EXPECT_EQ(read_file(dir + "/ferrengi.dat").substr(6 * 70 + 26, 8), "\x07ZorHire");
  // Reads the record back through the program, which ties the SECTOR word to the field that show
  // calls guard_sector.
  Result shown = gx({"show", dir, "ferrengi", "6"});
  EXPECT_NE(shown.out.find("guard_sector: 500\n"), std::string::npos) << shown.out;
}

TEST(GxhostCli, DayMovesTheGamesDayOnByOneOrByN) {
  TempDir tmp;
  std::string dir = tmp.path() + "/g";
  ASSERT_EQ(gx({"new", dir}).status, 0);
  // Byte 230 is offset 104 of record 1, with records of 126 bytes. Each call reads the file anew,
  // so it sees the change made by the last command.
  auto day_bytes = [&] { return read_file(dir + "/gxdata.dat").substr(230, 2); };
  const std::string first = day_bytes();
  const int start =
      static_cast<unsigned char>(first[0]) | (static_cast<unsigned char>(first[1]) << 8);
  std::string before = read_file(dir + "/gxdata.dat");

  Result one = gx({"day", dir});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "The game's day is now " + std::to_string(start + 1) + " (it was " +
                         std::to_string(start) + ").\n");
  Result more = gx({"day", dir, "10"});
  ASSERT_EQ(more.status, 0) << more.err;
  // One day from the call without N and ten from the other.
  const int now = start + 11;
  EXPECT_EQ(day_bytes(), std::string({static_cast<char>(now & 0xff), static_cast<char>(now >> 8)}));
  std::string after = read_file(dir + "/gxdata.dat");
  // With the new day put into the old copy, a difference can only come from some other byte having
  // changed.
  before.replace(230, 2, day_bytes());
  EXPECT_EQ(after, before) << "only the day's two bytes change";
  Result shown = gx({"show", dir, "state"});
  EXPECT_NE(shown.out.find("current_day: " + std::to_string(now) + "\n"), std::string::npos)
      << shown.out;

  // 32767 is allowed as N, so the words are accepted and it is the resulting day that is refused:
  // status 1 and not 2, with the file unchanged.
  Result past = gx({"day", dir, "32767"});
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.out, "");
  EXPECT_EQ(read_file(dir + "/gxdata.dat"), after);
}

TEST(GxhostCli, WordsItDoesNotUnderstandGetTheUsage) {
  TempDir tmp;
  // Several cases differ in where they fail. "-V" stands first and is an unknown command, "-s" is
  // an unknown option, "--seed -1" is taken as a value and fails its range, and 40000 does not fit
  // 16 bits. "-hello" is refused as an option because no "--" comes before it.
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate", tmp.path()},
      {"new"},
      {"new", tmp.path(), "extra"},
      {"new", tmp.path(), "--seed"},
      {"new", tmp.path(), "--seed", "-1"},
      {"new", tmp.path(), "--seed", "4294967296"},
      {"new", tmp.path(), "--persona", "152"},
      {"new", tmp.path(), "--colour", "red"},
      {"new", tmp.path(), "-s", "5"},
      {"-V"},
      {"post", tmp.path(), "5", "-hello"},
      {"post", tmp.path(), "5"},
      {"post", tmp.path(), "five", "LO 5"},
      {"post", tmp.path(), "40000", "LO 5"},
      {"show", tmp.path(), "planet"},
      {"show", tmp.path(), "planet", "12x"},
      {"loan", tmp.path(), "3", "lots", "1"},
      {"rent", tmp.path(), "0", "3", "12", "FU"},
      {"rent", tmp.path(), "1", "3", "12", "CR"},
      {"day"},
      {"day", tmp.path(), "-1"},
      {"day", tmp.path(), "32768"},
      {"day", tmp.path(), "a week"},
      {"day", tmp.path(), "1", "2"},
  };
  for (const auto& words : cases) {
    Result r = gx(words);
    std::string joined;
    for (const std::string& w : words) joined += w + " ";
    EXPECT_EQ(r.status, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    // One line that says what is wrong, then the usage (a value out of its range: the line
    // alone).
    EXPECT_EQ(r.err.rfind("gxhost: ", 0), 0u) << joined << r.err;
    const std::string rest = r.err.substr(r.err.find('\n') + 1);
    // The expected usage is taken from --help, so the text need not be repeated here.
    EXPECT_TRUE(rest.empty() || rest == gx({"--help"}).out) << joined << r.err;
  }
  // The cases that name a directory use this one, so a refused call that still made a game would
  // show here.
  EXPECT_FALSE(file_exists(tmp.path() + "/gxdata.dat"));
  // Both options are tried alone and with a command, --version even between the words of show.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"},
                                                {"new", tmp.path(), "--help"},
                                                {"--version"},
                                                {"show", tmp.path(), "--version", "planet", "3"}}) {
    Result r = gx(words);
    EXPECT_EQ(r.status, 0) << words[0];
    EXPECT_EQ(r.err, "") << words[0];
    // In these calls --help stands first or last, so looking at those two places tells which text
    // to expect.
    EXPECT_EQ(r.out.rfind(words.back() == "--help" || words[0] == "--help"
                              ? "usage: gxhost"
                              : "gxhost " ORVANTIS_VERSION ",",
                          0),
              0u)
        << r.out;
  }
  EXPECT_FALSE(file_exists(tmp.path() + "/gxdata.dat")) << "--help makes no game";
  // The words pass, with "-hello" as TEXT, and the call fails just because there is no game: 1,
  // where the same text without "--" gives 2.
  Result posted_dash = gx({"post", tmp.path() + "/none", "5", "--", "-hello"});
  EXPECT_EQ(posted_dash.status, 1)
      << "after --, a word beginning with - is a word: " << posted_dash.err;
}

TEST(GxhostCli, CommandsOnAMissingGameFail) {
  TempDir tmp;
  std::string dir = tmp.path() + "/nothing";
  // The words are right in each call, so what is tested is how the missing files are reported.
  // loan and day belong here because they must not start a new file.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"post", dir, "5", "LO 5"},
                                                {"messages", dir},
                                                {"news", dir},
                                                {"convo", dir},
                                                {"show", dir, "header"},
                                                {"loan", dir, "3", "1", "1"},
                                                {"day", dir}}) {
    Result r = gx(words);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_NE(r.err.find("cannot find"), std::string::npos) << words[0] << ": " << r.err;
  }
  // The directory itself must not appear either, which a command that opened its files for writing
  // too early could cause.
  EXPECT_FALSE(file_exists(dir));
}

}  // namespace
}  // namespace gxhost
