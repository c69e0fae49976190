// What the real file system of whichever platform was built does beyond the contract that
// the in-memory one shares (file_contract_test.cpp): a lock seen from another run's file
// system, a rename over a file another program holds open, and UTF-8 names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using gxhost::read_file;
using gxhost::write_file;

class RealFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  gxhost::TempDir dir_;
  std::unique_ptr<FileSystem> fs_ = make_real_file_system(dir_.path());
};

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
  EXPECT_TRUE(game->write_at(0, "R", 1).ok());
  EXPECT_EQ(run->size(), 7u) << "the lock does not grow the file";

  run.reset();
  EXPECT_TRUE(other->try_lock()) << "closing the file drops its lock";
}

// Held open by another program (here another file system): POSIX renames over it, Windows
// refuses. Either way the name holds one whole file, and a refused rename leaves both files
// as they were.
TEST_F(RealFileTest, ARenameOverAFileAnotherProgramHoldsOpenIsWholeOrNotDone) {
  write_file(path("galabank.dat"), "old balances");
  write_file(path("galabank.daf"), "new balances");
  std::unique_ptr<FileSystem> game_fs = make_real_file_system(dir_.path());
  std::unique_ptr<File> game = game_fs->open("galabank.dat", OpenMode::kRead);
  ASSERT_TRUE(game);
  if (fs_->rename("galabank.daf", "galabank.dat").ok()) {
    EXPECT_EQ(read_file(path("galabank.dat")), "new balances");
    EXPECT_FALSE(fs_->exists("galabank.daf"));
  } else {
    EXPECT_EQ(read_file(path("galabank.dat")), "old balances");
    EXPECT_EQ(read_file(path("galabank.daf")), "new balances");
  }
  char got[3] = {};
  EXPECT_EQ(game->read_at(0, got, 3), 3) << "the other program's handle still reads";
  EXPECT_EQ(std::string(got, 3), "old");
}

TEST_F(RealFileTest, NamesAreUtf8) {
  const std::string name = "Z\xc3\xb6r.dat";  // Zör.dat
  {
    std::unique_ptr<File> f = fs_->open(name, OpenMode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write_at(0, "x", 1).ok());
  }
  EXPECT_TRUE(fs_->exists(name));
  const std::u8string utf8 = u8"Z\u00f6r.dat";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir_.path()) / utf8))
      << "the name on disk is the one given";
}

}  // namespace
}  // namespace storage
