// The floor's plan: what counts as the least work of a crash-safe night.
#include "bench/write_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace bench {
namespace {

std::vector<std::string> lines(const PlanRecorder& plan) {
  std::vector<std::string> out;
  for (const PlanStep& s : plan.steps()) out.push_back(s.line);
  return out;
}

void write(storage::File& f, std::uint64_t offset, const std::string& bytes) {
  ASSERT_TRUE(f.write_at(offset, bytes.data(), bytes.size()).ok());
}

TEST(PlanRecorder, TheChangedBytesMakeTheJournalAndEachChangedRangeIsWrittenOnce) {
  test_support::MemoryFileSystem mem;
  mem.put("gxdata.dat", std::string(10000, 'r'));
  mem.put("gxsmf.dat", std::string(372, 'm'));  // two messages
  PlanRecorder plan(mem);
  std::unique_ptr<storage::File> db = plan.open("gxdata.dat", storage::OpenMode::kUpdate);
  std::unique_ptr<storage::File> msgs = plan.open("gxsmf.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(db && msgs);
  ASSERT_TRUE(db->try_lock());
  char buf[100];
  db->read_at(0, buf, 100);
  db->read_at(5000, buf, 100);  // a file is read once, whole
  // A record written whole with two changed bytes: bytes 104 and 105.
  write(*db, 100, "rrrrXXrrrr");
  // Bytes 116 to 119, ten bytes after: the same journal range (a head costs more than ten).
  write(*db, 116, "YYYY");
  // Bytes 200 to 207, 80 bytes after: a journal range of their own, but the same write.
  write(*db, 200, "ZZZZZZZZ");
  // Bytes 6000 to 6005, more than a page after: a write of their own.
  write(*db, 6000, "WWWWWW");
  // 104 and 105 changed again: still two changed bytes. 20 bytes written as they were: none.
  write(*db, 104, "QQ");
  write(*db, 300, std::string(20, 'r'));
  // The message base: a message appended, read after (the floor reads what it found).
  write(*msgs, 372, std::string(186, 'n'));
  msgs->read_at(0, buf, 100);
  ASSERT_TRUE(db->sync().ok());

  // The journal: 32 for its head and commit, then a head of 16 and the bytes for each range:
  // 104..120 (16 bytes), 200..208 (8), 6000..6006 (6) and the message 372..558 (186).
  EXPECT_EQ(lines(plan), (std::vector<std::string>{
                             "lock gxdata.dat",
                             "read gxdata.dat 10000",
                             "read gxsmf.dat 372",
                             "create orvantis.jnl",
                             "write orvantis.jnl 0 312",
                             "sync orvantis.jnl",
                             "syncdir",
                             "write gxdata.dat 104 104",
                             "write gxdata.dat 6000 6",
                             "write gxsmf.dat 372 186",
                             "sync gxdata.dat",
                             "sync gxsmf.dat",
                             "remove orvantis.jnl",
                             "syncdir",
                         }));
  // Every write still reached the file.
  EXPECT_EQ(mem.get("gxdata.dat").substr(100, 10), "rrrrQQrrrr");
  EXPECT_EQ(mem.get("gxdata.dat").substr(6000, 6), "WWWWWW");
  EXPECT_EQ(mem.get("gxsmf.dat").size(), 558u);
}

TEST(PlanRecorder, TheRunsJournalAndBackupsAreNoWorkOfTheNight) {
  test_support::MemoryFileSystem mem;
  mem.put("gxdata.dat", std::string(500, 'r'));
  PlanRecorder plan(mem);
  std::unique_ptr<storage::File> db = plan.open("gxdata.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(db);
  char buf[10];
  db->read_at(0, buf, 10);
  // A backup: a copy in a folder, renamed whole.
  {
    std::unique_ptr<storage::File> copy =
        plan.open("orvantis-backups/day1.partial/gxdata.dat", storage::OpenMode::kCreate);
    ASSERT_TRUE(copy);
    write(*copy, 0, std::string(500, 'r'));
    ASSERT_TRUE(copy->sync().ok());
  }
  ASSERT_TRUE(
      plan.rename("orvantis-backups/day1.partial/gxdata.dat", "orvantis-backups/day1/gxdata.dat")
          .ok());
  // The run's journal, written, synced and removed; the game file synced unchanged.
  {
    std::unique_ptr<storage::File> jnl = plan.open("orvantis.jnl", storage::OpenMode::kCreate);
    ASSERT_TRUE(jnl);
    write(*jnl, 0, "a committed transaction");
    ASSERT_TRUE(jnl->sync().ok());
    jnl->read_at(0, buf, 10);
    ASSERT_TRUE(jnl->truncate(0).ok());
  }
  ASSERT_TRUE(plan.sync_dir().ok());
  ASSERT_TRUE(db->sync().ok());
  ASSERT_TRUE(plan.remove("orvantis.jnl").ok());
  EXPECT_EQ(lines(plan), (std::vector<std::string>{"read gxdata.dat 500"}));
  EXPECT_EQ(mem.get("orvantis-backups/day1/gxdata.dat"), std::string(500, 'r'));
}

TEST(PlanRecorder, FilesMadeEmptiedAndCutShort) {
  test_support::MemoryFileSystem mem;
  mem.put("gxloans.dat", std::string(1000, 'l'));
  mem.put("convo.dat", std::string(100, 'c'));
  PlanRecorder plan(mem);
  // A file the run makes: its bytes are all changed, and nothing of it is read.
  std::unique_ptr<storage::File> news = plan.open("news.dat", storage::OpenMode::kCreate);
  ASSERT_TRUE(news);
  write(*news, 0, std::string(50, 'n'));
  char buf[10];
  news->read_at(0, buf, 10);
  // A file cut short: a cut in the journal, no bytes.
  std::unique_ptr<storage::File> loans = plan.open("gxloans.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(loans);
  ASSERT_TRUE(loans->truncate(400).ok());
  // A file made anew where one was: a cut, and the bytes written are changed even where
  // they are the old file's.
  std::unique_ptr<storage::File> convo = plan.open("convo.dat", storage::OpenMode::kCreate);
  ASSERT_TRUE(convo);
  write(*convo, 0, std::string(30, 'c'));

  // The journal: 32 + (16 + 50) for news.dat + 16 for the cut of gxloans.dat + 16 for the cut
  // of convo.dat + (16 + 30) for its bytes.
  EXPECT_EQ(lines(plan), (std::vector<std::string>{
                             "create orvantis.jnl",
                             "create news.dat",
                             "create convo.dat",
                             "write orvantis.jnl 0 176",
                             "sync orvantis.jnl",
                             "syncdir",
                             "write news.dat 0 50",
                             "write convo.dat 0 30",
                             "truncate gxloans.dat 400",
                             "sync news.dat",
                             "sync gxloans.dat",
                             "sync convo.dat",
                             "remove orvantis.jnl",
                             "syncdir",
                         }));
  EXPECT_EQ(mem.get("gxloans.dat").size(), 400u);
  EXPECT_EQ(mem.get("convo.dat"), std::string(30, 'c'));
}

// A whole night on a real directory, backups on: every byte the night changed in a game file
// is in one of the floor's writes of that file, the journal holds at least those bytes, and
// neither the run's journal nor its backups are in the plan.
TEST(PlanFloor, AWholeNightsChangedBytesAreInTheFloorsWritesAndItsJournal) {
  test_support::TestGame game;
  game.add_trader(7, "Bob Smith");
  game.post(7, "IN Bob");
  game.post(7, "NE 122 A nebula of one's own");
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(game.dir())) {
    if (e.is_regular_file())
      before[e.path().filename().string()] = test_support::read_file(e.path().string());
  }
  int status = -1;
  std::vector<PlanStep> plan = plan_floor(game.dir(), status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(std::filesystem::exists(game.path("orvantis-backups")));
  EXPECT_FALSE(std::filesystem::exists(game.path("orvantis.jnl")));

  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> writes;
  std::uint64_t journal = 0;
  std::vector<std::string> reads;
  for (const PlanStep& s : plan) {
    std::istringstream words(s.line);
    std::string op, name;
    words >> op >> name;
    EXPECT_EQ(s.line.find("orvantis-backups"), std::string::npos) << s.line;
    std::uint64_t offset = 0, n = 0;
    if (op == "write" && name == "orvantis.jnl") {
      words >> offset >> journal;
    } else if (op == "write") {
      words >> offset >> n;
      writes[name].emplace_back(offset, offset + n);
    } else if (op == "read") {
      EXPECT_EQ(std::count(reads.begin(), reads.end(), name), 0) << name << " read twice";
      reads.push_back(name);
    }
  }
  std::uint64_t changed = 0;
  for (const auto& e : std::filesystem::directory_iterator(game.dir())) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    std::string after = test_support::read_file(e.path().string());
    const std::string& was = before[name];
    for (std::uint64_t i = 0; i < after.size(); ++i) {
      if (i < was.size() && was[i] == after[i]) continue;
      ++changed;
      bool written = false;
      for (const auto& [start, end] : writes[name]) written = written || (start <= i && i < end);
      ASSERT_TRUE(written) << name << " byte " << i << " changed, in no write of the floor";
    }
  }
  EXPECT_GT(changed, 0u);
  EXPECT_GE(journal, kJournalHead + changed);
}

}  // namespace
}  // namespace bench
