// datatrim: the trimmed copy, the refusals, and a whole gxdata.dat after any failed call or a
// crash at any call.
#include "datatrim/datatrim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "storage/journal.h"
#include "tests/support/faulty_file.h"
#include "tests/support/temp_dir.h"

namespace datatrim {
namespace {

using test_support::Op;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// These tests run trim_database on real files in a temporary directory and compare the exit
// status, the whole message, the bytes of gxdata.dat and the names left in the directory. Test
// databases come from a fixed byte pattern, so the expected result can be built again instead of
// stored. The plain cases go through trim; the failure and crash tests go through trim_through,
// with a file system that breaks at a chosen call, and share the table kCalls, whose order is the
// order of calls in a clean trim. The last test replaces gxdata.dat between its open and its lock.
std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Byte i of record n in the test databases: every record differs from its neighbours.
char pattern(std::size_t n, std::size_t i) { return static_cast<char>((n * 31 + i * 7) & 0xff); }

// Since a byte depends only on its record and its place there, database(1702) equals the first
// 214452 bytes of a longer one, and serves as the expected result of trimming it.
std::string database(std::size_t records, std::size_t extra_bytes = 0) {
  std::string bytes;
  for (std::size_t n = 0; n < records; ++n) {
    for (std::size_t i = 0; i < 126; ++i) bytes += pattern(n, i);
  }
  // The tail is one repeated byte and need not fill a record: database(1702, 50) is 214452 + 50 =
  // 214502 bytes.
  bytes.append(extra_bytes, '\x5a');
  return bytes;
}

struct Outcome {
  int status;
  std::string err;
};

// Each call makes its own file system, as a separate run of the program would. The path is also
// passed as where, so the message for a missing database can be checked in full.
Outcome trim(const TempDir& dir) {
  std::unique_ptr<storage::FileSystem> disk = storage::make_real_file_system(dir.path());
  std::ostringstream err;
  int status = trim_database(*disk, err, dir.path());
  return {status, err.str()};
}

TEST(Datatrim, WholeDatabaseComesOutByteForByte) {
  TempDir dir;
  const std::string whole = database(1702);
  ASSERT_EQ(whole.size(), 214452u);
  write_file(dir.file("gxdata.dat"), whole);
  Outcome o = trim(dir);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_file(dir.file("gxdata.dat")), whole);
  // The scratch copy was renamed, not copied, so its name is gone after a success.
  EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.dat"});
}

TEST(Datatrim, EverythingPastRecord1701IsDropped) {
  struct Case {
    std::size_t records, extra;
  };
  // The cases are 98 whole records too many, a part of a record, and a whole record with 3 more
  // bytes (129 in all).
  for (Case c : {Case{1800, 0}, Case{1702, 50}, Case{1703, 3}}) {
    TempDir dir;
    write_file(dir.file("gxdata.dat"), database(c.records, c.extra));
    // A scratch copy from before must neither stop the trim nor leave bytes in the result.
    write_file(dir.file("gxdata.daf"), "left by an earlier run");
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::string after = read_file(dir.file("gxdata.dat"));
    // This must stop the test on a wrong size, since the loop below indexes up to 1701 * 126 + 125
    // = 214451, the last byte.
    ASSERT_EQ(after.size(), 214452u) << c.records;
    // Records 0 and 1701 whole, byte for byte.
    for (std::size_t i = 0; i < 126; ++i) {
      ASSERT_EQ(after[i], pattern(0, i));
      ASSERT_EQ(after[1701 * 126 + i], pattern(1701, i));
    }
    EXPECT_EQ(after, database(1702));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.dat"});
  }
}

TEST(Datatrim, MissingDatabaseIsReportedAndAScratchCopyLeftAlone) {
  {
    TempDir dir;
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, kExitRefused);
    EXPECT_EQ(o.err, "cannot find gxdata.dat.\ndatatrim looked for gxdata.dat in " + dir.path() +
                         "; run it in the game's directory or give that with --dir DIR.\n");
    EXPECT_TRUE(names_in(dir).empty());  // no empty gxdata.daf is made
  }
  {
    TempDir dir;
    const std::string copy = database(1702);
    // With gxdata.dat gone this may be the only copy, so the trim must return before it opens
    // gxdata.daf for creation, which would overwrite it.
    write_file(dir.file("gxdata.daf"), copy);
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, kExitRefused);
    EXPECT_EQ(o.err,
              "cannot find gxdata.dat; gxdata.daf was left untouched, it may hold the only copy "
              "of the database.\ndatatrim looked for gxdata.dat in " +
                  dir.path() + "; run it in the game's directory or give that with --dir DIR.\n");
    EXPECT_EQ(read_file(dir.file("gxdata.daf")), copy);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.daf"});
  }
}

TEST(Datatrim, DatabaseShorterThan1702RecordsIsRefused) {
  // The sizes are an empty file, one byte less than a record, 1701 whole records (214326 bytes)
  // and one byte less than a whole database. The last one fixes the limit: 214451 is refused,
  // 214452 is not.
  for (std::size_t size : {0u, 125u, 1701u * 126, 214451u}) {
    TempDir dir;
    const std::string bytes = database(1702).substr(0, size);
    write_file(dir.file("gxdata.dat"), bytes);
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, kExitRefused);
    EXPECT_EQ(o.err, "gxdata.dat holds " + std::to_string(size) +
                         " bytes, fewer than the 1702 records of 126 bytes (214452) of a whole "
                         "database; it was left as it was.\n");
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), bytes);
    // The size is checked before the scratch copy is created, so a refusal leaves no gxdata.daf.
    EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.dat"});
  }
}

TEST(Datatrim, AJournalWithCommittedWorkIsLeftForOrvantisToRecover) {
  // The change lies in record 1750, at byte 220500: inside a database of 1800 records but past the
  // 214452 bytes that a trim keeps. A trim before the recovery would cut away the very record the
  // journal writes.
  const std::string committed = storage::encode_transaction(
      {5, 0}, 0, {storage::JournalChange{"gxdata.dat", 126 * 1750, "a", "b"}});
  {
    TempDir dir;
    const std::string bytes = database(1800);
    write_file(dir.file("gxdata.dat"), bytes);
    write_file(dir.file("orvantis.jnl"), committed);
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, kExitRefused);
    EXPECT_EQ(o.err,
              "orvantis.jnl holds the work of a run of Orvantis that did not finish; run "
              "Orvantis first to recover it. gxdata.dat was left as it was.\n");
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), bytes);
    // The journal must still be there, or Orvantis would have nothing to recover from.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"gxdata.dat", "orvantis.jnl"}));
  }
  {
    // A journal cut before its commit holds nothing to recover: the trim goes on.
    TempDir dir;
    write_file(dir.file("gxdata.dat"), database(1800));
    // One missing byte is enough to leave the transaction without its commit.
    write_file(dir.file("orvantis.jnl"), committed.substr(0, committed.size() - 1));
    Outcome o = trim(dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), database(1702));
  }
}

TEST(Datatrim, DatabaseInUseByAnotherRunIsLeftAlone) {
  TempDir dir;
  const std::string bytes = database(1800);
  write_file(dir.file("gxdata.dat"), bytes);
  write_file(dir.file("gxdata.daf"), "the other run's copy");
  // The other run is played by a second file system in this same process, so the lock has to
  // exclude a second open of the file even within one process.
  std::unique_ptr<storage::FileSystem> other_disk = storage::make_real_file_system(dir.path());
  std::unique_ptr<storage::File> other = other_disk->open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(other && other->try_lock());

  Outcome o = trim(dir);
  EXPECT_EQ(o.status, kExitTryLater);
  EXPECT_EQ(o.err,
            "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n");
  EXPECT_EQ(read_file(dir.file("gxdata.dat")), bytes);
  // The lock is taken before gxdata.daf is created; the other order would destroy the copy that
  // the lock's holder is still writing.
  EXPECT_EQ(read_file(dir.file("gxdata.daf")), "the other run's copy");

  // Destroying the file object closes it and frees the lock, so the same trim now goes through.
  other.reset();
  EXPECT_EQ(trim(dir).status, 0);
  EXPECT_EQ(read_file(dir.file("gxdata.dat")), database(1702));
}

Outcome trim_through(test_support::FaultyFileSystem& faulty) {
  std::ostringstream err;
  int status = trim_database(faulty, err);
  return {status, err.str()};
}

// Each call of a clean trim, in order, with what its failure says and whether gxdata.dat has
// already been replaced by the calls before it.
struct Step {
  test_support::Call call;
  const char* message;
  // True only for the directory sync, the one call that comes after the rename.
  bool replaced;
  int status = kExitTrouble;
};
const Step kCalls[] = {
    // A name that cannot be looked at is taken for no link (the open that follows says why a
    // file cannot be had): alone, a failed look changes nothing of the trim.
    {{Op::kLink, "gxdata.dat"}, "", true, kExitTrimmed},
    {{Op::kLink, "gxdata.daf"}, "", true, kExitTrimmed},
    {{Op::kOpen, "gxdata.dat"},
     "cannot open gxdata.dat for update.\ngxdata.dat cannot be opened: Input/output error.\n",
     false,
     kExitRefused},
    {{Op::kLock, "gxdata.dat"},
     "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n",
     false,
     kExitTryLater},
    // Which file is locked, and which file is gxdata.dat.
    {{Op::kIdentity, "gxdata.dat"},
     "cannot tell whether the locked gxdata.dat is the file of that name; nothing was changed.\n",
     false,
     kExitRefused},
    {{Op::kIdentity, "gxdata.dat"},
     "cannot tell whether the locked gxdata.dat is the file of that name; nothing was changed.\n",
     false,
     kExitRefused},
    {{Op::kOpen, "orvantis.jnl"},
     "orvantis.jnl, the journal of a run of Orvantis, is there but it cannot be opened: "
     "Input/output error; run Orvantis first to recover it. gxdata.dat was left as it was.\n",
     false,
     kExitRefused},
    {{Op::kSize, "gxdata.dat"},
     "cannot find the length of gxdata.dat; it was left as it was.\n",
     false},
    {{Op::kOpen, "gxdata.daf"},
     "cannot create gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kRead, "gxdata.dat", 0, 214452},
     "cannot read gxdata.dat; gxdata.dat was left as it was.\n",
     false},
    {{Op::kWrite, "gxdata.daf", 0, 214452},
     "cannot write gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kClose, "gxdata.daf"},
     "cannot close gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kOwner, "gxdata.dat", 0, 0, "gxdata.daf"},
     "cannot give gxdata.daf the owner, group and mode of gxdata.dat: Input/output error; "
     "gxdata.dat was left as it was.\n",
     false},
    {{Op::kOpen, "gxdata.daf"},
     "cannot sync gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kSync, "gxdata.daf"},
     "cannot sync gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kClose, "gxdata.daf"},
     "cannot sync gxdata.daf: Input/output error; gxdata.dat was left as it was.\n",
     false},
    {{Op::kRename, "gxdata.daf", 0, 0, "gxdata.dat"},
     "cannot rename gxdata.daf to gxdata.dat: Input/output error; gxdata.dat was left as it "
     "was.\n",
     false},
    {{Op::kSyncDir},
     "cannot sync the directory after gxdata.dat was replaced by its trimmed copy: Input/output "
     "error; the replacement may not survive a power failure.\n",
     true},
};

TEST(Datatrim, EveryFailedCallIsReportedAndLeavesAWholeDatabase) {
  const std::string old_bytes = database(1800);
  const std::string new_bytes = database(1702);
  {
    TempDir dir;
    write_file(dir.file("gxdata.dat"), old_bytes);
    std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir.path());
    test_support::FaultyFileSystem counting(*real);
    ASSERT_EQ(trim_through(counting).status, 0);
    std::vector<test_support::Call> expected;
    for (const Step& c : kCalls) expected.push_back(c.call);
    ASSERT_EQ(counting.calls(), expected);  // every call of a clean trim is tried below
  }
  for (std::uint64_t k = 1; k <= std::size(kCalls); ++k) {
    const Step& c = kCalls[k - 1];
    TempDir dir;
    write_file(dir.file("gxdata.dat"), old_bytes);
    std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir.path());
    test_support::FaultyFileSystem faulty(*real, k);
    faulty.fail_with("Input/output error");  // the system's words for the failure
    Outcome o = trim_through(faulty);
    EXPECT_EQ(o.status, c.status) << c.call;
    EXPECT_EQ(o.err, c.message) << c.call;
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), c.replaced ? new_bytes : old_bytes) << c.call;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.dat"}) << c.call;
  }
}

TEST(Datatrim, CrashAtAnyCallLeavesTheOldOrTheNewDatabaseWhole) {
  const std::string old_bytes = database(1800);
  const std::string new_bytes = database(1702);
  for (std::uint64_t k = 1; k <= std::size(kCalls); ++k) {
    const Step& c = kCalls[k - 1];
    TempDir dir;
    write_file(dir.file("gxdata.dat"), old_bytes);
    std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir.path());
    test_support::FaultyFileSystem crashing(*real, k,
                                            test_support::FaultyFileSystem::Mode::kCrashFrom);
    trim_through(crashing);
    // The rename is the one step that changes gxdata.dat; a crash before it leaves the old
    // file, a crash after it the new one.
    std::uint64_t rename_call = 0;
    const test_support::Call rename{Op::kRename, "gxdata.daf", 0, 0, "gxdata.dat"};
    while (!(kCalls[rename_call].call == rename)) ++rename_call;
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), k > rename_call + 1 ? new_bytes : old_bytes)
        << c.call;

    // The next trim finishes the work, whatever scratch copy the crash left.
    EXPECT_EQ(trim(dir).status, 0) << c.call;
    EXPECT_EQ(read_file(dir.file("gxdata.dat")), new_bytes) << c.call;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"gxdata.dat"}) << c.call;
  }
}

// Another datatrim that runs wholly between this one's open of gxdata.dat and its lock has put
// a new gxdata.dat in place: this one locks and trims that one, not the file renamed away.
TEST(Datatrim, TrimsTheFileThatIsGxdataDatAfterTheLock) {
  TempDir dir;
  write_file(dir.file("gxdata.dat"), database(1800));
  std::string replacement = database(1702, 126);
  replacement[0] = 'R';
  std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir.path());
  test_support::FaultyFileSystem swapping(*real);
  bool swapped = false;
  bool refused = false;  // the platform refused to rename over the open gxdata.dat
  swapping.before_each(test_support::on(Op::kLock, "gxdata.dat"), [&](const test_support::Call&) {
    if (swapped) return;
    swapped = true;
    std::unique_ptr<storage::File> f = real->open("other.daf", storage::OpenMode::kCreate);
    ASSERT_TRUE(f && f->write_at(0, replacement.data(), replacement.size()).ok() &&
                f->close().ok());
    // Windows renames over no open file: there the race cannot happen.
    refused = !real->rename("other.daf", "gxdata.dat").ok();
  });
  std::ostringstream err;
  EXPECT_EQ(trim_database(swapping, err), 0) << err.str();
  EXPECT_TRUE(swapped);
  // Where the platform refuses to rename over the open file (Windows), the file opened is
  // the one trimmed.
  EXPECT_EQ(read_file(dir.file("gxdata.dat")), refused ? database(1800).substr(0, kDatabaseSize)
                                                       : replacement.substr(0, kDatabaseSize));
}

}  // namespace
}  // namespace datatrim
