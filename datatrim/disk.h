// datatrim's own small file layer: the few calls it makes on the game directory, behind an
// interface so that a test can fail any one of them or stop all of them from one on. Each
// platform has one implementation (disk_posix.cpp, ...), picked by the build; the comments
// below are the contract each keeps, the same as Orvantis's own file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace datatrim {

enum class OpenMode {
  kUpdate,  // read and write an existing file; fails when it is missing
  kCreate,  // read and write a file that is created, or emptied when it exists
};

// Which file a handle or a name refers to (on POSIX the device and inode numbers).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What replace did.
enum class Replaced {
  kDone,          // target holds the scratch file's bytes, the new name on stable storage
  kOwnerNotKept,  // scratch could not be given target's owner, group and mode: nothing replaced
  kNotSynced,     // scratch could not be synced: nothing replaced
  kNotRenamed,    // the rename failed: nothing replaced
  kNotDurable,    // target was replaced, but the directory could not be synced
};

// One open file. Offsets are absolute; bytes are read and written as they are (no text
// mode). The destructor closes the file without a check.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Reads up to n bytes at offset into buf; the count read (less than n only at the end of
  // the file), or -1 on an error.
  virtual long read_at(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // Writes n bytes at offset; true when all were written.
  virtual bool write_at(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  // The length of the file in bytes, or nothing on an error.
  virtual std::optional<std::uint64_t> size() = 0;
  // Forces what was written to stable storage; true on success.
  virtual bool sync() = 0;
  // Takes an exclusive lock on the file without waiting; true when held. While it is held,
  // try_lock through any other handle of the file fails, and reading through another handle
  // does not. It lasts until the file is closed or the process ends.
  virtual bool try_lock() = 0;
  // Which file this handle has open, or nothing on an error.
  virtual std::optional<FileIdentity> identity() = 0;
  // Closes the file, reporting whether the close succeeded; every later call fails.
  virtual bool close() = 0;
};

// The directory the files live in, by bare file names.
class Disk {
 public:
  virtual ~Disk() = default;
  // Opens name in mode; nullptr when it cannot be opened.
  virtual std::unique_ptr<DiskFile> open(const std::string& name, OpenMode mode) = 0;
  // Why the last open failed, in the system's words ("Permission denied"); empty after an open
  // that succeeded and after one that failed only because the file is not there.
  virtual std::string open_failure() const = 0;
  // True when name exists.
  virtual bool exists(const std::string& name) = 0;
  // Removes name; true when it was removed.
  virtual bool remove(const std::string& name) = 0;
  // Renames from over to in one step (to is replaced); true on success.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Forces the directory's entries (a rename) to stable storage; true on success.
  virtual bool sync_dir() = 0;
  // Which file the name now refers to, or nothing when there is none (or on an error).
  virtual std::optional<FileIdentity> identity(const std::string& name) = 0;
  // Gives the file to the owner, group and mode of the file from, when from exists; true on
  // success and when from does not exist.
  virtual bool copy_owner(const std::string& from, const std::string& to) = 0;

  // Puts the file scratch in the place of target, whole, for good. The caller has written
  // scratch and closed it. In this order, through the calls above: scratch gets target's
  // owner, group and mode; scratch is opened, its bytes forced to stable storage, and
  // closed; scratch is renamed over target in one step; the directory is forced to stable
  // storage. On every result but kDone and kNotDurable nothing was replaced and scratch is
  // left for the caller to remove.
  Replaced replace(const std::string& scratch, const std::string& target);
};

// What lock_at_name found.
enum class LockAtName {
  kLocked,   // the file holds the lock, and it is the file at the name
  kBusy,     // another handle holds the lock on the file at the name
  kGone,     // the name was taken away and nothing could be opened at it again
  kUnknown,  // which file is locked, or which is at the name, could not be found out
  kMoving,   // the file at the name was replaced at every try: nothing is locked
};

// Takes the lock on file, opened as name in mode, and makes sure that the locked file is still
// the one at name (another run may have renamed a new file over it between the open and the
// lock); if not, opens name again and locks again, up to attempts times in all. On kLocked file
// is the locked file at name; on kBusy it is open, unlocked; on kGone, kUnknown and kMoving
// it is null.
LockAtName lock_at_name(Disk& disk, const std::string& name, OpenMode mode,
                        std::unique_ptr<DiskFile>& file, int attempts = 5);

// The real directory dir ("." for the current one).
std::unique_ptr<Disk> make_real_disk(const std::string& dir);

}  // namespace datatrim
