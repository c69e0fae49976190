// The scratch file that only commit() puts in place: what is left of it on every path, and
// what a failed call says.
#include "storage/scratch_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;

using Files = std::map<std::string, std::string>;

TEST(ScratchFile, OnlyACommitPutsItInPlaceAndAnythingElseRemovesIt) {
  MemoryFileSystem fs;
  fs.put("bank.dat", "old");
  {  // let go without a commit, written or not
    ScratchFile scratch(fs, "bank.daf", "bank.dat");
    ASSERT_TRUE(scratch.create().ok());
    ASSERT_TRUE(scratch.file().write_at(0, "half", 4).ok());
  }
  EXPECT_EQ(fs.snapshot(), (Files{{"bank.dat", "old"}}));
  {  // given up on purpose
    ScratchFile scratch(fs, "bank.daf", "bank.dat");
    ASSERT_TRUE(scratch.create().ok());
    ASSERT_TRUE(scratch.close().ok());
    EXPECT_TRUE(scratch.discard().ok());
    EXPECT_TRUE(scratch.discard().ok());  // nothing left to remove
  }
  EXPECT_EQ(fs.snapshot(), (Files{{"bank.dat", "old"}}));
  {  // committed: in place, and not removed afterwards
    ScratchFile scratch(fs, "bank.daf", "bank.dat");
    ASSERT_TRUE(scratch.create().ok());
    ASSERT_TRUE(scratch.file().write_at(0, "new!", 4).ok());
    const Replacement done = scratch.commit();  // closes the file itself
    EXPECT_EQ(done.outcome, Replaced::kDone);
    EXPECT_TRUE(done.status.ok());
    fs.put("bank.daf", "another program's");  // the name is no longer ours
  }
  EXPECT_EQ(fs.snapshot(), (Files{{"bank.dat", "new!"}, {"bank.daf", "another program's"}}));
}

TEST(ScratchFile, ACreateThatFailsLeavesAFileOfThatNameAlone) {
  MemoryFileSystem mem;
  mem.put("bank.daf", "left by a crash");
  FaultyFileSystem fs(mem, 1);  // the open fails
  fs.fail_with("Permission denied");
  {
    ScratchFile scratch(fs, "bank.daf", "bank.dat");
    const Status made = scratch.create();
    EXPECT_FALSE(made.ok());
    EXPECT_EQ(made.message(), "open bank.daf: Permission denied");
  }
  EXPECT_EQ(mem.snapshot(), (Files{{"bank.daf", "left by a crash"}}));
}

TEST(ScratchFile, ACommitReportsWhatReplaceReportsAndLeavesTheScratchToBeRemoved) {
  // The calls of a commit after create (open 1), write 2 and close 3: owner 4, open 5, sync 6,
  // close 7, rename 8, syncdir 9.
  struct Case {
    std::uint64_t fail_at;
    Replaced outcome;
    const char* message;
    Files after;  // once the scratch file is let go
  };
  const Case cases[] = {
      {4,
       Replaced::kOwnerNotKept,
       "owner bank.dat bank.daf: Input/output error",
       {{"bank.dat", "old"}}},
      {5, Replaced::kNotSynced, "open bank.daf: Input/output error", {{"bank.dat", "old"}}},
      {6, Replaced::kNotSynced, "sync bank.daf: Input/output error", {{"bank.dat", "old"}}},
      {7, Replaced::kNotSynced, "close bank.daf: Input/output error", {{"bank.dat", "old"}}},
      {8,
       Replaced::kNotRenamed,
       "rename bank.daf bank.dat: Input/output error",
       {{"bank.dat", "old"}}},
      {9, Replaced::kNotDurable, "syncdir: Input/output error", {{"bank.dat", "new"}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("bank.dat", "old");
    FaultyFileSystem fs(mem, c.fail_at);
    fs.fail_with("Input/output error");
    {
      ScratchFile scratch(fs, "bank.daf", "bank.dat");
      ASSERT_TRUE(scratch.create().ok());
      ASSERT_TRUE(scratch.file().write_at(0, "new", 3).ok());
      ASSERT_TRUE(scratch.close().ok());
      const Replacement done = scratch.commit();
      EXPECT_EQ(done.outcome, c.outcome) << c.fail_at;
      EXPECT_EQ(done.status.message(), c.message) << c.fail_at;
      if (c.outcome != Replaced::kNotDurable) {
        EXPECT_EQ(mem.get("bank.daf"), "new") << c.fail_at;  // still there until let go
      }
    }
    EXPECT_EQ(mem.snapshot(), c.after) << c.fail_at;
  }
}

TEST(ScratchFile, ARemovalThatFailsIsReportedByDiscard) {
  MemoryFileSystem mem;
  mem.put("bank.dat", "old");
  FaultyFileSystem fs(mem, 2);  // open 1, remove 2
  fs.fail_with("Read-only file system");
  ScratchFile scratch(fs, "bank.daf", "bank.dat");
  ASSERT_TRUE(scratch.create().ok());
  const Status removed = scratch.discard();
  EXPECT_EQ(removed.message(), "remove bank.daf: Read-only file system");
  EXPECT_EQ(mem.snapshot(), (Files{{"bank.dat", "old"}, {"bank.daf", ""}}));
}

}  // namespace
}  // namespace storage
