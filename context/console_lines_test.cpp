// The error stream's lines: a message after a DEBUG line or a progress line left open starts
// on a line of its own, byte for byte; the texts are written as they are.
#include "context/console_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace context {
namespace {

using Kind = ConsoleLines::Kind;

// Sends text pieces of several kinds into a ConsoleLinesStream and compares what reaches its
// target. A kMessage piece goes in through operator<<, the other kinds through lines().write, and
// both ways share one state: whether the last line is still open. The table of cases drives the
// line breaks; two further tests check the flushing of a tied stream and the watch for the first
// message line.
struct Case {
  const char* what;
  std::vector<std::pair<Kind, std::string>> pieces;  // a kMessage goes through the stream
  std::string shown;
};

// A line feed in shown that no piece holds is one the stream put in. In the first case it follows
// "clouds", because a message comes after an open DEBUG line; the DEBUG piece "\n" then arrives on
// an ended line and leaves a blank one. A carriage return leaves the line open too, but progress
// after progress gets no line feed, nor does a text that begins with one.
const Case kCases[] = {
    {"a failure after a DEBUG line left open",
     {{Kind::kDebug, "DEBUG : Searching for ferrengi clouds"},
      {Kind::kMessage, "cannot open convo.dat for update.\n"},
      {Kind::kDebug, "\n"}},
     "DEBUG : Searching for ferrengi clouds\ncannot open convo.dat for update.\n\n"},
    {"the pieces of one DEBUG line stay on it",
     {{Kind::kDebug, "DEBUG : Zorplanetsector: 12 "},
      {Kind::kDebug, " 40 "},
      {Kind::kDebug, " final : 40\n"}},
     "DEBUG : Zorplanetsector: 12  40  final : 40\n"},
    {"the pieces of one message stay on it",
     {{Kind::kMessage, "orvantis.cfg line "}, {Kind::kMessage, "3"}, {Kind::kMessage, ": x\n"}},
     "orvantis.cfg line 3: x\n"},
    {"a DEBUG line after a message left open",
     {{Kind::kMessage, "half"}, {Kind::kDebug, "DEBUG : x\n"}},
     "half\nDEBUG : x\n"},
    {"progress lines rewrite each other on a terminal, and the last one stays",
     {{Kind::kProgress, "DEBUG : Zoractive - Aliens:1 Ferrengi:0\r"},
      {Kind::kProgress, "DEBUG : Zoractive - Aliens:2 Ferrengi:0\r"},
      {Kind::kDebug, "\n"},
      {Kind::kMessage, "\nRunning maintenance.\n"}},
     "DEBUG : Zoractive - Aliens:1 Ferrengi:0\rDEBUG : Zoractive - Aliens:2 Ferrengi:0\r\n"
     "\nRunning maintenance.\n"},
    {"a failure after a progress line does not overwrite it",
     {{Kind::kProgress, "DEBUG : Zoractive - Aliens:0 Ferrengi:0\r"},
      {Kind::kMessage, "cannot write record 2 of ferrengi.dat.\n"}},
     "DEBUG : Zoractive - Aliens:0 Ferrengi:0\r\ncannot write record 2 of ferrengi.dat.\n"},
    {"a DEBUG line after a progress line does not overwrite it",
     {{Kind::kProgress, "DEBUG : Zoractive - Aliens:0 Ferrengi:0\r"},
      {Kind::kDebug, "DEBUG : Galactic Bank savings  interest rate: 0.050000\n"}},
     "DEBUG : Zoractive - Aliens:0 Ferrengi:0\r\n"
     "DEBUG : Galactic Bank savings  interest rate: 0.050000\n"},
    {"progress lines in a log end with a line feed and need nothing",
     {{Kind::kProgress, "DEBUG : Zoractive - Aliens:0 Ferrengi:0\n"},
      {Kind::kMessage, "cannot write record 2 of ferrengi.dat.\n"}},
     "DEBUG : Zoractive - Aliens:0 Ferrengi:0\ncannot write record 2 of ferrengi.dat.\n"},
    {"a text that starts its own line gets no second one",
     {{Kind::kDebug, "DEBUG : Zorplanetsector: 12 "},
      {Kind::kMessage, "\nChecking the messagebase.\n"}},
     "DEBUG : Zorplanetsector: 12 \nChecking the messagebase.\n"},
    {"whole lines of any kind follow each other as they are",
     {{Kind::kMessage, "a\n"},
      {Kind::kDebug, "DEBUG : b\n"},
      {Kind::kMessage, "c\n"},
      {Kind::kDebug, ""}},
     "a\nDEBUG : b\nc\n"},
};

TEST(ConsoleLines, EveryMessageStartsOnALineOfItsOwn) {
  for (const Case& c : kCases) {
    // A new target and stream for each case, so that a line left open by one cannot add a line
    // feed to the next.
    std::ostringstream target;
    ConsoleLinesStream err(target);
    for (const auto& [kind, text] : c.pieces) {
      if (kind == Kind::kMessage) {
        err << text;
      } else {
        err.lines().write(kind, text);
      }
    }
    EXPECT_EQ(target.str(), c.shown) << c.what;
  }
}

// A buffer that counts the flushes it is asked for.
struct CountingBuffer : std::stringbuf {
  int syncs = 0;
  // Returns 0 for success; -1 would make flush set badbit on the stream, and later writes would
  // fail.
  int sync() override {
    ++syncs;
    return 0;
  }
};

TEST(ConsoleLines, WritesThroughTheTargetSoThatWhatItIsTiedToIsFlushedFirst) {
  CountingBuffer standard_output, standard_error;
  std::ostream out(&standard_output), target(&standard_error);
  // An output stream flushes the stream it is tied to before an output operation. Text put
  // straight into the target's buffer would skip that and could appear ahead of earlier standard
  // output.
  target.tie(&out);  // as standard error is tied to standard output
  ConsoleLinesStream err(target);
  out << "\nMessage from Ann:\nIN\n";
  err << "cannot write message 0 of gxsmf.dat.\n";
  // The insertion into out did not flush it, so this one sync comes from the message; the DEBUG
  // write below makes it 2.
  EXPECT_EQ(standard_output.syncs, 1);
  err.lines().write(Kind::kDebug, "DEBUG : Request for a loan of 5 credits by Ann.\n");
  EXPECT_EQ(standard_output.syncs, 2);
  // Neither write flushes the target itself; err.flush() does, and reaches its buffer once.
  EXPECT_EQ(standard_error.syncs, 0);
  err.flush();
  EXPECT_EQ(standard_error.syncs, 1);
  EXPECT_EQ(
      standard_error.str(),
      "cannot write message 0 of gxsmf.dat.\nDEBUG : Request for a loan of 5 credits by Ann.\n");
}

// The first line of message text after the watch begins, for a refused start-up's reason:
// blank lines, DEBUG lines and progress lines are passed over, a line written in pieces is
// kept whole, and a second watch forgets the first line.
TEST(ConsoleLines, AWatchKeepsTheFirstMessageLineWrittenAfterIt) {
  // In the first case the lone line feed is a blank line and is skipped, the next two pieces join
  // into one line, and the aliens.dat line comes too late to replace it. The expected line is
  // without its line feed.
  struct Watch {
    const char* what;
    std::vector<std::pair<Kind, std::string>> pieces;  // after the watch begins
    std::optional<std::string> first;
  } cases[] = {
      {"a line written in pieces",
       {{Kind::kMessage, "\n"},
        {Kind::kMessage, "cannot find "},
        {Kind::kMessage, "gxsmf.dat.\n"},
        {Kind::kMessage, "cannot find aliens.dat.\n"}},
       "cannot find gxsmf.dat."},
      {"DEBUG and progress lines are no reason",
       {{Kind::kDebug, "DEBUG : Zorplanetsector: 12\n"},
        {Kind::kProgress, "walked 10\r"},
        {Kind::kMessage, "\nerror reading gxsmf.dat\n"}},
       "error reading gxsmf.dat"},
      {"a line not ended yet", {{Kind::kMessage, "half"}}, std::nullopt},
      {"nothing written", {}, std::nullopt},
  };
  for (const Watch& c : cases) {
    std::ostringstream target;
    ConsoleLinesStream err(target);
    // A whole message line that must not be the answer, since it comes before the watch.
    err << "before the watch\n";
    err.lines().watch_first_line();
    for (const auto& [kind, text] : c.pieces) {
      if (kind == Kind::kMessage) {
        err << text;
      } else {
        err.lines().write(kind, text);
      }
    }
    EXPECT_EQ(err.lines().first_line(), c.first) << c.what;
  }
  std::ostringstream target;
  ConsoleLinesStream err(target);
  err.lines().watch_first_line();
  err << "Recovered orvantis.jnl.\n";
  // Drops the Recovered line, so first_line() gives nothing until another whole message line
  // arrives.
  err.lines().watch_first_line();
  EXPECT_EQ(err.lines().first_line(), std::nullopt);
  err << "orvantis.cfg sets no rec.\n";
  EXPECT_EQ(err.lines().first_line(), "orvantis.cfg sets no rec.");
}

}  // namespace
}  // namespace context
