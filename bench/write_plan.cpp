// Writing down the floor of a run: a file system wrapper that notes the reads, the changing
// writes and the syncs, renames and locks of one in-process run of `orvantis maint`.
#include "bench/write_plan.h"

#include <algorithm>
#include <cstring>
#include <streambuf>

#include "driver/run.h"

namespace bench {
namespace {

constexpr const char* kMessageBase = "gxsmf.dat";

class RecordedFile : public storage::ForwardingFile {
 public:
  RecordedFile(PlanRecorder& plan, std::unique_ptr<storage::File> inner, std::string name)
      : ForwardingFile(std::move(inner)), plan_(plan), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::optional<std::uint64_t> length = inner().size();
    if (length) plan_.read_seen(name_, *length);
    return inner().read_at(offset, buf, n);
  }
  storage::Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    // A write that stores the bytes the file already holds changes nothing.
    std::vector<char> before(n);
    long got = inner().read_at(offset, before.data(), n);
    if (got != static_cast<long>(n) || std::memcmp(before.data(), buf, n) != 0) {
      plan_.write_seen(name_, offset, n);
    }
    return inner().write_at(offset, buf, n);
  }
  storage::Status truncate(std::uint64_t length) override {
    plan_.step("truncate " + name_ + " " + std::to_string(length));
    return inner().truncate(length);
  }
  storage::Status sync() override {
    plan_.step("sync " + name_);
    return inner().sync();
  }
  bool try_lock() override {
    plan_.step("lock " + name_);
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
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::uint64_t>(n);
    return n;
  }
};

}  // namespace

storage::Status PlanRecorder::open(const std::string& name, storage::OpenMode mode,
                                   std::unique_ptr<storage::File>& file) {
  std::unique_ptr<storage::File> inner;
  storage::Status opened = ForwardingFileSystem::open(name, mode, inner);
  file.reset();
  if (!inner) return opened;
  if (mode == storage::OpenMode::kCreate) step("create " + name);
  if (name == kMessageBase && !messages_seen_) {
    messages_at_start_ = inner->size().value_or(0);
    messages_seen_ = true;
  }
  file = std::make_unique<RecordedFile>(*this, std::move(inner), name);
  return opened;
}

storage::Status PlanRecorder::remove(const std::string& name) {
  step("remove " + name);
  return storage::ForwardingFileSystem::remove(name);
}

storage::Status PlanRecorder::rename(const std::string& from, const std::string& to) {
  step("rename " + from + " " + to);
  return storage::ForwardingFileSystem::rename(from, to);
}

storage::Status PlanRecorder::sync_dir() {
  step("syncdir");
  return storage::ForwardingFileSystem::sync_dir();
}

void PlanRecorder::read_seen(const std::string& name, std::uint64_t size) {
  // Commands are served after the message base is read: what was written before belongs to
  // no command.
  if (name == kMessageBase) flush(false);
  if (std::find(read_.begin(), read_.end(), name) != read_.end()) return;
  read_.push_back(name);
  step("read " + name + " " + std::to_string(size));
}

void PlanRecorder::write_seen(const std::string& name, std::uint64_t offset, std::size_t n) {
  command_.push_back({name, offset, n});
  // A reply written over its command ends the command; an appended message (a notice of
  // debt collection) ends what was written before it, which is no command's.
  if (name == kMessageBase) flush(offset < messages_at_start_);
}

void PlanRecorder::step(const std::string& line) {
  flush(false);
  steps_.push_back({line});
}

void PlanRecorder::flush(bool merge) {
  std::vector<Write> done;
  for (const Write& w : command_) {
    auto same = [&](const Write& d) {
      return d.name == w.name && d.offset == w.offset && d.n == w.n;
    };
    if (merge && std::any_of(done.begin(), done.end(), same)) continue;
    done.push_back(w);
  }
  command_.clear();
  for (const Write& w : done) {
    steps_.push_back(
        {"write " + w.name + " " + std::to_string(w.offset) + " " + std::to_string(w.n)});
  }
}

std::vector<PlanStep> PlanRecorder::steps() {
  flush(false);
  return steps_;
}

std::vector<PlanStep> plan_floor(const std::string& dir, int& exit_status) {
  std::unique_ptr<storage::FileSystem> real = storage::make_real_file_system(dir);
  PlanRecorder recorder(*real);
  CountingBuffer out_bytes, err_bytes;
  std::ostream out(&out_bytes), err(&err_bytes);
  {
    context::RunContext ctx(recorder, out, err);
    exit_status = driver::run_orvantis(ctx, {"maint"});
  }
  out.flush();
  err.flush();
  std::vector<PlanStep> plan = recorder.steps();
  plan.push_back({"out " + std::to_string(out_bytes.count)});
  plan.push_back({"err " + std::to_string(err_bytes.count)});
  return plan;
}

}  // namespace bench
