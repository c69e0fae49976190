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

// The bytes of page p of a held node: from memory, else the real file's below real_end (zeros
// where it ends sooner) and zeros past it. False when the real file cannot be read.
bool read_page(OverlayFileSystem::Node& n, std::uint64_t p, char* out) {
  using Node = OverlayFileSystem::Node;
  if (auto it = n.pages.find(p); it != n.pages.end()) {
    std::memcpy(out, it->second.data(), Node::kPage);
    return true;
  }
  std::memset(out, 0, Node::kPage);
  const std::uint64_t at = p * Node::kPage;
  if (at >= n.real_end || !n.backing) return true;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(Node::kPage, n.real_end - at));
  return n.backing->read_at(at, out, want) >= 0;
}

// A file seen through the overlay. real is the real file's handle (null for a file the run
// made, or one renamed here): it answers the lock, the identity and whether the file is
// regular, and gives the bytes until the first write makes the node held.
class OverlayFile : public File {
 public:
  using Node = OverlayFileSystem::Node;
  OverlayFile(OverlayFileSystem& fs, std::shared_ptr<Node> node, std::unique_ptr<File> real,
              bool writable)
      : fs_(fs), node_(std::move(node)), real_(std::move(real)), writable_(writable) {}
  // A destructor has no one to tell; an overlay's close reports nothing that was written.
  ~OverlayFile() override { (void)close(); }

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!node_) return -1;
    if (!node_->held) return real_ ? real_->read_at(offset, buf, n) : -1;
    Node& f = *node_;
    if (offset >= f.length) return 0;
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(n, f.length - offset));
    char page[Node::kPage];
    for (std::size_t done = 0; done < got;) {
      const std::uint64_t at = offset + done;
      const std::uint64_t p = at / Node::kPage;
      const auto in = static_cast<std::size_t>(at % Node::kPage);
      const std::size_t piece = std::min<std::size_t>(got - done, Node::kPage - in);
      if (auto it = f.pages.find(p); it != f.pages.end()) {
        std::memcpy(static_cast<char*>(buf) + done, it->second.data() + in, piece);
      } else {
        if (!read_page(f, p, page)) return -1;
        std::memcpy(static_cast<char*>(buf) + done, page + in, piece);
      }
      done += piece;
    }
    return static_cast<long>(got);
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!node_ || !writable_) return Status::error("write", kClosed);
    if (!fs_.hold(*node_)) return Status::error("write", "the file cannot be read");
    Node& f = *node_;
    for (std::size_t done = 0; done < n;) {
      const std::uint64_t at = offset + done;
      const std::uint64_t p = at / Node::kPage;
      const auto in = static_cast<std::size_t>(at % Node::kPage);
      const std::size_t piece = std::min<std::size_t>(n - done, Node::kPage - in);
      auto it = f.pages.find(p);
      if (it == f.pages.end()) {
        std::string page(Node::kPage, '\0');
        if (!read_page(f, p, page.data())) return Status::error("write", "the file cannot be read");
        it = f.pages.emplace(p, std::move(page)).first;
      }
      std::memcpy(it->second.data() + in, static_cast<const char*>(buf) + done, piece);
      done += piece;
    }
    f.length = std::max<std::uint64_t>(f.length, offset + n);
    return {};
  }
  std::optional<std::uint64_t> size() override {
    if (!node_) return std::nullopt;
    if (!node_->held) return real_ ? real_->size() : std::nullopt;
    return node_->length;
  }
  Status truncate(std::uint64_t length) override {
    if (!node_ || !writable_) return Status::error("truncate", kClosed);
    if (!fs_.hold(*node_)) return Status::error("truncate", "the file cannot be read");
    Node& f = *node_;
    if (length < f.length) {
      // What lies past the new end is gone: a later growth brings zeros there.
      f.pages.erase(f.pages.lower_bound((length + Node::kPage - 1) / Node::kPage), f.pages.end());
      if (auto it = f.pages.find(length / Node::kPage); it != f.pages.end()) {
        const auto in = static_cast<std::size_t>(length % Node::kPage);
        std::memset(it->second.data() + in, 0, Node::kPage - in);
      }
      f.real_end = std::min(f.real_end, length);
    }
    f.length = length;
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
    if (real_) (void)real_->close();
    real_.reset();
    return {};
  }

 private:
  OverlayFileSystem& fs_;
  std::shared_ptr<Node> node_;  // null once closed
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
    // Made (or emptied) now: nothing of a real file below counts any more.
    n->held = true;
    n->length = n->real_end = 0;
    n->pages.clear();
    n->backing.reset();
    file = std::make_unique<OverlayFile>(*this, n, nullptr, true);
    return {};
  }
  if (!n) return Status::not_found("open " + name, kNoFile);
  if (n->held || n->real_name.empty()) {
    // A file the run made or has written: the node holds what it is. A real one at this name
    // is still opened in the directory for its lock and identity.
    std::unique_ptr<File> real;
    if (!n->real_name.empty() && n->real_name == name) {
      if (Status s = inner().open(name, mode, real); !s.ok()) return s;
    }
    file = std::make_unique<OverlayFile>(*this, n, std::move(real), mode == OpenMode::kUpdate);
    return {};
  }
  std::unique_ptr<File> real;
  if (Status s = inner().open(n->real_name, mode, real); !s.ok()) return s;
  file = std::make_unique<OverlayFile>(*this, n, std::move(real), mode == OpenMode::kUpdate);
  return {};
}

bool OverlayFileSystem::hold(Node& n) {
  if (n.held) return true;
  std::unique_ptr<File> backing = inner().open(n.real_name, OpenMode::kRead);
  const std::optional<std::uint64_t> size = backing ? backing->size() : std::nullopt;
  if (!size) return false;
  n.backing = std::move(backing);
  n.length = n.real_end = *size;
  n.held = true;
  return true;
}

std::optional<std::string> OverlayFileSystem::held_bytes(Node& n) {
  std::string out(static_cast<std::size_t>(n.length), '\0');
  char page[Node::kPage];
  for (std::uint64_t at = 0; at < n.length; at += Node::kPage) {
    if (!read_page(n, at / Node::kPage, page)) return std::nullopt;
    std::memcpy(out.data() + at, page,
                static_cast<std::size_t>(std::min<std::uint64_t>(Node::kPage, n.length - at)));
  }
  return out;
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
      if (inner().exists(name)) out[name].before = std::string();
      continue;
    }
    // A real file neither written nor renamed is as it was: not read.
    if (!n->held && n->real_name == name) continue;
    if (n->held && n->length > kMostInMemory) {
      c.too_long = true;
      c.moved_length = n->length;
      out[name] = std::move(c);
      continue;
    }
    if (inner().exists(name)) c.before = real_bytes(name);
    if (!n->held) {
      // A real file renamed and never written: its length is all that is told of it.
      std::unique_ptr<File> f = inner().open(n->real_name, OpenMode::kRead);
      const std::optional<std::uint64_t> size = f ? f->size() : std::nullopt;
      c.moved_from = n->real_name;
      c.moved_length = size.value_or(0);
      out[name] = std::move(c);
      continue;
    }
    c.after = held_bytes(*n);
    if (c.before != c.after) out[name] = std::move(c);
  }
  return out;
}

}  // namespace storage
