// The disk that can lose its power.
#include "tests/support/power_cut_disk.h"

#include <algorithm>
#include <cstring>

#include "storage/handle_lock.h"

namespace testing_disk {
namespace {

using storage::File;
using storage::FileIdentity;
using storage::OpenMode;
using storage::Status;

// Models a disk in memory, where a file is a Node holding its synced bytes, its present bytes and
// the changes between the two. A PowerCutFile changes the present bytes and logs each Change; its
// sync makes the present bytes durable and empties that log. PowerCutDisk does the same for names:
// change_name edits the live map and logs the edit, and sync_dir settles it. after_power_cut
// replays some of both logs over the durable state, so the logs must keep their changes in the
// order they were made.
void apply_write(std::string& bytes, std::uint64_t offset, const char* data, std::size_t n) {
  if (bytes.size() < offset + n) bytes.resize(offset + n, '\0');
  std::memcpy(bytes.data() + offset, data, n);
}

// Serves both the live writes and the replay in after_power_cut, so a change means the same in
// each. A truncate past the end lengthens the file with zeros.
void apply_change(std::string& bytes, const PowerCutDisk::Change& c) {
  if (c.truncate) {
    bytes.resize(c.offset, '\0');
  } else {
    apply_write(bytes, c.offset, c.bytes.data(), c.bytes.size());
  }
}

// A handle on a Node. node_ is null once closed, which is how the calls know to fail. Shared
// ownership keeps the Node usable through open handles after its name is removed or replaced.
class PowerCutFile : public storage::File {
 public:
  PowerCutFile(std::shared_ptr<PowerCutDisk::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}
  ~PowerCutFile() override { (void)close(); }  // a model disk's close cannot fail

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!node_) return -1;
    const std::string& b = node_->current;
    if (offset >= b.size()) return 0;
    // A read near the end comes back short: 4 bytes asked at offset 8 of a 10-byte file give 2.
    std::size_t got = std::min<std::size_t>(n, b.size() - offset);
    std::memcpy(buf, b.data() + offset, got);
    return static_cast<long>(got);
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!node_ || !writable_) return Status::error("write", "not open for writing");
    PowerCutDisk::Change c{false, offset, std::string(static_cast<const char*>(buf), n)};
    apply_change(node_->current, c);
    node_->unsynced.push_back(std::move(c));
    return {};
  }
  std::optional<std::uint64_t> size() override {
    if (!node_) return std::nullopt;
    return node_->current.size();
  }
  Status truncate(std::uint64_t length) override {
    if (!node_ || !writable_) return Status::error("truncate", "not open for writing");
    PowerCutDisk::Change c{true, length, {}};
    apply_change(node_->current, c);
    node_->unsynced.push_back(std::move(c));
    return {};
  }
  Status sync() override {
    if (!node_) return Status::error("sync", "closed");
    // This also settles writes made through other handles, as they share the Node. The file's name
    // is not settled until sync_dir.
    node_->durable = node_->current;
    node_->unsynced.clear();
    return {};
  }
  bool try_lock() override {
    if (!node_) return false;
    return lock_.take(node_->locked);
  }
  std::optional<storage::FileIdentity> identity() override {
    if (!node_) return std::nullopt;
    return storage::FileIdentity{1, node_->serial};
  }
  Status close() override {
    if (!node_) return Status::error("close", "closed");
    // Must come before node_ is reset, since the locked flag lives in the Node.
    lock_.release(node_->locked);
    node_.reset();
    return {};
  }

 private:
  std::shared_ptr<PowerCutDisk::Node> node_;
  bool writable_;
  storage::HandleLock lock_;
};

}  // namespace

PowerCutDisk::PowerCutDisk(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    std::shared_ptr<Node> node = new_node();
    node->durable = node->current = bytes;
    names_[name] = node;
  }
  // Both maps point at the same Nodes, so a later sync of a file shows through either.
  durable_names_ = names_;
}

std::shared_ptr<PowerCutDisk::Node> PowerCutDisk::new_node() {
  auto node = std::make_shared<Node>();
  // Serials start at 1 and are not reused: a file removed and created again gets a new identity,
  // while a renamed one keeps its own.
  node->serial = ++serials_;
  return node;
}

void PowerCutDisk::change_name(const std::string& name, std::shared_ptr<Node> node,
                               const std::string& removed) {
  // Erased before name is set, so that renaming a file to itself keeps it. The replay in
  // after_power_cut uses the same order.
  if (!removed.empty()) names_.erase(removed);
  if (node) {
    names_[name] = node;
  } else {
    names_.erase(name);
  }
  unsynced_names_.push_back({name, std::move(node), removed});
}

Status PowerCutDisk::open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) {
  // Gives up any file the caller still held there, and leaves it null on each failure path below.
  file.reset();
  auto it = names_.find(name);
  if (storage::creates(mode)) {
    if (!storage::plain_name(name)) return Status::error("open " + name, storage::kRefusedName);
    if (it == names_.end()) {
      change_name(name, new_node());
    } else {
      (void)PowerCutFile(it->second, true).truncate(0);  // a model disk's cut cannot fail
    }
    // Looked up afresh, because it is still the end iterator when the name was just created.
    file = std::make_unique<PowerCutFile>(names_[name], true);
    return {};
  }
  if (it == names_.end()) return Status::not_found("open " + name, "no file");
  file = std::make_unique<PowerCutFile>(it->second, mode == OpenMode::kUpdate);
  return {};
}

Status PowerCutDisk::remove(const std::string& name) {
  if (!exists(name)) return Status::not_found("remove " + name, "no file");
  change_name(name, nullptr);
  return {};
}

Status PowerCutDisk::rename(const std::string& from, const std::string& to) {
  auto it = names_.find(from);
  if (it == names_.end()) return Status::not_found("rename " + from, "no file");
  if (!storage::plain_name(to)) return Status::error("rename " + from, storage::kRefusedName);
  std::shared_ptr<Node> node = it->second;
  change_name(to, node, from);  // one change: a rename is whole or not at all
  return {};
}

Status PowerCutDisk::sync_dir() {
  // Settles names only. Bytes not yet synced in the files stay in their Nodes' logs.
  durable_names_ = names_;
  unsynced_names_.clear();
  return {};
}

std::optional<storage::FileIdentity> PowerCutDisk::identity(const std::string& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return std::nullopt;
  return storage::FileIdentity{1, it->second->serial};
}

std::map<std::string, std::string> PowerCutDisk::now() const {
  std::map<std::string, std::string> out;
  for (const auto& [name, node] : names_) out[name] = node->current;
  return out;
}

std::map<std::string, std::string> PowerCutDisk::after_power_cut(Cut cut,
                                                                 std::mt19937& random) const {
  auto chance = [&random](int percent) {
    // The draw is 0 to 99, so chance(30) is true for the 30 values 0 to 29.
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  // A copy of the map, as are the bytes below, so asking what a cut would leave changes nothing on
  // the disk.
  std::map<std::string, std::shared_ptr<Node>> names = durable_names_;
  if (cut == Cut::kRandomSubset && !unsynced_names_.empty()) {
    // The file system journals its names in order: some first part of the changes is kept.
    std::size_t kept =
        std::uniform_int_distribution<std::size_t>(0, unsynced_names_.size())(random);
    // With 3 unsynced changes, kept is 0, 1, 2 or 3 with equal odds. A later change never survives
    // without the earlier ones.
    for (std::size_t i = 0; i < kept; ++i) {
      const NameChange& c = unsynced_names_[i];
      if (!c.removed.empty()) names.erase(c.removed);
      if (c.node) {
        names[c.name] = c.node;
      } else {
        names.erase(c.name);
      }
    }
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, node] : names) {
    // A file created but never synced starts empty here, even when its name survived.
    std::string bytes = node->durable;
    if (cut == Cut::kRandomSubset) {
      for (const Change& c : node->unsynced) {
        if (!chance(50)) continue;  // this one never reached the disk
        // A truncate that survives is applied whole. For a write the odds are 50% lost, 35% whole
        // and 15% torn.
        if (c.truncate || !chance(30)) {
          apply_change(bytes, c);
          continue;
        }
        // A torn write: of the sectors it touches, some reached the disk and some did not.
        std::uint64_t at = c.offset;
        const std::uint64_t end = c.offset + c.bytes.size();
        while (at < end) {
          // Cuts at sector boundaries of the file, not of the write: 600 bytes at offset 500 split
          // into 500-512, 512-1024 and 1024-1100.
          std::uint64_t piece_end = std::min(end, (at / kSectorSize + 1) * kSectorSize);
          if (chance(50)) {
            // When a piece past the end lands and an earlier one did not, the gap reads as zeros.
            apply_write(bytes, at, c.bytes.data() + (at - c.offset),
                        static_cast<std::size_t>(piece_end - at));
          }
          at = piece_end;
        }
      }
    }
    out[name] = std::move(bytes);
  }
  return out;
}

}  // namespace testing_disk
