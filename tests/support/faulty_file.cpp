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
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (Status s = fs_.check(describe("write", offset, n)); !s.ok()) {
      if (fs_.short_writes()) write_part(offset, buf, n);
      return s;
    }
    return inner().write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override {
    if (!fs_.pass("size " + name_)) return std::nullopt;
    return inner().size();
  }
  Status truncate(std::uint64_t length) override {
    if (Status s = fs_.check("truncate " + name_); !s.ok()) return s;
    return inner().truncate(length);
  }
  Status sync() override {
    if (Status s = fs_.check("sync " + name_); !s.ok()) return s;
    return inner().sync();
  }
  bool try_lock() override { return fs_.pass("lock " + name_) && inner().try_lock(); }
  std::optional<FileIdentity> identity() override {
    if (!fs_.pass("identity " + name_)) return std::nullopt;
    return inner().identity();
  }
  Status close() override {
    if (Status s = fs_.check("close " + name_); !s.ok()) {
      // A failed close still gives the file up, as the operating system's does.
      if (!fs_.crashing()) (void)inner().close();  // the injected failure is the answer
      return s;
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
    (void)inner().write_at(offset, buf, inside + (n - inside) / 2);  // the write fails anyway
  }
  std::string describe(const char* op, std::uint64_t offset, std::size_t n) const {
    return std::string(op) + " " + name_ + " " + std::to_string(n) + "@" + std::to_string(offset);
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

Status FaultyFileSystem::check(const std::string& what) {
  if (pass(what)) return {};
  return Status::error(what, reason_);
}

Status FaultyFileSystem::open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) {
  file.reset();
  if (Status s = check("open " + name); !s.ok()) return s;
  Status opened = inner().open(name, mode, file);
  if (file) file = std::make_unique<FaultyFile>(*this, std::move(file), name);
  return opened;
}

Status FaultyFileSystem::remove(const std::string& name) {
  if (Status s = check("remove " + name); !s.ok()) return s;
  return inner().remove(name);
}

Status FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (Status s = check("rename " + from + " " + to); !s.ok()) return s;
  return inner().rename(from, to);
}

bool FaultyFileSystem::exists(const std::string& name) {
  return pass("exists " + name) && inner().exists(name);
}

Status FaultyFileSystem::sync_dir() {
  if (Status s = check("syncdir"); !s.ok()) return s;
  return inner().sync_dir();
}

std::optional<FileIdentity> FaultyFileSystem::identity(const std::string& name) {
  if (!pass("identity " + name)) return std::nullopt;
  return inner().identity(name);
}

Status FaultyFileSystem::copy_owner(const std::string& from, const std::string& to,
                                    Permissions permissions) {
  if (Status s = check("owner " + from + " " + to); !s.ok()) return s;
  return inner().copy_owner(from, to, permissions);
}

bool FaultyFileSystem::make_dir(const std::string& name, const std::string& like,
                                std::string* why) {
  if (pass("mkdir " + name)) return inner().make_dir(name, like, why);
  if (why) *why = reason_;
  return false;
}

std::optional<std::vector<FolderEntry>> FaultyFileSystem::list_dir(const std::string& name) {
  if (!pass("list " + name)) return std::nullopt;
  return inner().list_dir(name);
}

bool FaultyFileSystem::remove_dir(const std::string& name) {
  return pass("rmdir " + name) && inner().remove_dir(name);
}

Status FaultyFileSystem::remove_folder(const std::string& name) {
  if (Status s = check("rmfolder " + name); !s.ok()) return s;
  return inner().remove_folder(name);
}

std::optional<std::uint64_t> FaultyFileSystem::free_space(const std::string& name) {
  if (!pass("free " + name)) return std::nullopt;
  return inner().free_space(name);
}

bool FaultyFileSystem::sync_folder(const std::string& name) {
  return pass("syncdir " + name) && inner().sync_folder(name);
}

Copied FaultyFileSystem::copy_file(const std::string& from, const std::string& to,
                                   std::string* why) {
  if (pass("copy " + from + " " + to)) return inner().copy_file(from, to, why);
  if (why) *why = reason_;
  return Copied::kFailed;
}

}  // namespace storage
