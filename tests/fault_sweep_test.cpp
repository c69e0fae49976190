// Fault injection over whole runs: a scenario that touches every subsystem is run once per
// call of the file layer with that call failing (and, for the whole-file replacements, once
// per call with the process stopped there). After each run no record of any file is torn:
// every record holds its old bytes or bytes that the run wrote whole into it; the files the
// game cannot do without exist whole; and the run's exit status says something went wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "driver/run.h"
#include "fuzz/small_universe.h"
#include "gamedb/faulty_file.h"
#include "gamedb/forwarding_file.h"
#include "gamedb/memory_file.h"
#include "gamedb/message_record.h"

namespace {

using gamedb::File;
using gamedb::FileSystem;
using gamedb::OpenMode;

// Record sizes of the files whose records must never be torn.
const std::map<std::string, std::size_t> kRecordFiles = {
    {"gxdata.dat", 126}, {"gxsmf.dat", 186},  {"aliens.dat", 76},   {"ferrengi.dat", 70},
    {"galabank.dat", 6}, {"galabank.daf", 6}, {"gxloans.dat", 10}, {"fedbount.dat", 14}};

// Remembers, for every file name, the whole records that writes reaching the disk stored at
// each record offset; follows renames. A write that is not made of whole records of its file
// is noted as torn, until a truncate cuts it off.
class JournalFileSystem : public gamedb::ForwardingFileSystem {
 public:
  using Slices = std::map<std::uint64_t, std::set<std::string>>;
  explicit JournalFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  bool rename(const std::string& from, const std::string& to) override {
    if (!inner().rename(from, to)) return false;
    moved(from, to);
    return true;
  }

  void note_write(const std::string& name, std::uint64_t offset, const void* buf, std::size_t n) {
    auto size = kRecordFiles.find(name);
    if (size == kRecordFiles.end()) return;
    std::size_t r = size->second;
    if (offset % r != 0 || n % r != 0) {
      torn_.push_back(
          {name, offset, name + " " + std::to_string(n) + "@" + std::to_string(offset)});
    }
    const char* p = static_cast<const char*>(buf);
    for (std::size_t i = 0; i + r <= n; i += r) written_[name][offset + i].insert(std::string(p + i, r));
  }
  void note_truncate(const std::string& name, std::uint64_t length) {
    std::erase_if(torn_, [&](const Torn& t) { return t.name == name && t.offset >= length; });
  }
  void note_create(const std::string& name) {
    written_[name].clear();
    created_[name] = true;
  }

  Slices& written(const std::string& name) { return written_[name]; }
  bool created(const std::string& name) { return created_[name]; }
  std::vector<std::string> torn() const {
    std::vector<std::string> out;
    for (const Torn& t : torn_) out.push_back(t.what);
    return out;
  }

 private:
  void moved(const std::string& from, const std::string& to) {
    written_[to] = written_[from];
    written_.erase(from);
    created_[to] = created_[from];
    created_.erase(from);
  }
  std::map<std::string, Slices> written_;
  std::map<std::string, bool> created_;
  struct Torn {
    std::string name;
    std::uint64_t offset;
    std::string what;
  };
  std::vector<Torn> torn_;
};

class JournalFile : public gamedb::ForwardingFile {
 public:
  JournalFile(JournalFileSystem& fs, std::unique_ptr<File> inner, std::string name)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)) {}
  bool write_at(std::uint64_t o, const void* b, std::size_t n) override {
    if (!inner().write_at(o, b, n)) return false;
    fs_.note_write(name_, o, b, n);
    return true;
  }
  bool truncate(std::uint64_t length) override {
    if (!inner().truncate(length)) return false;
    fs_.note_truncate(name_, length);
    return true;
  }

 private:
  JournalFileSystem& fs_;
  std::string name_;
};

std::unique_ptr<File> JournalFileSystem::open(const std::string& name, OpenMode mode) {
  std::unique_ptr<File> f = inner().open(name, mode);
  if (!f) return nullptr;
  if (mode == OpenMode::kCreate) note_create(name);
  return std::make_unique<JournalFile>(*this, std::move(f), name);
}

// The scenario's message base: every command code, with commands that succeed and commands
// that are refused, from the traders of the small universe.
std::string scenario_messages() {
  // Owners in the small universe: trader 3 owns planets 6, 12, 18; 4 owns 7, 13, 19; 5 owns
  // 2, 8, 14, 20; 6 owns 3, 9, 15; 7 owns 4, 10, 16; 8 owns 5, 11, 17.
  const std::pair<int, const char*> commands[] = {
      {3, "PO 6 FU 12 Starbase"},        {4, "PO 6 FU 12 Stolen"},
      {5, "NE 2 CR 45 The Crab Nebula"}, {5, "NE 2 CR 5 Inner"},
      {6, "PL 3 OR 5 Haven"},            {6, "PL 3 XX 5 Haven"},
      {7, "AL 4 EQ 4 FU"},               {7, "AL 4 EQ 4 CR"},
      {8, "FE 5 FT 78 ann"},             {8, "FE 5 FT 5 ann"},
      {3, "IT FU 100 6 7"},              {3, "IT FU 100 6 1"},
      {4, "IN joanna"},                  {4, "IN"},
      {5, "LO 5000"},                    {5, "LO 99999999"},
      {6, "PB 3"},                       {6, "PB 7"},
      {4, "PB 13"},                      {7, "Hello there"},
      {3, "IT OR 50 6 1000"},
  };
  std::string base;
  std::tm when{};
  when.tm_year = 93;
  when.tm_mon = 5;
  when.tm_mday = 5;
  for (auto [from, text] : commands) {
    gamedb::MessageRecord m;
    m.set_to(2);
    m.set_from(static_cast<std::int16_t>(from));
    m.set_text(std::string("~2") + text);
    gamedb::stamp_message(m, when);
    base.append(reinterpret_cast<const char*>(m.bytes.data()), m.kSize);
  }
  return base;
}

struct Outcome {
  int status;
  std::string err;
  std::uint64_t calls;
  std::string failed_call;
  std::vector<std::string> log;  // every call, in order
};

Outcome run_once(gamedb::MemoryFileSystem& mem, JournalFileSystem& journal, std::uint64_t fail_at,
                 gamedb::FaultyFileSystem::Mode mode, const std::vector<std::string>& words) {
  gamedb::FaultyFileSystem faulty(journal, fail_at, mode);
  faulty.keep_log(true);
  std::ostringstream out, err;
  Outcome o{};
  {
    context::RunContext ctx(faulty, out, err);
    ctx.now = [] { return std::time_t{739290151}; };
    std::tm when{};
    when.tm_year = 93;
    when.tm_mon = 5;
    when.tm_mday = 5;
    ctx.local_time = [when](std::time_t) { return when; };
    o.status = driver::run_orvantis(ctx, words);
  }
  (void)mem;
  o.err = err.str();
  o.calls = faulty.calls();
  if (fail_at != 0 && fail_at <= faulty.log().size()) o.failed_call = faulty.log()[fail_at - 1];
  o.log = faulty.log();
  return o;
}

// Every record of every record file is its old bytes or bytes the run wrote whole into it.
void expect_no_torn_records(const std::map<std::string, std::string>& before,
                            gamedb::MemoryFileSystem& mem, JournalFileSystem& journal,
                            const std::string& label) {
  EXPECT_TRUE(journal.torn().empty()) << label << ": a write of part of a record: " << journal.torn()[0];
  for (const auto& [name, r] : kRecordFiles) {
    if (!mem.exists(name)) continue;
    std::string now = mem.get(name);
    auto old_it = before.find(name);
    std::string old = (old_it == before.end() || journal.created(name)) ? std::string() : old_it->second;
    EXPECT_EQ(now.size() % r, 0u) << label << ": " << name << " is " << now.size() << " bytes";
    JournalFileSystem::Slices& slices = journal.written(name);
    for (std::size_t off = 0; off + r <= now.size(); off += r) {
      std::string rec = now.substr(off, r);
      bool as_old = off + r <= old.size() && old.compare(off, r, rec) == 0;
      bool as_written = slices.count(off) != 0 && slices[off].count(rec) != 0;
      bool zero_gap = rec == std::string(r, '\0') && off >= old.size();
      if (!as_old && !as_written && !zero_gap) {
        ADD_FAILURE() << label << ": record at " << off << " of " << name << " is neither old nor written whole";
        break;
      }
    }
  }
  // The text files gain only whole lines and entries, each ending in a line end.
  for (const char* name : {"gxopeng.dat", "convo.dat"}) {
    std::string now = mem.get(name);
    const std::string& old = before.at(name);
    EXPECT_EQ(now.compare(0, old.size(), old), 0) << label << ": " << name << " lost its start";
    EXPECT_TRUE(now.size() == old.size() || now.ends_with("\r\n"))
        << label << ": " << name << " ends in a part of a line";
  }
  ASSERT_TRUE(mem.exists("gxdata.dat")) << label;
  EXPECT_EQ(mem.get("gxdata.dat").size(), before.at("gxdata.dat").size()) << label;
  EXPECT_TRUE(mem.exists("galabank.dat")) << label;
  EXPECT_TRUE(mem.exists("gxloans.dat")) << label;
}

TEST(FaultSweep, EveryFailedCallOfAWholeRunIsSeenAndTearsNothing) {
  gamedb::MemoryFileSystem mem;
  fuzzing::make_small_universe(mem);
  mem.put("gxsmf.dat", scenario_messages());
  const std::map<std::string, std::string> before = mem.snapshot();
  const std::vector<std::string> words = {"maint"};

  JournalFileSystem clean_journal(mem);
  Outcome clean = run_once(mem, clean_journal, 0, gamedb::FaultyFileSystem::Mode::kFailOne, words);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_GT(clean.calls, 0u);

  std::uint64_t unseen = 0;
  for (std::uint64_t k = 1; k <= clean.calls; ++k) {
    mem.restore(before);
    JournalFileSystem journal(mem);
    Outcome o = run_once(mem, journal, k, gamedb::FaultyFileSystem::Mode::kFailOne, words);
    std::string label = "call " + std::to_string(k) + " (" + o.failed_call + ")";
    expect_no_torn_records(before, mem, journal, label);
    if (o.status == 0) {
      ++unseen;
      ADD_FAILURE() << label << " failed and the run still ended with status 0\n" << o.err;
    }
    if (HasFailure() && unseen > 5) break;
  }
  std::printf("fault sweep: failed each of %llu calls of the run once\n",
              static_cast<unsigned long long>(clean.calls));
}

// A full disk in the middle of any write of the run: a write that makes its file longer leaves
// part of its bytes and fails. No record and no line is left in part, and the run says so.
TEST(FaultSweep, AnyWriteOfAWholeRunCutShortLeavesNoPartBehind) {
  gamedb::MemoryFileSystem mem;
  fuzzing::make_small_universe(mem);
  mem.put("gxsmf.dat", scenario_messages());
  const std::map<std::string, std::string> before = mem.snapshot();
  const std::vector<std::string> words = {"maint"};

  JournalFileSystem clean_journal(mem);
  Outcome clean = run_once(mem, clean_journal, 0, gamedb::FaultyFileSystem::Mode::kFailOne, words);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<std::string>& calls = clean.log;
  std::map<std::string, int> cut_by_file;
  for (std::uint64_t k = 1; k <= calls.size(); ++k) {
    if (calls[k - 1].rfind("write ", 0) != 0) continue;
    mem.restore(before);
    JournalFileSystem journal(mem);
    Outcome o = run_once(mem, journal, k, gamedb::FaultyFileSystem::Mode::kShortWrite, words);
    std::string label = "write cut short at call " + std::to_string(k) + " (" + o.failed_call + ")";
    expect_no_torn_records(before, mem, journal, label);
    EXPECT_NE(o.status, 0) << label << "\n" << o.err;
    ++cut_by_file[o.failed_call.substr(6, o.failed_call.find(' ', 6) - 6)];
    if (HasFailure()) break;
  }
  // The appends of every kind are among them.
  for (const char* name : {"gxsmf.dat", "gxopeng.dat", "convo.dat", "fedbount.dat"}) {
    EXPECT_GT(cut_by_file[name], 0) << name;
  }
  std::printf("short-write sweep:");
  for (const auto& [name, n] : cut_by_file) std::printf(" %s %d", name.c_str(), n);
  std::printf("\n");
}

TEST(FaultSweep, ARunStoppedAtAnyCallLeavesTheBankFilesOldOrNewAndWhole) {
  gamedb::MemoryFileSystem mem;
  fuzzing::make_small_universe(mem);
  const std::map<std::string, std::string> before = mem.snapshot();
  const std::vector<std::string> words = {"maint"};

  JournalFileSystem clean_journal(mem);
  Outcome clean = run_once(mem, clean_journal, 0, gamedb::FaultyFileSystem::Mode::kFailOne, words);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string new_bank = mem.get("galabank.dat");
  ASSERT_NE(new_bank, before.at("galabank.dat"));

  for (std::uint64_t k = 1; k <= clean.calls; ++k) {
    mem.restore(before);
    JournalFileSystem journal(mem);
    Outcome o = run_once(mem, journal, k, gamedb::FaultyFileSystem::Mode::kCrashFrom, words);
    std::string label = "stopped at call " + std::to_string(k) + " (" + o.failed_call + ")";
    ASSERT_TRUE(mem.exists("galabank.dat")) << label;
    std::string bank = mem.get("galabank.dat");
    EXPECT_TRUE(bank == before.at("galabank.dat") || bank == new_bank) << label;
    expect_no_torn_records(before, mem, journal, label);
    if (HasFailure()) break;
  }
  std::printf("crash sweep: stopped the run at each of %llu calls\n",
              static_cast<unsigned long long>(clean.calls));
}

}  // namespace
