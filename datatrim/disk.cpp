// What every implementation of datatrim's file layer shares: the replacement of a file by a
// scratch copy and the lock on the file at a name.
#include "datatrim/disk.h"

namespace datatrim {

Replaced Disk::replace(const std::string& scratch, const std::string& target) {
  if (!copy_owner(target, scratch)) return Replaced::kOwnerNotKept;
  std::unique_ptr<DiskFile> file = open(scratch, OpenMode::kUpdate);
  if (!file) return Replaced::kNotSynced;
  bool synced = file->sync();
  if (!file->close()) synced = false;
  if (!synced) return Replaced::kNotSynced;
  if (!rename(scratch, target)) return Replaced::kNotRenamed;
  return sync_dir() ? Replaced::kDone : Replaced::kNotDurable;
}

LockAtName lock_at_name(Disk& disk, const std::string& name, OpenMode mode,
                        std::unique_ptr<DiskFile>& file, int attempts) {
  for (int attempt = 1;; ++attempt) {
    if (!file->try_lock()) return LockAtName::kBusy;
    std::optional<FileIdentity> locked = file->identity();
    std::optional<FileIdentity> named = disk.identity(name);
    if (named && locked && *locked == *named) return LockAtName::kLocked;
    if (!locked || (!named && disk.exists(name))) {
      file.reset();
      return LockAtName::kUnknown;
    }
    file.reset();  // closed: its lock goes with it
    if (attempt >= attempts) return LockAtName::kMoving;
    file = disk.open(name, mode);
    if (!file) return LockAtName::kGone;
  }
}

}  // namespace datatrim
