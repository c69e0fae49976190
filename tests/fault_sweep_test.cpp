// Fault injection over whole runs: a scenario that touches every subsystem is run once per
// call of the file layer with that call failing (and, for the whole-file replacements, once
// per call with the process stopped there). After each run no record of any file is torn:
// every record holds its old bytes or bytes that the run wrote whole into it; the files the
// game cannot do without exist whole; and the run's exit status says something went wrong.
// Last, the power cut: the run stopped at each call with the disk keeping only what was
// synced, or some of what was not, and what a sysop then finds counted by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "context/start_up.h"
#include "gamedb/message_record.h"
#include "gamedb/roster.h"
#include "run/run.h"
#include "service/insult.h"
#include "storage/recovery.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/power_cut_disk.h"
#include "tests/support/recording_file.h"
#include "tests/support/small_universe.h"

namespace {

using storage::File;
using storage::FileSystem;
using storage::OpenMode;
using test_support::Op;

// Record sizes of the files whose records must never be torn.
const std::map<std::string, std::size_t> kRecordFiles = {
    {"gxdata.dat", 126}, {"gxsmf.dat", 186},  {"aliens.dat", 76},  {"ferrengi.dat", 70},
    {"galabank.dat", 6}, {"galabank.daf", 6}, {"gxloans.dat", 10}, {"fedbount.dat", 14}};

// What the writes that reached the disk stored, from the calls that a recording under the run
// kept with their bytes: for every file name, the whole records stored at each record offset
// (following renames); and the writes that were not made of whole records of their file,
// until a truncate cut them off.
struct Written {
  using Slices = std::map<std::uint64_t, std::set<std::string>>;
  explicit Written(const std::vector<test_support::Call>& calls) {
    for (const test_support::Call& call : calls) {
      if (call.failed) continue;
      switch (call.op) {
        case Op::kOpen:
          if (call.mode == OpenMode::kCreate) slices[call.name].clear();
          break;
        case Op::kWrite:
          note_write(call);
          break;
        case Op::kCut:
          std::erase_if(
              torn, [&](const Torn& t) { return t.name == call.name && t.offset >= call.offset; });
          break;
        // The slices stay known under the old name too: a power cut can undo the rename.
        case Op::kRename:
          slices[call.to] = slices[call.name];
          break;
        default:
          break;
      }
    }
  }
  void note_write(const test_support::Call& call) {
    auto size = kRecordFiles.find(call.name);
    if (size == kRecordFiles.end()) return;
    const std::size_t r = size->second;
    if (call.offset % r != 0 || call.length % r != 0) {
      torn.push_back({call.name, call.offset, call.text()});
    } else {
      // Whole records written over a part left before (the next run's recovery) mend it.
      std::erase_if(torn, [&](const Torn& t) {
        return t.name == call.name && t.offset >= call.offset &&
               t.offset < call.offset + call.length;
      });
    }
    for (std::size_t i = 0; i + r <= call.bytes.size(); i += r) {
      slices[call.name][call.offset + i].insert(call.bytes.substr(i, r));
    }
  }

  std::map<std::string, Slices> slices;
  struct Torn {
    std::string name;
    std::uint64_t offset;
    std::string what;
  };
  std::vector<Torn> torn;
};

// The file system under a run of the sweeps: mem, with every call recorded with its bytes.
struct RecordedDisk : test_support::RecordingFileSystem {
  explicit RecordedDisk(storage::FileSystem& mem) : RecordingFileSystem(mem) { keep_bytes(true); }
};

// The scenario's message base: every command code, with commands that succeed and commands
// that are refused, from the traders of the small universe.
std::string scenario_messages() {
  return test_support::every_code_messages(test_support::every_code_commands());
}

struct Outcome {
  int status;
  std::string err;
  std::uint64_t calls;
  std::string failed_call;              // the failed call as a line, for messages
  std::string failed_file;              // the file of the failed call
  std::vector<test_support::Call> log;  // every call, in order
};

// One run with the words given over fs, the clock held still (5 June 1993), call fail_at
// failing as mode says.
Outcome run_night(storage::FileSystem& fs, const std::vector<std::string>& words,
                  std::uint64_t fail_at, test_support::FaultyFileSystem::Mode mode) {
  test_support::FaultyFileSystem faulty(fs, fail_at, mode);
  std::ostringstream out, err;
  Outcome o{};
  {
    context::RunContext ctx(faulty, out, err);
    ctx.clock.now = [] { return std::time_t{739290151}; };
    std::tm when{};
    when.tm_year = 93;
    when.tm_mon = 5;
    when.tm_mday = 5;
    ctx.clock.local_time = [when](std::time_t) { return when; };
    o.status = run::run_orvantis(ctx, words);
  }
  o.err = err.str();
  o.calls = faulty.count();
  if (fail_at != 0 && fail_at <= faulty.count()) {
    o.failed_call = faulty.calls()[fail_at - 1].text();
    o.failed_file = faulty.calls()[fail_at - 1].name;
  }
  o.log = faulty.calls();
  return o;
}

Outcome run_once(RecordedDisk& journal, std::uint64_t fail_at,
                 test_support::FaultyFileSystem::Mode mode) {
  return run_night(journal, {"maint"}, fail_at, mode);
}

// What the next run finds first: the journal of a run that did not finish recovered, as the
// start of every run does it.
void recover(storage::FileSystem& fs) {
  std::map<std::string, std::unique_ptr<storage::File>> held;
  // Whatever it comes to, the sweep then looks at the files themselves.
  (void)storage::recover_journal({fs,
                                  [&](const std::string& name) {
                                    auto& f = held[name];
                                    if (!f) f = fs.open(name, storage::OpenMode::kUpdate);
                                    return f.get();
                                  },
                                  context::journaled_files()});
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
                   const std::map<std::string, std::string>& files, Written& written) {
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
    Written::Slices& slices = written.slices[name];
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
                            test_support::MemoryFileSystem& mem, RecordedDisk& journal,
                            const std::string& label) {
  Written written(journal.calls());
  EXPECT_TRUE(written.torn.empty())
      << label << ": a write of part of a record: " << written.torn[0].what;
  Damage d = find_damage(before, mem.snapshot(), written);
  EXPECT_TRUE(d.torn_records.empty()) << label << ": " << d.torn_records[0];
  EXPECT_TRUE(d.torn_lines.empty()) << label << ": " << d.torn_lines[0];
  EXPECT_TRUE(d.lost_files.empty()) << label << ": " << d.lost_files[0] << " is missing";
}

// The scenario's files in memory (the small universe, with the scenario's message base when
// it is asked for), and its run once cleanly, which the sweeps then repeat call by call.
class FaultSweep : public ::testing::Test {
 protected:
  void start(bool messages = true) {
    test_support::make_small_universe(mem);
    if (messages) mem.put("gxsmf.dat", scenario_messages());
    before = mem.snapshot();
    RecordedDisk journal(mem);
    clean = run_once(journal, 0, test_support::FaultyFileSystem::Mode::kFailOne);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_GT(clean.calls, 0u);
  }
  // The run again over the files as they were, with call k failing as mode says.
  Outcome rerun(RecordedDisk& journal, std::uint64_t k, test_support::FaultyFileSystem::Mode mode) {
    mem.restore(before);
    return run_once(journal, k, mode);
  }
  static std::string label(const char* what, std::uint64_t k, const Outcome& o) {
    return what + std::to_string(k) + " (" + o.failed_call + ")";
  }
  test_support::MemoryFileSystem mem;
  std::map<std::string, std::string> before;
  Outcome clean;
};

TEST_F(FaultSweep, EveryFailedCallOfAWholeRunIsSeenAndTearsNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::uint64_t unseen = 0;
  for (std::uint64_t k = 1; k <= clean.calls; ++k) {
    RecordedDisk journal(mem);
    Outcome o = rerun(journal, k, test_support::FaultyFileSystem::Mode::kFailOne);
    std::string label = FaultSweep::label("call ", k, o);
    expect_no_torn_records(before, mem, journal, label);
    // A name whose link cannot be looked at is taken for no link: the open after it says why a
    // file cannot be had, and alone the failed look is nothing the run must see.
    const bool seen_later = clean.log[k - 1].op == Op::kLink;
    if (o.status == 0 && !seen_later) {
      ++unseen;
      ADD_FAILURE() << label << " failed and the run still ended with status 0\n" << o.err;
    }
    if (HasFailure() && unseen > 5) break;
  }
  std::printf("fault sweep: failed each of %llu calls of the run once\n",
              static_cast<unsigned long long>(clean.calls));
}

// A full disk in the middle of any write of the run: a write that makes its file longer leaves
// part of its bytes and fails. No record and no line is left in part once the next run has
// recovered the journal, and the run says so.
TEST_F(FaultSweep, AnyWriteOfAWholeRunCutShortLeavesNoPartBehind) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<test_support::Call>& calls = clean.log;
  std::map<std::string, int> cut_by_file;
  for (std::uint64_t k = 1; k <= calls.size(); ++k) {
    if (calls[k - 1].op != Op::kWrite) continue;
    RecordedDisk journal(mem);
    Outcome o = rerun(journal, k, test_support::FaultyFileSystem::Mode::kShortWrite);
    std::string label = FaultSweep::label("write cut short at call ", k, o);
    // A write cut short while a commit writes the game's files leaves the journal, from which
    // the next run writes the transaction whole.
    recover(journal);
    EXPECT_FALSE(mem.exists(storage::kJournalName)) << label;
    expect_no_torn_records(before, mem, journal, label);
    EXPECT_NE(o.status, 0) << label << "\n" << o.err;
    ++cut_by_file[o.failed_file];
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
    RecordedDisk journal(mem);
    Outcome o = rerun(journal, k, test_support::FaultyFileSystem::Mode::kCrashFrom);
    std::string label = FaultSweep::label("stopped at call ", k, o);
    ASSERT_TRUE(mem.exists("galabank.dat")) << label;
    std::string bank = mem.get("galabank.dat");
    EXPECT_TRUE(bank == before.at("galabank.dat") || bank == new_bank) << label;
    expect_no_torn_records(before, mem, journal, label);
    // And so after the next run's recovery, which leaves no journal.
    recover(journal);
    bank = mem.get("galabank.dat");
    EXPECT_TRUE(bank == before.at("galabank.dat") || bank == new_bank) << label;
    EXPECT_FALSE(mem.exists(storage::kJournalName)) << label;
    expect_no_torn_records(before, mem, journal, label);
    if (HasFailure()) break;
  }
  std::printf("crash sweep: stopped the run at each of %llu calls\n",
              static_cast<unsigned long long>(clean.calls));
}

// The model itself: a sync keeps a file's bytes and a directory sync its names; a power cut
// keeps each unsynced write whole, in part (whole 512-byte sectors of it), or not at all; a
// rename is whole or not at all.
TEST(PowerCut, TheDiskKeepsWhatWasSyncedAndTearsWritesOnlyAtSectorBoundaries) {
  using test_support::PowerCutDisk;
  PowerCutDisk disk({{"a.dat", std::string(2048, 'o')}});
  std::unique_ptr<storage::File> a = disk.open("a.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(a->write_at(0, "S", 1).ok());
  ASSERT_TRUE(a->sync().ok());
  const std::string write(1024, 'n');
  ASSERT_TRUE(a->write_at(300, write.data(), write.size()).ok());  // sectors 0, 1 and 2 in part
  std::unique_ptr<storage::File> b = disk.open("b.daf", storage::OpenMode::kCreate);
  ASSERT_TRUE(b->write_at(0, "new", 3).ok() && b->sync().ok());
  ASSERT_TRUE(disk.rename("b.daf", "b.dat").ok());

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

  ASSERT_TRUE(disk.sync_dir().ok() && a->sync().ok());
  EXPECT_EQ(disk.after_power_cut(PowerCutDisk::Cut::kRandomSubset, draw), disk.now());
}

// The scenario's night as the crash sweep runs it: every ferrengi carries a tag already, so
// that what the walk draws at random is the insult words of its refusals alone.
std::map<std::string, std::string> night_files() {
  test_support::MemoryFileSystem mem;
  test_support::make_small_universe(mem);
  mem.put("gxsmf.dat", scenario_messages());
  std::string ferrengi = mem.get("ferrengi.dat");
  for (std::size_t at = 0; at + 70 <= ferrengi.size(); at += 70) {
    gamedb::FerrengiRecord f;
    std::memcpy(f.bytes.data(), ferrengi.data() + at, 70);
    if (f.tag() == 0) {
      f.set_tag(5);
      f.set_saved_tag(5);
    }
    std::memcpy(ferrengi.data() + at, f.bytes.data(), 70);
  }
  mem.put("ferrengi.dat", ferrengi);
  return mem.snapshot();
}

// The files with the insult words of the message base's texts put out of the way: a retry draws
// other words than the night it finishes.
std::map<std::string, std::string> without_insults(std::map<std::string, std::string> files) {
  auto smf = files.find("gxsmf.dat");
  if (smf == files.end()) return files;
  std::string out;
  const std::string& base = smf->second;
  for (std::size_t at = 0; at < base.size(); at += gamedb::MessageRecord::kSize) {
    if (at + gamedb::MessageRecord::kSize > base.size()) {
      out += base.substr(at);
      break;
    }
    gamedb::MessageRecord m;
    std::memcpy(m.bytes.data(), base.data() + at, m.kSize);
    std::string text = m.text();
    for (const char* word : service::insult_words) {
      for (std::size_t w = text.find(word); w != std::string::npos; w = text.find(word, w + 1)) {
        text.replace(w, std::strlen(word), "{insult}");
        w += 7;
      }
    }
    out += text + "|" + base.substr(at + 161, m.kSize - 161);
  }
  smf->second = out;
  return files;
}

// What is wrong with a directory that should be the uninterrupted night's, by kind.
struct Wrong {
  bool journal_left = false, torn = false, payments = false, takings = false, maintenance = false,
       other = false;
  std::string first;
  bool any() const { return journal_left || torn || payments || takings || maintenance || other; }
};

Wrong compare_with(const std::map<std::string, std::string>& expected,
                   const std::map<std::string, std::string>& got) {
  Wrong w;
  const auto norm_expected = without_insults(expected), norm_got = without_insults(got);
  std::set<std::string> names;
  for (const auto& [name, bytes] : norm_expected) names.insert(name);
  for (const auto& [name, bytes] : norm_got) names.insert(name);
  for (const std::string& name : names) {
    auto e = norm_expected.find(name), g = norm_got.find(name);
    if (name == "orvantis-history.csv" && g != norm_got.end()) {
      // The history has a line for each run that finished, the retry's among them, so it
      // differs from the uninterrupted night's: it must hold whole lines of the header's
      // columns, none torn.
      const std::string& h = g->second;
      const std::size_t header_end = h.find('\n');
      const auto columns = std::count(
          h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min(header_end, h.size())), ',');
      bool whole = header_end != std::string::npos && h.ends_with("\n");
      for (std::size_t at = header_end + 1; whole && at < h.size();) {
        const std::size_t end = h.find('\n', at);
        whole = std::count(h.begin() + static_cast<std::ptrdiff_t>(at),
                           h.begin() + static_cast<std::ptrdiff_t>(end), ',') == columns;
        at = end + 1;
      }
      if (whole) continue;
      if (w.first.empty()) w.first = name + " holds a torn line";
      w.torn = true;
      continue;
    }
    if (e != norm_expected.end() && g != norm_got.end() && e->second == g->second) continue;
    if (w.first.empty()) w.first = name + (g == norm_got.end() ? " missing" : " differs");
    auto r = kRecordFiles.find(name);
    if (name.rfind(storage::kJournalName, 0) == 0) {
      w.journal_left = true;
    } else if (r != kRecordFiles.end() && g != norm_got.end() && name != "gxsmf.dat" &&
               got.at(name).size() % r->second != 0) {
      w.torn = true;
    } else if (name == "gxsmf.dat") {
      w.payments = true;  // a command served twice or not at all, or a notice twice or lost
    } else if (name == "gxdata.dat") {
      w.takings = true;  // the records the commands and the maintenance change, the persona's
    } else if (name == "galabank.dat" || name == "gxloans.dat" || name == "fedbount.dat" ||
               name == "convo.dat" || name == "gxopeng.dat" || name == "aliens.dat" ||
               name == "ferrengi.dat") {
      w.maintenance = true;
    } else {
      w.other = true;
    }
  }
  return w;
}

// Cut points and states, and how many states were wrong, by kind.
struct CrashTally {
  int points = 0, states = 0, wrong = 0, journal_left = 0, torn = 0, payments = 0, takings = 0,
      maintenance = 0, other = 0;
  void add(const Wrong& w) {
    ++states;
    wrong += w.any();
    journal_left += w.journal_left;
    torn += w.torn;
    payments += w.payments;
    takings += w.takings;
    maintenance += w.maintenance;
    other += w.other;
  }
  void print(const char* what) const {
    std::printf(
        "%-40s %4d points, %5d states, %d wrong after the next run (journal left %d, torn "
        "record %d, message base %d, gxdata.dat %d, maintenance files %d, other %d)\n",
        what, points, states, wrong, journal_left, torn, payments, takings, maintenance, other);
  }
};

const std::vector<std::string> kRetry = {"--once-a-day", "maint"};

// The next run over state, as a scheduler retries the night (orvantis --once-a-day maint, the
// clock held still): what it leaves.
std::map<std::string, std::string> after_retry(const std::map<std::string, std::string>& state,
                                               int* status = nullptr) {
  test_support::PowerCutDisk disk(state);
  const Outcome o = run_night(disk, kRetry, 0, test_support::FaultyFileSystem::Mode::kFailOne);
  if (status != nullptr) *status = o.status;
  return disk.now();
}

// The whole night killed, or the power cut, at each call of the file layer that changes a file
// or the directory (and once after the run): what a killed process leaves, what the disk keeps
// of it when only what was synced survives, and three draws of what survives of the rest
// (writes torn at 512-byte sectors, a first part of the names' changes). Then the next run, as a
// scheduler retries it: in every state it must leave the directory that the uninterrupted night
// leaves (with the insult words drawn apart), with no journal. Last, the next run itself cut at
// each of its calls up to the end of its recovery, and the run after it.
TEST(PowerCut, ANightCutAtAnyPointIsFinishedByTheNextRunAsIfNothingHappened) {
  const std::map<std::string, std::string> before = night_files();
  test_support::PowerCutDisk clean_disk(before);
  Outcome clean =
      run_night(clean_disk, {"maint"}, 0, test_support::FaultyFileSystem::Mode::kFailOne);
  ASSERT_EQ(clean.status, 0) << clean.err;
  int status = -1;
  const std::map<std::string, std::string> expected = after_retry(clean_disk.now(), &status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(compare_with(clean_disk.now(), expected).any())
      << "the retry of a finished night changed something";
  ASSERT_EQ(expected.count(storage::kJournalName), 0u);

  auto changing = [](const test_support::Call& call) {
    for (Op op : {Op::kWrite, Op::kCut, Op::kSync, Op::kSyncDir, Op::kSyncFolder, Op::kRename,
                  Op::kRemove, Op::kOpen}) {
      if (call.op == op) return true;
    }
    return false;
  };
  CrashTally kill, synced, some, recovery;
  std::mt19937 draw(20261226);
  std::vector<std::map<std::string, std::string>> journaled;  // states that hold a journal
  for (std::uint64_t k = 1; k <= clean.calls + 1; ++k) {
    if (k <= clean.calls && !changing(clean.log[k - 1])) continue;
    test_support::PowerCutDisk disk(before);
    const Outcome o =
        run_night(disk, {"maint"}, k, test_support::FaultyFileSystem::Mode::kCrashFrom);
    const std::string label = k <= clean.calls
                                  ? "cut at call " + std::to_string(k) + " (" + o.failed_call + ")"
                                  : "cut after the run";
    auto check = [&](CrashTally& tally, const std::map<std::string, std::string>& state,
                     const char* what) {
      int retry_status = -1;
      const Wrong w = compare_with(expected, after_retry(state, &retry_status));
      tally.add(w);
      EXPECT_FALSE(w.any()) << label << ", " << what << ": " << w.first;
      EXPECT_EQ(retry_status, 0) << label << ", " << what;
      if (state.count(storage::kJournalName) != 0 && journaled.size() < 400) {
        journaled.push_back(state);
      }
    };
    ++kill.points;
    ++synced.points;
    ++some.points;
    check(kill, disk.now(), "killed");
    check(synced, disk.after_power_cut(test_support::PowerCutDisk::Cut::kSyncedOnly, draw),
          "power cut, synced only");
    for (int trial = 0; trial < 3; ++trial) {
      check(some, disk.after_power_cut(test_support::PowerCutDisk::Cut::kRandomSubset, draw),
            "power cut, some unsynced writes kept");
    }
    if (HasFailure()) break;
  }
  ASSERT_FALSE(journaled.empty());

  // The next run cut while it recovers: killed, or the power cut with what was synced, at
  // each of its calls up to the removal of the journal; then the run after it.
  for (std::size_t j = 0; j < journaled.size() && !HasFailure(); j += 7) {
    test_support::PowerCutDisk probe(journaled[j]);
    const Outcome full =
        run_night(probe, kRetry, 0, test_support::FaultyFileSystem::Mode::kFailOne);
    std::uint64_t end = 0;
    for (std::uint64_t c = 0; c < full.log.size() && end == 0; ++c) {
      if (full.log[c] == test_support::Call{Op::kRemove, storage::kJournalName}) end = c + 2;
    }
    for (std::uint64_t k = 1; k <= end; ++k) {
      if (!changing(full.log[k - 1])) continue;
      test_support::PowerCutDisk disk(journaled[j]);
      run_night(disk, kRetry, k, test_support::FaultyFileSystem::Mode::kCrashFrom);
      ++recovery.points;
      for (const auto& state :
           {disk.now(), disk.after_power_cut(test_support::PowerCutDisk::Cut::kSyncedOnly, draw)}) {
        int retry_status = -1;
        const Wrong w = compare_with(expected, after_retry(state, &retry_status));
        recovery.add(w);
        EXPECT_FALSE(w.any()) << "state " << j << ", its recovery cut at call " << k << " ("
                              << full.log[k - 1] << "): " << w.first;
        EXPECT_EQ(retry_status, 0);
      }
    }
  }
  std::printf(
      "crash sweep of a whole night: %llu calls, the next run orvantis --once-a-day maint\n",
      static_cast<unsigned long long>(clean.calls));
  kill.print("killed (power on)");
  synced.print("power cut, synced data only");
  some.print("power cut, some unsynced writes kept");
  recovery.print("next run cut during its recovery");
}

}  // namespace

namespace {

// The number of the call of log that is op on name, the nth such (from 1), after call from;
// 0 if none.
std::uint64_t call_of(const std::vector<test_support::Call>& log, Op op, const std::string& name,
                      int nth = 1, std::uint64_t from = 0) {
  for (std::uint64_t k = test_support::find_call(log, op, name, from + 1); k != 0;
       k = test_support::find_call(log, op, name, k + 1)) {
    if (--nth == 0) return k;
  }
  return 0;
}

// A commit that fails: a journal that cannot be written (a full disk) stops the run with
// nothing of the transaction in the files and no journal left; a game file that cannot be
// written after the journal holds the transaction stops it with the journal kept, for the
// next run. Either way the scheduler's retry then finishes the night as if nothing happened.
TEST(Commit, AFailedCommitStopsTheRunAndTheRetryFinishesTheNight) {
  const std::map<std::string, std::string> before = night_files();
  test_support::PowerCutDisk clean_disk(before);
  const Outcome clean =
      run_night(clean_disk, {"maint"}, 0, test_support::FaultyFileSystem::Mode::kFailOne);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::map<std::string, std::string> expected = clean_disk.now();
  const std::string jnl = storage::kJournalName;
  const std::uint64_t maintenance_journal = call_of(clean.log, Op::kWrite, jnl, 1);
  const std::uint64_t walk_journal = call_of(clean.log, Op::kWrite, jnl, 2);
  const std::uint64_t maintenance_write =
      call_of(clean.log, Op::kWrite, "gxdata.dat", 1, maintenance_journal);
  ASSERT_TRUE(maintenance_journal && walk_journal && maintenance_write &&
              maintenance_write < walk_journal);
  struct Case {
    const char* what;
    std::uint64_t call;
    std::string says;
    bool journal_kept;
  } cases[] = {
      {"the maintenance's journal cannot be written", maintenance_journal,
       "cannot write the journal orvantis.jnl: an injected failure; the maintenance did not reach "
       "the game's files, "
       "which hold everything before it. The run stops.\n",
       false},
      {"the walk's journal cannot be written", walk_journal,
       "cannot write the journal orvantis.jnl: an injected failure; the night's last changes did "
       "not reach the "
       "game's files, which hold everything before it. The run stops.\n",
       false},
      {"gxdata.dat cannot be written after the maintenance was journaled", maintenance_write,
       "cannot write the maintenance to the game's files (" +
           clean.log[maintenance_write - 1].text() +
           ": an injected failure); the run stops, and the next run writes it from "
           "orvantis.jnl.\norvantis.jnl was kept: the next run writes what it holds again.\n",
       true},
  };
  for (const Case& c : cases) {
    test_support::PowerCutDisk disk(before);
    const Outcome o =
        run_night(disk, {"maint"}, c.call, test_support::FaultyFileSystem::Mode::kFailOne);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.what << "\n" << o.err;
    const std::map<std::string, std::string> left = disk.now();
    EXPECT_EQ(left.count(jnl) != 0, c.journal_kept) << c.what;
    if (c.call == maintenance_journal) {
      EXPECT_TRUE(left == before) << c.what << ": the files changed";
    }
    if (c.call == walk_journal) {
      // The maintenance is in, every command still waits: the files as a run killed just
      // before the walk's commit leaves them, without its journal.
      test_support::PowerCutDisk killed(before);
      run_night(killed, {"maint"}, walk_journal, test_support::FaultyFileSystem::Mode::kCrashFrom);
      std::map<std::string, std::string> maintained = killed.now();
      maintained.erase(jnl);
      EXPECT_TRUE(left == maintained) << c.what;
      EXPECT_EQ(left.at("gxsmf.dat").substr(0, before.at("gxsmf.dat").size()),
                before.at("gxsmf.dat"))
          << c.what;
    }
    int status = -1;
    const Wrong w = compare_with(expected, after_retry(left, &status));
    EXPECT_FALSE(w.any()) << c.what << ": " << w.first;
    EXPECT_EQ(status, 0) << c.what;
  }
}

}  // namespace

namespace {

// A long walk commits in groups of whole commands, each group once its held changes pass
// 1 MiB: the journal is synced once for each; killed at the second group's journal, the first
// group is in and every later command still waits, and the retry serves exactly those.
TEST(Commit, ALongWalkCommitsInGroupsOfWholeCommands) {
  std::map<std::string, std::string> before = night_files();
  gamedb::MessageRecord m;
  m.set_to(2);
  m.set_from(7);
  m.set_text("~2Hello there");
  std::tm when{};
  when.tm_year = 93;
  when.tm_mon = 5;
  when.tm_mday = 5;
  gamedb::stamp_message(m, when);
  constexpr int kMessages = 30000;  // 5.6 MB of replies
  std::string& base = before["gxsmf.dat"];
  base.clear();
  for (int i = 0; i < kMessages; ++i) {
    base.append(reinterpret_cast<const char*>(m.bytes.data()), m.kSize);
  }

  test_support::PowerCutDisk clean_disk(before);
  const Outcome clean =
      run_night(clean_disk, {"maint"}, 0, test_support::FaultyFileSystem::Mode::kFailOne);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string jnl = storage::kJournalName;
  // 5.6 MB of replies in groups of 1 MiB: six groups. The run's settle does not sync the
  // journal again.
  EXPECT_EQ(test_support::count_calls(clean.log, Op::kSync, jnl), 7u)
      << "the maintenance and six groups of commands";
  EXPECT_EQ(clean_disk.now().count(jnl), 0u);

  test_support::PowerCutDisk disk(before);
  // Killed at the second group's first journal write, after the first group's sync.
  const std::uint64_t second_group =
      call_of(clean.log, Op::kWrite, jnl, 1, call_of(clean.log, Op::kSync, jnl, 2));
  ASSERT_NE(second_group, 0u);
  run_night(disk, {"maint"}, second_group, test_support::FaultyFileSystem::Mode::kCrashFrom);
  const std::map<std::string, std::string> killed = disk.now();
  ASSERT_EQ(killed.count(jnl), 1u);
  // The first group's replies are in, whole commands only; the rest still wait.
  const std::string& smf = killed.at("gxsmf.dat");
  int replied = 0;
  for (int i = 0; i < kMessages; ++i) {
    gamedb::MessageRecord r;
    std::memcpy(r.bytes.data(), smf.data() + static_cast<std::size_t>(i) * r.kSize, r.kSize);
    if (r.to() == 7) {
      ++replied;
      ASSERT_EQ(replied, i + 1) << "a reply after a command still waiting";
    }
  }
  EXPECT_GT(replied, 0);
  EXPECT_LT(replied, kMessages);
  int status = -1;
  const Wrong w = compare_with(clean_disk.now(), after_retry(killed, &status));
  EXPECT_FALSE(w.any()) << w.first;
  EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// Status 0 means on disk: a power cut just after a night that ended with it keeps every file
// as the run left it, the history's line for the night among them. Only the journal's
// removal may be undone (the next run then writes again what the files hold already).
TEST(PowerCut, ACutJustAfterACleanNightKeepsAllItWroteTheHistoryToo) {
  test_support::PowerCutDisk disk(night_files());
  std::mt19937 draw(20270104);
  // The first night makes the history, the second adds its line to it.
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    const Outcome o = run_night(disk, {"maint"}, 0, test_support::FaultyFileSystem::Mode::kFailOne);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::map<std::string, std::string> now = disk.now();
    ASSERT_EQ(now.count("orvantis-history.csv"), 1u);
    const std::string& history = now.at("orvantis-history.csv");
    ASSERT_EQ(std::count(history.begin(), history.end(), '\n'), 1 + night);
    std::map<std::string, std::string> kept =
        disk.after_power_cut(test_support::PowerCutDisk::Cut::kSyncedOnly, draw);
    kept.erase(storage::kJournalName);
    for (const auto& [name, bytes] : now) {
      auto k = kept.find(name);
      ASSERT_NE(k, kept.end()) << name << " is lost";
      EXPECT_EQ(k->second, bytes) << name << " is not as the run left it";
    }
    EXPECT_EQ(kept.size(), now.size());
  }
}

}  // namespace
