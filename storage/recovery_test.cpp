// Recovery of a crashed run's journal: committed work written again over files in every state
// a crash can leave them, the guard refusing files changed since, and a cut during recovery
// itself.
#include "storage/recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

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
    Recovered r = recover_journal(files(), err);
    held.clear();
    return r;
  }
  FileSystem& fs;
  std::vector<std::string> names = {"gxdata.dat", "gxsmf.dat", "news.dat", "fedbount.dat"};
  std::map<std::string, std::unique_ptr<File>> held;
  std::ostringstream err;
};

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
    EXPECT_EQ(d.recover(), Recovered::kDone) << k << d.err.str();
    EXPECT_EQ(mem.snapshot(), kAfter) << "state " << k;
    EXPECT_EQ(d.err.str(),
              "Recovered orvantis.jnl: 3 transactions committed by a run that did not finish (5 "
              "changes in 4 files) written again, 9 bytes after them dropped.\n");
  }
}

// A range journaled as spans that go on with one another is written again whole, in one
// write, the unchanged bytes between its spans read from the file: no record in two parts.
TEST(Recovery, TheSpansOfOneRangeAreWrittenAgainAsOneWrite) {
  JournalChange second = change("gxsmf.dat", 7, "d", "D");
  second.joined = true;
  JournalChange trail = change("gxsmf.dat", 8, "ef", "ef");
  trail.joined = true;
  // A later span of another range of the same file: a write of its own.
  const JournalTransaction t = {change("gxsmf.dat", 2, "ab", "AB"), second, trail,
                                change("gxsmf.dat", 11, "z", "Z")};
  const std::vector<std::string> states = {"..abXYZdef.z", "..ABXYZDef.Z", "..AbXYZdef.z"};
  for (const std::string& state : states) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state + "!"}}, encode_transaction(kNight, 0, t));
    FaultyFileSystem faulty(mem);
    faulty.keep_log(true);
    Directory d(faulty);
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << d.err.str();
    EXPECT_EQ(mem.get("gxsmf.dat"), "..ABXYZDef.Z!") << state;
    std::vector<std::string> writes;
    for (const std::string& call : faulty.log()) {
      if (call.starts_with("write gxsmf.dat")) writes.push_back(call);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"write gxsmf.dat 8@2", "write gxsmf.dat 1@11"}))
        << state;
  }
}

TEST(Recovery, FilesChangedSinceTheCrashAreRefusedAndNothingChanges) {
  struct Case {
    std::map<std::string, std::string> files;
    std::string named;
  };
  const Case cases[] = {
      {{{"gxdata.dat", "abQQcd"}, {"gxsmf.dat", "PAY 5"}, {"news.dat", "old"}},
       "orvantis.jnl: record 1 (transaction 1) changes gxdata.dat at offset 2, but byte 2 of "
       "gxdata.dat holds neither"},
      {{{"gxdata.dat", "abXXcd"}, {"gxsmf.dat", "PAY 5"}, {"news.dat", "oldNEWS"}},
       "orvantis.jnl: record 4 (transaction 2) changes news.dat at offset 3, but byte 3 of "
       "news.dat"},
      {{{"gxdata.dat", "abXXcd"},
        {"gxsmf.dat", "PAY 5"},
        {"news.dat", "old"},
        {"fedbount.dat", "B"}},
       "record 5 (transaction 3) changes fedbount.dat"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    lay(mem, c.files, journal());
    const auto before = mem.snapshot();
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kRefused);
    EXPECT_EQ(mem.snapshot(), before);
    EXPECT_NE(d.err.str().find(c.named), std::string::npos) << d.err.str();
    EXPECT_NE(d.err.str().find("nothing was changed, and orvantis.jnl was kept. Once the files "
                               "have been looked at, --set-aside-journal sets the journal aside."),
              std::string::npos);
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
  }
  MemoryFileSystem mem;
  lay(mem, kBefore, "");
  Directory d(mem);
  EXPECT_EQ(d.recover(), Recovered::kNothing);
  EXPECT_EQ(d.err.str(), "");
}

TEST(Recovery, ACutAtEveryCallOfRecoveryIsRecoveredByTheNextRun) {
  MemoryFileSystem counting;
  lay(counting, kBefore, journal());
  FaultyFileSystem count(counting);
  {
    Directory d(count);
    ASSERT_EQ(d.recover(), Recovered::kDone);
  }
  for (std::uint64_t cut = 1; cut <= count.calls(); ++cut) {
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
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << d.err.str();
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
    EXPECT_NE(d.err.str().find("record 2 (transaction 1) changes gxsmf.dat at offset 4"),
              std::string::npos)
        << d.err.str();
  }
  // A later append past the cut is allowed there: the cut's bytes may hold what it wrote.
  const std::string then =
      j + encode_transaction(kNight, j.size(), {change("gxsmf.dat", 4, "", "!!")});
  for (const std::string& state :
       {std::string("PAY 5 and more"), std::string("Done!!"), std::string("Done!!and more")}) {
    MemoryFileSystem mem;
    lay(mem, {{"gxsmf.dat", state}}, then);
    Directory d(mem);
    EXPECT_EQ(d.recover(), Recovered::kDone) << state << d.err.str();
    EXPECT_EQ(mem.get("gxsmf.dat"), "Done!!") << state;
  }
}

TEST(Recovery, SettingTheJournalAsideRenamesItToAFreeName) {
  MemoryFileSystem mem;
  lay(mem, kBefore, journal());
  mem.put("orvantis.jnl.set-aside", "an earlier one");
  std::ostringstream err;
  EXPECT_TRUE(journal_has_committed_work(mem));
  EXPECT_EQ(set_journal_aside(mem, err), Recovered::kSetAside);
  EXPECT_EQ(err.str(),
            "orvantis.jnl was set aside as orvantis.jnl.set-aside-2; nothing of it was written to "
            "the game's files.\n");
  EXPECT_FALSE(mem.exists(kJournalName));
  EXPECT_EQ(mem.get("orvantis.jnl.set-aside-2"), journal());
  EXPECT_EQ(mem.get("gxdata.dat"), kBefore.at("gxdata.dat"));
  EXPECT_FALSE(journal_has_committed_work(mem));
  mem.put(kJournalName, journal().substr(0, 50));
  EXPECT_FALSE(journal_has_committed_work(mem));
  EXPECT_EQ(set_journal_aside(mem, err), Recovered::kSetAside);
  EXPECT_EQ(set_journal_aside(mem, err), Recovered::kNothing);
}

}  // namespace
}  // namespace storage
