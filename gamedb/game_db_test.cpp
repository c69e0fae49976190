// GameDb's block read straight into trader records, and the trader table the run's name
// searches keep: read once, read again after a trader record is written, a short file
// reported at every search.
#include "gamedb/game_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "storage/cached_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/record_watch.h"

namespace gamedb {
namespace {

using test_support::Op;

// A gxdata.dat of `records` zero records with two traders written by hand: trader 3 (record
// 3) "pEll9" with a stray byte after the name and location 298, trader 151 with a damaged
// length byte of 45 and 41 characters.
std::string hand_made_db(std::size_t records) {
  std::string bytes(records * 126, '\0');
  const std::size_t t3 = 3 * 126;
  bytes.replace(t3, 7, "\x05pEll9Q", 7);  // the Q is where the zero byte that ends it goes
  bytes[t3 + 92] = '\x2a';                // location 0x012a = 298
  bytes[t3 + 93] = '\x01';
  bytes[t3 + 42] = '\x02';  // the second text "xy" and a stray byte
  bytes.replace(t3 + 43, 3, "xyZ");
  if (records > 151) {
    const std::size_t t151 = 151 * 126;
    bytes[t151] = '\x2d';  // 45: more than a slot holds, 41 characters are read
    bytes.replace(t151 + 1, 41, "abcdefghijklmnopqrstuvwxyz-0123456789ABCD");
  }
  return bytes;
}

// The file opened from fs, under a watch that logs the records read and written.
std::unique_ptr<test_support::RecordWatch> watched(test_support::MemoryFileSystem& fs,
                                                   std::string bytes) {
  fs.put("gxdata.dat", std::move(bytes));
  return std::make_unique<test_support::RecordWatch>(
      fs.open("gxdata.dat", storage::OpenMode::kUpdate));
}

struct Db {
  explicit Db(std::size_t records) : watch(watched(fs, hand_made_db(records))) {}
  test_support::MemoryFileSystem fs;
  std::unique_ptr<test_support::RecordWatch> watch;
  std::ostringstream err;
  storage::Trouble trouble{err};
  GameDb db{watch.get(), trouble};
};

TEST(GameDbTraders, TheBlockIsReadStraightIntoTraderRecordsWithTheirTextsEnded) {
  Db d(1702);
  std::vector<TraderRecord> traders(3);
  ASSERT_EQ(d.db.read_records(2, std::span<TraderRecord>(traders)), 3u);
  EXPECT_EQ(d.watch->log, (std::vector<test_support::RecordAccess>{{Op::kRead, 2, 3}}));
  const TraderRecord& t3 = traders[1];
  EXPECT_EQ(t3.name(), "pEll9");
  EXPECT_EQ(t3.location(), 298);
  EXPECT_EQ(t3.bytes[6], 0) << "the name's end";
  EXPECT_EQ(t3.bytes[42 + 3], 0) << "the second text's end";
  EXPECT_EQ(t3.bytes[43], 'x');

  const TraderTable& table = d.db.traders();
  ASSERT_TRUE(table.whole());
  ASSERT_EQ(table.size(), 150u);
  EXPECT_EQ(table.record(1).bytes, t3.bytes);
  EXPECT_EQ(table.capitals(1), "PELL9");
  EXPECT_EQ(table.capitals(0), "");
  // The damaged length: 41 characters, the last of them not overwritten by an end.
  EXPECT_EQ(table.capitals(149), "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789ABCD");
  EXPECT_EQ(table.record(149).bytes[41], 'D');
  EXPECT_EQ(d.err.str(), "");
}

// The records as views over hand-written bytes: the fields at their offsets, the texts to
// their length bytes (41 characters for a damaged one) and the bytes after them as stored.
TEST(GameDbViews, AViewShowsTheRecordAsStoredWhereTheCacheHoldsItAndReadsElsewhere) {
  std::string bytes = hand_made_db(1702);
  const std::size_t p5 = 1556 * 126;  // planet 5: sector 0x0203, owner 9, level 4
  bytes.replace(p5, 6, "\x04Rho!", 5);
  bytes[p5 + 110] = 4;
  bytes[p5 + 112] = 3;
  bytes[p5 + 113] = 2;
  bytes[p5 + 116] = 9;
  bytes[3 * 126 + 84] = '\xfe';  // trader 3's last day: 0xfffe = -2
  bytes[3 * 126 + 85] = '\xff';
  for (const bool through_cache : {true, false}) {
    SCOPED_TRACE(through_cache ? "through the run's cache" : "a file without views");
    struct {
      test_support::MemoryFileSystem fs;
      std::ostringstream err;
      storage::Trouble trouble{err};
    } d;
    d.fs.put("gxdata.dat", bytes);
    std::unique_ptr<storage::File> file = std::make_unique<test_support::RecordWatch>(
        d.fs.open("gxdata.dat", storage::OpenMode::kUpdate));
    test_support::RecordWatch* watch = static_cast<test_support::RecordWatch*>(file.get());
    if (through_cache) file = storage::cached(std::move(file));
    GameDb db(file.get(), d.trouble);
    GameRecord first;
    ASSERT_TRUE(db.read_record(0, first));  // the cache holds the file from now on
    watch->log.clear();

    const std::optional<RecordView> t3 = db.view_record(3);
    ASSERT_TRUE(t3);
    const TraderView trader(t3->bytes());
    EXPECT_EQ(trader.name_view(), "pEll9");
    EXPECT_EQ(trader.text2_view(), "xy");
    EXPECT_EQ(trader.location(), 298);
    EXPECT_EQ(trader.last_day(), -2);
    EXPECT_EQ(trader.bytes()[6], 'Q') << "a view is as stored: the name's end is not written";
    EXPECT_EQ(trader.bytes()[45], 'Z');
    const std::optional<RecordView> t151 = db.view_record(151);
    ASSERT_TRUE(t151);
    EXPECT_EQ(t151->name_view(), "abcdefghijklmnopqrstuvwxyz-0123456789ABCD");
    const std::optional<RecordView> p = db.view_record(1556);
    ASSERT_TRUE(p);
    const PlanetView planet(p->bytes());
    EXPECT_EQ(planet.name_view(), "Rho!");
    EXPECT_EQ(planet.sector(), 0x0203);
    EXPECT_EQ(planet.owner(), 9);
    EXPECT_EQ(planet.level(), 4);
    const std::vector<test_support::RecordAccess> reads =
        through_cache ? std::vector<test_support::RecordAccess>()
                      : std::vector<test_support::RecordAccess>{
                            {Op::kRead, 3}, {Op::kRead, 151}, {Op::kRead, 1556}};
    EXPECT_EQ(watch->log, reads);

    // A record read from a view is the one a read gives: its texts ended, the cache's untouched.
    TraderRecord copy;
    ASSERT_TRUE(db.read_record(3, copy));
    EXPECT_EQ(copy.bytes[6], 0);
    EXPECT_EQ(copy.bytes[45], 0);
    TraderRecord from_view;
    copy_record(*db.view_record(3), from_view);
    EXPECT_EQ(from_view.bytes, copy.bytes);
    EXPECT_EQ(db.view_record(3)->bytes()[6], 'Q');
    // A record past the end: nothing, reported.
    EXPECT_FALSE(db.view_record(1702));
    EXPECT_EQ(d.err.str(), "cannot read record 1702 of gxdata.dat.\n");
  }
}

TEST(GameDbTraders, TheTableIsKeptUntilATraderRecordIsWritten) {
  Db d(1702);
  d.db.traders();
  d.db.traders();
  EXPECT_EQ(d.watch->log, (std::vector<test_support::RecordAccess>{{Op::kRead, 2, 150}}))
      << "read once";

  // Records outside the traders leave the table as it is.
  GameRecord planet;
  planet.set_name("Rigel");
  ASSERT_TRUE(d.db.write_record(1600, planet));
  ASSERT_TRUE(d.db.write_record(1, planet));
  ASSERT_TRUE(d.db.write_record(152, planet));
  EXPECT_EQ(d.db.traders().capitals(1), "PELL9");
  // No N in PELL9 (nor a byte with the low six bits of 0x4e): the marks pass the name over.
  EXPECT_FALSE(d.db.traders().marks(1).may_hold(NameMarks::of("N")));
  EXPECT_EQ(d.watch->log.size(), 4u);

  // A trader written: the next search sees it.
  TraderRecord renamed;
  renamed.set_name("Nova Kay");
  renamed.set_location(12);
  ASSERT_TRUE(d.db.write_record(3, renamed));
  const TraderTable& table = d.db.traders();
  EXPECT_EQ(table.capitals(1), "NOVA KAY");
  EXPECT_TRUE(table.marks(1).may_hold(NameMarks::of("NOVA"))) << "the marks of the new name";
  EXPECT_EQ(table.record(1).location(), 12);
  EXPECT_EQ(d.watch->log.back(), (test_support::RecordAccess{Op::kRead, 2, 150}));
  d.db.traders();
  EXPECT_EQ(d.watch->log.size(), 6u);

  // A failed write may have changed the file all the same: read again too.
  d.watch->fail_write(151);
  EXPECT_FALSE(d.db.write_record(151, renamed));
  d.db.traders();
  EXPECT_EQ(d.watch->log.size(), 8u);
  EXPECT_EQ(d.watch->log.back(), (test_support::RecordAccess{Op::kRead, 2, 150}));
}

// The table is handed out as held only while it is kept: not before the first search, not
// after a trader record is written until the next search, never for a short file or another
// file from the source; and asking reads nothing.
TEST(GameDbTraders, TheTableIsHeldOnlyWhileItIsKept) {
  Db d(1702);
  EXPECT_EQ(d.db.traders_held(), nullptr);
  const TraderTable& table = d.db.traders();
  EXPECT_EQ(d.db.traders_held(), &table);
  EXPECT_EQ(d.db.traders_held(), &table);
  EXPECT_EQ(d.watch->log, (std::vector<test_support::RecordAccess>{{Op::kRead, 2, 150}}));
  GameRecord planet;
  ASSERT_TRUE(d.db.write_record(1600, planet));
  EXPECT_EQ(d.db.traders_held(), &table) << "a planet written";
  ASSERT_TRUE(d.db.write_record(151, planet));
  EXPECT_EQ(d.db.traders_held(), nullptr) << "a trader written";
  d.db.traders();
  EXPECT_NE(d.db.traders_held(), nullptr);
  EXPECT_EQ(d.watch->log.size(), 4u);

  Db short_file(100);
  short_file.db.traders();
  EXPECT_EQ(short_file.db.traders_held(), nullptr);

  test_support::MemoryFileSystem fs;
  fs.put("a.dat", hand_made_db(1702));
  fs.put("b.dat", hand_made_db(1702));
  std::unique_ptr<storage::File> a = fs.open("a.dat", storage::OpenMode::kUpdate);
  std::unique_ptr<storage::File> b = fs.open("b.dat", storage::OpenMode::kUpdate);
  storage::File* current = a.get();
  std::ostringstream err;
  storage::Trouble trouble(err);
  GameDb db([&] { return current; }, trouble);
  db.traders();
  EXPECT_NE(db.traders_held(), nullptr);
  current = b.get();
  EXPECT_EQ(db.traders_held(), nullptr) << "another file";
  current = nullptr;
  EXPECT_EQ(db.traders_held(), nullptr) << "no file";
}

TEST(GameDbTraders, AShortFileIsReadAndReportedAtEverySearch) {
  Db d(100);
  for (int search = 1; search <= 2; ++search) {
    const TraderTable& table = d.db.traders();
    EXPECT_FALSE(table.whole());
    EXPECT_EQ(table.size(), 98u);
    EXPECT_EQ(table.capitals(1), "PELL9");
  }
  EXPECT_EQ(d.watch->log,
            (std::vector<test_support::RecordAccess>{{Op::kRead, 2, 150}, {Op::kRead, 2, 150}}));
  EXPECT_EQ(d.err.str(),
            "cannot read record 100 of gxdata.dat.\ncannot read record 100 of gxdata.dat.\n");
}

TEST(GameDbTraders, AnotherFileFromTheSourceIsReadAgain) {
  test_support::MemoryFileSystem fs;
  fs.put("a.dat", hand_made_db(1702));
  std::string other = hand_made_db(1702);
  other.replace(3 * 126, 5, "\x04Olaf", 5);
  fs.put("b.dat", other);
  std::unique_ptr<storage::File> a = fs.open("a.dat", storage::OpenMode::kUpdate);
  std::unique_ptr<storage::File> b = fs.open("b.dat", storage::OpenMode::kUpdate);
  storage::File* current = a.get();
  std::ostringstream err;
  storage::Trouble trouble(err);
  GameDb db([&] { return current; }, trouble);
  EXPECT_EQ(db.traders().capitals(1), "PELL9");
  current = b.get();
  EXPECT_EQ(db.traders().capitals(1), "OLAF");
  current = nullptr;
  EXPECT_EQ(db.traders().size(), 0u);
  EXPECT_EQ(err.str(), "cannot read record 2 of gxdata.dat.\n");
}

}  // namespace
}  // namespace gamedb
