// The dry run's file system: the real directory beneath, every write in memory.
#include "storage/overlay_file_system.h"

#include <algorithm>
#include <cstring>

#include "storage/handle_lock.h"

namespace storage {
namespace {

// The reasons of the overlay's own failures, in the words a real system would use.
const char* const kNoFile = "No such file or directory";
const char* const kClosed = "Bad file descriptor";

// A file seen through the overlay. real is the real file's handle (null for a file the run
// made): it answers the lock, the identity and whether the file is regular, and gives the
// bytes until the first write loads them into the node.
class OverlayFile : public File {
 public:
  OverlayFile(std::shared_ptr<OverlayFileSystem::Node> node, std::unique_ptr<File> real,
              bool writable)
      : node_(std::move(node)), real_(std::move(real)), writable_(writable) {}
  ~OverlayFile() override { close(); }

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!node_) return -1;
    if (!node_->memory) return real_->read_at(offset, buf, n);
    const std::string& b = *node_->memory;
    if (offset >= b.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, b.size() - offset);
    std::memcpy(buf, b.data() + offset, got);
    return static_cast<long>(got);
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!node_ || !writable_) return Status::error("write", kClosed);
    if (!load()) return Status::error("write", "the file cannot be read into memory");
    std::string& b = *node_->memory;
    if (b.size() < offset + n) b.resize(offset + n, '\0');
    std::memcpy(b.data() + offset, buf, n);
    return {};
  }
  std::optional<std::uint64_t> size() override {
    if (!node_) return std::nullopt;
    if (!node_->memory) return real_->size();
    return node_->memory->size();
  }
  Status truncate(std::uint64_t length) override {
    if (!node_ || !writable_) return Status::error("truncate", kClosed);
    if (!load()) return Status::error("truncate", "the file cannot be read into memory");
    node_->memory->resize(length, '\0');
    return {};
  }
  Status sync() override {
    if (!node_) return Status::error("sync", kClosed);
    return {};
  }
  bool try_lock() override {
    if (!node_) return false;
    if (real_) return real_->try_lock();
    return lock_.take(node_->locked);
  }
  std::optional<FileIdentity> identity() override {
    if (!node_) return std::nullopt;
    if (real_) return real_->identity();
    return FileIdentity{~std::uint64_t{0}, node_->serial};
  }
  bool regular() override { return !real_ || real_->regular(); }
  Status close() override {
    if (!node_) return Status::error("close", kClosed);
    lock_.release(node_->locked);
    node_.reset();
    // The real file was only read: its close has nothing to report.
    if (real_) real_->close();
    real_.reset();
    return {};
  }

 private:
  // Brings the real file's bytes into memory before its first change: not those of a file
  // longer than memory holds (a game file made sparse to any length).
  bool load() {
    if (node_->memory) return true;
    const std::optional<std::uint64_t> size = real_->size();
    if (!size || *size > OverlayFileSystem::kMostInMemory) return false;
    std::optional<std::string> bytes = read_all(*real_);
    if (!bytes) return false;
    node_->memory = std::move(*bytes);
    return true;
  }

  std::shared_ptr<OverlayFileSystem::Node> node_;  // null once closed
  std::unique_ptr<File> real_;
  bool writable_;
  HandleLock lock_;
};

}  // namespace

std::shared_ptr<OverlayFileSystem::Node> OverlayFileSystem::node(const std::string& name) {
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  if (!inner().exists(name)) return nullptr;
  auto n = std::make_shared<Node>();
  n->real_name = name;
  names_[name] = n;
  return n;
}

std::optional<std::string> OverlayFileSystem::real_bytes(const std::string& real_name) {
  std::unique_ptr<File> f = inner().open(real_name, OpenMode::kRead);
  if (!f) return std::nullopt;
  // Memory holds a file of a game's size, not one made sparse to any length.
  const std::optional<std::uint64_t> size = f->size();
  if (!size || *size > kMostInMemory) return std::nullopt;
  return read_all(*f);
}

Status OverlayFileSystem::open(const std::string& name, OpenMode mode,
                               std::unique_ptr<File>& file) {
  file.reset();
  std::shared_ptr<Node> n = node(name);
  if (creates(mode)) {
    if (!plain_name(name)) return Status::error("open " + name, kRefusedName);
    if (!n) {
      n = std::make_shared<Node>();
      n->serial = next_serial_++;
      names_[name] = n;
    }
    n->memory = std::string();
    file = std::make_unique<OverlayFile>(n, nullptr, true);
    return {};
  }
  if (!n) return Status::not_found("open " + name, kNoFile);
  if (n->memory || n->real_name.empty()) {
    // A file the run made or has written: only memory holds it now. A real one is still
    // opened in the directory for its lock and identity.
    std::unique_ptr<File> real;
    if (!n->real_name.empty() && n->real_name == name) {
      if (Status s = inner().open(name, mode, real); !s) return s;
    }
    file = std::make_unique<OverlayFile>(n, std::move(real), mode == OpenMode::kUpdate);
    return {};
  }
  std::unique_ptr<File> real;
  if (Status s = inner().open(n->real_name, mode, real); !s) return s;
  file = std::make_unique<OverlayFile>(n, std::move(real), mode == OpenMode::kUpdate);
  return {};
}

Status OverlayFileSystem::remove(const std::string& name) {
  if (!node(name)) return Status::not_found("remove " + name, kNoFile);
  names_[name] = nullptr;
  return {};
}

Status OverlayFileSystem::rename(const std::string& from, const std::string& to) {
  const std::string what = "rename " + from + " to " + to;
  std::shared_ptr<Node> n = node(from);
  if (!n) return Status::not_found(what, kNoFile);
  if (!plain_name(to)) return Status::error(what, kRefusedName);
  // The file moves to another name; until it is written it is read where it really is.
  if (n->serial == 0) n->serial = next_serial_++;
  names_[to] = n;
  names_[from] = nullptr;
  return {};
}

bool OverlayFileSystem::exists(const std::string& name) { return node(name) != nullptr; }

std::optional<FileIdentity> OverlayFileSystem::identity(const std::string& name) {
  std::shared_ptr<Node> n = node(name);
  if (!n) return std::nullopt;
  if (!n->real_name.empty()) return inner().identity(n->real_name);
  return FileIdentity{~std::uint64_t{0}, n->serial};
}

Status OverlayFileSystem::copy_owner(const std::string& from, const std::string& to, Permissions) {
  // Owners are the real files' and stay so; the run asks only that to exists.
  if (!node(to)) return Status::not_found("give " + to + " the owner of " + from, kNoFile);
  return {};
}

std::map<std::string, OverlayFileSystem::Change> OverlayFileSystem::changes() {
  std::map<std::string, Change> out;
  for (const auto& [name, n] : names_) {
    Change c;
    if (!n) {
      if (inner().exists(name)) out[name] = Change{std::string(), std::nullopt};
      continue;
    }
    // A real file neither written nor renamed is as it was: not read.
    if (!n->memory && n->real_name == name) continue;
    if (inner().exists(name)) c.before = real_bytes(name);
    if (!n->memory) {
      // A real file renamed and never written: its length is all that is told of it.
      std::unique_ptr<File> f = inner().open(n->real_name, OpenMode::kRead);
      const std::optional<std::uint64_t> size = f ? f->size() : std::nullopt;
      c.moved_from = n->real_name;
      c.moved_length = size.value_or(0);
      out[name] = std::move(c);
      continue;
    }
    c.after = n->memory ? n->memory : real_bytes(n->real_name);
    if (c.before != c.after) out[name] = std::move(c);
  }
  return out;
}

}  // namespace storage
