// The spans of a held range against the bytes below it, on plain buffers: where each span
// starts and ends, what it holds before and after, and which go on with the range.
#include "storage/range_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/journal.h"

namespace storage {
namespace {

// A sink that hands each span to a function of the test's.
class FunctionSink : public SpanSink {
 public:
  using Function = std::function<Status(std::uint64_t, std::string_view, std::string_view, bool)>;
  explicit FunctionSink(Function f) : f_(std::move(f)) {}
  Status span(std::uint64_t offset, std::string_view before, std::string_view after,
              bool joined) override {
    return f_(offset, before, after, joined);
  }

 private:
  Function f_;
};

// The spans of held at start over below (the file's bytes there, fewer when it ends inside
// the range), in pieces of at most piece bytes.
std::vector<JournalChange> spans_of(std::uint64_t start, const std::string& held,
                                    const std::string& below, std::size_t piece = 1 << 16) {
  std::vector<JournalChange> got;
  FunctionSink sink(
      [&](std::uint64_t offset, std::string_view before, std::string_view after, bool joined) {
        JournalChange c{"f", offset, std::string(before), std::string(after)};
        c.joined = joined;
        got.push_back(c);
        return Status();
      });
  RangeSpans spans(start, held, sink);
  const std::size_t inside = std::min(held.size(), below.size());
  for (std::size_t p = 0; p < inside; p += piece) {
    const std::size_t n = std::min(piece, inside - p);
    const bool into_tail = p + n == inside && held.size() > inside;
    EXPECT_TRUE(spans.diff(start + p, held.data() + p, below.data() + p, n, into_tail).ok());
  }
  if (held.size() > inside) {
    const std::uint64_t from = spans.tail_from() ? *spans.tail_from() : start + inside;
    EXPECT_TRUE(
        spans.past_end(start + inside, below.substr(from - start, inside - (from - start))).ok());
  }
  EXPECT_TRUE(spans.finish().ok());
  return got;
}

JournalChange span(std::uint64_t offset, std::string before, std::string after, bool joined) {
  JournalChange c{"f", offset, std::move(before), std::move(after)};
  c.joined = joined;
  return c;
}

TEST(RangeDiff, TheSpansOfARangeCoverItFromItsStartToItsEnd) {
  struct Case {
    const char* what;
    std::string held, below;
    std::vector<JournalChange> spans;
  };
  const Case cases[] = {
      {"nothing changed", "abcdef", "abcdef", {}},
      {"a change inside",
       "aaaaXXaaaa",
       "aaaaaaaaaa",
       {span(100, "aaaa", "aaaa", false), span(104, "aa", "XX", true),
        span(106, "aaaa", "aaaa", true)}},
      {"a change at the start",
       "XXaaaa",
       "aaaaaa",
       {span(100, "aa", "XX", false), span(102, "aaaa", "aaaa", true)}},
      {"a change at the end",
       "aaaaXX",
       "aaaaaa",
       {span(100, "aaaa", "aaaa", false), span(104, "aa", "XX", true)}},
      // Three alike bytes between two changes: fewer than kMergeGap, one span.
      {"changes 3 bytes apart",
       "0X234Y6789",
       "0123456789",
       {span(100, "0", "0", false), span(101, "12345", "X234Y", true),
        span(106, "6789", "6789", true)}},
      // Ten alike bytes between them: two spans, the second going on with the range.
      {"changes 10 bytes apart",
       "aXcdefghijkYmn",
       "abcdefghijklmn",
       {span(100, "a", "a", false), span(101, "b", "X", true), span(111, "l", "Y", true),
        span(112, "mn", "mn", true)}},
      // Past the file's end: the run of changed bytes that reaches it goes on into the new ones.
      {"a change running past the file's end",
       "abcdXfNEW",
       "abcdef",
       {span(100, "abcd", "abcd", false), span(104, "ef", "XfNEW", true)}},
      {"new bytes only past the file's end",
       "abcdefNEW",
       "abcdef",
       {span(100, "abcdef", "abcdef", false), span(106, "", "NEW", true)}},
      {"a file made by the transaction", "NEW", "", {span(100, "", "NEW", false)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans_of(100, c.held, c.below), c.spans) << c.what;
    // Read in pieces of 4 bytes the spans are the same but where a piece's end cuts them.
    const std::vector<JournalChange> in_pieces = spans_of(100, c.held, c.below, 4);
    std::string replayed = c.below;
    for (const JournalChange& s : in_pieces) {
      replayed.resize(std::max<std::size_t>(replayed.size(), s.offset - 100 + s.after.size()));
      replayed.replace(s.offset - 100, s.after.size(), s.after);
    }
    EXPECT_EQ(replayed, c.held) << c.what;
  }
}

// A long range is searched several words at a time: one changed byte is found wherever it
// lies, in any word of a block of them or in the bytes after the last whole word.
TEST(RangeDiff, OneChangedByteInALongRangeIsFoundAtEveryPlace) {
  const std::string below(101, 'a');
  for (std::size_t at = 0; at < below.size(); ++at) {
    std::string held = below;
    held[at] = 'X';
    std::vector<JournalChange> want;
    if (at > 0) want.push_back(span(100, below.substr(0, at), below.substr(0, at), false));
    want.push_back(span(100 + at, "a", "X", at > 0));
    if (at + 1 < below.size()) {
      const std::string trail(below.size() - at - 1, 'a');
      want.push_back(span(100 + at + 1, trail, trail, true));
    }
    EXPECT_EQ(spans_of(100, held, below), want) << "changed byte at " << at;
  }
}

TEST(RangeDiff, ASinkThatFailsStopsTheDiff) {
  int calls = 0;
  FunctionSink sink([&](std::uint64_t, std::string_view, std::string_view, bool) {
    return ++calls == 2 ? Status::error("write orvantis.jnl", "No space left on device") : Status();
  });
  const std::string held = "aXcdefghijkYmn", below = "abcdefghijklmn";
  RangeSpans spans(0, held, sink);
  const Status s = spans.diff(0, held.data(), below.data(), held.size(), false);
  EXPECT_EQ(s.reason(), "No space left on device");
  EXPECT_EQ(calls, 2);  // the lead, then the first change: nothing after it
}

}  // namespace
}  // namespace storage
