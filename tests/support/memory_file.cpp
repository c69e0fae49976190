// The in-memory file system.
#include "tests/support/memory_file.h"

#include <algorithm>
#include <cstring>

#include "storage/handle_lock.h"

namespace storage {
namespace {

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}
  ~MemoryFile() override { close(); }

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!node_) return -1;
    const std::string& b = node_->bytes;
    if (offset >= b.size()) return 0;
    std::size_t got = std::min<std::size_t>(n, b.size() - offset);
    std::memcpy(buf, b.data() + offset, got);
    return static_cast<long>(got);
  }
  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!node_ || !writable_) return false;
    std::string& b = node_->bytes;
    if (b.size() < offset + n) b.resize(offset + n, '\0');
    std::memcpy(b.data() + offset, buf, n);
    return true;
  }
  std::optional<std::uint64_t> size() override {
    if (!node_) return std::nullopt;
    return node_->bytes.size();
  }
  bool truncate(std::uint64_t length) override {
    if (!node_ || !writable_) return false;
    node_->bytes.resize(length, '\0');
    return true;
  }
  bool sync() override { return node_ != nullptr; }
  bool try_lock() override {
    if (!node_) return false;
    return lock_.take(node_->locked);
  }
  std::optional<FileIdentity> identity() override {
    if (!node_) return std::nullopt;
    return FileIdentity{0, node_->serial};
  }
  bool close() override {
    if (!node_) return false;
    lock_.release(node_->locked);
    node_.reset();
    return true;
  }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;  // null once closed
  bool writable_;
  HandleLock lock_;
};

}  // namespace

std::unique_ptr<File> MemoryFileSystem::open(const std::string& name, OpenMode mode) {
  auto it = files_.find(name);
  if (mode == OpenMode::kCreate) {
    if (it == files_.end()) it = files_.emplace(name, new_node()).first;
    it->second->bytes.clear();
    return std::make_unique<MemoryFile>(it->second, true);
  }
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryFile>(it->second, mode == OpenMode::kUpdate);
}

bool MemoryFileSystem::remove(const std::string& name) { return files_.erase(name) != 0; }

bool MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return false;
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
  return true;
}

std::optional<FileIdentity> MemoryFileSystem::identity(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return FileIdentity{0, it->second->serial};
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::new_node() {
  auto node = std::make_shared<Node>();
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
  std::shared_ptr<Node> node = new_node();
  node->bytes = std::move(bytes);
  files_[name] = std::move(node);
}

std::string MemoryFileSystem::get(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : it->second->bytes;
}

}  // namespace storage
