// The dry run's file system: what the run reads, what it would write, and a directory that
// keeps every byte.
#include "storage/overlay_file_system.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/recording_file.h"

namespace storage {
namespace {

using test_support::MemoryFileSystem;

// Each test gets a fresh memory directory with two files and an overlay on top of it. real is
// declared before overlay because the overlay keeps using it and it must outlive the overlay;
// members are built in this order and destroyed in reverse.
class Overlay : public ::testing::Test {
 protected:
  Overlay() {
    real.put("gxdata.dat", "0123456789");
    real.put("galabank.dat", "old balances");
    // Taken after both puts, so a later match with real.snapshot() shows that a run left the
    // directory as it was.
    before = real.snapshot();
  }
  MemoryFileSystem real;
  std::map<std::string, std::string> before;
  OverlayFileSystem overlay{real};
};

TEST_F(Overlay, ReadsTheRealFilesAndKeepsEveryWriteInMemory) {
  std::unique_ptr<File> f = overlay.open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(*f), "0123456789");
  EXPECT_TRUE(f->write_at(2, "ab", 2).ok());
  // The file is 10 bytes long here, so a write at 12 leaves bytes 10 and 11 as the zeros the page
  // was filled with. The length becomes 13, the append lands at 13, and the whole is 14 bytes.
  EXPECT_TRUE(f->write_at(12, "z", 1).ok());  // past the end: the gap is zeros
  EXPECT_TRUE(append(*f, "!", 1).ok());
  EXPECT_TRUE(f->sync().ok());
  // The length is given because the literal holds zero bytes: without it the expected text would
  // stop after its first ten characters.
  EXPECT_EQ(read_all(*f), std::string("01ab456789\0\0z!", 14));
  // Opened while f is still open. Both handles share the one node kept under this name, so the
  // second reads the written pages and not the real file.
  std::unique_ptr<File> again = overlay.open("gxdata.dat", OpenMode::kRead);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_all(*again), std::string("01ab456789\0\0z!", 14)) << "a second handle sees it";
  EXPECT_TRUE(f->close().ok());
  EXPECT_EQ(real.snapshot(), before);
  // The bytes before are read from the directory, the bytes after from the held node. galabank.dat
  // was never opened, so it is not listed.
  const auto changes = overlay.changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.at("gxdata.dat").before, std::optional<std::string>("0123456789"));
  EXPECT_EQ(changes.at("gxdata.dat").after,
            std::optional<std::string>(std::string("01ab456789\0\0z!", 14)));
}

TEST_F(Overlay, AReplacementByAScratchFileHappensInMemoryAlone) {
  {
    std::unique_ptr<File> scratch = overlay.open("galabank.daf", OpenMode::kCreate);
    ASSERT_TRUE(scratch);
    EXPECT_TRUE(scratch->write_at(0, "new balances", 12).ok());
    EXPECT_TRUE(scratch->close().ok());
  }
  EXPECT_TRUE(overlay.exists("galabank.daf"));
  EXPECT_FALSE(real.exists("galabank.daf"));
  EXPECT_EQ(overlay.replace("galabank.daf", "galabank.dat").outcome, Replaced::kDone);
  EXPECT_FALSE(overlay.exists("galabank.daf"));
  std::unique_ptr<File> bank = overlay.open("galabank.dat", OpenMode::kUpdate);
  ASSERT_TRUE(bank);
  EXPECT_EQ(read_all(*bank), "new balances");
  EXPECT_EQ(real.snapshot(), before) << "no scratch file, no rename in the directory";
  const auto changes = overlay.changes();
  // A name whose node is null is listed only when the real directory has a file there.
  // galabank.daf never existed in it, so only the bank remains.
  ASSERT_EQ(changes.size(), 1u) << "the scratch file came and went";
  EXPECT_EQ(changes.at("galabank.dat").after, std::optional<std::string>("new balances"));
}

TEST_F(Overlay, MissingFilesStayMissingAndAMadeOneIsANewFile) {
  // kUpdate does not create: with no node and no real file the open fails, and the failed look
  // leaves no entry behind for changes() to report.
  EXPECT_EQ(overlay.open("gxsmf.dat", OpenMode::kUpdate), nullptr);
  EXPECT_FALSE(overlay.exists("gxsmf.dat"));
  {
    std::unique_ptr<File> bounty = overlay.open("fedbount.dat", OpenMode::kCreate);
    ASSERT_TRUE(bounty);
    EXPECT_TRUE(bounty->write_at(0, "\0\0", 2).ok());
  }
  // Removal puts a null node at the name. It is found before the directory is asked, so it hides
  // the real file, which stays in place.
  EXPECT_TRUE(overlay.remove("gxdata.dat").ok());
  EXPECT_FALSE(overlay.exists("gxdata.dat"));
  EXPECT_EQ(overlay.open("gxdata.dat", OpenMode::kRead), nullptr);
  EXPECT_EQ(real.snapshot(), before);
  const auto changes = overlay.changes();
  // No value means that no file was there, which is not the same as an empty file. The two zero
  // bytes written must likewise come back as two bytes, not as nothing.
  EXPECT_EQ(changes.at("fedbount.dat").before, std::nullopt);
  EXPECT_EQ(changes.at("fedbount.dat").after, std::optional<std::string>(std::string(2, '\0')));
  EXPECT_EQ(changes.at("gxdata.dat").after, std::nullopt);
}

// A file removed (a journal recovered in memory) is reported as removed, and one renamed (a
// journal set aside) as renamed with its length, and neither is read whole: a journal may be
// of any length. A real file too long for memory is written a page at a time and told by its
// length, never read whole.
TEST_F(Overlay, ARemovedOrRenamedFileIsNotReadAndNoFileTooLongForMemoryIsTaken) {
  real.put("orvantis.jnl", "a journal");
  // It says it is longer than memory holds; each read of it is recorded, to be looked at last.
  test_support::RecordingFileSystem reads(real);
  test_support::PosingFileSystem longer(reads);
  // The overlay reads through longer, then reads, then real. It is told a length of 268435457, one
  // more than the limit and so the least that counts as too long, while the file beneath has nine
  // bytes.
  longer.pose("orvantis.jnl", test_support::Pose::of_length(OverlayFileSystem::kMostInMemory + 1));
  {
    OverlayFileSystem over(longer);
    std::unique_ptr<File> f = over.open("orvantis.jnl", OpenMode::kUpdate);
    ASSERT_TRUE(f);
    // The first write makes the node held with the posed length. Page 0 is filled from the real
    // file before the A goes in at 1, so the bytes around it survive.
    ASSERT_TRUE(f->write_at(1, "A", 1).ok());
    char got[9] = {};
    EXPECT_EQ(f->read_at(0, got, 9), 9);
    EXPECT_EQ(std::string(got, 9), "aAjournal");
    EXPECT_EQ(f->size(), OverlayFileSystem::kMostInMemory + 1);
    f.reset();
    const auto written = over.changes();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.at("orvantis.jnl").too_long);
    EXPECT_EQ(written.at("orvantis.jnl").moved_length, OverlayFileSystem::kMostInMemory + 1);
    // The null node replaces the written one, so the name is no longer told as too long but as
    // removed. Its empty before says only that a file was there.
    EXPECT_TRUE(over.remove("orvantis.jnl").ok());
    const auto changes = over.changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.at("orvantis.jnl").before, std::optional<std::string>(""));
    EXPECT_EQ(changes.at("orvantis.jnl").after, std::nullopt);
  }
  // A new overlay knows nothing of the write or removal above, so this rename meets a real file
  // not yet written.
  OverlayFileSystem over(longer);
  ASSERT_TRUE(over.rename("orvantis.jnl", "orvantis.jnl.set-aside").ok());
  EXPECT_FALSE(over.exists("orvantis.jnl"));
  // The renamed node keeps its old real_name, and that is the name opened in the directory.
  std::unique_ptr<File> moved = over.open("orvantis.jnl.set-aside", OpenMode::kRead);
  ASSERT_TRUE(moved);
  char head[9] = {};
  EXPECT_EQ(moved->read_at(0, head, 9), 9);
  EXPECT_EQ(std::string(head, 9), "a journal") << "read where it really is";
  moved.reset();
  EXPECT_TRUE(real.exists("orvantis.jnl")) << "nothing real moves";
  const auto changes = over.changes();
  // One rename gives two entries: the old name as removed, the new one as moved.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes.at("orvantis.jnl").after, std::nullopt);
  const OverlayFileSystem::Change& set_aside = changes.at("orvantis.jnl.set-aside");
  EXPECT_EQ(set_aside.moved_from, std::optional<std::string>("orvantis.jnl"));
  EXPECT_EQ(set_aside.moved_length, OverlayFileSystem::kMostInMemory + 1);
  EXPECT_EQ(set_aside.before, std::nullopt);
  // It was read where it is, and never whole.
  const std::vector<test_support::Call> read =
      test_support::calls_of(reads.calls(), test_support::Op::kRead, "orvantis.jnl");
  // Without this check the loop below would pass on an empty list.
  EXPECT_FALSE(read.empty());
  for (const test_support::Call& c : read) EXPECT_LT(c.length, 1024u * 1024) << c;
}

TEST_F(Overlay, TheLockIsTheRealFilesLock) {
  std::unique_ptr<File> mine = overlay.open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(mine && mine->try_lock());
  std::unique_ptr<File> other = real.open("gxdata.dat", OpenMode::kUpdate);
  EXPECT_FALSE(other->try_lock()) << "a real run waits for the dry run";
  // Closing the overlay's handle closes the real one under it, which gives up the lock.
  mine.reset();
  EXPECT_TRUE(other->try_lock());
  // Opening succeeds while another handle holds the lock; only try_lock is refused.
  std::unique_ptr<File> late = overlay.open("gxdata.dat", OpenMode::kUpdate);
  EXPECT_FALSE(late->try_lock()) << "and a dry run for a real one";
  EXPECT_EQ(overlay.identity("gxdata.dat"), real.identity("gxdata.dat"));
}

TEST_F(Overlay, AFileReadButNeverWrittenIsNoChange) {
  std::unique_ptr<File> f = overlay.open("galabank.dat", OpenMode::kUpdate);
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(*f), "old balances");
  // This write makes the node held, so changes() does compare the file. Equal bytes before and
  // after leave it out.
  EXPECT_TRUE(f->write_at(0, "old", 3).ok());  // the same bytes again
  EXPECT_TRUE(overlay.changes().empty());
}

}  // namespace
}  // namespace storage
