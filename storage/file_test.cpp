// Reading a file whole, and appending records to files of fixed-size records, whatever the
// file's length.
#include "storage/file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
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
    EXPECT_TRUE(append_record(*f, "WXYZ", 4).ok()) << c.what;
    EXPECT_EQ(fs.get("f.dat"), c.after) << c.what;
  }
}

TEST(ReadAll, GivesEveryByteOrNothingWhenTheLengthOrTheReadFails) {
  MemoryFileSystem mem;
  mem.put("f.dat", std::string("ab\0cd", 5));
  mem.put("empty.dat", "");
  EXPECT_EQ(read_all(*mem.open("f.dat", OpenMode::kRead)), std::string("ab\0cd", 5));
  EXPECT_EQ(read_all(*mem.open("empty.dat", OpenMode::kRead)), std::string());
  // The open is call 1, the length call 2, the read call 3.
  for (std::uint64_t k : {2u, 3u}) {
    FaultyFileSystem faulty(mem, k);
    faulty.keep_log(true);
    std::unique_ptr<File> f = faulty.open("f.dat", OpenMode::kRead);
    ASSERT_TRUE(f);
    EXPECT_EQ(read_all(*f), std::nullopt) << k;
    ASSERT_GE(faulty.log().size(), k);
    EXPECT_EQ(faulty.log()[k - 1].substr(0, 4), k == 2 ? "size" : "read") << k;
  }
}

TEST(Append, WritesRightAtTheEndEvenInsideARecord) {
  MemoryFileSystem fs;
  fs.put("news.dat", "abcde");
  std::unique_ptr<File> f = fs.open("news.dat", OpenMode::kUpdate);
  ASSERT_TRUE(append(*f, "WXYZ", 4).ok());
  EXPECT_EQ(fs.get("news.dat"), "abcdeWXYZ");
}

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
    const bool ok = (c.record ? append_record(*f, "WXYZ", 4) : append(*f, "WXYZ", 4)).ok();
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(mem.get("f.dat"), c.before) << c.what;
  }
}

}  // namespace
}  // namespace storage
