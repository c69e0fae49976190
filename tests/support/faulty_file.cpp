// Call counting and fault injection over the file layer.
#include "tests/support/faulty_file.h"

namespace storage {
namespace {

class FaultyFile : public ForwardingFile {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> inner, std::string name)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!fs_.pass(describe("read", offset, n))) {
      // A short read: half of what was asked, as a damaged or truncated file would give.
      if (n < 2 || fs_.crashing()) return -1;
      long got = inner().read_at(offset, buf, n / 2);
      return got < 0 ? -1 : got;
    }
    return inner().read_at(offset, buf, n);
  }
  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!fs_.pass(describe("write", offset, n))) {
      if (fs_.short_writes()) write_part(offset, buf, n);
      return false;
    }
    return inner().write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override {
    if (!fs_.pass("size " + name_)) return std::nullopt;
    return inner().size();
  }
  bool truncate(std::uint64_t length) override {
    return fs_.pass("truncate " + name_) && inner().truncate(length);
  }
  bool sync() override { return fs_.pass("sync " + name_) && inner().sync(); }
  bool try_lock() override { return fs_.pass("lock " + name_) && inner().try_lock(); }
  std::optional<FileIdentity> identity() override {
    if (!fs_.pass("identity " + name_)) return std::nullopt;
    return inner().identity();
  }
  bool close() override {
    if (!fs_.pass("close " + name_)) {
      // A failed close still gives the file up, as the operating system's does.
      if (!fs_.crashing()) inner().close();
      return false;
    }
    return inner().close();
  }

 private:
  // A full disk refuses new space only: of a write that makes the file longer, what falls
  // inside the file and half of the rest arrive; a write inside the file writes nothing.
  void write_part(std::uint64_t offset, const void* buf, std::size_t n) {
    std::optional<std::uint64_t> end = inner().size();
    if (!end || offset + n <= *end) return;
    std::size_t inside = *end > offset ? static_cast<std::size_t>(*end - offset) : 0;
    inner().write_at(offset, buf, inside + (n - inside) / 2);
  }
  std::string describe(const char* op, std::uint64_t offset, std::size_t n) const {
    return std::string(op) + " " + name_ + " " + std::to_string(n) + "@" +
           std::to_string(offset);
  }
  FaultyFileSystem& fs_;
  std::string name_;
};

}  // namespace

bool FaultyFileSystem::pass(const std::string& what) {
  ++calls_;
  if (keep_log_) log_.push_back(what);
  if (fail_at_ == 0) return true;
  if (mode_ != Mode::kCrashFrom) return calls_ != fail_at_;
  return calls_ < fail_at_;
}

std::unique_ptr<File> FaultyFileSystem::open(const std::string& name, OpenMode mode) {
  if (!pass("open " + name)) {
    open_failure_ = "an injected failure";
    return nullptr;
  }
  std::unique_ptr<File> file = inner().open(name, mode);
  open_failure_ = inner().open_failure();
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(file), name);
}

bool FaultyFileSystem::remove(const std::string& name) {
  return pass("remove " + name) && inner().remove(name);
}

bool FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  return pass("rename " + from + " " + to) && inner().rename(from, to);
}

bool FaultyFileSystem::exists(const std::string& name) {
  return pass("exists " + name) && inner().exists(name);
}

bool FaultyFileSystem::sync_dir() { return pass("syncdir") && inner().sync_dir(); }

std::optional<FileIdentity> FaultyFileSystem::identity(const std::string& name) {
  if (!pass("identity " + name)) return std::nullopt;
  return inner().identity(name);
}

bool FaultyFileSystem::copy_owner(const std::string& from, const std::string& to) {
  return pass("owner " + from + " " + to) && inner().copy_owner(from, to);
}

bool FaultyFileSystem::make_dir(const std::string& name, const std::string& like,
                                std::string* why) {
  if (pass("mkdir " + name)) return inner().make_dir(name, like, why);
  if (why) *why = "an injected failure";
  return false;
}

std::optional<std::vector<FolderEntry>> FaultyFileSystem::list_dir(const std::string& name) {
  if (!pass("list " + name)) return std::nullopt;
  return inner().list_dir(name);
}

bool FaultyFileSystem::remove_dir(const std::string& name) {
  return pass("rmdir " + name) && inner().remove_dir(name);
}

bool FaultyFileSystem::sync_folder(const std::string& name) {
  return pass("syncdir " + name) && inner().sync_folder(name);
}

Copied FaultyFileSystem::copy_file(const std::string& from, const std::string& to,
                                   std::string* why) {
  if (pass("copy " + from + " " + to)) return inner().copy_file(from, to, why);
  if (why) *why = "an injected failure";
  return Copied::kFailed;
}

}  // namespace storage
