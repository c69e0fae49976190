// The real file system behind the file layer, whichever platform's was built: bytes in and out
// unchanged, the open modes, the lock that stops a second run but no reader, and the rename
// over a file that is held open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gamedb/file.h"
#include "gxhost/test_game.h"

namespace gamedb {
namespace {

using gxhost::read_file;
using gxhost::write_file;

// Runs the real file system against a temporary directory made afresh for each test. The tests
// work from two sides: they act through the file layer and check the bytes on disk with plain
// helpers, or prepare a file with those helpers and open it through the layer. Handles are closed
// by leaving a block or by reset, and several checks depend on when that happens. The lock test
// adds a second file system over the same directory to play another run.
class RealFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  gxhost::TempDir dir_;
  // Declared after dir_ because its initializer uses the directory's path; members are destroyed
  // in reverse, so the file system goes before the directory object.
  std::unique_ptr<FileSystem> fs_ = make_real_file_system(dir_.path());
};

TEST_F(RealFileTest, BytesGoInAndOutUnchanged) {
  // Line ends, the DOS end-of-text mark and a zero: a text mode anywhere would change them.
  const std::string bytes("a\nb\r\n\x1a\0z\n", 9);
  {
    std::unique_ptr<File> f = fs_->open("news.dat", OpenMode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write_at(0, bytes.data(), bytes.size()));
    EXPECT_TRUE(f->sync());
    EXPECT_EQ(f->size(), bytes.size());
  }
  // The block above has closed the writing handle, so this reads what is left on disk after the
  // close.
  EXPECT_EQ(read_file(path("news.dat")), bytes);

  std::unique_ptr<File> f = fs_->open("news.dat", OpenMode::kRead);
  ASSERT_TRUE(f);
  char got[16] = {};
  EXPECT_EQ(f->read_at(2, got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "b\r\n\x1a");
  // Nine bytes less the six skipped leaves three, though 16 are asked for; a start past the end,
  // as at 100 below, gives 0 and not an error.
  EXPECT_EQ(f->read_at(6, got, 16), 3) << "a read over the end gives what there is";
  EXPECT_EQ(std::string(got, 3), std::string("\0z\n", 3));
  EXPECT_EQ(f->read_at(100, got, 4), 0);
}

TEST_F(RealFileTest, AWriteBeyondTheEndFillsTheGapWithZerosAndTruncateCuts) {
  std::unique_ptr<File> f = fs_->open("f.dat", OpenMode::kCreate);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_at(0, "ab", 2));
  // The file ends at 2, so bytes 2 to 4 become the gap and the size is 5 + 1 = 6.
  ASSERT_TRUE(f->write_at(5, "Z", 1));
  EXPECT_EQ(f->size(), 6u);
  EXPECT_EQ(read_file(path("f.dat")), std::string("ab\0\0\0Z", 6));
  ASSERT_TRUE(f->truncate(3));
  EXPECT_EQ(read_file(path("f.dat")), std::string("ab\0", 3));
}

TEST_F(RealFileTest, OpenModes) {
  EXPECT_FALSE(fs_->open("missing.dat", OpenMode::kUpdate));
  EXPECT_FALSE(fs_->open("missing.dat", OpenMode::kRead));
  // Neither failed open may leave an empty file behind.
  EXPECT_FALSE(fs_->exists("missing.dat"));

  write_file(path("f.dat"), "old bytes");
  EXPECT_TRUE(fs_->exists("f.dat"));
  {
    std::unique_ptr<File> reader = fs_->open("f.dat", OpenMode::kRead);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->write_at(0, "x", 1)) << "a file opened to read is not written";
  }
  {
    std::unique_ptr<File> update = fs_->open("f.dat", OpenMode::kUpdate);
    ASSERT_TRUE(update);
    ASSERT_TRUE(update->write_at(0, "n", 1));
  }
  // Only byte 0 differs, which shows that kUpdate keeps the old contents where kCreate empties
  // them.
  EXPECT_EQ(read_file(path("f.dat")), "nld bytes");
  {
    std::unique_ptr<File> create = fs_->open("f.dat", OpenMode::kCreate);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->size(), 0u) << "an existing file is emptied";
  }
  EXPECT_TRUE(fs_->remove("f.dat"));
  EXPECT_FALSE(fs_->exists("f.dat"));
  EXPECT_FALSE(fs_->remove("f.dat"));
}

TEST_F(RealFileTest, TheLockStopsASecondLockButNoReaderOrWriter) {
  write_file(path("gxdata.dat"), "records");
  std::unique_ptr<File> run = fs_->open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->try_lock());
  EXPECT_TRUE(run->try_lock()) << "the holder may ask again";

  // Another run: its own file system, as a second process has.
  std::unique_ptr<FileSystem> other_fs = make_real_file_system(dir_.path());
  std::unique_ptr<File> other = other_fs->open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->try_lock());
  // The game, or gxhost show, reads and writes records while the lock is held.
  std::unique_ptr<File> game = other_fs->open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(game);
  char got[7] = {};
  EXPECT_EQ(game->read_at(0, got, 7), 7);
  EXPECT_EQ(std::string(got, 7), "records");
  EXPECT_TRUE(game->write_at(0, "R", 1));
  EXPECT_EQ(run->size(), 7u) << "the lock does not grow the file";

  // The handle in other was opened while the lock was held and refused once; it can take the lock
  // now without being opened again.
  run.reset();
  EXPECT_TRUE(other->try_lock()) << "closing the file drops its lock";
}

TEST_F(RealFileTest, RenameReplacesATargetThatIsHeldOpen) {
  write_file(path("galabank.dat"), "old balances");
  write_file(path("galabank.daf"), "new balances");
  std::unique_ptr<File> bank = fs_->open("galabank.dat", OpenMode::kUpdate);
  ASSERT_TRUE(bank);
  ASSERT_TRUE(bank->try_lock());
  ASSERT_TRUE(fs_->rename("galabank.daf", "galabank.dat"));
  EXPECT_TRUE(fs_->sync_dir());
  EXPECT_EQ(read_file(path("galabank.dat")), "new balances");
  EXPECT_FALSE(fs_->exists("galabank.daf"));
  // Closing the handle to the replaced file must not bring the old balances back under the name.
  bank.reset();
  EXPECT_EQ(read_file(path("galabank.dat")), "new balances");
}

TEST_F(RealFileTest, NamesAreUtf8) {
  const std::string name = "Z\xc3\xb6r.dat";  // Zör.dat
  {
    std::unique_ptr<File> f = fs_->open(name, OpenMode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write_at(0, "x", 1));
  }
  EXPECT_TRUE(fs_->exists(name));
  // U+00F6 is the bytes c3 b6 in UTF-8, so this is the same name as above; a char8_t string makes
  // the path read it as UTF-8 whatever the system's narrow encoding.
  const std::u8string utf8 = u8"Z\u00f6r.dat";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir_.path()) / utf8))
      << "the name on disk is the one given";
}

}  // namespace
}  // namespace gamedb
