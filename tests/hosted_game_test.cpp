// Whole runs of the real programs in game directories that gxhost made: a fresh game runs
// clean, posted commands are served once each with only the echo lines on standard output,
// and the words that touch no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using gamedb::MessageRecord;
using gamedb::TraderRecord;

// A game made by the gxhost program, in a directory whose name has a blank in it.
class HostedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() + "/the game";
    e2e::Ran made = e2e::gxhost({"new", dir, "--seed", "31"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  std::string file(const std::string& name) const {
    return test_support::read_file(dir + "/" + name);
  }
  MessageRecord message(std::uint64_t k) const {
    MessageRecord m;
    std::vector<std::uint8_t> b = test_support::read_bytes(dir + "/gxsmf.dat", k * 186, 186);
    std::copy(b.begin(), b.end(), m.bytes.begin());
    return m;
  }
  TraderRecord trader(int t) const {
    TraderRecord r;
    std::vector<std::uint8_t> b =
        test_support::read_bytes(dir + "/gxdata.dat", std::uint64_t(t) * 126, 126);
    std::copy(b.begin(), b.end(), r.bytes.begin());
    return r;
  }
  // Traders in play other than the persona (trader 2), lowest first.
  std::vector<int> players() const {
    std::vector<int> found;
    for (int t = 3; t <= 151; ++t) {
      if (trader(t).location() != 0) found.push_back(t);
    }
    return found;
  }
  void post(int from, const std::string& text) {
    e2e::Ran r = e2e::gxhost({"post", dir, std::to_string(from), text});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  test_support::TempDir tmp;
  std::string dir;
};

TEST_F(HostedGame, FreshGameRunsCleanAndLeavesThePlayersMessagesAlone) {
  std::string base = file("gxsmf.dat");
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"maint", "debug"}}) {
    e2e::Ran r = e2e::orvantis(dir, words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "nothing is addressed to the persona";
    EXPECT_EQ(r.err.rfind("Orvantis, A Zor Menth simulator for GX4700 1.03", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nChecking the messagebase.\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(file("gxsmf.dat").substr(0, base.size()), base)
      << "the players' messages between themselves stay as they were";
}

TEST_F(HostedGame, PostedCommandsAreEchoedRepliedInPlaceAndServedOnce) {
  // One command of each kind that fits the game, and one that is no command at all.
  e2e::Ran samples = e2e::gxhost({"samples", dir});
  ASSERT_EQ(samples.status, 0) << samples.err;
  std::vector<std::pair<int, std::string>> posted;
  std::istringstream lines(samples.out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    posted.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
  }
  ASSERT_EQ(posted.size(), 9u);
  posted.emplace_back(players()[0], "ZZ is no command");
  const std::uint64_t first = file("gxsmf.dat").size() / 186;
  for (const auto& [from, text] : posted) post(from, text);
  const std::string before = file("gxsmf.dat");

  e2e::Ran r = e2e::orvantis(dir);
  EXPECT_EQ(r.status, 0) << r.err;

  // Standard output holds the two echo lines of each served message and nothing else; the
  // reply echoed is the one now in the command's slot, addressed to the sender (the grudge
  // report goes to the trader it names).
  std::string expected;
  for (std::size_t i = 0; i < posted.size(); ++i) {
    const auto& [from, text] = posted[i];
    MessageRecord reply = message(first + i);
    if (text.rfind("IN ", 0) != 0) {
      EXPECT_EQ(reply.to(), from) << text;
    }
    EXPECT_EQ(reply.from(), 2) << text;
    EXPECT_EQ(reply.bytes[165], 11) << text;
    EXPECT_EQ(reply.bytes[177], 8) << text;
    ASSERT_GT(reply.text().size(), 2u) << text;
    expected += "\nMessage from " + trader(from).name() + ":\n" + text;
    expected += "\nMessage to " + std::to_string(reply.to()) + ":\n" +
                (reply.text()[0] == '~' ? reply.text().substr(2) : reply.text()) + "\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(message(first + 9).text().rfind("What do you mean with `ZZ is no command', ", 0), 0u)
      << message(first + 9).text();
  EXPECT_EQ(file("gxsmf.dat").size(), before.size());
  EXPECT_EQ(file("gxsmf.dat").substr(0, first * 186), before.substr(0, first * 186));

  const std::string served = file("gxsmf.dat");
  e2e::Ran again = e2e::orvantis(dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "") << "a served command is not found again";
  EXPECT_EQ(file("gxsmf.dat"), served);
}

TEST_F(HostedGame, MessagesFromNoTraderAndToOthersAreNeitherServedNorChanged) {
  for (const char* from : {"0", "1", "152", "-1"}) {
    e2e::Ran r = e2e::gxhost({"post", dir, from, "LO 100"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  ASSERT_EQ(e2e::gxhost({"post", dir, std::to_string(players()[0]), "LO 100", "--to", "3"}).status,
            0);
  std::string before = file("gxsmf.dat");
  e2e::Ran r = e2e::orvantis(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(file("gxsmf.dat"), before);
}

TEST_F(HostedGame, WordsReachThePostedMessageUninterpreted) {
  const std::string text = "NE 12 FU 345 The \"Big\" $HOME; `nebula` * ~5";
  post(players()[0], text);
  std::uint64_t last = file("gxsmf.dat").size() / 186 - 1;
  EXPECT_EQ(message(last).text(), "~2" + text);
  e2e::Ran shown = e2e::gxhost({"messages", ".", "--codes", "--to", "2"}, dir);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("  ~2" + text + "\n"), std::string::npos) << shown.out;
}

// gxhost stamps a posted message at the moment ORVANTIS_FIXED_CLOCK holds, in UTC (so that
// builds for several platforms post the same bytes), and refuses a value that is no moment.
TEST_F(HostedGame, PostsAtTheFixedClockWhenItIsSet) {
  e2e::set_environment("ORVANTIS_FIXED_CLOCK", "1781234567");  // Fri 12 Jun 2026 03:22:47 UTC
  post(players()[0], "IN");
  const std::string base = file("gxsmf.dat");
  // The time at offset 165 and the date (day + 1, year - 1988) at 177, each after its length.
  const std::string stamp = std::string("\x0b") + "03h 22m 47s" + "\x08" + "06/13/38";
  EXPECT_EQ(base.substr(base.size() - 186 + 165, 21), stamp);
  for (const char* bad : {"12x", "-5", "253402300800"}) {
    e2e::set_environment("ORVANTIS_FIXED_CLOCK", bad);
    e2e::Ran r = e2e::gxhost({"post", dir, std::to_string(players()[0]), "IN"});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("ORVANTIS_FIXED_CLOCK"), std::string::npos) << r.err;
    EXPECT_EQ(file("gxsmf.dat"), base) << bad;
  }
  e2e::unset_environment("ORVANTIS_FIXED_CLOCK");
}

TEST_F(HostedGame, DatatrimLeavesAWholeGameAsItIsAndCutsWhatLiesBeyond) {
  std::string db = file("gxdata.dat");
  e2e::Ran r = e2e::datatrim(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(file("gxdata.dat"), db);
  test_support::write_file(dir + "/gxdata.dat", db + std::string(3 * 126, 'x'));
  r = e2e::datatrim(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("gxdata.dat"), db);
}

TEST(Harness, KeepsTheStreamsApartAndReportsStatusAndStartFailure) {
  test_support::TempDir dir;
  e2e::Ran r = e2e::run_built(HARNESS_CHILD_BIN, {"out", "err", "3"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  // More than a pipe holds on each stream: the harness must read both as they come.
  e2e::Ran big = e2e::run_built(HARNESS_CHILD_BIN, {"", "", "0", "300000", "200000"}, dir.path());
  EXPECT_EQ(big.out, "\n" + std::string(300000, '\0'));
  EXPECT_EQ(big.err, "\n" + std::string(200000, '\0'));
  // Words reach the program as they are, spaces, quotes and backslashes included.
  e2e::Ran words = e2e::run_built(HARNESS_CHILD_BIN,
                                  {"two  words \"quoted\\\"", "back\\slash\\", "0"}, dir.path());
  EXPECT_EQ(words.out, "two  words \"quoted\\\"\n");
  EXPECT_EQ(words.err, "back\\slash\\\n");
  e2e::Ran none = e2e::run_program(dir.path() + "/no such program", {}, dir.path());
  EXPECT_EQ(none.status, 127);
  EXPECT_NE(none.err, "");
}

}  // namespace
