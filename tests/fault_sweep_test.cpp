// Fault injection over whole runs: a scenario that touches every subsystem is run once per
// call of the file layer with that call failing (and, for the whole-file replacements, once
// per call with the process stopped there). After each run no record of any file is torn:
// every record holds its old bytes or bytes that the run wrote whole into it; the files the
// game cannot do without exist whole; and the run's exit status says something went wrong.
// Last, the power cut: the run stopped at each call with the disk keeping only what was
// synced, or some of what was not, and what a sysop then finds counted by kind.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "driver/run.h"
#include "tests/support/small_universe.h"
#include "tests/support/faulty_file.h"
#include "storage/forwarding_file.h"
#include "tests/support/memory_file.h"
#include "gamedb/message_record.h"
#include "tests/support/power_cut_disk.h"

namespace {

using storage::File;
using storage::FileSystem;
using storage::OpenMode;

// Record sizes of the files whose records must never be torn.
const std::map<std::string, std::size_t> kRecordFiles = {
    {"gxdata.dat", 126}, {"gxsmf.dat", 186},  {"aliens.dat", 76},   {"ferrengi.dat", 70},
    {"galabank.dat", 6}, {"galabank.daf", 6}, {"gxloans.dat", 10}, {"fedbount.dat", 14}};

// Remembers, for every file name, the whole records that writes reaching the disk stored at
// each record offset; follows renames. A write that is not made of whole records of its file
// is noted as torn, until a truncate cuts it off.
class JournalFileSystem : public storage::ForwardingFileSystem {
 public:
  using Slices = std::map<std::uint64_t, std::set<std::string>>;
  explicit JournalFileSystem(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}

  std::unique_ptr<storage::File> open(const std::string& name, storage::OpenMode mode) override;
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
  // The slices stay known under the old name too: a power cut can undo the rename.
  void moved(const std::string& from, const std::string& to) {
    written_[to] = written_[from];
    created_[to] = created_[from];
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

class JournalFile : public storage::ForwardingFile {
 public:
  JournalFile(JournalFileSystem& fs, std::unique_ptr<storage::File> inner, std::string name)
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

std::unique_ptr<storage::File> JournalFileSystem::open(const std::string& name, storage::OpenMode mode) {
  std::unique_ptr<storage::File> f = inner().open(name, mode);
  if (!f) return nullptr;
  if (mode == storage::OpenMode::kCreate) note_create(name);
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

Outcome run_once(JournalFileSystem& journal, std::uint64_t fail_at,
                 storage::FaultyFileSystem::Mode mode) {
  storage::FaultyFileSystem faulty(journal, fail_at, mode);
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
    o.status = driver::run_orvantis(ctx, {"maint"});
  }
  o.err = err.str();
  o.calls = faulty.calls();
  if (fail_at != 0 && fail_at <= faulty.log().size()) o.failed_call = faulty.log()[fail_at - 1];
  o.log = faulty.log();
  return o;
}

// What is wrong with the files of one state of the disk, by kind.
struct Damage {
  std::vector<std::string> torn_records;  // a record neither old nor written whole into it
  std::vector<std::string> torn_lines;    // a text file that ends in part of a line
  std::vector<std::string> lost_files;    // a game file that is not there
};

// Every record of every record file is its old bytes or bytes the run wrote whole into it;
// the text files gain only whole lines; the files the game cannot do without are there.
Damage find_damage(const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& files, JournalFileSystem& journal) {
  Damage d;
  for (const auto& [name, r] : kRecordFiles) {
    auto now_it = files.find(name);
    if (now_it == files.end()) continue;
    const std::string& now = now_it->second;
    auto old_it = before.find(name);
    // A record may be old even in a file the run made anew (galabank.dat after a power cut
    // took its replacement away); which whole file a replacement leaves is checked apart.
    std::string old = old_it == before.end() ? std::string() : old_it->second;
    if (now.size() % r != 0) {
      d.torn_records.push_back(name + " is " + std::to_string(now.size()) + " bytes");
      continue;
    }
    JournalFileSystem::Slices& slices = journal.written(name);
    for (std::size_t off = 0; off + r <= now.size(); off += r) {
      std::string rec = now.substr(off, r);
      bool as_old = off + r <= old.size() && old.compare(off, r, rec) == 0;
      bool as_written = slices.count(off) != 0 && slices[off].count(rec) != 0;
      bool zero_gap = rec == std::string(r, '\0') && off >= old.size();
      if (!as_old && !as_written && !zero_gap) {
        d.torn_records.push_back("record at " + std::to_string(off) + " of " + name +
                                 " is neither old nor written whole");
        break;
      }
    }
  }
  for (const char* name : {"gxopeng.dat", "convo.dat"}) {
    auto now_it = files.find(name);
    if (now_it == files.end()) continue;
    const std::string& now = now_it->second;
    const std::string& old = before.at(name);
    if (now.compare(0, old.size(), old) != 0) {
      d.torn_lines.push_back(std::string(name) + " lost its start");
    } else if (now.size() != old.size() && !now.ends_with("\r\n")) {
      d.torn_lines.push_back(std::string(name) + " ends in a part of a line");
    } else if (now.find('\0', old.size()) != std::string::npos) {
      d.torn_lines.push_back(std::string(name) + " holds zeros where a line was lost");
    }
  }
  for (const char* name : {"gxdata.dat", "galabank.dat", "gxloans.dat", "gxsmf.dat"}) {
    if (files.count(name) == 0) d.lost_files.push_back(name);
  }
  auto db = files.find("gxdata.dat");
  if (db != files.end() && db->second.size() != before.at("gxdata.dat").size()) {
    d.torn_records.push_back("gxdata.dat is " + std::to_string(db->second.size()) + " bytes");
  }
  return d;
}

// No record or line torn and no game file lost in what the run left in mem.
void expect_no_torn_records(const std::map<std::string, std::string>& before,
                            storage::MemoryFileSystem& mem, JournalFileSystem& journal,
                            const std::string& label) {
  EXPECT_TRUE(journal.torn().empty())
      << label << ": a write of part of a record: " << journal.torn()[0];
  Damage d = find_damage(before, mem.snapshot(), journal);
  EXPECT_TRUE(d.torn_records.empty()) << label << ": " << d.torn_records[0];
  EXPECT_TRUE(d.torn_lines.empty()) << label << ": " << d.torn_lines[0];
  EXPECT_TRUE(d.lost_files.empty()) << label << ": " << d.lost_files[0] << " is missing";
}

// The scenario's files in memory (the small universe, with the scenario's message base when
// it is asked for), and its run once cleanly, which the sweeps then repeat call by call.
class FaultSweep : public ::testing::Test {
 protected:
  void start(bool messages = true) {
    fuzzing::make_small_universe(mem);
    if (messages) mem.put("gxsmf.dat", scenario_messages());
    before = mem.snapshot();
    JournalFileSystem journal(mem);
    clean = run_once(journal, 0, storage::FaultyFileSystem::Mode::kFailOne);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_GT(clean.calls, 0u);
  }
  // The run again over the files as they were, with call k failing as mode says.
  Outcome rerun(JournalFileSystem& journal, std::uint64_t k, storage::FaultyFileSystem::Mode mode) {
    mem.restore(before);
    return run_once(journal, k, mode);
  }
  static std::string label(const char* what, std::uint64_t k, const Outcome& o) {
    return what + std::to_string(k) + " (" + o.failed_call + ")";
  }
  storage::MemoryFileSystem mem;
  std::map<std::string, std::string> before;
  Outcome clean;
};

TEST_F(FaultSweep, EveryFailedCallOfAWholeRunIsSeenAndTearsNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::uint64_t unseen = 0;
  for (std::uint64_t k = 1; k <= clean.calls; ++k) {
    JournalFileSystem journal(mem);
    Outcome o = rerun(journal, k, storage::FaultyFileSystem::Mode::kFailOne);
    std::string label = FaultSweep::label("call ", k, o);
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
TEST_F(FaultSweep, AnyWriteOfAWholeRunCutShortLeavesNoPartBehind) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<std::string>& calls = clean.log;
  std::map<std::string, int> cut_by_file;
  for (std::uint64_t k = 1; k <= calls.size(); ++k) {
    if (calls[k - 1].rfind("write ", 0) != 0) continue;
    JournalFileSystem journal(mem);
    Outcome o = rerun(journal, k, storage::FaultyFileSystem::Mode::kShortWrite);
    std::string label = FaultSweep::label("write cut short at call ", k, o);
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

TEST_F(FaultSweep, ARunStoppedAtAnyCallLeavesTheBankFilesOldOrNewAndWhole) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  const std::string new_bank = mem.get("galabank.dat");
  ASSERT_NE(new_bank, before.at("galabank.dat"));

  for (std::uint64_t k = 1; k <= clean.calls; ++k) {
    JournalFileSystem journal(mem);
    Outcome o = rerun(journal, k, storage::FaultyFileSystem::Mode::kCrashFrom);
    std::string label = FaultSweep::label("stopped at call ", k, o);
    ASSERT_TRUE(mem.exists("galabank.dat")) << label;
    std::string bank = mem.get("galabank.dat");
    EXPECT_TRUE(bank == before.at("galabank.dat") || bank == new_bank) << label;
    expect_no_torn_records(before, mem, journal, label);
    if (HasFailure()) break;
  }
  std::printf("crash sweep: stopped the run at each of %llu calls\n",
              static_cast<unsigned long long>(clean.calls));
}

// Every write of a run that changed bytes, in order, with where the message walk began.
class WriteRecorder : public storage::ForwardingFileSystem {
 public:
  struct Write {
    std::string name;
    std::uint64_t offset;
    std::string bytes;
  };
  explicit WriteRecorder(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::unique_ptr<storage::File> open(const std::string& name, storage::OpenMode mode) override {
    std::unique_ptr<storage::File> f = inner().open(name, mode);
    if (!f) return nullptr;
    return std::make_unique<Recorded>(*this, std::move(f), name);
  }
  std::vector<Write> writes;
  std::size_t walk_start = 0;  // the first write after the walk's first read
  bool walking = false;

 private:
  class Recorded : public storage::ForwardingFile {
   public:
    Recorded(WriteRecorder& r, std::unique_ptr<storage::File> inner, std::string name)
        : ForwardingFile(std::move(inner)), r_(r), name_(std::move(name)) {}
    long read_at(std::uint64_t o, void* b, std::size_t n) override {
      if (name_ == "gxsmf.dat" && !r_.walking) {
        r_.walking = true;
        r_.walk_start = r_.writes.size();
      }
      return inner().read_at(o, b, n);
    }
    bool write_at(std::uint64_t o, const void* b, std::size_t n) override {
      std::string old(n, '\0');
      long got = inner().read_at(o, old.data(), n);
      old.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
      std::string bytes(static_cast<const char*>(b), n);
      if (!inner().write_at(o, b, n)) return false;
      if (old != bytes) r_.writes.push_back({name_, o, std::move(bytes)});
      return true;
    }

   private:
    WriteRecorder& r_;
    std::string name_;
  };
};

// One command of the walk that its handler paid for or booked: the changes it made before its
// reply took the command's place in gxsmf.dat.
struct Served {
  std::uint64_t index;               // of the message, and of the reply's write
  std::size_t reply;                 // the reply's write
  std::vector<std::size_t> effects;  // its other writes
};

std::vector<Served> served_commands(const WriteRecorder& rec, std::uint64_t messages) {
  std::vector<Served> out;
  std::vector<std::size_t> effects;
  for (std::size_t i = rec.walk_start; i < rec.writes.size(); ++i) {
    const WriteRecorder::Write& w = rec.writes[i];
    if (w.name == "gxsmf.dat" && w.bytes.size() == gamedb::MessageRecord::kSize &&
        w.offset / gamedb::MessageRecord::kSize < messages) {
      if (!effects.empty()) out.push_back({w.offset / gamedb::MessageRecord::kSize, i, effects});
      effects.clear();
    } else {
      effects.push_back(i);
    }
  }
  return out;
}

// Whether write i (or a later write of the same bytes' place, which carries it on) is on disk.
bool landed(const WriteRecorder& rec, std::size_t i,
            const std::map<std::string, std::string>& files) {
  const WriteRecorder::Write& w = rec.writes[i];
  auto f = files.find(w.name);
  if (f == files.end()) return false;
  for (std::size_t j = i; j < rec.writes.size(); ++j) {
    const WriteRecorder::Write& later = rec.writes[j];
    if (later.name != w.name || later.offset != w.offset || later.bytes.size() != w.bytes.size()) {
      continue;
    }
    if (later.offset + later.bytes.size() <= f->second.size() &&
        f->second.compare(later.offset, later.bytes.size(), later.bytes) == 0) {
      return true;
    }
  }
  return false;
}

struct Findings {
  bool torn_record = false, torn_line = false, lost_file = false;
  int reply_without_payment = 0, payment_without_reply = 0;
};

Findings look_at(const std::map<std::string, std::string>& before,
                 const std::map<std::string, std::string>& files, JournalFileSystem& journal,
                 const WriteRecorder& rec, const std::vector<Served>& served,
                 std::string* first = nullptr) {
  Damage d = find_damage(before, files, journal);
  if (first != nullptr) {
    for (const auto* v : {&d.torn_records, &d.torn_lines, &d.lost_files}) {
      if (!v->empty() && first->empty()) *first = v->front();
    }
  }
  Findings f;
  f.torn_record = !d.torn_records.empty();
  f.torn_line = !d.torn_lines.empty();
  f.lost_file = !d.lost_files.empty();
  for (const Served& s : served) {
    bool replied = landed(rec, s.reply, files);
    std::size_t paid = 0;
    for (std::size_t e : s.effects) paid += landed(rec, e, files) ? 1u : 0u;
    if (replied && paid < s.effects.size()) ++f.reply_without_payment;
    if (!replied && paid > 0) ++f.payment_without_reply;
  }
  return f;
}

// Cut points at which a state of each kind was found.
struct Tally {
  int states = 0, torn_record = 0, torn_line = 0, lost_file = 0, reply_without_payment = 0,
      payment_without_reply = 0;
  void add(const Findings& f) {
    ++states;
    torn_record += f.torn_record;
    torn_line += f.torn_line;
    lost_file += f.lost_file;
    reply_without_payment += f.reply_without_payment > 0;
    payment_without_reply += f.payment_without_reply > 0;
  }
  void print(const char* what) const {
    std::printf(
        "%-34s %4d states: torn record %d, torn line %d, game file lost %d, reply "
        "without its payment %d, payment without its reply %d\n",
        what, states, torn_record, torn_line, lost_file, reply_without_payment,
        payment_without_reply);
  }
};

// The model itself: a sync keeps a file's bytes and a directory sync its names; a power cut
// keeps each unsynced write whole, in part (whole 512-byte sectors of it), or not at all; a
// rename is whole or not at all.
TEST(PowerCut, TheDiskKeepsWhatWasSyncedAndTearsWritesOnlyAtSectorBoundaries) {
  using testing_disk::PowerCutDisk;
  PowerCutDisk disk({{"a.dat", std::string(2048, 'o')}});
  std::unique_ptr<storage::File> a = disk.open("a.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(a->write_at(0, "S", 1));
  ASSERT_TRUE(a->sync());
  const std::string write(1024, 'n');
  ASSERT_TRUE(a->write_at(300, write.data(), write.size()));  // sectors 0, 1 and 2 in part
  std::unique_ptr<storage::File> b = disk.open("b.daf", storage::OpenMode::kCreate);
  ASSERT_TRUE(b->write_at(0, "new", 3) && b->sync());
  ASSERT_TRUE(disk.rename("b.daf", "b.dat"));

  std::mt19937 draw(7);
  const auto synced = disk.after_power_cut(PowerCutDisk::Cut::kSyncedOnly, draw);
  std::string expected = "S" + std::string(2047, 'o');
  EXPECT_EQ(synced, (std::map<std::string, std::string>{{"a.dat", expected}}));

  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto files = disk.after_power_cut(PowerCutDisk::Cut::kRandomSubset, draw);
    const std::string& bytes = files.at("a.dat");
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes[0], 'S');
    std::string pieces;
    for (auto [from, to] :
         {std::pair<std::size_t, std::size_t>{300, 512}, {512, 1024}, {1024, 1324}}) {
      const std::string piece = bytes.substr(from, to - from);
      ASSERT_TRUE(piece == std::string(piece.size(), 'o') ||
                  piece == std::string(piece.size(), 'n'))
          << "a write torn inside a sector";
      pieces += piece[0];
    }
    seen.insert(pieces);
    // The rename is whole: b.dat holds the synced bytes, and b.daf is then gone.
    EXPECT_FALSE(files.count("b.dat") && files.count("b.daf"));
    if (files.count("b.dat")) {
      EXPECT_EQ(files.at("b.dat"), "new");
    }
  }
  EXPECT_TRUE(seen.count("ooo") && seen.count("nnn") && seen.size() > 2);  // kept, lost, torn

  ASSERT_TRUE(disk.sync_dir() && a->sync());
  EXPECT_EQ(disk.after_power_cut(PowerCutDisk::Cut::kRandomSubset, draw), disk.now());
}

// The whole-run scenario, stopped at each call of the file layer in turn (and once more after
// its end): what a killed process leaves, what a power cut there leaves when the disk kept
// only what was synced, and, three times per point, when it kept a random part of the rest,
// writes torn at sector boundaries. The figures are printed; asserted is what holds by design:
// a kill tears nothing and loses no file, a power cut keeping only what was synced tears
// nothing, and a power cut after the run ended loses nothing of it.
TEST(PowerCut, WhatACutAtEachPointOfAWholeRunLeaves) {
  storage::MemoryFileSystem mem;
  fuzzing::make_small_universe(mem);
  mem.put("gxsmf.dat", scenario_messages());
  const std::map<std::string, std::string> before = mem.snapshot();
  const std::uint64_t messages = before.at("gxsmf.dat").size() / gamedb::MessageRecord::kSize;

  testing_disk::PowerCutDisk clean_disk(before);
  WriteRecorder rec(clean_disk);
  JournalFileSystem clean_journal(rec);
  Outcome clean = run_once(clean_journal, 0, storage::FaultyFileSystem::Mode::kFailOne);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::map<std::string, std::string> after = clean_disk.now();
  const std::vector<Served> served = served_commands(rec, messages);
  ASSERT_GE(served.size(), 5u);  // the paid commands of the scenario

  Tally kill, synced, random;
  std::mt19937 draw(20261224);
  for (std::uint64_t k = 1; k <= clean.calls + 1; ++k) {
    testing_disk::PowerCutDisk disk(before);
    JournalFileSystem journal(disk);
    Outcome o = run_once(journal, k, storage::FaultyFileSystem::Mode::kCrashFrom);
    const std::string label = k <= clean.calls
                                  ? "cut at call " + std::to_string(k) + " (" + o.failed_call + ")"
                                  : "cut after the run";
    std::string what;
    Findings killed = look_at(before, disk.now(), journal, rec, served, &what);
    kill.add(killed);
    EXPECT_FALSE(killed.torn_record || killed.torn_line || killed.lost_file)
        << label << ": " << what;
    EXPECT_EQ(killed.reply_without_payment, 0) << label;

    const auto kept = disk.after_power_cut(testing_disk::PowerCutDisk::Cut::kSyncedOnly, draw);
    what.clear();
    Findings cut = look_at(before, kept, journal, rec, served, &what);
    synced.add(cut);
    EXPECT_FALSE(cut.torn_record || cut.torn_line || cut.lost_file) << label << ": " << what;
    if (k > clean.calls) {
      EXPECT_EQ(o.status, 0);
      EXPECT_TRUE(kept == after) << "a power cut after the run lost some of it";
    }
    for (int trial = 0; trial < 3; ++trial) {
      random.add(look_at(before,
                         disk.after_power_cut(testing_disk::PowerCutDisk::Cut::kRandomSubset, draw),
                         journal, rec, served));
    }
    if (HasFailure()) break;
  }
  std::printf("power-cut sweep: %llu cut points, %zu paid commands in the walk\n",
              static_cast<unsigned long long>(clean.calls + 1), served.size());
  kill.print("kill (power on)");
  synced.print("power cut, synced data only");
  random.print("power cut, some unsynced writes");
}

}  // namespace
