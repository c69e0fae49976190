// Call counting and fault injection over datatrim's file layer.
#include "datatrim/faulty_disk.h"

namespace datatrim {
namespace {

// Routes file and directory calls through one counter before they may reach the wrapped disk. A
// file opened through FaultyDisk comes back inside a FaultyFile that refers to that disk, so calls
// on the disk and on its open files share one log and one numbering. pass records a call and
// decides its fate; a refused call gives the failure value of its contract. The disk must outlive
// the files it opened, as they call back into it.
class FaultyFile : public ForwardingDiskFile {
 public:
  FaultyFile(FaultyDisk& disk, std::unique_ptr<DiskFile> inner, std::string name)
      : ForwardingDiskFile(std::move(inner)), disk_(disk), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!disk_.pass("read " + name_)) {
      // A short read: half of what was asked, as a damaged file would give.
      if (n < 2 || disk_.crashing()) return -1;
      // Asking for 10 bytes reads at most 5. For n of 1 the half would be 0, which reads as the
      // end of the file, so below 2 the answer is -1.
      return inner().read_at(offset, buf, n / 2);
    }
    return inner().read_at(offset, buf, n);
  }
  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    return disk_.pass("write " + name_) && inner().write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override {
    if (!disk_.pass("size " + name_)) return std::nullopt;
    return inner().size();
  }
  bool sync() override { return disk_.pass("sync " + name_) && inner().sync(); }
  bool try_lock() override { return disk_.pass("lock " + name_) && inner().try_lock(); }
  std::optional<FileIdentity> identity() override {
    if (!disk_.pass("identity " + name_)) return std::nullopt;
    return inner().identity();
  }
  bool close() override {
    if (!disk_.pass("close " + name_)) {
      // A failed close still gives the file up, as the operating system's does.
      if (!disk_.crashing()) inner().close();
      // In a crash the wrapped file stays open, and keeps its lock, until this object is
      // destroyed.
      return false;
    }
    return inner().close();
  }

 private:
  FaultyDisk& disk_;
  std::string name_;
};

}  // namespace

// Logs before deciding, so calls() already includes this call. With fail_at_ 3, kFailOne refuses
// call 3 alone and kCrashFrom refuses 3, 4 and so on.
bool FaultyDisk::pass(const std::string& what) {
  log_.push_back(what);
  if (fail_at_ == 0) return true;
  if (mode_ == Mode::kFailOne) return calls() != fail_at_;
  return calls() < fail_at_;
}

std::unique_ptr<DiskFile> FaultyDisk::open(const std::string& name, OpenMode mode) {
  if (!pass("open " + name)) {
    open_failure_ = "an injected failure";
    return nullptr;
  }
  std::unique_ptr<DiskFile> file = inner().open(name, mode);
  // Copied on success too, so the text of an earlier injected failure does not linger.
  open_failure_ = inner().open_failure();
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(file), name);
}

bool FaultyDisk::exists(const std::string& name) {
  return pass("exists " + name) && inner().exists(name);
}

bool FaultyDisk::remove(const std::string& name) {
  return pass("remove " + name) && inner().remove(name);
}

bool FaultyDisk::rename(const std::string& from, const std::string& to) {
  return pass("rename " + from + " " + to) && inner().rename(from, to);
}

bool FaultyDisk::sync_dir() { return pass("syncdir") && inner().sync_dir(); }

std::optional<FileIdentity> FaultyDisk::identity(const std::string& name) {
  if (!pass("identity " + name)) return std::nullopt;
  return inner().identity(name);
}

// A whole replace makes six counted calls (owner, open, sync, close, rename, syncdir), so fail_at
// can stop it at each step.
bool FaultyDisk::copy_owner(const std::string& from, const std::string& to) {
  return pass("owner " + from + " " + to) && inner().copy_owner(from, to);
}

}  // namespace datatrim
