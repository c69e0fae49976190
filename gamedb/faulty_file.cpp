// Call counting and fault injection over the file layer.
#include "gamedb/faulty_file.h"

namespace gamedb {
namespace {

// Wraps an open file so that its operations, except regular, first ask the owning
// FaultyFileSystem's pass whether to go ahead. Files and file system share one call counter, so a
// failure number counts calls across all of them in the order made. The wrapper owns the inner
// file but only refers to fs_, which must outlive it.
class FaultyFile : public File {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> inner, std::string name)
      : fs_(fs), inner_(std::move(inner)), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!fs_.pass(describe("read", offset, n))) {
      // A short read: half of what was asked, as a damaged or truncated file would give.
      if (n < 2 || fs_.crashing()) return -1;
      // With n = 7 at most 3 bytes are read; the caller sees a short count, not an error.
      long got = inner_->read_at(offset, buf, n / 2);
      return got < 0 ? -1 : got;
    }
    return inner_->read_at(offset, buf, n);
  }
  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!fs_.pass(describe("write", offset, n))) return false;  // nothing written
    return inner_->write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override {
    if (!fs_.pass("size " + name_)) return std::nullopt;
    return inner_->size();
  }
  bool truncate(std::uint64_t length) override {
    if (!fs_.pass("truncate " + name_)) return false;
    return inner_->truncate(length);
  }
  bool sync() override {
    if (!fs_.pass("sync " + name_)) return false;
    return inner_->sync();
  }
  bool try_lock() override {
    if (!fs_.pass("lock " + name_)) return false;
    return inner_->try_lock();
  }
  // Not counted or logged, so asking this never shifts the number of a later call.
  bool regular() override { return inner_->regular(); }

 private:
  std::string describe(const char* op, std::uint64_t offset, std::size_t n) const {
    // A 128-byte write at offset 256 of f.dat gives "write f.dat 128@256".
    return std::string(op) + " " + name_ + " " + std::to_string(n) + "@" +
           std::to_string(offset);
  }
  FaultyFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::string name_;
};

}  // namespace

bool FaultyFileSystem::pass(const std::string& what) {
  ++calls_;
  // Logged before the verdict, so the failing call appears too.
  if (keep_log_) log_.push_back(what);
  if (fail_at_ == 0) return true;
  if (mode_ == Mode::kFailOne) return calls_ != fail_at_;
  // Once reached, the failure lasts: with fail_at_ 3, calls 1 and 2 pass and every later one
  // fails.
  return calls_ < fail_at_;
}

std::unique_ptr<File> FaultyFileSystem::open(const std::string& name, OpenMode mode) {
  if (!pass("open " + name)) {
    open_failure_ = "an injected failure";
    return nullptr;
  }
  std::unique_ptr<File> inner = inner_.open(name, mode);
  // Copied after a successful open too, so an earlier injected reason does not linger.
  open_failure_ = inner_.open_failure();
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(inner), name);
}

bool FaultyFileSystem::remove(const std::string& name) {
  return pass("remove " + name) && inner_.remove(name);
}

bool FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  return pass("rename " + from + " " + to) && inner_.rename(from, to);
}

bool FaultyFileSystem::exists(const std::string& name) {
  // An injected failure looks the same as a missing file.
  return pass("exists " + name) && inner_.exists(name);
}

bool FaultyFileSystem::sync_dir() { return pass("syncdir") && inner_.sync_dir(); }

}  // namespace gamedb
