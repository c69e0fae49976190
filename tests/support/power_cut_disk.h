// A disk that can lose its power: a file system in memory that keeps apart what reached
// stable storage (by a sync of the file, or, for names, of the directory) from what was only
// written, so that a test can ask what a power cut at this moment would leave. As the files
// held in memory, it has no links or folders: kReadOwn opens as kRead, kCreateOwn as kCreate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/file.h"

namespace test_support {

class PowerCutDisk : public storage::FileSystem {
 public:
  // What a power cut keeps of what was not synced.
  enum class Cut {
    kSyncedOnly,    // nothing: every file as its last sync left it, every name as the last
                    // directory sync left it
    kRandomSubset,  // each unsynced write or truncate of a file survives or not; a surviving
                    // write may be torn, keeping only some of its 512-byte sectors; of the
                    // unsynced changes of names, the first few (in order) survive
  };
  static constexpr std::uint64_t kSectorSize = 512;

  // Starts with files, all of them on stable storage.
  explicit PowerCutDisk(const std::map<std::string, std::string>& files);

  using storage::FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  storage::Status remove(const std::string& name) override;
  storage::Status rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override { return names_.count(name) != 0; }
  storage::Status sync_dir() override;
  std::optional<storage::FileIdentity> identity(const std::string& name) override;
  storage::Status copy_owner(const std::string& from, const std::string& to,
                             storage::Permissions) override {
    if (exists(from) && !exists(to)) return storage::Status::not_found("owner " + to, "no file");
    return {};
  }

  // Every file as it is now: what a killed process leaves, with the power on.
  std::map<std::string, std::string> now() const;
  // Every file as the disk would hold it after a power cut now.
  std::map<std::string, std::string> after_power_cut(Cut cut, std::mt19937& random) const;

  struct Change {  // a write (bytes at offset) or, with truncate, a cut to length offset
    bool truncate = false;
    std::uint64_t offset = 0;
    std::string bytes;
  };
  struct Node {
    std::string durable;           // as the last sync left it
    std::string current;           // as it is now
    std::vector<Change> unsynced;  // what turned durable into current since
    std::uint64_t serial = 0;
    bool locked = false;
  };

 private:
  struct NameChange {  // name now refers to node, or to nothing; a rename also takes removed away
    std::string name;
    std::shared_ptr<Node> node;
    std::string removed;
  };
  std::shared_ptr<Node> new_node();
  void change_name(const std::string& name, std::shared_ptr<Node> node,
                   const std::string& removed = {});

  std::map<std::string, std::shared_ptr<Node>> names_;          // now
  std::map<std::string, std::shared_ptr<Node>> durable_names_;  // as the last sync_dir left them
  std::vector<NameChange> unsynced_names_;
  std::uint64_t serials_ = 0;
};

}  // namespace test_support
