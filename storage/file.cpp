// What every implementation of the file layer shares: the names it takes, the replacement of
// a file by a scratch copy, the lock on the file at a name, and appends at the end of a file.
#include "storage/file.h"

namespace storage {

bool plain_name(const std::string& name) {
  if (name == ".") return true;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = name.find('/', at);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    const std::size_t n = end - at;
    if (n == 0 || (n == 1 && name[at] == '.') || (n == 2 && name.compare(at, 2, "..") == 0)) {
      return false;
    }
    if (slash == std::string::npos) return true;
    at = slash + 1;
  }
}

Status FileSystem::remove_folder(const std::string& name) {
  std::optional<std::vector<FolderEntry>> entries = list_dir(name);
  if (!entries) {
    if (!exists(name)) return Status::not_found("remove the folder " + name, "there is none");
    return Status::error("remove the folder " + name, "it cannot be listed");
  }
  // Built on the calls above, for a file system without handles of its folders: the real
  // ones remove a folder through its handle instead.
  std::string left;
  for (const FolderEntry& e : *entries) {
    // A symbolic link is removed itself, never followed; a folder inside is not ours.
    if (e.kind == EntryKind::kFolder) {
      if (left.empty()) left = "it holds the folder " + e.name + ", which is left";
      continue;
    }
    if (Status removed = remove(name + "/" + e.name); !removed.ok()) return removed;
  }
  if (!left.empty()) return Status::error("remove the folder " + name, left);
  if (!remove_dir(name)) return Status::error("remove the folder " + name, "it cannot be removed");
  return {};
}

Replacement FileSystem::replace(const std::string& scratch, const std::string& target) {
  return replace(scratch, target, target, Permissions::kModel);
}

Replacement FileSystem::replace(const std::string& scratch, const std::string& target,
                                const std::string& model, Permissions permissions) {
  if (Status s = copy_owner(model, scratch, permissions); !s.ok())
    return {Replaced::kOwnerNotKept, std::move(s)};
  std::unique_ptr<File> file;
  if (Status s = open(scratch, OpenMode::kUpdate, file); !s.ok()) {
    return {Replaced::kNotSynced, std::move(s)};
  }
  Status synced = file->sync();
  Status closed = file->close();
  if (!synced.ok()) return {Replaced::kNotSynced, std::move(synced)};
  if (!closed.ok()) return {Replaced::kNotSynced, std::move(closed)};
  if (Status s = rename(scratch, target); !s.ok()) return {Replaced::kNotRenamed, std::move(s)};
  if (Status s = sync_dir(); !s.ok()) return {Replaced::kNotDurable, std::move(s)};
  return {};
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
Status cut_back(File& file, std::uint64_t old_end, Status failed) {
  // The write's own failure is the one to report; a cut that fails too leaves bytes past the
  // old end that the caller's length does not count.
  (void)file.truncate(old_end);
  return failed;
}

Status no_length() { return Status::error("find the length", "the file's length is unknown"); }

}  // namespace

std::optional<std::string> read_all(File& file) {
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  if (!bytes.empty() &&
      file.read_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

Status append(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end) return no_length();
  Status written = file.write_at(*end, buf, n);
  return written.ok() ? written : cut_back(file, *end, std::move(written));
}

Status append_record(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end) return no_length();
  if (n == 0) return Status::error("append a record", "a record of no bytes");
  const std::uint64_t boundary = (*end + n - 1) / n * n;  // write_at fills the gap with zeros
  Status written = file.write_at(boundary, buf, n);
  return written.ok() ? written : cut_back(file, *end, std::move(written));
}

}  // namespace storage
