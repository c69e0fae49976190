// The in-memory file system.
#include "tests/support/memory_file.h"

#include <algorithm>
#include <cstring>

#include "storage/handle_lock.h"

namespace storage {
namespace {

// The reasons of the memory's failures, in the words a real system would use.
const char* const kNoFile = "No such file or directory";
const char* const kClosed = "Bad file descriptor";

Status missing(const std::string& context) { return Status::not_found(context, kNoFile); }

// A handle on a node shared with the name table and other handles: writes show at once through
// each of them, and the bytes outlive a remove or a rename over. A null node_ is how the methods
// tell a closed handle.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}
  ~MemoryFile() override { (void)close(); }  // a memory file's close cannot fail

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!node_) return -1;
    const std::string& b = node_->bytes;
    // Past the end is a read of nothing, and returning here keeps the subtraction below from
    // wrapping: with 10 bytes held, 8 asked at 6 give 4.
    if (offset >= b.size()) return 0;
    std::size_t got = std::min<std::size_t>(n, b.size() - offset);
    std::memcpy(buf, b.data() + offset, got);
    return static_cast<long>(got);
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!node_ || !writable_) return Status::error("write", kClosed);
    std::string& b = node_->bytes;
    // A write past the end fills the gap with zeros, so 2 bytes at 4 in an empty file leave 6; a
    // write inside leaves the length alone.
    if (b.size() < offset + n) b.resize(offset + n, '\0');
    std::memcpy(b.data() + offset, buf, n);
    return {};
  }
  std::optional<std::uint64_t> size() override {
    if (!node_) return std::nullopt;
    return node_->bytes.size();
  }
  Status truncate(std::uint64_t length) override {
    if (!node_ || !writable_) return Status::error("truncate", kClosed);
    // Also lengthens, adding zeros.
    node_->bytes.resize(length, '\0');
    return {};
  }
  Status sync() override {
    if (!node_) return Status::error("sync", kClosed);
    return {};
  }
  bool try_lock() override {
    if (!node_) return false;
    return lock_.take(node_->locked);
  }
  std::optional<FileIdentity> identity() override {
    if (!node_) return std::nullopt;
    return FileIdentity{0, node_->serial};
  }
  Status close() override {
    if (!node_) return Status::error("close", kClosed);
    // Must come before node_ is dropped, since the lock flag lives in the node.
    lock_.release(node_->locked);
    node_.reset();
    return {};
  }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;  // null once closed
  bool writable_;
  HandleLock lock_;
};

}  // namespace

Status MemoryFileSystem::open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) {
  // Drops what the caller held, so file is null after a failed open.
  file.reset();
  auto it = files_.find(name);
  if (creates(mode)) {
    if (!plain_name(name)) return Status::error("open " + name, kRefusedName);
    if (it == files_.end()) it = files_.emplace(name, new_node()).first;
    // An existing file is emptied in place: it keeps its serial, and handles already open on it
    // see it empty.
    it->second->bytes.clear();
    file = std::make_unique<MemoryFile>(it->second, true);
    return {};
  }
  if (it == files_.end()) return missing("open " + name);
  file = std::make_unique<MemoryFile>(it->second, mode == OpenMode::kUpdate);
  return {};
}

Status MemoryFileSystem::remove(const std::string& name) {
  if (files_.erase(name) == 0) return missing("remove " + name);
  return {};
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return missing("rename " + from + " to " + to);
  if (!plain_name(to)) return Status::error("rename " + from + " to " + to, kRefusedName);
  // Keeps the node alive across the erase. It arrives at the new name with its serial unchanged,
  // and a node that name had before lives on only in open handles.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
  return {};
}

Status MemoryFileSystem::copy_owner(const std::string& from, const std::string& to, Permissions) {
  // No owners are kept, so the one failure is a missing target beside a source that exists; when
  // both are missing this succeeds.
  if (exists(from) && !exists(to)) return missing("give " + to + " the owner of " + from);
  return {};
}

std::optional<FileIdentity> MemoryFileSystem::identity(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return FileIdentity{0, it->second->serial};
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::new_node() {
  auto node = std::make_shared<Node>();
  // The first serial is 1 and a remove gives none back, so a file made again under an old name has
  // a new identity.
  node->serial = ++serials_;
  return node;
}

std::map<std::string, std::string> MemoryFileSystem::snapshot() const {
  std::map<std::string, std::string> out;
  for (const auto& [name, node] : files_) out[name] = node->bytes;
  return out;
}

void MemoryFileSystem::restore(const std::map<std::string, std::string>& files) {
  files_.clear();
  for (const auto& [name, bytes] : files) put(name, bytes);
}

void MemoryFileSystem::put(const std::string& name, std::string bytes) {
  // A new node, not new bytes in the old one: handles already open go on with the old contents,
  // and the file's identity changes. restore works through here, so the same holds after it.
  std::shared_ptr<Node> node = new_node();
  node->bytes = std::move(bytes);
  files_[name] = std::move(node);
}

std::string MemoryFileSystem::get(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : it->second->bytes;
}

}  // namespace storage
