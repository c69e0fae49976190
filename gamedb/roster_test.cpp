// The roster layouts, the marker, and the scan and walk over records 1 to 40, checked against
// bytes placed by hand at the offsets of the record tables.
#include "gamedb/roster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "storage/cached_file.h"
#include "tests/support/faulty_file.h"
#include "tests/support/test_game.h"

namespace gamedb {
namespace {

using gxhost::read_bytes;
using gxhost::write_bytes;

// Stores lo before hi, the order the records use: 0x10, 0x27 is read back as 0x2710 = 10000. The
// tests pass the two bytes apart, so an expected value never depends on the setters of the
// records. off + 1 must lie inside b; nothing checks it.
void put_i16_at(std::vector<std::uint8_t>& b, std::size_t off, std::uint8_t lo, std::uint8_t hi) {
  b[off] = lo;
  b[off + 1] = hi;
}

// Builds a blank record of size bytes with only the ship name field filled. length is stored as
// given and not derived from chars, so a test can let the two disagree, as in length 0 with seven
// characters. The copy ends at the first zero byte of chars and needs size to reach past 27 plus
// their number.
std::vector<std::uint8_t> ship(std::uint8_t length, const char* chars, std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  b[26] = length;
  for (std::size_t i = 0; chars[i] != '\0'; ++i) b[27 + i] = static_cast<std::uint8_t>(chars[i]);
  return b;
}

template <class R>
R from_bytes(const std::vector<std::uint8_t>& b) {
  // b must be no longer than the record: the copy runs to the end of b with no bound of its own.
  // Callers pass 76 bytes for an alien and 70 for a ferrengi.
  R r;
  std::copy(b.begin(), b.end(), r.bytes.begin());
  return r;
}

// Each field gets a value no other field here has, so an accessor that reads a neighbour's offset
// gives a wrong number and not a lucky match.
TEST(RosterLayout, AlienFieldsSitAtTheirOffsets) {
  std::vector<std::uint8_t> b(76, 0);
  // The first byte is the length. The escape ends after 05 because X is no hex digit; a name
  // starting with A to F would be drawn into it. The copy takes 6 bytes, the length and five
  // characters, and leaves out the literal's closing zero.
  const char name[] = "\x05Xaarg";
  std::copy(name, name + 6, b.begin());
  // The ship name takes offsets 26 to 30 and the terms begin at 34, inside the same 26-byte field.
  // Both can be read from one record because the length byte 4 ends the name before the terms.
  const char ship_name[] = "\x04Hulk";
  std::copy(ship_name, ship_name + 5, b.begin() + 26);
  put_i16_at(b, 34, 0x07, 0x00);  // renter 7
  put_i16_at(b, 36, 0x2a, 0x00);  // work planet 42
  put_i16_at(b, 40, 0x04, 0x00);  // equipment
  put_i16_at(b, 42, 0xff, 0xff);  // saved tag -1
  put_i16_at(b, 52, 0xfe, 0xff);  // sector -2
  put_i16_at(b, 62, 0x10, 0x27);  // holds 10000
  put_i16_at(b, 64, 0x34, 0x12);  // tag 0x1234
  AlienRecord a = from_bytes<AlienRecord>(b);
  EXPECT_EQ(a.name(), "Xaarg");
  EXPECT_EQ(a.ship_name(), "Hulk");
  EXPECT_EQ(a.renter(), 7);
  EXPECT_EQ(a.work_planet(), 42);
  EXPECT_EQ(a.colony_goods(), 4);
  EXPECT_EQ(a.saved_tag(), -1);
  EXPECT_EQ(a.sector(), -2);
  EXPECT_EQ(a.holds(), 10000);
  EXPECT_EQ(a.tag(), 0x1234);
}

TEST(RosterLayout, FerrengiFieldsSitAtTheirOffsets) {
  std::vector<std::uint8_t> b(70, 0);
  const char name[] = "\x03Gor";
  std::copy(name, name + 4, b.begin());
  put_i16_at(b, 34, 0x09, 0x00);  // hirer
  put_i16_at(b, 36, 0x01, 0x00);  // hire planet
  put_i16_at(b, 38, 0xe8, 0x03);  // guard sector 1000
  put_i16_at(b, 40, 0x05, 0x00);  // saved tag
  put_i16_at(b, 42, 0x97, 0x00);  // hunted 151
  put_i16_at(b, 52, 0x0b, 0x00);  // sector 11
  // This field and the next hold the two ends of the signed 16-bit range: bytes 00 80 are 0x8000,
  // read as -32768, and ff 7f are 0x7fff = 32767. An accessor that dropped the sign would fail on
  // the first.
  put_i16_at(b, 54, 0x00, 0x80);  // condition1 -32768
  put_i16_at(b, 56, 0xff, 0x7f);  // condition2 32767
  put_i16_at(b, 58, 0x06, 0x00);  // tag
  put_i16_at(b, 62, 0x02, 0x00);
  put_i16_at(b, 64, 0x03, 0x00);
  put_i16_at(b, 66, 0x04, 0x00);
  FerrengiRecord f = from_bytes<FerrengiRecord>(b);
  EXPECT_EQ(f.name(), "Gor");
  EXPECT_EQ(f.hirer(), 9);
  EXPECT_EQ(f.hire_planet(), 1);
  EXPECT_EQ(f.guard_sector(), 1000);
  EXPECT_EQ(f.saved_tag(), 5);
  EXPECT_EQ(f.hunted_trader(), 151);
  EXPECT_EQ(f.sector(), 11);
  EXPECT_EQ(f.condition1(), -32768);
  EXPECT_EQ(f.condition2(), 32767);
  EXPECT_EQ(f.tag(), 6);
  EXPECT_EQ(f.grudge1(), 2);
  EXPECT_EQ(f.grudge2(), 3);
  EXPECT_EQ(f.grudge3(), 4);
}

TEST(RosterMarker, SevenCharactersInAnyCaseWhateverTheLengthByte) {
  // Every row is tested as an alien and as a ferrengi, so a marker must be recognised by its own
  // roster and refused by the other. The near misses catch a loose comparison of cases: one that
  // ignored the top bit would take 0xda for Z (0x5a), and one that ignored bit 0x40 would take
  // 0x12 for R (0x52) and the digit 4 (0x34) for t (0x74).
  struct Case {
    const char* what;
    std::uint8_t length;
    const char* chars;
    bool alien_marked, ferrengi_marked;
  } cases[] = {
      {"alien marker as written", 7, "ZorRent", true, false},
      {"alien marker in capitals", 7, "ZORRENT", true, false},
      {"alien marker, short length byte", 3, "zorrent", true, false},
      {"alien marker, length byte 0", 0, "zORrENT", true, false},
      {"alien marker inside a longer name", 12, "ZorRenters!!", true, false},
      {"ferrengi marker as written", 7, "ZorHire", false, true},
      {"ferrengi marker in capitals, short length", 2, "ZORHIRE", false, true},
      {"last character differs", 7, "ZorRenu", false, false},
      {"a space inside", 8, "Zor Rent", false, false},
      {"six characters only", 6, "ZorRen", false, false},
      {"ordinary name", 13, "Ship For Rent", false, false},
      // Bytes one bit away from a letter of the marker that are no letter of it in any case.
      {"top bit set on the first character", 7, "\xdaorRent", false, false},
      {"a control character for R", 7,
       "Zor\x12"
       "ent",
       false, false},
      {"a digit for the last character", 7, "ZorRen4", false, false},
      {"a grave accent for the second e", 7, "ZorHir`", false, false},
      {"a brace for a small r", 7, "ZorHi{e", false, false},
      {"the ferrengi marker, every other letter in capitals", 7, "ZoRhIrE", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_marked(from_bytes<AlienRecord>(ship(c.length, c.chars, 76))), c.alien_marked)
        << c.what;
    EXPECT_EQ(is_marked(from_bytes<FerrengiRecord>(ship(c.length, c.chars, 70))), c.ferrengi_marked)
        << c.what;
  }
}

// Compares the whole record and not just the marker, so a write outside offsets 26 to 33 fails the
// test.
TEST(RosterMarker, MarkingWritesTheLengthAndSevenCharactersOnly) {
  std::vector<std::uint8_t> b(76);
  // Bytes run from 0x80 to 0xcb, all different and none zero, so a byte that marking cleared or
  // moved by mistake cannot look untouched.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x80 + i);
  AlienRecord a = from_bytes<AlienRecord>(b);
  mark(a);
  std::vector<std::uint8_t> want = b;
  const std::uint8_t marker[] = {7, 'Z', 'o', 'r', 'R', 'e', 'n', 't'};
  std::copy(std::begin(marker), std::end(marker), want.begin() + 26);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), a.bytes.begin()));
  EXPECT_TRUE(is_marked(a));
  // The terms lie beyond the marker: writing them leaves the ship name as it reads.
  a.set_renter(3);
  a.set_saved_tag(9);
  // The length byte 7 ends the name at offset 33, one byte before renter at 34. With a longer
  // length the name would take in the bytes of the terms.
  EXPECT_EQ(a.ship_name(), "ZorRent");

  FerrengiRecord f;
  mark(f);
  // The ninth byte is offset 34, the low byte of hirer. On a new record it is still 0 after
  // marking, since mark leaves the terms to its caller.
  const std::uint8_t fmarker[] = {7, 'Z', 'o', 'r', 'H', 'i', 'r', 'e', 0};
  EXPECT_TRUE(std::equal(std::begin(fmarker), std::end(fmarker), f.bytes.begin() + 26));
}

TEST(RosterMarker, ReleaseNameIsLengthCharactersAndAZeroByteOverTheTerms) {
  AlienRecord a;
  mark(a);
  // Both bytes of each term are the same, so a byte that survives the renaming shows which field
  // it came from, whatever the byte order.
  a.set_renter(0x0707);
  a.set_work_planet(0x0808);
  a.set_colony_goods(0x0909);
  a.set_saved_tag(0x0a0a);
  set_release_name(a, "Sh`p Allaraat");
  // Offsets 26 to 51: the length, the 13 characters over the first terms, a zero byte at 40;
  // the high byte of the old colony goods (41) and the old saved tag (42, 43) stay.
  const std::vector<std::uint8_t> want = {13,  'S', 'h', '`', 'p', ' ', 'A',  'l',  'l',
                                          'a', 'r', 'a', 'a', 't', 0,   0x09, 0x0a, 0x0a,
                                          0,   0,   0,   0,   0,   0,   0,    0};
  EXPECT_EQ(std::vector<std::uint8_t>(a.bytes.begin() + 26, a.bytes.begin() + 52), want);
  EXPECT_EQ(a.ship_name(), "Sh`p Allaraat");
  // The release name puts "Sh`p Al" where the seven marker characters were, and that alone ends
  // the marking: the old terms that remain behind it are no longer valid.
  EXPECT_FALSE(is_marked(a));
}

// A game directory whose roster files are reached through a counting, failing file system.
struct RosterFiles {
  // fail_at is the number, counted from 1, of the one call through the faulty file system that
  // fails; 0 lets every call succeed. Opens count too, and all files share the count: with 3, the
  // open and the first read succeed and the next call fails.
  explicit RosterFiles(std::uint64_t fail_at = 0)
      : real(storage::make_real_file_system(game.dir())), faulty(*real, fail_at), trouble(err) {
    faulty.keep_log(true);
  }
  std::unique_ptr<storage::File> open(const char* name) {
    return faulty.open(name, storage::OpenMode::kUpdate);
  }
  std::string path(const char* name) { return game.path(name); }
  // Writes to the game directory directly, past the faulty file system, so preparing a file
  // neither uses up the count to fail_at nor appears in the log. The tests do this before they
  // open the file; a cache already filled would not see it.
  void put_alien(int n, const AlienRecord& a) {
    write_bytes(path("aliens.dat"), std::uint64_t(n) * 76, a.bytes.data(), 76);
  }
  void put_ferrengi(int n, const FerrengiRecord& f) {
    write_bytes(path("ferrengi.dat"), std::uint64_t(n) * 70, f.bytes.data(), 70);
  }
  void cut(const char* name, std::uintmax_t length) {
    // resize_file can also lengthen a file, filling it with zero bytes, so the file ends up at
    // exactly length bytes whatever it held before.
    std::filesystem::resize_file(path(name), length);
  }
  // The log entries from the open on.
  std::vector<std::string> calls_after_open() const {
    // Drops one entry, so the log must hold at least the open. With two files opened before the
    // first read, the second open would stay in the result.
    return std::vector<std::string>(faulty.log().begin() + 1, faulty.log().end());
  }

  // The order of these members matters, as they are constructed in the order declared: real needs
  // the directory of game, faulty refers to *real, and trouble writes to err. They are destroyed
  // in reverse, so none outlives what it uses.
  gxhost::TestGame game;
  std::unique_ptr<storage::FileSystem> real;
  storage::FaultyFileSystem faulty;
  std::ostringstream err;
  storage::Trouble trouble;
};

AlienRecord alien(std::int16_t sector, std::int16_t holds) {
  AlienRecord a;
  a.set_sector(sector);
  a.set_holds(holds);
  return a;
}

TEST(RosterAccess, RecordNIsReadAndWrittenAtNTimesTheRecordSize) {
  RosterFiles files;
  std::vector<std::uint8_t> bytes(76);
  // Byte i holds i + 1, so a read that starts even one byte away from 5 * 76 = 380 gives a
  // mismatch.
  for (std::size_t i = 0; i < 76; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  write_bytes(files.path("aliens.dat"), 5 * 76, bytes.data(), 76);
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  AlienRecord a;
  ASSERT_TRUE(aliens.read(5, a));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), a.bytes.begin()));

  auto ffile = files.open("ferrengi.dat");
  FerrengiRoster ferrengi(ffile.get(), files.trouble);
  FerrengiRecord f;
  // The two bytes differ, so the stored pair 02 01 at 7 * 70 + 58 = 548 proves both the place of
  // the record and the low byte first.
  f.set_tag(0x0102);
  ASSERT_TRUE(ferrengi.write(7, f));
  std::vector<std::uint8_t> stored = read_bytes(files.path("ferrengi.dat"), 7 * 70 + 58, 2);
  EXPECT_EQ(stored, (std::vector<std::uint8_t>{0x02, 0x01}));
  EXPECT_EQ(files.err.str(), "");
  EXPECT_FALSE(files.trouble.damaged());
}

TEST(RosterAccess, FailuresNameTheFileAndTheRecord) {
  RosterFiles files;
  files.cut("ferrengi.dat", 10 * 70 + 69);  // record 10 lacks its last byte
  auto file = files.open("ferrengi.dat");
  FerrengiRoster ferrengi(file.get(), files.trouble);
  FerrengiRecord f;
  f.set_tag(77);
  EXPECT_FALSE(ferrengi.read(10, f));
  EXPECT_EQ(f.tag(), 77);  // left unchanged
  EXPECT_TRUE(ferrengi.read(9, f));

  // A null file stands for one that is not open. Both accesses fail, and the report can still name
  // aliens.dat because the name comes from the record type and not from the file.
  AlienRoster closed(nullptr, files.trouble);
  AlienRecord a;
  EXPECT_FALSE(closed.read(1, a));
  EXPECT_FALSE(closed.write(3, a));
  // Three failures give three lines in the order they happened; the good read of record 9 between
  // them adds none.
  EXPECT_EQ(files.err.str(),
            "cannot read record 10 of ferrengi.dat.\n"
            "cannot read record 1 of aliens.dat.\n"
            "cannot write record 3 of aliens.dat.\n");
  EXPECT_TRUE(files.trouble.damaged());
}

TEST(RosterScan, TakesTheLowestQualifyingRecordAndWritesOnlyIt) {
  RosterFiles files;
  files.put_alien(0, alien(5, 50));  // record 0 is never taken
  files.put_alien(3, alien(0, 50));  // sector 0: fails the test
  files.put_alien(9, alien(7, 20));
  files.put_alien(12, alien(8, 30));
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  // Collects holds because qualifies is handed the record without its number. The 50 in third
  // place is record 3, which has enough holds but fails on sector 0, and the list ends with the 20
  // of record 9, so record 12 was not tested.
  std::vector<int> tested;
  auto result = aliens.scan(
      [&](const AlienRecord& a) {
        tested.push_back(a.holds());
        return a.sector() != 0 && a.holds() >= 5;
      },
      [](AlienRecord& a) { a.set_holds(static_cast<std::int16_t>(a.holds() + 5)); });
  // number and record mean something only when a record was found, so the test stops here
  // otherwise.
  ASSERT_EQ(result.outcome, ScanOutcome::kFound);
  EXPECT_EQ(result.number, 9);
  // The result holds the record after change ran, 20 + 5 = 25, the same value that is then looked
  // for in the file. The log below follows from the sizes: 41 * 76 = 3116 bytes read at 0, and
  // record 9 written at 9 * 76 = 684.
  EXPECT_EQ(result.record.holds(), 25);
  // Records 1 to 9 were tested in order, record 0 never.
  EXPECT_EQ(tested, (std::vector<int>{0, 0, 50, 0, 0, 0, 0, 0, 20}));
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 9 * 76 + 62, 2),
            (std::vector<std::uint8_t>{25, 0}));
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 12 * 76 + 62, 2),
            (std::vector<std::uint8_t>{30, 0}));
  // One read for records 0 to 40 and one write of record 9.
  EXPECT_EQ(files.calls_after_open(),
            (std::vector<std::string>{"read aliens.dat 3116@0", "write aliens.dat 76@684"}));
  EXPECT_FALSE(files.trouble.damaged());
}

TEST(RosterScan, NoneWhenNoRecordQualifiesAndNothingIsWritten) {
  RosterFiles files;
  // Record 0 would qualify with its 50 holds, so a scan that began at 0 would find it, set its
  // holds to 1 and fail both checks below.
  files.put_alien(0, alien(5, 50));
  std::string before = gxhost::read_file(files.path("aliens.dat"));
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  auto result = aliens.scan([](const AlienRecord& a) { return a.holds() >= 5; },
                            [](AlienRecord& a) { a.set_holds(1); });
  EXPECT_EQ(result.outcome, ScanOutcome::kNone);
  EXPECT_EQ(gxhost::read_file(files.path("aliens.dat")), before);
  EXPECT_FALSE(files.trouble.damaged());
}

// A roster file of files in the run's cache, as a run reaches it.
std::unique_ptr<storage::File> cached_roster(RosterFiles& files, const char* name) {
  // The cache owns the opened file and sits above the faulty file system, so the log shows only
  // the calls that the cache passes on.
  return std::make_unique<storage::CachedFile>(files.open(name));
}

TEST(RosterScan, InTheCacheEachScanSeesTheRecordsAsTheLastWriteLeftThem) {
  RosterFiles files;
  files.put_alien(0, alien(5, 50));  // record 0 is never taken, from the cache either
  files.put_alien(4, alien(3, 9));
  files.put_alien(7, alien(6, 12));
  auto file = cached_roster(files, "aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  // A marked record no longer qualifies, which is what moves each scan on to the next one. If a
  // scan still saw the records as first loaded, it would take record 4 again.
  auto free_alien = [](const AlienRecord& a) { return !is_marked(a) && a.holds() >= 5; };
  std::vector<int> taken;
  for (int scan = 0; scan < 3; ++scan) {
    auto result = aliens.scan(free_alien, [](AlienRecord& a) { mark(a); });
    // 0 can stand for "none" because a scan never takes record 0.
    taken.push_back(result.outcome == ScanOutcome::kFound ? result.number : 0);
    if (result.outcome == ScanOutcome::kFound) {
      EXPECT_TRUE(is_marked(result.record));
    }
  }
  // The first scan marks record 4, the second finds it marked and takes 7, the third none.
  EXPECT_EQ(taken, (std::vector<int>{4, 7, 0}));
  const std::uint8_t marked[] = {7, 'Z', 'o', 'r', 'R', 'e', 'n', 't'};
  // Reads the file itself and not the cache, so it shows that the marks were written through and
  // not just kept in memory.
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 4 * 76 + 26, 8),
            std::vector<std::uint8_t>(std::begin(marked), std::end(marked)));
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 7 * 76 + 26, 8),
            std::vector<std::uint8_t>(std::begin(marked), std::end(marked)));
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 0 * 76 + 26, 8), std::vector<std::uint8_t>(8));
  // The file was read once, whole, and written twice: record 4, then record 7.
  EXPECT_EQ(files.calls_after_open(),
            (std::vector<std::string>{"size aliens.dat", "read aliens.dat 3116@0",
                                      "write aliens.dat 76@304", "write aliens.dat 76@532"}));
  EXPECT_FALSE(files.trouble.damaged());
}

TEST(RosterScan, AShortFileIsFileTroubleOnlyWhenTheScanReachesItsEnd) {
  // A length of n * 70 holds records 0 to n - 1, so the first record missing is n: 20 * 70 = 1400
  // bytes end with record 19 and the report names 20. In 41 * 70 - 1 bytes record 40 lacks one
  // byte, and a partial record counts as missing.
  struct Case {
    const char* what;
    std::uintmax_t length;
    int qualifying;  // record that qualifies, 0 for none
    ScanOutcome outcome;
    const char* err;
  } cases[] = {
      {"20 records, none qualifies", 20 * 70, 0, ScanOutcome::kFileTrouble,
       "cannot read record 20 of ferrengi.dat.\n"},
      {"40 records, none qualifies", 40 * 70, 0, ScanOutcome::kFileTrouble,
       "cannot read record 40 of ferrengi.dat.\n"},
      {"a partial last record", 41 * 70 - 1, 0, ScanOutcome::kFileTrouble,
       "cannot read record 40 of ferrengi.dat.\n"},
      // Found before the cut, but the short roster is still reported to the sysop.
      {"20 records, record 5 qualifies", 20 * 70, 5, ScanOutcome::kFound,
       "cannot read record 20 of ferrengi.dat.\n"},
      {"empty file", 0, 0, ScanOutcome::kFileTrouble, "cannot read record 0 of ferrengi.dat.\n"},
      {"41 records, none qualifies", 41 * 70, 0, ScanOutcome::kNone, ""},
  };
  for (const Case& c : cases) {
    // Straight from the file, and from the run's cache, which holds the short file as it is.
    for (bool in_cache : {false, true}) {
      // New files for each run: the scan marks the record it finds, and err must hold the reports
      // of this run alone.
      RosterFiles files;
      if (c.qualifying != 0) {
        FerrengiRecord f;
        f.set_sector(1);
        files.put_ferrengi(c.qualifying, f);
      }
      // Cut after the qualifying record is stored, since storing it later could lengthen the file
      // again.
      files.cut("ferrengi.dat", c.length);
      auto file = in_cache ? cached_roster(files, "ferrengi.dat") : files.open("ferrengi.dat");
      FerrengiRoster ferrengi(file.get(), files.trouble);
      auto result = ferrengi.scan([](const FerrengiRecord& f) { return f.sector() > 0; },
                                  [](FerrengiRecord& f) { mark(f); });
      EXPECT_EQ(result.outcome, c.outcome) << c.what << (in_cache ? ", in the cache" : "");
      EXPECT_EQ(files.err.str(), c.err) << c.what << (in_cache ? ", in the cache" : "");
      if (c.qualifying != 0) {
        EXPECT_EQ(result.number, c.qualifying) << c.what;
      }
    }
  }
}

TEST(RosterScan, AFailedWriteIsFileTrouble) {
  RosterFiles files(3);  // open, read, then the write fails
  files.put_alien(2, alien(1, 5));
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  // Record 2 qualifies and change has run, yet the outcome is trouble and not found: a caller may
  // count a record as taken only once it is stored.
  auto result = aliens.scan([](const AlienRecord& a) { return a.holds() >= 5; },
                            [](AlienRecord& a) { mark(a); });
  EXPECT_EQ(result.outcome, ScanOutcome::kFileTrouble);
  EXPECT_EQ(files.err.str(), "cannot write record 2 of aliens.dat: an injected failure.\n");
}

TEST(RosterScan, AFailedReadIsFileTrouble) {
  RosterFiles files(2);  // the block read comes back short
  // Record 30 lies beyond the part that arrives: half of 3116 bytes is 1558, which is records 0 to
  // 19 and a piece of 20. The scan must not answer "none" for records it could not test, and
  // unlike the walk it does not go on to record 30.
  files.put_alien(30, alien(1, 5));
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  auto result = aliens.scan([](const AlienRecord& a) { return a.holds() >= 5; },
                            [](AlienRecord& a) { mark(a); });
  EXPECT_EQ(result.outcome, ScanOutcome::kFileTrouble);
  EXPECT_TRUE(files.trouble.damaged());
}

TEST(RosterGrudges, EveryGrudgeSlotOfRecordsZeroToFortyIsCounted) {
  // Each grudge slot set by hand, two bytes little-endian at 62, 64 or 66 of a record.
  struct Slot {
    int record;
    std::size_t offset;
    std::uint8_t lo, hi;
  };
  // For trader 265 the slots give 4: two in record 0, one in 17 and one in 40. For trader 0 all 41
  // * 3 = 123 slots count but the 6 filled here within records 0 to 40, which leaves 117; the
  // entries at offsets 60 and 68 and in record 41 change nothing.
  const std::vector<Slot> slots = {
      {0, 62, 0x09, 0x01},   // 0x0109 = 265, record 0 counted too
      {0, 66, 0x09, 0x01},   // a second slot of the same record
      {17, 64, 0x09, 0x01},  // 265
      {40, 66, 0x09, 0x01},  // 265, the last record
      {21, 62, 0x01, 0x09},  // 0x0901: the bytes the other way round
      {22, 60, 0x09, 0x01},  // the tag before the slots (offset 58 and 60 are no slots)
      {23, 68, 0x09, 0x01},  // the bytes after them
      {24, 64, 0xf7, 0xfe},  // -265
      {41, 62, 0x09, 0x01},  // record 41, past the records counted
  };
  struct Case {
    const char* what;
    std::int16_t trader;
    std::uintmax_t length;  // of ferrengi.dat
    std::optional<int> count;
    const char* err;
  } cases[] = {
      {"trader 265", 265, 42 * 70, 4, ""},
      {"trader 0x0901", 0x0901, 42 * 70, 1, ""},
      {"trader -265", -265, 42 * 70, 1, ""},
      {"trader 0: every slot left empty", 0, 42 * 70, 41 * 3 - 6, ""},
      {"nobody's", 7, 42 * 70, 0, ""},
      {"41 records exactly", 265, 41 * 70, 4, ""},
      {"record 40 cut short", 265, 41 * 70 - 1, std::nullopt,
       "cannot read record 40 of ferrengi.dat.\n"},
      {"no records", 265, 0, std::nullopt, "cannot read record 0 of ferrengi.dat.\n"},
  };
  for (const Case& c : cases) {
    for (bool in_cache : {false, true}) {
      RosterFiles files;
      // All slots are written before the cut, so the length decides what remains. At 41 * 70 - 1
      // bytes the slot at offset 66 of record 40 is still in the file, but the record is not whole
      // and no count is given.
      for (const Slot& s : slots) {
        const std::uint8_t b[2] = {s.lo, s.hi};
        write_bytes(files.path("ferrengi.dat"), std::uint64_t(s.record) * 70 + s.offset, b, 2);
      }
      files.cut("ferrengi.dat", c.length);
      auto file = in_cache ? cached_roster(files, "ferrengi.dat") : files.open("ferrengi.dat");
      FerrengiRoster ferrengi(file.get(), files.trouble);
      // The comparison keeps an absent count apart from 0: a trader nobody holds a grudge against
      // gives 0, a short roster gives no value.
      EXPECT_EQ(count_grudges(ferrengi, c.trader), c.count)
          << c.what << (in_cache ? ", in the cache" : "");
      EXPECT_EQ(files.err.str(), c.err) << c.what << (in_cache ? ", in the cache" : "");
    }
  }
}

TEST(RosterWalk, VisitsOneToFortyAndWritesBackOnlyChangedRecords) {
  RosterFiles files;
  files.put_alien(0, alien(99, 99));
  files.put_alien(4, alien(4, 1));
  files.put_alien(40, alien(40, 1));
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  std::vector<int> visited;
  bool ok = aliens.walk([&](int n, AlienRecord& a) {
    visited.push_back(n);
    EXPECT_NE(a.sector(), 99);  // record 0 is never handed over
    // Returning false leaves the record unwritten, so of the 40 visited only 4 and 40, the ones
    // with holds, appear as writes in the log.
    if (a.holds() == 0) return false;
    set_release_name(a, "Ship For Rent");
    return true;
  });
  EXPECT_TRUE(ok);
  // Stops the test when the count is wrong, as front and back must not be called on an empty
  // vector.
  ASSERT_EQ(visited.size(), 40u);
  EXPECT_EQ(visited.front(), 1);
  EXPECT_EQ(visited.back(), 40);
  EXPECT_EQ(files.calls_after_open(),
            (std::vector<std::string>{"read aliens.dat 3040@76", "write aliens.dat 76@304",
                                      "write aliens.dat 76@3040"}));
  EXPECT_EQ(read_bytes(files.path("aliens.dat"), 4 * 76 + 26, 3),
            (std::vector<std::uint8_t>{13, 'S', 'h'}));
}

TEST(RosterWalk, SkipsWhatCannotBeReadAndStopsAtAFailedWrite) {
  {
    RosterFiles files;
    files.cut("aliens.dat", 11 * 76);  // records 1 to 10 only
    auto file = files.open("aliens.dat");
    AlienRoster aliens(file.get(), files.trouble);
    int visits = 0;
    // Records that cannot be read do not make the walk fail: it returns true after 10 visits, and
    // the missing records 11 to 40 give one report, for the first of them.
    EXPECT_TRUE(aliens.walk([&](int, AlienRecord&) {
      ++visits;
      return false;
    }));
    EXPECT_EQ(visits, 10);
    EXPECT_EQ(files.err.str(), "cannot read record 11 of aliens.dat.\n");
  }
  {
    RosterFiles files(4);  // open, read, write of record 1, then the write of record 2 fails
    auto file = files.open("ferrengi.dat");
    FerrengiRoster ferrengi(file.get(), files.trouble);
    std::vector<int> visited;
    // visit runs before the write, so record 2 is in the list although storing it fails, and
    // record 3 is not.
    EXPECT_FALSE(ferrengi.walk([&](int n, FerrengiRecord&) {
      visited.push_back(n);
      return true;
    }));
    EXPECT_EQ(visited, (std::vector<int>{1, 2}));
    EXPECT_EQ(files.err.str(), "cannot write record 2 of ferrengi.dat: an injected failure.\n");
  }
}

TEST(RosterWalk, AShortBlockReadStillVisitsEveryRecordThatCanBeRead) {
  // The walk's block read comes up short (half of it, records 1 to 20): the records after
  // the cut are then read one by one, so the failure costs no record that can be read.
  RosterFiles files(2);  // open, then the block read is short
  auto file = files.open("aliens.dat");
  AlienRoster aliens(file.get(), files.trouble);
  std::vector<int> visited;
  EXPECT_TRUE(aliens.walk([&](int n, AlienRecord&) {
    visited.push_back(n);
    return false;
  }));
  // The block is 40 * 76 = 3040 bytes and half of it, 1520, is exactly records 1 to 20. Just the
  // second call fails, so the single reads of 21 to 40 succeed, while the short block is still
  // reported once, at record 21.
  std::vector<int> all(40);
  for (int n = 1; n <= 40; ++n) all[static_cast<std::size_t>(n - 1)] = n;
  EXPECT_EQ(visited, all);
  EXPECT_EQ(files.err.str(), "cannot read record 21 of aliens.dat.\n");
}

TEST(RosterWalk, BothRostersInStepAlienFirst) {
  RosterFiles files;
  // 3 * 70 bytes hold records 0, 1 and 2. From n = 3 on, the ferrengi side is skipped while the
  // aliens go on, which makes 40 + 2 = 42 visits.
  files.cut("ferrengi.dat", 3 * 70);  // ferrengi 1 and 2 only
  auto afile = files.open("aliens.dat");
  auto ffile = files.open("ferrengi.dat");
  AlienRoster aliens(afile.get(), files.trouble);
  FerrengiRoster ferrengi(ffile.get(), files.trouble);
  std::vector<std::string> order;
  bool ok = walk_rosters(
      aliens, ferrengi,
      [&](int n, AlienRecord&) {
        order.push_back("a" + std::to_string(n));
        return false;
      },
      [&](int n, FerrengiRecord& f) {
        order.push_back("f" + std::to_string(n));
        // Both ferrengi records are changed in memory, but only record 2 is reported as changed.
        // The checks below find its 2 in the file and still 0 in record 1: a change made without
        // returning true is lost.
        f.set_grudge1(static_cast<std::int16_t>(n));
        return n == 2;
      });
  EXPECT_TRUE(ok);
  ASSERT_EQ(order.size(), 42u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6),
            (std::vector<std::string>{"a1", "f1", "a2", "f2", "a3", "a4"}));
  EXPECT_EQ(read_bytes(files.path("ferrengi.dat"), 2 * 70 + 62, 2),
            (std::vector<std::uint8_t>{2, 0}));
  EXPECT_EQ(read_bytes(files.path("ferrengi.dat"), 1 * 70 + 62, 2),
            (std::vector<std::uint8_t>{0, 0}));

  // A failed ferrengi write ends the walk before the next alien.
  RosterFiles failing(6);  // two opens, two reads, the write of alien 1, then ferrengi 1 fails
  auto fa = failing.open("aliens.dat");
  auto ff = failing.open("ferrengi.dat");
  AlienRoster a2(fa.get(), failing.trouble);
  FerrengiRoster f2(ff.get(), failing.trouble);
  int alien_visits = 0;
  EXPECT_FALSE(walk_rosters(
      a2, f2,
      [&](int, AlienRecord&) {
        ++alien_visits;
        return true;
      },
      [](int, FerrengiRecord&) { return true; }));
  // Alien 1 was visited and stored before the write of ferrengi 1 failed, and that write is not
  // undone; the walk just never reaches alien 2.
  EXPECT_EQ(alien_visits, 1);
  EXPECT_EQ(failing.err.str(), "cannot write record 1 of ferrengi.dat: an injected failure.\n");
}

}  // namespace
}  // namespace gamedb
