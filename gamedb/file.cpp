// What every implementation of the file layer shares: the replacement of a file by a
// scratch copy, and appends at the end of a file.
#include "gamedb/file.h"

namespace gamedb {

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

bool append(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  return end && file.write_at(*end, buf, n);
}

std::optional<std::uint64_t> next_record_at(File& file, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end || n == 0) return std::nullopt;
  return (*end + n - 1) / n * n;
}

bool append_record(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> boundary = next_record_at(file, n);
  return boundary && file.write_at(*boundary, buf, n);  // write_at fills the gap with zeros
}

}  // namespace gamedb
