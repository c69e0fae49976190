// What every implementation of datatrim's file layer shares: the replacement of a file by a
// scratch copy.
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

}  // namespace datatrim
