// A file system that reads a real directory and keeps every write in memory: the dry run's
// layer. The directory is never written (no byte, no new file, no rename, no removal); the
// locks are the real files' locks, so a dry run and a real run cannot overlap; and at the end
// it tells, file by file, what the run would have changed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "storage/forwarding_file.h"

namespace storage {

class OverlayFileSystem : public ForwardingFileSystem {
 public:
  // One file as the overlay sees it. A file not yet written is read from the real directory
  // at real_name. Once written (or made) it is held: its length, and the pages of it that
  // were written, in memory; a page not held is the real file's bytes below real_end and
  // zeros past it. Memory holds what the run wrote, never a whole file it wrote a byte of.
  struct Node {
    static constexpr std::uint64_t kPage = 4096;
    std::string real_name;       // empty for a file the run made
    bool held = false;           // written or made: length and pages say what it holds
    std::uint64_t length = 0;    // its length, once held
    std::uint64_t real_end = 0;  // the real file's bytes below this are the file's own
    std::map<std::uint64_t, std::string> pages;  // by page number, kPage bytes each
    std::unique_ptr<File> backing;               // the real file, read for the pages not held
    bool locked = false;                         // a lock on a file the run made
    std::uint64_t serial = 0;                    // identity of a file the run made
  };

  // What one name holds before the run and after it: nothing when no file is there. A real
  // file renamed to the name and never written is not read: moved_from is its old name and
  // moved_length its length, and after is left empty.
  struct Change {
    std::optional<std::string> before, after;
    std::optional<std::string> moved_from;
    std::uint64_t moved_length = 0;
    // A file longer than kMostInMemory that the run changed: neither before nor after is
    // read, and moved_length is its length.
    bool too_long = false;
  };

  // Reads and locks through real, which must outlive the overlay and is never written to.
  explicit OverlayFileSystem(FileSystem& real) : ForwardingFileSystem(real) {}

  // The longest file the overlay takes into memory whole, to report it; a longer one is told
  // by its length alone. Writes and renames take only the pages written into memory.
  static constexpr std::uint64_t kMostInMemory = 256 * 1024 * 1024;

  // Opens name as the real file system would: a real file is opened in the real directory in
  // mode (so that a file the run could not open for update is refused as it would be), but
  // written only in memory; kCreate and kCreateOwn make (or empty) the file in memory alone.
  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override;
  Status remove(const std::string& name) override;
  Status rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override;
  Status sync_dir() override { return {}; }
  std::optional<FileIdentity> identity(const std::string& name) override;
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override;
  // Folders are read from the real directory (list_dir and free_space go through) and never
  // made, copied into or removed: a dry run makes no backup, it says it would.
  FolderMade make_dir(const std::string& name, const std::string& like) override {
    return FileSystem::make_dir(name, like);
  }
  bool remove_dir(const std::string& name) override { return FileSystem::remove_dir(name); }
  Status remove_folder(const std::string& name) override {
    return Status::error("remove the folder " + name, "a dry run removes no folder");
  }
  bool sync_folder(const std::string& name) override { return FileSystem::sync_folder(name); }
  CopyMade copy_file(const std::string& from, const std::string& to) override {
    return FileSystem::copy_file(from, to);
  }

  // Every name whose bytes (or presence) the run changed, with what the real directory holds
  // and what a real run would have left there. A file removed has no after, and its before is
  // left empty, not read (it may be a journal of any length, even a sparse one).
  std::map<std::string, Change> changes();

 private:
  // The node at name: a real file not yet seen gets a node of its own; nothing when no file
  // is there (in memory or in the directory).
  std::shared_ptr<Node> node(const std::string& name);
  // The bytes of a real node as the directory holds them; nothing when they cannot be read.
  std::optional<std::string> real_bytes(const std::string& real_name);
  // The whole of what a held node holds; nothing when a page cannot be read.
  static std::optional<std::string> held_bytes(Node& n);

 public:
  // Makes n held, its backing the real file opened for reading (the caller's real handle).
  // False when the real file's length cannot be had.
  bool hold(Node& n);

 private:
  // name -> its node; a null node is a file the run removed (or renamed away).
  std::map<std::string, std::shared_ptr<Node>> names_;
  std::uint64_t next_serial_ = 1;
};

}  // namespace storage
