// Writing down the floor of a crash-safe night: a file system wrapper that notes the reads,
// the changed bytes of the game's files and the lock of one in-process run of
// `orvantis maint`, and the plan made from them.
#include "bench/write_plan.h"

#include <algorithm>
#include <streambuf>

#include "run/run.h"
#include "storage/journal.h"

namespace bench {
namespace {

// Turns the calls of one in-process run into the text steps of a plan. PlanRecorder::open wraps
// each game file in a RecordedFile, which reports reads, writes, cuts and locks to the recorder by
// file name before passing the call on. The recorder keeps one Changes entry per file, so the
// notes outlast the handle and add up over several opens. steps() then turns those notes into
// lines, and plan_floor ties the parts together. Each RecordedFile holds a reference to its
// recorder, which must therefore outlive it.
class RecordedFile : public storage::ForwardingFile {
 public:
  RecordedFile(PlanRecorder& plan, std::unique_ptr<storage::File> inner, std::string name)
      : ForwardingFile(std::move(inner)), plan_(plan), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::optional<std::uint64_t> length = inner().size();
    // A length that cannot be had leaves no read step, but the read itself still goes through.
    if (length) plan_.read_seen(name_, *length);
    return inner().read_at(offset, buf, n);
  }
  storage::Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    // The old bytes must be fetched before the write replaces them. A read that fails or returns
    // nothing gives a count of 0, so the whole write then counts as changed.
    std::vector<char> before(n);
    long got = inner().read_at(offset, before.data(), n);
    plan_.write_seen(name_, offset, static_cast<const char*>(buf), n, before.data(),
                     got > 0 ? static_cast<std::size_t>(got) : 0);
    return inner().write_at(offset, buf, n);
  }
  storage::Status truncate(std::uint64_t length) override {
    plan_.cut_seen(name_, length);
    return inner().truncate(length);
  }
  bool try_lock() override {
    plan_.lock_seen(name_);
    return inner().try_lock();
  }

 private:
  PlanRecorder& plan_;
  std::string name_;
};

// A stream buffer that only counts the bytes put into it.
class CountingBuffer : public std::streambuf {
 public:
  std::uint64_t count = 0;

 protected:
  // No put area is ever set, so single characters arrive here and blocks in xsputn. Returning eof
  // would put the stream in a failed state, hence not_eof.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::uint64_t>(n);
    return n;
  }
};

// The ranges of ranges (start -> end, in order, apart from each other) with those at most gap
// bytes apart joined.
std::vector<std::pair<std::uint64_t, std::uint64_t>> joined(
    const std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t gap) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& [start, end] : ranges) {
    // The subtraction cannot wrap, because the ranges are in order and apart. With gap 16,
    // 104..106 and 116..120 are 10 apart and become 104..120.
    if (!out.empty() && start - out.back().second <= gap) {
      out.back().second = end;
    } else {
      out.emplace_back(start, end);
    }
  }
  return out;
}

}  // namespace

bool PlanRecorder::own_file(const std::string& name) {
  // The second test is for a prefix, so a name that continues after the journal's name matches
  // too.
  return name.find('/') != std::string::npos || name.rfind(storage::kJournalName, 0) == 0;
}

storage::Status PlanRecorder::open(const std::string& name, storage::OpenMode mode,
                                   std::unique_ptr<storage::File>& file) {
  if (own_file(name)) return ForwardingFileSystem::open(name, mode, file);
  // This must be asked before the open, since kCreate would make the file exist.
  bool existed = inner().exists(name);
  std::unique_ptr<storage::File> inner_file;
  storage::Status opened = ForwardingFileSystem::open(name, mode, inner_file);
  file.reset();
  if (!inner_file) return opened;
  // An entry from an earlier open is kept, so found_size stays the length at the first open.
  auto [at, first] = files_.try_emplace(name);
  Changes& c = at->second;
  if (mode == storage::OpenMode::kCreate) {
    // Whatever was there is gone: the floor makes the file anew, and an old file emptied is
    // a cut in the journal.
    if (first || !c.created) {
      c.created = true;
      c.emptied = existed;
      c.found_size = 0;
    }
    // Changes noted before the file was emptied no longer exist in it. The file enters the order
    // here because it counts as changed even if no byte is ever written to it.
    c.size = 0;
    c.ranges.clear();
    if (std::find(changed_order_.begin(), changed_order_.end(), name) == changed_order_.end()) {
      changed_order_.push_back(name);
    }
  } else if (first) {
    c.found_size = c.size = inner_file->size().value_or(0);
  }
  file = std::make_unique<RecordedFile>(*this, std::move(inner_file), name);
  return opened;
}

storage::Status PlanRecorder::remove(const std::string& name) {
  if (!own_file(name)) moves_.push_back("remove " + name);
  return ForwardingFileSystem::remove(name);
}

storage::Status PlanRecorder::rename(const std::string& from, const std::string& to) {
  if (!own_file(from) && !own_file(to)) moves_.push_back("rename " + from + " " + to);
  return ForwardingFileSystem::rename(from, to);
}

void PlanRecorder::read_seen(const std::string& name, std::uint64_t size) {
  // A file the run made holds only what it wrote there: there is nothing to read.
  // The floor reads before it writes: what a game file held when the run found it.
  auto at = files_.find(name);
  if (at != files_.end() && at->second.created) return;
  for (const auto& r : reads_) {
    if (r.first == name) return;
  }
  // The found size is used because the run may have grown the file before its first read: one
  // found at 372 bytes and appended to 558 is still noted as 372.
  reads_.emplace_back(name, at != files_.end() ? at->second.found_size : size);
}

PlanRecorder::Changes& PlanRecorder::changes(const std::string& name) {
  if (std::find(changed_order_.begin(), changed_order_.end(), name) == changed_order_.end()) {
    changed_order_.push_back(name);
  }
  return files_[name];
}

void PlanRecorder::add_range(Changes& c, std::uint64_t start, std::uint64_t end) {
  // Joins [start, end) with every range it overlaps or touches.
  auto at = c.ranges.upper_bound(start);
  // Since the ranges are apart, only the last one starting at or before start can reach it. Adding
  // 20..30 to 10..20 and 30..40 first takes in 10..20, then the loop below takes in 30..40,
  // leaving 10..40.
  if (at != c.ranges.begin()) {
    auto before = std::prev(at);
    if (before->second >= start) {
      start = before->first;
      end = std::max(end, before->second);
      at = c.ranges.erase(before);
    }
  }
  while (at != c.ranges.end() && at->first <= end) {
    end = std::max(end, at->second);
    at = c.ranges.erase(at);
  }
  c.ranges.emplace(start, end);
}

void PlanRecorder::write_seen(const std::string& name, std::uint64_t offset, const char* bytes,
                              std::size_t n, const char* before, std::size_t before_n) {
  Changes* c = nullptr;
  std::size_t i = 0;
  while (i < n) {
    // Skips bytes that keep their value. Bytes at or past before_n have no old value and always
    // count as changed.
    if (i < before_n && bytes[i] == before[i]) {
      ++i;
      continue;
    }
    std::size_t run = i;
    while (run < n && (run >= before_n || bytes[run] != before[run])) ++run;
    // The file is looked up at its first changed byte, so a write that changes nothing does not
    // put it in changed_order_.
    if (!c) c = &changes(name);
    add_range(*c, offset + i, offset + run);
    i = run;
  }
  // The length grows even when no byte differs, but a write of no bytes does not extend a file.
  if (n > 0) {
    Changes& f = files_[name];
    f.size = std::max<std::uint64_t>(f.size, offset + n);
  }
}

void PlanRecorder::cut_seen(const std::string& name, std::uint64_t length) {
  Changes& c = files_[name];
  if (length >= c.size) {
    c.size = length;
    return;
  }
  c.size = length;
  changes(name);
  // Changes past the cut are dropped and a range across it is trimmed: with 100..200 and 300..400,
  // a cut to 150 leaves 100..150.
  auto at = c.ranges.lower_bound(length);
  if (at != c.ranges.begin() && std::prev(at)->second > length) std::prev(at)->second = length;
  c.ranges.erase(at, c.ranges.end());
}

void PlanRecorder::lock_seen(const std::string& name) {
  if (std::find(locks_.begin(), locks_.end(), name) == locks_.end()) locks_.push_back(name);
}

std::vector<PlanStep> PlanRecorder::steps() const {
  std::vector<PlanStep> plan;
  for (const std::string& name : locks_) plan.push_back({"lock " + name});
  for (const auto& [name, size] : reads_) {
    plan.push_back({"read " + name + " " + std::to_string(size)});
  }
  // What changed: the files with changed bytes or cut short, and the files the run made.
  std::vector<std::string> changed;
  std::uint64_t journal = kJournalHead;
  for (const std::string& name : changed_order_) {
    const Changes& c = files_.at(name);
    // A file the run made has found_size 0, so only emptied can mark it as cut.
    bool cut = c.emptied || c.size < c.found_size;
    // A file stays in changed_order_ even if a later cut dropped all its ranges, for example an
    // append cut back to the found length; it needs no step.
    if (c.ranges.empty() && !cut && !c.created) continue;
    changed.push_back(name);
    if (cut) journal += kRangeHead;
    for (const auto& [start, end] : joined(c.ranges, kRangeHead)) {
      journal += kRangeHead + (end - start);
    }
  }
  if (changed.empty() && moves_.empty()) return plan;
  const std::string jnl = storage::kJournalName;
  plan.push_back({"create " + jnl});
  // New files are created before the first syncdir, so that one sync covers their names as well as
  // the journal's.
  for (const std::string& name : changed) {
    if (files_.at(name).created) plan.push_back({"create " + name});
  }
  plan.push_back({"write " + jnl + " 0 " + std::to_string(journal)});
  plan.push_back({"sync " + jnl});
  plan.push_back({"syncdir"});
  for (const std::string& name : changed) {
    // joined takes gaps up to and including its limit, so less than kWriteGap means passing one
    // less: ranges 4095 bytes apart share a write, 4096 apart do not.
    for (const auto& [start, end] : joined(files_.at(name).ranges, kWriteGap - 1)) {
      plan.push_back(
          {"write " + name + " " + std::to_string(start) + " " + std::to_string(end - start)});
    }
  }
  for (const std::string& name : changed) {
    const Changes& c = files_.at(name);
    if (!c.created && c.size < c.found_size) {
      plan.push_back({"truncate " + name + " " + std::to_string(c.size)});
    }
  }
  // These syncs must come before the journal's removal: until they are done, the journal is the
  // only copy of the changes sure to survive a crash.
  for (const std::string& name : changed) plan.push_back({"sync " + name});
  for (const std::string& move : moves_) plan.push_back({move});
  plan.push_back({"remove " + jnl});
  plan.push_back({"syncdir"});
  return plan;
}

std::vector<PlanStep> plan_floor(const std::string& dir, int& exit_status) {
  std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir);
  PlanRecorder recorder(*real);
  CountingBuffer out_bytes, err_bytes;
  std::ostream out(&out_bytes), err(&err_bytes);
  {
    // The context ends with this block, so whatever its destruction does through the recorder or
    // the streams is in before the steps and counts are taken.
    context::RunContext ctx(recorder, out, err);
    exit_status = run::run_orvantis(ctx, {"maint"});
  }
  out.flush();
  err.flush();
  std::vector<PlanStep> plan = recorder.steps();
  plan.push_back({"out " + std::to_string(out_bytes.count)});
  plan.push_back({"err " + std::to_string(err_bytes.count)});
  return plan;
}

}  // namespace bench
