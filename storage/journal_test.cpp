// The journal's records against bytes written out by hand, and its reader against journals
// cut, damaged and mixed with another journal's bytes: it returns committed transactions
// whole, in order, and never anything else.
#include "storage/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/crc32c.h"
#include "tests/support/faulty_file.h"
#include "tests/support/log_bytes.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

using namespace journal_format;
using test_support::Call;
using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;
using test_support::Op;

// Bytes from a list of byte values.
std::string hex(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

using test_support::le32;
using test_support::log_record;

const JournalHeader kNight{0x11223344u, 0x0102030405060708u};

JournalChange change(std::string file, std::uint64_t offset, std::string before,
                     std::string after) {
  return JournalChange{std::move(file), offset, std::move(before), std::move(after)};
}

// The change c, going on with the range of the change before it.
JournalChange joined(JournalChange c) {
  c.joined = true;
  return c;
}

// Three transactions of a night: a reply over a command, a record changed twice, an append.
std::vector<JournalTransaction> night() {
  return {
      {change("gxsmf.dat", 186, "PAY 100", "Done!!!")},
      {change("gxdata.dat", 252, "ab", "cd"), change("gxdata.dat", 252, "cd", "ef"),
       change("convo.dat", 40, "", "~1Zor Menth~2:\r\n")},
      {change("news.dat", 0, "x", "yz")},
  };
}

// The journal of those transactions, and where each commit record ends.
std::string journal_of(const std::vector<JournalTransaction>& transactions,
                       std::vector<std::size_t>* ends = nullptr,
                       const JournalHeader& header = kNight) {
  std::string j;
  for (const JournalTransaction& t : transactions) {
    j += encode_transaction(header, j.size(), t);
    if (ends) ends->push_back(j.size());
  }
  return j;
}

TEST(JournalFormat, TheHeaderAChangeAndACommitAsWrittenByHand) {
  const std::string header_payload = "ORVANTIS" + hex({0x02, 0, 0, 0}) +
                                     hex({0x44, 0x33, 0x22, 0x11}) +
                                     hex({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  // One span: its place, twice the offset 186, as a varint (372: 0xf4 0x02), 5 bytes
  // written, 2 of them past the end the file had (3 bytes before), then the bytes before and
  // after.
  const std::string change_payload =
      hex({9}) + "gxsmf.dat" + hex({0xf4, 0x02}) + hex({5}) + hex({2}) + "PAY" + "Done!";
  const std::string expected = log_record(0x11223344u, 1, header_payload) +
                               log_record(0x11223344u, 2, change_payload) +
                               log_record(0x11223344u, 3, hex({1, 0, 0, 0}));
  const std::string got = encode_transaction(kNight, 0, {change("gxsmf.dat", 186, "PAY", "Done!")});
  EXPECT_EQ(got, expected);
  // The head of the header record: its length 24 and type 1 after the CRC.
  EXPECT_EQ(got.substr(4, 3), hex({24, 0, 1}));
  // A second transaction carries no header: a change record and a commit record.
  const std::string second = encode_transaction(kNight, got.size(), {change("a", 0x0102, "", "z")});
  EXPECT_EQ(second, log_record(0x11223344u, 2, hex({1}) + "a" + hex({0x84, 0x04, 1, 1}) + "z") +
                        log_record(0x11223344u, 3, hex({1, 0, 0, 0})));
  // Changes of one file in the order of their offsets share one record, each span's gap
  // counted from the end of the one before; another file, or an offset back, starts a record.
  // A span that goes on with the range of the one before has the place's lowest bit set:
  // the gap of 12 after 188 is 24, and 25 joined.
  const std::string shared = encode_transaction(
      kNight, got.size(),
      {change("gxsmf.dat", 186, "PA", "Do"), joined(change("gxsmf.dat", 200, "Y", "!")),
       change("gxsmf.dat", 201, "", "?"), change("gxsmf.dat", 0, "x", "y"),
       change("a", 0x4000, "p", "q")});
  EXPECT_EQ(
      shared,
      log_record(kNight.salt, 2,
                 hex({9}) + "gxsmf.dat" + hex({0xf4, 0x02, 2, 0}) + "PA" + "Do" + hex({25, 1, 0}) +
                     "Y" + "!" + hex({0, 1, 1}) + "?") +
          log_record(kNight.salt, 2, hex({9}) + "gxsmf.dat" + hex({0, 1, 0}) + "x" + "y") +
          log_record(kNight.salt, 2, hex({1}) + "a" + hex({0x80, 0x80, 0x02, 1, 0}) + "p" + "q") +
          log_record(kNight.salt, 3, hex({3, 0, 0, 0})));
  const JournalContents read = read_journal(got + shared);
  ASSERT_EQ(read.committed.size(), 2u);
  EXPECT_EQ(read.committed[1],
            (JournalTransaction{change("gxsmf.dat", 186, "PA", "Do"),
                                joined(change("gxsmf.dat", 200, "Y", "!")),
                                change("gxsmf.dat", 201, "", "?"), change("gxsmf.dat", 0, "x", "y"),
                                change("a", 0x4000, "p", "q")}));
}

TEST(JournalFormat, SpansOfAFileNamedOnceAreEncodedAsItsChangesAre) {
  // The file named once, then its spans: naming it again ends nothing; a cut ends the record
  // being filled, the next span of the same file starting one of its own; another file starts
  // a record too.
  JournalEncoder encoder(kNight, 4096);
  encoder.to_file("gxsmf.dat");
  encoder.span(186, "PA", "Do");
  encoder.to_file("gxsmf.dat");
  encoder.span(200, "Y", "!", true);
  encoder.cut("gxsmf.dat", 300, "z");
  encoder.span(400, "", "?");
  encoder.to_file("a");
  encoder.span(0x4000, "p", "q");
  encoder.commit();
  // The cut: its length 300 in 8 bytes, one byte cut. The span at 400: its place 800, as a
  // varint 0xa0 0x06.
  const std::string expected =
      log_record(kNight.salt, 2,
                 hex({9}) + "gxsmf.dat" + hex({0xf4, 0x02, 2, 0}) + "PA" + "Do" + hex({25, 1, 0}) +
                     "Y" + "!") +
      log_record(
          kNight.salt, 4,
          hex({9}) + "gxsmf.dat" + hex({0x2c, 0x01, 0, 0, 0, 0, 0, 0}) + hex({1, 0, 0, 0}) + "z") +
      log_record(kNight.salt, 2, hex({9}) + "gxsmf.dat" + hex({0xa0, 0x06, 1, 1}) + "?") +
      log_record(kNight.salt, 2, hex({1}) + "a" + hex({0x80, 0x80, 0x02, 1, 0}) + "p" + "q") +
      log_record(kNight.salt, 3, hex({4, 0, 0, 0}));
  EXPECT_EQ(encoder.ready(), expected);
}

TEST(JournalFormat, AJournalOfVersionOneIsReadAsItWasWritten) {
  // Its change records hold one range each: offset (8 bytes), the counts before and after
  // (4 bytes each), the bytes.
  const std::string header = log_record(kNight.salt, 1,
                                        "ORVANTIS" + hex({1, 0, 0, 0}) + le32(kNight.salt) +
                                            hex({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
  const std::string one = header +
                          log_record(kNight.salt, 2,
                                     hex({9}) + "gxsmf.dat" + hex({0xba, 0, 0, 0, 0, 0, 0, 0}) +
                                         hex({3, 0, 0, 0}) + hex({5, 0, 0, 0}) + "PAY" + "Done!") +
                          log_record(kNight.salt, 3, le32(1));
  const JournalContents read = read_journal(one);
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(read.header, kNight);
  EXPECT_EQ(read.committed[0], (JournalTransaction{change("gxsmf.dat", 186, "PAY", "Done!")}));
  EXPECT_EQ(read.dropped, 0u);
  // A record of the other version's layout is no change: a version 2 record in a version 1
  // journal, and a version 1 record in a version 2 journal, end what is read.
  const std::string v2_record = log_record(
      kNight.salt, 2, hex({9}) + "gxsmf.dat" + hex({0xba, 0x01, 5, 2}) + "PAY" + "Done!");
  EXPECT_TRUE(
      read_journal(header + v2_record + log_record(kNight.salt, 3, le32(1))).committed.empty());
  const std::string v2 = encode_transaction(kNight, 0, {});
  EXPECT_TRUE(read_journal(v2.substr(0, 31) + one.substr(header.size())).committed.empty());
}

TEST(JournalFormat, ARecordThatDoesNotFitStartsTheNextBlockAfterZeros) {
  const JournalTransaction t = {change("f", 0, "", "0123456789")};
  struct Case {
    std::size_t left;  // bytes left in the block where the transaction starts
    std::size_t zeros;
  };
  // The change record is 7 + 1 + 1 + 3 + 10 = 22 bytes; one is begun only where a block has
  // kMinSpanRoom bytes left past its head and name (41 here).
  const std::string change_record =
      log_record(kNight.salt, 2, hex({1}) + "f" + hex({0, 10, 10}) + "0123456789");
  for (const Case& c : {Case{41, 0}, Case{40, 40}, Case{22, 22}, Case{7, 7}, Case{1, 1}}) {
    const std::string got = encode_transaction(kNight, kBlockSize - c.left, t);
    EXPECT_EQ(got.substr(0, c.zeros), std::string(c.zeros, '\0')) << c.left;
    EXPECT_EQ(got.substr(c.zeros, 22), change_record) << c.left;
  }
  // A commit record (11 bytes) that does not fit starts the next block too.
  const std::string commit_only =
      encode_transaction(kNight, kBlockSize - 10, {journal_cut("f", 0, "")});
  EXPECT_EQ(commit_only.substr(0, 10), std::string(10, '\0'));
  // A long change fills its record up to the block's end and goes on in the next block as
  // a span of the neighbouring range, joined to it: 32768 - 31 (header) - 7 - 2 - 7 (span
  // head) = 32721, the place 2 * 32721 + 1 = 65443.
  std::string j = encode_transaction(kNight, 0, {change("f", 0, "", std::string(40000, 'a'))});
  EXPECT_EQ(j.substr(kBlockSize, 7).substr(6), hex({2}));
  EXPECT_EQ(j.substr(kBlockSize + 7, 5), hex({1}) + "f" + hex({0xa3, 0xff, 0x03}));
  const std::string next = encode_transaction(kNight, j.size(), {change("g", 5, "b", "c")});
  j += next;
  const JournalContents read = read_journal(j);
  ASSERT_EQ(read.committed.size(), 2u);
  EXPECT_EQ(read.committed[0],
            (JournalTransaction{change("f", 0, "", std::string(32721, 'a')),
                                joined(change("f", 32721, "", std::string(7279, 'a')))}));
  EXPECT_EQ(read.committed[1], (JournalTransaction{change("g", 5, "b", "c")}));
  EXPECT_EQ(read.dropped, 0u);
}

// A commit record (11 bytes) never crosses a block's end: where a change ends fewer bytes
// before one than the commit takes, the block is ended with zeros and the commit starts the
// next. Read across, it would be no record, and the reader would drop that transaction and
// every one after it. The changes here end 0 to 121 bytes before the first block's end.
TEST(JournalFormat, ACommitRecordNeverCrossesABlockEndWhereverTheChangeEnds) {
  // After the header (31 bytes), a change record of n new bytes of "f" at 0: its head, the
  // name and the span's head (7 + 2 + 7), then the bytes.
  for (std::size_t n = 32600; n <= 32721; ++n) {
    const JournalTransaction t = {change("f", 0, "", std::string(n, 'a'))};
    const std::string first = encode_transaction(kNight, 0, t);
    const std::size_t change_end = 31 + 16 + n;
    ASSERT_LE(change_end, kBlockSize) << n;
    const std::size_t left = kBlockSize - change_end;
    const std::size_t commit_at = left < 11 ? kBlockSize : change_end;
    EXPECT_EQ(first.size(), commit_at + 11) << "change ends " << left << " bytes before";
    EXPECT_EQ(first.substr(change_end, commit_at - change_end),
              std::string(commit_at - change_end, '\0'))
        << left;
    EXPECT_EQ(first.substr(commit_at), log_record(kNight.salt, 3, le32(1))) << left;
    // It and the transaction after it are read back whole.
    const JournalTransaction next = {change("g", 5, "b", "c")};
    const JournalContents read =
        read_journal(first + encode_transaction(kNight, first.size(), next));
    ASSERT_EQ(read.committed.size(), 2u) << "change ends " << left << " bytes before";
    EXPECT_EQ(read.committed[0], t) << left;
    EXPECT_EQ(read.committed[1], next) << left;
  }
}

TEST(JournalFormat, AChangeRecordWhoseSpansDoNotAddUpIsNoChange) {
  const std::string header = encode_transaction(kNight, 0, {}).substr(0, 31);
  const std::string good = hex({1}) + "f" + hex({4, 2, 1}) + "a" + "bc";  // at offset 2
  ASSERT_EQ(
      read_journal(header + log_record(kNight.salt, 2, good) + log_record(kNight.salt, 3, le32(1)))
          .committed,
      (std::vector<JournalTransaction>{{change("f", 2, "a", "bc")}}));
  for (const std::string& bad : {
           hex({1}) + "f",                                 // a name and no span
           hex({1}) + "f" + hex({2, 2, 1}) + "a" + "b",    // a byte short
           hex({1}) + "f" + hex({2, 2, 1}) + "a" + "bcd",  // a byte over, no whole span
           hex({1}) + "f" + hex({2, 1, 2}) + "a",          // more missing than written
           hex({1}) + "f" + hex({2, 0x80}),                // a varint cut short
           hex({1}) + "f" + std::string(10, '\x80') + hex({1, 1, 0}) + "ab",  // one too long
           hex({1}) + "f" + hex({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}) +
               hex({2, 0}) + "abcd",  // past the end of any file
       }) {
    const std::string damaged =
        header + log_record(kNight.salt, 2, bad) + log_record(kNight.salt, 3, le32(1));
    EXPECT_TRUE(read_journal(damaged).committed.empty()) << bad.size();
  }
}

TEST(JournalFormat, ALongChangeGoesInPiecesOfNeighbouringRanges) {
  // 40000 bytes with 100 before: the first record holds what fits of the block after the
  // header (32768 - 31 - 7 - 13 - 7 = 32710 bytes of before and after), the rest the next.
  const std::string before(100, 'b'), after(40000, 'a');
  const std::string j = encode_transaction(kNight, 0, {change("galabank.dat", 7, before, after)});
  const JournalContents read = read_journal(j);
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(
      read.committed[0],
      (JournalTransaction{change("galabank.dat", 7, before, std::string(32610, 'a')),
                          joined(change("galabank.dat", 7 + 32610, "", std::string(7390, 'a')))}));
  // The commit counts the two records.
  EXPECT_EQ(j.substr(j.size() - 4), hex({2, 0, 0, 0}));
}

TEST(JournalFormat, ACutAsWrittenByHand) {
  // gxsmf.dat cut from 10 bytes to 4: the name, the length left, the count and the bytes cut.
  const std::string got = encode_transaction(
      kNight, 100, {change("gxsmf.dat", 0, "PAY 5!", "Done"), journal_cut("gxsmf.dat", 4, "!!")});
  const std::string cut_payload =
      hex({9}) + "gxsmf.dat" + hex({4, 0, 0, 0, 0, 0, 0, 0}) + hex({2, 0, 0, 0}) + "!!";
  const std::string change_payload = hex({9}) + "gxsmf.dat" + hex({0, 4, 0}) + "PAY " + "Done";
  EXPECT_EQ(got, log_record(kNight.salt, 2, change_payload) +
                     log_record(kNight.salt, 4, cut_payload) +
                     log_record(kNight.salt, 3, hex({2, 0, 0, 0})));
  // Read back from the bytes by hand, after the header.
  const std::string j = encode_transaction(kNight, 0, {}).substr(0, 31) +
                        log_record(kNight.salt, 4, cut_payload) +
                        log_record(kNight.salt, 3, le32(1));
  const JournalContents read = read_journal(j);
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(read.committed[0], (JournalTransaction{journal_cut("gxsmf.dat", 4, "!!")}));
  EXPECT_TRUE(read.committed[0][0].cut);
  EXPECT_EQ(read.dropped, 0u);
  // A cut record whose count is not the bytes it holds, or with no name, is no cut.
  for (const std::string& bad : {hex({1}) + "f" + std::string(8, '\0') + hex({3, 0, 0, 0}) + "!!",
                                 hex({0}) + std::string(8, '\0') + hex({0, 0, 0, 0}),
                                 hex({3}) + "a/b" + std::string(8, '\0') + hex({0, 0, 0, 0})}) {
    const std::string damaged =
        j.substr(0, 31) + log_record(kNight.salt, 4, bad) + log_record(kNight.salt, 3, le32(1));
    EXPECT_TRUE(read_journal(damaged).committed.empty());
  }
}

TEST(JournalFormat, ALongCutGoesInPiecesTheLastFirst) {
  // 2 * kMaxChunk + 10 bytes cut from length 50: three records, each cutting at its own
  // length and holding what is left from there to the end.
  std::string cut;
  for (std::size_t i = 0; i < 2 * kMaxChunk + 10; ++i)
    cut.push_back(static_cast<char>('a' + i % 26));
  const std::string j = encode_transaction(kNight, 0, {journal_cut("gxsmf.dat", 50, cut)});
  const JournalContents read = read_journal(j);
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(read.committed[0],
            (JournalTransaction{
                journal_cut("gxsmf.dat", 50 + 2 * kMaxChunk, cut.substr(2 * kMaxChunk)),
                journal_cut("gxsmf.dat", 50 + kMaxChunk, cut.substr(kMaxChunk, kMaxChunk)),
                journal_cut("gxsmf.dat", 50, cut.substr(0, kMaxChunk))}));
  EXPECT_EQ(j.substr(j.size() - 4), hex({3, 0, 0, 0}));
  // A cut of nothing is one record.
  const JournalContents none =
      read_journal(encode_transaction(kNight, 0, {journal_cut("f", 7, "")}));
  ASSERT_EQ(none.committed.size(), 1u);
  EXPECT_EQ(none.committed[0], (JournalTransaction{journal_cut("f", 7, "")}));
}

TEST(JournalReader, ACutAtEveryByteKeepsTheTransactionsCommittedBeforeIt) {
  std::vector<std::size_t> ends;
  const std::vector<JournalTransaction> all = night();
  const std::string j = journal_of(all, &ends);
  for (std::size_t cut = 0; cut <= j.size(); ++cut) {
    const JournalContents read = read_journal(std::string_view(j).substr(0, cut));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    ASSERT_EQ(read.committed.size(), whole) << "cut at " << cut;
    for (std::size_t k = 0; k < whole; ++k) EXPECT_EQ(read.committed[k], all[k]) << cut;
    EXPECT_EQ(read.committed_length + read.dropped, cut);
    if (whole > 0) {
      EXPECT_EQ(read.committed_length, ends[whole - 1]);
    }
  }
}

TEST(JournalReader, AFlippedByteNeverYieldsAChangedTransaction) {
  const std::vector<JournalTransaction> all = night();
  const std::string j = journal_of(all);
  for (std::size_t at = 0; at < j.size(); ++at) {
    for (int mask : {0x01, 0x80, 0xff}) {
      std::string damaged = j;
      damaged[at] = static_cast<char>(damaged[at] ^ mask);
      const JournalContents read = read_journal(damaged);
      ASSERT_LT(read.committed.size(), all.size()) << "byte " << at;
      for (std::size_t k = 0; k < read.committed.size(); ++k) {
        EXPECT_EQ(read.committed[k], all[k]) << "byte " << at;
      }
    }
  }
}

TEST(JournalReader, AnotherJournalsBytesAreNotTakenForThisOnes) {
  // An old journal (another salt) whose bytes are still there past the end of a new one.
  const JournalHeader old{kNight.salt + 1, kNight.started - 86400};
  const std::vector<JournalTransaction> old_night = {
      {change("gxsmf.dat", 186, "PAY 100", "Done!!!")},
      {change("gxdata.dat", 0, "a", "b")},
      {change("gxdata.dat", 0, "b", "c")},
  };
  const std::string old_bytes = journal_of(old_night, nullptr, old);
  // The new journal's first transaction is as long as the old one's.
  std::vector<std::size_t> ends;
  const std::string fresh = journal_of({old_night[0]}, &ends);
  ASSERT_EQ(fresh.size(), ends[0]);
  const std::string mixed = fresh + old_bytes.substr(fresh.size());
  const JournalContents read = read_journal(mixed);
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(read.header, kNight);
  EXPECT_EQ(read.dropped, old_bytes.size() - fresh.size());
  // The old journal alone is read with its own salt and start.
  const JournalContents alone = read_journal(old_bytes);
  EXPECT_EQ(alone.header, old);
  EXPECT_EQ(alone.committed, old_night);
}

TEST(JournalReader, NoJournalAndAnUncommittedTail) {
  for (const std::string& bytes :
       {std::string(), std::string(100, '\0'), std::string("ORVANTIS and more text of no journal"),
        // a header of version 3
        log_record(7, 1, "ORVANTIS" + hex({3, 0, 0, 0}) + le32(7) + std::string(8, '\0'))}) {
    const JournalContents read = read_journal(bytes);
    EXPECT_FALSE(read.has_header);
    EXPECT_TRUE(read.committed.empty());
    EXPECT_EQ(read.dropped, bytes.size());
  }
  // Change records with no commit after them; a commit that counts other records.
  std::string j = encode_transaction(kNight, 0, night()[0]);
  const std::size_t committed = j.size();
  const std::string change_only = log_record(kNight.salt, 2, hex({1}) + "f" + hex({0, 1, 1}) + "x");
  for (const std::string& tail : {change_only, change_only + log_record(kNight.salt, 3, le32(2)),
                                  log_record(kNight.salt, 9, "?")}) {
    const JournalContents read = read_journal(j + tail);
    EXPECT_EQ(read.committed.size(), 1u);
    EXPECT_EQ(read.committed_length, committed);
    EXPECT_EQ(read.dropped, tail.size());
  }
}

TEST(JournalFormat, ANoteAsWrittenByHand) {
  // The note's record (type 5, its bytes as the payload) after the change's, the commit
  // counting both.
  const std::string got =
      encode_transaction(kNight, 100, {change("gxsmf.dat", 0, "P", "D")}, "night 3\n");
  const std::string change_payload = hex({9}) + "gxsmf.dat" + hex({0, 1, 0}) + "P" + "D";
  EXPECT_EQ(got, log_record(kNight.salt, 2, change_payload) +
                     log_record(kNight.salt, 5, "night 3\n") +
                     log_record(kNight.salt, 3, hex({2, 0, 0, 0})));
  // A note longer than a record goes in pieces of kMaxChunk bytes, in order; every note
  // record is counted by the commit.
  std::string long_note;
  for (std::size_t i = 0; i < kMaxChunk + 10; ++i) long_note += static_cast<char>('a' + i % 26);
  const std::string header = encode_transaction(kNight, 0, {}).substr(0, 31);
  const std::string pieces = log_record(kNight.salt, 2, change_payload) +
                             log_record(kNight.salt, 5, long_note.substr(0, kMaxChunk)) +
                             log_record(kNight.salt, 5, long_note.substr(kMaxChunk)) +
                             log_record(kNight.salt, 3, hex({3, 0, 0, 0}));
  EXPECT_EQ(encode_transaction(kNight, 31, {change("gxsmf.dat", 0, "P", "D")}, long_note), pieces);
  // Read back from the bytes by hand: the notes beside the transactions, none for one
  // without; a commit that does not count the note records is damage.
  const std::string plain =
      log_record(kNight.salt, 2, change_payload) + log_record(kNight.salt, 3, le32(1));
  const JournalContents read = read_journal(header + pieces + plain);
  ASSERT_EQ(read.committed.size(), 2u);
  EXPECT_EQ(read.notes, (std::vector<std::string>{long_note, ""}));
  EXPECT_EQ(read.committed[0], (JournalTransaction{change("gxsmf.dat", 0, "P", "D")}));
  EXPECT_EQ(read.dropped, 0u);
  const JournalContents miscounted =
      read_journal(header + log_record(kNight.salt, 2, change_payload) +
                   log_record(kNight.salt, 5, "n") + log_record(kNight.salt, 3, le32(1)));
  EXPECT_TRUE(miscounted.committed.empty());
  EXPECT_EQ(miscounted.damage.kind, JournalDamage::Kind::kCommitCount);
  EXPECT_EQ(miscounted.damage.value, 1u);
  EXPECT_EQ(miscounted.damage.expected, 2u);
}

TEST(JournalFormat, ANoteOfMoreThanItsCapIsDamage) {
  const std::string header = encode_transaction(kNight, 0, {}).substr(0, 31);
  const std::string piece(kMaxChunk, 'n');
  // Pieces up to kMaxNote bytes in all, then one byte more.
  std::string at_cap = header;
  std::uint32_t pieces = 0;
  for (std::size_t left = kMaxNote; left > 0; left -= std::min(left, kMaxChunk), ++pieces) {
    const std::string r = log_record(kNight.salt, 5, piece.substr(0, std::min(left, kMaxChunk)));
    // A record that does not fit in what is left of a block starts the next one.
    const std::size_t room = kBlockSize - at_cap.size() % kBlockSize;
    if (room < r.size()) at_cap.append(room, '\0');
    at_cap += r;
  }
  const JournalContents whole = read_journal(at_cap + log_record(kNight.salt, 3, le32(pieces)));
  ASSERT_EQ(whole.committed.size(), 1u);
  EXPECT_EQ(whole.notes[0].size(), kMaxNote);
  const JournalContents over = read_journal(at_cap + log_record(kNight.salt, 5, "n") +
                                            log_record(kNight.salt, 3, le32(pieces + 1)));
  EXPECT_TRUE(over.committed.empty());
  EXPECT_EQ(over.damage.kind, JournalDamage::Kind::kNoteTooLong);
}

TEST(JournalReader, ACutThroughANoteKeepsOnlyTheTransactionsCommittedBeforeIt) {
  // Notes of one record, of two, and none; a journal cut at every byte around each record's
  // edges gives the committed transactions with their notes whole, never a part of a note.
  const std::vector<JournalTransaction> all = night();
  const std::vector<std::string> notes = {"first", std::string(kMaxChunk + 3, 'x'), ""};
  std::string j;
  std::vector<std::size_t> ends;
  for (std::size_t k = 0; k < all.size(); ++k) {
    j += encode_transaction(kNight, j.size(), all[k], notes[k]);
    ends.push_back(j.size());
  }
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at <= j.size(); ++at) {
    const std::size_t in_block = at % kBlockSize;
    const bool near_edge = at < ends[0] + 64 || (at + 64 > ends[1] && at < ends[1] + 64) ||
                           at + 64 > j.size() || in_block < 64 || kBlockSize - in_block < 64 ||
                           at % 997 == 0;
    if (near_edge) cuts.push_back(at);
  }
  for (const std::size_t cut : cuts) {
    const JournalContents read = read_journal(std::string_view(j).substr(0, cut));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    ASSERT_EQ(read.committed.size(), whole) << "cut at " << cut;
    ASSERT_EQ(read.notes.size(), whole) << "cut at " << cut;
    for (std::size_t k = 0; k < whole; ++k) {
      EXPECT_EQ(read.committed[k], all[k]) << cut;
      EXPECT_EQ(read.notes[k], notes[k]) << cut;
    }
  }
}

TEST(Journal, ANoteGoesWithItsChangesAndANoteAloneIsDropped) {
  MemoryFileSystem mem;
  Journal journal(mem, kNight);
  // No changes: nothing is journaled, not even the journal's header.
  ASSERT_TRUE(journal.commit({}, "a note alone").ok());
  EXPECT_FALSE(mem.exists(kJournalName));
  ASSERT_TRUE(journal.commit(night()[0], "with changes").ok());
  const JournalContents read = read_journal(mem.get(kJournalName));
  ASSERT_EQ(read.committed.size(), 1u);
  EXPECT_EQ(read.notes[0], "with changes");
}

TEST(Journal, CommitsAppendAndSyncAndRemoveLeavesNothing) {
  MemoryFileSystem mem;
  FaultyFileSystem faulty(mem);
  Journal journal(faulty, kNight);
  const std::vector<JournalTransaction> all = night();
  for (const JournalTransaction& t : all) ASSERT_TRUE(journal.commit(t).ok());
  EXPECT_EQ(mem.get(kJournalName), journal_of(all));
  std::vector<Call> syncs;
  for (const Call& call : faulty.calls()) {
    if (call.op == Op::kSync || call.op == Op::kSyncDir) syncs.push_back(call);
  }
  // Each commit syncs the journal; the first also the directory it was made in.
  ASSERT_EQ(syncs.size(), 4u);
  EXPECT_EQ(syncs[1], Call{Op::kSyncDir});
  ASSERT_TRUE(journal.remove().ok());
  EXPECT_FALSE(mem.exists(kJournalName));
  EXPECT_EQ(faulty.calls().back(), Call{Op::kSyncDir});
  // A journal made again after the remove has another salt.
  ASSERT_TRUE(journal.commit(all[0]).ok());
  EXPECT_EQ(read_journal(mem.get(kJournalName)).header.salt, kNight.salt + 1);
}

// One journal's commits encode in the memory of the ones before: what that memory held must
// not show through, in the zeros that end a block above all.
TEST(Journal, ACommitAfterLongerOnesIsEncodedAsIfAlone) {
  MemoryFileSystem mem;
  Journal journal(mem, kNight);
  // A long change first, then short ones of every size across several blocks.
  std::vector<JournalTransaction> all{
      {change("gxsmf.dat", 0, std::string(70000, '\xee'), std::string(70000, '\xdd'))}};
  for (std::size_t n = 1; n < 400; ++n) {
    all.push_back({change("gxsmf.dat", n, std::string(n, '\xee'), std::string(n, '\xdd'))});
  }
  for (const JournalTransaction& t : all) ASSERT_TRUE(journal.commit(t).ok());
  const std::string got = mem.get(kJournalName);
  // Each encoded alone, in fresh memory: the same bytes, the zeros that end a block too.
  EXPECT_EQ(got, journal_of(all));
}

TEST(Journal, ACommitThatCannotBeWrittenOrSyncedLeavesNothingOfIt) {
  // Find the calls of the second commit, then fail each of them in turn.
  MemoryFileSystem counting;
  FaultyFileSystem count(counting);
  Journal first(count, kNight);
  ASSERT_TRUE(first.commit(night()[0]).ok());
  const std::uint64_t after_first = count.count();
  ASSERT_TRUE(first.commit(night()[1]).ok());
  const std::uint64_t after_second = count.count();
  for (std::uint64_t fail = after_first + 1; fail <= after_second; ++fail) {
    MemoryFileSystem mem;
    FaultyFileSystem faulty(mem, fail);
    Journal journal(faulty, kNight);
    ASSERT_TRUE(journal.commit(night()[0]).ok());
    EXPECT_FALSE(journal.commit(night()[1]).ok()) << "call " << fail;
    const JournalContents read = read_journal(mem.get(kJournalName));
    ASSERT_EQ(read.committed.size(), 1u) << "call " << fail;
    EXPECT_EQ(mem.get(kJournalName).size(), read.committed_length) << "call " << fail;
  }
}

}  // namespace
}  // namespace storage
