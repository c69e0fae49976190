// The run's cache over a file: reads from memory after the first, every write at once and
// alone, the length tracked, and memory that agrees with the file after every failure.
#include "storage/cached_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/posing_file.h"

namespace storage {
namespace {

using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;
using test_support::Op;

constexpr std::size_t kBlock = 4096;

// 186-byte records, each its number in its first two bytes and then a letter.
std::string records(std::size_t n, char letter = 'a') {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) {
    std::string r(186, letter);
    r[0] = static_cast<char>(k & 0xff);
    r[1] = static_cast<char>(k >> 8);
    s += r;
  }
  return s;
}

// A file "f" in memory, seen through a call log, under a cache of 4 KiB blocks, at most two.
struct Cached {
  explicit Cached(std::string bytes, std::uint64_t fail_at = 0) : faulty(mem, fail_at) {
    mem.put("f", std::move(bytes));
    cache = std::make_unique<CachedFile>(faulty.open("f", OpenMode::kUpdate), kBlock, 2);
  }
  std::string read(std::uint64_t at, std::size_t n) {
    std::string out(n, '?');
    long got = cache->read_at(at, out.data(), n);
    return got < 0 ? "error" : out.substr(0, static_cast<std::size_t>(got));
  }
  std::vector<Call> calls(Op op) const { return test_support::calls_of(faulty.calls(), op); }
  MemoryFileSystem mem;
  FaultyFileSystem faulty;
  std::unique_ptr<CachedFile> cache;
};

TEST(CachedFile, AWalkReadsEachBlockOnceThroughAWindowOfTwo) {
  // 1000 records and a partial one: 186 100 bytes, 46 blocks, the last one short.
  const std::string file = records(1000) + std::string(100, 'x');
  Cached c(file);
  for (std::uint64_t k = 0; k < 1000; ++k) {
    ASSERT_EQ(c.read(k * 186, 186), file.substr(k * 186, 186)) << "record " << k;
  }
  EXPECT_EQ(c.read(186000, 500), std::string(100, 'x'));  // to the end of the file only
  EXPECT_EQ(c.read(186100, 10), "");
  EXPECT_EQ(c.calls(Op::kRead).size(), 46u);
  EXPECT_EQ(c.calls(Op::kRead).front(), (Call{Op::kRead, "f", 0, 4096}));
  EXPECT_EQ(c.calls(Op::kRead).back(),
            (Call{Op::kRead, "f", 184320, 1780}));  // the short last block
  EXPECT_EQ(c.calls(Op::kSize).size(), 1u);         // the length, asked once
  // Only the last two blocks are held: record 0 comes from the file again, 999 does not.
  EXPECT_EQ(c.read(999 * 186, 186), file.substr(999 * 186, 186));
  EXPECT_EQ(c.calls(Op::kRead).size(), 46u);
  EXPECT_EQ(c.read(0, 186), file.substr(0, 186));
  EXPECT_EQ(c.calls(Op::kRead).size(), 47u);
}

TEST(CachedFile, EveryWriteGoesToTheFileAtOnceAndMemoryHoldsIt) {
  Cached c(records(30));  // 5580 bytes: a whole block and a short one
  ASSERT_EQ(c.read(0, 186).size(), 186u);
  ASSERT_EQ(c.read(5000, 10).size(), 10u);
  const std::string reply(186, 'R');
  // Across the two blocks, then past the end with a gap.
  ASSERT_TRUE(c.cache->write_at(22 * 186, reply.data(), 186).ok());
  ASSERT_TRUE(c.cache->write_at(31 * 186, reply.data(), 186).ok());
  EXPECT_EQ(c.calls(Op::kWrite),
            (std::vector<Call>{{Op::kWrite, "f", 4092, 186}, {Op::kWrite, "f", 5766, 186}}));
  std::string expected = records(30);
  expected.replace(22 * 186, 186, reply);
  expected += std::string(186, '\0') + reply;
  EXPECT_EQ(c.mem.get("f"), expected);
  // Read back from memory: no read of the file since the two above, no new length.
  EXPECT_EQ(c.read(0, expected.size() + 50), expected);
  EXPECT_EQ(c.calls(Op::kRead).size(), 2u);
  ASSERT_EQ(c.cache->size(), expected.size());
  EXPECT_EQ(c.calls(Op::kSize).size(), 1u);
}

TEST(CachedFile, AWriteOfTheBytesHeldCostsNoCall) {
  Cached c(records(3));
  const std::string one = c.read(186, 186);
  ASSERT_TRUE(c.cache->write_at(186, one.data(), one.size()).ok());
  EXPECT_TRUE(c.calls(Op::kWrite).empty());
  std::string changed = one;
  changed[100] = 'Z';
  ASSERT_TRUE(c.cache->write_at(186, changed.data(), changed.size()).ok());
  EXPECT_EQ(c.calls(Op::kWrite).size(), 1u);
  // A write over bytes that were never read is made: memory cannot vouch for them.
  Cached fresh(records(3));
  ASSERT_TRUE(fresh.cache->write_at(0, one.data(), 186).ok());
  EXPECT_EQ(fresh.calls(Op::kWrite).size(), 1u);
}

TEST(CachedFile, AfterAFailedWriteMemoryAgreesWithTheFile) {
  // Within the file: the failure is the file's, and a later read shows what the file holds.
  // The file's first two writes, as on a full disk, store the first half of the record each
  // writes and then fail.
  MemoryFileSystem mem;
  mem.put("f", records(10));
  FaultyFileSystem half(mem);
  half.tear(test_support::on(Op::kWrite, "f"), 1, 93)
      .tear(test_support::on(Op::kWrite, "f"), 2, 93);
  CachedFile cache(half.open("f", OpenMode::kUpdate), kBlock, 2);
  std::string all(1860, '?');
  ASSERT_EQ(cache.read_at(0, all.data(), all.size()), 1860);
  const std::string reply(186, 'R');
  EXPECT_FALSE(cache.write_at(186, reply.data(), 186).ok());
  ASSERT_EQ(cache.read_at(0, all.data(), all.size()), 1860);
  EXPECT_EQ(all, mem.get("f"));
  EXPECT_EQ(all.substr(186, 93), std::string(93, 'R'));
  // Past the end: the file grew by half a record, and so does the length read again.
  EXPECT_FALSE(cache.write_at(1860, reply.data(), 186).ok());
  EXPECT_EQ(cache.size(), 1860u + 93u);
  std::string grown(2000, '?');
  ASSERT_EQ(cache.read_at(0, grown.data(), grown.size()), 1953);
  EXPECT_EQ(grown.substr(0, 1953), mem.get("f"));

  // A write refused whole (the faulty file system writes nothing) leaves the old bytes.
  Cached c(records(10), 4);  // calls: open, size, read, then the write
  ASSERT_EQ(c.read(0, 1860), records(10));
  EXPECT_FALSE(c.cache->write_at(186, reply.data(), 186).ok());
  EXPECT_EQ(c.read(0, 1860), records(10));
  EXPECT_EQ(c.calls(Op::kRead).size(), 2u);  // read again from the file
}

TEST(CachedFile, ABlockThatCannotBeReadIsAnErrorAndIsAskedForAgain) {
  Cached c(records(30), 3);  // the first block read fails (half of it arrives)
  EXPECT_EQ(c.read(0, 186), "error");
  EXPECT_EQ(c.read(0, 186), records(1));  // the file is asked again
  // A range whose second block fails: the bytes of the first, a short read.
  Cached d(records(30), 4);  // open, size, the first block, then the second fails
  ASSERT_EQ(d.read(0, 10).size(), 10u);
  EXPECT_EQ(d.read(4000, 186), records(30).substr(4000, 96));
}

TEST(CachedFile, ACutFileReadsAsCutAndGrowsWithZeros) {
  Cached c(records(10));
  ASSERT_EQ(c.read(0, 1860).size(), 1860u);
  ASSERT_TRUE(c.cache->truncate(1000).ok());
  EXPECT_EQ(c.read(0, 1860), records(10).substr(0, 1000));
  const char z = 'z';
  ASSERT_TRUE(c.cache->write_at(1100, &z, 1).ok());
  EXPECT_EQ(c.read(0, 2000), records(10).substr(0, 1000) + std::string(100, '\0') + "z");
  EXPECT_EQ(c.read(0, 2000), c.mem.get("f"));
  EXPECT_EQ(c.calls(Op::kRead).size(), 1u);
}

TEST(CachedFile, NoReadCopiesMoreThanABlockHoldsWhateverTheLengthSays) {
  // Over a layer that says it is 5000 bytes longer: every read gives the bytes the file gave,
  // or an error, and never touches the caller's buffer past them.
  struct Case {
    std::uint64_t at;
    std::size_t n;
  };
  for (const Case& c : {Case{0, 1860}, Case{0, 6000}, Case{1800, 200}, Case{4000, 3000}}) {
    MemoryFileSystem mem;
    mem.put("f", records(10));
    // A layer whose length says more than its reads give, as a file another handle cut or one
    // lengthened in memory above a shorter file.
    CachedFile cache(
        std::make_unique<test_support::PosingFile>(mem.open("f", OpenMode::kUpdate),
                                                   test_support::Pose::longer_by_bytes(5000)),
        kBlock, 2);
    std::string out(c.n + 16, '?');
    const long got = cache.read_at(c.at, out.data(), c.n);
    const std::string truth = records(10).substr(std::min<std::uint64_t>(c.at, 1860), c.n);
    ASSERT_LE(got, static_cast<long>(truth.size())) << c.at << "+" << c.n;
    const std::size_t given = got < 0 ? 0 : static_cast<std::size_t>(got);
    EXPECT_EQ(out.substr(0, given), truth.substr(0, given));
    EXPECT_EQ(out.substr(given), std::string(out.size() - given, '?')) << c.at << "+" << c.n;
  }
  // A block held while the file was shorter, and the file then lengthened by a cut past its
  // end (a journal's cut replayed over a file that had not grown yet): the new bytes read as
  // the zeros the file holds, never as what lies past the block's memory.
  Cached c(records(5));  // 930 bytes: the first block holds them all
  ASSERT_EQ(c.read(0, 930), records(5));
  ASSERT_TRUE(c.cache->truncate(3000).ok());
  EXPECT_EQ(c.read(0, 3000), records(5) + std::string(2070, '\0'));
  EXPECT_EQ(c.read(900, 200), c.mem.get("f").substr(900, 200));
}

// The bytes of a view, as a string; "<empty>" for an empty view.
std::string viewed(CachedFile& cache, std::uint64_t at, std::size_t n) {
  const std::span<const std::uint8_t> v = cache.view(at, n);
  if (v.empty()) return "<empty>";
  return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

TEST(CachedFile, AViewShowsAHeldBlocksBytesWhereTheyLieAndNeverReadsTheFile) {
  const std::string file = records(30);  // 5580 bytes: a whole block and one of 1484
  Cached c(file);
  EXPECT_EQ(viewed(*c.cache, 0, 186), "<empty>") << "nothing held, the length not known";
  ASSERT_EQ(c.read(0, 186), file.substr(0, 186));  // block 0 comes in
  struct Case {
    const char* what;
    std::uint64_t at;
    std::size_t n;
    bool shown;
  } cases[] = {
      {"a record in the held block", 186, 186, true},
      {"the block's last bytes", 4000, 96, true},
      {"across into the next block", 4000, 97, false},
      {"the block not held", 4096, 186, false},
      {"nothing", 186, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(viewed(*c.cache, k.at, k.n), k.shown ? file.substr(k.at, k.n) : "<empty>");
  }
  // The short last block, held: a view reaches its end and no further.
  ASSERT_EQ(c.read(5000, 10).size(), 10u);
  EXPECT_EQ(viewed(*c.cache, 5500, 80), file.substr(5500, 80));
  EXPECT_EQ(viewed(*c.cache, 5500, 81), "<empty>");
  EXPECT_EQ(viewed(*c.cache, 5580, 1), "<empty>");
  EXPECT_EQ(viewed(*c.cache, 6000, 10), "<empty>") << "past the end, in no block";
  // Block 0, held but not used last, is still shown.
  EXPECT_EQ(viewed(*c.cache, 372, 186), file.substr(372, 186));
  EXPECT_EQ(c.calls(Op::kRead).size(), 2u) << "the two block reads, and no read for a view";

  // A write shows in the view at once; a failed one leaves nothing to view until read again.
  const std::string reply(186, 'R');
  ASSERT_TRUE(c.cache->write_at(186, reply.data(), reply.size()).ok());
  EXPECT_EQ(viewed(*c.cache, 186, 186), reply);
  Cached f(records(10), 4);  // calls: open, size, read, then the write fails
  ASSERT_EQ(f.read(0, 1860), records(10));
  EXPECT_FALSE(f.cache->write_at(186, reply.data(), 186).ok());
  EXPECT_EQ(viewed(*f.cache, 186, 186), "<empty>");
  EXPECT_EQ(viewed(*f.cache, 0, 186), "<empty>");
  EXPECT_EQ(f.read(186, 186), records(10).substr(186, 186)) << "the fallback reads the file";
  EXPECT_EQ(viewed(*f.cache, 186, 186), records(10).substr(186, 186));
}

TEST(CachedFile, AWriteInsideOneBlockIsComparedAndKeptThereAndOthersAsBefore) {
  Cached c(records(30));
  ASSERT_EQ(c.read(0, 5580).size(), 5580u);  // both blocks held
  const std::string reply(186, 'R');
  struct Case {
    const char* what;
    std::uint64_t at;
    std::size_t n;
  } cases[] = {
      {"inside block 0", 186, 186},  {"at block 1's start", 4096, 186},
      {"across the two", 4000, 186}, {"the file's last bytes", 5394, 186},
      {"past the end", 5500, 186},
  };
  std::string expected = records(30);
  std::size_t writes = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(c.cache->write_at(k.at, reply.data(), k.n).ok());
    if (expected.size() < k.at + k.n) expected.resize(k.at + k.n, '\0');
    expected.replace(k.at, k.n, reply.substr(0, k.n));
    EXPECT_EQ(c.calls(Op::kWrite).size(), ++writes);
    EXPECT_EQ(c.read(0, expected.size() + 10), expected);
    EXPECT_EQ(c.mem.get("f"), expected);
    // The same bytes again: memory vouches for them, no call.
    ASSERT_TRUE(c.cache->write_at(k.at, reply.data(), k.n).ok());
    EXPECT_EQ(c.calls(Op::kWrite).size(), writes);
  }
  EXPECT_EQ(c.calls(Op::kRead).size(), 2u);
}

}  // namespace
}  // namespace storage
