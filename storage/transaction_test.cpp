// Transactions: writes held in memory and seen by every read, nothing below until the commit,
// the commit's journal holding each changed range with the bytes before it, and the failures
// of a commit.
#include "storage/transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "storage/cached_file.h"
#include "storage/recovery.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

// Files shorter than this are held whole; the same tests are built a second time with 0, so
// that every file is held by its ranges.
#ifdef ORVANTIS_TEST_WHOLE_BELOW
constexpr std::uint64_t kWholeBelow = ORVANTIS_TEST_WHOLE_BELOW;
#else
constexpr std::uint64_t kWholeBelow = TransactionFileSystem::kWholeBelow;
#endif

using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;
using test_support::Op;

std::string put_at(File& f, std::uint64_t offset, const std::string& bytes) {
  EXPECT_TRUE(f.write_at(offset, bytes.data(), bytes.size()).ok());
  return bytes;
}

JournalTransaction only_transaction(MemoryFileSystem& mem) {
  const JournalContents got = read_journal(mem.get(kJournalName));
  EXPECT_TRUE(got.has_header);
  EXPECT_EQ(got.committed.size(), 1u);
  EXPECT_EQ(got.dropped, 0u);
  return got.committed.empty() ? JournalTransaction() : got.committed[0];
}

// A write to a file: where and with what bytes.
struct Write {
  std::string file;
  std::uint64_t offset;
  std::string bytes;
  friend bool operator==(const Write&, const Write&) = default;
};

// The writes that reached the files other than the journal, with their bytes, of the calls
// recorded by recorder (which keeps the bytes of writes).
std::vector<Write> writes_besides_the_journal(const test_support::RecordingFileSystem& recorder) {
  std::vector<Write> writes;
  for (const Call& c : test_support::calls_of(recorder.calls(), Op::kWrite)) {
    if (c.name != kJournalName && !c.failed) writes.push_back({c.name, c.offset, c.bytes});
  }
  return writes;
}

// A file of 20000 bytes, byte i of it 'a' + i * 7 % 26, and the changes of one transaction
// over it: records that go out as one write with the file's bytes between them, others a page
// or more apart, and an append.
struct Neighbours {
  static std::string old_bytes(std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += static_cast<char>('a' + i * 7 % 26);
    return out;
  }
  const std::string below = old_bytes(0, 20000);
  // Each write of the commit, with the bytes it must carry.
  const std::vector<Write> writes{
      // 252 and 700: 322 bytes apart, with bytes written back unchanged at 500 between them;
      // 4826: 4000 bytes after 826, still less than a page.
      {"r.dat", 252,
       std::string(126, 'X') + old_bytes(378, 700) + std::string(126, 'Y') + old_bytes(826, 4826) +
           std::string(10, 'Z')},
      // 8932 is a page after 4836: a write of its own, with the change 100 bytes after it.
      {"r.dat", 8932, std::string(10, 'W') + old_bytes(8942, 9042) + std::string(5, 'V')},
      // 90 bytes before the file's end, and an append at its end: never one write.
      {"r.dat", 19900, std::string(10, 'E')},
      {"r.dat", 20000, std::string(5, 'P')},
  };
  // The file after the commit.
  std::string after() const {
    std::string out = below;
    for (const auto& w : writes) {
      out.resize(std::max<std::size_t>(out.size(), w.offset + w.bytes.size()));
      out.replace(w.offset, w.bytes.size(), w.bytes);
    }
    return out;
  }
  // Makes the changes, in no order, in a transaction open over f.
  void change(File& f) const {
    put_at(f, 4826, std::string(10, 'Z'));
    put_at(f, 700, std::string(126, 'Y'));
    put_at(f, 500, below.substr(500, 20));  // the bytes the file holds: no change
    put_at(f, 252, std::string(126, 'X'));
    put_at(f, 9042, std::string(5, 'V'));
    put_at(f, 8932, std::string(10, 'W'));
    put_at(f, 20000, std::string(5, 'P'));
    put_at(f, 19900, std::string(10, 'E'));
  }
};

TEST(Transaction, ChangedRangesLessThanAPageApartGoBelowAsOneWriteWithTheFilesBytesBetween) {
  const Neighbours night;
  MemoryFileSystem mem;
  mem.put("r.dat", night.below);
  test_support::RecordingFileSystem recorder(mem);
  recorder.keep_bytes(true);
  TransactionFileSystem txn(recorder, kWholeBelow);
  Journal journal(recorder, {6, 6});
  txn.set_journal(&journal);
  std::unique_ptr<File> r = txn.open("r.dat", OpenMode::kUpdate);
  txn.begin();
  night.change(*r);
  ASSERT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(writes_besides_the_journal(recorder), night.writes);
  EXPECT_EQ(mem.get("r.dat"), night.after());
  // The journal holds the changed bytes only, none of those between the ranges.
  std::size_t journaled = 0;
  for (const JournalChange& c : only_transaction(mem)) journaled += c.after.size();
  EXPECT_EQ(journaled, 126u + 126u + 10u + 10u + 5u + 10u + 5u);

  // Records 3000 bytes apart over more than the pieces the commit reads below at a time: one
  // write still, the bytes between them all the file's own.
  mem.put("s.dat", Neighbours::old_bytes(0, 140000));
  recorder.clear();
  std::unique_ptr<File> s = txn.open("s.dat", OpenMode::kUpdate);
  txn.begin();
  std::string expected;
  for (std::size_t at = 0; at < 140000; at += 3000) {
    put_at(*s, at, std::string(126, 'Q'));
    if (at > 0) expected += Neighbours::old_bytes(at - 3000 + 126, at);
    expected += std::string(126, 'Q');
  }
  ASSERT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(writes_besides_the_journal(recorder), (std::vector<Write>{{"s.dat", 0, expected}}));
  EXPECT_EQ(mem.get("s.dat"), expected + Neighbours::old_bytes(expected.size(), 140000));
}

TEST(Transaction, AMergedWriteThatFailsOrIsTornIsWrittenAgainWholeByRecovery) {
  const Neighbours night;
  struct Case {
    const char* what;
    std::size_t torn;  // the bytes of the failed write that reached the file
  } cases[] = {{"the write fails", 0}, {"torn after a sector", 512}, {"torn later", 3000}};
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("r.dat", night.below);
    // The merged write is the first write of r.dat: found in a clean commit's log.
    std::uint64_t fail_at = 0;
    for (int pass = 0; pass < 2; ++pass) {
      mem.put("r.dat", night.below);
      (void)mem.remove(kJournalName);  // there may be none yet
      FaultyFileSystem faulty(mem, fail_at);
      TransactionFileSystem txn(faulty, kWholeBelow);
      Journal journal(faulty, {8, 8});
      txn.set_journal(&journal);
      std::unique_ptr<File> r = txn.open("r.dat", OpenMode::kUpdate);
      txn.begin();
      night.change(*r);
      const Committed got = txn.commit();
      if (pass == 0) {
        ASSERT_EQ(got, Committed::kDone);
        const auto& log = faulty.calls();
        const auto at = std::find(log.begin(), log.end(), Call{Op::kWrite, "r.dat", 252, 4584});
        ASSERT_NE(at, log.end());
        fail_at = static_cast<std::uint64_t>(at - log.begin()) + 1;
        continue;
      }
      EXPECT_EQ(got, Committed::kNotApplied) << c.what;
      EXPECT_TRUE(txn.journal_needed()) << c.what;
      EXPECT_EQ(txn.failure().context().rfind("write r.dat", 0), 0u) << c.what;
    }
    EXPECT_EQ(mem.get("r.dat"), night.below) << c.what;
    // What a torn write leaves: its first bytes.
    std::string torn = night.below;
    torn.replace(252, c.torn, night.writes[0].bytes.substr(0, c.torn));
    mem.put("r.dat", torn);
    std::unique_ptr<File> held;
    const RecoveryFiles files{mem,
                              [&](const std::string& name) -> File* {
                                if (name != "r.dat") return nullptr;
                                if (!held) held = mem.open(name, OpenMode::kUpdate);
                                return held.get();
                              },
                              {"r.dat"}};
    EXPECT_EQ(recover_journal(files).outcome, Recovered::kDone) << c.what;
    EXPECT_EQ(mem.get("r.dat"), night.after()) << c.what;
    EXPECT_FALSE(mem.exists(kJournalName)) << c.what;
  }
}

TEST(Transaction, HoldsEveryWriteUntilTheCommitAndJournalsEachRangeWithItsBytesBefore) {
  MemoryFileSystem mem;
  mem.put("a.dat", "0123456789");
  mem.put("b.dat", "bbbb");
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {5, 100});
  txn.set_journal(&journal);
  std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);

  txn.begin();
  put_at(*a, 2, "xy");
  put_at(*a, 4, "z");     // touches the range before it: one range "xyz" at 2
  put_at(*a, 8, "ABCD");  // past the end: the file grows to 12
  put_at(*a, 14, "!");    // past the end with a gap: zeros at 12 and 13
  put_at(*a, 6, "6");     // the bytes the file holds already, apart from the other ranges
  EXPECT_EQ(txn.held_bytes(), 3u + 7u + 1u);
  const std::string in_transaction = std::string("01xyz567ABCD") + std::string(2, '\0') + "!";
  EXPECT_EQ(read_all(*a), in_transaction);
  EXPECT_EQ(*a->size(), 15u);
  // A handle opened now sees the held bytes too; one of another file is untouched.
  std::unique_ptr<File> again = txn.open("a.dat", OpenMode::kRead);
  EXPECT_EQ(read_all(*again), in_transaction);
  char part[4] = {};
  EXPECT_EQ(again->read_at(11, part, 4), 4);
  EXPECT_EQ(std::string(part, 4), std::string("D\0\0!", 4));
  EXPECT_EQ(again->read_at(15, part, 4), 0);
  std::unique_ptr<File> b = txn.open("b.dat", OpenMode::kUpdate);
  EXPECT_EQ(read_all(*b), "bbbb");
  // Nothing below, and no journal yet.
  EXPECT_EQ(mem.get("a.dat"), "0123456789");
  EXPECT_FALSE(mem.exists(kJournalName));

  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_FALSE(txn.open_transaction());
  EXPECT_EQ(txn.held_bytes(), 0u);
  EXPECT_EQ(mem.get("a.dat"), in_transaction);
  EXPECT_EQ(read_all(*a), in_transaction);
  // The journal: each changed range with what the file held there (fewer bytes where it
  // ended); the range that wrote the bytes already there is left out.
  JournalTransaction got = only_transaction(mem);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (JournalChange{"a.dat", 2, "234", "xyz"}));
  EXPECT_EQ(got[1], (JournalChange{"a.dat", 8, "89", std::string("ABCD\0\0!", 7)}));

  // With no transaction open, writes go straight through.
  put_at(*b, 1, "B");
  EXPECT_EQ(mem.get("b.dat"), "bBbb");
}

TEST(Transaction, ReadsThroughTheCacheAboveSeeTheHeldBytesAndTheCommitKeepsThem) {
  MemoryFileSystem mem;
  mem.put("big.dat", std::string(3000, 'o'));
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {1, 1});
  txn.set_journal(&journal);
  CachedFile cache(txn.open("big.dat", OpenMode::kUpdate), 1024, 1);
  char c = 0;
  txn.begin();
  put_at(cache, 10, "n");
  put_at(cache, 2500, "m");  // the cache holds one block: the first goes, to be read again
  ASSERT_EQ(cache.read_at(10, &c, 1), 1);
  EXPECT_EQ(c, 'n');
  EXPECT_EQ(mem.get("big.dat"), std::string(3000, 'o'));
  EXPECT_EQ(txn.commit(), Committed::kDone);
  std::string expected(3000, 'o');
  expected[10] = 'n';
  expected[2500] = 'm';
  EXPECT_EQ(mem.get("big.dat"), expected);
  EXPECT_EQ(only_transaction(mem),
            (JournalTransaction{{"big.dat", 10, "o", "n"}, {"big.dat", 2500, "o", "m"}}));
}

TEST(Transaction, AViewOfTheCacheAboveShowsTheHeldBytesAndTheTransactionLayerGivesNone) {
  MemoryFileSystem mem;
  mem.put("f.dat", std::string(600, 'o'));
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {1, 1});
  txn.set_journal(&journal);
  std::unique_ptr<File> below = txn.open("f.dat", OpenMode::kUpdate);
  File* layer = below.get();
  CachedFile cache(std::move(below), 256, 2);
  std::string all(600, '?');
  ASSERT_EQ(cache.read_at(0, all.data(), all.size()), 600);
  txn.begin();
  put_at(cache, 300, "held");
  // The transaction layer holds the bytes in ranges of its own: its view is empty, never the
  // file's old bytes below it.
  EXPECT_TRUE(layer->view(300, 4).empty());
  const std::span<const std::uint8_t> v = cache.view(298, 8);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data()), v.size()), "ooheldoo");
  EXPECT_EQ(mem.get("f.dat"), std::string(600, 'o'));
  EXPECT_EQ(txn.commit(), Committed::kDone);
  std::string expected(600, 'o');
  expected.replace(300, 4, "held");
  EXPECT_EQ(mem.get("f.dat"), expected);
}

// Writes of every kind of place, against a plain model of the file: inside a held range, at
// its end, between ranges, over several, past the end with a gap, again and again in the
// range written last; through two handles, across a file emptied by a new open and a
// removal, and over several transactions.
TEST(Transaction, EveryWriteIsHeldWhereItBelongsWhateverRangeWasWrittenLast) {
  MemoryFileSystem mem;
  mem.put("f.dat", std::string(2000, '.'));
  TransactionFileSystem txn(mem, kWholeBelow);
  std::unique_ptr<File> a = txn.open("f.dat", OpenMode::kUpdate);
  std::unique_ptr<File> b = txn.open("f.dat", OpenMode::kUpdate);
  std::string model(2000, '.');
  std::mt19937_64 random(23);
  std::uint64_t last_at = 0, last_end = 0;  // where the last write went
  auto write = [&](File& f, std::uint64_t at, std::size_t n) {
    last_at = at;
    last_end = at + n;
    std::string bytes(n, '\0');
    for (char& ch : bytes) ch = static_cast<char>('A' + random() % 26);
    ASSERT_TRUE(f.write_at(at, bytes.data(), n).ok());
    if (model.size() < at + n) model.resize(at + n, '\0');
    model.replace(at, n, bytes);
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (File* f : {a.get(), b.get()}) {
      ASSERT_EQ(f->size(), model.size());
      EXPECT_EQ(read_all(*f), model);
    }
  };
  for (int round = 0; round < 3; ++round) {
    txn.begin();
    for (int k = 0; k < 300; ++k) {
      File& f = random() % 2 ? *a : *b;
      const std::uint64_t end = model.size();
      switch (random() % 4) {
        case 0:  // anywhere, a gap past the end now and then
          write(f, random() % (end + 40), 1 + random() % 60);
          break;
        case 1:  // right after the last write, as a walk writes its replies
          write(f, last_end, 1 + random() % 40);
          break;
        case 2:  // inside the last write, or at the file's end
          write(f, random() % 2 ? end : last_at + random() % (last_end - last_at),
                1 + random() % 8);
          break;
        default:  // a whole record again in one of a few places
          write(f, 126 * (random() % 12), 126);
      }
    }
    check("in the transaction");
    if (round == 1) {
      // The file made anew through a third handle: what was held is gone, and a write through
      // a handle opened before begins a new hold over the empty file.
      std::unique_ptr<File> fresh = txn.open("f.dat", OpenMode::kCreate);
      ASSERT_TRUE(fresh);
      model.clear();
      check("emptied");
      write(*a, 10, 5);
      write(*b, 12, 5);
      check("written again");
    }
    ASSERT_EQ(txn.commit(), Committed::kDone);
    EXPECT_EQ(mem.get("f.dat"), model);
    check("committed");
  }
  // Removed with nothing held; with bytes held, which the removal drops.
  txn.begin();
  write(*a, 0, 4);
  ASSERT_TRUE(txn.remove("f.dat").ok());
  EXPECT_EQ(txn.held_bytes(), 0u);
  ASSERT_TRUE(txn.commit() == Committed::kDone);
  EXPECT_FALSE(mem.exists("f.dat"));
}

TEST(Transaction, CutsBackIntoWhatItAddedAndAnEmptyOneMakesNoJournal) {
  MemoryFileSystem mem;
  mem.put("a.dat", "abcd");
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {1, 1});
  txn.set_journal(&journal);
  std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
  txn.begin();
  put_at(*a, 4, "efgh");
  EXPECT_TRUE(a->truncate(6).ok());  // back into what the transaction added
  EXPECT_EQ(read_all(*a), "abcdef");
  EXPECT_EQ(txn.held_bytes(), 2u);
  EXPECT_TRUE(a->truncate(8).ok());  // longer: zeros
  EXPECT_EQ(read_all(*a), std::string("abcdef\0\0", 8));
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("a.dat"), std::string("abcdef\0\0", 8));

  // A transaction that wrote back only what the files hold leaves no journal and no write.
  (void)mem.remove(kJournalName);  // removed again below, through the journal
  ASSERT_TRUE(journal.remove().ok());
  txn.begin();
  put_at(*a, 0, "abc");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_FALSE(mem.exists(kJournalName));
}

// The handle recovery writes through: the file below, opened once.
struct RecoveryHandles {
  MemoryFileSystem& mem;
  std::map<std::string, std::unique_ptr<File>> open;
  RecoveryFiles files(std::vector<std::string> names) {
    return RecoveryFiles{mem,
                         [this](const std::string& name) -> File* {
                           auto& f = open[name];
                           if (!f) f = mem.open(name, OpenMode::kUpdate);
                           return f.get();
                         },
                         std::move(names)};
  }
};

// A cut into the bytes below is held as the file's new length: reads end there and see zeros
// where the file grows again, nothing reaches the file before the commit, and the journal
// holds the changes and then the cut with every byte it takes away, which recovery writes
// again over the old file to the same bytes.
TEST(Transaction, ACutIntoTheBytesBelowIsHeldAndJournaledAfterTheChanges) {
  const std::string old = "abcdefghij";
  const auto change = [](std::uint64_t offset, std::string before, std::string after) {
    return JournalChange{"a.dat", offset, std::move(before), std::move(after)};
  };
  struct Case {
    const char* what;
    std::function<void(File&)> steps;
    std::string after;
    JournalTransaction journaled;
  };
  const Case cases[] = {
      {"a cut alone",
       [](File& f) { EXPECT_TRUE(f.truncate(4).ok()); },
       "abcd",
       {journal_cut("a.dat", 4, "efghij")}},
      {"a change, then a cut after it",
       [](File& f) {
         put_at(f, 1, "XY");
         EXPECT_TRUE(f.truncate(4).ok());
       },
       "aXYd",
       {change(1, "bc", "XY"), journal_cut("a.dat", 4, "efghij")}},
      {"a cut through a change",
       [](File& f) {
         put_at(f, 2, "WXYZ");
         EXPECT_TRUE(f.truncate(3).ok());
       },
       "abW",
       {change(2, "c", "W"), journal_cut("a.dat", 3, "defghij")}},
      {"a cut, then a write short of the old end: zeros between",
       [](File& f) {
         EXPECT_TRUE(f.truncate(4).ok());
         put_at(f, 6, "Z");
       },
       std::string("abcd\0\0Z", 7),
       {change(4, "efg", std::string("\0\0Z", 3)), journal_cut("a.dat", 7, "hij")}},
      {"a cut, then a write past the old end: no cut left",
       [](File& f) {
         EXPECT_TRUE(f.truncate(4).ok());
         put_at(f, 11, "Z");
       },
       std::string("abcd\0\0\0\0\0\0\0Z", 12),
       {change(4, "efghij", std::string("\0\0\0\0\0\0\0Z", 8))}},
      {"a cut, grown again, cut again",
       [](File& f) {
         EXPECT_TRUE(f.truncate(2).ok());
         EXPECT_TRUE(f.truncate(5).ok());
         EXPECT_TRUE(f.truncate(3).ok());
       },
       std::string("ab\0", 3),
       {change(2, "c", std::string(1, '\0')), journal_cut("a.dat", 3, "defghij")}},
      {"a cut to nothing",
       [](File& f) { EXPECT_TRUE(f.truncate(0).ok()); },
       "",
       {journal_cut("a.dat", 0, old)}},
      {"a cut, then the bytes written back",
       [&old](File& f) {
         EXPECT_TRUE(f.truncate(5).ok());
         put_at(f, 5, old.substr(5));
       },
       old,
       {}},
  };
  for (const Case& c : cases) {
    for (const bool journaled : {true, false}) {
      MemoryFileSystem mem;
      mem.put("a.dat", old);
      TransactionFileSystem txn(mem, kWholeBelow);
      Journal journal(mem, {3, 3});
      if (journaled) txn.set_journal(&journal);
      std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
      txn.begin();
      c.steps(*a);
      EXPECT_EQ(read_all(*a), c.after) << c.what;
      EXPECT_EQ(a->size(), c.after.size()) << c.what;
      EXPECT_EQ(mem.get("a.dat"), old) << c.what;
      ASSERT_EQ(txn.commit(), Committed::kDone) << c.what;
      EXPECT_EQ(mem.get("a.dat"), c.after) << c.what;
      if (!journaled) continue;
      if (c.journaled.empty()) {
        EXPECT_FALSE(mem.exists(kJournalName)) << c.what;
        continue;
      }
      EXPECT_EQ(only_transaction(mem), c.journaled) << c.what;
      // Written again over the old file, and over the new one, it gives the new bytes.
      for (const std::string& start : {old, c.after}) {
        const std::string journal_bytes = mem.get(kJournalName);
        mem.put("a.dat", start);
        RecoveryHandles handles{mem, {}};
        EXPECT_EQ(recover_journal(handles.files({"a.dat"})).outcome, Recovered::kDone) << c.what;
        EXPECT_EQ(mem.get("a.dat"), c.after) << c.what;
        mem.put(kJournalName, journal_bytes);
      }
    }
  }
}

// A cut of more bytes than a cut record holds is read from the file below a record at a
// time, the last piece first, into the same journal bytes as the cut encoded whole.
TEST(Transaction, ALongCutIsJournaledInRecordsLastPieceFirst) {
  std::string old(40000, '\0');
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7 + i / 251);
  MemoryFileSystem mem;
  mem.put("big.dat", old);
  TransactionFileSystem txn(mem, kWholeBelow);
  const JournalHeader header{9, 9};
  Journal journal(mem, header);
  txn.set_journal(&journal);
  std::unique_ptr<File> f = txn.open("big.dat", OpenMode::kUpdate);
  txn.begin();
  EXPECT_TRUE(f->truncate(100).ok());
  ASSERT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("big.dat"), old.substr(0, 100));
  // 39900 bytes: two records of 16128 and one of 7644, the last first.
  const JournalTransaction pieces = {journal_cut("big.dat", 32356, old.substr(32356)),
                                     journal_cut("big.dat", 16228, old.substr(16228, 16128)),
                                     journal_cut("big.dat", 100, old.substr(100, 16128))};
  EXPECT_EQ(only_transaction(mem), pieces);
  EXPECT_EQ(mem.get(kJournalName),
            encode_transaction(header, 0, {journal_cut("big.dat", 100, old.substr(100))}));
}

// Whichever call of a commit with a change and a cut fails, or stops every call from it on as
// a crash would, the file is the old one or (at once, or after recovery) the new one: nothing
// reaches it unless the journal holds the transaction, and what the journal holds is finished.
TEST(Transaction, EveryFailedCallOfACommitWithACutLeavesTheOldFileOrTheNew) {
  using Mode = FaultyFileSystem::Mode;
  const std::string old = "0123456789abcdef";
  const std::string after = "0XY3456";
  std::uint64_t before_commit = 0, calls = 0;
  for (std::uint64_t fail_at = 0; fail_at == 0 || fail_at <= calls; ++fail_at) {
    if (fail_at != 0 && fail_at <= before_commit) continue;  // the commit's calls only
    for (const Mode mode : {Mode::kFailOne, Mode::kCrashFrom}) {
      MemoryFileSystem mem;
      mem.put("a.dat", old);
      Committed got;
      {
        FaultyFileSystem faulty(mem, fail_at, mode);
        TransactionFileSystem txn(faulty, kWholeBelow);
        Journal journal(faulty, {4, 4});
        txn.set_journal(&journal);
        std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
        ASSERT_TRUE(a);
        txn.begin();
        put_at(*a, 1, "XY");
        EXPECT_TRUE(a->truncate(7).ok());
        if (fail_at == 0) before_commit = faulty.count();
        got = txn.commit();
        if (fail_at == 0) calls = faulty.count();
      }
      const std::string what =
          "call " + std::to_string(fail_at) + (mode == Mode::kFailOne ? ", failed" : ", crashed");
      if (fail_at == 0) {
        ASSERT_EQ(got, Committed::kDone);
        EXPECT_EQ(mem.get("a.dat"), after);
        break;
      }
      if (got == Committed::kDone) {
        EXPECT_EQ(mem.get("a.dat"), after) << what;
      }
      if (got == Committed::kNotJournaled) {
        EXPECT_EQ(mem.get("a.dat"), old) << what;
      }
      RecoveryHandles handles{mem, {}};
      EXPECT_NE(recover_journal(handles.files({"a.dat"})).outcome, Recovered::kFailed) << what;
      const std::string recovered = mem.get("a.dat");
      if (got == Committed::kNotJournaled && mode == Mode::kFailOne) {
        // The journal was cut back: nothing of the transaction is left to finish.
        EXPECT_EQ(recovered, old) << what;
      } else if (got == Committed::kNotJournaled) {
        // A crash before the journal was known synced may leave it whole: finished, or not.
        EXPECT_TRUE(recovered == old || recovered == after) << what;
      } else {
        EXPECT_EQ(recovered, after) << what;
      }
    }
  }
  // The commit's calls: the reads below, the journal's open, write and syncs, the write and
  // the cut of the file.
  EXPECT_GT(calls - before_commit, 5u);
}

TEST(Transaction, AFileMadeInATransactionIsMadeEmptyAndFilledAtTheCommit) {
  MemoryFileSystem mem;
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {1, 1});
  txn.set_journal(&journal);
  txn.begin();
  std::unique_ptr<File> f = txn.open("new.dat", OpenMode::kCreate);
  ASSERT_TRUE(f);
  put_at(*f, 0, "first");
  EXPECT_TRUE(mem.exists("new.dat"));
  EXPECT_EQ(mem.get("new.dat"), "");
  f.reset();  // closed before the commit: its bytes are still held
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("new.dat"), "first");
  EXPECT_EQ(only_transaction(mem), (JournalTransaction{{"new.dat", 0, "", "first"}}));
}

TEST(Transaction, AFailedJournalLeavesTheFilesAsTheyWereAndAFailedWriteLeavesTheJournal) {
  struct Case {
    const char* what;
    Op op;  // the call below that fails: the last of its kind on its file
    std::string name;
    Committed result;
    bool files_changed, journal_holds_it;
  } cases[] = {
      {"the journal cannot be made", Op::kOpen, kJournalName, Committed::kNotJournaled, false,
       false},
      {"the journal cannot be written", Op::kWrite, kJournalName, Committed::kNotJournaled, false,
       false},
      {"the journal cannot be synced", Op::kSync, kJournalName, Committed::kNotJournaled, false,
       false},
      {"the directory cannot be synced", Op::kSyncDir, "", Committed::kNotJournaled, false, false},
      {"a game file cannot be written", Op::kWrite, "b.dat", Committed::kNotApplied, true, true},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("a.dat", "aaaa");
    mem.put("b.dat", "bbbb");
    // Find the call that fails among a clean commit's calls.
    std::uint64_t fail_at = 0;
    std::string failing;  // that call as the failure's context gives it
    for (int pass = 0; pass < 2; ++pass) {
      mem.put("a.dat", "aaaa");
      mem.put("b.dat", "bbbb");
      (void)mem.remove(kJournalName);  // there may be none yet
      FaultyFileSystem faulty(mem, fail_at);
      faulty.fail_with("No space left on device");
      TransactionFileSystem txn(faulty, kWholeBelow);
      Journal journal(faulty, {9, 9});
      txn.set_journal(&journal);
      std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
      std::unique_ptr<File> b = txn.open("b.dat", OpenMode::kUpdate);
      txn.begin();
      put_at(*a, 0, "AA");
      put_at(*b, 2, "BB");
      const Committed got = txn.commit();
      if (pass == 0) {
        ASSERT_EQ(got, Committed::kDone) << c.what;
        for (std::uint64_t k = test_support::find_call(faulty.calls(), c.op, c.name); k != 0;
             k = test_support::find_call(faulty.calls(), c.op, c.name, k + 1)) {
          fail_at = k;
        }
        ASSERT_NE(fail_at, 0u) << c.what;
        failing = faulty.calls()[fail_at - 1].text();
        continue;
      }
      EXPECT_EQ(got, c.result) << c.what;
      EXPECT_TRUE(txn.failed()) << c.what;
      EXPECT_EQ(txn.journal_needed(), c.journal_holds_it) << c.what;
      // The failed call itself, with the system's reason: a full disk is named.
      EXPECT_EQ(txn.failure().context().rfind(failing, 0), 0u)
          << c.what << ": " << txn.failure().message();
      EXPECT_EQ(txn.failure().reason(), "No space left on device") << c.what;
      EXPECT_EQ(mem.get("a.dat"), c.files_changed ? "AAaa" : "aaaa") << c.what;
      EXPECT_EQ(mem.get("b.dat"), "bbbb") << c.what;
      const JournalContents journal_now = read_journal(mem.get(kJournalName));
      EXPECT_EQ(journal_now.committed.size(), c.journal_holds_it ? 1u : 0u) << c.what;
      // The run must stop: no later write reaches the files, in a transaction or not.
      EXPECT_FALSE(a->write_at(0, "x", 1).ok()) << c.what;
      txn.begin();
      EXPECT_FALSE(a->write_at(0, "x", 1).ok()) << c.what;
      EXPECT_EQ(mem.get("a.dat"), c.files_changed ? "AAaa" : "aaaa") << c.what;
    }
  }
}

TEST(Transaction, OnlyTheBytesThatChangedAreJournaledAndEachRangeIsWrittenWhole) {
  // A record of 40 bytes written whole over one whose bytes 3..5 and 20 change, and 9..10
  // (3 alike bytes from 6 to 8: fewer than a span's head costs, journaled with them).
  MemoryFileSystem mem;
  const std::string old_record = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  std::string new_record = old_record;
  new_record.replace(3, 3, "xyz");
  new_record.replace(9, 2, "pq");
  new_record[20] = '!';
  mem.put("r.dat", old_record + old_record);
  FaultyFileSystem faulty(mem);
  TransactionFileSystem txn(faulty, kWholeBelow);
  Journal journal(faulty, {3, 3});
  txn.set_journal(&journal);
  std::unique_ptr<File> r = txn.open("r.dat", OpenMode::kUpdate);
  txn.begin();
  put_at(*r, 40, new_record);
  put_at(*r, 40, new_record);  // the same record again: still one range
  put_at(*r, 0, old_record);   // the record before it, unchanged: touching, one range
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("r.dat"), old_record + new_record);
  // The range's unchanged start and end are spans of their own, the same before and after,
  // and the spans after the first go on with the range.
  const std::string lead(43, 'A'), trail(19, 'A');
  JournalTransaction expected{{"r.dat", 0, lead, lead},
                              {"r.dat", 43, "AAAAAAAA", "xyzAAApq"},
                              {"r.dat", 60, "A", "!"},
                              {"r.dat", 61, trail, trail}};
  for (std::size_t i = 1; i < expected.size(); ++i) expected[i].joined = true;
  EXPECT_EQ(only_transaction(mem), expected);
  // One write of r.dat, of the whole range.
  EXPECT_EQ(test_support::calls_of(faulty.calls(), Op::kWrite, "r.dat"),
            (std::vector<Call>{{Op::kWrite, "r.dat", 0, 80}}));
}

// Ranges over old bytes changed at random places, in a file of few distinct bytes so that
// alike bytes come by chance too: the journal holds every changed byte, each span the file's
// bytes before and the range's after, spans of one range apart by 8 alike bytes or more, the
// first at the range's start and the last up to its end, the others joined to it.
TEST(Transaction, TheJournalHoldsEveryChangedByteInSpansThatCoverTheRange) {
  std::mt19937_64 next(0x2545f4914f6cdd1du);  // the same draws on every platform
  for (int round = 0; round < 300; ++round) {
    std::string below(400, '\0');
    for (char& c : below) c = static_cast<char>('a' + next() % 3);
    std::string held = below;
    const std::size_t changes = next() % 12;
    for (std::size_t k = 0; k < changes; ++k) {
      const std::size_t at = next() % held.size(), len = 1 + next() % 20;
      for (std::size_t i = at; i < std::min(held.size(), at + len); ++i)
        held[i] = static_cast<char>('a' + next() % 4);
    }
    const std::size_t from = 10 + next() % 40, to = held.size() - next() % 40;
    MemoryFileSystem mem;
    mem.put("r.dat", below);
    TransactionFileSystem txn(mem, kWholeBelow);
    Journal journal(mem, {5, 5});
    txn.set_journal(&journal);
    std::unique_ptr<File> r = txn.open("r.dat", OpenMode::kUpdate);
    txn.begin();
    put_at(*r, from, held.substr(from, to - from));
    ASSERT_EQ(txn.commit(), Committed::kDone);
    std::string expected = below;
    expected.replace(from, to - from, held.substr(from, to - from));
    ASSERT_EQ(mem.get("r.dat"), expected) << round;
    const bool any = expected != below;
    const JournalTransaction t = any ? only_transaction(mem) : JournalTransaction{};
    if (!any) {
      EXPECT_FALSE(mem.exists(kJournalName) &&
                   !read_journal(mem.get(kJournalName)).committed.empty());
      continue;
    }
    std::vector<bool> covered(held.size(), false);
    for (std::size_t k = 0; k < t.size(); ++k) {
      const JournalChange& c = t[k];
      ASSERT_EQ(c.file, "r.dat");
      EXPECT_EQ(c.before, below.substr(c.offset, c.after.size())) << round << " span " << k;
      EXPECT_EQ(c.after, held.substr(c.offset, c.after.size())) << round << " span " << k;
      EXPECT_EQ(c.joined, k > 0) << round << " span " << k;
      for (std::size_t i = c.offset; i < c.offset + c.after.size(); ++i) covered[i] = true;
      if (k > 0) {
        const std::uint64_t gap_from = t[k - 1].offset + t[k - 1].after.size();
        ASSERT_GE(c.offset, gap_from) << round;
        // Apart only by a run of at least 8 alike bytes, of the range's start or end spans.
        if (c.offset > gap_from) {
          EXPECT_GE(c.offset - gap_from, 8u) << round << " span " << k;
          EXPECT_EQ(held.substr(gap_from, c.offset - gap_from),
                    below.substr(gap_from, c.offset - gap_from))
              << round << " span " << k;
        }
      }
    }
    EXPECT_EQ(t.front().offset, from) << round;
    EXPECT_EQ(t.back().offset + t.back().after.size(), to) << round;
    for (std::size_t i = from; i < to; ++i) {
      if (held[i] != below[i]) {
        EXPECT_TRUE(covered[i]) << round << " byte " << i;
      }
    }
  }
}

TEST(Transaction, ALongTransactionIsJournaledInBoundedWritesAndReadBelowInPieces) {
  // 1.5 MiB changed: the journal goes out in several writes, none much past kWriteBytes, and
  // the bytes below are read in pieces.
  MemoryFileSystem mem;
  const std::size_t n = 1536 * 1024;
  mem.put("big.dat", std::string(n, 'o'));
  FaultyFileSystem faulty(mem);
  TransactionFileSystem txn(faulty, kWholeBelow);
  Journal journal(faulty, {4, 4});
  txn.set_journal(&journal);
  std::unique_ptr<File> big = txn.open("big.dat", OpenMode::kUpdate);
  txn.begin();
  std::string bytes(n, 'o');
  for (std::size_t i = 0; i < n; i += 4) bytes[i] = 'n';
  put_at(*big, 0, bytes);
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("big.dat"), bytes);
  std::size_t journal_writes = 0, reads = 0;
  for (const Call& call : faulty.calls()) {
    if (call.op == Op::kWrite && call.name == kJournalName) {
      ++journal_writes;
      EXPECT_LE(call.length, Journal::kWriteBytes + 2 * journal_format::kBlockSize) << call;
    } else if (call.op == Op::kRead && call.name == "big.dat") {
      ++reads;
      EXPECT_LE(call.length, 256u * 1024) << call;
    }
  }
  EXPECT_GE(journal_writes, 5u);
  EXPECT_GE(reads, 6u);
  // Every changed byte is in the journal, with the three alike bytes between each.
  std::string replayed(n, 'o');
  for (const JournalChange& c : only_transaction(mem)) {
    EXPECT_EQ(c.before, std::string(c.after.size(), 'o'));
    replayed.replace(static_cast<std::size_t>(c.offset), c.after.size(), c.after);
  }
  EXPECT_EQ(replayed, bytes);
}

// A note rides with the commit that follows it: a later call replaces it, one over the cap is
// refused and leaves the one before, and every commit drops it, whatever it journals.
TEST(Transaction, ANoteGoesWithTheNextCommitThatJournalsChangesAndIsThenDropped) {
  MemoryFileSystem mem;
  mem.put("a.dat", "abcd");
  TransactionFileSystem txn(mem, kWholeBelow);
  Journal journal(mem, {1, 1});
  txn.set_journal(&journal);
  std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
  const auto notes = [&] { return read_journal(mem.get(kJournalName)).notes; };

  // No changes: nothing journaled, and the note is gone with the commit.
  txn.begin();
  ASSERT_TRUE(txn.set_note("dropped").ok());
  put_at(*a, 0, "ab");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_FALSE(mem.exists(kJournalName));
  // Replaced by a later call; one byte over the cap refused, the note before kept.
  txn.begin();
  ASSERT_TRUE(txn.set_note("first").ok());
  ASSERT_TRUE(txn.set_note("second").ok());
  EXPECT_FALSE(txn.set_note(std::string(journal_format::kMaxNote + 1, 'x')).ok());
  put_at(*a, 0, "A");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(notes(), (std::vector<std::string>{"second"}));
  // The next commit has none unless it is given one; a note of the cap's length goes whole.
  txn.begin();
  put_at(*a, 1, "B");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  const std::string at_cap(journal_format::kMaxNote, 'c');
  txn.begin();
  ASSERT_TRUE(txn.set_note(at_cap).ok());
  put_at(*a, 2, "C");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(notes(), (std::vector<std::string>{"second", "", at_cap}));
  EXPECT_EQ(mem.get("a.dat"), "ABCd");

  // Without a journal the note is dropped and the commit writes straight through.
  MemoryFileSystem dry;
  dry.put("a.dat", "abcd");
  TransactionFileSystem straight(dry, kWholeBelow);
  std::unique_ptr<File> b = straight.open("a.dat", OpenMode::kUpdate);
  straight.begin();
  ASSERT_TRUE(straight.set_note("dry").ok());
  put_at(*b, 0, "Z");
  EXPECT_EQ(straight.commit(), Committed::kDone);
  EXPECT_EQ(dry.get("a.dat"), "Zbcd");
  EXPECT_FALSE(dry.exists(kJournalName));
}

TEST(Transaction, WithoutAJournalACommitWritesStraightThrough) {
  MemoryFileSystem mem;
  mem.put("a.dat", "aaaa");
  TransactionFileSystem txn(mem, kWholeBelow);
  std::unique_ptr<File> a = txn.open("a.dat", OpenMode::kUpdate);
  txn.begin();
  put_at(*a, 1, "A");
  EXPECT_EQ(mem.get("a.dat"), "aaaa");
  EXPECT_EQ(txn.commit(), Committed::kDone);
  EXPECT_EQ(mem.get("a.dat"), "aAaa");
  EXPECT_FALSE(mem.exists(kJournalName));
}

}  // namespace
}  // namespace storage
