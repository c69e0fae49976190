// The real file system behind the file layer on POSIX systems: files in one directory,
// reached by pread, pwrite, fsync, flock and rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "storage/file.h"

namespace storage {
namespace {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The failure of the call context for the system's error number error, in its words.
Status posix_error(std::string context, int error) {
  std::string reason = std::strerror(error);
  if (error == ENOENT) return Status::not_found(std::move(context), std::move(reason));
  return Status::error(std::move(context), std::move(reason));
}

// The reason a refused open gives for a file that has another name, which a write would
// change too.
constexpr const char* kHardLinked =
    "it has a second name (a hard link), which writing it would change too";

// The names of the extended attributes of the file at path (not followed through a symbolic
// link), or of the open file fd when path is null; nothing on an error. A file system without
// extended attributes has none.
std::optional<std::vector<std::string>> xattr_names(const char* path, int fd) {
  std::vector<char> list;
  for (;;) {
    ssize_t n = path != nullptr ? ::llistxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
    if (n < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>();
      return std::nullopt;
    }
    list.resize(static_cast<std::size_t>(n));
    n = path != nullptr ? ::llistxattr(path, list.data(), list.size())
                        : ::flistxattr(fd, list.data(), list.size());
    if (n >= 0) {
      list.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: one was added in between
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The value of the extended attribute name of the file at path (not followed), or of fd when
// path is null; nothing when it has none or on an error.
std::optional<std::string> xattr_value(const char* path, int fd, const std::string& name) {
  for (;;) {
    ssize_t n = path != nullptr ? ::lgetxattr(path, name.c_str(), nullptr, 0)
                                : ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(n), '\0');
    n = path != nullptr ? ::lgetxattr(path, name.c_str(), value.data(), value.size())
                        : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives the open file fd exactly the extended attributes of the file at from (its access
// control list, system.posix_acl_access, among them): those from has are set, those it lacks
// (an access list handed down by the directory's default) removed. An attribute the system
// does not let this user set or remove (security.*) is no failure when fd already has it as
// from does. Ok when fd ends with from's attributes; otherwise the failure of context.
Status copy_xattrs(const std::string& from, int fd, const std::string& context) {
  std::optional<std::vector<std::string>> want = xattr_names(from.c_str(), -1);
  if (!want) return posix_error(context, errno);
  std::optional<std::vector<std::string>> have = xattr_names(nullptr, fd);
  if (!have) return posix_error(context, errno);
  for (const std::string& name : *have) {
    if (std::find(want->begin(), want->end(), name) != want->end()) continue;
    if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return posix_error(context, errno);
    }
  }
  for (const std::string& name : *want) {
    std::optional<std::string> value = xattr_value(from.c_str(), -1, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return posix_error(context, errno);
    }
    if (::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) == 0) continue;
    const int refused = errno;
    if (xattr_value(nullptr, fd, name) != value) return posix_error(context, refused);
  }
  return {};
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got =
          ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
  }

  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t put = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return posix_error("write " + name_, errno);
      }
      done += static_cast<std::size_t>(put);
    }
    return {};
  }

  std::optional<std::uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  Status truncate(std::uint64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      return posix_error("truncate " + name_, errno);
    }
    return {};
  }

  Status sync() override {
    if (::fsync(fd_) != 0) return posix_error("sync " + name_, errno);
    return {};
  }

  // flock locks are advisory: readers never trip on them.
  bool try_lock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

  std::optional<FileIdentity> identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  bool regular() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }

  Status close() override {
    if (fd_ < 0) return posix_error("close " + name_, EBADF);
    int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close reports an error.
    if (::close(fd) != 0) return posix_error("close " + name_, errno);
    return {};
  }

 private:
  int fd_;
  std::string name_;  // for the messages of failed calls
};

// The system's words for errno.
std::string system_words() { return std::strerror(errno); }

// Copies the bytes of in into out, which is empty: by copy_file_range where the kernel has
// it (within one file system it may share the blocks itself), else by read and write. True
// when every byte got there.
bool copy_bytes(int in, int out, std::uint64_t length) {
  std::uint64_t done = 0;
#ifdef __linux__
  while (done < length) {
    const ssize_t n = ::copy_file_range(
        in, nullptr, out, nullptr,
        static_cast<std::size_t>(std::min<std::uint64_t>(length - done, std::uint64_t{1} << 30)),
        0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No copy_file_range for these files (an old kernel, two file systems, a file system
      // that has none): what is left goes by read and write.
      if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EBADF) {
        break;
      }
      return false;
    }
    if (n == 0) break;  // the file ended sooner
    done += static_cast<std::uint64_t>(n);
  }
#endif
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t got = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    std::size_t put = 0;
    while (put < static_cast<std::size_t>(got)) {
      const ssize_t n = ::pwrite(out, buf.data() + put, static_cast<std::size_t>(got) - put,
                                 static_cast<off_t>(done + put));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      put += static_cast<std::size_t>(n);
    }
    done += put;
  }
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string root) : root_(std::move(root)) {}

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    // Never waits: a FIFO in the place of a file opens at once (and is then not regular). A
    // file to be written is never reached through a symbolic link (O_NOFOLLOW; O_EXCL makes a
    // new file only where nothing, not even a link, is at the name).
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kUpdate:
        flags |= O_RDWR | O_NOFOLLOW;
        break;
      case OpenMode::kCreate:
      case OpenMode::kCreateOwn:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadOwn:
        flags |= O_RDONLY | O_NOFOLLOW;
        break;
    }
    const mode_t made = mode == OpenMode::kCreateOwn ? 0600 : 0666;
    file.reset();
    const std::string at = path(name);
    int fd = ::open(at.c_str(), flags, made);
    // A stale file or link at the name is removed, never emptied or followed; a few tries,
    // should another program put one there again in between.
    for (int tries = 0; fd < 0 && errno == EEXIST && creates(mode) && tries < 3; ++tries) {
      if (::unlink(at.c_str()) != 0 && errno != ENOENT) break;
      fd = ::open(at.c_str(), flags, made);
    }
    if (fd < 0) return posix_error("open " + name, errno);
    struct stat st;
    if (mode == OpenMode::kReadOwn && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      return Status::error("open " + name, "it is not a regular file");
    }
    if (writes(mode) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
      ::close(fd);
      return Status::error("open " + name, kHardLinked);
    }
    file = std::make_unique<PosixFile>(fd, name);
    return {};
  }

  Status remove(const std::string& name) override {
    if (::unlink(path(name).c_str()) != 0) return posix_error("remove " + name, errno);
    return {};
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(path(from).c_str(), path(to).c_str()) != 0) {
      return posix_error("rename " + from + " to " + to, errno);
    }
    return {};
  }

  bool exists(const std::string& name) override {
    struct stat st;
    return ::lstat(path(name).c_str(), &st) == 0;
  }

  Status sync_dir() override {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return posix_error("open the directory " + root_, errno);
    Status synced;
    if (::fsync(fd) != 0) synced = posix_error("sync the directory " + root_, errno);
    ::close(fd);
    return synced;
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    struct stat st;
    if (::lstat(path(name).c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  Link link_at(const std::string& name) override {
    struct stat st;
    if (::lstat(path(name).c_str(), &st) != 0) return Link::kNone;
    if (S_ISLNK(st.st_mode)) return Link::kSymbolic;
    return S_ISREG(st.st_mode) && st.st_nlink > 1 ? Link::kHard : Link::kNone;
  }

  // The owner goes first: a change of owner clears the set-id bits that the mode restores.
  // The extended attributes go last: an access control list sets the mode's group bits too.
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override {
    struct stat want;
    const std::string model = path(from);
    if (::lstat(model.c_str(), &want) != 0) {
      if (errno == ENOENT) return {};
      return posix_error("find the owner of " + from, errno);
    }
    if (S_ISLNK(want.st_mode)) {  // a link's owner is the one who planted it
      return Status::error("find the owner of " + from, "it is a symbolic link");
    }
    int fd = ::open(path(to).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return posix_error("open " + to, errno);
    Status kept;
    struct stat have;
    if (::fstat(fd, &have) != 0) {
      kept = posix_error("find the owner of " + to, errno);
    } else if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
               ::fchown(fd, want.st_uid, want.st_gid) != 0) {
      kept = posix_error("give " + to + " the owner of " + from, errno);
    } else if (::fchmod(fd, want.st_mode & (permissions == Permissions::kOwn ? 07755 : 07777)) !=
               0) {
      kept = posix_error("give " + to + " the mode of " + from, errno);
    } else {
      kept = copy_xattrs(model, fd, "give " + to + " the extended attributes of " + from);
    }
    ::close(fd);
    return kept;
  }

  bool make_dir(const std::string& name, const std::string& like, std::string* why) override {
    struct stat want;
    if (::lstat(path(like).c_str(), &want) != 0 || !S_ISREG(want.st_mode)) {
      if (why) *why = "cannot look at " + like;
      return false;
    }
    const std::string at = path(name);
    // Private until it has the game's owner and mode.
    if (::mkdir(at.c_str(), 0700) != 0) {
      if (why) *why = system_words();
      return false;
    }
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    struct stat have;
    if (ok) ok = ::fstat(fd, &have) == 0;
    if (ok && (have.st_uid != want.st_uid || have.st_gid != want.st_gid)) {
      ok = ::fchown(fd, want.st_uid, want.st_gid) == 0;
    }
    const mode_t mode = want.st_mode & 0777;
    if (ok) ok = ::fchmod(fd, mode | ((mode & 0444) >> 2)) == 0;
    if (!ok && why) *why = "cannot give it the owner and mode of " + like + ": " + system_words();
    if (fd >= 0) ::close(fd);
    if (!ok) ::rmdir(at.c_str());
    return ok;
  }

  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    bool ok = true;
    for (;;) {
      errno = 0;
      const struct dirent* e = ::readdir(dir);
      if (e == nullptr) {
        ok = errno == 0;
        break;
      }
      const std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      struct stat st;
      EntryKind kind = EntryKind::kOther;
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(st.st_mode)) kind = EntryKind::kFile;
        if (S_ISDIR(st.st_mode)) kind = EntryKind::kFolder;
      }
      entries.push_back({entry, kind});
    }
    ::closedir(dir);  // closes fd too
    if (!ok) return std::nullopt;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
  }

  bool remove_dir(const std::string& name) override { return ::rmdir(path(name).c_str()) == 0; }

  bool sync_folder(const std::string& name) override {
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  // A reflink first (FICLONE), then copy_file_range, then read and write.
  Copied copy_file(const std::string& from, const std::string& to, std::string* why) override {
    const int in = ::open(path(from).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
      if (why) *why = "cannot open " + from + ": " + system_words();
      return Copied::kFailed;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (why) *why = from + " is not a regular file";
      ::close(in);
      return Copied::kFailed;
    }
    const std::string at = path(to);
    const int out = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      if (why) *why = "cannot make " + to + ": " + system_words();
      ::close(in);
      return Copied::kFailed;
    }
    Copied how = Copied::kWritten;
    bool ok = false;
#ifdef FICLONE
    if (::ioctl(out, FICLONE, in) == 0) {
      how = Copied::kShared;
      ok = true;
    }
#endif
    if (!ok) ok = copy_bytes(in, out, static_cast<std::uint64_t>(st.st_size));
    if (!ok && why) *why = "cannot copy " + from + ": " + system_words();
    if (ok && ::fsync(out) != 0) {
      ok = false;
      if (why) *why = "cannot sync the copy of " + from + ": " + system_words();
    }
    if (::close(out) != 0 && ok) {
      ok = false;
      if (why) *why = "cannot close the copy of " + from + ": " + system_words();
    }
    ::close(in);
    if (!ok) {
      ::unlink(at.c_str());
      return Copied::kFailed;
    }
    return how;
  }

 private:
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string root_;
};

}  // namespace

std::unique_ptr<FileSystem> make_real_file_system(const std::string& root) {
  return std::make_unique<PosixFileSystem>(root);
}

}  // namespace storage
