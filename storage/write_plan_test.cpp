// The planning of a commit's writes, on plain buffers: which changed ranges go out alone and
// which in one write with the file's bytes between them.
#include "storage/write_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace storage {
namespace {

constexpr std::uint64_t kGap = WritePlanner::kWriteGap;
constexpr std::uint64_t kMax = WritePlanner::kMaxWrite;

// One changed range: where it starts, its bytes, whether it starts inside the bytes the file
// held, and the file's bytes between the last write and it, when they are given.
struct Range {
  std::uint64_t offset;
  std::string bytes;
  bool inside = true;
};

// The writes planned for ranges of one file, each joined to the last write whenever the
// planner says it may be, the file's bytes between being '.'.
std::vector<PlannedWrite> plan(WritePlanner& planner, const std::vector<Range>& ranges) {
  planner.begin_file(ranges.empty() ? 0 : ranges.back().offset + ranges.back().bytes.size());
  std::vector<std::string> between;
  between.reserve(ranges.size());
  for (const Range& r : ranges) {
    if (planner.joins(r.offset, r.bytes.size(), r.inside)) {
      between.emplace_back(r.offset - planner.write_end(), '.');
      planner.add(r.offset, r.bytes, between.back());
    } else {
      planner.add(r.offset, r.bytes);
    }
  }
  return planner.take_writes();
}

}  // namespace

// A write as a failed check shows it: where, how long, alone or merged, and its first bytes.
void PrintTo(const PlannedWrite& w, std::ostream* os) {
  *os << (w.merged.empty() ? "alone " : "merged ") << w.bytes().size() << "@" << w.offset << " \""
      << w.bytes().substr(0, 16) << "\"";
}

namespace {

PlannedWrite alone(std::uint64_t offset, const std::string& bytes) {
  return PlannedWrite{offset, bytes, std::string()};
}
PlannedWrite merged(std::uint64_t offset, std::string bytes) {
  return PlannedWrite{offset, {}, std::move(bytes)};
}

TEST(WritePlan, RangesThatFollowCloselyInsideTheFileGoOutAsOneWrite) {
  const std::string a = "AAAA", b = "BB", c = "CCC", big(kMax - 10, 'G');
  struct Case {
    const char* what;
    std::vector<Range> ranges;
    std::vector<PlannedWrite> want;
  };
  const std::vector<Case> cases = {
      {"one range", {{100, a}}, {alone(100, a)}},
      {"three a few bytes apart: one write, the file's bytes between",
       {{100, a}, {110, b}, {120, c}},
       {merged(100, a + "......" + b + "........" + c)}},
      {"one byte short of a page apart: merged",
       {{100, a}, {104 + kGap - 1, b}},
       {merged(100, a + std::string(kGap - 1, '.') + b)}},
      {"a page apart: apart", {{100, a}, {104 + kGap, b}}, {alone(100, a), alone(104 + kGap, b)}},
      {"close, but past the bytes the file held: apart",
       {{100, a}, {110, b, false}},
       {alone(100, a), alone(110, b)}},
      {"a write that would pass its most bytes: the range begins the next",
       {{0, big}, {kMax - 6, b}, {kMax - 2, c}},
       {merged(0, big + "...." + b), alone(kMax - 2, c)}},
      {"a write of exactly its most bytes: merged",
       {{0, big}, {kMax - 6, "BBBBBB"}},
       {merged(0, big + "...." + "BBBBBB")}},
  };
  for (const Case& each : cases) {
    WritePlanner planner;
    EXPECT_EQ(plan(planner, each.ranges), each.want) << each.what;
  }
}

TEST(WritePlan, TheMergedBytesOfACommitAreBoundOverAllItsFiles) {
  // Three files, each a chain of ranges 2 bytes long a page less one apart, 200 KiB of it:
  // every range would join the last, until the merged writes of the commit come to their
  // bound, in the third file.
  WritePlanner planner;
  std::vector<Range> chain;
  for (std::uint64_t at = 0; at < 200 * 1024; at += kGap + 1) chain.push_back({at, "xy"});
  const std::uint64_t whole = chain.back().offset + 2;
  for (int file = 0; file < 2; ++file) {
    const std::vector<PlannedWrite> writes = plan(planner, chain);
    ASSERT_EQ(writes.size(), 1u) << "file " << file;
    EXPECT_EQ(writes[0].merged.size(), whole) << "file " << file;
  }
  const std::vector<PlannedWrite> third = plan(planner, chain);
  ASSERT_GT(third.size(), 2u);
  // Its first write merges ranges up to the bound; the rest go out alone.
  EXPECT_LE(2 * whole + third[0].merged.size(), WritePlanner::kMergedBytes);
  EXPECT_GT(2 * whole + third[0].merged.size() + kGap + 1, WritePlanner::kMergedBytes);
  for (std::size_t k = 1; k < third.size(); ++k) {
    EXPECT_EQ(third[k].bytes(), "xy") << k;
    EXPECT_TRUE(third[k].merged.empty()) << k;
  }
}

TEST(WritePlan, AMergedWriteHoldsAboutItsBytesNotTheMostAWriteMayHold) {
  // Two small ranges merged early in a long file: once complete, the write's memory is of its
  // 20 bytes, not of the room it took for what it might have come to.
  WritePlanner planner;
  const std::vector<PlannedWrite> writes =
      plan(planner, {{0, "0123456789"}, {12, "abcdefgh"}, {200 * 1024, "far"}});
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].merged, "0123456789..abcdefgh");
  EXPECT_LT(writes[0].merged.capacity(), 4096u);
}

TEST(WritePlan, WritesNoLaterRangeCanJoinAreTakenAsTheyComplete) {
  // A caller that writes as it goes (recovery) takes the writes before the last one; the last
  // stays planned, and a range that joins it still does. Writes of at most 16 bytes here.
  WritePlanner planner(16);
  planner.begin_file(UINT64_MAX);
  const std::string a = "aaaa", b = "bbbb", c = "cccc", d = "dddd";
  planner.add(0, a);
  EXPECT_TRUE(planner.take_complete().empty());
  ASSERT_TRUE(planner.joins(6, 4, true));
  planner.add(6, b, std::string_view(".."));
  ASSERT_FALSE(planner.joins(16, 4, true));  // 20 bytes from 0: more than a write holds
  planner.add(16, c);
  EXPECT_EQ(planner.take_complete(), (std::vector<PlannedWrite>{merged(0, "aaaa..bbbb")}));
  ASSERT_TRUE(planner.joins(20, 4, true));
  planner.add(20, d, std::string_view());
  EXPECT_EQ(planner.take_writes(), (std::vector<PlannedWrite>{merged(16, "ccccdddd")}));
}

TEST(WritePlan, AWriteAloneIsTheRangesOwnBytes) {
  // Nothing is copied for a range that goes out alone: the write is a view of its bytes.
  WritePlanner planner;
  const std::string bytes = "record";
  planner.begin_file(6);
  planner.add(0, bytes);
  const std::vector<PlannedWrite> writes = planner.take_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bytes().data(), bytes.data());
}

}  // namespace
}  // namespace storage
