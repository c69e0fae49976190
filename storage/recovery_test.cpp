// Recovery of a crashed run's journal: committed work written again over files in every state
// a crash can leave them, the guard refusing files changed since, and a cut during recovery
// itself.
#include "storage/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/power_cut_disk.h"

namespace storage {
namespace {

using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;
using test_support::Op;

const JournalHeader kNight{77, 1000};

// The game directory of a test and the files recovery holds open in it.
struct Directory {
  explicit Directory(FileSystem& dir) : fs(dir) {}
  RecoveryFiles files() {
    return {fs,
            [this](const std::string& name) -> File* {
              auto& f = held[name];
              if (!f) f = fs.open(name, OpenMode::kUpdate);
              return f.get();
            },
            names};
  }
  Recovered recover() {
    last = recover_journal(files());
    held.clear();
    return last.outcome;
  }
  FileSystem& fs;
  std::vector<std::string> names = {"gxdata.dat", "gxsmf.dat", "news.dat", "fedbount.dat"};
  std::map<std::string, std::unique_ptr<File>> held;
  RecoveryOutcome last;
};

using Stop = RecoveryOutcome::Stop;

// The fields of an outcome that say where it stopped and what it wrote, to compare whole.
struct Said {
  Stop stop = Stop::kNone;
  std::string file;
  std::uint64_t record = 0, transaction = 0, offset = 0, byte = 0, bound = 0;
  std::uint64_t transactions = 0, changes = 0, files = 0, dropped = 0;
  friend bool operator==(const Said&, const Said&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Said& s) {
    return os << "stop " << static_cast<int>(s.stop) << " file " << s.file << " record " << s.record
              << " transaction " << s.transaction << " offset " << s.offset << " byte " << s.byte
              << " bound " << s.bound << " transactions " << s.transactions << " changes "
              << s.changes << " files " << s.files << " dropped " << s.dropped;
  }
};

Said said(const RecoveryOutcome& o) {
  return {o.stop,  o.file,         o.record,  o.transaction, o.offset, o.byte,
          o.bound, o.transactions, o.changes, o.files,       o.dropped};
}

// What a refusal at a change says: the change and, for kChangedSince, the byte.
Said at_change(Stop stop, std::string file, std::uint64_t record, std::uint64_t transaction,
               std::uint64_t offset, std::uint64_t byte = 0) {
  Said s;
  s.stop = stop;
  s.file = std::move(file);
  s.record = record;
  s.transaction = transaction;
  s.offset = offset;
  s.byte = byte;
  return s;
}

JournalChange change(std::string file, std::uint64_t offset, std::string before,
                     std::string after) {
  return JournalChange{std::move(file), offset, std::move(before), std::move(after)};
}

// A night of three transactions: a record written twice over (X -> Y, then Y -> Z), a reply,
// an append that makes news.dat longer, and fedbount.dat made by the run.
const std::vector<JournalTransaction> kTransactions = {
    {change("gxdata.dat", 2, "XX", "YY"), change("gxsmf.dat", 0, "PAY", "Ok!")},
    {change("gxdata.dat", 2, "YY", "ZZ"), change("news.dat", 3, "", "news")},
    {change("fedbount.dat", 0, "", std::string(4, '\0'))},
};
const std::map<std::string, std::string> kBefore = {
    {"gxdata.dat", "abXXcd"}, {"gxsmf.dat", "PAY 5"}, {"news.dat", "old"}};
const std::map<std::string, std::string> kAfter = {{"gxdata.dat", "abZZcd"},
                                                   {"gxsmf.dat", "Ok! 5"},
                                                   {"news.dat", "oldnews"},
                                                   {"fedbount.dat", std::string(4, '\0')}};

std::string journal() {
  std::string j;
  for (const JournalTransaction& t : kTransactions) j += encode_transaction(kNight, j.size(), t);
  return j;
}

void lay(MemoryFileSystem& mem, const std::map<std::string, std::string>& files,
         const std::string& jnl) {
  mem.restore(files);
  if (!jnl.empty()) mem.put(kJournalName, jnl);
}

TEST(Recovery, CommittedWorkIsWrittenAgainOverEveryStateACrashLeaves) {
  // The files as a crash may leave them: nothing applied, some, all, parts of changes torn.
  const std::vector<std::map<std::string, std::string>> states = {
      kBefore,
      kAfter,
      {{"gxdata.dat", "abYYcd"}, {"gxsmf.dat", "Ok! 5"}, {"news.dat", "old"}},
      {{"gxdata.dat", "abZYcd"}, {"gxsmf.dat", "OkY 5"}, {"news.dat", "oldne"}},
      {{"gxdata.dat", "abXZcd"},
       {"gxsmf.dat", "PAY 5"},
       {"news.dat", "oldnews"},
       {"fedbount.dat", ""}},
      // The files grown, but some of the bytes written past their old ends never reached the
      // disk: zeros there.
      {{"gxdata.dat", "abXXcd"},
       {"gxsmf.dat", "PAY 5"},
       {"news.dat", std::string("old\0\0ws", 7)},
       {"fedbount.dat", std::string("\0\0", 2)}},
  };
  for (std::size_t k = 0; k < states.size(); ++k) {
    MemoryFileSystem mem;
    lay(mem, states[k], journal() + "torn tail");
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kDone) << k << said(d.last);
    EXPECT_EQ(mem.snapshot(), kAfter) << "state " << k;
    Said done;
    done.transactions = 3;
    done.changes = 5;
    done.files = 4;
    done.dropped = 9;
    EXPECT_EQ(said(d.last), done) << "state " << k;
  }
}

// A range journaled as spans that go on with one another is written again whole, in one
// write, the unchanged bytes between its spans read from the file: no record in two parts.
// Another range of the same file less than a page on goes out in that write too, as the
// commit wrote them, the file's byte between them read as well.
TEST(Recovery, TheSpansOfOneRangeAreWrittenAgainAsOneWrite) {
  JournalChange second = change("gxsmf.dat", 7, "d", "D");
  second.joined = true;
  JournalChange trail = change("gxsmf.dat", 8, "ef", "ef");
  trail.joined = true;
  const JournalTransaction t = {change("gxsmf.dat", 2, "ab", "AB"), second, trail,
                                change("gxsmf.dat", 11, "z", "Z")};
  const std::vector<std::string> states = {"..abXYZdef.z", "..ABXYZDef.Z", "..AbXYZdef.z"};
  for (const std::string& state : states) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state + "!"}}, encode_transaction(kNight, 0, t));
    FaultyFileSystem faulty(mem);
    Directory d(faulty);
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << said(d.last);
    EXPECT_EQ(mem.get("gxsmf.dat"), "..ABXYZDef.Z!") << state;
    EXPECT_EQ(test_support::calls_of(faulty.calls(), Op::kWrite, "gxsmf.dat"),
              (std::vector<Call>{{Op::kWrite, "gxsmf.dat", 2, 10}}))
        << state;
  }
}

// Ranges go out in one write as the commit's do, and only so: not a page or more apart, nor
// of two transactions (the later may change what the earlier wrote).
TEST(Recovery, RangesAPageApartOrOfAnotherTransactionAreWrittenApart) {
  const std::string file(3 * 4096, '.');
  struct Case {
    const char* what;
    std::vector<JournalTransaction> transactions;
    std::vector<Call> writes;
  };
  const std::vector<Case> cases = {
      {"a page less one apart: one write",
       {{change("gxsmf.dat", 2, ".", "A"), change("gxsmf.dat", 4098, ".", "B")}},
       {{Op::kWrite, "gxsmf.dat", 2, 4097}}},
      {"a page apart: two",
       {{change("gxsmf.dat", 2, ".", "A"), change("gxsmf.dat", 4099, ".", "B")}},
       {{Op::kWrite, "gxsmf.dat", 2, 1}, {Op::kWrite, "gxsmf.dat", 4099, 1}}},
      {"two transactions: two",
       {{change("gxsmf.dat", 2, ".", "A")}, {change("gxsmf.dat", 4, ".", "B")}},
       {{Op::kWrite, "gxsmf.dat", 2, 1}, {Op::kWrite, "gxsmf.dat", 4, 1}}},
  };
  for (const Case& c : cases) {
    std::string j;
    for (const JournalTransaction& t : c.transactions) j += encode_transaction(kNight, j.size(), t);
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", file}}, j);
    FaultyFileSystem faulty(mem);
    Directory d(faulty);
    EXPECT_EQ(d.recover(), Recovered::kDone) << c.what << said(d.last);
    std::string want = file;
    want[2] = 'A';
    want[c.writes.back().offset + c.writes.back().length - 1] = 'B';
    EXPECT_EQ(mem.get("gxsmf.dat"), want) << c.what;
    EXPECT_EQ(test_support::calls_of(faulty.calls(), Op::kWrite, "gxsmf.dat"), c.writes) << c.what;
  }
}

// A range longer than a piece (a change of 200,000 bytes, journaled as spans of neighbouring
// ranges, and a range of spans with unchanged bytes between them) is written again in pieces of
// at most 64 KiB, in order, and a cut in the middle of them is recovered by the next run.
TEST(Recovery, ALongRangeIsWrittenAgainInPiecesOfBoundedSize) {
  std::string after(200'000, '\0');
  for (std::size_t k = 0; k < after.size(); ++k) after[k] = static_cast<char>('a' + k % 23);
  JournalTransaction t = {change("gxsmf.dat", 10, std::string(after.size(), '-'), after)};
  for (std::uint64_t k = 0; k < 40'000; ++k) {
    JournalChange c = change("gxsmf.dat", 300'000 + 3 * k, "x", "Y");
    c.joined = k != 0;
    t.push_back(c);
  }
  const std::string j = encode_transaction(kNight, 0, t);
  std::string before(10, '.');
  before += std::string(300'000 - 10, '-');  // the change's before bytes, and more
  for (int k = 0; k < 40'000; ++k) before += "x..";
  std::string want = before;
  want.replace(10, after.size(), after);
  for (std::uint64_t k = 0; k < 40'000; ++k) want[300'000 + 3 * k] = 'Y';
  want.replace(10 + after.size(), 300'000 - 10 - after.size(),
               before.substr(10 + after.size(), 300'000 - 10 - after.size()));

  MemoryFileSystem mem;
  lay(mem, {{"gxsmf.dat", before}}, j);
  FaultyFileSystem faulty(mem);
  {
    Directory d(faulty);
    ASSERT_EQ(d.recover(), Recovered::kDone) << said(d.last);
  }
  EXPECT_EQ(mem.get("gxsmf.dat"), want);
  std::uint64_t next = 10, writes = 0;
  for (const Call& call : test_support::calls_of(faulty.calls(), Op::kWrite, "gxsmf.dat")) {
    ++writes;
    const std::uint64_t n = call.length, offset = call.offset;
    EXPECT_LE(n, 64u * 1024) << call;
    // The long change's pieces follow one another; the spans' range starts where its first
    // span is.
    if (offset != next) {
      EXPECT_EQ(offset, 300'000u) << call;
    }
    next = offset + n;
  }
  EXPECT_EQ(next, 300'000u + 3 * 39'999 + 1);
  EXPECT_GE(writes, 200'000u / 65'536 + 120'000u / 65'536 + 2);

  // A crash at any of those writes: the next run finishes the work.
  std::vector<std::uint64_t> write_calls;
  for (std::uint64_t k = test_support::find_call(faulty.calls(), Op::kWrite, "gxsmf.dat"); k != 0;
       k = test_support::find_call(faulty.calls(), Op::kWrite, "gxsmf.dat", k + 1)) {
    write_calls.push_back(k);
  }
  for (const std::uint64_t cut : write_calls) {
    MemoryFileSystem again;
    lay(again, {{"gxsmf.dat", before}}, j);
    {
      FaultyFileSystem dying(again, cut, FaultyFileSystem::Mode::kCrashFrom);
      Directory d(dying);
      d.recover();
    }
    Directory next_run(again);
    const Recovered r = next_run.recover();
    EXPECT_TRUE(r == Recovered::kDone || r == Recovered::kNothing) << cut << said(next_run.last);
    EXPECT_TRUE(again.get("gxsmf.dat") == want) << "cut at call " << cut;
  }
}

TEST(Recovery, FilesChangedSinceTheCrashAreRefusedAndNothingChanges) {
  struct Case {
    std::map<std::string, std::string> files;
    Said named;
  };
  const Case cases[] = {
      {{{"gxdata.dat", "abQQcd"}, {"gxsmf.dat", "PAY 5"}, {"news.dat", "old"}},
       at_change(Stop::kChangedSince, "gxdata.dat", 1, 1, 2, 2)},
      {{{"gxdata.dat", "abXXcd"}, {"gxsmf.dat", "PAY 5"}, {"news.dat", "oldNEWS"}},
       at_change(Stop::kChangedSince, "news.dat", 4, 2, 3, 3)},
      {{{"gxdata.dat", "abXXcd"},
        {"gxsmf.dat", "PAY 5"},
        {"news.dat", "old"},
        {"fedbount.dat", "B"}},
       at_change(Stop::kChangedSince, "fedbount.dat", 5, 3, 0, 0)},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    lay(mem, c.files, journal());
    const auto before = mem.snapshot();
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kRefused);
    EXPECT_EQ(mem.snapshot(), before);
    Said want = c.named;
    // What the committed part holds is known before the guard.
    want.transactions = 3;
    want.files = 4;
    EXPECT_EQ(said(d.last), want);
    EXPECT_TRUE(mem.exists(kJournalName));
  }
}

TEST(Recovery, AJournalWithNothingCommittedIsRemovedAndNoJournalIsNothing) {
  for (const std::string& jnl :
       {std::string("ORVANTIS"), journal().substr(0, journal().size() - 1)}) {
    MemoryFileSystem mem;
    lay(mem, kBefore, jnl.substr(0, jnl.size() > 100 ? 40 : jnl.size()));
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kNothing);
    EXPECT_EQ(mem.snapshot(), kBefore);
    EXPECT_TRUE(d.last.journal);
    // Every byte past the header, or all of them when there is none.
    EXPECT_EQ(d.last.dropped, jnl.size() > 100 ? 40u - 31u : jnl.size());
  }
  MemoryFileSystem mem;
  lay(mem, kBefore, "");
  Directory d(mem);
  EXPECT_EQ(d.recover(), Recovered::kNothing);
  EXPECT_FALSE(d.last.journal);
}

TEST(Recovery, ACutAtEveryCallOfRecoveryIsRecoveredByTheNextRun) {
  MemoryFileSystem counting;
  lay(counting, kBefore, journal());
  FaultyFileSystem count(counting);
  {
    Directory d(count);
    ASSERT_EQ(d.recover(), Recovered::kDone);
  }
  for (std::uint64_t cut = 1; cut <= count.count(); ++cut) {
    MemoryFileSystem mem;
    lay(mem, kBefore, journal());
    {
      FaultyFileSystem dying(mem, cut, FaultyFileSystem::Mode::kCrashFrom);
      Directory d(dying);
      EXPECT_NE(d.recover(), Recovered::kDone) << cut;
    }
    Directory next(mem);
    const Recovered again = next.recover();
    EXPECT_TRUE(again == Recovered::kDone || again == Recovered::kNothing) << cut;
    EXPECT_EQ(mem.snapshot(), kAfter) << "cut at call " << cut;
  }
}

// The power cut at any call of a recovery (what reached stable storage kept, nothing else):
// the next run finds the journal and writes it again, or finds the files recovered. The
// journal is removed only once every file it wrote is synced.
TEST(Recovery, APowerCutAtAnyCallOfRecoveryLosesNothingCommitted) {
  using test_support::PowerCutDisk;
  std::map<std::string, std::string> crashed = kBefore;
  crashed[kJournalName] = journal();
  std::uint64_t calls = 0;
  {
    PowerCutDisk disk(crashed);
    FaultyFileSystem count(disk);
    Directory d(count);
    ASSERT_EQ(d.recover(), Recovered::kDone) << said(d.last);
    calls = count.count();
  }
  std::mt19937 draw(29);
  for (std::uint64_t cut = 1; cut <= calls + 1; ++cut) {
    PowerCutDisk disk(crashed);
    {
      FaultyFileSystem dying(disk, cut, FaultyFileSystem::Mode::kCrashFrom);
      Directory d(dying);
      (void)d.recover();  // whatever it came to, the power goes now
    }
    MemoryFileSystem mem;
    mem.restore(disk.after_power_cut(PowerCutDisk::Cut::kSyncedOnly, draw));
    Directory next(mem);
    const Recovered again = next.recover();
    EXPECT_TRUE(again == Recovered::kDone || again == Recovered::kNothing) << cut;
    EXPECT_EQ(mem.snapshot(), kAfter) << "power cut at call " << cut;
  }
}

TEST(Recovery, ACutIsMadeAgainAndItsGuardLooksPastTheBytesCut) {
  // gxsmf.dat "PAY 5 and more" written over with "Done" and cut to those 4 bytes.
  const std::string j = encode_transaction(
      kNight, 0,
      {change("gxsmf.dat", 0, "PAY ", "Done"), journal_cut("gxsmf.dat", 4, "5 and more")});
  // Every state a crash leaves: nothing done, the write done, the cut too, parts of either.
  for (const std::string& state :
       {std::string("PAY 5 and more"), std::string("Done5 and more"), std::string("Done"),
        std::string("DoY 5 and more"), std::string("Done5 a")}) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state}}, j);
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << said(d.last);
    EXPECT_EQ(mem.get("gxsmf.dat"), "Done") << state;
  }
  // Bytes in the cut range that were never there, or a file longer than it was (the game
  // wrote to it since): refused, nothing changed.
  for (const std::string& state :
       {std::string("PAY 5 and MORE"), std::string("Done5 and more!"), std::string("DoneX")}) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state}}, j);
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kRefused) << state;
    EXPECT_EQ(mem.get("gxsmf.dat"), state);
    Said want = said(d.last);
    want.stop = Stop::kChangedSince;
    want.file = "gxsmf.dat";
    want.record = 2;
    want.transaction = 1;
    want.offset = 4;
    EXPECT_EQ(said(d.last), want);
  }
  // A later append past the cut is allowed there: the cut's bytes may hold what it wrote.
  const std::string then =
      j + encode_transaction(kNight, j.size(), {change("gxsmf.dat", 4, "", "!!")});
  for (const std::string& state :
       {std::string("PAY 5 and more"), std::string("Done!!"), std::string("Done!!and more")}) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state}}, then);
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << said(d.last);
    EXPECT_EQ(mem.get("gxsmf.dat"), "Done!!") << state;
  }
}

// n one-byte transactions at offset 2 of gxloans.dat, the k-th writing letter(k) over
// letter(k - 1).
std::string one_offset(std::size_t n, char (*letter)(std::size_t)) {
  std::string j;
  for (std::size_t k = 1; k <= n; ++k) {
    JournalEncoder encoder(kNight, j.size());
    encoder.change("gxloans.dat", 2, std::string(1, letter(k - 1)), std::string(1, letter(k)));
    encoder.commit();
    j += encoder.ready();
  }
  return j;
}
char cycle(std::size_t k) { return static_cast<char>('a' + k % 7); }

// Well within this in an optimized build (a guard that looked at every earlier change again
// took 43 s for the 160,000); a build with sanitizers and no optimization takes up to 20 times
// as long.
#ifdef NDEBUG
constexpr double kSecondsAtMost = 10;
#else
constexpr double kSecondsAtMost = 60;
#endif

TEST(Recovery, HostileJournalsEndWithinSecondsWithALineAndAStatus) {
  struct Case {
    const char* what;
    std::string journal;
    std::uint64_t sparse_to;  // the journal (or gxloans.dat, when loans_sparse) read as this
                              // long, zeros past its bytes
    std::string loans;        // gxloans.dat as the crash left it
    Recovered want;
    Said said;  // where it stopped, what it wrote
    std::string loans_after;
  };
  // A valid header, then nothing but zeros to 1 TiB.
  const std::string header = encode_transaction(kNight, 0, {}).substr(0, 31);
  // A change of one byte at 2 GiB in a journal of 69 bytes.
  const std::string far =
      encode_transaction(kNight, 0, {change("gxloans.dat", std::uint64_t{2} << 30, "", "!")});
  // 20 MB of empty spans, each naming gxloans.dat.
  std::string empty_spans;
  {
    JournalEncoder encoder(kNight, 0);
    while (empty_spans.size() < 20'000'000) {
      for (int k = 0; k < 100'000; ++k) encoder.change("gxloans.dat", 0, "", "");
      empty_spans += encoder.ready();
      encoder.take_ready();
    }
    encoder.commit();
    empty_spans += encoder.ready();
  }
  const std::uint64_t empty_changes = read_journal(empty_spans).committed[0].size();
  // 160,000 one-byte changes at one offset, each a transaction, the file holding the last.
  const std::string many = one_offset(160'000, cycle);
  // 140,000 bytes apart from one another each written twice, the file holding the second:
  // every byte of the first transaction waits for the second.
  std::string spread;
  {
    JournalTransaction first, second;
    for (std::uint64_t k = 0; k < 140'000; ++k) {
      first.push_back(change("gxloans.dat", 2 * k, "a", "b"));
      second.push_back(change("gxloans.dat", 2 * k, "b", "c"));
    }
    spread = encode_transaction(kNight, 0, first);
    spread += encode_transaction(kNight, spread.size(), second);
  }
  // 170,000 bytes 512 apart, none of them holding what the journal says was there, over a
  // file of 1 GiB: past the pieces of the files the guard keeps marks for.
  std::string far_apart;
  {
    JournalTransaction t;
    for (std::uint64_t k = 0; k < 170'000; ++k)
      t.push_back(change("gxloans.dat", 512 * k, "a", "b"));
    far_apart = encode_transaction(kNight, 0, t);
  }
  std::string spread_file;
  for (int k = 0; k < 140'000; ++k) spread_file += "c.";

  const Case cases[] = {
      {"sparse to 1 TiB", header, std::uint64_t{1} << 40, "loans", Recovered::kNothing,
       Said{Stop::kNone, "", 0, 0, 0, 0, 0, 0, 0, 0, 1099511627745}, "loans"},
      {"a byte at 2 GiB", far, 0, "loans", Recovered::kRefused,
       Said{Stop::kPastBound, "gxloans.dat", 1, 1, 2147483648, 0, 6, 1, 0, 1, 0}, "loans"},
      {"20 MB of empty spans", empty_spans, 0, "loans", Recovered::kDone,
       Said{Stop::kNone, "", 0, 0, 0, 0, 0, 1, empty_changes, 1, 0}, "loans"},
      {"160,000 changes at one offset", many, 0, std::string("ab") + cycle(160'000) + "cd",
       Recovered::kDone, Said{Stop::kNone, "", 0, 0, 0, 0, 0, 160000, 160000, 1, 0},
       std::string("ab") + cycle(160'000) + "cd"},
      {"160,000 changes at one offset, the byte since changed", many, 0, "abZcd",
       Recovered::kRefused,
       Said{Stop::kChangedSince, "gxloans.dat", 1, 1, 2, 2, 0, 160000, 0, 1, 0}, "abZcd"},
      {"140,000 bytes written twice", spread, 0, spread_file, Recovered::kDone,
       Said{Stop::kNone, "", 0, 0, 0, 0, 0, 2, 280000, 1, 0}, spread_file},
      {"170,000 bytes 512 apart in a file sparse to 1 GiB", far_apart, std::uint64_t{1} << 30, "",
       Recovered::kRefused, Said{Stop::kTooManyMarks, "", 0, 0, 0, 0, 0, 1, 0, 1, 0}, ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    lay(mem, {{"gxloans.dat", c.loans}}, c.journal);
    const bool loans_sparse = c.sparse_to != 0 && c.journal != header;
    // The file's bytes go on as zeros up to sparse_to, as a file made sparse.
    test_support::PosingFileSystem sparse(mem);
    if (c.sparse_to != 0) {
      sparse.pose(loans_sparse ? "gxloans.dat" : kJournalName,
                  test_support::Pose::sparse_to(c.sparse_to));
    }
    Directory d(sparse);
    d.names = {"gxloans.dat"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.recover(), c.want) << c.what << ": " << said(d.last);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), kSecondsAtMost) << c.what;
    EXPECT_EQ(said(d.last), c.said) << c.what;
    if (c.said.stop == Stop::kTooManyMarks) {
      EXPECT_EQ(d.last.marks, 163840u) << c.what;
    }
    EXPECT_EQ(mem.get("gxloans.dat"), c.loans_after) << c.what;
    // A refused journal stays for --set-aside-journal; one recovered or empty is gone.
    EXPECT_EQ(mem.exists(kJournalName), c.want == Recovered::kRefused) << c.what;
  }
}

TEST(Recovery, AJournalNamingAnythingButTheGamesFilesIsRefusedWithTheNameAsItHoldsIt) {
  struct Case {
    std::string name;
    Stop stop;
  };
  const Case cases[] = {
      {std::string("gx\0data.dat", 11), Stop::kDamaged},
      {"\x1b[2Jgxdata.dat", Stop::kDamaged},
      {"gxdata.dat\x9b", Stop::kDamaged},
      {"../gxdata.dat", Stop::kDamaged},
      {"..", Stop::kDamaged},
      {"run-me.sh", Stop::kNotAGameFile},
      {"orvantis.cfg", Stop::kNotAGameFile},
  };
  for (const Case& c : cases) {
    // A change of a game file first, then the one of the name: nothing of either is written.
    const std::string j = journal() + encode_transaction(kNight, journal().size(),
                                                         {change("gxdata.dat", 0, "ab", "AB"),
                                                          change(c.name, 0, "", "#!/bin/sh\n")});
    MemoryFileSystem mem;
    lay(mem, kBefore, j);
    mem.put("orvantis.cfg", "backups 7\n");
    const auto before = mem.snapshot();
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kRefused) << journal_name_shown(c.name);
    EXPECT_EQ(mem.snapshot(), before) << journal_name_shown(c.name);
    EXPECT_EQ(d.last.stop, c.stop) << journal_name_shown(c.name);
    // The name as the journal holds it, raw, for the caller to show (in caret notation).
    if (c.stop == Stop::kNotAGameFile) {
      EXPECT_EQ(said(d.last), at_change(Stop::kNotAGameFile, c.name, 7, 4, 0));
      EXPECT_EQ(d.last.damage, JournalDamage());
    } else {
      // The second record of the transaction, past the header and the change of gxdata.dat.
      EXPECT_EQ(d.last.damage,
                (JournalDamage{JournalDamage::Kind::kNameNotPlain, 215, 0, 0, c.name}))
          << journal_name_shown(c.name);
    }
  }
}

TEST(Recovery, RecordsWhoseCRCMatchesButWhichNoRunWritesAreDamage) {
  // A span that claims more bytes than its record holds, and a commit that counts records that
  // are not there: both refused, not taken for a torn tail that is dropped.
  std::string spans = journal();
  {
    JournalEncoder e(kNight, spans.size());
    e.change("gxdata.dat", 0, "a", "A");
    e.commit();
    std::string t(e.ready());
    // The span's count of bytes (after the name) made 9: the CRC made again over it.
    const std::size_t head = 7, name = 1 + 10;
    t[head + name + 1] = 9;
    const std::string payload = t.substr(head, static_cast<std::size_t>(t[4]));
    const std::uint32_t crc = journal_record_crc(kNight.salt, 2, payload);
    for (int i = 0; i < 4; ++i) t[static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    spans += t;
  }
  std::string count = journal();
  {
    JournalEncoder e(kNight, count.size());
    e.commit();  // a commit of no records, then made to count 3
    std::string t(e.ready());
    t[7] = 3;
    const std::uint32_t crc = journal_record_crc(kNight.salt, 3, t.substr(7, 4));
    for (int i = 0; i < 4; ++i) t[static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    count += t;
  }
  const std::uint64_t at = journal().size();  // where the damaged record starts
  for (const auto& [j, damage] :
       {std::pair{spans, JournalDamage{JournalDamage::Kind::kSpanBytesPastEnd, at, 0, 0, {}}},
        std::pair{count, JournalDamage{JournalDamage::Kind::kCommitCount, at, 3, 0, {}}}}) {
    MemoryFileSystem mem;
    lay(mem, kBefore, j);
    const auto before = mem.snapshot();
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kRefused) << said(d.last);
    EXPECT_EQ(mem.snapshot(), before);
    EXPECT_EQ(d.last.stop, Stop::kDamaged);
    EXPECT_EQ(d.last.damage, damage);
  }
  // Damage before any commit: work only recovery may judge, and the doubt says which record.
  MemoryFileSystem mem;
  mem.put(kJournalName, journal().substr(0, 31) + spans.substr(journal().size()));
  JournalDoubt doubt;
  EXPECT_TRUE(journal_has_committed_work(mem, &doubt));
  EXPECT_EQ(doubt.kind, JournalDoubt::Kind::kDamaged);
  EXPECT_EQ(doubt.damage, (JournalDamage{JournalDamage::Kind::kSpanBytesPastEnd, 31, 0, 0, {}}));
}

// A journal that cannot be opened or read is taken to hold work (only recovery may judge it),
// and the doubt says which step failed, with the open's Status.
TEST(Recovery, AJournalThatCannotBeLookedAtIsTakenToHoldWork) {
  struct Case {
    const char* what;
    test_support::Calls fails;
    JournalDoubt::Kind kind;
  };
  const Case cases[] = {
      {"the open fails", test_support::on(Op::kOpen, kJournalName), JournalDoubt::Kind::kOpen},
      {"a read fails", test_support::on(Op::kRead, kJournalName), JournalDoubt::Kind::kRead},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    lay(mem, kBefore, journal());
    FaultyFileSystem faulty(mem);
    // A failed read gives half of what was asked, which may hold the commit: the read dies.
    if (c.kind == JournalDoubt::Kind::kRead) {
      faulty.crash_from(c.fails);
    } else {
      faulty.fail_from(c.fails);
    }
    faulty.fail_with("Permission denied");
    JournalDoubt doubt;
    EXPECT_TRUE(journal_has_committed_work(faulty, &doubt)) << c.what;
    EXPECT_EQ(doubt.kind, c.kind) << c.what;
    EXPECT_EQ(doubt.status.reason(), c.kind == JournalDoubt::Kind::kOpen ? "Permission denied" : "")
        << c.what;
  }
  // A journal read to its first commit leaves no doubt.
  MemoryFileSystem mem;
  lay(mem, kBefore, journal());
  JournalDoubt doubt;
  doubt.kind = JournalDoubt::Kind::kRead;
  EXPECT_TRUE(journal_has_committed_work(mem, &doubt));
  EXPECT_EQ(doubt.kind, JournalDoubt::Kind::kNone);
}

TEST(Recovery, AFifoOrFolderNamedInAJournalIsRefusedAtTheGuard) {
  // The file the run holds at the name is no regular file: refused before anything is written.
  MemoryFileSystem mem;
  lay(mem, kBefore, journal());
  mem.put("fedbount.dat", "");
  const auto before = mem.snapshot();
  Directory d(mem);
  RecoveryFiles files = d.files();
  std::unique_ptr<File> fifo;
  files.file_of = [&, inner = files.file_of](const std::string& name) -> File* {
    if (name != "fedbount.dat") return inner(name);
    if (!fifo) {
      fifo = std::make_unique<test_support::PosingFile>(mem.open(name, OpenMode::kUpdate),
                                                        test_support::Pose::not_regular());
    }
    return fifo.get();
  };
  const RecoveryOutcome r = recover_journal(files);
  EXPECT_EQ(r.outcome, Recovered::kRefused);
  EXPECT_EQ(r.stop, Stop::kNotRegular);
  EXPECT_EQ(r.file, "fedbount.dat");
  EXPECT_EQ(mem.snapshot(), before);
}

TEST(Recovery, EachFailedStepSaysWhatFailedAndWhy) {
  const std::string kFaultReason = "Input/output error";
  // The calls of a whole recovery counted, then each failed alone: the last is the directory's
  // sync after the journal was removed, and its line says so, not that the removal failed.
  MemoryFileSystem counting;
  lay(counting, kBefore, journal());
  FaultyFileSystem count(counting);
  {
    Directory d(count);
    ASSERT_EQ(d.recover(), Recovered::kDone);
  }
  std::vector<RecoveryOutcome> failures;
  for (std::uint64_t fail = 1; fail <= count.count(); ++fail) {
    MemoryFileSystem mem;
    lay(mem, kBefore, journal());
    FaultyFileSystem faulty(mem, fail);
    faulty.fail_with(kFaultReason);
    Directory d(faulty);
    const Recovered r = d.recover();
    if (r == Recovered::kFailed) failures.push_back(d.last);
    // A read that came short is a failure, never a journal that ends early.
    if (r == Recovered::kDone) {
      EXPECT_EQ(mem.snapshot(), kAfter) << "call " << fail;
    }
    // A write, cut or sync of a game file that fails is never passed over: the journal stays
    // for the next run, which writes it all again.
    const Call& call = count.calls()[fail - 1];
    if ((call.op == Op::kWrite || call.op == Op::kCut || call.op == Op::kSync) &&
        call.name != kJournalName) {
      EXPECT_EQ(r, Recovered::kFailed) << call;
      EXPECT_TRUE(mem.exists(kJournalName)) << call;
    }
  }
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.back().stop, Stop::kSyncDir);
  EXPECT_EQ(failures.back().transactions, 3u);
  // The write, cut and sync failures keep the failed call's own reason and name the file.
  int writes = 0, syncs = 0;
  for (const RecoveryOutcome& f : failures) {
    if (f.stop == Stop::kWriteFile) ++writes;
    if (f.stop == Stop::kSyncFile) ++syncs;
    if (f.stop == Stop::kWriteFile || f.stop == Stop::kSyncFile) {
      EXPECT_EQ(f.status.reason(), kFaultReason) << said(f);
      EXPECT_TRUE(kAfter.count(f.file)) << said(f);
    }
  }
  EXPECT_GT(writes, 0);
  EXPECT_GT(syncs, 0);
}

// The notes of the committed transactions, handed over in the journal's order once the
// journal is recovered whole: never one of a transaction left uncommitted, none when recovery
// fails part way, and a journal without notes (as earlier builds wrote it) recovers as ever.
TEST(Recovery, TheCommittedTransactionsNotesAreHandedOverOnceItIsDone) {
  const std::vector<std::string> notes = {"night 1", "", std::string(20000, 'n')};
  std::string noted;
  for (std::size_t k = 0; k < kTransactions.size(); ++k) {
    noted += encode_transaction(kNight, noted.size(), kTransactions[k], notes[k]);
  }
  // A transaction with a note that never reached its commit.
  const std::string uncommitted =
      encode_transaction(kNight, noted.size(), {change("news.dat", 0, "o", "O")}, "never");
  const std::string torn = uncommitted.substr(0, uncommitted.size() - 11);
  struct Case {
    const char* what;
    std::string journal;
    std::vector<std::string> handed;
  };
  const std::vector<Case> cases = {
      {"notes and an uncommitted tail", noted + torn, {"night 1", std::string(20000, 'n')}},
      {"no notes", journal(), {}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    lay(mem, kBefore, c.journal);
    Directory d(mem);
    std::vector<std::string> handed;
    RecoveryFiles files = d.files();
    files.on_note = [&](std::string_view note) {
      // Handed over after the journal's removal: the work it tells of is done.
      EXPECT_FALSE(mem.exists(kJournalName)) << c.what;
      handed.emplace_back(note);
    };
    EXPECT_EQ(recover_journal(files).outcome, Recovered::kDone) << c.what;
    EXPECT_EQ(mem.snapshot(), kAfter) << c.what;
    EXPECT_EQ(handed, c.handed) << c.what;
  }
  // Each call of a recovery failed in turn: none of the notes handed over unless it is done.
  MemoryFileSystem counting;
  lay(counting, kBefore, noted);
  FaultyFileSystem count(counting);
  {
    Directory d(count);
    ASSERT_EQ(d.recover(), Recovered::kDone);
  }
  for (std::uint64_t fail = 1; fail <= count.count(); ++fail) {
    MemoryFileSystem mem;
    lay(mem, kBefore, noted);
    FaultyFileSystem faulty(mem, fail);
    Directory d(faulty);
    RecoveryFiles files = d.files();
    std::size_t handed = 0;
    files.on_note = [&](std::string_view) { ++handed; };
    const Recovered r = recover_journal(files).outcome;
    EXPECT_EQ(handed, r == Recovered::kDone ? 2u : 0u) << "call " << fail;
  }
}

TEST(Recovery, SettingTheJournalAsideRenamesItToAFreeName) {
  MemoryFileSystem mem;
  lay(mem, kBefore, journal());
  mem.put("orvantis.jnl.set-aside", "an earlier one");
  EXPECT_TRUE(journal_has_committed_work(mem));
  const RecoveryOutcome aside = set_journal_aside(mem);
  EXPECT_EQ(aside.outcome, Recovered::kSetAside);
  EXPECT_EQ(aside.aside, "orvantis.jnl.set-aside-2");
  EXPECT_FALSE(mem.exists(kJournalName));
  EXPECT_EQ(mem.get("orvantis.jnl.set-aside-2"), journal());
  EXPECT_EQ(mem.get("gxdata.dat"), kBefore.at("gxdata.dat"));
  EXPECT_FALSE(journal_has_committed_work(mem));
  mem.put(kJournalName, journal().substr(0, 50));
  EXPECT_FALSE(journal_has_committed_work(mem));
  EXPECT_EQ(set_journal_aside(mem).aside, "orvantis.jnl.set-aside-3");
  EXPECT_EQ(set_journal_aside(mem).outcome, Recovered::kNothing);
  // A rename that fails leaves the journal, and says which name it tried.
  mem.put(kJournalName, journal());
  // Its calls: the journal looked for, four names tried, then the rename.
  FaultyFileSystem faulty(mem, 6);
  const RecoveryOutcome failed = set_journal_aside(faulty);
  EXPECT_EQ(failed.outcome, Recovered::kFailed);
  EXPECT_EQ(failed.stop, Stop::kRename);
  EXPECT_EQ(failed.aside, "orvantis.jnl.set-aside-4");
  EXPECT_TRUE(mem.exists(kJournalName));
}

}  // namespace
}  // namespace storage
