// The file layer: every byte that Orvantis reads from or writes to the game's files goes
// through these two small interfaces, so that a test can count the calls or fail any one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace gamedb {

enum class OpenMode {
  kUpdate,  // read and write an existing file ("r+b"); fails when the file is missing
  kCreate,  // read and write a file that is created, or emptied when it exists ("w+b")
  kRead,    // read an existing file only
};

// One open file. Offsets are absolute: there is no file position to manage.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset into buf; returns the count read (less than n only at the
  // end of the file), or -1 on an error.
  virtual long read_at(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // Writes n bytes at offset (growing the file, a gap filled with zeros); true when all n
  // bytes were written.
  virtual bool write_at(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  // The length of the file in bytes, or nothing on an error.
  virtual std::optional<std::uint64_t> size() = 0;
  // Cuts or extends the file to length bytes; true on success.
  virtual bool truncate(std::uint64_t length) = 0;
  // Forces what was written to stable storage; true on success.
  virtual bool sync() = 0;
  // Takes an advisory exclusive lock on the whole file without waiting; true when held. The
  // operating system drops it when the file is closed or the process ends.
  virtual bool try_lock() = 0;
  // True when the file is a regular file, not a directory, a FIFO or a device: only then do
  // its length and its bytes mean anything.
  virtual bool regular() { return true; }
};

// The directory the files live in. Names are bare file names such as "gxdata.dat".
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens name in mode; nullptr when it cannot be opened.
  virtual std::unique_ptr<File> open(const std::string& name, OpenMode mode) = 0;
  // Behaves like rm -f name: true if removed, false if it could not be (missing included).
  virtual bool remove(const std::string& name) = 0;
  // Renames from over to, replacing to in one step; true on success.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // True when name exists.
  virtual bool exists(const std::string& name) = 0;
  // Forces the directory's entries (a rename) to stable storage; true on success.
  virtual bool sync_dir() = 0;
  // Why the last call of open failed, in the system's words ("Permission denied"); empty when
  // it did not fail, when the file does not exist, or when no reason is known.
  virtual std::string open_failure() const { return {}; }
};

// The real file system, for files in directory root ("." for the current directory).
std::unique_ptr<FileSystem> make_real_file_system(const std::string& root);

// Appends n bytes at the end of file; true when all were written.
bool append(File& file, const void* buf, std::size_t n);

// Appends one record of n bytes to a file of n-byte records: at the end of the file, or, when
// the file ends in a partial record, at the next record boundary with the partial record
// completed by zero bytes, so that no record of the file is ever read out of its place. True
// when all were written.
bool append_record(File& file, const void* buf, std::size_t n);
// Where append_record puts the next n-byte record of file: its length rounded up to a whole
// number of records. Nothing when the length cannot be had (or n is 0).
std::optional<std::uint64_t> next_record_at(File& file, std::size_t n);

}  // namespace gamedb
