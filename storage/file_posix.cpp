// The real file system behind the file layer on POSIX systems: files in one directory,
// reached by pread, pwrite, fsync, flock and rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string root) : root_(std::move(root)) {}

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    // Never waits: a FIFO in the place of a file opens at once (and is then not regular).
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kUpdate:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
    }
    file.reset();
    int fd = ::open(path(name).c_str(), flags, 0666);
    if (fd < 0) return posix_error("open " + name, errno);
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
    return ::stat(path(name).c_str(), &st) == 0;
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
    if (::stat(path(name).c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  // The owner goes first: a change of owner clears the set-id bits that the mode restores.
  Status copy_owner(const std::string& from, const std::string& to) override {
    struct stat want;
    if (::stat(path(from).c_str(), &want) != 0) {
      if (errno == ENOENT) return {};
      return posix_error("find the owner of " + from, errno);
    }
    int fd = ::open(path(to).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return posix_error("open " + to, errno);
    Status kept;
    struct stat have;
    if (::fstat(fd, &have) != 0) {
      kept = posix_error("find the owner of " + to, errno);
    } else if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
               ::fchown(fd, want.st_uid, want.st_gid) != 0) {
      kept = posix_error("give " + to + " the owner of " + from, errno);
    } else if (::fchmod(fd, want.st_mode & 07777) != 0) {
      kept = posix_error("give " + to + " the mode of " + from, errno);
    }
    ::close(fd);
    return kept;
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
