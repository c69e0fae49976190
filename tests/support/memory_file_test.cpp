// The in-memory file system behaves as the real one does where tests rely on it.
#include "tests/support/memory_file.h"

#include <gtest/gtest.h>

#include "tests/support/faulty_file.h"

namespace storage {
namespace {

TEST(MemoryFileSystem, OpenModesRenameAndLocks) {
  MemoryFileSystem fs;
  // kUpdate opens what exists and does not create.
  EXPECT_EQ(fs.open("a", OpenMode::kUpdate), nullptr);
  std::unique_ptr<File> f = fs.open("a", OpenMode::kCreate);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->write_at(4, "xy", 2).ok());
  EXPECT_EQ(fs.get("a"), std::string("\0\0\0\0xy", 6));
  char buf[8];
  EXPECT_EQ(f->read_at(3, buf, 8), 3);
  EXPECT_TRUE(f->try_lock());
  // A second handle on the same node, so the lock f holds refuses it until f is destroyed, which
  // closes it.
  std::unique_ptr<File> g = fs.open("a", OpenMode::kUpdate);
  EXPECT_FALSE(g->try_lock());
  f.reset();
  EXPECT_TRUE(g->try_lock());
  fs.put("b", "old");
  EXPECT_TRUE(fs.rename("a", "b").ok());
  EXPECT_FALSE(fs.exists("a"));
  // The 6 bytes that were under a, not the 3 of "old".
  EXPECT_EQ(fs.get("b").size(), 6u);
  std::unique_ptr<File> r = fs.open("b", OpenMode::kRead);
  EXPECT_FALSE(r->write_at(0, "z", 1).ok());
}

TEST(FaultyFileSystem, FailsExactlyTheCallItIsToldAndCrashesFromOneOn) {
  MemoryFileSystem mem;
  mem.put("f", "0123456789");
  {
    // Calls of any kind are counted, the open included, so the rule falls on the second read. That
    // read fails by coming back short, 5 of 10, and call 4 goes through.
    FaultyFileSystem fs(mem, 3);
    std::unique_ptr<File> f = fs.open("f", OpenMode::kUpdate);  // call 1
    ASSERT_NE(f, nullptr);
    char buf[10];
    EXPECT_EQ(f->read_at(0, buf, 10), 10);  // call 2
    EXPECT_EQ(f->read_at(0, buf, 10), 5);   // call 3: a short read
    EXPECT_TRUE(fs.rename("f", "g").ok());  // call 4
    EXPECT_EQ(fs.calls(), 4u);
  }
  // The rename above left the bytes under g, so f has to be made again.
  mem.put("f", "0123456789");
  // The open is call 1 and succeeds; both writes and the read after it fail, the read with -1 and
  // not a short count.
  FaultyFileSystem crash(mem, 2, FaultyFileSystem::Mode::kCrashFrom);
  std::unique_ptr<File> f = crash.open("f", OpenMode::kUpdate);
  EXPECT_FALSE(f->write_at(0, "ab", 2).ok());
  EXPECT_FALSE(f->write_at(0, "ab", 2).ok());
  char buf[4];
  EXPECT_EQ(f->read_at(0, buf, 4), -1);
  EXPECT_EQ(mem.get("f"), "0123456789");
}

}  // namespace
}  // namespace storage
