// datatrim's own small file layer: the few calls it makes on the game directory, behind an
// interface so that a test can fail any one of them or stop all of them from one on.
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

// One open file. Offsets are absolute. The destructor closes the file without a check.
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
  // Takes an advisory exclusive lock on the whole file without waiting; true when held. It
  // lasts until the file is closed or the process ends.
  virtual bool try_lock() = 0;
  // Closes the file, reporting whether the close succeeded; every later call fails.
  virtual bool close() = 0;
};

// The directory the files live in, by bare file names.
class Disk {
 public:
  virtual ~Disk() = default;
  // Opens name in mode; nullptr when it cannot be opened.
  virtual std::unique_ptr<DiskFile> open(const std::string& name, OpenMode mode) = 0;
  // True when name exists.
  virtual bool exists(const std::string& name) = 0;
  // Removes name; true when it was removed.
  virtual bool remove(const std::string& name) = 0;
  // Renames from over to in one step (to is replaced); true on success.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Forces the directory's entries (a rename) to stable storage; true on success.
  virtual bool sync_dir() = 0;
};

// The real directory dir ("." for the current one).
std::unique_ptr<Disk> make_real_disk(const std::string& dir);

}  // namespace datatrim
