// Appending records to files of fixed-size records, whatever the file's length; what the real
// file system says of a file that cannot be opened or is no regular file.
#include "gamedb/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include "gamedb/faulty_file.h"
#include "gamedb/memory_file.h"

namespace gamedb {
namespace {

TEST(AppendRecord, LandsOnTheNextRecordBoundaryWithAPartialRecordCompletedByZeros) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // with the 4-byte record "WXYZ" appended
  };
  const Case cases[] = {
      {"an empty file", "", "WXYZ"},
      {"whole records", "abcdefgh", "abcdefghWXYZ"},
      {"one byte past a record", "abcde", std::string("abcde\0\0\0WXYZ", 12)},
      {"one byte short of a record", "abcdefg", std::string("abcdefg\0WXYZ", 12)},
      {"a partial first record", "ab", std::string("ab\0\0WXYZ", 8)},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.put("f.dat", c.before);
    std::unique_ptr<File> f = fs.open("f.dat", OpenMode::kUpdate);
    ASSERT_TRUE(f);
    EXPECT_TRUE(append_record(*f, "WXYZ", 4)) << c.what;
    EXPECT_EQ(fs.get("f.dat"), c.after) << c.what;
  }
}

TEST(Append, WritesRightAtTheEndEvenInsideARecord) {
  MemoryFileSystem fs;
  fs.put("news.dat", "abcde");
  std::unique_ptr<File> f = fs.open("news.dat", OpenMode::kUpdate);
  ASSERT_TRUE(append(*f, "WXYZ", 4));
  EXPECT_EQ(fs.get("news.dat"), "abcdeWXYZ");
}

#ifndef _WIN32
// The POSIX file layer: a fresh directory under the system's temporary directory, removed at the
// end of the test.
struct TempDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orvantis-file-test-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(RealFileSystem, SaysWhyAnOpenFailedAndWhatIsNoRegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "folder.dat");
  std::filesystem::create_symlink("loop.dat", dir.path / "loop.dat");
  ASSERT_EQ(::mkfifo((dir.path / "fifo.dat").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path / "zero.dat");
  {
    std::FILE* f = std::fopen((dir.path / "plain.dat").c_str(), "w");
    std::fclose(f);
  }
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path.string());

  EXPECT_FALSE(fs->open("folder.dat", OpenMode::kUpdate));
  EXPECT_EQ(fs->open_failure(), "Is a directory");
  EXPECT_FALSE(fs->open("loop.dat", OpenMode::kUpdate));
  EXPECT_EQ(fs->open_failure(), "Too many levels of symbolic links");
  EXPECT_FALSE(fs->open("missing.dat", OpenMode::kUpdate));
  EXPECT_EQ(fs->open_failure(), "");  // a missing file needs no reason

  // A FIFO opens at once, with no writer waited for, and is no regular file; nor is a device.
  std::unique_ptr<File> fifo = fs->open("fifo.dat", OpenMode::kRead);
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fs->open_failure(), "");
  EXPECT_FALSE(fifo->regular());
  std::unique_ptr<File> zero = fs->open("zero.dat", OpenMode::kRead);
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->regular());
  std::unique_ptr<File> plain = fs->open("plain.dat", OpenMode::kUpdate);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->regular());
}
#endif

// A full disk takes part of a write and refuses the rest: the part is cut off again.
TEST(Append, AShortWriteIsCutBackToTheOldLength) {
  struct Case {
    const char* what;
    bool record;  // append_record, else append
    std::string before;
  };
  const Case cases[] = {
      {"a line", false, "abcde"},
      {"a record after whole records", true, "abcdefgh"},
      {"a record after a partial one", true, "abcde"},
      {"a record into an empty file", true, ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("f.dat", c.before);
    // Calls: open 1, size 2, write 3.
    FaultyFileSystem fs(mem, 3, FaultyFileSystem::Mode::kShortWrite);
    std::unique_ptr<File> f = fs.open("f.dat", OpenMode::kUpdate);
    ASSERT_TRUE(f);
    bool ok = c.record ? append_record(*f, "WXYZ", 4) : append(*f, "WXYZ", 4);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(mem.get("f.dat"), c.before) << c.what;
  }
}

}  // namespace
}  // namespace gamedb
