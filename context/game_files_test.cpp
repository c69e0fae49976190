// The run's open game files: one open per file while it is held, the cache over each (also
// over a file the lock opened anew), a reader that follows a file opened anew, and the one
// order of the closes at the end.
#include "context/game_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gamedb/game_db.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace context {
namespace {

using storage::FaultyFileSystem;
using storage::File;
using storage::MemoryFileSystem;

// The calls of the log that begin with prefix ("close ", "open ", "read "), in order.
std::vector<std::string> calls(const storage::FaultyFileSystem& fs, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : fs.log()) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

std::string read_all(storage::File& file, std::size_t n) {
  std::string bytes(n, '\0');
  const long got = file.read_at(0, bytes.data(), n);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

storage::MemoryFileSystem game() {
  storage::MemoryFileSystem mem;
  for (const char* name :
       {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "galabank.dat", "gxloans.dat"}) {
    mem.put(name, std::string("bytes of ") + name);
  }
  return mem;
}

// Opens the three run files, then the pass's files out of name order; returns close_all's
// result. The run's file system fails its call fail_at (0: none).
std::vector<std::string> open_and_close(storage::MemoryFileSystem& mem,
                                        storage::FaultyFileSystem& fs) {
  GameFiles files(fs);
  for (const char* name : {"gxdata.dat", "ferrengi.dat", "gxsmf.dat"}) {
    EXPECT_NE(files.open_for_run(name), nullptr) << name;
  }
  EXPECT_NE(files.hold("gxloans.dat"), nullptr);
  EXPECT_NE(files.hold("galabank.dat"), nullptr);
  EXPECT_EQ(files.hold("gxloans.dat"), files.file("gxloans.dat"));  // held: not opened again
  std::vector<std::string> failed = files.close_all();
  for (const char* name : {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "galabank.dat"}) {
    EXPECT_EQ(files.file(name), nullptr) << name;
  }
  EXPECT_EQ(mem.get("gxdata.dat"), "bytes of gxdata.dat");
  return failed;
}

TEST(GameFiles, ThePassesFilesCloseFirstByNameThenTheRunsFilesInTheirOpeningOrder) {
  storage::MemoryFileSystem mem = game();
  storage::FaultyFileSystem fs(mem);
  fs.keep_log(true);
  EXPECT_TRUE(open_and_close(mem, fs).empty());
  EXPECT_EQ(calls(fs, "open "),
            (std::vector<std::string>{"open gxdata.dat", "open ferrengi.dat", "open gxsmf.dat",
                                      "open gxloans.dat", "open galabank.dat"}));
  const std::vector<std::string> closes = calls(fs, "close ");
  EXPECT_EQ(closes,
            (std::vector<std::string>{"close galabank.dat", "close gxloans.dat", "close gxdata.dat",
                                      "close ferrengi.dat", "close gxsmf.dat"}));

  // Each close failed in turn is named, and every other file is closed all the same.
  for (const std::string& close : closes) {
    const std::string name = close.substr(6);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < fs.log().size(); ++i) {
      if (fs.log()[i] == close) at = i + 1;
    }
    storage::FaultyFileSystem failing(mem, at);
    failing.keep_log(true);
    EXPECT_EQ(open_and_close(mem, failing), std::vector<std::string>{name}) << close;
    EXPECT_EQ(calls(failing, "close ").size(), 5u) << close;
  }
}

TEST(GameFiles, AFileThatCannotBeOpenedIsTriedAgainAtEachHoldUntilItIsThere) {
  storage::MemoryFileSystem mem;
  storage::FaultyFileSystem fs(mem);
  fs.keep_log(true);
  GameFiles files(fs);
  EXPECT_EQ(files.hold("gxloans.dat"), nullptr);
  EXPECT_EQ(files.hold("gxloans.dat"), nullptr);
  EXPECT_EQ(files.file("gxloans.dat"), nullptr);
  mem.put("gxloans.dat", "0123456789");
  storage::File* held = files.hold("gxloans.dat");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(files.hold("gxloans.dat"), held);
  EXPECT_EQ(calls(fs, "open ").size(), 3u);
  // Released, it is opened anew at the next hold; a second release closes nothing.
  EXPECT_TRUE(files.release("gxloans.dat").ok());
  EXPECT_TRUE(files.release("gxloans.dat").ok());
  EXPECT_TRUE(files.release("never.dat").ok());
  EXPECT_EQ(files.file("gxloans.dat"), nullptr);
  ASSERT_NE(files.hold("gxloans.dat"), nullptr);
  EXPECT_EQ(calls(fs, "open ").size(), 4u);
  EXPECT_EQ(calls(fs, "close ").size(), 1u);
}

// A GameDb that keeps its source reads whatever file is held at each access: none, the file
// first held, and the file put in its place after a release.
TEST(GameFiles, AReaderThatKeepsASourceReadsTheFileHeldNow) {
  storage::MemoryFileSystem mem;
  std::string old_db(2 * gamedb::kRecordSize, '\x11'), new_db(2 * gamedb::kRecordSize, '\x22');
  mem.put("gxdata.dat", old_db);
  GameFiles files(mem);
  std::ostringstream err;
  storage::Trouble trouble(err);
  gamedb::GameDb db(files.source("gxdata.dat"), trouble);
  gamedb::GameRecord rec;
  EXPECT_FALSE(db.read_raw(1, rec));
  EXPECT_EQ(err.str(), "cannot read record 1 of gxdata.dat.\n");
  ASSERT_NE(files.open_for_run("gxdata.dat"), nullptr);
  EXPECT_EQ(db.file(), files.file("gxdata.dat"));
  ASSERT_TRUE(db.read_raw(1, rec));
  EXPECT_EQ(rec.bytes[0], 0x11);
  ASSERT_TRUE(files.release("gxdata.dat").ok());
  EXPECT_EQ(db.file(), nullptr);
  mem.put("gxdata.dat", new_db);
  ASSERT_NE(files.hold("gxdata.dat"), nullptr);
  ASSERT_TRUE(db.read_raw(1, rec));
  EXPECT_EQ(rec.bytes[0], 0x22);
  EXPECT_EQ(rec.bytes[125], 0x22);
}

// Two reads of the same bytes: one read of the file through the cache, two without it. The
// same for a file that the lock opened anew because another one was put at its name between
// the open and the lock.
TEST(GameFiles, HeldFilesAreReadThroughTheCacheUnlessItIsOffAlsoAfterTheLockOpensOneAnew) {
  struct Case {
    Caching caching;
    bool replaced_before_lock;
    std::size_t reads;
  };
  for (const Case& c : {Case{Caching::kOn, false, 1}, Case{Caching::kOff, false, 2},
                        Case{Caching::kOn, true, 1}, Case{Caching::kOff, true, 2}}) {
    const std::string what = std::string(c.caching == Caching::kOn ? "cached" : "plain") +
                             (c.replaced_before_lock ? ", replaced before the lock" : "");
    storage::MemoryFileSystem mem;
    mem.put("gxdata.dat", "the old database");
    storage::FaultyFileSystem fs(mem);
    fs.keep_log(true);
    GameFiles files(fs);
    files.set_caching(c.caching);
    ASSERT_NE(files.open_for_run("gxdata.dat"), nullptr) << what;
    if (c.replaced_before_lock) {
      mem.put("gxdata.new", "the new database");
      ASSERT_TRUE(mem.rename("gxdata.new", "gxdata.dat").ok());
    }
    ASSERT_EQ(files.lock("gxdata.dat"), storage::LockAtName::kLocked) << what;
    storage::File* held = files.file("gxdata.dat");
    ASSERT_NE(held, nullptr) << what;
    const std::string expected = c.replaced_before_lock ? "the new database" : "the old database";
    EXPECT_EQ(read_all(*held, 16), expected) << what;
    EXPECT_EQ(read_all(*held, 16), expected) << what;
    EXPECT_EQ(calls(fs, "read ").size(), c.reads) << what;
    EXPECT_EQ(calls(fs, "open ").size(), c.replaced_before_lock ? 2u : 1u) << what;
  }
}

// A known file's slot and its name reach the one entry, whichever way it was first asked for,
// and follow it through a release and a new open; a file not there leaves the slot empty.
TEST(GameFiles, AKnownFilesSlotAndItsNameReachTheSameHeldFile) {
  struct Case {
    GameFiles::Known known;
    const char* name;
  };
  const Case cases[] = {{GameFiles::kData, "gxdata.dat"},   {GameFiles::kMessages, "gxsmf.dat"},
                        {GameFiles::kAliens, "aliens.dat"}, {GameFiles::kFerrengi, "ferrengi.dat"},
                        {GameFiles::kNews, "gxopeng.dat"},  {GameFiles::kLedger, "gxloans.dat"},
                        {GameFiles::kBank, "galabank.dat"}};
  storage::MemoryFileSystem mem;
  for (const Case& c : cases) mem.put(c.name, std::string("bytes of ") + c.name);
  storage::FaultyFileSystem fs(mem);
  fs.keep_log(true);
  GameFiles files(fs);
  bool by_slot = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(GameFiles::name_of(c.known), c.name);
    EXPECT_EQ(files.file(c.known), nullptr);
    // Every other file first held by its slot, the rest by name.
    File* held = by_slot ? files.hold(c.known) : files.hold(c.name);
    by_slot = !by_slot;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(files.file(c.known), held);
    EXPECT_EQ(files.file(c.name), held);
    EXPECT_EQ(files.hold(c.known), held);
    EXPECT_EQ(read_all(*files.file(c.known), 64), std::string("bytes of ") + c.name);
    ASSERT_TRUE(files.release(c.name).ok());
    EXPECT_EQ(files.file(c.known), nullptr);
    File* again = files.hold(c.known);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(files.file(c.name), again);
  }
  // Each was opened twice: once first, once after its release.
  EXPECT_EQ(calls(fs, "open ").size(), 2 * std::size(cases));

  // A known file that is not there: no slot filled, tried again at each hold.
  storage::MemoryFileSystem empty;
  GameFiles none(empty);
  EXPECT_EQ(none.hold(GameFiles::kAliens), nullptr);
  EXPECT_EQ(none.file(GameFiles::kAliens), nullptr);
  empty.put("aliens.dat", "late");
  EXPECT_NE(none.hold(GameFiles::kAliens), nullptr);
  EXPECT_EQ(none.file("aliens.dat"), none.file(GameFiles::kAliens));
}

}  // namespace
}  // namespace context
