// A file system held in memory, for tests and fuzzing: the same behaviour as the real one
// (files that stay readable while open after a remove, rename over, advisory locks), none of
// the disk's cost, and a snapshot of every file's bytes for comparing before and after. It
// keeps no owners or modes, and nothing is ever lost, so syncs cannot fail. It holds no links,
// FIFOs or folders: kReadOwn opens as kRead does (read only), kCreateOwn as kCreate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "storage/file.h"

namespace test_support {

class MemoryFileSystem : public storage::FileSystem {
 public:
  struct Node {
    std::string bytes;
    bool locked = false;
    std::uint64_t serial = 0;  // the file's identity
  };

  using FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  storage::Status remove(const std::string& name) override;
  storage::Status rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override { return files_.count(name) != 0; }
  storage::Status sync_dir() override { return {}; }
  std::optional<storage::FileIdentity> identity(const std::string& name) override;
  storage::Status copy_owner(const std::string& from, const std::string& to,
                             storage::Permissions permissions) override;

  // The bytes of every file by name.
  std::map<std::string, std::string> snapshot() const;
  // Replaces every file with those of a snapshot.
  void restore(const std::map<std::string, std::string>& files);
  // Sets the bytes of one file, creating it.
  void put(const std::string& name, std::string bytes);
  // The bytes of one file; empty when missing.
  std::string get(const std::string& name) const;

 private:
  std::shared_ptr<Node> new_node();
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::uint64_t serials_ = 0;
};

}  // namespace test_support
