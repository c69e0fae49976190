// The real file system behind the file layer on POSIX systems: files and folders in one
// directory, held open for the file system's whole life, every name reached from that handle
// (openat, unlinkat, renameat, fstatat) and read and written by pread, pwrite, fsync and flock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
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

// Whether the extended attribute name is an access control list, which can grant write to
// users and groups the mode does not name.
bool is_access_list(const std::string& name) {
  return name == "system.posix_acl_access" || name == "system.posix_acl_default" ||
         name == "system.nfs4_acl" || name == "system.richacl";
}

// The names of the extended attributes of the open file fd; nothing on an error. A file
// system without extended attributes has none.
std::optional<std::vector<std::string>> xattr_names(int fd) {
  std::vector<char> list;
  for (;;) {
    ssize_t n = ::flistxattr(fd, nullptr, 0);
    if (n < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>();
      return std::nullopt;
    }
    list.resize(static_cast<std::size_t>(n));
    n = ::flistxattr(fd, list.data(), list.size());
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

// The value of the extended attribute name of the open file fd; nothing when it has none or
// on an error.
std::optional<std::string> xattr_value(int fd, const std::string& name) {
  for (;;) {
    ssize_t n = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(n), '\0');
    n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives the open file fd exactly the extended attributes of the open file model (its access
// control list, system.posix_acl_access, among them): those model has are set, those it
// lacks (an access list handed down by the directory's default) removed. With lists false,
// no access control list is copied and any fd has is removed, so that its mode alone says
// who may write it. An attribute the system does not let this user set or remove
// (security.*) is no failure when fd already has it as model does. Ok when fd ends with
// model's attributes; otherwise the failure of context.
Status copy_xattrs(int model, int fd, bool lists, const std::string& context) {
  std::optional<std::vector<std::string>> want = xattr_names(model);
  if (!want) return posix_error(context, errno);
  if (!lists) std::erase_if(*want, is_access_list);
  std::optional<std::vector<std::string>> have = xattr_names(fd);
  if (!have) return posix_error(context, errno);
  for (const std::string& name : *have) {
    if (std::find(want->begin(), want->end(), name) != want->end()) continue;
    if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return posix_error(context, errno);
    }
  }
  for (const std::string& name : *want) {
    std::optional<std::string> value = xattr_value(model, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return posix_error(context, errno);
    }
    if (::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) == 0) continue;
    const int refused = errno;
    if (xattr_value(fd, name) != value) return posix_error(context, refused);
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

// A descriptor closed when it goes out of scope; -1 for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Where a name is: the handle of the folder that holds it (the held directory itself for a
// bare name) and its last part.
struct Place {
  Fd opened;            // the folder's handle when the walk opened one; none for a bare name
  int folder = -1;      // the folder's handle: opened's, or the held directory's
  std::string last;     // the name's last part
  bool inside = false;  // the name lies in a folder of the directory
};

// The name's parts, split on '/'; nothing when it is no plain name. The name "." alone, the
// directory itself, is one part.
std::optional<std::vector<std::string>> parts_of(const std::string& name) {
  if (!plain_name(name)) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) break;
    parts.push_back(name.substr(at, slash - at));
    at = slash + 1;
  }
  parts.push_back(name.substr(at));
  return parts;
}

// The names a copy is between, for the statuses of its calls.
struct CopyNames {
  const std::string& from;
  const std::string& to;
};

// Notes in made the failed step and the failure of the call context, for the system's error
// number error (or for reason, when the failure is none of the system's); false, for the
// caller to return. made.how is the caller's to set.
bool copy_failed(CopyMade& made, CopyMade::Step step, std::string context, int error) {
  made.failed = step;
  made.status = posix_error(std::move(context), error);
  return false;
}
bool copy_failed(CopyMade& made, CopyMade::Step step, std::string context, const char* reason) {
  made.failed = step;
  made.status = Status::error(std::move(context), reason);
  return false;
}

constexpr const char* kShorter = "it grew shorter while it was copied";

// Copies the bytes [from, to) of in to the same offsets of out: by copy_file_range while the
// kernel takes it for these files (within one file system it may share the blocks itself),
// else by pread and pwrite. False on an error, or when in ends before to (it was cut
// meanwhile), with made filled in.
bool copy_range(int in, int out, std::uint64_t from, std::uint64_t to, bool& use_range,
                std::vector<char>& buf, const CopyNames& names, CopyMade& made) {
  using Step = CopyMade::Step;
  std::uint64_t at = from;
#ifdef __linux__
  while (use_range && at < to) {
    loff_t in_at = static_cast<loff_t>(at), out_at = static_cast<loff_t>(at);
    const ssize_t n = ::copy_file_range(
        in, &in_at, out, &out_at,
        static_cast<std::size_t>(std::min<std::uint64_t>(to - at, std::uint64_t{1} << 30)), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No copy_file_range for these files (an old kernel, two file systems, a file system
      // that has none): what is left goes by read and write.
      if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EBADF) {
        use_range = false;
        break;
      }
      return copy_failed(made, Step::kCopyBytes, "copy the bytes of " + names.from, errno);
    }
    if (n == 0) return copy_failed(made, Step::kOpen, "read " + names.from, kShorter);
    at += static_cast<std::uint64_t>(n);
  }
#else
  (void)use_range;
#endif
  if (buf.empty()) buf.resize(1 << 20);
  while (at < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, buf.size()));
    const ssize_t got = ::pread(in, buf.data(), want, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return copy_failed(made, Step::kRead, "read " + names.from, errno);
    }
    if (got == 0) return copy_failed(made, Step::kOpen, "read " + names.from, kShorter);
    std::size_t put = 0;
    while (put < static_cast<std::size_t>(got)) {
      const ssize_t n = ::pwrite(out, buf.data() + put, static_cast<std::size_t>(got) - put,
                                 static_cast<off_t>(at + put));
      if (n < 0) {
        if (errno == EINTR) continue;
        return copy_failed(made, Step::kWrite, "write " + names.to, errno);
      }
      put += static_cast<std::size_t>(n);
    }
    at += put;
  }
  return true;
}

// Copies the first length bytes of in into out, which is empty: only the extents that hold
// data (lseek's SEEK_DATA and SEEK_HOLE), so that the holes of a sparse file stay holes in
// the copy, then the copy cut or stretched to length. A file system that cannot tell its
// holes has the whole file copied. True when it all got there; else made says what failed.
bool copy_extents(int in, int out, std::uint64_t length, const CopyNames& names, CopyMade& made) {
  bool use_range = true;
  std::vector<char> buf;
  std::uint64_t at = 0;
  while (at < length) {
    const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // no data after at: the rest is a hole
      if (errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
        return copy_failed(made, CopyMade::Step::kFindData, "find the data of " + names.from,
                           errno);
      }
      if (!copy_range(in, out, at, length, use_range, buf, names, made)) return false;
      break;
    }
    const std::uint64_t begin = static_cast<std::uint64_t>(data);
    if (begin >= length) break;
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    std::uint64_t end = hole < 0 ? length : static_cast<std::uint64_t>(hole);
    if (end > length) end = length;
    if (end <= begin) end = length;  // a file cut meanwhile: copy_range says so
    if (!copy_range(in, out, begin, end, use_range, buf, names, made)) return false;
    at = end;
  }
  if (::ftruncate(out, static_cast<off_t>(length)) != 0) {
    return copy_failed(made, CopyMade::Step::kSetLength, "set the length of " + names.to, errno);
  }
  return true;
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string root) : root_(std::move(root)) {
    dir_ = Fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.valid()) dir_error_ = errno;
  }

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    const std::string context = "open " + name;
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
    // Never waits: a FIFO in the place of a file opens at once (and is then not regular). A
    // file to be written, a file of Orvantis's own and any name inside a folder is never
    // reached through a symbolic link (O_NOFOLLOW; O_EXCL makes a new file only where
    // nothing, not even a link, is at the name).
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
        flags |= O_RDONLY | (place.inside ? O_NOFOLLOW : 0);
        break;
      case OpenMode::kReadOwn:
        flags |= O_RDONLY | O_NOFOLLOW;
        break;
    }
    const mode_t made = mode == OpenMode::kCreateOwn ? 0600 : 0666;
    const char* last = place.last.c_str();
    int fd = ::openat(place.folder, last, flags, made);
    // A stale file or link at the name is removed, never emptied or followed; a few tries,
    // should another program put one there again in between.
    for (int tries = 0; fd < 0 && errno == EEXIST && creates(mode) && tries < 3; ++tries) {
      if (::unlinkat(place.folder, last, 0) != 0 && errno != ENOENT) break;
      fd = ::openat(place.folder, last, flags, made);
    }
    if (fd < 0) return posix_error(context, errno);
    Fd opened(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return posix_error(context, errno);
    if (mode == OpenMode::kReadOwn && !S_ISREG(st.st_mode)) {
      return Status::error(context, "it is not a regular file");
    }
    if (mode == OpenMode::kReadOwn && st.st_nlink > 1) {
      return Status::error(context,
                           "it has a second name (a hard link), as no file of its own has");
    }
    if (writes(mode) && S_ISREG(st.st_mode) && st.st_nlink > 1) {
      return Status::error(context, kHardLinked);
    }
    file = std::make_unique<PosixFile>(opened.release(), name);
    return {};
  }

  Status remove(const std::string& name) override {
    const std::string context = "remove " + name;
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
    if (::unlinkat(place.folder, place.last.c_str(), 0) != 0) return posix_error(context, errno);
    return {};
  }

  Status rename(const std::string& from, const std::string& to) override {
    const std::string context = "rename " + from + " to " + to;
    Place source, target;
    if (Status s = find(from, context, source); !s.ok()) return s;
    if (Status s = find(to, context, target); !s.ok()) return s;
    if (::renameat(source.folder, source.last.c_str(), target.folder, target.last.c_str()) != 0) {
      return posix_error(context, errno);
    }
    return {};
  }

  bool exists(const std::string& name) override {
    struct stat st;
    return look(name, st);
  }

  Status sync_dir() override {
    if (!dir_.valid()) return posix_error("open the directory " + root_, dir_error_);
    if (::fsync(dir_.get()) != 0) return posix_error("sync the directory " + root_, errno);
    return {};
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    struct stat st;
    if (!look(name, st)) return std::nullopt;
    return identity_of(st);
  }

  Link link_at(const std::string& name) override {
    struct stat st;
    if (!look(name, st)) return Link::kNone;
    if (S_ISLNK(st.st_mode)) return Link::kSymbolic;
    return S_ISREG(st.st_mode) && st.st_nlink > 1 ? Link::kHard : Link::kNone;
  }

  // The owner goes first: a change of owner clears the set-id bits that the mode restores.
  // For a file of the game the extended attributes go last: an access control list sets the
  // mode's group bits too. For a file of Orvantis's own no access control list is copied and
  // any the file has is removed, the mode set last, so that the mode alone rules: an access
  // list could grant the group write, which the file must never give.
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override {
    const std::string find_owner = "find the owner of " + from;
    Place model_place;
    if (Status s = find(from, find_owner, model_place); !s.ok()) {
      return s.is_not_found() ? Status() : s;
    }
    // Looked at before it is opened: a device is never opened (an open can act on one).
    struct stat want;
    if (::fstatat(model_place.folder, model_place.last.c_str(), &want, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Status() : posix_error(find_owner, errno);
    }
    if (S_ISLNK(want.st_mode)) {  // a link's owner is the one who planted it
      return Status::error(find_owner, "it is a symbolic link");
    }
    if (!S_ISREG(want.st_mode) && !S_ISDIR(want.st_mode)) {
      return Status::error(find_owner, "it is not a regular file");
    }
    const Fd model(::openat(model_place.folder, model_place.last.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!model.valid()) {
      if (errno == ENOENT) return {};
      if (errno == ELOOP) return Status::error(find_owner, "it is a symbolic link");
      return posix_error(find_owner, errno);
    }
    // What was opened is what rules, whatever was looked at before.
    if (::fstat(model.get(), &want) != 0) return posix_error(find_owner, errno);
    if (!S_ISREG(want.st_mode) && !S_ISDIR(want.st_mode)) {
      return Status::error(find_owner, "it is not a regular file");
    }
    Place place;
    if (Status s = find(to, "open " + to, place); !s.ok()) return s;
    const Fd fd(
        ::openat(place.folder, place.last.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return posix_error("open " + to, errno);
    struct stat have;
    if (::fstat(fd.get(), &have) != 0) return posix_error("find the owner of " + to, errno);
    // A file given away is one this file system made: a name put in its place meanwhile that
    // is a second name of another file (a hard link to a file of root's) would give that
    // file away too.
    const std::string give = "give " + to + " the owner of " + from;
    if (!S_ISREG(have.st_mode) && !S_ISDIR(have.st_mode)) {
      return Status::error(give, "it is not a regular file");
    }
    if (S_ISREG(have.st_mode) && have.st_nlink > 1) {
      return Status::error(give, "it has a second name (a hard link), which would be given too");
    }
    if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
        ::fchown(fd.get(), want.st_uid, want.st_gid) != 0) {
      return posix_error(give, errno);
    }
    const bool own = permissions == Permissions::kOwn;
    const std::string attributes = "give " + to + " the extended attributes of " + from;
    if (own) {
      if (Status s = copy_xattrs(model.get(), fd.get(), false, attributes); !s.ok()) return s;
    }
    mode_t mode = want.st_mode & (own ? 07755 : 07777);
    // A folder given a file's mode can be entered wherever it can be read.
    if (S_ISDIR(have.st_mode) && !S_ISDIR(want.st_mode)) mode |= (mode & 0444) >> 2;
    if (::fchmod(fd.get(), mode) != 0) {
      return posix_error("give " + to + " the mode of " + from, errno);
    }
    if (!own) return copy_xattrs(model.get(), fd.get(), true, attributes);
    return {};
  }

  FolderMade make_dir(const std::string& name, const std::string& like) override {
    using Step = FolderMade::Step;
    const std::string look_at = "look at " + like;
    struct stat want;
    Place model;
    if (Status s = find(like, look_at, model); !s.ok()) return {Step::kLookAtModel, s};
    if (::fstatat(model.folder, model.last.c_str(), &want, AT_SYMLINK_NOFOLLOW) != 0) {
      return {Step::kLookAtModel, posix_error(look_at, errno)};
    }
    if (!S_ISREG(want.st_mode)) {
      return {Step::kLookAtModel, Status::error(look_at, "it is not a regular file")};
    }
    Place place;
    if (Status s = find(name, "make " + name, place); !s.ok()) return {Step::kMake, s};
    const char* last = place.last.c_str();
    // Private until it has the game's owner and mode.
    if (::mkdirat(place.folder, last, 0700) != 0) {
      return {Step::kMake, posix_error("make " + name, errno)};
    }
    const Fd fd(::openat(place.folder, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool ok = fd.valid();
    struct stat have;
    if (ok) ok = ::fstat(fd.get(), &have) == 0;
    if (ok && (have.st_uid != want.st_uid || have.st_gid != want.st_gid)) {
      ok = ::fchown(fd.get(), want.st_uid, want.st_gid) == 0;
    }
    // An access control list handed down by the directory's default could grant the group
    // write: the folder's mode alone says who may change it.
    for (const char* list : {"system.posix_acl_access", "system.posix_acl_default"}) {
      if (ok && ::fremovexattr(fd.get(), list) != 0 && errno != ENODATA && errno != ENOTSUP) {
        ok = false;
      }
    }
    const mode_t mode = want.st_mode & 0755;  // never written by the group or others
    if (ok) ok = ::fchmod(fd.get(), mode | ((mode & 0444) >> 2)) == 0;
    if (ok) return {};
    FolderMade failed{Step::kGiveOwner,
                      posix_error("give " + name + " the owner and mode of " + like, errno)};
    // Taken away again only while it is still the folder made here.
    struct stat now;
    if (fd.valid() && ::fstatat(place.folder, last, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        identity_of(now) == identity_of(have)) {
      ::unlinkat(place.folder, last, AT_REMOVEDIR);
    }
    return failed;
  }

  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    Fd folder = open_folder(name);
    if (!folder.valid()) return std::nullopt;
    return entries_of(folder.get());
  }

  bool remove_dir(const std::string& name) override {
    Place place;
    return find(name, "remove " + name, place).ok() &&
           ::unlinkat(place.folder, place.last.c_str(), AT_REMOVEDIR) == 0;
  }

  // The folder's entries are removed through its handle: whatever is put at its name or its
  // parents' meanwhile, nothing outside it is reached. It is removed itself only while what
  // is at its name is still the folder held.
  Status remove_folder(const std::string& name) override {
    const std::string context = "remove the folder " + name;
    if (name == ".") return Status::error(context, "it is the directory itself");
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
    const char* last = place.last.c_str();
    const Fd folder(::openat(place.folder, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
      const int error = errno;
      struct stat st;
      if (error == ENOENT) return Status::not_found(context, "there is none");
      if (::fstatat(place.folder, last, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        return Status::error(context, S_ISLNK(st.st_mode) ? "it is a symbolic link, never followed"
                                                          : "it is not a folder");
      }
      return posix_error(context, error);
    }
    struct stat held, directory;
    if (::fstat(folder.get(), &held) != 0 || ::fstat(dir_.get(), &directory) != 0) {
      return posix_error(context, errno);
    }
    if (held.st_dev != directory.st_dev) {
      return Status::error(context, "it is on another file system, which is left alone");
    }
    std::optional<std::vector<FolderEntry>> entries = entries_of(folder.get());
    if (!entries) return Status::error(context, "it cannot be listed");
    std::string left;      // the first entry that is not ours, with why
    Status first_failure;  // of a removal, kept until the listing is done
    for (const FolderEntry& e : *entries) {
      struct stat st;
      if (::fstatat(folder.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone already
        if (first_failure.ok()) first_failure = posix_error(context, errno);
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (left.empty()) left = "it holds the folder " + e.name + ", which is left";
        continue;
      }
      if (st.st_dev != held.st_dev) {
        if (left.empty()) left = "it holds " + e.name + ", which is on another file system";
        continue;
      }
      // A symbolic link is removed itself, never followed.
      if (::unlinkat(folder.get(), e.name.c_str(), 0) != 0 && errno != ENOENT &&
          first_failure.ok()) {
        first_failure = posix_error("remove " + name + "/" + e.name, errno);
      }
    }
    if (!left.empty()) return Status::error(context, left);
    if (!first_failure.ok()) return first_failure;
    struct stat now;
    if (::fstatat(place.folder, last, &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return posix_error(context, errno);
    }
    if (identity_of(now) != identity_of(held)) {
      return Status::error(context, "another folder was put at its name meanwhile; it is left");
    }
    if (::unlinkat(place.folder, last, AT_REMOVEDIR) != 0) return posix_error(context, errno);
    return {};
  }

  bool owned_alone(const std::string& name, const std::string& like) override {
    struct stat st, model;
    return look(name, st) && look(like, model) && st.st_uid == model.st_uid &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  }

  std::optional<std::uint64_t> free_space(const std::string& name) override {
    // The folder itself where name is one, else the folder that holds (or would hold) name.
    Fd folder = open_folder(name);
    Place place;
    int at = folder.get();
    if (!folder.valid()) {
      if (!find(name, "", place).ok()) return std::nullopt;
      at = place.folder;
    }
    struct statvfs vfs;
    if (::fstatvfs(at, &vfs) != 0) return std::nullopt;
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    const std::uint64_t blocks = vfs.f_bavail;
    if (unit != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / unit) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    return blocks * unit;
  }

  bool sync_folder(const std::string& name) override {
    Fd folder = open_folder(name);
    return folder.valid() && ::fsync(folder.get()) == 0;
  }

  // A reflink first (FICLONE), then the extents that hold data, by copy_file_range or read
  // and write. The copy has the length the file had when it was opened, never more.
  CopyMade copy_file(const std::string& from, const std::string& to) override {
    using Step = CopyMade::Step;
    CopyMade made;
    Place source;
    if (Status s = find(from, "open " + from, source); !s.ok())
      return {Copied::kFailed, Step::kOpen, s};
    const Fd in(::openat(source.folder, source.last.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) {
      if (errno == ELOOP) {
        copy_failed(made, Step::kOpen, "open " + from, "it is a symbolic link, never followed");
      } else {
        copy_failed(made, Step::kOpen, "open " + from, errno);
      }
      return made;
    }
    struct stat st;
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      copy_failed(made, Step::kOpen, "open " + from, "it is not a regular file");
      return made;
    }
    Place target;
    if (Status s = find(to, "make " + to, target); !s.ok())
      return {Copied::kFailed, Step::kMake, s};
    const char* last = target.last.c_str();
    Fd out(
        ::openat(target.folder, last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
      copy_failed(made, Step::kMake, "make " + to, errno);
      return made;
    }
    struct stat copy;
    const bool copy_known = ::fstat(out.get(), &copy) == 0;
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
    const CopyNames names{from, to};
    made.how = Copied::kWritten;
    bool ok = false;
#ifdef FICLONE
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) {
      made.how = Copied::kShared;
      // The file may have grown since it was looked at: the copy keeps the length it had.
      ok = ::ftruncate(out.get(), static_cast<off_t>(length)) == 0;
      if (!ok) copy_failed(made, Step::kSetLength, "set the length of " + to, errno);
    }
#endif
    if (!ok && made.how != Copied::kShared)
      ok = copy_extents(in.get(), out.get(), length, names, made);
    if (ok && ::fsync(out.get()) != 0) ok = copy_failed(made, Step::kSync, "sync " + to, errno);
    if (::close(out.release()) != 0 && ok)
      ok = copy_failed(made, Step::kClose, "close " + to, errno);
    if (!ok) {
      // Taken away only while it is still the copy made here.
      struct stat now;
      if (copy_known && ::fstatat(target.folder, last, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          identity_of(now) == identity_of(copy)) {
        ::unlinkat(target.folder, last, 0);
      }
      made.how = Copied::kFailed;
      return made;
    }
    return made;
  }

 private:
  // Finds where name is: each folder on its way opened from the held directory, one part at
  // a time, never through a symbolic link (O_NOFOLLOW | O_DIRECTORY), so that whatever is put
  // at a folder's name later, the name's last part is looked for in the folder opened here.
  // Ok with place filled in; on a failure the status of context says why (is_not_found()
  // when a folder on the way does not exist).
  Status find(const std::string& name, const std::string& context, Place& place) const {
    if (!dir_.valid()) return posix_error(context, dir_error_);
    std::optional<std::vector<std::string>> parts = parts_of(name);
    if (!parts) return Status::error(context, kRefusedName);
    place.folder = dir_.get();
    place.inside = parts->size() > 1;
    std::string walked;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      const std::string& part = (*parts)[i];
      walked += (i == 0 ? "" : "/") + part;
      const int fd =
          ::openat(place.folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        struct stat st;
        if ((error == ELOOP || error == ENOTDIR) &&
            ::fstatat(place.folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          return Status::error(context,
                               walked + (S_ISLNK(st.st_mode) ? " is a symbolic link, never followed"
                                                             : " is not a folder"));
        }
        return posix_error(context, error);
      }
      place.opened = Fd(fd);
      place.folder = fd;
    }
    place.last = parts->back();
    return {};
  }

  // What is at name, not followed through a symbolic link; false when nothing is there or it
  // cannot be looked at.
  bool look(const std::string& name, struct stat& st) const {
    Place place;
    return find(name, "", place).ok() &&
           ::fstatat(place.folder, place.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // A handle of the folder name ("." for the directory), never reached through a symbolic
  // link; none when it cannot be opened or is no folder.
  Fd open_folder(const std::string& name) const {
    Place place;
    if (!find(name, "", place).ok()) return Fd();
    return Fd(::openat(place.folder, place.last.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  // The entries of the open folder, sorted by name, without "." and ".."; nothing when it
  // cannot be read. They are read through a handle of its own on the same folder ("."
  // opened from it), so that the listing starts at the first entry whoever read folder before.
  static std::optional<std::vector<FolderEntry>> entries_of(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

  std::string root_;   // as given, for the messages
  Fd dir_;             // the directory, held open for the file system's whole life
  int dir_error_ = 0;  // why it could not be opened, when it could not
};

}  // namespace

std::unique_ptr<FileSystem> make_real_file_system(const std::string& root) {
  return std::make_unique<PosixFileSystem>(root);
}

}  // namespace storage
