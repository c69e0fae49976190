// The recording and faulty file systems do what the tests built on them rely on: every call
// kept as data with its outcome, and each rule failing the calls it names and no others.
#include "tests/support/faulty_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/memory_file.h"

namespace test_support {
namespace {

using storage::File;
using storage::OpenMode;

TEST(RecordingFileSystem, KeepsEveryCallAsDataWithItsOutcome) {
  MemoryFileSystem mem;
  mem.put("a.dat", "0123456789");
  RecordingFileSystem fs(mem);
  fs.keep_bytes(true);
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
  ASSERT_NE(a, nullptr);
  char buf[8];
  EXPECT_EQ(a->read_at(6, buf, 8), 4);  // short: past the end
  EXPECT_TRUE(a->write_at(2, "xy", 2).ok());
  EXPECT_TRUE(a->truncate(5).ok());
  EXPECT_EQ(fs.open("none.dat", OpenMode::kUpdate), nullptr);
  EXPECT_TRUE(fs.rename("a.dat", "b.dat").ok());
  EXPECT_TRUE(fs.sync_dir().ok());
  EXPECT_EQ(mem.get("b.dat"), "01xy4");

  const std::vector<Call> expected = {
      {Op::kOpen, "a.dat"},   {Op::kRead, "a.dat", 6, 8}, {Op::kWrite, "a.dat", 2, 2},
      {Op::kCut, "a.dat", 5}, {Op::kOpen, "none.dat"},    {Op::kRename, "a.dat", 0, 0, "b.dat"},
      {Op::kSyncDir},
  };
  ASSERT_EQ(fs.calls(), expected);
  std::vector<bool> failed;
  for (const Call& c : fs.calls()) failed.push_back(c.failed);
  EXPECT_EQ(failed, (std::vector<bool>{false, true, false, false, true, false, false}));
  EXPECT_EQ(fs.calls()[1].got, 4u);
  EXPECT_EQ(fs.calls()[2].bytes, "xy");
  EXPECT_EQ(fs.calls()[2].text(), "write a.dat 2@2");
  EXPECT_EQ(fs.calls()[5].text(), "rename a.dat b.dat");
  EXPECT_EQ(find_call(fs.calls(), Op::kOpen, "none.dat"), 5u);
  EXPECT_EQ(find_call(fs.calls(), Op::kOpen, "", 2), 5u);
  EXPECT_EQ(find_call(fs.calls(), Op::kSync), 0u);
  EXPECT_EQ(count_calls(fs.calls(), Op::kOpen), 2u);
}

// The looks at a name (a link, an owner) are calls like the others: kept, and failed by a rule
// as a look that could not be made (no link seen, not Orvantis's own).
TEST(RecordingFileSystem, KeepsTheLooksAtLinksAndOwnersAndFailsThem) {
  MemoryFileSystem mem;
  mem.put("a.dat", "");
  FaultyFileSystem fs(mem);
  EXPECT_EQ(fs.link_at("a.dat"), storage::Link::kNone);
  EXPECT_TRUE(fs.owned_alone("orvantis-backups", "a.dat"));
  fs.fail_from(on(Op::kLink, "a.dat")).fail_from(on(Op::kOwnedAlone, "orvantis-backups"));
  EXPECT_EQ(fs.link_at("a.dat"), storage::Link::kNone);
  EXPECT_FALSE(fs.owned_alone("orvantis-backups", "a.dat"));
  const std::vector<Call> expected = {
      {Op::kLink, "a.dat"},
      {Op::kOwnedAlone, "orvantis-backups", 0, 0, "a.dat"},
      {Op::kLink, "a.dat"},
      {Op::kOwnedAlone, "orvantis-backups", 0, 0, "a.dat"},
  };
  ASSERT_EQ(fs.calls(), expected);
  std::vector<bool> failed;
  for (const Call& c : fs.calls()) failed.push_back(c.failed);
  EXPECT_EQ(failed, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(fs.calls()[1].text(), "ownedalone orvantis-backups a.dat");
  EXPECT_EQ(fs.calls()[0].text(), "link a.dat");
}

// The seven calls the rule tables below make through fs, over mem: opens of a.dat and b.dat
// (both made empty in mem first), writes of a, b, a, a, and a sync of a. Their outcomes are
// read from fs's recording and from mem.
void make_the_seven_calls(MemoryFileSystem& mem, FaultyFileSystem& fs) {
  mem.put("a.dat", "");
  mem.put("b.dat", "");
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
  std::unique_ptr<File> b = fs.open("b.dat", OpenMode::kUpdate);
  ASSERT_TRUE(a && b);
  (void)a->write_at(0, "AAAA", 4);
  (void)b->write_at(0, "BBBB", 4);
  (void)a->write_at(4, "CCCC", 4);
  (void)a->write_at(8, "DDDD", 4);
  (void)a->sync();
}

// The same seven calls under each rule.
TEST(FaultyFileSystem, EachRuleFailsTheCallsItNamesAndNoOthers) {
  struct Case {
    const char* rule;
    std::function<void(FaultyFileSystem&)> add;
    std::vector<std::uint64_t> failing;  // call numbers
  } cases[] = {
      {"none", [](FaultyFileSystem&) {}, {}},
      {"the second write of a.dat",
       [](FaultyFileSystem& f) { f.fail_once(on(Op::kWrite, "a.dat"), 2); },
       {5}},
      {"the writes of a.dat from the second on",
       [](FaultyFileSystem& f) { f.fail_from(on(Op::kWrite, "a.dat"), 2); },
       {5, 6}},
      {"the second write of any file",
       [](FaultyFileSystem& f) { f.fail_once(every(Op::kWrite), 2); },
       {4}},
      {"the write of a.dat at 8",
       [](FaultyFileSystem& f) { f.fail_once(at(Op::kWrite, "a.dat", 8, 4)); },
       {6}},
      {"the sync of any file", [](FaultyFileSystem& f) { f.fail_once(every(Op::kSync)); }, {7}},
      {"a crash at the write of b.dat",
       [](FaultyFileSystem& f) { f.crash_from(on(Op::kWrite, "b.dat")); },
       {4, 5, 6, 7}},
      {"call 3 of any kind",
       [](FaultyFileSystem& f) { f.fail(FaultyFileSystem::Mode::kFailOne, any_call(), 3); },
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    MemoryFileSystem mem;
    FaultyFileSystem fs(mem);
    c.add(fs);
    make_the_seven_calls(mem, fs);
    std::vector<std::uint64_t> failing;
    for (std::uint64_t k = 1; k <= fs.count(); ++k) {
      if (fs.calls()[k - 1].failed) failing.push_back(k);
    }
    EXPECT_EQ(failing, c.failing) << c.rule;
    EXPECT_EQ(fs.count(), 7u) << c.rule;
  }
}

// What reaches a.dat under the rules of the table above.
TEST(FaultyFileSystem, WhatReachesTheFileUnderEachRule) {
  struct Case {
    const char* rule;
    std::function<void(FaultyFileSystem&)> add;
    std::string a;
  } cases[] = {
      {"none", [](FaultyFileSystem&) {}, "AAAACCCCDDDD"},
      {"the second write of a.dat",
       [](FaultyFileSystem& f) { f.fail_once(on(Op::kWrite, "a.dat"), 2); },
       std::string("AAAA\0\0\0\0DDDD", 12)},
      {"the writes of a.dat from the second on",
       [](FaultyFileSystem& f) { f.fail_from(on(Op::kWrite, "a.dat"), 2); }, "AAAA"},
      {"the write of a.dat at 8",
       [](FaultyFileSystem& f) { f.fail_once(at(Op::kWrite, "a.dat", 8, 4)); }, "AAAACCCC"},
      {"a crash at the write of b.dat",
       [](FaultyFileSystem& f) { f.crash_from(on(Op::kWrite, "b.dat")); }, "AAAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    MemoryFileSystem mem;
    FaultyFileSystem fs(mem);
    c.add(fs);
    make_the_seven_calls(mem, fs);
    EXPECT_EQ(mem.get("a.dat"), c.a);
  }
}

TEST(FaultyFileSystem, ATornWriteLeavesItsFirstBytesAndFails) {
  MemoryFileSystem mem;
  mem.put("a.dat", "0123456789");
  FaultyFileSystem fs(mem);
  fs.fail_with("Input/output error");
  fs.tear(on(Op::kWrite, "a.dat"), 1, 3);
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
  const storage::Status torn = a->write_at(2, "abcdef", 6);
  EXPECT_FALSE(torn.ok());
  EXPECT_EQ(torn.message(), "write a.dat 6@2: Input/output error");
  EXPECT_EQ(mem.get("a.dat"), "01abc56789");
  EXPECT_TRUE(a->write_at(0, "Z", 1).ok());  // the rule was for the first write alone
  EXPECT_EQ(mem.get("a.dat"), "Z1abc56789");
}

// As a full disk tears a write: what falls inside the file and half of the growth; a write
// inside the file is refused whole.
TEST(FaultyFileSystem, ATearAsOnAFullDiskKeepsHalfTheGrowth) {
  struct Case {
    std::uint64_t offset;
    std::string bytes;
    std::string after;
  } cases[] = {
      {2, "abcdefgh", "01abcde"},  // 2 inside, 6 of growth: 3 of them
      {4, "abcd", "0123ab"},       // all growth
      {0, "ab", "0123"},           // inside: nothing
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("a.dat", "0123");
    FaultyFileSystem fs(mem, 2, FaultyFileSystem::Mode::kShortWrite);  // open 1, write 2
    std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
    EXPECT_FALSE(a->write_at(c.offset, c.bytes.data(), c.bytes.size()).ok()) << c.bytes;
    EXPECT_EQ(mem.get("a.dat"), c.after) << c.bytes;
  }
}

TEST(FaultyFileSystem, AFullDiskRefusesGrowthWithTheSystemsWordsAndLetsRewritesThrough) {
  MemoryFileSystem mem;
  mem.put("a.dat", "0123");
  mem.put("b.dat", "");
  FaultyFileSystem fs(mem);
  fs.fill_disk(on(Op::kWrite, "a.dat"));
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
  std::unique_ptr<File> b = fs.open("b.dat", OpenMode::kUpdate);
  EXPECT_TRUE(a->write_at(0, "xy", 2).ok());  // inside the file: no new space needed
  const storage::Status full = a->write_at(4, "abcd", 4);
  EXPECT_EQ(full.message(), "write a.dat: No space left on device");
  EXPECT_EQ(mem.get("a.dat"), "xy23ab");
  EXPECT_FALSE(a->write_at(6, "ef", 2).ok());  // and so from then on
  EXPECT_EQ(mem.get("a.dat"), "xy23abe");
  EXPECT_TRUE(b->write_at(0, "b", 1).ok());  // another file's writes are not the rule's
  EXPECT_TRUE(a->sync().ok());
}

// Another process at work between two calls: the hook runs before the call reaches the file
// system below, and the call sees what it did.
TEST(FaultyFileSystem, AHookRunsBeforeEachCallItNames) {
  MemoryFileSystem mem;
  mem.put("a.dat", "old");
  FaultyFileSystem fs(mem);
  std::vector<Call> seen;
  fs.before_each(on(Op::kRead, "a.dat"), [&](const Call& call) {
    seen.push_back(call);
    const std::string now = "new" + std::to_string(seen.size());
    ASSERT_TRUE(mem.open("a.dat", OpenMode::kUpdate)->write_at(0, now.data(), now.size()).ok());
  });
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kRead);
  char buf[4];
  ASSERT_EQ(a->read_at(0, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "new1");
  EXPECT_EQ(seen, (std::vector<Call>{{Op::kRead, "a.dat", 0, 4}}));
  EXPECT_TRUE(fs.exists("a.dat"));
  EXPECT_EQ(seen.size(), 1u);
}

// Another process at one moment: the hook of before runs once, just before the nth call it
// names reaches the file system below, and never again.
TEST(FaultyFileSystem, AHookRunsOnceBeforeTheNthCallItNames) {
  MemoryFileSystem mem;
  mem.put("a.dat", "old");
  FaultyFileSystem fs(mem);
  int ran = 0;
  fs.before(on(Op::kRead, "a.dat"), 2, [&] {
    ++ran;
    ASSERT_TRUE(mem.open("a.dat", OpenMode::kUpdate)->write_at(0, "new", 3).ok());
  });
  std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kRead);
  std::string seen;
  for (int k = 0; k < 3; ++k) {
    char buf[3];
    ASSERT_EQ(a->read_at(0, buf, 3), 3);
    seen += std::string(buf, 3) + " ";
  }
  EXPECT_EQ(seen, "old new new ");
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace test_support
