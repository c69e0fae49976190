// What every implementation of the file layer shares: the replacement of a file by a
// scratch copy, the lock on the file at a name, and appends at the end of a file.
#include "storage/file.h"

namespace storage {

Replaced FileSystem::replace(const std::string& scratch, const std::string& target) {
  if (!copy_owner(target, scratch)) return Replaced::kOwnerNotKept;
  std::unique_ptr<File> file = open(scratch, OpenMode::kUpdate);
  if (!file) return Replaced::kNotSynced;
  bool synced = file->sync();
  if (!file->close()) synced = false;
  if (!synced) return Replaced::kNotSynced;
  if (!rename(scratch, target)) return Replaced::kNotRenamed;
  return sync_dir() ? Replaced::kDone : Replaced::kNotDurable;
}

LockAtName lock_at_name(FileSystem& fs, const std::string& name, OpenMode mode,
                        std::unique_ptr<File>& file, int attempts) {
  for (int attempt = 1;; ++attempt) {
    if (!file->try_lock()) return LockAtName::kBusy;
    std::optional<FileIdentity> locked = file->identity();
    std::optional<FileIdentity> named = fs.identity(name);
    if (named && locked && *locked == *named) return LockAtName::kLocked;
    if (!locked || (!named && fs.exists(name))) {
      file.reset();
      return LockAtName::kUnknown;
    }
    file.reset();  // closed: its lock goes with it
    if (attempt >= attempts) return LockAtName::kMoving;
    file = fs.open(name, mode);
    if (!file) return LockAtName::kGone;
  }
}

namespace {

// A write at the end of file that failed may have left a part of its bytes (a full disk
// takes what fits): the file is cut back to the length it had before.
bool cut_back(File& file, std::uint64_t old_end) {
  file.truncate(old_end);
  return false;
}

}  // namespace

bool append(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end) return false;
  return file.write_at(*end, buf, n) || cut_back(file, *end);
}

bool append_record(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end || n == 0) return false;
  const std::uint64_t boundary = (*end + n - 1) / n * n;  // write_at fills the gap with zeros
  return file.write_at(boundary, buf, n) || cut_back(file, *end);
}

}  // namespace storage
